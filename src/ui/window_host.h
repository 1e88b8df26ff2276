#pragma once
// The main window as the subsystems' command handlers see it: its controls and commands, the run
// state, the status bar and the settings file. The handlers never reach the window's own class, so a
// subsystem can be driven by any host (the program's window, a test's).

#include "settings/app_settings.h"
#include "ui/main_controls.h"
#include "ui/run_state.h"

#include <QString>
#include <functional>

class QObject;
class QProgressBar;
class QWidget;

namespace darvick {
class IniFile;
}

namespace darvick::ui {

class WindowHost {
public:
    // The window itself: the parent of dialogs and of the handlers, whose close ends running work.
    virtual QWidget* hostWindow() = 0;
    virtual const MainControls& controls() const = 0;
    virtual const MainActions& actions() const = 0;
    virtual RunState& runState() = 0;
    virtual const RunState& runState() const = 0;

    // Status bar panel 1, repainted at once.
    virtual void setStatusText(const QString& text) = 0;
    // ProgressBar1 inside status bar panel 0, and that panel's width.
    virtual QProgressBar* progressBar() const = 0;
    virtual void setStatusPanel0Width(int width) = 0;
    // The scale unit s = round(CDpi / 96), and a size in screen pixels in the window's own units.
    virtual int scaleUnit() const = 0;
    virtual int px(int screenPixels) const = 0;

    // The settings file as read at start. write runs just before it is written at the end, for as
    // long as context lives.
    virtual IniFile& settingsFile() = 0;
    virtual void onSettingsSaving(QObject* context, std::function<void(IniFile&)> write) = 0;
    // The conditions as the controls and the run state hold them now: what a close would store.
    virtual ConditionSettings currentConditions() const = 0;

protected:
    ~WindowHost() = default;
};

} // namespace darvick::ui
