#include "ui/stop_confirm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace darvick::ui {

TOKRightDlg::TOKRightDlg(std::atomic<bool>& stopFlag, PauseGate& pause, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                          Qt::WindowCloseButtonHint),
      stopFlag_(stopFlag), pause_(pause) {
    setObjectName("OKRightDlg");
    setWindowTitle("処理中止確認");
    setModal(false);
    auto* text = new QLabel("処理を中止する場合は\u3000ＯＫ\u3000ボタンを\n続行する場合は\u3000キャンセル"
                            "\u3000ボタンを\n押して下さい。",
                            this);
    text->setObjectName("Memo1");
    text->setAutoFillBackground(true);
    QPalette pal = text->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    pal.setColor(QPalette::WindowText, Qt::red);
    text->setPalette(pal);
    text->setFrameShape(QFrame::StyledPanel);
    text->setMargin(6);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKBtn");
    ok->setDefault(true);
    ok->setAutoDefault(true);
    auto* cancel = new QPushButton("ｷｬﾝｾﾙ", this);
    cancel->setObjectName("CancelBtn");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* row = new QHBoxLayout(this);
    row->addWidget(text, 1);
    row->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TOKRightDlg::OKBtnClick);
    // Escape rejects the dialog, which is the cancel button's answer.
    connect(cancel, &QPushButton::clicked, this, &TOKRightDlg::CancelBtnClick);
    connect(this, &QDialog::rejected, this, [this] { hide(); });
    setMinimumSize(378, 109);
    adjustSize();
}

void TOKRightDlg::showModeless() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    pause_.hold();
    show();
    raise();
    activateWindow();
}

void TOKRightDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Every way out of the question ends with a hide; minimising is the window system's and holds on.
    if (!event->spontaneous())
        pause_.release();
}

void TOKRightDlg::OKBtnClick() {
    // The request is set before the worker is let go, so it finds it at the test it waits in.
    stopFlag_.store(true);
    hide();
    emit stopConfirmed();
}

void TOKRightDlg::CancelBtnClick() {
    hide();
}

} // namespace darvick::ui
