#include "ui/messages.h"

#include "platform/output_file.h"
#include "ui/desktop_open.h"
#include "ui/japanese.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>

namespace darvick::ui {
namespace {

MessageHook& hook() {
    static MessageHook h;
    return h;
}

// The endings a filter text names: "Excel ブック (*.xlsx);;Web ページ (*.html)" gives xlsx, html.
QStringList filterSuffixes(const QString& filter) {
    QStringList out;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    for (auto it = pattern.globalMatch(filter); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// A Yes/No box that tells a dismissal from an answer. Qt's own box takes "No" as its escape button
// when none is given and reports Escape and the title bar's close as a click on it, so a question whose
// "No" changes something would be answered by closing it.
class QuestionBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool dismissed() const { return dismissed_; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            close();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!clickedButton())
            dismissed_ = true;
        QMessageBox::closeEvent(event);
    }

private:
    bool dismissed_ = false;
};

} // namespace

void setMessageHook(MessageHook h) {
    hook() = std::move(h);
}

void showMessage(QWidget* parent, MessageKind kind, const QString& shownText) {
    const QString text = withJapaneseErrorLeads(shownText);
    if (hook().message) {
        hook().message(kind, text);
        return;
    }
    QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                             : kind == MessageKind::Warning ? QMessageBox::Warning
                                                            : QMessageBox::NoIcon;
    QMessageBox box(icon, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok, parent);
    box.exec();
}

Reply ask(QWidget* parent, const QString& text, bool defaultYes) {
    if (hook().message)
        return hook().message(MessageKind::Question, text);
    QuestionBox box(QMessageBox::Question, QString::fromUtf8(kApplicationTitle), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    box.exec();
    if (box.dismissed())
        return Reply::Closed;
    // Anything but a click on one of the two buttons is no answer.
    QAbstractButton* clicked = box.clickedButton();
    if (clicked && clicked == box.button(QMessageBox::Yes))
        return Reply::Yes;
    if (clicked && clicked == box.button(QMessageBox::No))
        return Reply::No;
    return Reply::Closed;
}

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString askSaveFileName(QWidget* parent, const SaveDialogRequest& asked) {
    SaveDialogRequest request = asked;
    // The dialog would otherwise open wherever the program happened to be started from.
    if (request.folder.isEmpty() || !QFileInfo(request.folder).isDir())
        request.folder = documentsFolder();
    if (hook().saveName)
        return hook().saveName(request);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Replacing an existing file is what the user chose by naming it; no second question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDirectory(request.folder);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.suffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // Where the types offered end differently (a workbook or a web page), the name follows the type
    // picked, unless the user has typed an ending of their own.
    const QStringList suffixes = filterSuffixes(request.filter);
    if (suffixes.size() > 1)
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, suffixes](const QString& f) {
                const QStringList picked = filterSuffixes(f);
                if (picked.isEmpty())
                    return;
                dialog.setDefaultSuffix(picked.first());
                const QStringList chosen = dialog.selectedFiles();
                if (chosen.isEmpty())
                    return;
                const QFileInfo name(chosen.first());
                if (suffixes.contains(name.suffix(), Qt::CaseInsensitive) && name.suffix() != picked.first())
                    dialog.selectFile(name.completeBaseName() + "." + picked.first());
            });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString specialTargetText(const QString& file) {
    const QByteArray bytes = file.toUtf8();
    if (!isSpecialFile(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        return {};
    return QStringLiteral("「%1」は通常のファイルではありません").arg(file);
}

bool openDocument(const QString& path, QWidget* parent) {
    if (hook().openDocument) {
        hook().openDocument(path);
        return true;
    }
    return openWithDesktop(path, parent);
}

} // namespace darvick::ui
