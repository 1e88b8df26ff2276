#pragma once
// The expansion grid as a table model for JvStringGrid1. Grid row 0 (the headers) is the horizontal
// header, so it stays in view while the rows scroll; model row i is grid row i + 1 and model column c is
// grid column c. Cells are read from the grid when painted, never copied, so a million rows cost nothing
// here.

#include "grid/grid.h"

#include <QAbstractTableModel>

namespace darvick::gridgui {

class GridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridTableModel(QObject* parent = nullptr);

    // The grid shown (null: nothing); it must outlive its use here or be replaced first.
    void setGrid(const Grid* grid);
    // The grid's cells or size changed in place.
    void refresh();
    const Grid* grid() const { return grid_; }

    static int gridRow(const QModelIndex& index) { return index.row() + 1; }
    static int gridColumn(const QModelIndex& index) { return index.column(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const Grid* grid_ = nullptr;
};

// Grid text as shown: UTF-8, with replacement characters where a name is not valid UTF-8.
QString cellString(std::string_view text);

} // namespace darvick::gridgui
