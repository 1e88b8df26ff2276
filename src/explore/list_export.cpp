#include "explore/list_export.h"

#include "platform/dir_listing.h"

namespace darvick {

void appendModifiedText(std::string& out, const SearchResult& result, std::size_t i) {
    if (i < result.attrs.size()) {
        appendDateTime(out, result.attrs[i].modified);
        return;
    }
    auto a = attributes(std::string(result.paths[i]));
    appendDateTime(out, a ? a->modified : currentTime());
}

bool writeSearchList(OutputFile& out, const SearchResult& result, bool withDates, LineFormat format) {
    const std::string_view eol = format == LineFormat::SavedFile ? std::string_view("\r\n")
                                 : format == LineFormat::Null    ? std::string_view("\0", 1)
                                                                 : std::string_view("\n");
    std::string& buf = out.buffer();
    if (format == LineFormat::SavedFile)
        buf += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < result.paths.size(); ++i) {
        buf += result.paths[i];
        if (withDates) {
            buf += " -- ";
            appendModifiedText(buf, result, i);
        }
        buf += eol;
        out.flushIfFull();
    }
    return out.commit();
}

std::string saveSearchList(const std::string& target, const SearchResult& result, bool withDates) {
    OutputFile out;
    if (!out.open(target))
        return out.error();
    if (!writeSearchList(out, result, withDates, LineFormat::SavedFile))
        return out.error();
    return {};
}

} // namespace darvick
