/*
 * Fits each grid column's width to its widest text without shaping every cell. AdvanceTable
 * estimates a text's width by summing per-character advances, measuring ASCII once up front and
 * caching other characters as they appear. Per column, Candidates keeps the widest distinct texts
 * by that estimate. Only those are then measured whole to find the width, which is rounded up,
 * capped and padded.
 */
#include "grid/gui/column_fit.h"

#include "grid/gui/grid_model.h"

#include <QFontMetricsF>
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace darvick::gridgui {

namespace {

// Both the candidates kept per column and the trailing rows whose numbers are measured.
constexpr std::size_t kCandidates = 48;

class AdvanceTable {
public:
    explicit AdvanceTable(const QFont& font) : metrics_(font) {
        for (int c = 0; c < 128; ++c)
            ascii_[c] = metrics_.horizontalAdvance(QChar(c));
    }

    qreal estimate(std::string_view text) {
        qreal w = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) {
                w += ascii_[c];
                ++i;
                continue;
            }
            // The sequence length comes from the UTF-8 lead byte; a stray continuation byte counts
            // as one, and min() clips a sequence cut off at the end.
            std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            len = std::min(len, text.size() - i);
            w += other(text.substr(i, len));
            i += len;
        }
        return w;
    }

    qreal exact(std::string_view text) { return metrics_.horizontalAdvance(cellString(text)); }

private:
    qreal other(std::string_view bytes) {
        // Up to four bytes pack into the key, so each distinct character is measured once.
        std::uint32_t key = 0;
        for (unsigned char b : bytes)
            key = (key << 8) | b;
        auto it = others_.find(key);
        if (it != others_.end())
            return it->second;
        qreal w = metrics_.horizontalAdvance(cellString(bytes));
        others_.emplace(key, w);
        return w;
    }

    QFontMetricsF metrics_;
    std::array<qreal, 128> ascii_{};
    std::unordered_map<std::uint32_t, qreal> others_;
};

// The widest texts of one column by estimate, each distinct text once.
struct Candidates {
    std::vector<std::pair<qreal, std::string_view>> top; // min-heap on the estimate

    void offer(qreal w, std::string_view text) {
        // The heap's front is the narrowest kept text, so a full heap turns away anything no
        // wider; the scan over at most 48 entries drops repeats.
        if (top.size() == kCandidates && w <= top.front().first)
            return;
        for (const auto& c : top)
            if (c.second == text)
                return;
        // Comparing with > turns the standard max-heap functions into a min-heap.
        auto less = [](const auto& a, const auto& b) { return a.first > b.first; };
        if (top.size() == kCandidates) {
            std::pop_heap(top.begin(), top.end(), less);
            top.pop_back();
        }
        top.emplace_back(w, text);
        std::push_heap(top.begin(), top.end(), less);
    }
};

} // namespace

int fitPadding(int dpi) {
    // nearbyint rounds halves to even in the default rounding mode: dpi 96 gives 1, hence 5; 108
    // gives 1.5, rounded to 2, hence 10.
    return 5 * static_cast<int>(std::nearbyint(static_cast<double>(dpi) / 72.0));
}

std::vector<int> fitColumnWidths(const Grid& grid, const QFont& font, int cap, int padding) {
    const std::size_t cols = grid.columnCount();
    AdvanceTable advances(font);
    std::vector<Candidates> candidates(cols);
    // A deque does not move its elements on emplace_back, so views into earlier copies stay valid;
    // the row number must be copied because row.number is overwritten for the next row.
    std::deque<std::string> keep; // texts that do not live in the grid (row numbers)
    RowCells row;
    for (std::size_t r = 0; r < grid.rowCount(); ++r) {
        grid.rowCells(r, row);
        for (std::size_t c = 0; c < cols; ++c) {
            std::string_view text = row.cells[c];
            if (text.empty())
                continue;
            if (c == 0 && r > 0) {
                // Row numbers grow with the row: only the last, longest ones can be the widest.
                if (grid.rowCount() - r > kCandidates)
                    continue;
                keep.emplace_back(text);
                text = keep.back();
            }
            candidates[c].offer(advances.estimate(text), text);
        }
    }
    std::vector<int> widths(cols, 0);
    for (std::size_t c = 0; c < cols; ++c) {
        qreal widest = 0;
        for (const auto& cand : candidates[c].top)
            widest = std::max(widest, advances.exact(cand.second));
        // Round up first, then cap, then pad, so a capped column still gets its padding.
        int w = static_cast<int>(std::ceil(widest));
        if (cap > 0)
            w = std::min(w, cap);
        widths[c] = w + padding;
    }
    return widths;
}

} // namespace darvick::gridgui
