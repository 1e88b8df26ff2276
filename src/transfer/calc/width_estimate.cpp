// How wide the office would make a column, found from the column's distinct texts: an estimate from
// each character's measured width picks the texts that may be the widest, and only those are fitted by
// the office on the work sheet.

#include "transfer/calc/calc_document.h"

#include "transfer/calc/calc_error.h"
#include "transfer/utf8_text.h"

#include <algorithm>
#include <unordered_set>

namespace darvick::calc {

namespace {

// A text of these characters takes the font the office keeps for East Asian text.
bool isEastAsianScript(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xA960 && c <= 0xA97F) ||
           (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// ... and these the font for complex text layout (right-to-left and South and South East Asian scripts).
bool isComplexScript(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0FFF) ||
           (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}

// Letters whose font never changes with the text around them: Latin, Greek and Cyrillic letters, CJK
// ideographs, kana and Hangul syllables. Any other character is measured in the contexts too.
bool isStrongLetter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7) || (c >= 0x0386 && c <= 0x04FF) ||
           (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// A character is measured as a run of this many, so rounding to whole hundredths of a millimetre
// hardly shows in its share.
constexpr int kRunLength = 8;
// The first texts given to the office: those whose estimate is at least this share of the column's
// largest. Kerning makes some estimates (a run of "AV") a tenth too large; the office's cost grows with
// every text it measures, and the round after this one takes whatever could still be wider, so the
// first pick stays narrow (in a 100,000-row table, 187 texts instead of 605 at 0.85, and the same
// widths).
constexpr double kFirstPickShare = 0.9;
// A text's fitted width may exceed the sum of its characters' (spacing between scripts, shaping) by a
// few hundredths of a millimetre per change of script, well under 1% in the fonts seen: a text is given
// to the office while its estimate, grown by these, reaches the widest width found.
constexpr double kEstimateSlackFactor = 1.05;
constexpr double kEstimateSlack = 200; // 2 mm
// Measured together on one row; the narrowest sheet the office ever had holds 1,024 columns.
constexpr std::size_t kMeasureColumns = 1000;
constexpr char32_t kIdeograph = 0x4E00, kArabicLetter = 0x0627;

std::string runOf(char32_t c, int n, char32_t before = 0) {
    std::string s;
    if (before)
        transfer::appendUtf8(s, before);
    for (int i = 0; i < n; ++i)
        transfer::appendUtf8(s, c);
    return s;
}

} // namespace

std::vector<int> CalcDocument::widestOnWorkSheet(const std::vector<std::vector<const std::string*>>& texts) {
    const int columns = static_cast<int>(texts.size());
    std::vector<int> widths(texts.size(), -1);
    // A column's width is the widest of its texts', so the work sheet may take them a part at a time.
    std::size_t longest = 0;
    for (const auto& t : texts)
        longest = std::max(longest, t.size());
    const std::size_t partRows = std::max<std::size_t>(1, kImportCells / texts.size());
    std::vector<std::vector<std::string>> part;
    for (std::size_t start = 0; start < longest; start += partRows) {
        const std::size_t n = std::min(partRows, longest - start);
        part.assign(n, std::vector<std::string>(texts.size()));
        for (std::size_t k = 0; k < texts.size(); ++k)
            for (std::size_t i = start; i < std::min(texts[k].size(), start + n); ++i)
                part[i - start][k] = *texts[k][i];
        auto partWidths = fitOnWorkSheet(part);
        if (!partWidths)
            throw CalcError(CalcError::Kind::Other, kWorkFileText);
        for (int k = 0; k < columns; ++k)
            if (start < texts[static_cast<std::size_t>(k)].size())
                widths[static_cast<std::size_t>(k)] =
                    std::max(widths[static_cast<std::size_t>(k)], (*partWidths)[static_cast<std::size_t>(k)]);
    }
    return widths;
}

// A run of each character fitted on the work sheet, less what the column adds, shared out. Neutral
// characters (digits, punctuation, blanks, symbols) take the font of the script around them: where East
// Asian or complex text is about, each character but the plain letters is measured after such a letter
// too.
void CalcDocument::measureAdvances(const std::vector<char32_t>& chars, bool ideographs, bool complexScripts,
                                   bool digits) {
    std::vector<std::string> probes;
    // Per probe: its character, and 0 alone, 1 after an ideograph, 2 after an Arabic letter.
    std::vector<std::pair<char32_t, int>> slots;
    auto measure = [&] {
        std::vector<int> widths;
        for (std::size_t start = 0; start < probes.size(); start += kMeasureColumns) {
            std::vector<std::vector<std::string>> row(1);
            row[0].assign(probes.begin() + static_cast<std::ptrdiff_t>(start),
                          probes.begin() +
                              static_cast<std::ptrdiff_t>(std::min(probes.size(), start + kMeasureColumns)));
            auto part = fitOnWorkSheet(row);
            if (!part)
                throw CalcError(CalcError::Kind::Other, kWorkFileText);
            widths.insert(widths.end(), part->begin(), part->end());
        }
        return widths;
    };
    std::vector<char32_t> alone = chars;
    if (ideographs)
        alone.push_back(kIdeograph);
    if (complexScripts)
        alone.push_back(kArabicLetter);
    if (margin_ < 0) {
        probes = {runOf('n', kRunLength), runOf('n', 2 * kRunLength)};
        slots = {{0, -1}, {0, -1}};
    }
    for (char32_t c : alone)
        if (advances_[c].alone < 0) {
            probes.push_back(runOf(c, kRunLength));
            slots.push_back({c, 0});
        }
    auto settle = [&](const std::vector<int>& widths) {
        std::size_t i = 0;
        if (slots.size() >= 2 && slots[0].second < 0) {
            margin_ = std::max(0, 2 * widths[0] - widths[1]);
            i = 2;
        }
        for (; i < slots.size(); ++i) {
            auto [c, where] = slots[i];
            Advance& a = advances_[c];
            const double w = (widths[i] - margin_) / kRunLength;
            if (where == 0)
                a.alone = std::max(0.0, w);
            else if (where == 1)
                a.afterIdeograph = std::max(0.0, w - advances_[kIdeograph].alone / kRunLength);
            else
                a.afterArabic = std::max(0.0, w - advances_[kArabicLetter].alone / kRunLength);
        }
    };
    // Measured in the same pass: a context's share is settled after the letter's own, which comes first.
    for (char32_t c : chars) {
        if (isStrongLetter(c))
            continue;
        Advance& a = advances_[c];
        if (ideographs && a.afterIdeograph < 0) {
            probes.push_back(runOf(c, kRunLength, kIdeograph));
            slots.push_back({c, 1});
        }
        if (complexScripts && a.afterArabic < 0) {
            probes.push_back(runOf(c, kRunLength, kArabicLetter));
            slots.push_back({c, 2});
        }
    }
    // The digits' probe shares the round: each round costs a few calls whatever it holds.
    const std::size_t digitsAt = probes.size();
    if (digits && !uniformDigits_)
        for (std::string& probe : digitProbes())
            probes.push_back(std::move(probe));
    if (probes.empty())
        return;
    const std::vector<int> widths = measure();
    if (probes.size() > digitsAt)
        settleDigits(std::vector<int>(widths.begin() + static_cast<std::ptrdiff_t>(digitsAt), widths.end()));
    if (digitsAt > 0)
        settle(widths); // the digits' widths follow its slots
}

double CalcDocument::largestAdvance(char32_t c) const {
    auto it = advances_.find(c);
    return it == advances_.end()
               ? 0.0
               : std::max({it->second.alone, it->second.afterIdeograph, it->second.afterArabic});
}

// Every text of the sheet is estimated: the characters of the Basic Multilingual Plane, nearly all of
// them, are looked up in a flat table.
double CalcDocument::estimatedWidth(const std::string& text, const std::vector<double>& planeZero) const {
    double width = margin_;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = transfer::nextCodePoint(text, pos);
        width += c < planeZero.size() ? planeZero[c] : largestAdvance(c);
    }
    return width;
}

// Whether every digit is as wide as every other and no pair of digits is kerned in the cell font, as
// the office measures it: then a text of digits only is as wide as any other of its length. The probe:
// every ordered pair of digits side by side, the same length of each digit alone, and one digit more.
std::vector<std::string> CalcDocument::digitProbes() {
    std::string pairs;
    for (char x = '0'; x <= '9'; ++x)
        for (char y = '0'; y <= '9'; ++y) {
            pairs += x;
            pairs += y;
        }
    std::vector<std::string> probes{pairs};
    for (char d = '0'; d <= '9'; ++d)
        probes.emplace_back(pairs.size(), d);
    probes.push_back(pairs + "0");
    return probes;
}

void CalcDocument::settleDigits(const std::vector<int>& widths) {
    // One digit more must be wider, or the widths were cut at the largest a column may have.
    uniformDigits_ =
        std::all_of(widths.begin(), widths.end() - 1, [&](int w) { return w == widths.front(); }) &&
        widths.back() > widths.front();
}

WidthTexts widthTextsOf(std::vector<std::vector<std::string>> columns) {
    WidthTexts w;
    w.columns = std::move(columns);
    std::unordered_set<char32_t> seen;
    for (const auto& column : w.columns)
        for (const auto& text : column)
            for (std::size_t pos = 0; pos < text.size();) {
                const char32_t c = transfer::nextCodePoint(text, pos);
                if (seen.insert(c).second) {
                    w.chars.push_back(c);
                    w.ideographs = w.ideographs || isEastAsianScript(c);
                    w.complexScripts = w.complexScripts || isComplexScript(c);
                }
            }
    return w;
}

void CalcDocument::fitColumnsTo(int first, const WidthTexts& widthTexts, bool digitsFolded) {
    const auto& texts = widthTexts.columns;
    const int columns = static_cast<int>(texts.size());
    if (columns == 0)
        return;
    std::vector<int> widths(static_cast<std::size_t>(columns), -1);
    try {
        if (importUnusable_)
            throw CalcError(CalcError::Kind::Other, kWorkFileRefusedText);
        // The office measures every text it fits, which is what costs: only the texts that may be the
        // widest of their column are given to it. An estimate from the characters' own widths picks
        // those that look widest; then every other whose estimate could still reach what they gave.
        measureAdvances(widthTexts.chars, widthTexts.ideographs, widthTexts.complexScripts, digitsFolded);
        // The caller kept one digit-only text per length: right only while such texts are as wide as
        // any other of their length.
        if (digitsFolded && !*uniformDigits_) {
            fitColumns(first, first + columns - 1);
            return;
        }
        // Only as large as this sheet's characters need: a table of Latin names needs a few hundred.
        std::size_t planeSize = 0;
        for (char32_t c : widthTexts.chars)
            if (c < 0x10000)
                planeSize = std::max<std::size_t>(planeSize, c + 1);
        std::vector<double> planeZero(planeSize, 0.0);
        for (char32_t c : widthTexts.chars)
            if (c < planeSize)
                planeZero[c] = largestAdvance(c);
        std::vector<std::vector<double>> estimates(static_cast<std::size_t>(columns));
        std::vector<std::vector<const std::string*>> likely(static_cast<std::size_t>(columns)),
            possible(static_cast<std::size_t>(columns));
        std::vector<double> cut(static_cast<std::size_t>(columns), 0);
        for (std::size_t k = 0; k < texts.size(); ++k) {
            for (const auto& text : texts[k]) {
                estimates[k].push_back(estimatedWidth(text, planeZero));
                cut[k] = std::max(cut[k], estimates[k].back());
            }
            cut[k] *= kFirstPickShare;
            for (std::size_t i = 0; i < texts[k].size(); ++i)
                if (estimates[k][i] >= cut[k])
                    likely[k].push_back(&texts[k][i]);
        }
        widths = widestOnWorkSheet(likely);
        bool more = false;
        for (std::size_t k = 0; k < texts.size(); ++k)
            for (std::size_t i = 0; i < texts[k].size(); ++i)
                if (estimates[k][i] < cut[k] &&
                    estimates[k][i] * kEstimateSlackFactor + kEstimateSlack >= widths[k]) {
                    possible[k].push_back(&texts[k][i]);
                    more = true;
                }
        if (more) {
            auto others = widestOnWorkSheet(possible);
            for (std::size_t k = 0; k < texts.size(); ++k)
                widths[k] = std::max(widths[k], others[k]);
        }
    } catch (const CalcError& e) {
        if (e.kind == CalcError::Kind::OfficeGone)
            throw;
        importUnusable_ = true;
        fitColumns(first, first + columns - 1);
        return;
    }
    // Set in runs between the empty columns, which get the office's own width for one.
    for (int k = 0; k < columns;) {
        int end = k;
        while (end < columns && widths[static_cast<std::size_t>(end)] >= 0)
            ++end;
        if (end > k)
            setColumnWidths(first + k, std::vector<int>(widths.begin() + k, widths.begin() + end));
        if (end < columns)
            fitColumns(first + end, first + end);
        k = end + 1;
    }
}

} // namespace darvick::calc
