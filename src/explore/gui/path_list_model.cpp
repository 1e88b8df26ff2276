#include "explore/gui/path_list_model.h"

#include <climits>

namespace darvick::ui {

void PathListModel::setList(const PathList* list) {
    beginResetModel();
    list_ = list;
    endResetModel();
}

int PathListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !list_)
        return 0;
    return static_cast<int>(std::min<std::size_t>(list_->size(), INT_MAX));
}

QVariant PathListModel::data(const QModelIndex& index, int role) const {
    if (!list_ || !index.isValid() || static_cast<std::size_t>(index.row()) >= list_->size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        std::string_view p = (*list_)[static_cast<std::size_t>(index.row())];
        // Names that are not valid UTF-8 show replacement characters; the list keeps the bytes.
        return QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size()));
    }
    return {};
}

} // namespace darvick::ui
