/*
 * Binds the grid commands to the real window. WindowGridHost answers GridHost by forwarding to
 * ui::WindowHost and its run state. GridWiring owns that host and one GridCommands as a child of
 * the window, and wireGridCommands connects the window's actions and controls to the commands. The
 * run state receives the address of the commands' grid and, after each expansion, its layout.
 */
#include "grid/gui/grid_wiring.h"

#include "grid/gui/grid_commands.h"
#include "ui/close_watch.h"
#include "ui/messages.h"
#include "ui/radio_group.h"
#include "ui/window_host.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

namespace darvick::gridgui {

namespace {

// Each call forwards to the window or its run state. stopFlag and pauseGate hand out references
// into the run state, which the worker uses for the whole run.
class WindowGridHost : public GridHost {
public:
    explicit WindowGridHost(ui::WindowHost& w) : w_(w) {}

    QWidget* hostWindow() override { return w_.hostWindow(); }
    const ui::MainControls& controls() const override { return w_.controls(); }
    const ui::MainActions& actions() const override { return w_.actions(); }
    void setStatusText(const QString& text) override { w_.setStatusText(text); }
    QProgressBar* progressBar() override { return w_.progressBar(); }
    void setStatusPanel0Width(int width) override { w_.setStatusPanel0Width(width); }
    std::atomic<bool>& stopFlag() override { return w_.runState().stopFlag; }
    const ui::PauseGate* pauseGate() const override { return &w_.runState().pause; }
    void setOperationRunning(bool running) override { w_.runState().operationRunning = running; }
    const SearchResult& searchResult() const override { return w_.runState().search; }
    bool lyCpyFlg() const override { return w_.runState().lyCpyFlg; }
    int locNum() const override { return w_.runState().locNum; }
    int layoutIndex() const override { return w_.controls().RadioGroup2->itemIndex(); }
    int cDpi() const override { return w_.runState().cDpi; }
    int px(int screenPixels) const override { return w_.px(screenPixels); }
    QString datPath() const override { return w_.runState().datPath; }
    void setDatPath(const QString& folder) override { w_.runState().datPath = folder; }
    QString saveFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override {
        ui::SaveDialogRequest request;
        request.folder = folder;
        request.filter = filter;
        request.suffix = defaultSuffix;
        return ui::askSaveFileName(w_.hostWindow(), request);
    }
    // Every GridCommands call here comes from save, so each message appears under a fixed
    // save-failure first line.
    void showError(const QString& text) override {
        ui::showMessage(w_.hostWindow(), ui::MessageKind::Error, "ファイルを保存できませんでした\n" + text);
    }
    void setSelCpyFlg(bool on) override { w_.runState().selCpyFlg = on; }

private:
    ui::WindowHost& w_;
};

// Owns the host and the commands; a running expansion is ended when the window closes, before the run
// state it reads goes away.
class GridWiring : public QObject {
public:
    // host_ is declared before commands_, so it is built first and destroyed last. commands_ is
    // built with a reference to it, and its destructor, which abandons a run, can still reach it.
    // The CloseWatch, a child of this object, abandons a run when the window closes.
    explicit GridWiring(ui::WindowHost& w) : QObject(w.hostWindow()), host_(w), commands_(host_, this) {
        commands_.setObjectName("GridCommands");
        new ui::CloseWatch(
            *w.hostWindow(), [this] { commands_.abandon(); }, this);
    }
    GridCommands& commands() { return commands_; }

private:
    WindowGridHost host_;
    GridCommands commands_;
};

} // namespace

GridCommands* wireGridCommands(ui::WindowHost& w) {
    // The wiring has the window as its parent, so it and the returned pointer live as long as the
    // window.
    auto* wiring = new GridWiring(w);
    GridCommands* g = &wiring->commands();
    ui::RunState& st = w.runState();
    // grid_ never changes address, so this pointer stays valid across expansions.
    st.grid = &g->grid();
    QObject::connect(w.actions().TrnsGrid, &QAction::triggered, g, &GridCommands::TrnsGridExecute);
    QObject::connect(w.actions().GridSave, &QAction::triggered, g, &GridCommands::GridSaveExecute);
    QObject::connect(w.actions().GridSaveWD, &QAction::triggered, g, &GridCommands::GridSaveWDExecute);
    QObject::connect(w.controls().RadioGroup2, &ui::RadioGroup::clicked, g, &GridCommands::RadioGroup2Click);
    QObject::connect(w.controls().CheckBox9, &QAbstractButton::clicked, g, &GridCommands::CheckBox9Click);
    QObject::connect(w.controls().Button11, &QPushButton::clicked, g, &GridCommands::Button11Click);
    // A walk empties the count field and then replaces the search list the grid reads; on the command
    // itself the walk's own handler runs first, before anything is painted again.
    QObject::connect(w.controls().Edit5, &QLineEdit::textChanged, g, [g](const QString& text) {
        if (text.isEmpty())
            g->searchListReplaced();
    });
    QObject::connect(w.actions().BrowsTree, &QAction::triggered, g, &GridCommands::searchListMayHaveChanged);
    // The run state's exMode is updated after every expansion, stopped or not.
    QObject::connect(g, &GridCommands::expansionFinished, w.hostWindow(),
                     [&w, g] { w.runState().exMode = g->exMode(); });
    return g;
}

} // namespace darvick::gridgui
