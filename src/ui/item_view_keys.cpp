/*
 * Attaches an event filter to an item view that takes Copy and plain Enter before the view sees
 * them, and turns the view's selection into tab-separated text. The filter object is a child of
 * the view, so it is destroyed together with the view.
 */
#include "ui/item_view_keys.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <climits>

namespace darvick::ui {
namespace {

class ItemViewKeys : public QObject {
public:
    ItemViewKeys(QAbstractItemView* view, std::function<void()> open)
        : QObject(view), open_(std::move(open)) {
        view->installEventFilter(this);
    }

protected:
    // Only key presses on the view itself are handled here; every other event passes through
    // unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* view = static_cast<QAbstractItemView*>(parent());
        if (watched != view || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            // The view's own copy takes the current cell alone.
            if (QString text = selectedCellsText(*view); !text.isEmpty())
                QGuiApplication::clipboard()->setText(text);
            // The key is consumed even when nothing is copied, so the view's own copy never runs.
            return true;
        }
        // Keypad Enter counts as plain Enter; with Shift, Ctrl or Alt held, the key goes on to the
        // view.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (view->currentIndex().isValid() && open_)
                open_();
            // Swallowed even when there is no current entry or no callback.
            return true;
        }
        return false;
    }

private:
    std::function<void()> open_;
};

} // namespace

void installItemViewKeys(QAbstractItemView* view, std::function<void()> open) {
    new ItemViewKeys(view, std::move(open));
}

QString selectedCellsText(const QAbstractItemView& view) {
    const QItemSelectionModel* selection = view.selectionModel();
    const QAbstractItemModel* model = view.model();
    if (!selection || !model)
        return {};
    // These are sentinels: any range lowers top and left and raises bottom and right, so a bottom
    // still at -1 means the selection had no range.
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const QItemSelectionRange& r : selection->selection()) {
        top = std::min(top, r.top());
        left = std::min(left, r.left());
        bottom = std::max(bottom, r.bottom());
        right = std::max(right, r.right());
    }
    if (bottom < 0)
        return {};
    QString text;
    // The bounding block of all ranges is copied, including cells inside it that are not selected:
    // single cells at row 1 column 2 and at row 3 column 0 give rows 1 to 3 by columns 0 to 2,
    // nine cells in all.
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
            if (col > left)
                text += u'\t';
            text += model->index(row, col).data(Qt::DisplayRole).toString();
        }
        // No line feed follows the last row.
        if (row < bottom)
            text += u'\n';
    }
    return text;
}

} // namespace darvick::ui
