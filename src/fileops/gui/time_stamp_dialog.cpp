/*
 * A dialog that shows one file's access, modification and creation stamps, with a date and a time
 * picker for each, a common stamp that sets all three, and an option to match the modification
 * time to an image's shooting date. fill must run first: it stores the path and the old stamps
 * that the buttons use, optionally loads the pickers, and then either runs the dialog modally or,
 * in batch mode, shows it and clicks Button1 itself. Button1Click builds a StampRequest from the
 * checked boxes, applies it, and reports the result through the statusText signal and the prompts.
 * The cancel button and Escape write the stamps that fill read back to the file.
 */
#include "fileops/gui/time_stamp_dialog.h"

#include "fileops/time_stamp.h"
#include "platform/dir_listing.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <cerrno>
#include <cstring>
#include <optional>

namespace darvick::fileops {
namespace {

// Stamps are shown in local time: the seconds go through toLocal.
QDate dateOf(FileTime t) {
    LocalDateTime l = toLocal(t.sec);
    return {l.year, l.month, l.day};
}

QTime timeOf(FileTime t) {
    LocalDateTime l = toLocal(t.sec);
    // Nanoseconds become milliseconds by integer division, so 123456789 ns shows as 123 ms.
    return {l.hour, l.minute, l.second, t.nsec / 1000000};
}

// The reverse of dateOf and timeOf: the picked local date and time, milliseconds included, go to
// localStamp.
FileTime stampOf(const QDateEdit* date, const QTimeEdit* time) {
    QDate d = date->date();
    QTime t = time->time();
    return localStamp(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateEdit* datePicker(QWidget* parent, const char* name) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    edit->setCalendarPopup(true);
    return edit;
}

QTimeEdit* timePicker(QWidget* parent, const char* name) {
    auto* edit = new QTimeEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("H:mm:ss"));
    return edit;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

TFrmFPrprty::TFrmFPrprty(FileOpsPrompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    setObjectName(QStringLiteral("TFrmFPrprty"));
    setWindowTitle(QStringLiteral("ファイルプロパティ"));

    auto* Label3 = new QLabel(QStringLiteral("File Name:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label1->setWordWrap(true);

    CheckBox1 = checkBox(this, "CheckBox1", QStringLiteral("アクセス日時："));
    DateTimePicker1 = datePicker(this, "DateTimePicker1");
    DateTimePicker2 = timePicker(this, "DateTimePicker2");
    CheckBox2 = checkBox(this, "CheckBox2", QStringLiteral("更新日時："));
    DateTimePicker3 = datePicker(this, "DateTimePicker3");
    DateTimePicker4 = timePicker(this, "DateTimePicker4");
    CheckBox3 = checkBox(this, "CheckBox3", QStringLiteral("作成日時："));
    DateTimePicker5 = datePicker(this, "DateTimePicker5");
    DateTimePicker6 = timePicker(this, "DateTimePicker6");
    CheckBox4 = checkBox(this, "CheckBox4", QStringLiteral("共通日時："));
    DateTimePicker7 = datePicker(this, "DateTimePicker7");
    DateTimePicker8 = timePicker(this, "DateTimePicker8");

    // When creation times cannot be set, the whole creation row is disabled, and the common
    // stamp's tooltip says it reaches only access and modification.
    if (!kCreationTimeSettable) {
        // The pickers still show the birth time the file system reports; only changing it is impossible.
        const QString hint = QStringLiteral("このシステムでは作成日時を変更できません（表示のみ）");
        for (QWidget* w : {static_cast<QWidget*>(CheckBox3), static_cast<QWidget*>(DateTimePicker5),
                           static_cast<QWidget*>(DateTimePicker6)}) {
            w->setEnabled(false);
            w->setToolTip(hint);
        }
        CheckBox4->setToolTip(
            QStringLiteral("アクセス日時と更新日時に設定します（作成日時は変更できません）"));
    }
    // The common stamp's two pickers take the tooltip base and text colours.
    for (QWidget* picker : {static_cast<QWidget*>(DateTimePicker7), static_cast<QWidget*>(DateTimePicker8)}) {
        QPalette pal = picker->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
        pal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
        picker->setPalette(pal);
    }

    auto* Label2 = new QLabel(QStringLiteral(" チェックした項目の日時設定を実行します "), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    CheckBox5 = checkBox(this, "CheckBox5",
                         QStringLiteral("イメージファイル：\u3000更新日時を取得した撮影日時と一致させる"));
    CheckBox5->setToolTip(QStringLiteral("撮影日時が取得できたファイルに有効\r\n(png,jpg,jpeg,bmp,gif)"));

    Button1 = new QPushButton(QStringLiteral("日時変更"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    BitBtn2 = new QPushButton(QStringLiteral("キャンセル"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("閉じる"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    // With autoDefault off, none of the three buttons becomes the Enter key's default.
    for (QPushButton* b : {Button1, BitBtn2, BitBtn3})
        b->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(Label1, 0, 1, 1, 2);
    grid->addWidget(CheckBox1, 1, 0);
    grid->addWidget(DateTimePicker1, 1, 1);
    grid->addWidget(DateTimePicker2, 1, 2);
    grid->addWidget(CheckBox2, 2, 0);
    grid->addWidget(DateTimePicker3, 2, 1);
    grid->addWidget(DateTimePicker4, 2, 2);
    grid->addWidget(CheckBox3, 3, 0);
    grid->addWidget(DateTimePicker5, 3, 1);
    grid->addWidget(DateTimePicker6, 3, 2);
    grid->addWidget(CheckBox4, 4, 0);
    grid->addWidget(DateTimePicker7, 4, 1);
    grid->addWidget(DateTimePicker8, 4, 2);
    grid->addWidget(Label2, 5, 0, 1, 3);
    grid->addWidget(CheckBox5, 6, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addStretch();
    outer->addLayout(buttons);

    // The client area opens at its designed size; the whole window, frame included, never gets
    // smaller than 400 x 270 (made good once the frame is known, at the first show).
    setMinimumSize(kClientSize);
    resize(kClientSize);

    // The three single-stamp boxes share one handler.
    connect(CheckBox1, &QCheckBox::toggled, this, &TFrmFPrprty::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TFrmFPrprty::CheckBox1Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TFrmFPrprty::CheckBox1Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TFrmFPrprty::CheckBox4Click);
    connect(Button1, &QPushButton::clicked, this, &TFrmFPrprty::Button1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrmFPrprty::BitBtn2Click);
    // Closing leaves the file as it is; unlike BitBtn2, nothing is written back.
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::close);
}

// Checking any single-stamp box clears the common one; unchecking does nothing.
void TFrmFPrprty::CheckBox1Click(bool checked) {
    if (checked)
        CheckBox4->setChecked(false);
}

// Checking the common box clears the three single ones. Their toggled(false) reaches
// CheckBox1Click, which ignores false, so the handlers cannot loop.
void TFrmFPrprty::CheckBox4Click(bool checked) {
    if (!checked)
        return;
    CheckBox1->setChecked(false);
    CheckBox2->setChecked(false);
    CheckBox3->setChecked(false);
}

// Errors go to the parent window when there is one, otherwise to this dialog. The text is an
// optional lead line, the system's text for the error number, and the path, each separated by
// "\r\n"; displayText later turns those into "\n".
void TFrmFPrprty::showError(int error, const QString& lead) {
    prompts_.error(parentWidget() ? parentWidget() : this,
                   (lead.isEmpty() ? QString() : lead + QStringLiteral("\r\n")) +
                       QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral("\r\n") +
                       QString::fromUtf8(path_));
}

void TFrmFPrprty::showCreation(const std::optional<FileTime>& created) {
    // A time the file system does not keep is shown blank rather than as some made-up date: the
    // pickers then stand at their least value, which the blank text stands for.
    creationKnown_ = created.has_value();
    const QString blank = creationKnown_ ? QString() : QStringLiteral(" ");
    // The special-value text is shown only while a picker stands at its minimum, so clearing it
    // when the time is known lets a real date at the minimum show as itself.
    DateTimePicker5->setSpecialValueText(blank);
    DateTimePicker6->setSpecialValueText(blank);
    if (creationKnown_) {
        DateTimePicker5->setDate(dateOf(*created));
        DateTimePicker6->setTime(timeOf(*created));
    } else {
        DateTimePicker5->setDate(DateTimePicker5->minimumDate());
        DateTimePicker6->setTime(DateTimePicker6->minimumTime());
    }
}

// Changed with shotMissing gives "タイムスタンプを変更しました（撮影日時は取得できませんでした） -- " followed by the path. Both
// failure kinds share kStampFailedText.
QString stampStatusText(const StampOutcome& outcome, const std::string& path) {
    using Result = StampOutcome::Result;
    QString text;
    switch (outcome.result) {
    case Result::Changed:
        text = outcome.shotMissing
                   ? QStringLiteral("タイムスタンプを変更しました（撮影日時は取得できませんでした）")
                   : QStringLiteral("タイムスタンプを変更しました");
        break;
    case Result::Unchanged:
        text = outcome.shotMissing
                   ? QStringLiteral("撮影日時が取得できないため、タイムスタンプは変更していません")
               : outcome.shotNotLater
                   ? QStringLiteral("更新日時が撮影日時より前のため、タイムスタンプは変更していません")
                   : QStringLiteral("タイムスタンプは変更していません");
        break;
    case Result::ReadFailed:
    case Result::WriteFailed:
        text = QString::fromUtf8(kStampFailedText);
        break;
    }
    return text + QStringLiteral(" -- ") + QString::fromUtf8(path);
}

// errno is cleared before reading, so a stale value is not reported; a failure that leaves errno
// at zero is reported as ENOENT. The result is false only when the attributes cannot be read, and
// true after a modal run whether it was accepted or not.
bool TFrmFPrprty::fill(const std::string& path, int k, bool batch) {
    emit statusText(QString());
    path_ = path;
    batch_ = batch;
    errno = 0;
    auto attrs = attributes(path);
    if (!attrs) {
        showError(errno ? errno : ENOENT);
        return false;
    }
    Label1->setText(QString::fromUtf8(path));
    Old_ADateTime = attrs->accessed;
    Old_MDateTime = attrs->modified;
    // Only a birth time is a creation time; another stamp standing in for it would be shown as one.
    const std::optional<FileTime> birth =
        attrs->born ? std::optional<FileTime>(attrs->created) : std::nullopt;
    // The stored creation stamp is whatever the file system reported, birth time or not, so
    // Button1 and BitBtn2 write back the same value that was read.
    Old_CDateTime = attrs->created;
    // With a nonzero k the pickers keep their last values, so the same settings are applied to
    // each later file.
    if (k == 0) {
        DateTimePicker1->setDate(dateOf(Old_ADateTime));
        DateTimePicker2->setTime(timeOf(Old_ADateTime));
        DateTimePicker3->setDate(dateOf(Old_MDateTime));
        DateTimePicker4->setTime(timeOf(Old_MDateTime));
        showCreation(birth);
        FileTime now = currentTime();
        DateTimePicker7->setDate(dateOf(now));
        DateTimePicker8->setTime(timeOf(now));
    }
    if (!batch) {
        exec();
        return true;
    }
    // show before the click so that Button1Click's accept has a visible dialog to close.
    show();
    // The apply runs to its end before the click returns, so there is nothing to wait for.
    Button1->click();
    return true;
}

bool TFrmFPrprty::anyKindChecked() const {
    return CheckBox1->isChecked() || CheckBox2->isChecked() || CheckBox3->isChecked() ||
           CheckBox4->isChecked() || CheckBox5->isChecked();
}

// The common stamp, when checked, fills all three fields and the single boxes are not read;
// unchecked fields keep StampRequest's defaults.
StampRequest TFrmFPrprty::request() const {
    StampRequest r;
    if (CheckBox4->isChecked()) {
        const FileTime x = stampOf(DateTimePicker7, DateTimePicker8);
        r.created = r.modified = r.accessed = x;
    } else {
        if (CheckBox1->isChecked())
            r.accessed = stampOf(DateTimePicker1, DateTimePicker2);
        if (CheckBox2->isChecked())
            r.modified = stampOf(DateTimePicker3, DateTimePicker4);
        // A creation time the file system does not keep is left as it is.
        if (CheckBox3->isChecked() && creationKnown_)
            r.created = stampOf(DateTimePicker5, DateTimePicker6);
    }
    r.fromShootingDate = CheckBox5->isChecked();
    return r;
}

// With nothing checked, it only shows a message and applies nothing.
void TFrmFPrprty::Button1Click() {
    if (!anyKindChecked()) {
        prompts_.message(this, QStringLiteral("変更する日時にチェックを入れてください"));
        return;
    }
    Button1->setEnabled(false);
    // The old stamps go in as created, modified, accessed, the order FileStamps takes.
    lastOutcome_ = applyStamps(path_, FileStamps{Old_CDateTime, Old_MDateTime, Old_ADateTime}, request());
    emit statusText(stampStatusText(lastOutcome_, path_));
    // A read failure returns before accept, so the dialog stays open; in batch mode the failure is
    // reported only through statusText and lastOutcome_.
    if (lastOutcome_.result == StampOutcome::Result::ReadFailed) {
        // The file went away or became unreadable since the dialog was filled; it stays open.
        if (!batch_)
            showError(lastOutcome_.error);
        Button1->setEnabled(true);
        return;
    }
    // A write failure is still followed by accept, so the dialog closes after the error has been
    // shown.
    if (lastOutcome_.result == StampOutcome::Result::WriteFailed && !batch_)
        showError(lastOutcome_.error, QString::fromUtf8(kStampFailedText));
    Button1->setEnabled(true);
    accept();
}

// Writes back the three stamps that fill read, then rejects the dialog.
void TFrmFPrprty::BitBtn2Click() {
    SetFileTimeStamp(path_, Old_CDateTime, Old_MDateTime, Old_ADateTime);
    reject();
}

// The frame is the outer size minus the client size. With a frame of 16 x 39, a 400 x 270 window
// needs a client of at least 384 x 231, raised to kClientSize where that is larger. The window is
// only resized when that minimum changes.
void TFrmFPrprty::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize least = (kLeastWindowSize - frame).expandedTo(kClientSize);
    if (least != minimumSize()) {
        setMinimumSize(least);
        resize(size().expandedTo(least));
    }
}

// Any other key, including Escape with a modifier, goes to QDialog, where Escape rejects without
// restoring anything.
void TFrmFPrprty::keyPressEvent(QKeyEvent* event) {
    // Escape is the cancel button, as its label promises: the old stamps go back.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BitBtn2Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace darvick::fileops
