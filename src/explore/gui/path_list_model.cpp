#include "explore/gui/path_list_model.h"

#include <climits>

namespace darvick::ui {
namespace {

int clampedRows(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

} // namespace

void PathListModel::setList(const PathList* list) {
    beginResetModel();
    list_ = list;
    rows_ = list ? list->size() : 0;
    endResetModel();
}

void PathListModel::appendFrom(const PathList* list) {
    if (!list || list->size() < rows_) {
        setList(list);
        return;
    }
    const int first = clampedRows(rows_);
    const int last = clampedRows(list->size()) - 1;
    if (last < first) {
        list_ = list;
        rows_ = list->size();
        return;
    }
    beginInsertRows({}, first, last);
    list_ = list;
    rows_ = list->size();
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
        std::string_view p = (*list_)[static_cast<std::size_t>(index.row())];
        // Names that are not valid UTF-8 show replacement characters; the list keeps the bytes.
        return QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size()));
    }
    return {};
}

} // namespace darvick::ui
