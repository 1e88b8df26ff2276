#include "browser/browser_wiring.h"

#include "about/about_box.h"
#include "about/help_window.h"
#include "browser/folder_browser.h"
#include "browser/ini_profile.h"
#include "explore/gui/search_conditions.h"
#include "ui/themes.h"
#include "ui/window_host.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>

namespace darvick::browser {
namespace {

// Owns the browser's view of the settings file and the browser itself for the main window's lifetime.
class BrowserHost : public QObject {
public:
    BrowserHost(ui::WindowHost& w, ui::SearchConditionsArea& conditions)
        : QObject(w.hostWindow()), w_(w), conditions_(conditions), profile_(w.settingsFile()) {}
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
        w_.controls().PageControl2->setCurrentIndex(0);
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
        w_.controls().Edit1->setText(name);
        w_.controls().ComboBox5->setEditText(path);
        conditions_.pathEditedByUser(path);
        // Set last, so that the parent stays as the browser gives it.
        w_.controls().Edit3->setText(parent);
    }

    ui::WindowHost& w_;
    ui::SearchConditionsArea& conditions_;
    IniProfile profile_;
    QPointer<TFrm_LView> browser_;
};

} // namespace

void wireBrowserAndHelp(ui::WindowHost& w, ui::SearchConditionsArea& conditions, SettingsPlaceHooks place) {
    auto* host = new BrowserHost(w, conditions);
    // Made once at start, hidden, after the main window has read the settings file.
    host->browser();
    QObject::connect(w.actions().Action2, &QAction::triggered, host, [host] { host->open(); });
    w.onSettingsSaving(host, [host](IniFile&) { host->closeForSaving(); });

    // The grid shows its own dark colours under the dark look (the window paints its other controls).
    ui::paintGrid(w.controls().JvStringGrid1, ui::currentTheme());

    QObject::connect(w.actions().Hcontents, &QAction::triggered, host, [] { about::showHelpContents(); });
    QObject::connect(w.actions().Action1, &QAction::triggered, host, [] { about::showHelpIndex(); });
    QObject::connect(w.actions().About, &QAction::triggered, host, [&w, place = std::move(place)] {
        about::showAboutBox(w.hostWindow(), w.runState().styleNum, place.caption, place.doSwitch);
    });
}

} // namespace darvick::browser
