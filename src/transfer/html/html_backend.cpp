/*
 * Writes the transfer's table as one self-contained web page. HtmlBackend only records sections
 * while the transfer runs: the expanded table once, then one per split sheet. At finish it asks
 * for a path, and writePageData has PageData read the whole table once. It then emits the markup,
 * a JSON block from appendJson, a base64 block of the gzip-packed nodes and rows from packedRows,
 * and the page script. build must run before appendJson and packedRows, which only read what it
 * gathered.
 */
#include "transfer/html/html_backend.h"

#include "platform/date_time.h"
#include "platform/output_file.h"
#include "platform/path_rules.h"
#include "transfer/excel/excel_backend.h"
#include "transfer/excel/workbook.h"
#include "transfer/excel/xml_text.h"
#include "transfer/html/page_assets.h"
#include "transfer/sheet_layout.h"
#include "transfer/utf8_text.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <unordered_map>

namespace darvick::transfer::html {

namespace {

// A cell opening with this text is a branch mark drawn before an entry, not a folder or file name.
constexpr std::string_view kMarkLead = "└";

void appendNumber(std::string& out, std::int64_t v) {
    char buf[24];
    // 24 bytes hold any 64-bit value in decimal, sign included, so to_chars cannot run out of
    // room.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out.append(buf, end);
}

bool isMark(std::string_view cell) {
    return cell.starts_with(kMarkLead);
}

// One component written as the workbook writes it inside a link: the root stands for itself.
std::string encodedName(std::string_view name) {
    if (name == paths::kSeparatorText)
        return std::string(name);
    return excel::linkUrl(name);
}

// "yyyy/mm/dd h:mm:ss": the date-time format of the workbook's column, so both show the same text.
void appendSheetDateTime(std::string& out, FileTime t) {
    LocalDateTime l = toLocal(t.sec);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %d:%02d:%02d", l.year, l.month, l.day, l.hour,
                          l.minute, l.second);
    // snprintf returns a negative count on an encoding error; clamping to 0 appends nothing then.
    out.append(buf, static_cast<std::size_t>(std::max(n, 0)));
}

// The table read once into what the page keeps: one node per distinct path prefix (its name and its
// parent), and per data row the node of its entry and how its cells show it (the first level written,
// a branch mark before it, folder or file). A row the pattern does not describe keeps its cells as
// they are, and so does a link that is not the row's own path.
class PageData {
public:
    // Both references are kept, so the context and its table must outlive this object, and
    // ctx.table must not be null.
    PageData(const TransferContext& ctx) : ctx_(ctx), t_(*ctx.table) {}

    // False when the user stopped it.
    bool build() {
        const std::size_t R = t_.rowCount(), C = t_.columnCount();
        // N counts data rows only, since row 0 is the header; an empty table gives 0 rather than
        // wrapping around.
        const std::size_t N = R > 0 ? R - 1 : 0;
        // Each column starts as wide as its header text, and rows only widen it.
        widths_.assign(C, 0);
        for (std::size_t c = 0; c < C; ++c)
            widen(c, displayWidth(t_.cell(c, 0)));
        // The level stack holds, per level, the name and node of the row above's path, which blank
        // levels inherit.
        stackName_.assign(C, std::string());
        stackId_.assign(C, -1);
        const auto& extras = ctx_.options.extraColumns;
        extraJson_.assign(extras.size(), std::string());
        extraWidths_.assign(extras.size(), 0);
        for (std::size_t k = 0; k < extras.size(); ++k)
            extraWidths_[k] = displayWidth(extraColumnHeader(extras[k]));
        linksMade_ = t_.linkCount() > 0;
        // linksShown_ decides whether encoded name spellings are gathered and whether addLink runs
        // for each row; linksMade_ alone drives the JSON link flags and the root links.
        linksShown_ =
            linksMade_ && (ctx_.options.linksOnExpandedSheet() || ctx_.options.linksOnSplitSheets());

        TransferObserver& obs = *ctx_.observer;
        obs.progressStarted(N);
        ProgressCounter progress(N, false, progressStep(N), 0, N);
        // chain[lvl] is the node id this row reached at each level; it is reused across rows, and
        // addRow only reads the entries it has just written.
        std::vector<std::int64_t> chain(C, -1);
        std::string joined;
        for (std::size_t r = 1; r < R; ++r) {
            addRow(r, chain, joined);
            // A true from progressPoint means the user stopped, and build then reports false.
            if (progress.advance() && obs.progressPoint(progress.done(), progress.total()))
                return false;
        }
        obs.progressEnded(false);
        return true;
    }

    // The data object of the page.
    void appendJson(std::string& out, const std::vector<HtmlBackend::Section>& sections) const {
        const TransferOptions& o = ctx_.options;
        const std::size_t C = t_.columnCount();
        out += "{\"v\":1,\"root\":";
        appendJsonString(out, ctx_.searchRoot);
        out += ",\"dateLine\":";
        appendJsonString(out, o.dateLine ? std::string_view(ctx_.dateLine) : std::string_view());
        out += ",\"titleOn\":";
        out += o.titleWanted() ? "true" : "false";
        out += ",\"outline\":";
        out += o.outline ? "true" : "false";
        out += ",\"freeze\":";
        out += o.freezeHeader ? "true" : "false";
        out += ",\"filter\":";
        out += o.autoFilter ? "true" : "false";
        out += ",\"linksExpanded\":";
        out += linksMade_ && o.linksOnExpandedSheet() ? "true" : "false";
        out += ",\"linksSplit\":";
        out += linksMade_ && o.linksOnSplitSheets() ? "true" : "false";
        out += ",\"linkRelative\":";
        out += linkRelative_ ? "true" : "false";
        out += ",\"linkSkip\":";
        appendNumber(out, linkSkip_);
        out += ",\"head\":[";
        for (std::size_t c = 0; c < C; ++c) {
            if (c > 0)
                out += ',';
            appendJsonString(out, t_.cell(c, 0));
        }
        out += "],\"widths\":[";
        for (std::size_t c = 0; c < C; ++c) {
            if (c > 0)
                out += ',';
            appendNumber(out, static_cast<std::int64_t>(widths_[c]));
        }
        out += "],\"extras\":[";
        for (std::size_t k = 0; k < o.extraColumns.size(); ++k) {
            if (k > 0)
                out += ',';
            out += "{\"kind\":";
            appendJsonString(out, extraColumnName(o.extraColumns[k]));
            out += ",\"head\":";
            appendJsonString(out, extraColumnHeader(o.extraColumns[k]));
            out += ",\"width\":";
            appendNumber(out, static_cast<std::int64_t>(extraWidths_[k]));
            out += ",\"values\":[";
            out += extraJson_[k];
            out += "]}";
        }
        out += "],\"marks\":[";
        for (std::size_t i = 0; i < marks_.size(); ++i) {
            if (i > 0)
                out += ',';
            appendJsonString(out, marks_[i]);
        }
        out += "],\"sections\":[";
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const auto& s = sections[i];
            if (i > 0)
                out += ',';
            out += "{\"name\":";
            appendJsonString(out, s.name);
            out += ",\"title\":";
            appendJsonString(out, s.title);
            out += ",\"split\":";
            out += s.split ? "true" : "false";
            out += ",\"l\":";
            // An expanded section covers the whole table: l is 0, m is 1 (the first data row), e
            // is the row count and root is the outline root column. A split section gives its own
            // l, m and e and uses l as its root.
            appendNumber(out, static_cast<std::int64_t>(s.split ? s.l : 0));
            out += ",\"m\":";
            appendNumber(out, static_cast<std::int64_t>(s.split ? s.m : 1));
            out += ",\"e\":";
            appendNumber(out, static_cast<std::int64_t>(s.split ? s.e : t_.rowCount()));
            out += ",\"root\":";
            appendNumber(out, static_cast<std::int64_t>(s.split ? s.l : ctx_.outlineRootColumn));
            out += ",\"rootLinks\":[";
            appendRootLinks(out, s);
            out += "]}";
        }
        out += "],\"cellRows\":[";
        // cellRows_, cells_, linkRows_ and linkUrls_ are already comma-joined JSON fragments, so
        // they go between the brackets unchanged.
        out += cellRows_;
        out += "],\"cells\":[";
        out += cells_;
        out += "],\"linkRows\":[";
        out += linkRows_;
        out += "],\"linkUrls\":[";
        out += linkUrls_;
        out += "]}";
    }

    // The nodes and rows as the page unpacks them, gzip-compressed: "DVK2", the node, row and name
    // counts and a flag for the link spellings; then per node its parent's distance back and its name's
    // number, per row its node's step from the row above's and its shape, each list in the narrowest
    // little-endian integers that hold it (its width first, padded to 4 bytes); then the distinct names
    // (UTF-8, each ended by NUL) and, with links, each one's spelling inside a link ("" when the same).
    // Binary keeps the browser from parsing a million numbers as text, and a name shared by many
    // folders is unpacked once.
    std::string packedRows() const {
        std::string raw;
        // The 32 covers the five header words plus up to 3 padding bytes after each of the four
        // lists.
        raw.reserve(32 + 4 * (parents_.size() + nameIdList_.size() + rowNode_.size() + rowShape_.size()) +
                    names_.size() + encNames_.size());
        // Little-endian, low byte first: put(0x1234, 2) appends 0x34 then 0x12. A negative value
        // keeps its two's-complement low bytes, so -1 at width 1 is 0xff.
        auto put = [&raw](std::uint32_t v, int width) {
            for (int k = 0; k < width; ++k)
                raw += static_cast<char>((v >> (8 * k)) & 0xff);
        };
        // Five 4-byte header words, in this order: the tag, the node count, the row count, the
        // link flag and the name count.
        put(0x324B5644, 4);
        put(static_cast<std::uint32_t>(parents_.size()), 4);
        put(static_cast<std::uint32_t>(rowNode_.size()), 4);
        put(linksShown_ ? 1 : 0, 4);
        put(static_cast<std::uint32_t>(nameCount_), 4);
        for (const auto* list : {&parents_, &nameIdList_, &rowNode_, &rowShape_}) {
            // The narrowest signed width is chosen: 1 when every value lies in -128..127, 2 within
            // the 16-bit range, otherwise 4. For example, {1, -3, 300} takes 2.
            int width = 1;
            for (std::int32_t v : *list)
                if (v < -128 || v > 127)
                    width = std::max(width, v < -32768 || v > 32767 ? 4 : 2);
            put(static_cast<std::uint32_t>(width), 4);
            for (std::int32_t v : *list)
                put(static_cast<std::uint32_t>(v), width);
            // Padding to a multiple of 4 keeps each list's width word, and the names after the
            // last list, 4-byte aligned.
            while (raw.size() % 4 != 0)
                raw += '\0';
        }
        raw += names_;
        raw += encNames_;
        return gzip(raw);
    }

private:
    static std::string gzip(const std::string& raw) {
        // Zero-initialising leaves zalloc and zfree null, which makes zlib use its own allocators;
        // level 1 trades size for speed.
        z_stream zs{};
        // 15 + 16: a gzip wrapper, which the browser's DecompressionStream reads.
        if (deflateInit2(&zs, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        // deflateBound gives room for the whole output, so a single deflate call with Z_FINISH
        // ends the stream. Anything but Z_STREAM_END is thrown as bad_alloc, which writePage
        // reports as lack of memory.
        std::string out(deflateBound(&zs, static_cast<uLong>(raw.size())), '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
        zs.avail_in = static_cast<uInt>(raw.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        const int rc = deflate(&zs, Z_FINISH);
        out.resize(zs.total_out);
        deflateEnd(&zs);
        if (rc != Z_STREAM_END)
            throw std::bad_alloc();
        return out;
    }

    // A name as the page's name list holds it: valid UTF-8 and no NUL (which ends it there).
    static void appendName(std::string& out, std::string_view name) {
        // Valid names without NUL are copied as they are. Others are repaired through validUtf8,
        // and each NUL becomes U+FFFD's three bytes, so an inner NUL cannot split one name in two.
        if (isValidUtf8(name) && name.find('\0') == std::string_view::npos) {
            out += name;
        } else {
            for (char c : validUtf8(name)) {
                if (c == '\0')
                    out += "\xEF\xBF\xBD";
                else
                    out += c;
            }
        }
        // The terminator makes name id n the n-th NUL-ended entry, so even an empty name takes one
        // byte.
        out += '\0';
    }

    void widen(std::size_t c, std::size_t w) {
        // Widths only grow, and a column outside the table is ignored.
        if (c < widths_.size() && w > widths_[c])
            widths_[c] = w;
    }

    std::int64_t newNode(std::string_view name, std::int64_t parent) {
        // Node ids follow creation order, and the parent is stored as id minus parent: node 5
        // under node 4 stores 1, and a top-level node (parent -1) stores id + 1.
        const std::int64_t id = nodeCount_++;
        // Distances are small where ids are not: a child mostly follows its folder closely.
        parents_.push_back(static_cast<std::int32_t>(id - parent));
        // The transparent hash lets a string_view lookup run without building a string. Only a new
        // name is added to names_, nameWidth_ and, with links shown, encNames_, so all three stay
        // in name-id order.
        auto known = nameIds_.find(name);
        if (known == nameIds_.end()) {
            known = nameIds_.emplace(std::string(name), nameCount_++).first;
            appendName(names_, name);
            nameWidth_.push_back(static_cast<std::uint32_t>(displayWidth(name)));
            if (linksShown_) {
                std::string enc = encodedName(name);
                // An empty spelling means the name's spelling inside a link equals the name.
                appendName(encNames_, enc != name ? std::string_view(enc) : std::string_view());
            }
        }
        nameIdList_.push_back(known->second);
        // Each node copies its name's display width, so plain rows widen columns without measuring
        // again.
        nodeWidth_.push_back(nameWidth_[static_cast<std::size_t>(known->second)]);
        return id;
    }

    int markIndex(std::string_view mark) {
        for (std::size_t i = 0; i < marks_.size(); ++i)
            if (marks_[i] == mark)
                return static_cast<int>(i);
        // At most 250 distinct marks are kept: index 249 gives (249 + 1) * 2 + 1 = 501 in
        // rowShape, still below 512, the step of the depth field. A further mark returns -2, which
        // keeps that row's cells as they are.
        if (marks_.size() >= 250)
            return -2;
        marks_.emplace_back(mark);
        return static_cast<int>(marks_.size() - 1);
    }

    void addRow(std::size_t r, std::vector<std::int64_t>& chain, std::string& joined) {
        const std::size_t C = t_.columnCount();
        std::size_t last = 0; // last written level column; 0 for none
        // The scan stops at column 2, so last is the rightmost non-empty level column, or 0 when
        // the row has no level at all.
        for (std::size_t c = C; c-- > 2;)
            if (!t_.cell(c, r).empty()) {
                last = c;
                break;
            }
        const std::string_view marker = t_.cell(1, r);
        // A plain row has marker D or F, its own row number in column 0 (row 3 must read "3") and
        // at least one level. Only such rows can be rebuilt from nodes.
        bool plain = (marker == "D" || marker == "F") && t_.cell(0, r) == std::to_string(r) && last >= 2;

        // The row's path: a blank level (or a mark) is the level of the row above that reached it.
        std::int64_t parent = -1;
        bool same = true;
        // Once a level differs from the row above, same stays false and every deeper level gets a
        // new node, even one whose name repeats. After A/B/c, a row of blank, blank, d reuses A
        // and B and makes d under B, while a row A/X/c makes X and a new c.
        for (std::size_t c = 2; c <= last && last >= 2; ++c) {
            const std::size_t lvl = c - 2;
            std::string_view cell = t_.cell(c, r);
            const bool written = !cell.empty() && !(c < last && isMark(cell));
            if (written && stackName_[lvl] != cell) {
                stackName_[lvl].assign(cell);
                same = false;
            } else if (lvl >= stackValid_) {
                // A level deeper than the row above reached has no node to reuse.
                same = false;
            }
            if (!same || stackId_[lvl] < 0)
                stackId_[lvl] = newNode(stackName_[lvl], parent), same = false;
            chain[lvl] = stackId_[lvl];
            parent = stackId_[lvl];
        }
        // Levels 0 to last - 2 are now valid, so a last of 4 gives 3.
        stackValid_ = last >= 2 ? last - 1 : 0;

        std::size_t d = 2;
        int mark = -1;
        if (plain) {
            // d becomes the first written level column, skipping the blanks the row inherits; a
            // mark right before the entry is recorded and skipped too.
            while (d <= last && t_.cell(d, r).empty())
                ++d;
            if (d < last && isMark(t_.cell(d, r))) {
                mark = markIndex(t_.cell(d, r));
                ++d;
            }
            if (mark == -2)
                plain = false;
            // Any blank or mark after that first written level means the row does not follow the
            // pattern.
            for (std::size_t c = d; plain && c <= last; ++c) {
                std::string_view cell = t_.cell(c, r);
                if (cell.empty() || (c < last && isMark(cell)))
                    plain = false;
            }
        }
        const std::size_t row = r - 1;
        // Each row's node as a step from the row above's, mostly 1: a row is mostly a new entry.
        const std::int64_t node = last >= 2 ? chain[last - 2] : -1;
        // A row without a level stores node -1, and the next row's step is then taken from -1.
        rowNode_.push_back(static_cast<std::int32_t>(node - previousNode_));
        previousNode_ = node;
        // The shape packs the first written level, the mark and the kind: d 4, mark 0 and D give 2
        // * 512 + 1 * 2 + 1 = 1027, and no mark adds 0. Non-plain rows store a shape too, so there
        // is one entry per data row.
        rowShape_.push_back(static_cast<std::int32_t>((d - 2) * 512) + (mark + 1) * 2 +
                            (marker == "D" ? 1 : 0));
        // Column 0 holds the row number, which is ASCII digits, so its byte size is its width.
        widen(0, t_.cell(0, r).size());
        widen(1, displayWidth(marker));
        if (plain) {
            for (std::size_t c = d; c <= last; ++c)
                widen(c, nodeWidth_[static_cast<std::size_t>(chain[c - 2])]);
            if (mark >= 0)
                widen(d - 1, displayWidth(marks_[static_cast<std::size_t>(mark)]));
        } else {
            // A non-plain row is written whole: its 0-based row index goes into cellRows_ and all
            // its cells, as a JSON array, into cells_ at the same position.
            if (!cellRows_.empty()) {
                cellRows_ += ',';
                cells_ += ',';
            }
            appendNumber(cellRows_, static_cast<std::int64_t>(row));
            cells_ += '[';
            for (std::size_t c = 0; c < C; ++c) {
                if (c > 0)
                    cells_ += ',';
                std::string_view cell = t_.cell(c, r);
                appendJsonString(cells_, cell);
                widen(c, displayWidth(cell));
            }
            cells_ += ']';
        }
        if (linksShown_)
            addLink(r, last, joined);
        // The 0-based data row is also the index into the facts.
        addExtras(row);
    }

    // The page makes a row's link from its path: "file://" + the whole path, or "./" + the path below
    // the link base. A target that is not that is kept as it is.
    void addLink(std::size_t r, std::size_t last, std::string& joined) {
        std::string target(t_.link(r));
        // Joins the stacked names from level skip onward with the separator, after the relative
        // prefix when links are relative. No separator is added after a name that already ends in
        // one, such as the root.
        auto pathFrom = [&](std::size_t skip) {
            joined.clear();
            if (linkRelative_)
                joined += paths::kRelativeLinkPrefix;
            const std::size_t start = joined.size();
            for (std::size_t c = 2 + skip; c <= last && last >= 2; ++c) {
                if (joined.size() > start && joined.back() != paths::kSeparator)
                    joined += paths::kSeparator;
                joined += stackName_[c - 2];
            }
            return std::string_view(joined);
        };
        // The link style is fixed by the first row with both a link and a level. For a relative
        // link, skip is the first number of leading levels whose removal rebuilds the target:
        // levels /, home, docs, a.txt and the prefix plus docs/a.txt give 2. When no count works,
        // skip stays 0 and no relative link matches.
        if (!linkModeKnown_ && !target.empty() && last >= 2) {
            linkModeKnown_ = true;
            linkRelative_ = target.starts_with(paths::kRelativeLinkPrefix);
            linkSkip_ = 0;
            if (linkRelative_)
                for (std::size_t skip = 1; skip + 2 <= last; ++skip)
                    if (pathFrom(skip) == target) {
                        linkSkip_ = static_cast<std::int64_t>(skip);
                        break;
                    }
        }
        // A link the page can rebuild from the row's path is stored nowhere. Any other row,
        // including one without a link, is listed with its target encoded by excel::linkUrl, or
        // with an empty string when there is none.
        const bool matches =
            last >= 2 && !target.empty() && (linkRelative_ || target.front() == paths::kSeparator) &&
            (!linkRelative_ || linkSkip_ > 0) && pathFrom(static_cast<std::size_t>(linkSkip_)) == target;
        if (matches)
            return;
        if (!linkRows_.empty()) {
            linkRows_ += ',';
            linkUrls_ += ',';
        }
        appendNumber(linkRows_, static_cast<std::int64_t>(r - 1));
        appendJsonString(linkUrls_, target.empty() ? std::string() : excel::linkUrl(target));
    }

    void addExtras(std::size_t line) {
        const auto& extras = ctx_.options.extraColumns;
        for (std::size_t k = 0; k < extras.size(); ++k) {
            std::string& out = extraJson_[k];
            // Row 0 opens each array and each later row adds a comma first, so every array holds
            // one value per data row.
            if (line > 0)
                out += ',';
            ExtraCell cell = ctx_.facts ? extraCell(*ctx_.facts, line, extras[k]) : ExtraCell{};
            const std::size_t before = out.size();
            switch (cell.kind) {
            case ExtraCell::Empty:
                out += "null";
                break;
            case ExtraCell::Number: {
                // The number is truncated to an integer before it is written.
                const auto v = static_cast<std::int64_t>(cell.number);
                appendNumber(out, v);
                const std::size_t digits = out.size() - before;
                // Size values are measured with a thousands separator for every three digits: 7
                // digits give 7 + 2 = 9. The count includes a minus sign when there is one.
                extraWidths_[k] = std::max(
                    extraWidths_[k], extras[k] == ExtraColumn::Size ? digits + (digits - 1) / 3 : digits);
                break;
            }
            case ExtraCell::DateTime:
                out += '"';
                appendSheetDateTime(out, ctx_.facts->modified(line));
                out += '"';
                // The width is the date-time text without its two quotes.
                extraWidths_[k] = std::max(extraWidths_[k], out.size() - before - 2);
                break;
            case ExtraCell::Text:
                appendJsonString(out, cell.text);
                extraWidths_[k] = std::max(extraWidths_[k], displayWidth(cell.text));
                break;
            }
        }
    }

    // The cells that link to the search root's folders, as the workbook's writers place them: on the
    // expanded table the first entry's folders named like the path or parent field, walking left from
    // its entry cell; on a split sheet the cell left of its first entry. Each as [row, column, url].
    void appendRootLinks(std::string& out, const HtmlBackend::Section& s) const {
        const TransferOptions& o = ctx_.options;
        // Without links in the table or without rootLink, nothing is written and the array stays
        // empty.
        if (!linksMade_ || !o.rootLink)
            return;
        bool first = true;
        auto put = [&](std::size_t row, std::size_t col, const std::string& folder) {
            if (!first)
                out += ',';
            first = false;
            out += '[';
            appendNumber(out, static_cast<std::int64_t>(row));
            out += ',';
            appendNumber(out, static_cast<std::int64_t>(col));
            out += ',';
            appendJsonString(out, excel::linkUrl(folder));
            out += ']';
        };
        const std::size_t C = t_.columnCount();
        const std::size_t b = static_cast<std::size_t>(s.b);
        if (!s.split) {
            if (!o.linksOnExpandedSheet() || t_.rowCount() < 2)
                return;
            // lastCol is one past the rightmost non-empty cell of the first data row, and 0 means
            // that row is empty.
            std::size_t lastCol = 0;
            for (std::size_t c = 0; c < C; ++c)
                if (!t_.cell(c, 1).empty())
                    lastCol = c + 1;
            if (lastCol == 0)
                return;
            // Only steps that rootLinkWalk marks as linked and that land on a non-empty cell are
            // emitted, all at row 0.
            for (const RootLinkStep& step : rootLinkWalk(t_.link(1), lastCol - 1, b, kRootLinkFirstColumn,
                                                         ctx_.pathField, ctx_.parentField))
                if (step.linked && !t_.cell(step.column, 1).empty())
                    put(0, step.column, step.folder);
            return;
        }
        if (!o.linksOnSplitSheets() || s.m >= s.e)
            return;
        // lg is the rightmost non-empty column of the section's first row, searched from its root
        // column l.
        std::size_t lg = 0;
        bool any = false;
        for (std::size_t c = s.l; c < C; ++c)
            if (!t_.cell(c, s.m).empty())
                lg = c, any = true;
        if (!any || lg <= s.l || b + 2 + (lg - s.l) < 4)
            return;
        const std::string folder = linkFolderPart(t_.link(s.m));
        // The link goes on the cell just left of that entry, and only when that cell has text and
        // the row's link has a folder part.
        if (!t_.cell(lg - 1, s.m).empty() && !folder.empty())
            put(0, lg - 1, folder);
    }

    const TransferContext& ctx_;
    const TransferTable& t_;
    std::vector<std::size_t> widths_;
    std::vector<std::string> stackName_;
    std::vector<std::int64_t> stackId_;
    std::size_t stackValid_ = 0;
    std::vector<std::uint32_t> nodeWidth_;
    std::int64_t nodeCount_ = 0;
    std::vector<std::string> marks_;
    std::string names_, encNames_, cellRows_, cells_;
    std::vector<std::int32_t> parents_, nameIdList_, rowNode_, rowShape_;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::int32_t, NameHash, std::equal_to<>> nameIds_;
    std::int32_t nameCount_ = 0;
    std::vector<std::uint32_t> nameWidth_;
    std::string linkRows_, linkUrls_;
    std::vector<std::string> extraJson_;
    std::vector<std::size_t> extraWidths_;
    bool linksMade_ = false;
    bool linksShown_ = false;
    std::int64_t previousNode_ = -1;
    bool linkModeKnown_ = false;
    bool linkRelative_ = false;
    std::int64_t linkSkip_ = 0;
};

// Standard base64 with padding: 3 bytes give 4 digits, a leftover 2 bytes give 3 digits and '=',
// and a leftover byte gives 2 digits and "==".
void appendBase64(std::string& out, std::string_view bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    if (i < n) {
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        if (i + 1 < n)
            v |= std::uint32_t(p[i + 1]) << 8;
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += i + 1 < n ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
}

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch >= 0x80) {
            std::size_t at = i;
            char32_t cp = nextCodePoint(text, i);
            if (cp == 0x2028 || cp == 0x2029) {
                out += cp == 0x2028 ? "\\u2028" : "\\u2029";
            } else if (cp == kReplacementChar && !(i - at == 3 && text.substr(at, 3) == "\xEF\xBF\xBD")) {
                out += "\\ufffd";
            } else {
                // Other multi-byte characters are copied byte for byte.
                out.append(text.data() + at, i - at);
            }
            continue;
        }
        ++i;
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '<':
            out += "\\u003c";
            break;
        case '>':
            out += "\\u003e";
            break;
        case '&':
            out += "\\u0026";
            break;
        default:
            if (ch < 0x20 || ch == 0x7f) {
                out += "\\u00";
                out += hex[ch >> 4];
                out += hex[ch & 15];
            } else {
                out += static_cast<char>(ch);
            }
        }
    }
    out += '"';
}

std::string suggestedPageName(std::string_view searchRoot) {
    std::string name = excel::suggestedWorkbookName(searchRoot);
    // The workbook's suggested name has its ".xlsx" swapped for ".html", so "docs.xlsx" gives
    // "docs.html".
    return name.substr(0, name.size() - std::string_view(".xlsx").size()) + ".html";
}

bool HtmlBackend::open(const TransferContext& context) {
    // Opening only resets state and never fails; the table is read at finish.
    ctx_ = &context;
    sections_.clear();
    savedPath_.clear();
    connected_ = true;
    return true;
}

std::optional<std::string> HtmlBackend::writeExpandedSheet(const ExpandedSheetLayout& sheet) {
    // The limits keep the table in one piece; a later part would only repeat the first.
    if (sections_.empty()) {
        Section s;
        // The section is named from the search root through cleanSheetName, while the raw root
        // stays as its title.
        s.name = cleanSheetName(ctx_->searchRoot);
        s.title = ctx_->searchRoot;
        s.a = sheet.a;
        s.b = sheet.b;
        sections_.push_back(std::move(s));
    }
    return sections_.front().name;
}

void HtmlBackend::nameExpandedSheet(const std::string& name) {
    if (!sections_.empty())
        sections_.front().name = name;
}

bool HtmlBackend::nextSheet() {
    // The page has no sheet boundaries, so moving on always succeeds.
    return true;
}

bool HtmlBackend::writeSplitSheet(const SplitSheetLayout& sheet) {
    Section s;
    s.split = true;
    s.title = sheet.rawGroupName;
    s.name = cleanSheetName(sheet.rawGroupName);
    s.l = sheet.l;
    s.m = sheet.m;
    s.e = sheet.e;
    s.a = sheet.a;
    s.b = sheet.b;
    sections_.push_back(std::move(s));
    return true;
}

// The first section is named by nameExpandedSheet, so a name given here is applied only once a
// second section exists, and Named is always returned.
SheetNaming HtmlBackend::nameSplitSheet(const std::string& name, const std::string& fallback) {
    (void)fallback;
    // A page has no naming rules of its own; the part of a long table and every split sheet take the
    // name as given.
    if (sections_.size() > 1)
        sections_.back().name = name;
    return SheetNaming::Named;
}

void HtmlBackend::drop() {
    // ctx_ is kept, so abort can still reach the observer after dropping.
    sections_.clear();
    connected_ = false;
}

void HtmlBackend::abort() {
    drop();
    // abort ends the progress display and clears the status line, but only once a context with an
    // observer has been opened.
    if (ctx_ && ctx_->observer) {
        ctx_->observer->progressEnded(true);
        ctx_->observer->status("");
    }
}

void HtmlBackend::close() {
    drop();
}

bool HtmlBackend::writePage(const std::string& target, std::string& error) {
    try {
        // Only bad_alloc is caught. build, the JSON and gzip all raise it when memory runs out,
        // and any other exception passes on.
        return writePageData(target, error);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to write " + target;
        return false;
    }
}

bool HtmlBackend::writePageData(const std::string& target, std::string& error) {
    PageData data(*ctx_);
    if (!data.build()) {
        // An empty error marks a stop by the user, and finish tells the two cases apart by it.
        error.clear();
        return false;
    }
    OutputFile out;
    if (!out.open(target)) {
        error = out.error();
        return false;
    }
    std::string& buf = out.buffer();
    buf += hooks_.dark ? "<!DOCTYPE html>\n<html lang=\"ja\" data-theme=\"dark\">\n"
                       : "<!DOCTYPE html>\n<html lang=\"ja\">\n";
    buf += "<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"generator\" content=\"Darvick\">\n<title>";
    // The root is made valid UTF-8 and escaped as XML text, for both the title and the heading.
    excel::appendXmlText(buf, validUtf8(ctx_->searchRoot));
    buf += "</title>\n<style>\n";
    buf += kPageCss;
    buf += "</style>\n</head>\n<body>\n"
           "<header class=\"top\">\n<h1 id=\"page-title\">";
    excel::appendXmlText(buf, validUtf8(ctx_->searchRoot));
    buf += "</h1>\n<nav id=\"sections\" aria-label=\"シート一覧\"></nav>\n"
           "<div class=\"toolbar\">\n"
           "<label class=\"search\">名前で検索 <input id=\"search\" type=\"search\" autocomplete=\"off\" "
           "placeholder=\"名前（* と ? が使えます）\"></label>\n"
           "<span id=\"fold\" hidden><label>表示する階層 <select id=\"depth\"></select></label></span>\n"
           "<span id=\"count\" role=\"status\" aria-live=\"polite\"></span>\n"
           "</div>\n</header>\n<main id=\"sheets\"></main>\n"
           "<noscript><p>この一覧を表示するには JavaScript を有効にしてください。</p></noscript>\n"
           "<script type=\"application/json\" id=\"darvick-data\">";
    out.flushIfFull();
    std::string json;
    // The JSON is built in its own string, written out, then released before the rows are packed,
    // so the two large buffers are not held at once.
    data.appendJson(json, sections_);
    out.write(json);
    json.clear();
    json.shrink_to_fit();
    out.buffer() += "</script>\n<script type=\"application/octet-stream\" id=\"darvick-rows\">";
    {
        const std::string packed = data.packedRows();
        // A piece of 3 << 18 = 786432 bytes is a multiple of 3, so every piece but the last
        // encodes without padding, and the pieces join into one base64 string.
        constexpr std::size_t kPiece = 3 << 18;
        for (std::size_t at = 0; at < packed.size(); at += kPiece) {
            appendBase64(out.buffer(), std::string_view(packed).substr(at, kPiece));
            out.flushIfFull();
        }
    }
    out.buffer() += "</script>\n<script>\n";
    out.buffer() += kPageJs;
    out.buffer() += "</script>\n</body>\n</html>\n";
    // A failed commit is reported like a failed open.
    if (!out.commit()) {
        error = out.error();
        return false;
    }
    return true;
}

bool HtmlBackend::finish() {
    TransferObserver& obs = *ctx_->observer;
    const TransferOptions& o = ctx_->options;
    // Progress is ended before the dialog shows and again after writing, since building the page
    // runs its own progress.
    obs.progressEnded(true);
    // The dialog offers the page's name and is told about links and the link base.
    const std::optional<std::string> path =
        hooks_.chooseFor(suggestedPageName(ctx_->searchRoot), o.hyperlinks, ctx_->linkBase);
    if (!path) {
        drop();
        obs.status("Web ページの保存を取り消しました（転送結果は破棄されました）");
        return false;
    }
    std::string error;
    const bool written = writePage(*path, error);
    obs.progressEnded(true);
    // The sections are dropped whether or not writing succeeded.
    drop();
    if (!written) {
        // An empty error means the user stopped building, so only a status line is shown; a real
        // error gets a message with its text and a status naming the path.
        if (error.empty()) {
            obs.status("Web ページの書き出しを中止しました（以前のファイルはそのままです）");
        } else {
            obs.message("Web ページを保存できませんでした（以前のファイルはそのままです）\r\n" + error);
            obs.status("Web ページを保存できませんでした：" + *path);
        }
        return false;
    }
    savedPath_ = *path;
    // savedPath_ keeps the written path, and openFile, when given, is handed it.
    if (hooks_.openFile)
        hooks_.openFile(savedPath_);
    return true;
}

} // namespace darvick::transfer::html
