/*
 * The Qt implementation of FileOpsPrompts, plus the line-break conversion every shown text passes
 * through. Two-button questions go through the window's own ui::ask, while three-button ones build
 * a QMessageBox; plain, warning and error messages all go to ui::showMessage with the matching
 * kind. Paths cross the interface as std::string in the local file-name encoding and are converted
 * with QFile's encodeName and decodeName. The folder picker is Qt's non-native directory dialog,
 * and open checks that the path still exists before handing it to the desktop opener.
 */
#include "fileops/gui/prompts.h"

#include "platform/dir_listing.h"
#include "ui/desktop_open.h"
#include "ui/japanese.h"
#include "ui/messages.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace darvick::fileops {
namespace {

// Turns the preset answer into the default button; a value outside the three enumerators falls
// past the switch and gives No.
QMessageBox::StandardButton buttonOf(Answer a) {
    switch (a) {
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    }
    return QMessageBox::No;
}

class QtPrompts final : public FileOpsPrompts {
public:
    // Without Cancel, only a Yes preset makes Yes the default, and the reply can only be Yes or
    // No. With Cancel, any result other than Yes or No, such as closing the box, counts as Cancel.
    Answer ask(QWidget* parent, const QString& text, bool withCancel, Answer preset) override {
        if (!withCancel) {
            // The window's own question box, so that its tests answer this one too.
            ui::Reply r = ui::ask(parent, displayText(text), preset == Answer::Yes);
            return r == ui::Reply::Yes ? Answer::Yes : Answer::No;
        }
        QMessageBox box(QMessageBox::Question, QString::fromUtf8(ui::kApplicationTitle), displayText(text),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
        box.setDefaultButton(buttonOf(preset));
        switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
        }
    }
    void message(QWidget* parent, const QString& text) override {
        ui::showMessage(parent, ui::MessageKind::Information, displayText(text));
    }
    void warning(QWidget* parent, const QString& text) override {
        ui::showMessage(parent, ui::MessageKind::Warning, displayText(text));
    }
    void error(QWidget* parent, const QString& text) override {
        ui::showMessage(parent, ui::MessageKind::Error, displayText(text));
    }
    // The start folder is decoded from the local encoding. A rejected dialog or an empty selection
    // gives nullopt; otherwise the first selected folder is encoded back.
    std::optional<std::string> pickFolder(QWidget* parent, const std::string& start) override {
        QFileDialog dialog(parent, QStringLiteral("【コピー先のフォルダーを選択します】"),
                           QFile::decodeName(start.c_str()));
        // Qt's own dialog, so that the label texts below are shown on every desktop.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("コピー先フォルダー"));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("適用"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
    }
    // Returns false without calling the opener when the path no longer exists; otherwise it
    // returns whatever the desktop opener reports.
    bool open(const std::string& path) override {
        // A vanished entry is caught here, before an opener is asked to find a program for it.
        if (!exists(path))
            return false;
        return ui::openWithDesktop(QFile::decodeName(path.c_str()));
    }
};

} // namespace

std::unique_ptr<FileOpsPrompts> makeQtPrompts() {
    return std::make_unique<QtPrompts>();
}

// text is taken by value, and every "\r\n" pair becomes "\n", so "a\r\nb" becomes "a\nb"; a lone
// "\r" or "\n" is left as it is.
QString displayText(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace darvick::fileops
