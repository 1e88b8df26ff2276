#pragma once
// The search list as text: the saved file (UTF-8 with byte-order mark, CR LF after every line) and the
// plain stream form (LF, no mark). With date-times each line gets " -- " and the modification time,
// from the attribute records or, when the walk kept none, from the file system.

#include "explore/search_result.h"
#include "platform/output_file.h"

#include <string>

namespace darvick {

// SavedFile: byte-order mark and CR LF, as the window saves it. Stream: LF ends each line. Null: a NUL
// byte ends each entry, for scripts reading names that may hold a line break (search lists only).
enum class LineFormat { SavedFile, Stream, Null };

// The bytes that open a list (the byte-order mark of a saved file), and line i with its line end; a
// streamed list and a written one are the same bytes. undated counts lines whose date was left empty.
void appendListStart(std::string& out, LineFormat format);
void appendSearchLine(std::string& out, const SearchResult& result, std::size_t i, bool withDates,
                      LineFormat format, std::size_t& undated);

// Writes the whole list into out (opened by the caller) and returns out.commit()'s result. undated,
// when given, receives the number of lines whose date was left empty (see appendModifiedText).
bool writeSearchList(OutputFile& out, const SearchResult& result, bool withDates, LineFormat format,
                     std::size_t* undated = nullptr);

// Saves the list file at target; an empty string on success, else the reason. Nothing is left behind
// on failure, and an existing file is kept as it was.
std::string saveSearchList(const std::string& target, const SearchResult& result, bool withDates,
                           std::size_t* undated = nullptr);

// The modification date-time text of line i: from its record, else read from the file. An entry that
// vanished or became unreadable since the walk has no date to give: nothing is appended and the result
// is false.
bool appendModifiedText(std::string& out, const SearchResult& result, std::size_t i);

// The line that reports dates left empty: for the command line's standard error, and in Japanese for
// the window's status text.
std::string undatedEntriesText(std::size_t count);
std::string undatedEntriesStatusText(std::size_t count);

} // namespace darvick
