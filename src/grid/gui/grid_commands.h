#pragma once
// The window side of the expansion grid: TrnsGridExecute (the expansion on a worker thread, with
// progress, stop and the enabling of the window's commands), the layout and level-copy choices, the
// split position button, the grid view's clicks, and the CSV exports. The window is reached only through
// GridHost, so tests can supply a small window of their own.

#include "grid/grid.h"
#include "ui/main_controls.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class QAction;
class QProgressBar;
class QTableView;
class QWidget;

namespace darvick::ui {
class PauseGate;
}

namespace darvick::gridgui {

class GridTableModel;

class GridHost {
public:
    virtual ~GridHost() = default;
    // The main window, the parent of dialogs.
    virtual QWidget* hostWindow() = 0;
    // The window's controls and commands; a control the host lacks is null and left alone.
    virtual const ui::MainControls& controls() const = 0;
    virtual const ui::MainActions& actions() const = 0;
    // Status bar panel 1, repainted at once.
    virtual void setStatusText(const QString& text) = 0;
    virtual QProgressBar* progressBar() = 0;
    virtual void setStatusPanel0Width(int width) = 0;
    // Stop_Flg: set on the window's thread, read by the running expansion.
    virtual std::atomic<bool>& stopFlag() = 0;
    // Held while the stop question is open; none: the expansion never waits.
    virtual const ui::PauseGate* pauseGate() const { return nullptr; }
    virtual void setOperationRunning(bool running) = 0;
    virtual const SearchResult& searchResult() const = 0;
    virtual bool lyCpyFlg() const = 0;
    virtual int locNum() const = 0;
    // RadioGroup2's item index.
    virtual int layoutIndex() const = 0;
    virtual int cDpi() const = 0;
    // A size in screen pixels in the window's own units.
    virtual int px(int screenPixels) const = 0;
    virtual QString datPath() const = 0;
    virtual void setDatPath(const QString& folder) = 0;
    // The save dialog; "" when cancelled.
    virtual QString saveFileName(const QString& filter, const QString& defaultSuffix,
                                 const QString& folder) = 0;
    virtual void showError(const QString& text) = 0;
    // SelCpyFlg, which level copy keeps; every expansion clears it.
    virtual void setSelCpyFlg(bool on) = 0;
};

// Selected grid cells in grid coordinates: data rows top..bottom (1-based), the focused cell's column.
struct GridSelection {
    int top = 0, bottom = 0, column = 0;
};

class GridCommands : public QObject {
    Q_OBJECT
public:
    explicit GridCommands(GridHost& host, QObject* parent = nullptr);
    ~GridCommands() override;

    // The grid the window shows (its address never changes), and the layout it was built in (ExMode).
    const Grid& grid() const { return grid_; }
    int exMode() const { return exMode_; }
    bool running() const { return expanding_; }
    // Ends a running expansion at once (the window is closing): stop requested, worker joined.
    void abandon();
    GridTableModel* model() const { return model_; }

    std::optional<GridSelection> selection() const;
    std::string cellText(int col, int row) const;

    void TrnsGridExecute();
    void RadioGroup2Click();
    void CheckBox9Click();
    void Button11Click();
    void GridSaveExecute();
    void GridSaveWDExecute();
    void JvStringGrid1Click();
    void JvStringGrid1DblClick();
    // A new walk is replacing the search list: the grid forgets it (ClearGridCells, link list cleared).
    void searchListReplaced();
    // The same, only when the list the grid was built from is no longer the window's list (a walk that
    // refused to start leaves the grid as it was).
    void searchListMayHaveChanged();

signals:
    // A click on a header cell (row 0) of column col: level copy.
    void JvStringGrid1FixedCellClick(int col, int row);
    // The expansion finished (stopped or not) and the window is enabled again.
    void expansionFinished(bool stopped);

private:
    struct Shared;
    void finish();
    void showProgress();
    void save(bool withDates);
    void enableAfter();
    // The areas disabled while an expansion runs (Panel10, Panel16).
    std::array<QWidget*, 2> areas() const;
    QTableView* view() const;

    GridHost& host_;
    GridTableModel* model_;
    Grid grid_;
    int exMode_ = 0;
    // What identifies the list the grid refers to: its length and where its first path lies.
    std::size_t listSize_ = 0;
    const char* listFirst_ = nullptr;
    bool expanding_ = false;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    QTimer progressTimer_;
    unsigned hideGeneration_ = 0;
};

} // namespace darvick::gridgui
