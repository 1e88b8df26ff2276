#pragma once
// Connects the folder browser, the About box and the help to the main window.

#include "about/about_box.h"

namespace darvick::ui {
class SearchConditionsArea;
class WindowHost;
} // namespace darvick::ui

namespace darvick::browser {

// The About box's settings-place button: its caption now, and the switch it runs (which returns the
// caption to show after it).
struct SettingsPlaceHooks {
    about::TAboutBox::CaptionFn caption;
    about::TAboutBox::SwitchFn doSwitch;
};

// Action2 (the browser, made hidden now and again after each close), Hcontents and Action1 (help),
// About; and the expansion grid's colours for the look in force.
void wireBrowserAndHelp(ui::WindowHost& w, ui::SearchConditionsArea& conditions, SettingsPlaceHooks place);

} // namespace darvick::browser
