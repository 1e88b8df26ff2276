#pragma once
// The folder browser window: a folder tree, the entries of the current folder and a path combo, kept
// in step, from which the user picks the search location. The window only announces the picked entry
// (entryPicked); the main window writes it into its location fields. Its placement, tree, view style,
// column widths, home folder and last folder live in the sections "Window02" and "sListView".

#include "browser/browser_settings.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

class QAbstractItemModel;
class QAbstractItemView;
class QAction;
class QActionGroup;
class QComboBox;
class QFileIconProvider;
class QFileSystemModel;
class QLabel;
class QListView;
class QModelIndex;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QTreeView;

namespace darvick::browser {

class RootedFolderModel;

// The entry list `sListView`: the entries of one folder in one of four views, over one file-system
// model. Large icons, small icons and list use an icon view, details a table with columns.
class EntryListView : public QWidget {
    Q_OBJECT
public:
    explicit EntryListView(QFileSystemModel* model, QWidget* parent = nullptr);

    // Shows the entries of path (read again when it is the folder shown).
    void setFolder(const QString& path);
    QString folder() const { return folder_; }
    // Shows no entries until the next setFolder; the folder is kept.
    void clear();

    // 0 large icons, 1 small icons, 2 list, 3 details; other numbers show details.
    void setViewStyle(int style);
    bool isDetails() const;

    int columnCount() const;
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);

    // The entry under the selection (its full path), and whether it is a folder; empty when none.
    QString selectedPath() const;
    bool selectedIsFolder() const;
    int entryCount() const;

    QTreeView* detailsView() const { return details_; }
    QAbstractItemView* activeView() const;

signals:
    void entryPressed(const QString& path, bool isFolder);
    void entryClicked(const QString& path, bool isFolder);
    void entryActivated(const QString& path, bool isFolder);
    void emptyAreaDoubleClicked();
    // A mouse button went down where no entry is.
    void emptyAreaPressed();
    void focusEntered();
    void focusLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wire(QAbstractItemView* view);
    QModelIndex selectedIndex() const;

    QFileSystemModel* model_;
    QStackedWidget* stack_;
    QListView* icons_;
    QTreeView* details_;
    QString folder_;
    QAbstractItemModel* blank_;
};

class TFrm_LView : public QMainWindow {
    Q_OBJECT
public:
    // `profile` is the program's settings file and must outlive the window; without one the window
    // keeps its settings in memory. The window is built hidden; show() opens it.
    explicit TFrm_LView(ProfileStore* profile = nullptr, QWidget* parent = nullptr);
    ~TFrm_LView() override;

    // Sets the root of the three views; false (views unchanged) when the value names no folder.
    bool setRoot(const QString& value);
    QString rootValue() const { return rootValue_; }
    QString rootFolder() const { return rootFolder_; }
    QString currentFolder() const { return currentFolder_; }
    QString homePath() const { return homePath_; }

    // Selects a folder at or below the root in all views; false when it is not there.
    bool navigateTo(const QString& path);
    void goUp();
    void setViewStyle(int style);
    void setTreeShown(bool shown);
    void makeCurrentFolderHome();
    // "ブラウズ": the picked folder becomes the root of the views; the home folder stays.
    void browseForRoot();

    const BrowserSettings& settings() const { return settings_; }
    QString statusText() const;
    bool upButtonEnabled() const;

    // Applies the remembered widths to the list when it qualifies, and remembers its widths.
    void applyColumnWidths();
    void rememberColumnWidths();

    // Writes both settings sections now (as every hide does).
    void saveSettings();

signals:
    // The user (or the browser itself, moving the tree's selection) picked an entry. The receiver sets
    // the name field, then the path field, then the parent field, so that the parent stays as given.
    void entryPicked(const QString& name, const QString& path, const QString& parent);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildToolbar();
    void applyCreationSettings();
    void reopenWalk(const QString& path);
    void onTreeCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void onComboActivated(const QString& text);
    void refreshComboItems();
    void updateUpButton();
    void pushPath(const QString& path);
    void showFileInStatus(const QString& path);
    void selectTreeIndexFor(const QString& path);
    // The tree read again from its top node, the selected folder kept where it still exists.
    void refreshTree();
    void centreOnWorkArea();
    QString displayNameOf(const QString& path) const;
    QModelIndex treeIndexFor(const QString& path) const;

    ProfileStore* profile_;
    std::unique_ptr<MemoryProfile> ownProfile_;
    BrowserSettings settings_;

    bool FirstOpenFlg = true;
    bool SerachingFLg = false;
    bool FirstSearchOver = false;

    QString rootValue_;
    QString rootFolder_;
    QString currentFolder_;
    QString homePath_;
    QString PNode; // path of the tree's selected folder at the last hide

    std::unique_ptr<QFileIconProvider> iconProvider_;
    QFileSystemModel* treeFs_ = nullptr;
    QFileSystemModel* listFs_ = nullptr;
    RootedFolderModel* treeModel_ = nullptr;
    QTreeView* sTreeView = nullptr;
    EntryListView* sListView = nullptr;
    QSplitter* Splitter1 = nullptr;
    QComboBox* scbPath = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QLabel* statusPanel_ = nullptr;
    QActionGroup* viewGroup_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* browseAction_ = nullptr;
    QAction* treeAction_ = nullptr;
    QAction* upAction_ = nullptr;
    QAction* viewActions_[4] = {};
    QAction* homeAction_ = nullptr;
};

} // namespace darvick::browser

using darvick::browser::TFrm_LView;
