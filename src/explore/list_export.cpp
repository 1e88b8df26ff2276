#include "explore/list_export.h"

#include "platform/dir_listing.h"

namespace darvick {

bool appendModifiedText(std::string& out, const SearchResult& result, std::size_t i) {
    if (i < result.attrs.size()) {
        if (!result.attrs[i].read)
            return false;
        appendDateTime(out, result.attrs[i].modified);
        return true;
    }
    auto a = attributes(std::string(result.paths[i]));
    if (!a)
        return false;
    appendDateTime(out, a->modified);
    return true;
}

std::string undatedEntriesText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " entry" : " entries") +
           " could not be read: date left empty";
}

std::string undatedEntriesStatusText(std::size_t count) {
    return "更新日時を読めなかった" + std::to_string(count) + "件は日付を空欄にしました";
}

bool writeSearchList(OutputFile& out, const SearchResult& result, bool withDates, LineFormat format,
                     std::size_t* undated) {
    std::size_t missing = 0;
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
            if (!appendModifiedText(buf, result, i))
                ++missing;
        }
        buf += eol;
        out.flushIfFull();
    }
    if (undated)
        *undated = missing;
    return out.commit();
}

std::string saveSearchList(const std::string& target, const SearchResult& result, bool withDates,
                           std::size_t* undated) {
    OutputFile out;
    if (!out.open(target))
        return out.error();
    if (!writeSearchList(out, result, withDates, LineFormat::SavedFile, undated))
        return out.error();
    return {};
}

} // namespace darvick
