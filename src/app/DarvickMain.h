#pragma once
// The main window TFrmNomvar. It owns every control and command of the program and the run state;
// the subsystems see it through ui::WindowHost and connect their handlers in wireSubsystemCommands
// (command_wiring.cpp).

#include "settings/app_settings.h"
#include "settings/ini_file.h"
#include "ui/main_controls.h"
#include "ui/run_state.h"
#include "ui/window_host.h"

#include <QHash>
#include <QMainWindow>
#include <QStringList>

#include <string>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;

namespace darvick::ui {
class TOKRightDlg;
class PathListModel;
class SearchConditionsArea;
class TreeWalkCommand;
class PanelRules;
} // namespace darvick::ui

struct StartOptions {
    QStringList arguments; // without the program name; only the first one is read
    QString programFolder; // the executable's folder
    QString executableName;
};

class TFrmNomvar : public QMainWindow, public darvick::ui::WindowHost {
    Q_OBJECT
public:
    explicit TFrmNomvar(const StartOptions& options, QWidget* parent = nullptr);
    ~TFrmNomvar() override;

    QWidget* hostWindow() override { return this; }
    const darvick::ui::MainControls& controls() const override { return controls_; }
    const darvick::ui::MainActions& actions() const override { return actions_; }
    darvick::ui::RunState& runState() override { return state_; }
    const darvick::ui::RunState& runState() const override { return state_; }
    darvick::ui::TOKRightDlg* stopDialog() const { return stopDialog_; }
    darvick::ui::PathListModel* searchListModel() const { return listModel_; }
    darvick::ui::SearchConditionsArea* searchConditions() const { return conditions_; }
    darvick::ui::TreeWalkCommand* treeWalk() const { return walk_; }

    // Status bar panel 1, repainted at once.
    void setStatusText(const QString& text) override;
    QString statusText() const;
    // ProgressBar1 inside panel 0 (at left 20, top 3, panel width less 40).
    QProgressBar* progressBar() const override { return progress_; }
    void setStatusPanel0Width(int width) override;
    int statusPanel0Width() const;

    // The scale unit s = round(CDpi / 96), halves to even, and a size in screen pixels in the window's
    // own (device-independent) units.
    int scaleUnit() const override;
    int px(int screenPixels) const override;

    // The settings file as read at start; other windows read their sections from it and add theirs in
    // settingsSaving, which runs just before it is written at the end.
    darvick::IniFile& settingsFile() override { return ini_; }
    void onSettingsSaving(QObject* context, std::function<void(darvick::IniFile&)> write) override;
    // The conditions as the controls and the run state hold them now: what a close would store.
    darvick::ConditionSettings currentConditions() const override;

    // The application choice and what follows it (check marks, captions, the transfer image).
    void applyPrgNum(int prgNum, bool fromMenu);

    // Closes the window (saving as on any close), lets the single-instance marker go and starts the
    // program again without arguments.
    void restartProgram();

    // False when the help argument skipped the preparation.
    bool prepared() const { return prepared_; }

    // Where a first start (no stored placement) puts the window: wanted at least the comfortable
    // size, within available less the frame, never below minimum, centred in available.
    static QRect firstStartGeometry(QSize wanted, QSize minimum, QRect available);

signals:
    void settingsSaving(darvick::IniFile& ini);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void prepare(const StartOptions& options);
    void readSettings();
    // With no stored placement: centred on the screen, as large as the controls of both tabs want
    // and no larger than the screen's free area.
    void placeFirstStart();
    // The executable's name the settings file is named after.
    QString settingsFileBaseName() const;
    void writeSettings();
    void loadListFiles();
    void saveListFiles();
    QStringList shownListEntries(const std::vector<std::string>& entries);
    std::vector<std::string> listEntriesToWrite(const QStringList& entries) const;
    void chooseImageSets();
    // The stored heights of the search list and grid areas, applied once each area is on screen.
    void applyPendingPanelHeights();
    int panelHeight(const QWidget* panel) const;
    void connectCommandMap();
    void updatePopupCommands();
    // The colours of the location fields, mask lists and notes for the theme in use.
    void applyControlColours();

    darvick::ui::RunState state_;
    darvick::ui::MainControls controls_;
    darvick::ui::MainActions actions_;
    darvick::IniFile ini_;
    // List-file entries whose bytes are not UTF-8, by the text the window shows for them, so that an
    // entry the user left alone is written back with its own bytes.
    QHash<QString, std::string> rawListEntries_;
    darvick::ui::TOKRightDlg* stopDialog_ = nullptr;
    darvick::ui::PathListModel* listModel_ = nullptr;
    darvick::ui::SearchConditionsArea* conditions_ = nullptr;
    darvick::ui::TreeWalkCommand* walk_ = nullptr;
    darvick::ui::PanelRules* panelRules_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QWidget* statusPanel0_ = nullptr;
    QProgressBar* progress_ = nullptr;
    bool prepared_ = false;
    bool shownOnce_ = false;
    // Lower areas to make room for their controls once laid out (a restart into a new look).
    bool fitAfterRestart_[2] = {false, false};
    bool closing_ = false;
    QString executableName_;
    int argumentTheme_ = -1; // the theme chosen by the command line, -1 for none
};

// Connects the commands carried out by the subsystems; one line per subsystem.
void wireSubsystemCommands(TFrmNomvar& w);
