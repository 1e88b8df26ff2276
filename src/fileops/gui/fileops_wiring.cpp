/*
 * Adapts the main window to FileCommandHost and connects the file commands to its menu actions,
 * the grid header and the two copy-stamp check boxes. WindowFileOps is a QObject parented to the
 * host window, and it owns the FileCommands it hands itself to, so wireFileOps creates it with new
 * and leaves its deletion to that parent. Each host query reads the window's controls, the grid
 * commands or the run state at the moment it is called. The only state it keeps is the pair of
 * location fields captured when a walk starts, which levelCopyOptions uses in place of the live
 * fields.
 */
#include "fileops/gui/fileops_wiring.h"

#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"
#include "fileops/gui/file_commands.h"
#include "grid/gui/grid_commands.h"
#include "grid/gui/grid_model.h"
#include "ui/window_host.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <optional>
#include <utility>

namespace darvick::fileops {
namespace {

// The main window as the file commands see it; the grid belongs to the grid commands.
class WindowFileOps final : public QObject, public FileCommandHost {
public:
    // Holds references to the window, the conditions area and the grid commands, so all three must
    // outlive this object; the walk is only used here to connect its walkStarted signal.
    WindowFileOps(ui::WindowHost& w, ui::SearchConditionsArea& conditions, ui::TreeWalkCommand& walk,
                  const gridgui::GridCommands& grid)
        : QObject(w.hostWindow()), w_(w), conditions_(conditions), grid_(grid), commands_(*this) {
        setObjectName(QStringLiteral("FileOpsCommands"));
        // The fields may be edited (or rewritten by the folder browser) once the list is there; the copy
        // asks about the folders the list was walked from.
        connect(&walk, &ui::TreeWalkCommand::walkStarted, this, [this] { walkedFields_ = locationFields(); });
    }
    FileCommands& commands() { return commands_; }

    QWidget* hostWindow() override { return w_.hostWindow(); }
    // Maps page index 0 to 1 (search tab) and 1 to 2 (grid tab); any other index, including -1
    // when the control has no page, gives 0.
    int activeTab() const override {
        auto* pages = w_.controls().PageControl2;
        return pages->currentIndex() == 0 ? 1 : pages->currentIndex() == 1 ? 2 : 0;
    }
    const PathList& searchList() const override { return w_.runState().search.paths; }
    // Only the first selected row is reported; a list without a selection model, or with nothing
    // selected, gives nullopt.
    std::optional<std::size_t> searchSelection() const override {
        auto* list = w_.controls().JvListBox1;
        if (!list->selectionModel())
            return std::nullopt;
        const QModelIndexList rows = list->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return std::nullopt;
        return static_cast<std::size_t>(rows.front().row());
    }
    // Copies the grid commands' selection field by field into GridSelectionRange; no selection
    // stays nullopt.
    std::optional<GridSelectionRange> gridSelection() const override {
        auto s = grid_.selection();
        if (!s)
            return std::nullopt;
        return GridSelectionRange{s->top, s->bottom, s->column};
    }
    std::string gridCell(int col, int row) const override { return grid_.cellText(col, row); }
    void setStatus(const QString& text) override { w_.setStatusText(text); }
    // Only fields.path is used: splitLocation derives the name and parent fields from it, so
    // fields.name and fields.parent are not read here.
    void setSearchPathFields(const SearchPathFields& fields) override {
        const QString path = QFile::decodeName(fields.path.c_str());
        w_.controls().ComboBox5->setEditText(path);
        // The same split as a path typed by the user; it leaves the fields alone for a missing path.
        conditions_.splitLocation(path);
    }

    const Grid& grid() const override { return grid_.grid(); }
    const SearchResult& searchResult() const override { return w_.runState().search; }
    bool LyCpyFlg() const override { return w_.runState().lyCpyFlg; }
    bool SelCpyFlg() const override { return w_.runState().selCpyFlg; }
    void setSelCpyFlg(bool on) override { w_.runState().selCpyFlg = on; }
    // top and bottom are 1-based data rows, so model row = row - 1: col 2, top 3, bottom 5 selects
    // model rows 2..4 of column 2. A range outside the model, or bottom above top, is ignored. The
    // current index is moved first with NoUpdate so the focus lands on the range's first cell,
    // then ClearAndSelect replaces any earlier selection.
    void selectGridRange(int col, int top, int bottom) override {
        auto* view = w_.controls().JvStringGrid1;
        if (!view->model() || !view->selectionModel() || top < 1 || bottom < top)
            return;
        QAbstractItemModel* model = view->model();
        if (bottom > model->rowCount() || col < 0 || col >= model->columnCount())
            return;
        QModelIndex first = model->index(top - 1, col);
        QItemSelection range(first, model->index(bottom - 1, col));
        view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        view->selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
    }
    // The location fields are the ones captured at the last walk start when there is one,
    // otherwise the live ones; the stamp check boxes and pickers are always read live.
    LevelCopyOptions levelCopyOptions() const override {
        const auto fields = walkedFields_ ? *walkedFields_ : locationFields();
        const ui::MainControls& c = w_.controls();
        return levelCopyOptionsFrom(fields.first, fields.second, c.CheckBox10->isChecked(),
                                    c.CheckBox11->isChecked(), c.DateTimePicker1->date(),
                                    c.DateTimePicker2->time());
    }
    // The destination is kept as a QString in the run state and crosses this interface in the
    // local file-name encoding; setDst_Path decodes it back the same way.
    std::string Dst_Path() const override { return QFile::encodeName(w_.runState().dstPath).toStdString(); }
    void setDst_Path(const std::string& path) override {
        w_.runState().dstPath = QFile::decodeName(path.c_str());
    }

private:
    // The path field (ComboBox5) and the parent folder field (Edit3).
    std::pair<QString, QString> locationFields() const {
        return {w_.controls().ComboBox5->currentText(), w_.controls().Edit3->text()};
    }

    ui::WindowHost& w_;
    ui::SearchConditionsArea& conditions_;
    const gridgui::GridCommands& grid_;
    // Declared after w_, conditions_ and grid_, so those references are already bound when
    // FileCommands is constructed with *this; moving it above them would hand over a host whose
    // references are not yet set.
    FileCommands commands_;
    // ComboBox5 and Edit3 as they stood when the last walk started; none before the first walk.
    std::optional<std::pair<QString, QString>> walkedFields_;
};

// CheckBox10Click / CheckBox11Click: the source stamps and the fixed stamp exclude each other.
void exclusive(QCheckBox* mine, QCheckBox* other) {
    // Only turning a box on clears the other; turning one off does nothing, so both may be off at
    // once. The other box's resulting toggled(false) is ignored, so the pair cannot loop. Using
    // other as the context object ends the connection when that box is destroyed.
    QObject::connect(mine, &QCheckBox::toggled, other, [other](bool on) {
        if (on)
            other->setChecked(false);
    });
}

} // namespace

void wireFileOps(ui::WindowHost& w, ui::SearchConditionsArea& conditions, ui::TreeWalkCommand& walk,
                 const gridgui::GridCommands& grid) {
    // The host window parents ops and deletes it. Every connection below uses ops as its context,
    // so the lambdas, which capture c (a member of ops) by reference, are disconnected when ops is
    // destroyed.
    auto* ops = new WindowFileOps(w, conditions, walk, grid);
    FileCommands& c = ops->commands();
    const ui::MainActions& a = w.actions();
    QObject::connect(a.FPropertySet, &QAction::triggered, ops, [&c] { c.FPropertySetExecute(); });
    QObject::connect(a.OpenWith, &QAction::triggered, ops, [&c] { c.OpenWithExecute(); });
    QObject::connect(a.TreePathSet, &QAction::triggered, ops, [&c] { c.TreePathSetExecute(); });
    // A header section click reports only the column; row 0 stands for the header row.
    QObject::connect(w.controls().JvStringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, ops,
                     [&c](int col) { c.JvStringGrid1FixedCellClick(col, 0); });
    // Wired in both directions, so each box clears the other.
    exclusive(w.controls().CheckBox10, w.controls().CheckBox11);
    exclusive(w.controls().CheckBox11, w.controls().CheckBox10);
}

} // namespace darvick::fileops
