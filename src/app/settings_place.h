#pragma once
// The settings-place switch as the About box's button runs it: the questions as message boxes, the
// window's data folder and write-at-end flag updated, and the restart when the existing common
// settings are to take over.

#include <QString>

class TFrmNomvar;

namespace darvick::app {

// The button's caption for the current state of the folders.
QString settingsPlaceCaption(const TFrmNomvar& w);

// Runs the switch; returns the caption to show afterwards (the unchanged one when a question was
// dismissed). When the program restarts, the window is closed on return.
QString switchSettingsPlace(TFrmNomvar& w, const QString& currentCaption);

} // namespace darvick::app
