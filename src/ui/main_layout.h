#pragma once
// Builds the main window's areas and controls, each named as the rest of the program looks it up.

class TFrmNomvar;

namespace darvick::ui {

void buildMainLayout(TFrmNomvar& w);

// The command set with its menus, toolbar and popup menu (after buildMainLayout).
void buildCommandMap(TFrmNomvar& w);

// The toolbar's icon size for a screen of cDpi dots per inch: 24, 32 or 48 pixels; the collapse and
// expand buttons use 16 up to 120 dpi, else 32.
int toolbarImageSize(int cDpi);
int panelButtonImageSize(int cDpi);

// Round(cDpi / 96) with halves to even.
int scaleUnitFor(int cDpi);

} // namespace darvick::ui
