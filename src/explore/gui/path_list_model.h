#pragma once
// The search list JvListBox1 as a list model over the run state's PathList: nothing is copied, so a
// million lines cost nothing beyond the list itself and scroll at once.

#include "explore/path_list.h"

#include <QAbstractListModel>

namespace darvick::ui {

class PathListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Shows list (owned by the caller; nullptr for none). Call again after the list changed.
    void setList(const PathList* list);
    const PathList* list() const { return list_; }
    // Shows list, whose first rowCount() lines are the ones shown now, and appends the rest as new rows:
    // the view keeps its scroll position and selection. Any other list is shown afresh.
    void appendFrom(const PathList* list);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const PathList* list_ = nullptr;
    std::size_t rows_ = 0;
};

} // namespace darvick::ui
