/*
 * Keeps a worksheet's cells, looks, links and column widths in memory, and packs cell looks into
 * integer keys for the styles part. Cells written in row-then-column order are appended to cells_,
 * with rows_ recording each row's first cell index; any other write goes to the overlay_ map, and
 * find looks in both. Borders, alignment, font sizes and clears are kept as an ordered list of ops
 * that style and the width fitting replay per cell. Link URLs are percent-encoded into UrlStore
 * blocks, and dropWrittenRows followed by dropRows let a streamed sheet free the cells and URLs of
 * written rows while keeping their fitted widths for autoFit. Workbook owns the sheets in order,
 * names new ones and checks names.
 */
#include "transfer/excel/workbook.h"

#include "platform/path_rules.h"
#include "transfer/sheet_layout.h"
#include "transfer/utf8_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace darvick::transfer::excel {

namespace {

// Packs a zero-based row and column for overlay_, with the row above bit 16 and the column below
// it; row 3, column 2 gives (2 << 16) | 1 = 131073. Readers recover the row with key >> 16.
std::uint64_t overlayKey(std::uint32_t r0, std::uint32_t c0) {
    return (std::uint64_t(r0) << 16) | c0;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares byte by byte with ASCII-only case folding, so names that differ only in the case of
// non-ASCII letters count as different.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// A whole decimal integer that a number cell keeps exactly.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // Allows at most 16 characters, no plus sign and nothing after the digits. Leading zeros pass,
    // so "007" gives 7, and a value outside int64 fails in from_chars.
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.front() == '+')
        return std::nullopt;
    return v;
}

// The bytes a link target keeps as they are; every other byte is written %XX.
constexpr std::array<bool, 256> kUrlSafe = [] {
    // '%' is not in the list, so a literal percent sign is written %25. A space becomes %20, and
    // each byte of a multi-byte UTF-8 character gets its own three-character escape.
    std::array<bool, 256> safe{};
    for (int c = 'A'; c <= 'Z'; ++c)
        safe[c] = safe[c + ('a' - 'A')] = true;
    for (int c = '0'; c <= '9'; ++c)
        safe[c] = true;
    for (unsigned char c : std::string_view("-._~/!$'()*+,;=:@"))
        safe[c] = true;
    return safe;
}();

// Must agree with writeEncoded, since callers size its buffer from this count: 1 per safe byte, 3
// otherwise.
std::size_t encodedSize(std::string_view path) {
    std::size_t size = 0;
    for (unsigned char c : path)
        size += kUrlSafe[c] ? 1 : 3;
    return size;
}

// Writes path's encoding (encodedSize(path) bytes) at p; returns its end.
char* writeEncoded(char* p, std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (kUrlSafe[c]) {
            *p++ = static_cast<char>(c);
        } else {
            *p++ = '%';
            *p++ = hex[c >> 4];
            *p++ = hex[c & 15];
        }
    }
    return p;
}

// The prefix a link's URL starts with and the part of the address that is encoded after it.
std::pair<std::string_view, std::string_view> urlParts(std::string_view address) {
    if (address.starts_with(paths::kRelativeLinkPrefix))
        return {paths::kRelativeLinkPrefix, address.substr(paths::kRelativeLinkPrefix.size())};
    if (!address.empty() && address.front() == paths::kSeparator)
        return {"file://", address};
    return {{}, address};
}

// Whether every character can stand in the package's XML as it is: no control character but tab, line
// feed and carriage return, no U+FFFE or U+FFFF.
bool xmlNameText(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
        // 0xEF 0xBF followed by 0xBE or 0xBF (the mask drops the lowest bit) is the UTF-8 form of
        // U+FFFE or U+FFFF.
        if (c == 0xEF && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(name[i + 2]) & 0xFE) == 0xBE)
            return false;
    }
    return true;
}

} // namespace

std::uint32_t CellStyle::key() const {
    // Bits 0-2 hold the format, then two bits each hold the left, right, top and bottom weights
    // from bit 3, bit 11 left alignment, bit 12 link, and bits 13 up the font size. Left weight 1
    // with font size 11 is 8 + 90112 = 90120, plus the format value.
    return static_cast<std::uint32_t>(format) | (std::uint32_t(left) << 3) | (std::uint32_t(right) << 5) |
           (std::uint32_t(top) << 7) | (std::uint32_t(bottom) << 9) | (std::uint32_t(alignLeft) << 11) |
           (std::uint32_t(link) << 12) | (std::uint32_t(fontSize) << 13);
}

// Reverses key: each weight keeps two bits and the font size keeps the eight bits from bit 13, so
// values within those widths round-trip.
CellStyle CellStyle::fromKey(std::uint32_t key) {
    CellStyle s;
    s.format = static_cast<NumberFormat>(key & 7u);
    s.left = static_cast<std::uint8_t>((key >> 3) & 3u);
    s.right = static_cast<std::uint8_t>((key >> 5) & 3u);
    s.top = static_cast<std::uint8_t>((key >> 7) & 3u);
    s.bottom = static_cast<std::uint8_t>((key >> 9) & 3u);
    s.alignLeft = (key >> 11) & 1u;
    s.link = (key >> 12) & 1u;
    s.fontSize = static_cast<std::uint8_t>(key >> 13);
    return s;
}

std::string linkUrl(std::string_view address) {
    // Builds the same URL that addHyperlink stores, sized exactly with encodedSize instead of
    // over-allocating.
    const auto [prefix, rest] = urlParts(address);
    std::string url(prefix.size() + encodedSize(rest), '\0');
    writeEncoded(std::copy(prefix.begin(), prefix.end(), url.data()), rest);
    return url;
}

double fittedWidth(std::size_t displayWidth, int fontSize) {
    // Scales the character count by font size against the default, adds 0.75, rounds up to
    // hundredths and caps at 255. At the default size 10 characters give 10.75; at twice the
    // default they give 20.75.
    double w = static_cast<double>(displayWidth) * fontSize / kDefaultFontSize + 0.75;
    w = std::ceil(w * 100.0) / 100.0;
    return std::min(w, 255.0);
}

// ---- Worksheet ----

void Worksheet::setName(std::string_view name) {
    // Passing this lets the sheet keep its own name, or change only its case, without counting as
    // a duplicate.
    if (std::string problem = book_->nameProblem(name, this); !problem.empty())
        throw ExcelError(problem);
    name_ = std::string(name);
}

Worksheet::Cell* Worksheet::find(std::uint32_t row, std::uint32_t col) {
    return const_cast<Cell*>(static_cast<const Worksheet*>(this)->find(row, col));
}

const Worksheet::Cell* Worksheet::find(std::uint32_t row, std::uint32_t col) const {
    // Works on zero-based indices. rows_ is sorted by row, and each row's cells lie in cells_ from
    // its first index up to the next row's first, sorted by column; the binary search below relies
    // on both orders.
    const std::uint32_t r0 = row - 1, c0 = col - 1;
    // Most lookups are of the row being written, the last one.
    auto it = !rows_.empty() && rows_.back().row == r0
                  ? rows_.end() - 1
                  : std::lower_bound(rows_.begin(), rows_.end(), r0,
                                     [](const RowIndex& x, std::uint32_t r) { return x.row < r; });
    // Rows for which dropped holds skip the row store, but the overlay is still searched for them.
    if (it != rows_.end() && it->row == r0 && !dropped(row)) {
        const std::size_t end = (it + 1 == rows_.end()) ? cells_.size() : (it + 1)->first;
        std::size_t lo = it->first, hi = end;
        while (lo < hi) {
            std::size_t mid = lo + (hi - lo) / 2;
            if (cells_[mid].col < c0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < end && cells_[lo].col == c0)
            return &cells_[lo];
    }
    // Cells written out of order live only in overlay_, never in both stores, since slot creates
    // an overlay entry only after find fails.
    if (auto o = overlay_.find(overlayKey(r0, c0)); o != overlay_.end())
        return &o->second;
    return nullptr;
}

Worksheet::Cell& Worksheet::slot(std::uint32_t row, std::uint32_t col) {
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns)
        throw ExcelError("セル位置がシートの範囲外です");
    const std::uint32_t r0 = row - 1, c0 = col - 1;
    // Appending keeps both orders. A row after the last starts a new RowIndex, and the last row
    // accepts only columns beyond its last cell, which is cells_.back() because a new row entry is
    // always followed by its first cell.
    bool append =
        rows_.empty() || r0 > rows_.back().row || (r0 == rows_.back().row && c0 > cells_.back().col);
    if (append) {
        if (rows_.empty() || r0 > rows_.back().row)
            rows_.push_back({r0, static_cast<std::uint32_t>(cells_.size())});
        Cell& c = cells_.emplace_back();
        c.col = static_cast<std::uint16_t>(c0);
        return c;
    }
    // Any earlier position reuses an existing cell or else gets a default cell in overlay_.
    // Writing row 5 column 3 and then row 5 column 2 puts the second cell in overlay_.
    if (Cell* c = find(row, col))
        return *c;
    Cell& c = overlay_[overlayKey(r0, c0)];
    c.col = static_cast<std::uint16_t>(c0);
    return c;
}

void Worksheet::reserveRows(std::size_t rows) {
    rows_.reserve(rows_.size() + rows);
}

Worksheet::Cell& Worksheet::put(std::uint32_t row, std::uint32_t col, std::string_view text,
                                NumberFormat format) {
    touch(row);
    Cell& c = slot(row, col);
    // Only the low three flag bits, the format, are replaced, so an earlier ignore-number-as-text
    // mark (bit value 8) survives a rewrite.
    c.flags = static_cast<std::uint8_t>((c.flags & ~7u) | static_cast<unsigned>(format));
    // A leading apostrophe is dropped and forces text: "'123" stays the text 123, while "123" in
    // any format other than Text becomes the integer 123.
    bool prefixed = text.starts_with('\'');
    if (prefixed)
        text.remove_prefix(1);
    if (!prefixed && format != NumberFormat::Text) {
        if (auto v = wholeNumber(text)) {
            c.kind = Int;
            c.number = *v;
            c.len = 0;
            return c;
        }
    }
    // Empty text marks the cell Empty but keeps the format bits just set.
    if (text.empty()) {
        c.kind = Empty;
        return c;
    }
    c.kind = Text;
    // Only a pointer and length are kept, so the caller's text must stay alive for as long as the
    // cell is read.
    c.text = text.data();
    c.len = static_cast<std::uint32_t>(text.size());
    return c;
}

void Worksheet::putValue2(std::uint32_t row, std::uint32_t col, std::string_view text, NumberFormat format) {
    put(row, col, text, format);
}

void Worksheet::putValue2IgnoringNumberAsText(std::uint32_t row, std::uint32_t col, std::string_view text,
                                              NumberFormat format) {
    Cell& c = put(row, col, text, format);
    // Bit value 8 is the mark that ignoresNumberAsText reads back.
    c.flags = static_cast<std::uint8_t>(c.flags | 8u);
}

void Worksheet::putNumber(std::uint32_t row, std::uint32_t col, std::int64_t value, NumberFormat format) {
    // Stores the value directly, without the text parsing that put does; as in put, the bit-8 mark
    // is kept.
    touch(row);
    Cell& c = slot(row, col);
    c.flags = static_cast<std::uint8_t>((c.flags & ~7u) | static_cast<unsigned>(format));
    c.kind = Int;
    c.number = value;
    c.len = 0;
}

void Worksheet::putReal(std::uint32_t row, std::uint32_t col, double value, NumberFormat format) {
    touch(row);
    Cell& c = slot(row, col);
    c.flags = static_cast<std::uint8_t>((c.flags & ~7u) | static_cast<unsigned>(format));
    c.kind = Real;
    c.real = value;
    c.len = 0;
}

bool Worksheet::isReal(std::uint32_t row, std::uint32_t col) const {
    const Cell* c = find(row, col);
    return c && c->kind == Real;
}

double Worksheet::real(std::uint32_t row, std::uint32_t col) const {
    const Cell* c = find(row, col);
    // Integers convert to double; text, empty and missing cells read as 0.0.
    return c && c->kind == Real ? c->real : c && c->kind == Int ? static_cast<double>(c->number) : 0.0;
}

void Worksheet::setOutlineLevel(std::uint32_t row, int level) {
    if (row < 1 || row > kMaxRows)
        throw ExcelError("セル位置がシートの範囲外です");
    // Levels are clamped to 0-7. levels_ grows only to hold a non-zero level, since rows past its
    // end already read as 0.
    level = std::clamp(level, 0, 7);
    touch(row);
    if (level == 0 && row > levels_.size())
        return;
    if (row > levels_.size())
        levels_.resize(row, 0);
    levels_[row - 1] = static_cast<std::uint8_t>(level);
}

int Worksheet::outlineLevel(std::uint32_t row) const {
    return row >= 1 && row <= levels_.size() ? levels_[row - 1] : 0;
}

void Worksheet::freezePanes(std::uint32_t row, std::uint32_t col) {
    freezeRow_ = row;
    freezeCol_ = col;
}

void Worksheet::setAutoFilter(const Range& range) {
    autoFilter_ = range;
}

std::string Worksheet::value2(std::uint32_t row, std::uint32_t col) const {
    const Cell* c = find(row, col);
    if (!c || c->kind == Empty)
        return {};
    if (c->kind == Int)
        return std::to_string(c->number);
    if (c->kind == Real) {
        char buf[32];
        // std::to_chars without a precision writes the shortest text that reads back as the same
        // double, so 0.1 becomes "0.1".
        auto r = std::to_chars(buf, buf + sizeof buf, c->real);
        return std::string(buf, r.ptr);
    }
    return std::string(c->text, c->len);
}

bool Worksheet::hasValue(std::uint32_t row, std::uint32_t col) const {
    const Cell* c = find(row, col);
    return c && c->kind != Empty;
}

bool Worksheet::isNumber(std::uint32_t row, std::uint32_t col) const {
    const Cell* c = find(row, col);
    return c && c->kind == Int;
}

NumberFormat Worksheet::numberFormat(std::uint32_t row, std::uint32_t col) const {
    const Cell* c = find(row, col);
    return c ? static_cast<NumberFormat>(c->flags & 7u) : NumberFormat::General;
}

bool Worksheet::ignoresNumberAsText(std::uint32_t row, std::uint32_t col) const {
    const Cell* c = find(row, col);
    return c && (c->flags & 8u);
}

void Worksheet::ignoreNumberAsText(std::uint32_t row, std::uint32_t col) {
    // Only an existing cell is marked; a position with no cell is left as it is.
    touch(row);
    if (Cell* c = find(row, col))
        c->flags = static_cast<std::uint8_t>(c->flags | 8u);
}

bool Worksheet::value2Equals(std::uint32_t row, std::uint32_t col, std::string_view text) const {
    const Cell* c = find(row, col);
    // A missing or Empty cell equals only empty text. An integer is compared in its decimal form,
    // so 42 equals "42" but not "042".
    if (!c || c->kind == Empty)
        return text.empty();
    if (c->kind == Int)
        return std::to_string(c->number) == text;
    return std::string_view(c->text, c->len) == text;
}

bool Worksheet::addHyperlink(std::uint32_t row, std::uint32_t col, std::string_view address,
                             std::string_view text) {
    touch(row);
    // A streamed sheet places its links row by row as they come.
    if (!links_.empty() && row < links_.back().row)
        linksInOrder_ = false;
    // The shown text replaces the value only when it differs, and the cell keeps its format; this
    // happens even when the link itself is skipped below.
    if (!text.empty() && !value2Equals(row, col, text))
        putValue2(row, col, text, numberFormat(row, col));
    // Skipped links are counted in skippedLinks_ instead of raising an error.
    if (links_.size() >= kMaxLinksPerSheet || address.empty()) {
        ++skippedLinks_;
        return false;
    }
    const auto [prefix, rest] = urlParts(address);
    // Every byte takes at least one character of the URL.
    if (rest.size() > kMaxLinkLength) {
        ++skippedLinks_;
        return false;
    }
    // Encoded in one pass into room for the longest encoding, the rest of which is then given back.
    const std::size_t room = prefix.size() + 3 * rest.size();
    std::uint32_t block = 0;
    // Giving back works only because this is the newest allocation in its block, so nothing may
    // allocate from urls_ before giveBack. A rest of "a b" reserves prefix + 9 bytes, uses prefix
    // + 5 and returns 4.
    char* url = urls_.allocate(room, block);
    const auto size =
        static_cast<std::size_t>(writeEncoded(std::copy(prefix.begin(), prefix.end(), url), rest) - url);
    if (size > kMaxLinkLength) {
        urls_.giveBack(room);
        ++skippedLinks_;
        return false;
    }
    urls_.giveBack(room - size);
    // block records which UrlStore block holds the text, so dropRows can free whole blocks.
    links_.push_back({row, col, block, std::string_view(url, size)});
    return true;
}

std::optional<std::string> Worksheet::hyperlinkAddress(std::uint32_t row, std::uint32_t col) const {
    if (dropped(row))
        return std::nullopt;
    // Searches newest first, so the last link added for a cell wins. Entries before liveLinks_
    // belong to dropped rows and are never read, since their blocks may be freed.
    for (std::size_t i = links_.size(); i > liveLinks_; --i)
        if (links_[i - 1].row == row && links_[i - 1].col == col)
            return std::string(links_[i - 1].url);
    return std::nullopt;
}

char* Worksheet::UrlStore::allocate(std::size_t size, std::uint32_t& block) {
    // Bump allocation in fixed blocks of kBlock. A request that does not fit starts a new block,
    // reusing the spare block if there is one, and the unused tail of the old block is abandoned.
    if (used_ + size > kBlock) {
        blocks_.push_back(spare_ ? std::move(spare_) : std::make_unique_for_overwrite<char[]>(kBlock));
        used_ = 0;
    }
    // Released blocks stay in blocks_ as empty pointers, so block indices recorded in links keep
    // their meaning.
    block = static_cast<std::uint32_t>(blocks_.size() - 1);
    char* at = blocks_.back().get() + used_;
    used_ += size;
    return at;
}

// Only the tail of the newest allocation can be returned; used_ simply moves back.
void Worksheet::UrlStore::giveBack(std::size_t size) {
    used_ -= size;
}

void Worksheet::UrlStore::releaseBefore(std::uint32_t block) {
    // Moves each not-yet-released block before block into spare_. Each move frees the previous
    // spare, so at most one spare is kept for reuse, and released_ makes a repeat call start where
    // the last one stopped.
    for (; released_ < block && released_ < blocks_.size(); ++released_)
        spare_ = std::move(blocks_[released_]);
}

void Worksheet::setBorder(const Range& range, int index, int lineStyle, int weight, int colorIndex) {
    (void)colorIndex; // automatic is the only colour this writer uses
    // Diagonals are ignored. A line style other than kLineNone maps medium weight to 2 and any
    // other weight to 1, the values appendSide writes as medium and thin.
    if (index == DiagonalDown || index == DiagonalUp)
        return;
    std::uint8_t w = 0;
    if (lineStyle != kLineNone)
        w = weight == kWeightMedium ? 2 : 1;
    touch(range.row1);
    // Nothing is applied to cells now; the op is replayed by style and, for fonts, by the width
    // fitting.
    ops_.push_back({Op::Border, range, index, w, 0});
}

void Worksheet::setHorizontalAlignment(const Range& range, int alignment) {
    touch(range.row1);
    ops_.push_back({Op::Align, range, 0, 0, alignment});
}

void Worksheet::setFontSize(const Range& range, int points) {
    touch(range.row1);
    ops_.push_back({Op::Font, range, 0, 0, points});
}

void Worksheet::applyOps(CellStyle& s, std::uint32_t r, std::uint32_t c,
                         const std::vector<const Op*>& ops) const {
    // Ops are replayed in recorded order, so a later op overrides an earlier one for the same
    // cell.
    for (const Op* op : ops) {
        const Range& g = op->range;
        bool inRows = r >= g.row1 && r <= g.row2;
        bool inCols = c >= g.col1 && c <= g.col2;
        switch (op->kind) {
        case Op::Clear:
            // Clear resets borders, alignment and font size; the number format comes from the cell
            // flags, not from ops.
            if (inRows && inCols) {
                s.left = s.right = s.top = s.bottom = 0;
                s.alignLeft = false;
                s.fontSize = static_cast<std::uint8_t>(kDefaultFontSize);
            }
            break;
        case Op::Align:
            if (inRows && inCols)
                s.alignLeft = op->value == kAlignLeft;
            break;
        case Op::Font:
            if (inRows && inCols)
                s.fontSize = static_cast<std::uint8_t>(op->value);
            break;
        case Op::Border:
            switch (op->index) {
            case EdgeLeft:
                // Edge borders reach only the cells on that edge of the range.
                if (inRows && c == g.col1)
                    s.left = op->weight;
                break;
            case EdgeRight:
                if (inRows && c == g.col2)
                    s.right = op->weight;
                break;
            case EdgeTop:
                if (inCols && r == g.row1)
                    s.top = op->weight;
                break;
            case EdgeBottom:
                if (inCols && r == g.row2)
                    s.bottom = op->weight;
                break;
            case InsideVertical:
                // Inside lines set the sides that face other cells in the range: over columns 2 to
                // 4, column 2 gets a right line, column 3 both and column 4 only a left one.
                if (inRows && inCols) {
                    if (c > g.col1)
                        s.left = op->weight;
                    if (c < g.col2)
                        s.right = op->weight;
                }
                break;
            case InsideHorizontal:
                if (inRows && inCols) {
                    if (r > g.row1)
                        s.top = op->weight;
                    if (r < g.row2)
                        s.bottom = op->weight;
                }
                break;
            default:
                break;
            }
            break;
        }
    }
}

CellStyle Worksheet::style(std::uint32_t row, std::uint32_t col) const {
    CellStyle s;
    s.format = numberFormat(row, col);
    // Every op is replayed on each call, so the cost grows with the number of ops recorded.
    std::vector<const Op*> ops;
    for (const Op& op : ops_)
        ops.push_back(&op);
    applyOps(s, row, col, ops);
    // link follows hyperlinkAddress, so a link in a dropped row does not mark the style.
    s.link = hyperlinkAddress(row, col).has_value();
    return s;
}

std::vector<const Worksheet::Op*> Worksheet::fontOps() const {
    // Only Font and Clear ops change the font size, which is all fitOf needs.
    std::vector<const Op*> ops;
    for (const Op& op : ops_)
        if (op.kind == Op::Font || op.kind == Op::Clear)
            ops.push_back(&op);
    return ops;
}

double Worksheet::fitOf(std::uint32_t r, const Cell& cell, const std::vector<const Op*>& fontOps) const {
    const std::uint32_t c = cell.col + 1u;
    int font = static_cast<int>(kDefaultFontSize);
    // The last op covering the cell sets the size, and a Clear restores the default.
    for (const Op* op : fontOps)
        if (op->range.contains(r, c))
            font = op->kind == Op::Font ? op->value : static_cast<int>(kDefaultFontSize);
    std::size_t w = 0;
    const auto format = static_cast<NumberFormat>(cell.flags & 7u);
    if (cell.kind == Real && format == NumberFormat::DateTime) {
        w = 19; // "yyyy/mm/dd hh:mm:ss" at its widest
    } else if (cell.kind == Real) {
        char buf[32];
        w = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, cell.real).ptr - buf);
    } else if (cell.kind == Int) {
        w = std::to_string(cell.number).size();
        // Adds room for thousands separators: -1234567 has 8 characters and gains (8 - 2) / 3 = 2,
        // giving the 10 of "-1,234,567"; 1000 gains (4 - 1) / 3 = 1.
        if (format == NumberFormat::Thousands)
            w += (w - (cell.number < 0 ? 2 : 1)) / 3;
    } else {
        w = displayWidth(std::string_view(cell.text, cell.len));
    }
    return fittedWidth(w, font);
}

void Worksheet::autoFit(const Range& range) {
    // Dropped rows survive only as one maximum width per column in droppedWidths_, with no per-row
    // detail. A range must therefore cover the dropped span entirely or miss it; covering part of
    // it throws.
    if (dropFrom_ != 0 && range.row1 <= droppedTo_ && range.row2 >= dropFrom_ &&
        (range.row1 > dropFrom_ || range.row2 < droppedTo_))
        throw ExcelError("書き出し済みの行の一部だけは幅を合わせられません");
    const std::uint32_t ncols = range.col2 - range.col1 + 1;
    // -1 marks a column with no measured cell, which then gets kDefaultColumnWidth.
    std::vector<double> widest(ncols, -1.0);
    const std::vector<const Op*> fonts = fontOps();
    auto measure = [&](std::uint32_t r, const Cell& cell) {
        std::uint32_t c = cell.col + 1u;
        if (cell.kind == Empty || c < range.col1 || c > range.col2 || r < range.row1 || r > range.row2)
            return;
        double& slot = widest[c - range.col1];
        slot = std::max(slot, fitOf(r, cell, fonts));
    };
    auto it = std::lower_bound(rows_.begin(), rows_.end(), range.row1 - 1,
                               [](const RowIndex& x, std::uint32_t r) { return x.row < r; });
    for (; it != rows_.end() && it->row <= range.row2 - 1; ++it) {
        if (dropped(it->row + 1))
            continue;
        std::size_t end = (it + 1 == rows_.end()) ? cells_.size() : (it + 1)->first;
        for (std::size_t i = it->first; i < end; ++i)
            measure(it->row + 1, cells_[i]);
    }
    if (dropFrom_ != 0 && range.row1 <= dropFrom_ && range.row2 >= droppedTo_)
        for (const auto& [c, fit] : droppedWidths_)
            if (c >= range.col1 && c <= range.col2)
                widest[c - range.col1] = std::max(widest[c - range.col1], fit);
    // overlay_ is scanned in full, and measure filters its cells by the range.
    for (const auto& [key, cell] : overlay_)
        measure(static_cast<std::uint32_t>(key >> 16) + 1, cell);
    for (std::uint32_t i = 0; i < ncols; ++i)
        widths_[range.col1 + i] = widest[i] < 0 ? kDefaultColumnWidth : widest[i];
}

void Worksheet::dropWrittenRows(std::uint32_t fromRow) {
    // Dropping starts only once, and only from a row after committed_. droppedTo_ = fromRow - 1
    // means no row is dropped yet, and later calls are ignored while a drop is under way.
    if (dropFrom_ == 0 && fromRow > committed_) {
        dropFrom_ = fromRow;
        droppedTo_ = fromRow - 1;
    }
}

void Worksheet::dropRows(std::uint32_t upTo) {
    // Extends the dropped span from droppedTo_ + 1 to upTo; an upTo that is already covered does
    // nothing.
    if (dropFrom_ == 0 || upTo <= droppedTo_)
        return;
    auto firstCell = [&](std::uint32_t row) { // of the first row at or below row (1-based)
        auto it = std::lower_bound(rows_.begin(), rows_.end(), row - 1,
                                   [](const RowIndex& x, std::uint32_t r) { return x.row < r; });
        return it == rows_.end() ? cells_.size() : std::size_t{it->first};
    };
    // A block of cells is freed once all of it is dropped, which may take several calls.
    const std::size_t from = firstCell(dropFrom_), to = firstCell(upTo + 1);
    const std::vector<const Op*> fonts = fontOps();
    // Only newly dropped rows are measured: lower_bound on droppedTo_, read as a zero-based row,
    // finds the first row after the span. Each column keeps the widest fit seen.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), droppedTo_,
                               [](const RowIndex& x, std::uint32_t r) { return x.row < r; });
    for (; it != rows_.end() && it->row + 1 <= upTo; ++it) {
        const std::size_t end = (it + 1 == rows_.end()) ? cells_.size() : (it + 1)->first;
        for (std::size_t i = it->first; i < end; ++i)
            if (const Cell& cell = cells_[i]; cell.kind != Empty) {
                const double fit = fitOf(it->row + 1, cell, fonts);
                auto [w, fresh] = droppedWidths_.try_emplace(cell.col + 1u, fit);
                if (!fresh)
                    w->second = std::max(w->second, fit);
            }
    }
    // The whole span from dropFrom_ is passed each time, not just the new rows.
    cells_.release(from, to);
    droppedTo_ = upTo;
    // The links of these rows are in the sheet part by now (the part keeps its own copy of a held row's).
    std::size_t k = liveLinks_;
    // liveLinks_ advances over links whose rows now lie in the dropped span and stops at the first
    // link outside it, so a link stored out of row order holds it back.
    while (k < links_.size() && links_[k].row >= dropFrom_ && links_[k].row <= upTo)
        ++k;
    if (k > liveLinks_) {
        liveLinks_ = k;
        // The block holding the first live link is kept, or, when none is left, the block of the
        // last dropped link, since later URLs may still be placed in it.
        urls_.releaseBefore(k < links_.size() ? links_[k].block : links_[k - 1].block);
    }
}

double Worksheet::columnWidth(std::uint32_t col) const {
    auto it = widths_.find(col);
    // Columns never set read as kDefaultColumnWidth.
    return it == widths_.end() ? kDefaultColumnWidth : it->second;
}

void Worksheet::setColumnWidth(std::uint32_t col1, std::uint32_t col2, double width) {
    // The range is inclusive; a col2 below col1 sets nothing.
    for (std::uint32_t c = col1; c <= col2; ++c)
        widths_[c] = width;
}

void Worksheet::clear(const Range& range) {
    touch(range.row1);
    auto it = std::lower_bound(rows_.begin(), rows_.end(), range.row1 - 1,
                               [](const RowIndex& x, std::uint32_t r) { return x.row < r; });
    // Cells in the row store are emptied in place rather than removed, so rows_ offsets stay
    // valid. Their flags are reset too, which drops the format and the bit-8 mark.
    for (; it != rows_.end() && it->row <= range.row2 - 1; ++it) {
        if (dropped(it->row + 1))
            continue;
        std::size_t end = (it + 1 == rows_.end()) ? cells_.size() : (it + 1)->first;
        for (std::size_t i = it->first; i < end; ++i) {
            std::uint32_t c = cells_[i].col + 1u;
            if (c >= range.col1 && c <= range.col2) {
                cells_[i].kind = Empty;
                cells_[i].flags = 0;
            }
        }
    }
    // Overlay cells in the range are erased outright.
    for (auto o = overlay_.begin(); o != overlay_.end();) {
        auto r = static_cast<std::uint32_t>(o->first >> 16) + 1;
        if (range.contains(r, o->second.col + 1u))
            o = overlay_.erase(o);
        else
            ++o;
    }
    // Only live links are removed; links in dropped rows are left alone.
    links_.erase(std::remove_if(links_.begin() + static_cast<std::ptrdiff_t>(liveLinks_), links_.end(),
                                [&](const Link& l) { return range.contains(l.row, l.col); }),
                 links_.end());
    // The Clear op resets looks for the range as of this point in the op order; ops recorded later
    // still apply.
    ops_.push_back({Op::Clear, range, 0, 0, 0});
}

// ---- Workbook ----

Workbook::Workbook(SaveOptions options) : options_(options) {
    // A new workbook starts with one sheet named Sheet1.
    sheets_.push_back(std::unique_ptr<Worksheet>(new Worksheet(*this, "Sheet1")));
}

Worksheet& Workbook::item(std::string_view name) {
    // Lookup folds ASCII case only and throws when no sheet matches.
    for (auto& s : sheets_)
        if (sameNameIgnoringCase(s->name(), name))
            return *s;
    throw ExcelError("シート \"" + std::string(name) + "\" はありません");
}

Worksheet& Workbook::addAfter(const Worksheet& after) {
    auto pos = std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& s) { return s.get() == &after; });
    if (pos == sheets_.end())
        throw ExcelError("シートがブックにありません");
    std::string name;
    // Tries "Sheet" followed by nextNumber_, advancing it on every try, until no sheet has that
    // name in any ASCII case; the new sheet is inserted right after after.
    for (;;) {
        name = "Sheet" + std::to_string(nextNumber_++);
        bool taken = std::any_of(sheets_.begin(), sheets_.end(),
                                 [&](const auto& s) { return sameNameIgnoringCase(s->name(), name); });
        if (!taken)
            break;
    }
    auto it = sheets_.insert(pos + 1, std::unique_ptr<Worksheet>(new Worksheet(*this, name)));
    return **it;
}

std::string Workbook::nameProblem(std::string_view name, const Worksheet* sheet) const {
    // Checks run in this order, and the first failure's message is returned; an empty string means
    // the name is acceptable. A name made only of spaces, or an empty name, counts as empty, which
    // also keeps front() and back() below off an empty view.
    if (name.find_first_not_of(' ') == std::string_view::npos)
        return "シート名が空です";
    if (!isValidUtf8(name))
        return "シート名の文字コードが正しくありません";
    if (sheetNameLength(name) > kSheetNameMax)
        return "シート名が 31 文字を超えています";
    if (name.find_first_of("[]:*?/\\") != std::string_view::npos || !xmlNameText(name))
        return "シート名に使えない文字が含まれています";
    if (name.front() == '\'' || name.back() == '\'')
        return "シート名の先頭または末尾にアポストロフィがあります";
    if (sameNameIgnoringCase(name, "History"))
        return "History はシート名に使えません";
    for (const auto& s : sheets_)
        if (s.get() != sheet && sameNameIgnoringCase(s->name(), name))
            return "同じ名前のシートがあります";
    return {};
}

std::string_view Workbook::ownText(std::string text) {
    // The workbook keeps the string in owned_ and returns a view of its characters.
    return owned_.emplace_back(std::move(text));
}

} // namespace darvick::transfer::excel
