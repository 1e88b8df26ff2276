/*
 * Sets up and runs the program's main window. The constructor builds the layout, commands and
 * controls, then the status bar, stop dialog, list model, search conditions, tree walk and panel
 * rules. prepare then reads the command line and the settings file into the controls and into
 * state_, the run state shared by commands, the walk and the settings code. Stored panel heights
 * wait in a "pendingHeight" property until their tab is first laid out. Closing writes the
 * settings and list files, and a theme change restarts the program, telling the new instance
 * through an environment variable which lower areas fitted.
 */
#include "app/DarvickMain.h"

#include "app/single_instance.h"
#include "explore/gui/path_list_model.h"
#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"
#include "settings/app_settings.h"
#include "settings/data_folder.h"
#include "settings/list_file.h"
#include "ui/clip_panel.h"
#include "ui/extra_columns_chooser.h"
#include "ui/fonts.h"
#include "ui/item_view_keys.h"
#include "ui/japanese.h"
#include "ui/main_layout.h"
#include "ui/messages.h"
#include "ui/panel_rules.h"
#include "ui/qt_text.h"
#include "ui/radio_group.h"
#include "ui/stop_confirm.h"
#include "ui/themes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <utility>

using namespace darvick;
using namespace darvick::ui;

namespace {

// The size a first start aims for: both tabs with room for their lists.
constexpr int kFirstStartWidth = 1000;
constexpr int kFirstStartHeight = 700;
// A pending panel height that leaves the lower area of its tab the height its controls need.
constexpr int kFitLowerArea = -1;

// Handed by an instance that starts the program again (a new look) to the one it starts: the tabs
// ("0" search, "1" grid) whose lower area showed all its controls. The new look may need more room
// for them, and the new instance gives it, so that they are not cut off where they were whole.
constexpr const char* kFitAfterRestart = "DARVICK_FIT_LOWER_AREAS";

using darvick::ui::qs;
using darvick::ui::toStd;

// Converts element by element, keeping order and count.
QStringList fromStd(const std::vector<std::string>& v) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(v.size()));
    for (const auto& s : v)
        out << qs(s);
    return out;
}

std::vector<std::string> toStd(const QStringList& l) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(l.size()));
    for (const auto& s : l)
        out.push_back(toStd(s));
    return out;
}

// Marks the moments the user's own keys or wheel act on the tab control, so that a tab switch they
// cause counts as the user's; switches made by the program never pass through here.
class UserTabInput : public QObject {
public:
    using QObject::QObject;
    bool active() const { return depth_ > 0; }

protected:
    // Each key press or wheel event raises depth_ and queues its own decrement for the next
    // event-loop turn. So active() is true while that event is delivered, and any currentChanged
    // it causes counts as the user's. Mouse clicks are not counted here; tabBarClicked handles
    // them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t == QEvent::KeyPress || t == QEvent::Wheel) {
            ++depth_;
            // The switch happens while the event is delivered; the mark ends once it has been.
            QTimer::singleShot(0, this, [this] { --depth_; });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int depth_ = 0;
};

} // namespace

// prepare, which loads settings into controls_ and conditions_, runs only after every object it
// uses has been created.
TFrmNomvar::TFrmNomvar(const StartOptions& options, QWidget* parent) : QMainWindow(parent) {
    // The icons live in the GUI library; a static library's resources must be registered by name.
    Q_INIT_RESOURCE(icons);
    setObjectName("FrmNomvar");
    setWindowTitle("Kanorel");
    setWindowIcon(applicationIcon());
    setMinimumSize(kMinWindowWidth, kMinWindowHeight);
    setFont(uiFont(9));
    resize(784, 561);
    // Example: "01" marks both tabs, "1" only the grid tab, and an unset variable neither.
    const QByteArray fit = qgetenv(kFitAfterRestart);
    // Meant for this instance only, not for the programs it starts.
    qunsetenv(kFitAfterRestart);
    for (int t = 0; t < 2; ++t)
        fitAfterRestart_[t] = fit.contains(char('0' + t));

    buildMainLayout(*this);
    actions_ = buildCommandMap(*this);
    controls_ = MainControls::bind(*this);
    buildPopupMenu(*this, actions_, controls_);

    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    // At least 19 pixels, or the font height plus 4 when that is taller.
    bar->setFixedHeight(std::max(19, QFontMetrics(font()).height() + 4));
    statusPanel0_ = new QWidget(bar);
    statusPanel0_->setObjectName("StatusPanel0");
    progress_ = new QProgressBar(statusPanel0_);
    progress_->setObjectName("ProgressBar1");
    progress_->setTextVisible(false);
    progress_->setValue(0);
    progress_->hide();
    statusLabel_ = new QLabel(bar);
    statusLabel_->setObjectName("StatusPanel1");
    bar->addWidget(statusPanel0_);
    bar->addWidget(statusLabel_, 1);
    setStatusBar(bar);
    // A first width set before the DPI is known; prepare sets it again from the screen.
    setStatusPanel0Width(140);

    stopDialog_ = new TOKRightDlg(state_.stopFlag, state_.pause, this);

    listModel_ = new PathListModel(this);
    controls_.JvListBox1->setModel(listModel_);
    conditions_ = new SearchConditionsArea(*this);
    walk_ = new TreeWalkCommand(*this, *conditions_, *listModel_, *stopDialog_);
    panelRules_ = new PanelRules(*this);
    connectCommandMap();

    prepare(options);
    wireSubsystemCommands(*this);
}

TFrmNomvar::~TFrmNomvar() {
    // A running walk must end before the run state it writes into goes away.
    delete walk_;
    walk_ = nullptr;
}

// The write function runs on each settingsSaving emission in context's thread affinity, and Qt
// drops the connection when context is destroyed.
void TFrmNomvar::onSettingsSaving(QObject* context, std::function<void(IniFile&)> write) {
    connect(this, &TFrmNomvar::settingsSaving, context, std::move(write));
}

void TFrmNomvar::setStatusText(const QString& text) {
    statusLabel_->setText(text);
    // repaint paints at once, so the text appears even while a long task keeps the event loop
    // busy.
    statusLabel_->repaint();
}

QString TFrmNomvar::statusText() const {
    return statusLabel_->text();
}

void TFrmNomvar::setStatusPanel0Width(int width) {
    statusPanel0_->setFixedWidth(width);
    const int h = std::max(8, statusBar()->height() - 6);
    // The progress bar sits 20 pixels in from each side and 3 from the top. A width of 140 and a
    // 19-pixel bar give a 100×13 bar at (20, 3).
    progress_->setGeometry(20, 3, std::max(0, width - 40), h);
}

int TFrmNomvar::statusPanel0Width() const {
    return statusPanel0_->width();
}

int TFrmNomvar::scaleUnit() const {
    return scaleUnitFor(state_.cDpi);
}

// Converts screen pixels to device-independent ones: 210 at a ratio of 1.5 gives 140.
int TFrmNomvar::px(int screenPixels) const {
    return qRound(screenPixels / devicePixelRatioF());
}

void TFrmNomvar::connectCommandMap() {
    connect(actions_.AppClose, &QAction::triggered, this, &QWidget::close);
    for (int n = 0; n < kThemeCount; ++n) {
        QAction* theme = actions_.theme(n);
        // Each theme action captures its own number n. runThemeCommand gets one callback that asks
        // whether to restart and one that restarts.
        connect(theme, &QAction::triggered, this, [this, n, theme] {
            runThemeCommand(
                n, theme, state_.styleNum,
                [this] { return ask(this, themeRestartQuestion(), true) == Reply::Yes; },
                [this] { restartProgram(); });
        });
    }
    connect(actions_.MSExcel, &QAction::triggered, this, [this] { applyPrgNum(1, true); });
    connect(actions_.OOCalc, &QAction::triggered, this, [this] { applyPrgNum(2, true); });
    // The save commands follow their count fields; the count that runs up during a walk offers nothing
    // to save until the walk has ended.
    connect(controls_.Edit4, &QLineEdit::textChanged, this, [this](const QString& t) {
        // A count that arrives while a walk runs leaves both tree save commands off.
        const bool on = !t.isEmpty() && !state_.operationRunning;
        actions_.TreeListSave->setEnabled(on);
        actions_.TreeListSaveWD->setEnabled(on);
    });
    connect(controls_.Edit5, &QLineEdit::textChanged, this, [this](const QString& t) {
        actions_.GridSave->setEnabled(!t.isEmpty());
        actions_.GridSaveWD->setEnabled(!t.isEmpty());
    });
    auto* list = controls_.JvListBox1;
    connect(list, &QListView::clicked, this, &TFrmNomvar::updatePopupCommands);
    // The arrow keys move the selection too.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFrmNomvar::updatePopupCommands);
    // Double click and the item-view keys open the selection only while OpenWith is enabled, which
    // updatePopupCommands ties to having a selection.
    auto openSelected = [this] {
        if (QAction* open = actions_.OpenWith; open->isEnabled())
            open->trigger();
    };
    connect(list, &QListView::doubleClicked, this, openSelected);
    installItemViewKeys(list, openSelected);
    connect(walk_, &TreeWalkCommand::walkFinished, this, &TFrmNomvar::updatePopupCommands);
    auto* pages = controls_.PageControl2;
    // After the switch, once the new page has been laid out.
    connect(pages, &QTabWidget::currentChanged, this,
            [this] { QTimer::singleShot(0, this, &TFrmNomvar::applyPendingPanelHeights); });
    // Only a switch by the user counts; the program's own switches keep ToDoKind.
    auto userSwitched = [this](int index) {
        if (index == 0) {
            state_.toDoKind = 1;
            updatePopupCommands();
        } else if (index == 1) {
            state_.toDoKind = 2;
            actions_.TreePathSet->setEnabled(false);
        }
    };
    // A click on a disabled tab or beside the tabs (index -1) is ignored. The click sets the page
    // itself and counts as the user's at once. The currentChanged that follows is not counted
    // again, because no key or wheel mark is active.
    connect(pages->tabBar(), &QTabBar::tabBarClicked, this, [pages, userSwitched](int index) {
        if (index < 0 || !pages->isTabEnabled(index))
            return;
        pages->setCurrentIndex(index);
        userSwitched(index);
    });
    // Ctrl+Tab, Ctrl+PgUp/PgDn, the arrow keys on a focused tab bar and the wheel over it.
    auto* userInput = new UserTabInput(this);
    pages->installEventFilter(userInput);
    pages->tabBar()->installEventFilter(userInput);
    connect(pages, &QTabWidget::currentChanged, this, [userInput, userSwitched](int index) {
        if (userInput->active())
            userSwitched(index);
    });
}

// locNum is read first and written back after setLocationMode, so state_.locNum keeps its value
// whatever that call does. Every value other than 2 is shown as mode 1.
void TFrmNomvar::applyControlColours() {
    const int theme = currentTheme();
    const int locNum = state_.locNum;
    conditions_->setLocationMode(locNum == 2 ? 2 : 1);
    state_.locNum = locNum;
    conditions_->applySwitchColours(theme);
    for (QWidget* note : {static_cast<QWidget*>(controls_.Label6), static_cast<QWidget*>(controls_.Label12)})
        paintControl(note, ControlGroup::Note, theme, QColor(), noteTextColour(theme));
}

void TFrmNomvar::updatePopupCommands() {
    auto* list = controls_.JvListBox1;
    // With no selection model, nothing counts as selected.
    const bool selected = list->selectionModel() && list->selectionModel()->hasSelection();
    for (QAction* a : {actions_.FPropertySet, actions_.OpenWith, actions_.TreePathSet})
        a->setEnabled(selected);
}

// prgNum 1 chooses the Excel texts and icon, and 2 the Calc ones. Any other value unchecks both
// menu items and leaves texts and icon as they were, though state_.prgNum still takes that value.
// Only a menu choice sets the tooltip, and it re-enables CheckBox7 only for Excel.
void TFrmNomvar::applyPrgNum(int prgNum, bool fromMenu) {
    state_.prgNum = prgNum;
    if (prgNum != 1 && prgNum != 2) {
        actions_.MSExcel->setChecked(false);
        actions_.OOCalc->setChecked(false);
        return;
    }
    const bool excel = prgNum == 1;
    (excel ? actions_.MSExcel : actions_.OOCalc)->setChecked(true);
    actions_.TrnsBook->setIcon(QIcon(excel ? ":/icons/excel.svg" : ":/icons/calc.svg"));
    actions_.CloseSpreadSht->setText(excel ? "Excel終了 (&X)" : "Calc終了 (&X)");
    controls_.Label11->setText(excel ? "【Excel転送条件】" : "【Calc転送条件】");
    auto* close = controls_.ToolButton1;
    close->setText(excel ? "Excel終了" : "Calc終了");
    if (fromMenu) {
        close->setToolTip(excel ? "Excelを保存または保存しないで終了します"
                                : "Calcを保存または保存しないで終了します");
        if (auto* relative = controls_.CheckBox7; excel && !relative->isEnabled())
            relative->setEnabled(true);
    }
}

void TFrmNomvar::prepare(const StartOptions& options) {
    controls_.Edit4->clear();
    controls_.Edit5->clear();
    controls_.Label12->clear();
    // No compatibility-mode check: Linux has no compatibility layers to run the program under.

    const ThemeArgument argument =
        parseThemeArgument(options.arguments.isEmpty() ? std::string() : toStd(options.arguments.first()));
    // The help argument returns before settings and list files are read. prepared_ is then not
    // set, so the first show skips showStep.
    if (argument.kind == ThemeArgument::Kind::Help) {
        showMessage(this, MessageKind::Information, themeArgumentHelpText());
        return;
    }
    if (argument.kind == ThemeArgument::Kind::Number) {
        // The argument's look lasts for this run; StyleNum stays 0 and is what the close saves.
        argumentTheme_ = argument.theme;
        applyStyle(argumentTheme_);
        actions_.theme(argumentTheme_)->setChecked(true);
    }

    actions_.TrnsGrid->setEnabled(false);
    state_.commonConfigFlg = true;
    executableName_ = options.executableName;
    QString folder = options.programFolder.isEmpty()
                         ? qs(locateProgramFolder(toStd(QCoreApplication::applicationDirPath())))
                         : options.programFolder;
    // A trailing slash lets file names be appended directly below.
    if (!folder.endsWith('/'))
        folder += '/';
    state_.programFolder = folder;
    state_.compiledHelpFile = folder + "DarvickHlp.chm";

    // Runs after any argument theme has been stored, so readSettings applies the saved theme only
    // when no argument chose one.
    readSettings();

    if (QScreen* screen = this->screen())
        state_.cDpi = qRound(screen->logicalDotsPerInchX() * screen->devicePixelRatio());
    chooseImageSets();
    applyPrgNum(state_.prgNum, false);
    loadListFiles();

    auto* pages = controls_.PageControl2;
    pages->setCurrentIndex(state_.toDoKind == 2 ? 1 : 0);
    // Example: cDpi 144 gives qRound(210) = 210 screen pixels, and px at a ratio of 1.5 turns that
    // into a 140-pixel panel.
    setStatusPanel0Width(px(qRound(state_.cDpi * 140 / 96.0)));
    controls_.DateTimePicker1->setDate(QDate::currentDate());
    controls_.DateTimePicker2->setTime(QTime::currentTime());
    const int h = controls_.ComboBox5->sizeHint().height();
    // Edit1 and Edit3 take the combo box's height so their rows line up.
    controls_.Edit1->setFixedHeight(h);
    controls_.Edit3->setFixedHeight(h);
    prepared_ = true;
}

// Sizes come from cDpi in screen pixels and are converted by px. Each existing toolbar button is
// resized as well as the toolbar.
void TFrmNomvar::chooseImageSets() {
    const int toolbar = px(toolbarImageSize(state_.cDpi));
    controls_.ToolBar2->setIconSize(QSize(toolbar, toolbar));
    for (auto* b : controls_.ToolBar2->findChildren<QToolButton*>())
        b->setIconSize(QSize(toolbar, toolbar));
    const int small = px(panelButtonImageSize(state_.cDpi));
    for (QToolButton* b :
         {controls_.SpeedButton1d, controls_.SpeedButton1u, controls_.SpeedButton2d, controls_.SpeedButton2u})
        b->setIconSize(QSize(small, small));
}

QString TFrmNomvar::settingsFileBaseName() const {
    const QString exe = executableName_.isEmpty() ? QCoreApplication::applicationFilePath() : executableName_;
    // Uses the name from the start options first, then the running file's path, then "darvick"
    // when both are empty.
    return exe.isEmpty() ? QString("darvick") : exe;
}

void TFrmNomvar::readSettings() {
    // The data folder is chosen first, because the settings file path is built from it.
    const DataFolders folders = dataFolders(toStd(state_.programFolder));
    const std::string data = chooseDataFolder(folders);
    state_.myAppDataPath = qs(data);
    state_.iniFilePath = qs(settingsFilePath(data, toStd(settingsFileBaseName())));
    ini_.load(toStd(state_.iniFilePath));
    const AppSettings s = readAppSettings(ini_);

    const WindowGeometry& g = s.window;
    QRect desktop(0, 0, 1920, 1080);
    if (QScreen* screen = this->screen())
        desktop = screen->virtualGeometry();
    // The first-start placement applies only when neither width nor height is stored; one stored
    // value is enough for placeWindow.
    if (!ini_.value("Window", "Width") && !ini_.value("Window", "Height")) {
        placeFirstStart();
    } else {
        const Rect r = placeWindow(g, {desktop.left(), desktop.top(), desktop.width(), desktop.height()});
        move(r.left, r.top);
        resize(r.width, r.height);
    }
    state_.toolButtonNum = g.buttonSize;
    // Never stored (a first start): the lower area gets the height its controls need.
    const bool heightsStored = ini_.value("Window", "Panel3Height") || ini_.value("Window", "Panel15Height");
    // The splitters have no size until shown, so the heights are only recorded here;
    // applyPendingPanelHeights reads them later.
    controls_.Panel3->setProperty("pendingHeight", heightsStored ? g.panel3Height : kFitLowerArea);
    controls_.Panel15->setProperty("pendingHeight", heightsStored ? g.panel15Height : kFitLowerArea);

    const ConditionSettings& c = s.condition;
    controls_.Edit1->setText(qs(c.crntFileName));
    controls_.ComboBox5->setEditText(qs(c.crntFilePath));
    controls_.Edit3->setText(qs(c.parentFolder));
    state_.prgNum = c.prgNum;
    state_.toDoKind = c.toDoKind;
    state_.locNum = c.locNum;
    controls_.RadioGroup1->setItemIndex(c.browsIndx);
    controls_.RadioGroup2->setItemIndex(c.deployIndx);
    controls_.CheckBox1->setChecked(c.targetMask);
    controls_.CheckBox2->setChecked(c.excludeMask);
    controls_.CheckBox3->setChecked(c.divideSht);
    controls_.CheckBox4->setChecked(c.hyperLnk);
    controls_.RadioGroup3->setItemIndex(c.hyperSht);
    controls_.ComboBox1->setCurrentIndex(c.dividePos);
    controls_.ComboBox2->setCurrentIndex(c.columnPos);
    controls_.ComboBox3->setCurrentIndex(c.rowPos);
    controls_.CheckBox5->setChecked(c.outputDate);
    controls_.CheckBox6->setChecked(c.trnsState);
    controls_.CheckBox7->setChecked(c.relativePath);
    controls_.CheckBox7->setEnabled(c.relativePathEnbl);
    controls_.CheckBox12->setChecked(c.originPathLink);
    controls_.CheckBoxOutline->setChecked(c.outline);
    controls_.CheckBoxFreeze->setChecked(c.freezeHeader);
    controls_.CheckBoxFilter->setChecked(c.autoFilter);
    controls_.ExtraColumns->setColumns(QString::fromStdString(c.extraColumns));
    controls_.CheckBox8->setChecked(c.tableTitle);
    controls_.ComboBox4->setCurrentIndex(c.tRowPos);
    controls_.CheckBox9->setChecked(c.lyCpy);
    state_.lyCpyFlg = c.lyCpy;
    controls_.CheckBox10->setChecked(c.fTimeStmpFlg1);
    controls_.CheckBox11->setChecked(c.fTimeStmpFlg2);
    // With the row position at index 0, the table title is cleared and its row combo is left with
    // no selection.
    if (controls_.ComboBox3->currentIndex() == 0) {
        controls_.CheckBox8->setChecked(false);
        controls_.ComboBox4->setCurrentIndex(-1);
    }
    state_.datPath = qs(c.datPath);
    state_.dstPath = qs(c.dstPath);
    state_.walkThreads = static_cast<unsigned>(c.walkThreads);
    conditions_->setLocationMode(c.locNum == 2 ? 2 : 1);
    state_.locNum = c.locNum;
    // A theme set from the argument in prepare takes precedence. A saved theme that is not a valid
    // number is still stored in styleNum but is not applied.
    if (argumentTheme_ < 0) {
        state_.styleNum = c.theme;
        if (isThemeNumber(c.theme)) {
            applyStyle(c.theme);
            actions_.theme(c.theme)->setChecked(true);
        }
    }
    applyControlColours();
}

// Example: for an available area of 1920×1040 at (0, 0) and a wanted 800×600, the size grows to
// 1000×700, fits within 1904×992, and is placed at ((1920 − 1000 − 16) / 2, (1040 − 700 − 48) / 2)
// = (452, 146). On a 1024×728 area the size is capped at 1008×680 and placed at (0, 0). The
// minimum is applied last, so it wins over the screen size.
QRect TFrmNomvar::firstStartGeometry(QSize wanted, QSize minimum, QRect available) {
    // Room for the window manager's title bar and borders, which the window does not know of yet.
    const QSize frame(16, 48);
    QSize size = wanted.expandedTo(QSize(kFirstStartWidth, kFirstStartHeight));
    size = size.boundedTo(available.size() - frame).expandedTo(minimum);
    return {available.left() + std::max(0, (available.width() - size.width() - frame.width()) / 2),
            available.top() + std::max(0, (available.height() - size.height() - frame.height()) / 2),
            size.width(), size.height()};
}

void TFrmNomvar::placeFirstStart() {
    QRect available(0, 0, 1024, 768);
    if (QScreen* screen = this->screen())
        available = screen->availableGeometry();
    // The layout's total minimum size, or the minimum size hint when there is no layout, grown to
    // the size hint.
    const QSize wanted = (layout() ? layout()->totalMinimumSize() : minimumSizeHint()).expandedTo(sizeHint());
    const QRect r = firstStartGeometry(wanted, minimumSize(), available);
    move(r.topLeft());
    resize(r.size());
}

// An entry whose displayed text does not convert back to the same bytes is recorded under that
// text, so listEntriesToWrite can write the original bytes back. When two entries show the same
// text, the first one's bytes are kept.
QStringList TFrmNomvar::shownListEntries(const std::vector<std::string>& entries) {
    QStringList out = fromStd(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString& shown = out[static_cast<qsizetype>(i)];
        if (toStd(shown) != entries[i] && !rawListEntries_.contains(shown))
            rawListEntries_.insert(shown, entries[i]);
    }
    return out;
}

std::vector<std::string> TFrmNomvar::listEntriesToWrite(const QStringList& entries) const {
    // Entries with no recorded original are written as converted from their text.
    std::vector<std::string> out = toStd(entries);
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (auto it = rawListEntries_.constFind(entries[i]); it != rawListEntries_.constEnd())
            out[static_cast<std::size_t>(i)] = *it;
    return out;
}

void TFrmNomvar::loadListFiles() {
    const std::string folder = toStd(state_.myAppDataPath);
    // A missing history file empties the history, while missing mask files leave the masks as they
    // were.
    if (auto history = readListFile(folder + kHistoryFileName))
        conditions_->setHistory(shownListEntries(*history));
    else
        conditions_->setHistory({});
    if (auto masks = readListFile(folder + kTargetMaskFileName))
        conditions_->setMasks(0, shownListEntries(*masks));
    if (auto masks = readListFile(folder + kExcludeMaskFileName))
        conditions_->setMasks(1, shownListEntries(*masks));
}

void TFrmNomvar::saveListFiles() {
    const std::string folder = toStd(state_.myAppDataPath);
    // Each file on its own: one that can't be written does not keep the others from being written.
    writeListFile(folder + kHistoryFileName, listEntriesToWrite(conditions_->history()));
    writeListFile(folder + kTargetMaskFileName, listEntriesToWrite(conditions_->masks(0)));
    writeListFile(folder + kExcludeMaskFileName, listEntriesToWrite(conditions_->masks(1)));
}

ConditionSettings TFrmNomvar::currentConditions() const {
    ConditionSettings c;
    c.theme = state_.styleNum;
    c.prgNum = state_.prgNum;
    c.crntFileName = toStd(controls_.Edit1->text());
    c.crntFilePath = toStd(controls_.ComboBox5->currentText());
    c.parentFolder = toStd(controls_.Edit3->text());
    c.toDoKind = state_.toDoKind;
    c.locNum = state_.locNum;
    c.browsIndx = controls_.RadioGroup1->itemIndex();
    c.deployIndx = controls_.RadioGroup2->itemIndex();
    c.targetMask = controls_.CheckBox1->isChecked();
    c.excludeMask = controls_.CheckBox2->isChecked();
    c.divideSht = controls_.CheckBox3->isChecked();
    c.hyperLnk = controls_.CheckBox4->isChecked();
    c.hyperSht = controls_.RadioGroup3->itemIndex();
    c.dividePos = controls_.ComboBox1->currentIndex();
    c.columnPos = controls_.ComboBox2->currentIndex();
    c.rowPos = controls_.ComboBox3->currentIndex();
    c.outputDate = controls_.CheckBox5->isChecked();
    c.trnsState = controls_.CheckBox6->isChecked();
    c.relativePath = controls_.CheckBox7->isChecked();
    c.relativePathEnbl = controls_.CheckBox7->isEnabled();
    c.originPathLink = controls_.CheckBox12->isChecked();
    c.outline = controls_.CheckBoxOutline->isChecked();
    c.freezeHeader = controls_.CheckBoxFreeze->isChecked();
    c.autoFilter = controls_.CheckBoxFilter->isChecked();
    c.extraColumns = controls_.ExtraColumns->columns().toStdString();
    c.tableTitle = controls_.CheckBox8->isChecked();
    c.tRowPos = controls_.ComboBox4->currentIndex();
    c.lyCpy = controls_.CheckBox9->isChecked();
    c.fTimeStmpFlg1 = controls_.CheckBox10->isChecked();
    c.fTimeStmpFlg2 = controls_.CheckBox11->isChecked();
    c.datPath = toStd(state_.datPath);
    c.dstPath = toStd(state_.dstPath);
    c.walkThreads = static_cast<int>(state_.walkThreads);
    return c;
}

void TFrmNomvar::writeSettings() {
    AppSettings s;
    WindowGeometry& g = s.window;
    // The position comes from the frame, the size from the window without its frame.
    const QRect frame = frameGeometry();
    g.left = frame.left();
    g.top = frame.top();
    g.width = width();
    g.height = height();
    g.buttonSize = state_.toolButtonNum;
    g.panel3Height = panelHeight(controls_.Panel3);
    g.panel15Height = panelHeight(controls_.Panel15);

    s.condition = currentConditions();

    writeAppSettings(ini_, s);
    // Handlers connected through onSettingsSaving write into ini_ after the main settings and
    // before the file is saved.
    emit settingsSaving(ini_);
    const std::string folder =
        settingsWriteFolder(dataFolders(toStd(state_.programFolder)), toStd(state_.myAppDataPath));
    // The write folder may differ from the one read at start. The paths switch to it, so the
    // settings file and the list files go to the same place.
    if (qs(folder) != state_.myAppDataPath) {
        state_.myAppDataPath = qs(folder);
        state_.iniFilePath = qs(settingsFilePath(folder, toStd(settingsFileBaseName())));
    }
    // A settings file that can't be written is left as it was; the list files are still attempted.
    ini_.save(toStd(state_.iniFilePath));
    saveListFiles();
}

void TFrmNomvar::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show lays out the panels and runs showStep; later shows change nothing here.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    applyPendingPanelHeights();
    if (prepared_)
        conditions_->showStep();
    panelRules_->update();
}

void TFrmNomvar::applyPendingPanelHeights() {
    int tab = -1;
    for (auto [splitter, panel] : {std::pair{controls_.Splitter1, controls_.Panel3},
                                   std::pair{controls_.Splitter4, controls_.Panel15}}) {
        // tab is 0 for the search splitter and 1 for the grid splitter, matching the
        // fitAfterRestart_ indexes. It is raised before any skip, so the index stays right.
        ++tab;
        QVariant pending = panel->property("pendingHeight");
        // A splitter on the tab not shown has no height of its own yet; its turn comes with its tab.
        if (!pending.isValid() || !splitter->isVisible())
            continue;
        // Example: a 500-pixel splitter with a 5-pixel handle gives a total of 495. A pending 200
        // divides it 200 and 295, a fit request with a lower hint of 180 gives 315 and 180, and a
        // pending 10 is raised to 30.
        const int total = std::max(splitter->height() - splitter->handleWidth(), 1);
        int wanted = pending.toInt();
        if (wanted == kFitLowerArea)
            wanted = total - splitter->widget(1)->sizeHint().height();
        // A splitter smaller than the least height still gets a valid division.
        const int upper = std::min(std::max(wanted, 30), total);
        splitter->setSizes({upper, total - upper});
        // Cleared so the stored height applies once; later switches keep the user's division.
        panel->setProperty("pendingHeight", QVariant());
        // A fit request from a restart is used once, right after this tab's first division.
        if (std::exchange(fitAfterRestart_[tab], false))
            panelRules_->fitLowerArea(tab);
    }
}

int TFrmNomvar::panelHeight(const QWidget* panel) const {
    // A panel whose tab was never shown keeps the height it was given at start.
    const QVariant pending = panel->property("pendingHeight");
    // A tab that was never shown and had no stored height saves the default panel3Height, for
    // either panel.
    if (pending.isValid() && pending.toInt() == kFitLowerArea)
        return WindowGeometry{}.panel3Height;
    return pending.isValid() ? pending.toInt() : panel->height();
}

void TFrmNomvar::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The menu bar and the toolbar follow the command area's width through its layout.
    if (QWidget* bar = menuWidget(); bar && bar->width() != state_.controlBarWidth)
        state_.controlBarWidth = bar->width();
}

void TFrmNomvar::closeEvent(QCloseEvent* event) {
    // A repeated close is accepted without writing the settings again.
    if (closing_) {
        event->accept();
        return;
    }
    closing_ = true;
    stopDialog_->hide();
    if (state_.commonConfigFlg)
        writeSettings();
    event->accept();
    // Ends the event loop at once instead of waiting for other windows to close.
    QCoreApplication::quit();
}

// Example: both tabs laid out with fitting lower areas give "01". close writes the settings before
// the new process starts, and the single-instance hold is released first.
void TFrmNomvar::restartProgram() {
    QString fits;
    for (int t = 0; t < 2; ++t) {
        // A tab never shown in this run has no height of its own to tell of.
        const bool laidOut =
            !(t == 0 ? controls_.Panel3 : controls_.Panel15)->property("pendingHeight").isValid();
        if (laidOut && panelRules_->lowerAreaFits(t))
            fits += QString::number(t);
    }
    close();
    if (auto* instance = darvick::app::SingleInstance::current())
        instance->release();
    QProcess again;
    again.setProgram(QCoreApplication::applicationFilePath());
    // Starts from the current environment, which no longer holds kFitAfterRestart since the
    // constructor removed it, so only this run's fits are passed on.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!fits.isEmpty())
        env.insert(kFitAfterRestart, fits);
    again.setProcessEnvironment(env);
    // startDetached lets the new process outlive this one.
    again.startDetached();
    QCoreApplication::quit();
}
