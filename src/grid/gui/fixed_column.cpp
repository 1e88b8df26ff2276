#include "grid/gui/fixed_column.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace darvick::gridgui {

namespace {

// The row numbers cannot be picked, which Qt would draw greyed out; they read as the grid's text
// unless the whole grid is disabled.
class FixedCellLook : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->widget && option->widget->isEnabled()) {
            option->state |= QStyle::State_Enabled;
            option->palette.setCurrentColorGroup(option->widget->isActiveWindow() ? QPalette::Active
                                                                                  : QPalette::Inactive);
        }
    }
};

} // namespace

void keepHeaderClicksFromSelecting(QTableView* view) {
    // The view selects a column when its header is pressed and widens that while the mouse moves on:
    // here a header click belongs to level copy alone.
    QObject::disconnect(view->horizontalHeader(), &QHeaderView::sectionPressed, view, nullptr);
    QObject::disconnect(view->horizontalHeader(), &QHeaderView::sectionEntered, view, nullptr);
}

FixedColumn::FixedColumn(QTableView* grid) : QTableView(grid), grid_(grid) {
    setObjectName("JvStringGrid1FixedColumn");
    setModel(grid->model());
    setSelectionModel(grid->selectionModel());
    setSelectionMode(grid->selectionMode());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // A click on it gives the grid the keyboard, as a click on the grid's own cells does.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(grid);
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(grid->verticalScrollMode());
    setContextMenuPolicy(Qt::CustomContextMenu);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    keepHeaderClicksFromSelecting(this);
    setItemDelegate(new FixedCellLook(this));
    // Scrolled sideways by pixels, the grid can bring every part of a cell out from under the overlay.
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->viewport()->stackUnder(this);

    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(), &QScrollBar::setValue);
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        if (section == 0)
            follow();
    });
    connect(grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, &FixedColumn::follow);
    connect(model(), &QAbstractItemModel::modelReset, this, [this] {
        showOnlyFirstColumn();
        follow();
    });
    connect(model(), &QAbstractItemModel::columnsInserted, this, &FixedColumn::showOnlyFirstColumn);

    connect(this, &QTableView::doubleClicked, grid, &QTableView::doubleClicked);
    connect(this, &QTableView::clicked, grid, &QTableView::clicked);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, grid->horizontalHeader(),
            &QHeaderView::sectionClicked);
    connect(this, &QWidget::customContextMenuRequested, grid, [this](const QPoint& at) {
        emit grid_->customContextMenuRequested(grid_->viewport()->mapFromGlobal(viewport()->mapToGlobal(at)));
    });

    for (QObject* o :
         {static_cast<QObject*>(grid), static_cast<QObject*>(grid->horizontalHeader()),
          static_cast<QObject*>(grid->verticalHeader()), static_cast<QObject*>(grid->viewport())})
        o->installEventFilter(this);
    showOnlyFirstColumn();
    follow();
}

void FixedColumn::showOnlyFirstColumn() {
    if (!model())
        return;
    for (int c = 0; c < model()->columnCount(); ++c)
        setColumnHidden(c, c != 0);
}

void FixedColumn::follow() {
    // The model goes first when the window is torn down.
    const bool any = model() && model()->columnCount() > 0;
    setVisible(any);
    if (!any)
        return;
    // Setting it walks every row's section even when it is unchanged (a million rows take milliseconds,
    // and this runs on every move of the grid); the header may also bound it to another value.
    if (const int rowHeight = grid_->verticalHeader()->defaultSectionSize(); rowHeight != rowHeight_) {
        rowHeight_ = rowHeight;
        verticalHeader()->setDefaultSectionSize(rowHeight);
    }
    horizontalHeader()->setVisible(!grid_->horizontalHeader()->isHidden());
    horizontalHeader()->setFont(grid_->horizontalHeader()->font());
    horizontalHeader()->setPalette(grid_->horizontalHeader()->palette());
    horizontalHeader()->setFixedHeight(grid_->horizontalHeader()->height());
    setColumnWidth(0, grid_->columnWidth(0));
    // Over the grid's own column 0: from the viewport's left edge, the header row included.
    const QRect cells = grid_->viewport()->geometry();
    const int header = grid_->horizontalHeader()->isHidden() ? 0 : grid_->horizontalHeader()->height();
    setGeometry(cells.left(), cells.top() - header, grid_->columnWidth(0), cells.height() + header);
    verticalScrollBar()->setValue(grid_->verticalScrollBar()->value());
}

bool FixedColumn::eventFilter(QObject* watched, QEvent* event) {
    // A grid being destroyed is no table any more: there is nothing left to follow.
    if (!qobject_cast<QTableView*>(static_cast<QObject*>(grid_)))
        return QTableView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::LayoutRequest:
        follow();
        break;
    default:
        break;
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace darvick::gridgui
