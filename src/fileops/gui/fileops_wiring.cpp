#include "fileops/gui/fileops_wiring.h"

#include "app/DarvickMain.h"
#include "explore/gui/search_conditions.h"
#include "explore/gui/tree_walk.h"
#include "fileops/gui/file_commands.h"
#include "grid/gui/grid_commands.h"
#include "grid/gui/grid_model.h"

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

// The main window as the file commands see it. The grid belongs to the grid commands, found when a
// command runs so that the order in which the subsystems are wired does not matter.
class WindowFileOps final : public QObject, public FileCommandHost {
public:
    explicit WindowFileOps(TFrmNomvar& w) : QObject(&w), w_(w), commands_(*this) {
        setObjectName(QStringLiteral("FileOpsCommands"));
        // The fields may be edited (or rewritten by the folder browser) once the list is there; the copy
        // asks about the folders the list was walked from.
        if (ui::TreeWalkCommand* walk = w.treeWalk())
            connect(walk, &ui::TreeWalkCommand::walkStarted, this, [this] {
                walkedFields_ = {fieldText("ComboBox5"), fieldText("Edit3")};
            });
    }
    FileCommands& commands() { return commands_; }

    QWidget* hostWindow() override { return &w_; }
    int activeTab() const override {
        auto* pages = w_.control<QTabWidget>(QStringLiteral("PageControl2"));
        if (!pages)
            return 0;
        return pages->currentIndex() == 0 ? 1 : pages->currentIndex() == 1 ? 2 : 0;
    }
    const PathList& searchList() const override { return w_.runState().search.paths; }
    std::optional<std::size_t> searchSelection() const override {
        auto* list = w_.control<QListView>(QStringLiteral("JvListBox1"));
        if (!list || !list->selectionModel())
            return std::nullopt;
        const QModelIndexList rows = list->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return std::nullopt;
        return static_cast<std::size_t>(rows.front().row());
    }
    std::optional<GridSelectionRange> gridSelection() const override {
        const gridgui::GridCommands* g = gridCommands();
        if (!g)
            return std::nullopt;
        auto s = g->selection();
        if (!s)
            return std::nullopt;
        return GridSelectionRange{s->top, s->bottom, s->column};
    }
    std::string gridCell(int col, int row) const override {
        const gridgui::GridCommands* g = gridCommands();
        return g ? g->cellText(col, row) : std::string();
    }
    void setStatus(const QString& text) override { w_.setStatusText(text); }
    void setSearchPathFields(const SearchPathFields& fields) override {
        const QString path = QFile::decodeName(fields.path.c_str());
        if (auto* combo = w_.control<QComboBox>(QStringLiteral("ComboBox5")))
            combo->setEditText(path);
        // The same split as a path typed by the user; it leaves the fields alone for a missing path.
        if (w_.searchConditions())
            w_.searchConditions()->splitLocation(path);
    }

    const Grid& grid() const override {
        const gridgui::GridCommands* g = gridCommands();
        return g ? g->grid() : empty_;
    }
    const SearchResult& searchResult() const override { return w_.runState().search; }
    bool LyCpyFlg() const override { return w_.runState().lyCpyFlg; }
    bool SelCpyFlg() const override { return w_.runState().selCpyFlg; }
    void setSelCpyFlg(bool on) override { w_.runState().selCpyFlg = on; }
    void selectGridRange(int col, int top, int bottom) override {
        auto* view = w_.control<QTableView>(QStringLiteral("JvStringGrid1"));
        if (!view || !view->model() || !view->selectionModel() || top < 1 || bottom < top)
            return;
        QAbstractItemModel* model = view->model();
        if (bottom > model->rowCount() || col < 0 || col >= model->columnCount())
            return;
        QModelIndex first = model->index(top - 1, col);
        QItemSelection range(first, model->index(bottom - 1, col));
        view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        view->selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
    }
    LevelCopyOptions levelCopyOptions() const override {
        const auto fields = walkedFields_
                                ? *walkedFields_
                                : std::pair<QString, QString>{fieldText("ComboBox5"), fieldText("Edit3")};
        auto checked = [this](const char* name) {
            auto* box = w_.control<QCheckBox>(QString::fromLatin1(name));
            return box && box->isChecked();
        };
        auto* date = w_.control<QDateEdit>(QStringLiteral("DateTimePicker1"));
        auto* time = w_.control<QTimeEdit>(QStringLiteral("DateTimePicker2"));
        return levelCopyOptionsFrom(fields.first, fields.second, checked("CheckBox10"), checked("CheckBox11"),
                                    date ? date->date() : QDate::currentDate(),
                                    time ? time->time() : QTime::currentTime());
    }
    std::string Dst_Path() const override { return QFile::encodeName(w_.runState().dstPath).toStdString(); }
    void setDst_Path(const std::string& path) override {
        w_.runState().dstPath = QFile::decodeName(path.c_str());
    }

private:
    gridgui::GridCommands* gridCommands() const { return w_.findChild<gridgui::GridCommands*>(); }
    QString fieldText(const char* name) const {
        if (auto* combo = w_.control<QComboBox>(QString::fromLatin1(name)))
            return combo->currentText();
        auto* edit = w_.control<QLineEdit>(QString::fromLatin1(name));
        return edit ? edit->text() : QString();
    }

    TFrmNomvar& w_;
    FileCommands commands_;
    Grid empty_;
    // ComboBox5 and Edit3 as they stood when the last walk started; none before the first walk.
    std::optional<std::pair<QString, QString>> walkedFields_;
};

// CheckBox10Click / CheckBox11Click: the source stamps and the fixed stamp exclude each other.
void exclusive(QCheckBox* mine, QCheckBox* other) {
    QObject::connect(mine, &QCheckBox::toggled, other, [other](bool on) {
        if (on)
            other->setChecked(false);
    });
}

} // namespace

void wireFileOps(TFrmNomvar& w) {
    auto* ops = new WindowFileOps(w);
    FileCommands& c = ops->commands();
    if (QAction* a = w.action(QStringLiteral("FPropertySet")))
        QObject::connect(a, &QAction::triggered, ops, [&c] { c.FPropertySetExecute(); });
    if (QAction* a = w.action(QStringLiteral("OpenWith")))
        QObject::connect(a, &QAction::triggered, ops, [&c] { c.OpenWithExecute(); });
    if (QAction* a = w.action(QStringLiteral("TreePathSet")))
        QObject::connect(a, &QAction::triggered, ops, [&c] { c.TreePathSetExecute(); });
    if (auto* view = w.control<QTableView>(QStringLiteral("JvStringGrid1")))
        QObject::connect(view->horizontalHeader(), &QHeaderView::sectionClicked, ops,
                         [&c](int col) { c.JvStringGrid1FixedCellClick(col, 0); });
    auto* box10 = w.control<QCheckBox>(QStringLiteral("CheckBox10"));
    auto* box11 = w.control<QCheckBox>(QStringLiteral("CheckBox11"));
    if (box10 && box11) {
        exclusive(box10, box11);
        exclusive(box11, box10);
    }
}

} // namespace darvick::fileops
