#pragma once
// The questions, messages, folder picker and shell opening the file commands use. The program uses
// the Qt implementation; tests answer with a script so that a whole command runs unattended.

#include <QString>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace darvick::fileops {

enum class Answer { Yes, No, Cancel };

class FileOpsPrompts {
public:
    virtual ~FileOpsPrompts() = default;
    // A question box; withCancel adds the third button.
    virtual Answer ask(QWidget* parent, const QString& text, bool withCancel, Answer preset) = 0;
    virtual void message(QWidget* parent, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& text) = 0;
    // An error the system reported (a file that can't be read).
    virtual void error(QWidget* parent, const QString& text) = 0;
    // The destination picker of level copy; nullopt when cancelled.
    virtual std::optional<std::string> pickFolder(QWidget* parent, const std::string& start) = 0;
    // Hands path to the program the desktop associates with it; false when that can't be started.
    virtual bool open(const std::string& path) = 0;
};

std::unique_ptr<FileOpsPrompts> makeQtPrompts();

// Message texts keep the line breaks as written ("\r\n"); a label shows "\n" alone.
QString displayText(QString text);

} // namespace darvick::fileops
