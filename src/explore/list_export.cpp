/*
 * Turns a search result into list text: an opening mark for saved files, then each path with, when
 * asked, its modification date-time and the chosen line end. saveSearchList opens the output file,
 * and writeSearchList fills that file's buffer line by line through appendSearchLine and then
 * commits it. The count of lines left without a date is gathered along the way and handed back to
 * the caller.
 */
#include "explore/list_export.h"

#include "platform/dir_listing.h"

namespace darvick {

bool appendModifiedText(std::string& out, const SearchResult& result, std::size_t i) {
    // Only entries that have a record use it; a record marked unread gives no date instead of
    // going to the disk again.
    if (i < result.attrs.size()) {
        if (!result.attrs[i].read)
            return false;
        appendDateTime(out, result.attrs[i].modified);
        return true;
    }
    // There is no record for this entry, so the date is read from the file system now.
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

void appendListStart(std::string& out, LineFormat format) {
    if (format == LineFormat::SavedFile)
        out += "\xEF\xBB\xBF";
}

void appendSearchLine(std::string& out, const SearchResult& result, std::size_t i, bool withDates,
                      LineFormat format, std::size_t& undated) {
    out += result.paths[i];
    if (withDates) {
        out += " -- ";
        // The separator stays even when no date follows, so such a line ends in " -- ".
        if (!appendModifiedText(out, result, i))
            ++undated;
    }
    switch (format) {
    case LineFormat::SavedFile:
        out += "\r\n";
        break;
    case LineFormat::Stream:
        out += '\n';
        break;
    case LineFormat::Null:
        out += '\0';
        break;
    }
}

bool writeSearchList(OutputFile& out, const SearchResult& result, bool withDates, LineFormat format,
                     std::size_t* undated) {
    std::size_t missing = 0;
    std::string& buf = out.buffer();
    appendListStart(buf, format);
    for (std::size_t i = 0; i < result.paths.size(); ++i) {
        appendSearchLine(buf, result, i, withDates, format, missing);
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
