#pragma once
// The expansion grid and its link list as a transfer reads them. Level cells, marks and headers are
// views that live as long as the grid; the row-number text of column 0 and the link text are made per
// call and stay valid only until the next call for another row or link.

#include "grid/grid.h"
#include "transfer/sheet_extras.h"
#include "transfer/transfer_table.h"

namespace darvick::transfer {

class GridTable final : public TransferTable {
public:
    explicit GridTable(const Grid& grid) : grid_(grid) {}
    std::size_t rowCount() const override { return grid_.blank() ? 0 : grid_.rowCount(); }
    std::size_t columnCount() const override { return grid_.columnCount(); }
    std::string_view cell(std::size_t column, std::size_t row) const override {
        if (row >= grid_.rowCount() || column >= grid_.columnCount())
            return {};
        if (row != cachedRow_) {
            grid_.rowCells(row, cache_);
            cachedRow_ = row;
        }
        return cache_.cells[column];
    }
    std::size_t linkCount() const override { return grid_.links().size(); }
    std::string_view link(std::size_t row) const override {
        link_.clear();
        if (row >= 1)
            grid_.links().appendTo(link_, row - 1);
        return link_;
    }

private:
    const Grid& grid_;
    mutable RowCells cache_;
    mutable std::size_t cachedRow_ = static_cast<std::size_t>(-1);
    mutable std::string link_;
};

// The extra columns' values for a grid built from list (the grid's folder markers, the list's records).
inline EntryFacts entryFacts(const Grid& grid, const PathList& paths, const AttrRecords& attrs) {
    std::vector<bool> folder(paths.size(), false);
    for (std::size_t i = 0; i < folder.size() && i + 1 < grid.rowCount(); ++i)
        folder[i] = grid.isFolderRow(i + 1);
    return EntryFacts(paths, attrs, folder);
}
inline EntryFacts entryFacts(const Grid& grid, const SearchResult& list) {
    return entryFacts(grid, list.paths, list.attrs);
}

} // namespace darvick::transfer
