#pragma once
// Builds the main window's areas and controls, each named as MainControls finds it.

#include "ui/main_controls.h"

class QMainWindow;

namespace darvick::ui {

void buildMainLayout(QMainWindow& w);

// The command set with its menus and toolbar (after buildMainLayout); returns the commands.
MainActions buildCommandMap(QMainWindow& w);

// The popup menu of the page control, the search list and the grid (once the controls are bound).
void buildPopupMenu(QMainWindow& w, const MainActions& a, const MainControls& c);

// The toolbar's icon size for a screen of cDpi dots per inch: 24, 32 or 48 pixels; the collapse and
// expand buttons use 16 up to 120 dpi, else 32.
int toolbarImageSize(int cDpi);
int panelButtonImageSize(int cDpi);

// Round(cDpi / 96) with halves to even.
int scaleUnitFor(int cDpi);

} // namespace darvick::ui
