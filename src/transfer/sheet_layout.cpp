/*
 * Computes, without touching a workbook, the names, positions and texts the spreadsheet writers
 * use. Names are measured in UTF-16 code units, as a spreadsheet counts them, and are cut only at
 * whole characters, with "…" marking the cut. scanSplitGroups walks the grid once at the split
 * column and hands each group of rows to a callback as soon as it is closed, and splitColumns then
 * sizes one group's sheet. The fit check, the part size and the progress step work from
 * TransferOptions and SheetLimits. rootLinkWalk lists, right to left, the level cells a root link
 * passes through.
 */
#include "transfer/sheet_layout.h"

#include "platform/date_time.h"
#include "platform/path_rules.h"
#include "transfer/utf8_text.h"

#include <algorithm>
#include <cmath>

namespace darvick::transfer {

namespace {

std::size_t units(char32_t cp) {
    return cp >= 0x10000 ? 2 : 1;
}

// The longest prefix of name that takes at most maxUnits UTF-16 code units, invalid bytes made U+FFFD.
std::string prefixUnits(std::string_view name, std::size_t maxUnits) {
    std::string out;
    std::size_t used = 0, pos = 0;
    while (pos < name.size()) {
        char32_t cp = nextCodePoint(name, pos);
        // A character beyond the basic plane is never split: with 29 units used and maxUnits 30, a
        // 2-unit character ends the prefix at 29.
        if (used + units(cp) > maxUnits)
            break;
        used += units(cp);
        appendUtf8(out, cp);
    }
    return out;
}

std::size_t digits(std::size_t n) {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

} // namespace

std::size_t sheetNameLength(std::string_view name) {
    std::size_t n = 0, pos = 0;
    while (pos < name.size())
        n += units(nextCodePoint(name, pos));
    return n;
}

std::string cleanSheetName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = nextCodePoint(text, pos);
        // The platform separator is checked before the switch, so it becomes "|" whatever other
        // rule its character has.
        if (cp == static_cast<char32_t>(paths::kSeparator)) {
            out += '|';
            continue;
        }
        switch (cp) {
        case ':':
        case '\'':
            break;
        case '\\':
            out += '|';
            break;
        case '?':
        case '*':
            out += '_';
            break;
        // Characters XML cannot hold would make the book unreadable.
        case 0xFFFE:
        case 0xFFFF:
            out += '_';
            break;
        case '/':
            out += ',';
            break;
        case '[':
            out += '(';
            break;
        case ']':
            out += ')';
            break;
        default:
            if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r')
                out += '_';
            else
                appendUtf8(out, cp);
        }
    }
    if (sheetNameLength(out) > kSheetNameMax)
        out = prefixUnits(out, kSheetNameMax - 1) + "…";
    return out;
}

std::string fallbackSheetName(std::string_view name, std::size_t n) {
    std::size_t d = digits(n);
    // Example: n = 1234 has 4 digits, so 26 units of name, "_" and "1234" make 31. With 30 or more
    // digits, no part of the name is kept.
    std::size_t keep = d >= kSheetNameMax - 1 ? 0 : kSheetNameMax - 1 - d;
    return prefixUnits(name, keep) + "_" + std::to_string(n);
}

std::string colLetters(std::size_t n) {
    if (n >= 1 && n <= 26)
        return std::string(1, static_cast<char>('A' + (n - 1)));
    if (n >= 27 && n <= 676) {
        std::string s;
        // Example: n = 27 gives 26 / 26 - 1 = 0 and 26 % 26 = 0, which is "AA". n = 676 gives 24
        // and 25, which is "YZ".
        s += static_cast<char>('A' + (n - 1) / 26 - 1);
        s += static_cast<char>('A' + (n - 1) % 26);
        return s;
    }
    return "XXX";
}

bool markedCell(std::string_view cell) {
    return cell.empty() || cell.starts_with("└");
}

bool scanSplitGroups(const TransferTable& t, std::size_t l,
                     const std::function<bool(const SplitGroup&)>& onGroup) {
    const std::size_t R = t.rowCount();
    const std::size_t C = t.columnCount();
    std::string key, cur;
    // m and o start at a group's first row, and o moves on over each row that has a named cell
    // right of l. At close, o goes one further, but never beyond R. n is the row where the group
    // began, 1 for the first.
    std::size_t m = 1, o = 1, n = 1;
    auto deeper = [&](std::size_t r) {
        for (std::size_t c = l + 1; c < C; ++c)
            if (!markedCell(t.cell(c, r)))
                return true;
        return false;
    };
    auto close = [&](std::size_t r) {
        if (o != R)
            ++o;
        SplitGroup g;
        g.rawName = cur;
        if (g.rawName.size() > 1 && g.rawName.back() == paths::kSeparator)
            g.rawName.pop_back();
        g.m = m;
        g.e = o;
        g.n = n;
        n = r;
        return onGroup(g);
    };
    for (std::size_t r = 1; r <= R; ++r) {
        std::string_view split = t.cell(l, r);
        bool splitNamed = !markedCell(split);
        bool hasDeeper = deeper(r);
        // Only a folder row ("D" in column 1) or a row with deeper levels moves the key. A plain
        // file named at the split level stays in the current group.
        if (splitNamed && (t.cell(1, r) == "D" || hasDeeper))
            key = split;
        // Example with R = 5: row 1 is "A/" (D), rows 2 and 3 are deeper, and row 4 is "B/" (D).
        // Row 4 closes A with m 1, e 4, n 1. Row 5, read as empty, closes B with m 4, e 5, n 4,
        // and rawName drops the trailing separator.
        if (key != cur && splitNamed) {
            if (!cur.empty() && !close(r))
                return false;
            m = r;
            o = r;
        } else if (hasDeeper) {
            ++o;
        }
        if (!key.empty() && !key.starts_with("└"))
            cur = key;
        if (r == R && !cur.empty() && !close(r))
            return false;
    }
    return true;
}

std::vector<SplitGroup> splitGroups(const TransferTable& table, std::size_t l) {
    std::vector<SplitGroup> groups;
    scanSplitGroups(table, l, [&](const SplitGroup& g) {
        groups.push_back(g);
        return true;
    });
    return groups;
}

SplitColumns splitColumns(const TransferTable& t, std::size_t l, std::size_t m, std::size_t e,
                          std::size_t extraCount) {
    const std::size_t C = t.columnCount();
    SplitColumns s;
    for (std::size_t q = m; q < e; ++q)
        for (std::size_t c = C; c-- > std::max(l, l + s.maxcol);)
            if (!t.cell(c, q).empty()) {
                // Example: with l 3 and C 8, a row whose last cell is in column 5 gives maxcol 3.
                // With 2 extras, this gives extras 4, lastUsed 5 and right 7, and spare holds
                // because levels 5 > 3.
                s.maxcol = c - l + 1;
                break;
            }
    const std::size_t levels = C > l ? C - l : 0; // the grid's level columns from l on
    s.extras = s.maxcol + 1;
    s.lastUsed = s.maxcol + extraCount;
    s.right = levels + extraCount;
    s.spare = levels > s.maxcol;
    return s;
}

bool splitPositionTooLarge(int p, std::size_t columnCount) {
    return p < 0 || static_cast<std::size_t>(p) + 4 > columnCount;
}

std::optional<std::string> tableFitProblem(std::size_t rows, std::size_t columns, const TransferOptions& o,
                                           const SheetLimits& limits) {
    // Example: rowPos 2, 100 rows and a date line end at row 103. A title row matters only if it
    // lies below that.
    std::size_t lastRow = static_cast<std::size_t>(o.rowPos) + rows + (o.dateLine ? 1 : 0);
    if (o.titleWanted())
        lastRow = std::max(lastRow, static_cast<std::size_t>(o.titleRow) + 1);
    std::size_t lastColumn = static_cast<std::size_t>(o.columnPos) + columns;
    if (lastRow <= limits.maxRows && lastColumn <= limits.maxColumns)
        return std::nullopt;
    return "表が大きすぎて 1 枚のシートに収まりません\r\n必要な大きさ: " + std::to_string(lastRow) +
           " 行 × " + std::to_string(lastColumn) + " 列 (上限 " + std::to_string(limits.maxRows) + " 行 × " +
           std::to_string(limits.maxColumns) + " 列)\r\n何も転送していません";
}

std::size_t rowsPerPart(const TransferOptions& o, const SheetLimits& limits) {
    // Each part leaves out the rows above the table, the header and the date line. Example:
    // maxRows 100, rowPos 2 and a date line give 96. When those rows fill the sheet, a part still
    // takes 1 row.
    const std::size_t used = static_cast<std::size_t>(o.rowPos) + 1 + (o.dateLine ? 1 : 0);
    return limits.maxRows > used ? limits.maxRows - used : 1;
}

std::string partSheetName(std::string_view name, std::size_t part) {
    const std::string suffix = " (" + std::to_string(part) + ")";
    if (sheetNameLength(name) + suffix.size() <= kSheetNameMax)
        return std::string(name) + suffix;
    // Cut at a character boundary, counting as the application does, and leave room for "…".
    const std::size_t room = kSheetNameMax - suffix.size() - 1;
    std::size_t end = 0;
    while (end < name.size()) {
        std::size_t next = end + 1;
        while (next < name.size() && (static_cast<unsigned char>(name[next]) & 0xC0) == 0x80)
            ++next;
        if (sheetNameLength(name.substr(0, next)) > room)
            break;
        end = next;
    }
    return std::string(name.substr(0, end)) + "…" + suffix;
}

std::size_t progressStep(std::size_t n) {
    // Examples: n = 400 rounds to 0 and gives 2, n = 1500 gives 20, and n = 25000 gives 250.
    auto s = static_cast<std::size_t>(10.0 * std::floor(static_cast<double>(n) / 1000.0 + 0.5));
    return s == 0 ? 2 : s;
}

std::string progressText(std::size_t done, std::size_t total) {
    return "展開データを転送中です (" + std::to_string(done) + "/" + std::to_string(total) + ")";
}

std::string dateLineText() {
    return "作成日：" + formatDate(currentTime());
}

std::string relativeLinkNote(std::string_view searchRoot) {
    if (searchRoot.empty())
        return {};
    std::string name(paths::lastComponent(searchRoot));
    if (name.empty())
        name = std::string(paths::kSeparatorText);
    return "リンクファイルを読込むために転送結果ファイルを\r\n[" + name + "]と同じ位置に保存してください";
}

std::string linkFolderPart(std::string_view path) {
    return paths::parentField(path);
}

bool sameFolderText(std::string_view a, std::string_view b) {
    return !a.empty() && !b.empty() &&
           paths::withoutTrailingSeparator(a) == paths::withoutTrailingSeparator(b);
}

std::vector<RootLinkStep> rootLinkWalk(std::string_view target, std::size_t entryColumn,
                                       std::size_t tableColumn, std::size_t firstSheetColumn,
                                       std::string_view pathField, std::string_view parentField) {
    // The lowest grid column a step may reach is never left of the table's third column or of
    // firstSheetColumn. Example: tableColumn 1 and firstSheetColumn 3 give 2, so an entry in
    // column 5 yields steps at columns 4, 3 and 2, each folder the parent of the one before. An
    // entry at or left of that column yields none.
    const std::size_t lowest = std::max(firstSheetColumn, tableColumn + 2) - tableColumn;
    std::vector<RootLinkStep> steps;
    std::string path(target);
    for (std::size_t column = entryColumn; column > lowest; --column) {
        std::string folder = linkFolderPart(path);
        const bool linked = sameFolderText(folder, pathField) || sameFolderText(folder, parentField);
        steps.push_back({column - 1, folder, linked});
        path = std::move(folder);
    }
    return steps;
}

} // namespace darvick::transfer
