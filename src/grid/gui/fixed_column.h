#pragma once
// The grid's fixed column: a view of column 0 (the row numbers) laid over the left edge of the grid, so
// that it stays in view while the grid scrolls sideways. It shares the grid's model and selection, follows
// its vertical scrolling, row height, column 0 width, colours and fonts, and passes its clicks, double
// clicks, header clicks and pop-up requests on as the grid's own.

#include <QTableView>

namespace darvick::gridgui {

// A header click only raises the header's sectionClicked: it selects no column, and a drag across
// headers selects nothing.
void keepHeaderClicksFromSelecting(QTableView* view);

class FixedColumn : public QTableView {
    Q_OBJECT
public:
    // grid must have its model set; the overlay is its child and lives as long as it does.
    explicit FixedColumn(QTableView* grid);

    // Lays the overlay over column 0 again (after the grid's size, headers or column 0 changed).
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showOnlyFirstColumn();

    QTableView* grid_;
    int rowHeight_ = -1; // the grid's row height last given to this view
};

} // namespace darvick::gridgui
