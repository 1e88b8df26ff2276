#pragma once
// The keys of the search list and the grid: Enter opens the selected entry (as a double click does) and
// Ctrl+C copies the selection as text. Arrow keys move the selection as in any item view.

#include <QString>
#include <functional>

class QAbstractItemView;

namespace darvick::ui {

// Installs the keys on view; open runs on Enter. The filter is a child of view.
void installItemViewKeys(QAbstractItemView* view, std::function<void()> open);

// The selected cells of view as text: the block from the top-left to the bottom-right selected cell,
// cells of a row joined by tabs, rows by line feeds. Empty without a selection.
QString selectedCellsText(const QAbstractItemView& view);

} // namespace darvick::ui
