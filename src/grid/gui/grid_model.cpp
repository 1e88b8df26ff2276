/*
 * Presents a Grid to Qt views, holding it by pointer without owning it. Grid row 0 feeds the
 * horizontal header, each later row becomes the model row one lower, and every cell is read from
 * the grid when a view asks for it. setGrid and refresh both reset the model, so views drop and
 * re-read everything.
 */
#include "grid/gui/grid_model.h"

#include <limits>

namespace darvick::gridgui {

namespace {
// Counts above INT_MAX, which Qt's int-based model cannot report, are given as INT_MAX.
int clampInt(std::size_t n) {
    return n > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                         : static_cast<int>(n);
}
} // namespace

QString cellString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

GridTableModel::GridTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void GridTableModel::setGrid(const Grid* grid) {
    beginResetModel();
    grid_ = grid;
    endResetModel();
}

void GridTableModel::refresh() {
    setGrid(grid_);
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
    // An empty grid returns 0 here, since rowCount() - 1 on a size_t would otherwise wrap to its
    // largest value. A grid of 1 row, the header alone, gives 0 model rows.
    if (parent.isValid() || !grid_ || grid_->rowCount() == 0)
        return 0;
    return clampInt(grid_->rowCount() - 1);
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !grid_)
        return 0;
    return clampInt(grid_->columnCount());
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (!grid_ || !index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        CellText cell = grid_->cell(static_cast<std::size_t>(gridRow(index)),
                                    static_cast<std::size_t>(gridColumn(index)));
        // An empty cell gives no value rather than an empty string, for both display and tooltip.
        if (cell.empty())
            return {};
        return cellString(cell.view());
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal sections have text, taken from grid row 0.
    if (!grid_ || orientation != Qt::Horizontal || section < 0)
        return {};
    if (role == Qt::DisplayRole) {
        CellText cell = grid_->cell(0, static_cast<std::size_t>(section));
        return cellString(cell.view());
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The row numbers are fixed: no click, drag, arrow key or select-all reaches them, so the file
    // commands never take a row-number column for a column of entries.
    if (index.column() == 0)
        return Qt::ItemNeverHasChildren;
    // Every other cell is enabled and selectable; none is editable.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace darvick::gridgui
