#include "browser/browser_wiring.h"

#include "about/about_box.h"
#include "about/help_window.h"
#include "app/DarvickMain.h"
#include "browser/folder_browser.h"
#include "browser/ini_profile.h"
#include "explore/gui/search_conditions.h"
#include "ui/themes.h"

// The window side of the settings-place switch may not be there yet; the About box then offers none.
#if __has_include("app/settings_place.h")
#include "app/settings_place.h"
#endif

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>

namespace darvick::browser {
namespace {

// Owns the browser's view of the settings file and the browser itself for the main window's lifetime.
class BrowserHost : public QObject {
public:
    explicit BrowserHost(TFrmNomvar& w) : QObject(&w), w_(w), profile_(w.settingsFile()) {}
    ~BrowserHost() override { delete browser_; }

    TFrm_LView* browser() {
        if (!browser_) {
            browser_ = new TFrm_LView(&profile_);
            connect(browser_, &TFrm_LView::entryPicked, this, &BrowserHost::writeLocation);
        }
        return browser_;
    }

    void open() {
        // A switch by the program: ToDoKind stays as the user left it.
        w_.control<QTabWidget>("PageControl2")->setCurrentIndex(0);
        TFrm_LView* b = browser();
        b->show();
        b->raise();
        b->activateWindow();
    }

    // The settings file is about to be written: an open browser hides now so that its sections go in.
    void closeForSaving() {
        if (browser_ && browser_->isVisible())
            browser_->close();
    }

private:
    void writeLocation(const QString& name, const QString& path, const QString& parent) {
        w_.control<QLineEdit>("Edit1")->setText(name);
        w_.control<QComboBox>("ComboBox5")->setEditText(path);
        w_.searchConditions()->pathEditedByUser(path);
        // Set last, so that the parent stays as the browser gives it.
        w_.control<QLineEdit>("Edit3")->setText(parent);
    }

    TFrmNomvar& w_;
    IniProfile profile_;
    QPointer<TFrm_LView> browser_;
};

void paintNotes(TFrmNomvar& w) {
    const int theme = ui::currentTheme();
    for (const char* name : {"Label6", "Label12"})
        ui::paintControl(w.control<QLabel>(name), ui::ControlGroup::Note, theme, {},
                         ui::noteTextColour(theme));
}

} // namespace

void wireBrowserThemesAndHelp(TFrmNomvar& w) {
    auto* host = new BrowserHost(w);
    // Made once at start, hidden, after the main window has read the settings file.
    host->browser();
    QObject::connect(w.action("Action2"), &QAction::triggered, host, [host] { host->open(); });
    QObject::connect(&w, &TFrmNomvar::settingsSaving, host, [host] { host->closeForSaving(); });

    for (int n = 0; n < ui::kThemeCount; ++n) {
        QAction* a = w.action(QString("Theme%1").arg(n));
        QObject::connect(a, &QAction::triggered, &w, [&w, a, n] {
            ui::runThemeCommand(
                n, a, w.runState().styleNum, [&w] { return ui::askThemeRestart(&w); },
                [&w] { w.restartProgram(); });
        });
    }

    // The look is in force now: the location fields, mask lists and notes take its colours.
    w.searchConditions()->setLocationMode(w.runState().locNum == 2 ? 2 : 1);
    w.searchConditions()->applySwitchColours();
    paintNotes(w);
    ui::paintGrid(w.control<QTableView>("JvStringGrid1"), ui::currentTheme());

    QObject::connect(w.action("Hcontents"), &QAction::triggered, &w, [] { about::showHelpContents(); });
    QObject::connect(w.action("Action1"), &QAction::triggered, &w, [] { about::showHelpIndex(); });
    QObject::connect(w.action("About"), &QAction::triggered, &w, [&w] {
#if __has_include("app/settings_place.h")
        about::showAboutBox(
            &w, w.runState().styleNum, [&w] { return app::settingsPlaceCaption(w); },
            [&w](const QString& current) { return app::switchSettingsPlace(w, current); });
#else
        about::showAboutBox(&w, w.runState().styleNum);
#endif
    });
}

} // namespace darvick::browser
