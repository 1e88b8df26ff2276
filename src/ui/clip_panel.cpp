/*
 * Sizes its one content widget to the panel, but never below the content's own minimum, so a
 * shrunken panel clips it. The panel itself claims no minimum size.
 */
#include "ui/clip_panel.h"

#include <QResizeEvent>

namespace darvick::ui {

ClipPanel::ClipPanel(QWidget* parent) : QWidget(parent) {}

void ClipPanel::setContent(QWidget* content) {
    content_ = content;
    content_->setParent(this);
    content_->move(0, 0);
}

QSize ClipPanel::sizeHint() const {
    return content_ ? content_->sizeHint() : QWidget::sizeHint();
}

QSize ClipPanel::minimumSizeHint() const {
    return {0, 0};
}

void ClipPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) {
        QSize min = content_->minimumSizeHint();
        // For example, a content minimum of 300×200 in a 250×400 panel gives content of 300×400.
        content_->setGeometry(0, 0, std::max(width(), min.width()), std::max(height(), min.height()));
    }
    emit resized();
}

} // namespace darvick::ui
