/*
 * Shows the HTML help held in the :/help resources in one top-level window. helpWindow keeps that
 * window in a QPointer, so it is created on first use and again only after it has been destroyed.
 * showHelpTopic loads a page into it and brings it to the front. The back and forward actions
 * follow the browser's history signals, and the window title follows each page's title.
 */
#include "about/help_window.h"

#include "ui/fonts.h"
#include "ui/themes.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

// Both the window and helpPages call this, so :/help resolves whichever of them runs first.
static void initHelpResources() {
    Q_INIT_RESOURCE(help);
}

namespace darvick::about {

// Has no parent but is flagged Qt::Window, so it opens as a separate top-level window.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
    initHelpResources();
    setObjectName("HelpWindow");
    // The help never keeps the program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QString::fromUtf8("Darvick ヘルプ"));
    setFont(ui::uiFont(10));
    resize(760, 600);

    auto* bar = new QToolBar(this);
    bar->setObjectName("helpToolBar");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* contents = bar->addAction(QString::fromUtf8("目次"));
    QAction* index = bar->addAction(QString::fromUtf8("キーワード"));
    bar->addSeparator();
    QAction* back = bar->addAction(QString::fromUtf8("戻る"));
    QAction* forward = bar->addAction(QString::fromUtf8("進む"));
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);
    back->setEnabled(false);
    forward->setEnabled(false);

    browser_->setObjectName("helpBrowser");
    // Relative links within a page are looked up in :/help.
    browser_->setSearchPaths({QStringLiteral(":/help")});
    // Pages of the help stay here; web and mail links go to the desktop's programs.
    browser_->setOpenExternalLinks(true);
    connect(contents, &QAction::triggered, this, [this] { showPage(kHelpContentsPage); });
    connect(index, &QAction::triggered, this, [this] { showPage(kHelpIndexPage); });
    connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // A page without a title gets the plain title rather than one ending in " - ".
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QString::fromUtf8("Darvick ヘルプ")
                                       : QString::fromUtf8("Darvick ヘルプ - ") + title);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(browser_);
}

// page is a file name relative to qrc:/help/, e.g. "contents.html".
void HelpWindow::showPage(const QString& page) {
    browser_->setSource(QUrl(QStringLiteral("qrc:/help/") + page));
}

QString HelpWindow::currentPage() const {
    // Gives only the file name, without the qrc:/help/ prefix.
    return browser_->source().fileName();
}

HelpWindow* helpWindow() {
    // The QPointer becomes null when the window is deleted, so the next call makes a fresh one.
    // Closing without deleting only hides the window.
    static QPointer<HelpWindow> window;
    if (!window)
        window = new HelpWindow;
    return window;
}

void showHelpTopic(const QString& page) {
    HelpWindow* w = helpWindow();
    w->showPage(page);
    w->show();
    w->raise();
    w->activateWindow();
}

void showHelpContents() {
    showHelpTopic(QString::fromLatin1(kHelpContentsPage));
}

void showHelpIndex() {
    showHelpTopic(QString::fromLatin1(kHelpIndexPage));
}

// Lists the *.html entries directly in :/help as full resource paths.
QStringList helpPages() {
    initHelpResources();
    QStringList pages;
    for (const QString& name : QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")}))
        pages << QStringLiteral(":/help/") + name;
    return pages;
}

} // namespace darvick::about
