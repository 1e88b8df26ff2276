#pragma once
// Connects the folder browser, the theme commands, the About box and the help to the main window.

class TFrmNomvar;

namespace darvick::browser {

// Action2 (the browser, made hidden now and again after each close), Theme0..Theme4 with the restart
// question, Hcontents and Action1 (help), About; and the theme's colours on the main window's
// location fields, mask lists and notes.
void wireBrowserThemesAndHelp(TFrmNomvar& w);

} // namespace darvick::browser
