#pragma once
// The search list JvListBox1 as a list model over the run state's PathList: nothing is copied, so a
// million lines cost nothing beyond the list itself and scroll at once.

#include "explore/path_list.h"

#include <QAbstractListModel>
#include <cstdint>

namespace darvick::ui {

class PathListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Shows list (owned by the caller; nullptr for none). Call again after the list changed.
    void setList(const PathList* list);
    const PathList* list() const { return list_; }
    // The list line shown as row 0 (more than 0 after appendFrom with keepLast).
    std::size_t firstShown() const { return first_; }
    // Shows list, whose lines up to the ones shown now are unchanged, and appends the rest as new rows:
    // the view keeps its scroll position and selection. With keepLast, only the last keepLast lines stay
    // as rows (the first ones leave as rows removed): a list view lays out all its rows again at every
    // change, which a growing list of a million lines would make slow. Any other list is shown afresh.
    void appendFrom(const PathList* list, std::size_t keepLast = SIZE_MAX);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const PathList* list_ = nullptr;
    std::size_t first_ = 0; // the list line shown as row 0
    std::size_t rows_ = 0;
};

} // namespace darvick::ui
