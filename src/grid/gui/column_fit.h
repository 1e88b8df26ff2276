#pragma once
// Column widths that fit the widest text of each column (all rows, headers included), capped, plus
// padding. Safe on a worker thread.
//
// A million rows are not measured one by one: each text's width is first estimated from the advances of
// its characters (each character measured once), then only the widest distinct candidates of a column
// are measured as a whole, which gives the same widest text unless shaping changes a width by more than
// the safety margin between candidates.

#include "grid/grid.h"

#include <QFont>
#include <vector>

namespace darvick::gridgui {

// cap 0 means no cap; padding is added after capping.
std::vector<int> fitColumnWidths(const Grid& grid, const QFont& font, int cap, int padding);

// round(dpi / 72) with halves to even, times 5: the padding in screen pixels.
int fitPadding(int dpi);

} // namespace darvick::gridgui
