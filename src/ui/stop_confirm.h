#pragma once
// The stop confirmation TOKRightDlg: modeless, on top, reused for every operation. Its OK is the only
// place that sets the stop request.

#include <QDialog>
#include <atomic>

namespace darvick::ui {

class TOKRightDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOKRightDlg(std::atomic<bool>& stopFlag, QWidget* parent = nullptr);

    // Shows it centred on the screen without waiting for an answer.
    void showModeless();

signals:
    // OK was pressed and the stop request is set.
    void stopConfirmed();

private:
    void OKBtnClick();
    void CancelBtnClick();

    std::atomic<bool>& stopFlag_;
};

} // namespace darvick::ui
