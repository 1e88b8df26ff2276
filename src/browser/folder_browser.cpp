/*
 * Implements the folder browser window: a folder tree under a root value, a list of the selected
 * folder's entries in four view styles, a path combo box and a two-band toolbar. treeFs_ feeds the
 * tree through RootedFolderModel, which keeps the root as the single top node; listFs_ feeds both
 * list views; the two file-system models share one icon provider. Changing the tree's current
 * index drives everything: onTreeCurrentChanged sets currentFolder_, loads the list, rebuilds the
 * combo box, updates the up button and emits entryPicked with name, path and parent. Settings come
 * in through readAtCreation and rereadAtShow and go out through writeAtHide at hides; column
 * widths sit in settings_.widths between focus changes.
 */
#include "browser/folder_browser.h"

#include "browser/root_value.h"
#include "platform/path_rules.h"
#include "ui/japanese.h"
#include "ui/qt_text.h"
#include "ui/themes.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// Resources of a static library are registered by name from outside any namespace.
static void initBrowserResources() {
    // Must run before any ":/browser/" icon is loaded; the window constructor calls it before
    // building the toolbar.
    Q_INIT_RESOURCE(browser);
}

namespace darvick::browser {

// The folder tree shows the root folder as its one top node: among the root's siblings only the root
// itself is let through.
class RootedFolderModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setRoot(const QString& rootFolder) {
        root_ = rootFolder;
        // For "/" the parent stays empty: the path rules give "/" as its own parent, and the
        // filter would then look for "/" among its own children.
        rootParent_ =
            rootFolder == "/" ? QString() : QString::fromStdString(paths::parentField(root_.toStdString()));
        // Re-runs filterAcceptsRow over rows already mapped, so a new root takes effect without a
        // new model.
        invalidateFilter();
    }
    QString root() const { return root_; }
    QString rootParent() const { return rootParent_; }

protected:
    // Only the rows directly under the root's parent are filtered. For root "/home/u", "/home/u"
    // is kept and "/home/v" dropped under "/home", while "/home" under "/" and everything below
    // "/home/u" pass.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (root_.isEmpty())
            return true;
        // The source is always a QFileSystemModel, as set in buildControls and refreshTree.
        auto* fs = static_cast<QFileSystemModel*>(sourceModel());
        const bool atTop = rootParent_.isEmpty() ? !parent.isValid()
                                                 : parent.isValid() && fs->filePath(parent) == rootParent_;
        if (!atTop)
            return true;
        return fs->filePath(fs->index(row, 0, parent)) == root_;
    }

private:
    QString root_;
    QString rootParent_;
};

namespace {

// Indexed by view-style tag 0 to 3, in the same order as the cases of setViewStyle.
const char* const kViewCaptions[4] = {"アイコン", "小アイコン", "一覧", "詳細"};
const char* const kViewIcons[4] = {":/browser/view_large.svg", ":/browser/view_small.svg",
                                   ":/browser/view_list.svg", ":/browser/view_details.svg"};
const char* const kViewNames[4] = {"viewLargeAction", "viewSmallAction", "viewListAction",
                                   "viewDetailsAction"};

using ui::qs;
using ui::toStd;

} // namespace

// ---------------------------------------------------------------------------------------------------
// EntryListView

EntryListView::EntryListView(QFileSystemModel* model, QWidget* parent)
    : QWidget(parent), model_(model), stack_(new QStackedWidget(this)), icons_(new QListView(stack_)),
      details_(new QTreeView(stack_)), blank_(new QStandardItemModel(this)) {
    setObjectName("sListView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);

    // Both views show the same model, so switching styles keeps the folder and needs no reload.
    icons_->setModel(model_);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setWordWrap(true);
    details_->setModel(model_);
    // A flat list: folders are never expanded in place and open through activation instead.
    details_->setRootIsDecorated(false);
    details_->setItemsExpandable(false);
    details_->setUniformRowHeights(true);
    details_->setAllColumnsShowFocus(true);
    details_->setSortingEnabled(false);
    // Headers cannot be clicked to sort, so column i always stays the model's column i, the index
    // the remembered widths are stored under.
    details_->header()->setSectionsClickable(false);
    details_->header()->setStretchLastSection(false);
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(icons_), static_cast<QAbstractItemView*>(details_)}) {
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        // F2 or a click on the already selected entry starts a rename, which the writable list
        // model carries out on disk.
        v->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        wire(v);
    }
    stack_->addWidget(icons_);
    stack_->addWidget(details_);
    // Starts in details; the window applies the stored style right after.
    setViewStyle(3);
}

void EntryListView::wire(QAbstractItemView* view) {
    auto isFolder = [this](const QModelIndex& i) { return model_->isDir(i); };
    // Each signal carries the entry's full path and whether it is a folder, so the window never
    // needs the model index.
    connect(view, &QAbstractItemView::pressed, this,
            [this, isFolder](const QModelIndex& i) { emit entryPressed(model_->filePath(i), isFolder(i)); });
    connect(view, &QAbstractItemView::clicked, this,
            [this, isFolder](const QModelIndex& i) { emit entryClicked(model_->filePath(i), isFolder(i)); });
    connect(view, &QAbstractItemView::doubleClicked, this, [this, isFolder](const QModelIndex& i) {
        emit entryActivated(model_->filePath(i), isFolder(i));
    });
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

bool EntryListView::eventFilter(QObject* watched, QEvent* event) {
    // Only events of the view currently on the stack count; the hidden view's events pass through
    // unnoticed.
    auto* view = activeView();
    if (watched == view && event->type() == QEvent::FocusIn)
        emit focusEntered();
    else if (watched == view && event->type() == QEvent::FocusOut)
        emit focusLeft();
    else if (watched == view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (!view->indexAt(me->position().toPoint()).isValid())
            emit emptyAreaDoubleClicked();
    } else if (watched == view->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The view tells of presses on entries only.
        const auto* me = static_cast<QMouseEvent*>(event);
        if (!view->indexAt(me->position().toPoint()).isValid())
            emit emptyAreaPressed();
    }
    // Events are never swallowed; the views handle every press and click as usual.
    return QWidget::eventFilter(watched, event);
}

void EntryListView::clear() {
    // A blank model replaces the file model in both views without touching its root, so setFolder
    // can restore it later and entryCount reads 0 meanwhile.
    icons_->setModel(blank_);
    details_->setModel(blank_);
}

void EntryListView::setFolder(const QString& path) {
    folder_ = path;
    if (icons_->model() != model_) {
        icons_->setModel(model_);
        details_->setModel(model_);
    }
    // QFileSystemModel loads a folder in the background, so right after this the folder may still
    // show no rows.
    model_->setRootPath(path);
    const QModelIndex root = model_->index(path);
    icons_->setRootIndex(root);
    details_->setRootIndex(root);
    // A selection left over from the previous folder would otherwise survive the change of root
    // index.
    icons_->clearSelection();
    details_->clearSelection();
}

void EntryListView::setViewStyle(int style) {
    switch (style) {
    // Style 0 is an icon grid of 32-pixel icons in 84 x 70 cells; styles 1 and 2 use 16-pixel
    // icons, flowing in rows or in columns; any other number, negatives included, shows details.
    case 0:
        icons_->setViewMode(QListView::IconMode);
        icons_->setIconSize(QSize(32, 32));
        icons_->setGridSize(QSize(84, 70));
        icons_->setFlow(QListView::LeftToRight);
        icons_->setWrapping(true);
        icons_->setMovement(QListView::Static);
        stack_->setCurrentWidget(icons_);
        break;
    case 1:
    case 2:
        icons_->setViewMode(QListView::ListMode);
        icons_->setIconSize(QSize(16, 16));
        // An empty size removes the grid that style 0 set.
        icons_->setGridSize(QSize());
        icons_->setFlow(style == 1 ? QListView::LeftToRight : QListView::TopToBottom);
        icons_->setWrapping(true);
        icons_->setSpacing(style == 1 ? 4 : 1);
        stack_->setCurrentWidget(icons_);
        break;
    default:
        stack_->setCurrentWidget(details_);
        break;
    }
}

bool EntryListView::isDetails() const {
    return stack_->currentWidget() == details_;
}

QAbstractItemView* EntryListView::activeView() const {
    return isDetails() ? static_cast<QAbstractItemView*>(details_) : static_cast<QAbstractItemView*>(icons_);
}

int EntryListView::columnCount() const {
    // Any style other than details reports 1 column, so listQualifies, which needs at least 3,
    // turns width handling off there.
    return isDetails() ? details_->header()->count() : 1;
}

int EntryListView::columnWidth(int column) const {
    return details_->columnWidth(column);
}

void EntryListView::setColumnWidth(int column, int width) {
    details_->setColumnWidth(column, width);
}

QModelIndex EntryListView::selectedIndex() const {
    // Selection is single, so the first selected row is the only one; an empty selection gives an
    // invalid index.
    const QModelIndexList rows = activeView()->selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.front();
}

QString EntryListView::selectedPath() const {
    const QModelIndex i = selectedIndex();
    return i.isValid() ? model_->filePath(i) : QString();
}

bool EntryListView::selectedIsFolder() const {
    const QModelIndex i = selectedIndex();
    return i.isValid() && model_->isDir(i);
}

int EntryListView::entryCount() const {
    // Zero while the blank model is in place; otherwise the rows the model has loaded so far for
    // folder_.
    if (icons_->model() != model_)
        return 0;
    return model_->rowCount(model_->index(folder_));
}

// ---------------------------------------------------------------------------------------------------
// TFrm_LView

TFrm_LView::TFrm_LView(ProfileStore* profile, QWidget* parent) : QMainWindow(parent), profile_(profile) {
    initBrowserResources();
    // Without a store given, settings live only in an owned in-memory store for the window's
    // lifetime; a given store is not owned.
    if (!profile_) {
        ownProfile_ = std::make_unique<MemoryProfile>();
        profile_ = ownProfile_.get();
    }
    setObjectName("Frm_LView");
    // A close destroys the window; the hide that comes with it saves the settings first.
    setAttribute(Qt::WA_DeleteOnClose);
    // The main window decides when the program ends; an open browser is closed with it.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QString::fromUtf8("ファイル・リスト　ビュー"));
    setWindowIcon(ui::applicationIcon());
    setMinimumSize(400, 300);
    setFont(ui::uiFont(9));
    // Controls must exist before the stored settings are applied to them.
    buildControls();
    applyCreationSettings();
    // Only a visible window saves here; a hidden one already saved at its hide.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (isVisible())
            saveSettings();
    });
}

TFrm_LView::~TFrm_LView() {
    // Views and models go before the icon provider they use.
    delete takeCentralWidget();
    delete treeModel_;
    delete treeFs_;
    delete listFs_;
}

void TFrm_LView::buildControls() {
    treeFs_ = new QFileSystemModel(this);
    // Folders only, with "." and ".." dropped and drives kept.
    treeFs_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    treeFs_->setReadOnly(true);
    // The model alone asks only the icon theme, which a bare desktop lacks; the style always has icons.
    iconProvider_ = std::make_unique<QFileIconProvider>();
    treeFs_->setIconProvider(iconProvider_.get());
    treeModel_ = new RootedFolderModel(this);
    treeModel_->setSourceModel(treeFs_);

    listFs_ = new QFileSystemModel(this);
    // Files and folders both, so the list shows everything a folder holds.
    listFs_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    // Names edited in place rename the entry on disk.
    listFs_->setReadOnly(false);
    listFs_->setIconProvider(iconProvider_.get());

    buildToolbar();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setOpaqueResize(true);
    Splitter1->setChildrenCollapsible(false);

    sTreeView = new QTreeView(Splitter1);
    sTreeView->setObjectName("sTreeView");
    sTreeView->setModel(treeModel_);
    sTreeView->setHeaderHidden(true);
    // Only the name column stays; size, type and date columns of the file model are hidden.
    for (int c = 1; c < treeFs_->columnCount(); ++c)
        sTreeView->hideColumn(c);
    sTreeView->setIndentation(19);
    // The single top node carries no expand mark; setRoot expands it instead.
    sTreeView->setRootIsDecorated(false);
    sTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    sTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sTreeView->setExpandsOnDoubleClick(true);
    sTreeView->viewport()->installEventFilter(this);
    // Every change of the tree's current node, by the user, goUp, selectTreeIndexFor or setRoot,
    // runs through onTreeCurrentChanged.
    connect(sTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFrm_LView::onTreeCurrentChanged);

    sListView = new EntryListView(listFs_, Splitter1);
    // A press on a file shows its path at once; a press on a folder only clears the status text.
    connect(sListView, &EntryListView::entryPressed, this, [this](const QString& path, bool isFolder) {
        statusPanel_->clear();
        if (!isFolder)
            showFileInStatus(path);
    });
    connect(sListView, &EntryListView::emptyAreaPressed, this, [this] { statusPanel_->clear(); });
    // A single click on a folder hands its path to the listener without opening it; the double
    // click opens it.
    connect(sListView, &EntryListView::entryClicked, this, [this](const QString& path, bool isFolder) {
        if (isFolder)
            pushPath(path);
    });
    connect(sListView, &EntryListView::entryActivated, this, [this](const QString& path, bool isFolder) {
        statusPanel_->clear();
        // A folder opens in the views; a file is only picked, never opened with its program.
        if (isFolder)
            navigateTo(path);
        else
            showFileInStatus(path);
    });
    // Widths are put back on a double click on empty space and when the list gains focus, and read
    // back when it loses focus.
    connect(sListView, &EntryListView::emptyAreaDoubleClicked, this, &TFrm_LView::applyColumnWidths);
    connect(sListView, &EntryListView::focusEntered, this, &TFrm_LView::applyColumnWidths);
    connect(sListView, &EntryListView::focusLeft, this, &TFrm_LView::rememberColumnWidths);

    Splitter1->addWidget(sTreeView);
    Splitter1->addWidget(sListView);
    // On resize the tree keeps its width and the list takes the change.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    layout->addWidget(Splitter1);
    setCentralWidget(central);

    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(true);
    statusPanel_ = new QLabel(bar);
    statusPanel_->setObjectName("StatusPanel0");
    statusPanel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(statusPanel_, 1);
    setStatusBar(bar);
}

void TFrm_LView::buildToolbar() {
    auto* controlBar = new QWidget(this);
    controlBar->setObjectName("ControlBar1");
    auto* bands = new QVBoxLayout(controlBar);
    bands->setContentsMargins(2, 2, 2, 0);
    bands->setSpacing(2);

    ToolBar2 = new QToolBar(controlBar);
    ToolBar2->setObjectName("ToolBar2");
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar2->setFont(ui::uiFont(8));
    ToolBar2->setMovable(false);
    // Logical DPI above 120 gives 32-pixel icons: at 144 DPI 32, at 96 DPI 24.
    const int iconSize = logicalDpiX() > 120 ? 32 : 24;
    ToolBar2->setIconSize(QSize(iconSize, iconSize));

    auto add = [this](const char* name, const char* caption, const char* icon) {
        auto* a = new QAction(QIcon(QString::fromLatin1(icon)), QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        ToolBar2->addAction(a);
        if (auto* b = ToolBar2->widgetForAction(a))
            b->setMinimumSize(56, 45);
        // Each action is owned by the window, and its button is at least 56 x 45.
        return a;
    };
    exitAction_ = add("exitAction", "終了", ":/browser/exit.svg");
    connect(exitAction_, &QAction::triggered, this, &QWidget::close);
    ToolBar2->addSeparator();
    browseAction_ = add("browseAction", "ブラウズ", ":/browser/browse.svg");
    connect(browseAction_, &QAction::triggered, this, &TFrm_LView::browseForRoot);
    treeAction_ = add("treeNaviAction", "ツリー・ナビ", ":/browser/tree.svg");
    treeAction_->setCheckable(true);
    // Toggles from the tree's real visibility rather than the checked state, which triggered has
    // already flipped; setTreeShown sets the check to match.
    connect(treeAction_, &QAction::triggered, this, [this] { setTreeShown(!sTreeView->isVisibleTo(this)); });
    ToolBar2->addSeparator();
    upAction_ = add("upAction", "上にあがる", ":/browser/up.svg");
    // Stays off until the first change of folder calls updateUpButton.
    upAction_->setEnabled(false);
    connect(upAction_, &QAction::triggered, this, &TFrm_LView::goUp);
    ToolBar2->addSeparator();
    viewGroup_ = new QActionGroup(this);
    // Lets setViewStyle leave no view button checked for a style outside 0 to 3.
    viewGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int tag = 0; tag < 4; ++tag) {
        QAction* a = add(kViewNames[tag], kViewCaptions[tag], kViewIcons[tag]);
        a->setCheckable(true);
        // The data holds the style number the action stands for.
        a->setData(tag);
        viewGroup_->addAction(a);
        viewActions_[tag] = a;
        connect(a, &QAction::triggered, this, [this, tag] { setViewStyle(tag); });
    }
    ToolBar2->addSeparator();
    homeAction_ = add("homeAction", "ホーム設定", ":/browser/home.svg");
    homeAction_->setToolTip(QString::fromUtf8("読込み基準フォルダーになります"));
    connect(homeAction_, &QAction::triggered, this, &TFrm_LView::makeCurrentFolderHome);

    ToolBar1 = new QToolBar(controlBar);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    scbPath = new QComboBox(ToolBar1);
    scbPath->setObjectName("scbPath");
    scbPath->setEditable(true);
    // Typed paths are not added; refreshComboItems rebuilds the items from the current folder.
    scbPath->setInsertPolicy(QComboBox::NoInsert);
    scbPath->setMinimumHeight(24);
    scbPath->setMaximumHeight(31);
    scbPath->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ToolBar1->addWidget(scbPath);
    // The item data holds the full path, set when refreshComboItems adds each item.
    connect(scbPath, &QComboBox::activated, this,
            [this](int i) { onComboActivated(scbPath->itemData(i).toString()); });
    connect(scbPath->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { onComboActivated(scbPath->lineEdit()->text().trimmed()); });
    // Watched for double clicks, which reload the tree and toggle the list.
    scbPath->lineEdit()->installEventFilter(this);

    bands->addWidget(ToolBar2);
    bands->addWidget(ToolBar1);
    // Both bands sit where a menu bar would, above the splitter.
    setMenuWidget(controlBar);
}

void TFrm_LView::applyCreationSettings() {
    settings_ = readAtCreation(*profile_);
    setGeometry(settings_.left, settings_.top, settings_.width, settings_.height);
    homePath_ = qs(settings_.homePath);

    // The list gets the rest of the stored width less 4, but at least 100: width 500 and tree 100
    // give 396.
    Splitter1->setSizes({settings_.treeWidth, std::max(settings_.width - settings_.treeWidth - 4, 100)});
    sTreeView->setVisible(settings_.treeShown);
    treeAction_->setChecked(settings_.treeShown);

    scbPath->setFocus();
    setViewStyle(settings_.viewStyle);

    // The default home value is no folder; the desktop stands in for it.
    if (!setRoot(homePath_.trimmed()))
        setRoot(QLatin1String(kKeywordDesktop));
    reopenWalk(qs(settings_.crntPath));
    // Only set after the walk; until then rememberColumnWidths does nothing, so the view's own
    // widths never overwrite the stored ones during start-up.
    FirstSearchOver = true;
    applyColumnWidths();
}

bool TFrm_LView::setRoot(const QString& value) {
    const std::optional<QString> folder = browser::rootFolder(value);
    // A value that names no folder changes nothing and returns false.
    if (!folder)
        return false;
    // A keyword root keeps its trimmed keyword as the root value; a folder root keeps the folder
    // it resolved to.
    rootValue_ = isRootKeyword(value) ? value.trimmed() : *folder;
    rootFolder_ = *folder;
    // The tree model must be loading the root's parent before the index for it can be found.
    treeFs_->setRootPath(rootFolder_);
    treeModel_->setRoot(rootFolder_);
    const QString parent = treeModel_->rootParent();
    // Rooting the view at the parent makes the root appear as the one top node; for "/" the
    // model's top is used.
    sTreeView->setRootIndex(parent.isEmpty() ? QModelIndex()
                                             : treeModel_->mapFromSource(treeFs_->index(parent)));
    const QModelIndex rootNode = treeIndexFor(rootFolder_);
    sTreeView->expand(rootNode);
    // Setting an unchanged current index emits nothing, so the up button and combo box are
    // refreshed directly.
    if (sTreeView->currentIndex() == rootNode && currentFolder_ == rootFolder_) {
        updateUpButton();
        refreshComboItems();
    } else {
        sTreeView->setCurrentIndex(rootNode);
        // When the index changed, the signal already ran onTreeCurrentChanged and set the folder
        // to the root; an invalid root node or an unchanged index emits nothing, so it is run
        // here, falling back to the root folder.
        if (!rootNode.isValid() || currentFolder_ != rootFolder_)
            onTreeCurrentChanged(rootNode, QModelIndex());
    }
    return true;
}

QModelIndex TFrm_LView::treeIndexFor(const QString& path) const {
    const QModelIndex source = treeFs_->index(path);
    // An unknown path, or one the root filter drops, gives an invalid index.
    return source.isValid() ? treeModel_->mapFromSource(source) : QModelIndex();
}

void TFrm_LView::selectTreeIndexFor(const QString& path) {
    const QModelIndex index = treeIndexFor(path);
    if (!index.isValid())
        return;
    // Ancestors are expanded first so the selected node is visible in the tree.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        sTreeView->expand(p);
    sTreeView->setCurrentIndex(index);
    sTreeView->scrollTo(index);
}

void TFrm_LView::onTreeCurrentChanged(const QModelIndex& current, const QModelIndex&) {
    // Widths are read from the list before it switches folder, so those of the folder being left
    // are kept.
    rememberColumnWidths();
    const QString path =
        current.isValid() ? treeFs_->filePath(treeModel_->mapToSource(current)) : rootFolder_;
    if (path.isEmpty())
        return;
    currentFolder_ = path;
    sListView->setFolder(path);
    refreshComboItems();
    updateUpButton();
    pushPath(path);
    // The folder just loaded gets the remembered widths.
    applyColumnWidths();
}

bool TFrm_LView::navigateTo(const QString& path) {
    // "/home/u/Docs/../x" becomes "/home/u/x"; the result must be an existing folder inside the
    // root and known to the tree, otherwise nothing changes.
    const QString clean = QDir::cleanPath(path);
    if (!QFileInfo(clean).isDir() || !paths::isInside(toStd(clean), toStd(rootFolder_)))
        return false;
    const QModelIndex index = treeIndexFor(clean);
    if (!index.isValid())
        return false;
    // The selection change runs onTreeCurrentChanged, which does the actual loading.
    selectTreeIndexFor(clean);
    return true;
}

void TFrm_LView::onComboActivated(const QString& text) {
    if (!navigateTo(text))
        scbPath->setEditText(currentFolder_);
    applyColumnWidths();
    updateUpButton();
}

void TFrm_LView::refreshComboItems() {
    // The combo box's signals are held back while its items are rebuilt.
    QSignalBlocker block(scbPath);
    scbPath->clear();
    // The chain from the root down to the current folder, as the path box of a file window shows it.
    QStringList chain;
    // For root "/home/u" and current "/home/u/a/b" the items are "/home/u", "/home/u/a" and
    // "/home/u/a/b"; stopping at "/" keeps the walk from looping, since "/" is its own parent.
    for (QString p = currentFolder_; !p.isEmpty();) {
        chain.prepend(p);
        if (p == rootFolder_ || p == "/")
            break;
        p = qs(paths::parentField(toStd(p)));
    }
    for (int i = 0; i < chain.size(); ++i)
        scbPath->addItem(treeFs_->fileIcon(treeFs_->index(chain[i])), chain[i], chain[i]);
    // The last item is the current folder itself.
    scbPath->setCurrentIndex(static_cast<int>(chain.size()) - 1);
    scbPath->setEditText(currentFolder_);
}

QString TFrm_LView::displayNameOf(const QString& path) const {
    // A node with no file name, such as "/", shows its path instead.
    return treeFs_->fileName(treeFs_->index(path)).isEmpty() ? path : treeFs_->fileName(treeFs_->index(path));
}

void TFrm_LView::updateUpButton() {
    upAction_->setEnabled(upEnabled(toStd(currentFolder_), toStd(rootValue_)));
}

bool TFrm_LView::upButtonEnabled() const {
    return upAction_->isEnabled();
}

void TFrm_LView::goUp() {
    const bool below =
        currentFolder_ != rootFolder_ && paths::isInside(toStd(currentFolder_), toStd(rootFolder_));
    if (below) {
        const QModelIndex parent = sTreeView->currentIndex().parent();
        if (parent.isValid())
            sTreeView->setCurrentIndex(parent);
        else
            selectTreeIndexFor(qs(paths::parentField(toStd(currentFolder_))));
        return;
    }
    upAction_->setEnabled(upEnabledAfterClickAtRoot(toStd(currentFolder_),
                                                    toStd(displayNameOf(currentFolder_)), toStd(rootValue_)));
}

void TFrm_LView::setViewStyle(int style) {
    // The number is stored as given, so a style outside 0 to 3 is saved back unchanged while the
    // list shows details.
    settings_.viewStyle = style;
    sListView->setViewStyle(style);
    if (style >= 0 && style < 4) {
        viewActions_[style]->setChecked(true);
    } else if (QAction* checked = viewGroup_->checkedAction()) {
        checked->setChecked(false);
    }
    if (sListView->isDetails())
        applyColumnWidths();
}

void TFrm_LView::setTreeShown(bool shown) {
    if (shown) {
        QList<int> sizes = Splitter1->sizes();
        // A tree shrunk below 10 comes back at 100, the list taking the rest: {4, 496} becomes
        // {100, 400}.
        if (sizes.value(0) < kNarrowTree) {
            const int total = sizes.value(0) + sizes.value(1);
            Splitter1->setSizes({kDefaultTreeWidth, std::max(total - kDefaultTreeWidth, 1)});
        }
        sTreeView->show();
    } else {
        // Read before hiding, since a splitter reports 0 for a hidden widget.
        settings_.treeWidth = Splitter1->sizes().value(0);
        sTreeView->hide();
    }
    treeAction_->setChecked(shown);
}

void TFrm_LView::makeCurrentFolderHome() {
    // An empty folder, or one that cannot become a root, leaves the home unchanged.
    if (currentFolder_.isEmpty() || !setRoot(currentFolder_))
        return;
    homePath_ = rootValue_;
}

void TFrm_LView::browseForRoot() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QString::fromUtf8("【ホーム・フォルダーを選択します】"), currentFolder_);
    // A cancelled dialog returns an empty string and leaves the root as it was.
    if (!folder.isEmpty())
        setRoot(folder);
}

void TFrm_LView::reopenWalk(const QString& path) {
    // Each step of the walk changes the tree's node; the flag keeps rememberColumnWidths from
    // reading widths meanwhile.
    SerachingFLg = true;
    const FolderLister lister = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const QString& n : QDir(qs(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
            names.push_back(toStd(n));
        // Letters folded to upper case, then the bytes: the same order on every file system.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            const auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : int(c); };
            const std::size_t n = std::min(a.size(), b.size());
            for (std::size_t i = 0; i < n; ++i)
                if (fold(a[i]) != fold(b[i]))
                    return fold(a[i]) < fold(b[i]);
            // Names compare by letters folded to upper case: "A" sorts before "b", "ab" before
            // "abc", and for "ABC" against "abc" the raw bytes decide, putting "ABC" first.
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        return names;
    };
    // Folders are selected from the root downwards, each selection expanding and loading the next
    // level.
    for (const std::string& folder : reopenChain(toStd(path), toStd(rootValue_), toStd(rootFolder_), lister))
        selectTreeIndexFor(qs(folder));
    SerachingFLg = false;
}

void TFrm_LView::pushPath(const QString& path) {
    // The entry is split into name, full path and parent, and each part is sent on.
    const PickedEntry e = pickedEntry(toStd(path.trimmed()));
    emit entryPicked(qs(e.name), qs(e.path), qs(e.parent));
}

void TFrm_LView::showFileInStatus(const QString& path) {
    // A file is shown in the status bar and also handed on as the picked entry.
    statusPanel_->setText(path.trimmed());
    pushPath(path);
}

QString TFrm_LView::statusText() const {
    return statusPanel_->text();
}

void TFrm_LView::applyColumnWidths() {
    const int columns = sListView->columnCount();
    if (!listQualifies(sListView->isDetails(), columns, settings_.columnLimit))
        return;
    // The file model has 4 columns, so with limit 16 widths go to columns 0 to 3; with limit 2
    // listQualifies has already refused.
    const int n = std::min(columns, usableSlots(settings_.columnLimit));
    for (int i = 0; i < n; ++i)
        sListView->setColumnWidth(i, settings_.widths[static_cast<std::size_t>(i)]);
}

void TFrm_LView::rememberColumnWidths() {
    const int columns = sListView->columnCount();
    // Nothing is read before the start-up walk is over, during a walk, or outside details.
    if (!FirstSearchOver || SerachingFLg ||
        !listQualifies(sListView->isDetails(), columns, settings_.columnLimit))
        return;
    const int n = std::min(columns, usableSlots(settings_.columnLimit));
    for (int i = 0; i < n; ++i)
        settings_.widths[static_cast<std::size_t>(i)] = sListView->columnWidth(i);
}

void TFrm_LView::saveSettings() {
    // The window's own geometry, without the window manager's frame, is stored.
    const QRect g = geometry();
    settings_.left = g.x();
    settings_.top = g.y();
    settings_.width = g.width();
    settings_.height = g.height();
    settings_.treeShown = treeAction_->isChecked();
    // A hidden tree reports width 0, so the width saved when it was hidden stays.
    if (sTreeView->isVisibleTo(this))
        settings_.treeWidth = Splitter1->sizes().value(0);
    settings_.homePath = toStd(homePath_);
    const QModelIndex selected = sTreeView->currentIndex();
    settings_.crntPath = toStd(currentFolder_);
    // The row of the tree's current node among its siblings; 0 when there is none.
    settings_.crntPathIndex = selected.isValid() ? selected.row() : 0;
    writeAtHide(*profile_, settings_);
    // PNode keeps the folder shown at the hide for the next show to return to.
    PNode = currentFolder_;
}

void TFrm_LView::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Shows from the window system, such as restoring from minimised, change nothing.
    if (event->spontaneous())
        return;
    // The first show follows the settings read at creation, so it rereads nothing.
    if (FirstOpenFlg) {
        FirstOpenFlg = false;
    } else {
        rereadAtShow(*profile_, settings_);
        homePath_ = qs(settings_.homePath);
        int left = settings_.left;
        int screensWidth = 0;
        for (const QScreen* s : QGuiApplication::screens())
            screensWidth += s->geometry().width();
        // Screens 1920 and 1280 wide give 3200: a stored left of 4000 with width 500 becomes 2700.
        if (left > screensWidth)
            left = std::max(screensWidth - settings_.width, 0);
        setGeometry(left, settings_.top, settings_.width, settings_.height);
        if (!PNode.isEmpty() && PNode != currentFolder_)
            selectTreeIndexFor(PNode);
        applyColumnWidths();
    }
    // Runs on every show and sets the position anew, so a stored left and top only choose the
    // screen.
    centreOnWorkArea();
    // Every opening hands its folder to the location fields, as re-selecting it would: the fields may
    // have been changed while the window was away, or the window was made anew (its creation tells
    // nobody), and what it shows must be what the fields say.
    if (!currentFolder_.isEmpty())
        pushPath(currentFolder_);
}

namespace {

QMargins frameMarginsOf(const QWidget* w) {
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    // Frame (0, 0, 802 x 630) around geometry (1, 30, 800 x 599) gives margins 1, 30, 1, 1.
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

} // namespace

void TFrm_LView::centreOnWorkArea() {
    // The screen under the window's top-left corner, else the primary one.
    QScreen* screen = QGuiApplication::screenAt(geometry().topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect wa = screen->availableGeometry();
    // The window manager's title bar and borders lie outside the window. A window not yet shown has
    // none so far: another of the program's windows tells how large they will be.
    QMargins frame = frameMarginsOf(this);
    // Stops at the first window that gives non-zero margins; with none found the frame stays zero.
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (!frame.isNull())
            break;
        if (other != this && other->isVisible())
            frame = frameMarginsOf(other);
    }
    // Title bar and bottom edge both on the screen: a stored size larger than the work area shrinks.
    const QSize room(wa.width() - frame.left() - frame.right(), wa.height() - frame.top() - frame.bottom());
    // Work area 1920 x 1040 and margins 1, 30, 1, 1 leave room 1918 x 1009; a stored 2000 x 1200
    // shrinks to that, and nothing goes below the 400 x 300 minimum.
    const QSize size = this->size().boundedTo(room).expandedTo(minimumSize());
    const int outerWidth = size.width() + frame.left() + frame.right();
    const int outerHeight = size.height() + frame.top() + frame.bottom();
    // A window still larger than the work area is pinned to its left and top edges, keeping the
    // title bar reachable.
    const int left = std::max(wa.x() + (wa.width() - outerWidth) / 2, wa.x());
    const int top = std::max(wa.y() + (wa.height() - outerHeight) / 2, wa.y());
    // The window itself goes inside its frame (a position given without the frame in every case: Qt
    // would read one given by move() as the frame's only while the window system has not made it yet).
    setGeometry(left + frame.left(), top + frame.top(), size.width(), size.height());
}

void TFrm_LView::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // Minimising is a hide of the window system's; only a real hide or close saves.
    if (!event->spontaneous())
        saveSettings();
}

void TFrm_LView::closeEvent(QCloseEvent* event) {
    // Every close is accepted; with delete-on-close the window is then destroyed.
    event->accept();
}

bool TFrm_LView::eventFilter(QObject* watched, QEvent* event) {
    // The file-system models follow the disk on their own, but a change they missed (a network share,
    // a file system without notifications) shows after these gestures.
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Asked through the watched object: the views may already be gone while the window is torn down.
        auto* tree = qobject_cast<QTreeView*>(watched->parent());
        if (tree && tree == sTreeView && watched == tree->viewport()) {
            refreshTree();
        } else if (watched == scbPath->lineEdit()) {
            // Reloading through the path box toggles the list: a list with entries is emptied, an
            // empty one is filled again from the current folder.
            const bool listHadEntries = sListView->entryCount() > 0;
            refreshTree();
            if (listHadEntries) {
                sListView->clear();
            } else {
                sListView->setFolder(currentFolder_);
                applyColumnWidths();
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrm_LView::refreshTree() {
    // The current folder is kept because setRoot moves the tree back to the root.
    const QString keep = currentFolder_;
    auto* fresh = new QFileSystemModel(this);
    fresh->setFilter(treeFs_->filter());
    fresh->setReadOnly(true);
    fresh->setIconProvider(iconProvider_.get());
    QFileSystemModel* old = treeFs_;
    treeFs_ = fresh;
    // The proxy is switched to the new model before the old one is deleted, so it never refers to
    // a deleted model.
    treeModel_->setSourceModel(fresh);
    delete old;
    setRoot(rootValue_);
    // When the kept folder is the root, setRoot has already selected it.
    if (keep != rootFolder_)
        selectTreeIndexFor(keep);
}

} // namespace darvick::browser
