/*
 * Shows a window of a caller-owned PathList as rows without copying it: first_ is the list line
 * shown as row 0, and rows_ is the row count. setList resets the view, while appendFrom inserts
 * new rows at the end and, with keepLast, removes leading rows, so the view keeps its place.
 */
#include "explore/gui/path_list_model.h"

#include <algorithm>
#include <climits>

namespace darvick::ui {
namespace {

// Rows beyond INT_MAX are not shown, as Qt counts rows in int.
int clampedRows(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

} // namespace

void PathListModel::setList(const PathList* list) {
    beginResetModel();
    list_ = list;
    first_ = 0;
    rows_ = list ? list->size() : 0;
    endResetModel();
}

void PathListModel::appendFrom(const PathList* list, std::size_t keepLast) {
    // A null list, or one shorter than the lines shown, is shown afresh.
    if (!list || list->size() < first_ + rows_) {
        setList(list);
        return;
    }
    list_ = list;
    const std::size_t total = list->size();
    // Example: first_ 0, rows_ 10, total 25 and keepLast 20 give newFirst 5, so rows 0-4 are
    // removed and then rows 5-19 are inserted.
    const std::size_t newFirst = total > keepLast ? std::max(first_, total - keepLast) : first_;
    if (newFirst > first_) {
        const std::size_t drop = std::min(newFirst - first_, rows_);
        if (drop > 0) {
            beginRemoveRows({}, 0, clampedRows(drop) - 1);
            first_ += drop;
            rows_ -= drop;
            endRemoveRows();
        }
        first_ = newFirst;
    }
    const std::size_t shown = total - first_;
    if (shown <= rows_)
        return;
    beginInsertRows({}, clampedRows(rows_), clampedRows(shown) - 1);
    rows_ = shown;
    endInsertRows();
}

int PathListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !list_)
        return 0;
    return clampedRows(rows_);
}

QVariant PathListModel::data(const QModelIndex& index, int role) const {
    if (!list_ || !index.isValid() || static_cast<std::size_t>(index.row()) >= rows_)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        std::string_view p = (*list_)[first_ + static_cast<std::size_t>(index.row())];
        // Names that are not valid UTF-8 show replacement characters; the list keeps the bytes.
        return QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size()));
    }
    return {};
}

} // namespace darvick::ui
