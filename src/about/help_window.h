#pragma once
// The program's help: HTML pages in the resources shown in a help window of the program, with a
// contents page and a keyword index page. One window serves every help command.

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace darvick::about {

inline constexpr const char* kHelpContentsPage = "contents.html";
inline constexpr const char* kHelpIndexPage = "keywords.html";

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    void showPage(const QString& page);
    QString currentPage() const;
    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

// The help window, made on first use and kept for the run.
HelpWindow* helpWindow();

// The commands Hcontents and Action1, and a jump to one topic page.
void showHelpContents();
void showHelpIndex();
void showHelpTopic(const QString& page);

// Every page the help holds (resource paths such as ":/help/contents.html").
QStringList helpPages();

} // namespace darvick::about
