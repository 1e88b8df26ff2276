#pragma once
// What a tree walk produces: the search list and, when level copy was on, one attribute record per
// line (the two always the same length). A walk that honoured a stop request keeps its partial list.

#include "explore/path_list.h"
#include "platform/date_time.h"
#include "platform/large_memory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace darvick {

// Search condition: what the walk lists. Stopped marks a walk that honoured a stop request.
enum class SearchCondition : int { Files = 0, Folders = 1, Both = 2, Stopped = 9 };

struct AttrRecord {
    std::uint64_t size = 0;
    FileTime created, modified, accessed;
    bool read = true; // false: the entry's attributes could not be read, and the rest is a stand-in
};

// The record as text: size,"created","modified","accessed".
std::string formatAttrRecord(const AttrRecord& rec);
void appendAttrRecord(std::string& out, const AttrRecord& rec);

// Splits a record written by formatAttrRecord (a comma list with double-quote quoting) into its fields;
// nullopt when it does not have four fields.
std::optional<std::vector<std::string>> splitAttrRecord(std::string_view text);

// The record used when an entry's attributes can't be read: size 0 and now for all three stamps (what a
// copy gets when nothing else is known), marked as not read so that no list shows them as the entry's.
AttrRecord fallbackAttrRecord();

using AttrRecords = std::vector<AttrRecord, LargeAllocator<AttrRecord>>;

struct SearchResult {
    PathList paths;
    // The folder the walk listed from, ending with the separator: the root itself when it names a folder,
    // else the folder that holds the file or pattern it names. Every line lies below it. Empty when no
    // walk made the list.
    std::string rootFolder;
    AttrRecords attrs; // empty unless the walk was made with level copy on
    bool withAttributes = false;
    bool stopped = false;
    std::size_t unreadableFolders = 0;
};

} // namespace darvick
