#pragma once
// Every message box and save dialog of the main window goes through here, so that tests can answer
// them without a modal loop. Other windows may use the same functions.

#include <QString>
#include <functional>

class QWidget;

namespace darvick::ui {

enum class MessageKind { Information, Warning, Error, Question };
enum class Reply { Ok, Yes, No, Closed };

// A plain message with OK (Information), a warning or an error box.
void showMessage(QWidget* parent, MessageKind kind, const QString& text);
// A question with Yes and No; defaultYes preselects Yes. Closed when dismissed without an answer.
Reply ask(QWidget* parent, const QString& text, bool defaultYes);

struct SaveDialogRequest {
    QString folder;   // where the dialog opens; empty for the platform's default
    QString filter;   // "*.txt(utf8) (*.txt);;*.*(全て) (*)"
    QString suffix;   // appended when the typed name has none
    QString fileName; // offered name
};
// The chosen file, or empty after a cancel.
QString askSaveFileName(QWidget* parent, const SaveDialogRequest& request);

// The error detail for a chosen save target that exists but is no ordinary file (a named pipe, a device,
// a socket), or empty when it may be written. Such a target must be refused before anything opens it:
// opening a pipe that nobody reads would hold the window until a reader comes.
QString specialTargetText(const QString& file);

// Opens a finished document with the program the desktop associates with it; false when no program
// could be started for it.
bool openDocument(const QString& path, QWidget* parent = nullptr);

// Where a save dialog with no folder of its own starts: the user's documents folder, else the home
// folder (never the working folder the program was started from).
QString documentsFolder();

// Replaces the boxes above while set (tests). The hook gets the kind and text and returns the reply;
// for save dialogs kind is Question and text the folder the dialog would open in, and the hook's
// saveName() answer is used.
struct MessageHook {
    std::function<Reply(MessageKind, const QString&)> message;
    std::function<QString(const SaveDialogRequest&)> saveName;
    std::function<void(const QString&)> openDocument; // tests must not start the desktop's programs
};
void setMessageHook(MessageHook hook);

} // namespace darvick::ui
