#pragma once
// The table a transfer reads: the expansion grid (row 0 the header row, column 0 the row numbers,
// column 1 the folder/file marker, then one column per path level) and its link list (one target per
// data row, present only when the expansion made links). Read-only for the whole transfer.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace darvick::transfer {

class TransferTable {
public:
    virtual ~TransferTable() = default;
    // R: the header row included, so R - 1 data rows.
    virtual std::size_t rowCount() const = 0;
    // C: at least 3.
    virtual std::size_t columnCount() const = 0;
    // "" for an empty cell and for any cell outside the table (row R reads as empty).
    virtual std::string_view cell(std::size_t column, std::size_t row) const = 0;
    // The link list; empty when the expansion made no links.
    virtual std::size_t linkCount() const = 0;
    // Target of data row r (line r - 1); "" when there is none.
    virtual std::string_view link(std::size_t row) const = 0;
};

// A table held in plain vectors: for tests and for callers that build a table by hand.
class VectorTable final : public TransferTable {
public:
    VectorTable() = default;
    VectorTable(std::vector<std::vector<std::string>> rows, std::vector<std::string> links = {})
        : rows_(std::move(rows)), links_(std::move(links)) {
        for (const auto& r : rows_)
            columns_ = std::max(columns_, r.size());
    }
    std::size_t rowCount() const override { return rows_.size(); }
    std::size_t columnCount() const override { return columns_; }
    std::string_view cell(std::size_t column, std::size_t row) const override {
        if (row >= rows_.size() || column >= rows_[row].size())
            return {};
        return rows_[row][column];
    }
    std::size_t linkCount() const override { return links_.size(); }
    std::string_view link(std::size_t row) const override {
        return row >= 1 && row - 1 < links_.size() ? std::string_view(links_[row - 1]) : std::string_view();
    }

private:
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::string> links_;
    std::size_t columns_ = 0;
};

} // namespace darvick::transfer
