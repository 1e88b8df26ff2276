#pragma once
// Connects the folder browser, the About box and the help to the main window.

class TFrmNomvar;

namespace darvick::browser {

// Action2 (the browser, made hidden now and again after each close), Hcontents and Action1 (help),
// About; and the expansion grid's colours for the look in force.
void wireBrowserAndHelp(TFrmNomvar& w);

} // namespace darvick::browser
