#pragma once
// An area whose content keeps at least its minimum size: when the area is made smaller (a splitter
// moved, a collapse) the content is clipped at the bottom and right instead of squeezed together.

#include <QWidget>

namespace darvick::ui {

class ClipPanel : public QWidget {
    Q_OBJECT
public:
    explicit ClipPanel(QWidget* parent = nullptr);
    // The panel takes ownership of content.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_ = nullptr;
};

} // namespace darvick::ui
