#pragma once
// What a workbook offers beyond the plain table, all off by default: row groups by depth, a frozen
// header, a filter, and extra columns (size, modification time, type, file count) taken from the walk's
// attribute records. With everything off the workbook is cell for cell the plain one.

#include "explore/search_result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::transfer {

enum class ExtraColumn : int { Size = 1, Modified = 2, Type = 3, Files = 4 };

// "サイズ", "更新日時", "種類", "ファイル数".
std::string_view extraColumnHeader(ExtraColumn column);
// "size", "modified", "type", "files": the command line's names.
std::string_view extraColumnName(ExtraColumn column);

// "size,modified" -> the columns in that order; nullopt for an unknown or repeated name. "" is none.
std::optional<std::vector<ExtraColumn>> parseExtraColumns(std::string_view list);
// The reverse: "size,modified"; "" for none.
std::string extraColumnList(const std::vector<ExtraColumn>& columns);

// The deepest outline level a spreadsheet keeps.
inline constexpr int kMaxOutlineLevel = 7;

// Outline level of a row whose entry stands in grid column entryColumn, below the folder in grid
// column rootColumn: the root's direct entries are at 0, capped at 7; the root itself at 0.
int outlineLevel(std::size_t entryColumn, std::size_t rootColumn);

// The grid column of the folder the expanded sheet's depths count from: the search root when the
// first entry lies inside it, else the folder the root pattern or file stands in.
std::size_t rootFolderColumn(std::string_view searchRoot, std::string_view firstEntry);

// Days since 1899-12-30 in local time, the fraction the time of day: a spreadsheet's date-time value.
double spreadsheetDateTime(FileTime t);

inline constexpr std::string_view kSizeFormat = "#,##0";
inline constexpr std::string_view kDateTimeFormat = "yyyy/mm/dd h:mm:ss";

// What the extra columns show for each data row, made once from the search list and its attribute
// records (no further look at the disk). Folders get the totals of the listed files below them.
class EntryFacts {
public:
    EntryFacts() = default;
    // paths and attrs as the walk made them (attrs empty leaves sizes, counts and times at zero);
    // folder[i] tells whether line i is a folder row.
    EntryFacts(const PathList& paths, const AttrRecords& attrs, const std::vector<bool>& folder);

    std::size_t size() const { return bytes_.size(); }
    // Line i of the search list (grid data row i + 1).
    std::uint64_t bytes(std::size_t i) const { return bytes_[i]; }
    std::uint64_t files(std::size_t i) const { return files_[i]; }
    bool folder(std::size_t i) const { return folder_[i]; }
    bool hasTime() const { return !modified_.empty(); }
    FileTime modified(std::size_t i) const { return modified_[i]; }
    // Whether line i's own attributes were read: its size and time are the entry's.
    bool read(std::size_t i) const { return unread_.empty() || !unread_[i]; }
    // The extension of a file's name after its last dot; "" for folders and names without one.
    std::string_view type(std::size_t i) const;

private:
    const PathList* paths_ = nullptr;
    std::vector<std::uint64_t> bytes_;
    std::vector<std::uint64_t> files_;
    std::vector<FileTime> modified_;
    std::vector<bool> unread_; // empty when every line's attributes were read
    std::vector<bool> folder_;
};

// The cell a writer puts in an extra column for a data row.
struct ExtraCell {
    enum Kind { Empty, Number, DateTime, Text } kind = Empty;
    double number = 0; // Number: a count or a byte total; DateTime: spreadsheetDateTime
    std::string_view text;
};
ExtraCell extraCell(const EntryFacts& facts, std::size_t line, ExtraColumn column);

// The CSV text of an extra column for a line: numbers plain, the time as the dated list writes it.
void appendExtraCsv(std::string& out, const EntryFacts& facts, std::size_t line, ExtraColumn column);

} // namespace darvick::transfer
