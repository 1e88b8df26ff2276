#pragma once
// TFrmSplush: the borderless start-up picture, 360 x 220, shown while the windows are made.

#include <QPixmap>
#include <QWidget>

namespace darvick::app {

class TFrmSplush : public QWidget {
    Q_OBJECT
public:
    // Applies the stored theme before it shows, found by the same data folder rule as the window.
    explicit TFrmSplush(const QString& programFolder);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

} // namespace darvick::app
