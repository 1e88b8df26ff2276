/*
 * Derives what the extra columns show from the walk's path list and attribute records, and maps
 * each column to its header text and command-line name. EntryFacts is built once, in one pass that
 * keeps the open folders on a stack and passes each finished folder's byte and file totals to the
 * folder around it. extraCell and appendExtraCsv then read those facts by line and column, the
 * first as a typed workbook cell and the second as CSV text. Both leave the cell empty where the
 * facts have nothing to show. Times become spreadsheet day values by counting days on the local
 * date.
 */
#include "transfer/sheet_extras.h"

#include "grid/grid_export.h"
#include "platform/date_time.h"
#include "platform/path_rules.h"

#include <algorithm>
#include <charconv>

namespace darvick::transfer {

namespace {

constexpr ExtraColumn kAllColumns[] = {ExtraColumn::Size, ExtraColumn::Modified, ExtraColumn::Type,
                                       ExtraColumn::Files};

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March 1, so a leap day falls at its end and January and February
    // belong to the year before.
    y -= m <= 2;
    // Floor division for negative years: y = -1 gives era -1, not 0, so yoe stays in 0 .. 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 × 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::string_view extraColumnHeader(ExtraColumn column) {
    switch (column) {
    case ExtraColumn::Size:
        return "サイズ";
    case ExtraColumn::Modified:
        return "更新日時";
    case ExtraColumn::Type:
        return "種類";
    case ExtraColumn::Files:
        return "ファイル数";
    }
    return {};
}

std::string_view extraColumnName(ExtraColumn column) {
    switch (column) {
    case ExtraColumn::Size:
        return "size";
    case ExtraColumn::Modified:
        return "modified";
    case ExtraColumn::Type:
        return "type";
    case ExtraColumn::Files:
        return "files";
    }
    return {};
}

// The list is split at each comma and each piece is looked up by name. An empty piece matches no
// name, so ",size" and "size,,type" give nullopt, while an empty list gives an empty vector.
std::optional<std::vector<ExtraColumn>> parseExtraColumns(std::string_view list) {
    std::vector<ExtraColumn> out;
    while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        auto it = std::find_if(std::begin(kAllColumns), std::end(kAllColumns),
                               [&](ExtraColumn c) { return extraColumnName(c) == name; });
        if (it == std::end(kAllColumns) || std::find(out.begin(), out.end(), *it) != out.end())
            return std::nullopt;
        out.push_back(*it);
        // A trailing comma, as in "size,", is rejected here, because the loop would otherwise end
        // without checking the empty last name.
        if (comma != std::string_view::npos && list.empty())
            return std::nullopt;
    }
    return out;
}

std::string extraColumnList(const std::vector<ExtraColumn>& columns) {
    std::string s;
    for (ExtraColumn c : columns) {
        if (!s.empty())
            s += ',';
        s += extraColumnName(c);
    }
    return s;
}

// Example with rootColumn 3: entry columns up to 4 give 0, column 5 gives 1, and column 12 gives
// 8, capped at 7.
int outlineLevel(std::size_t entryColumn, std::size_t rootColumn) {
    if (entryColumn <= rootColumn + 1)
        return 0;
    return static_cast<int>(std::min<std::size_t>(entryColumn - rootColumn - 1, kMaxOutlineLevel));
}

std::size_t rootFolderColumn(std::string_view searchRoot, std::string_view firstEntry) {
    // The walk's lines have doubled separators collapsed; the root as typed may not.
    const std::string typed = paths::collapseSeparators(searchRoot);
    std::string root = paths::withoutTrailingSeparator(typed);
    std::string_view folder = root;
    // If the first entry is not under the root, the root is read as a pattern or file, and the
    // folder part of the typed text is counted instead. The column is one past that folder's level
    // count.
    if (!paths::isInside(firstEntry, root))
        folder = paths::folderPart(typed);
    return paths::splitLevels(folder).size() + 1;
}

double spreadsheetDateTime(FileTime t) {
    LocalDateTime l = toLocal(t.sec);
    // Example: 1970-01-01 00:00 local gives 0 - (-25569) = 25569.0, and 12:00 on that day adds
    // 43200 / 86400 = 0.5.
    std::int64_t days = daysFromCivil(l.year, static_cast<unsigned>(l.month), static_cast<unsigned>(l.day)) -
                        daysFromCivil(1899, 12, 30);
    return static_cast<double>(days) + (l.hour * 3600 + l.minute * 60 + l.second) / 86400.0;
}

EntryFacts::EntryFacts(const PathList& paths, const AttrRecords& attrs, const std::vector<bool>& folder)
    : paths_(&paths), bytes_(paths.size(), 0), files_(paths.size(), 0), folder_(folder) {
    const std::size_t n = paths.size();
    folder_.resize(n, false);
    // The records are used only when there is one per line. Otherwise sizes stay 0, modified_
    // stays empty and hasTime is false.
    const bool haveAttrs = attrs.size() == n;
    if (haveAttrs) {
        modified_.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            modified_.push_back(attrs[i].modified);
            if (!attrs[i].read) {
                // unread_ is sized at the first unread line, so it stays empty (all read) when
                // every record was read. Later resizes find it already at n and change nothing.
                unread_.resize(n, false);
                unread_[i] = true;
            }
        }
    }
    // The walk lists a folder before its contents, so the folders a line lies in are a stack; a folder's
    // totals pass to the one around it when the walk leaves it.
    std::vector<std::size_t> open;
    auto close = [&] {
        std::size_t f = open.back();
        open.pop_back();
        if (!open.empty()) {
            bytes_[open.back()] += bytes_[f];
            files_[open.back()] += files_[f];
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        std::string_view p = paths[i];
        while (!open.empty() && !paths::isInside(p, paths[open.back()]))
            close();
        if (folder_[i]) {
            open.push_back(i);
        } else {
            bytes_[i] = haveAttrs ? attrs[i].size : 0;
            if (!open.empty()) {
                // Each file adds only to the innermost open folder, and outer folders get it when
                // that folder closes. Example: folder /a, folder /a/b, file /a/b/x of 10 bytes,
                // file /a/y of 5. The file x gives b 10 bytes and 1 file. Then y closes b, which
                // passes those totals to a, and y adds itself, so a ends at 15 bytes and 2 files.
                bytes_[open.back()] += bytes_[i];
                files_[open.back()] += 1;
            }
        }
    }
    while (!open.empty())
        close();
}

std::string_view EntryFacts::type(std::size_t i) const {
    if (folder_[i])
        return {};
    // Only the last component's last dot counts: "a.tar.gz" gives "gz", ".profile" gives "profile"
    // and "x." gives "". The view points into the path list, so it must not outlive that list.
    std::string_view name = paths::lastComponent((*paths_)[i]);
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

ExtraCell extraCell(const EntryFacts& facts, std::size_t line, ExtraColumn column) {
    ExtraCell c;
    if (line >= facts.size())
        return c;
    switch (column) {
    case ExtraColumn::Size:
        // A file whose attributes could not be read has no size to show; a folder shows its contents'.
        if (facts.folder(line) || facts.read(line)) {
            c.kind = ExtraCell::Number;
            c.number = static_cast<double>(facts.bytes(line));
        }
        break;
    case ExtraColumn::Modified:
        if (facts.hasTime() && facts.read(line)) {
            c.kind = ExtraCell::DateTime;
            c.number = spreadsheetDateTime(facts.modified(line));
        }
        break;
    case ExtraColumn::Type:
        c.text = facts.type(line);
        if (!c.text.empty())
            c.kind = ExtraCell::Text;
        break;
    case ExtraColumn::Files:
        if (facts.folder(line)) {
            c.kind = ExtraCell::Number;
            c.number = static_cast<double>(facts.files(line));
        }
        break;
    }
    return c;
}

void appendExtraCsv(std::string& out, const EntryFacts& facts, std::size_t line, ExtraColumn column) {
    if (line >= facts.size())
        return;
    char digits[24];
    auto number = [&](std::uint64_t v) {
        auto r = std::to_chars(digits, digits + sizeof digits, v);
        out.append(digits, r.ptr);
    };
    switch (column) {
    case ExtraColumn::Size:
        if (facts.folder(line) || facts.read(line))
            number(facts.bytes(line));
        break;
    case ExtraColumn::Modified:
        if (facts.hasTime() && facts.read(line))
            appendDateTime(out, facts.modified(line));
        break;
    case ExtraColumn::Type: {
        appendCsvField(out, facts.type(line));
        break;
    }
    case ExtraColumn::Files:
        if (facts.folder(line))
            number(facts.files(line));
        break;
    }
}

} // namespace darvick::transfer
