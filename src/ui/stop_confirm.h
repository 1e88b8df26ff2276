#pragma once
// The stop confirmation TOKRightDlg: modeless, on top, reused for every operation. Its OK is the only
// place that sets the stop request. While it is open the running operation is held at its next stop
// test; either answer, or closing it, lets the operation go on to see the answer.

#include "ui/pause_gate.h"

#include <QDialog>
#include <atomic>

namespace darvick::ui {

class TOKRightDlg : public QDialog {
    Q_OBJECT
public:
    TOKRightDlg(std::atomic<bool>& stopFlag, PauseGate& pause, QWidget* parent = nullptr);

    // Shows it centred on the screen without waiting for an answer.
    void showModeless();

signals:
    // OK was pressed and the stop request is set.
    void stopConfirmed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void OKBtnClick();
    void CancelBtnClick();

    std::atomic<bool>& stopFlag_;
    PauseGate& pause_;
};

} // namespace darvick::ui
