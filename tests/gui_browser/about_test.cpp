// The About box and the help: version line, system text, links and their colours, and help pages that
// cover every command and hold no broken link.

#include "about/about_box.h"
#include "about/about_info.h"
#include "about/help_window.h"
#include "support/temp_tree.h"
#include "ui/themes.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

using namespace darvick::about;
using darvick::test::TempTree;

// Each slot ending in _data adds rows, and the slot of the same name runs once per row, reading
// that row's columns with QFETCH.
class AboutTest : public QObject {
    Q_OBJECT

private slots:
    void versions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("four parts in order") << "1.1.8.26" << QString::fromUtf8("バージョン: 1.1.8.26");
        QTest::newRow("three parts") << "1.0.0" << QString::fromUtf8("バージョン: 1.0.0.0");
        QTest::newRow("no version") << "" << QString::fromUtf8("バージョン: 0.0.0.0");
        QTest::newRow("not a version") << "1.x" << QString::fromUtf8("バージョン: 0.0.0.0");
        QTest::newRow("part too large") << "70000.1" << QString::fromUtf8("バージョン: 0.0.0.0");
    }
    void versions() {
        QFETCH(QString, text);
        QFETCH(QString, line);
        // parseVersion feeds versionLine directly, so a row fails if either the parsing or the
        // formatting differs.
        QCOMPARE(versionLine(parseVersion(text)), line);
    }

    // The expected text is the name, then " / " and a label, then CRLF and "Build " plus the
    // kernel string. VERSION is chosen over VERSION_ID when both exist: "12 (bookworm)" wins over
    // "12". Single quotes are stripped, and VERSION_ID serves when it is the only label. BUILD_ID
    // serves when neither exists, and "#" lines are skipped. Backslash-escaped quotes are
    // unescaped. With no label the " / " part is dropped, and an empty file falls back to the name
    // "Linux".
    void systemTexts_data() {
        QTest::addColumn<QString>("osRelease");
        QTest::addColumn<QString>("text");
        QTest::newRow("name and version")
            << "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n"
            << "Debian GNU/Linux / 12 (bookworm)\r\nBuild 6.1.0-18-amd64";
        QTest::newRow("version id only") << "NAME='Fedora Linux'\nVERSION_ID=40\n"
                                         << "Fedora Linux / 40\r\nBuild 6.1.0-18-amd64";
        QTest::newRow("rolling release") << "# comment\nNAME=Arch Linux\nBUILD_ID=rolling\n"
                                         << "Arch Linux / rolling\r\nBuild 6.1.0-18-amd64";
        QTest::newRow("no label") << "NAME=\"Tiny \\\"OS\\\"\"\n"
                                  << "Tiny \"OS\"\r\nBuild 6.1.0-18-amd64";
        QTest::newRow("empty file") << ""
                                    << "Linux\r\nBuild 6.1.0-18-amd64";
    }
    void systemTexts() {
        QFETCH(QString, osRelease);
        QFETCH(QString, text);
        TempTree t;
        // The row is written to a real file so that readOsRelease reads from disk. The kernel
        // string is fixed so only the file content varies between rows.
        const QString path = QString::fromStdString(t.file("os-release", osRelease.toStdString()));
        QCOMPARE(systemText(osValuesFrom(readOsRelease(path), "6.1.0-18-amd64")), text);
    }

    void servicePackFormat() {
        // The five values are given in field order. The expected text has no "SP3": the third and
        // fifth values are joined with a hyphen after "Build".
        OsValues v{"Name", "Label", "5.1", "SP3", "2600"};
        QCOMPARE(systemText(v), QString("Name / Label\r\nBuild 5.1-2600"));
    }

    void makerLinksAndMail() {
        const MakerLinks links = makerLinks();
        // Only the shape of the maker links is checked (an "@" in the mail, an https web address),
        // not their values.
        QVERIFY(links.mail.contains('@'));
        QVERIFY(links.web.startsWith("https://"));
        // mailtoText must produce this exact string, character for character, including the
        // subject and body parameters.
        QCOMPARE(mailtoText("a@b.example"),
                 QString::fromUtf8(
                     "mailto:a@b.example?subject=問合せ(Darvick) &body = プログラムの不具合、要望など"));
    }

    void boxTexts() {
        // The box is made with style number 1. setInformation receives empty fourth and fifth OS
        // values, so the build line below reads "Build 6.1.0" with no hyphen.
        TAboutBox box(1);
        box.setInformation(parseVersion("1.1.8.26"),
                           OsValues{"Debian GNU/Linux", "12 (bookworm)", "6.1.0", {}, {}});
        // This counts calls to the switch callback, so the test can prove that one click makes
        // exactly one call.
        int switches = 0;
        // The first callback gives the button's starting caption. The second receives the current
        // caption and returns the one to show next, here swapping one caption for the other.
        box.setSettingsPlaceSwitch([] { return QString::fromUtf8("個別設定にする"); },
                                   [&](const QString& current) {
                                       ++switches;
                                       return current == QString::fromUtf8("個別設定にする")
                                                  ? QString::fromUtf8("共通設定にする")
                                                  : current;
                                   });
        QList<QUrl> opened;
        // Opened URLs are collected instead of launched, so the test can count opens and inspect
        // them.
        box.setUrlOpener([&](const QUrl& u) { opened << u; });
        box.show();
        // Sizes, fonts and mouse clicks are checked only after the platform has exposed the
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.windowTitle(), QString::fromUtf8("製品バージョン"));
        QCOMPARE(box.size(), QSize(298, 280));
        auto* title = box.findChild<QLabel*>("Label1");
        QCOMPARE(title->text(), QString("Kanorel"));
        // The title label must share Panel1's font, and that font must be 9 points.
        QCOMPARE(title->font(), box.findChild<QWidget*>("Panel1")->font());
        QCOMPARE(title->font().pointSizeF(), 9.0);
        QCOMPARE(box.findChild<QLabel*>("Label2")->text(), QString::fromUtf8("バージョン: 1.1.8.26"));
        QCOMPARE(box.findChild<QLabel*>("stxWindowsVersion")->text(),
                 QString("Debian GNU/Linux / 12 (bookworm)\r\nBuild 6.1.0"));
        auto* button = box.findChild<QPushButton*>("Button1");
        QCOMPARE(button->text(), QString::fromUtf8("個別設定にする"));
        // After the click the button's caption must come from the callback's return value.
        button->click();
        QCOMPARE(switches, 1);
        QCOMPARE(button->text(), QString::fromUtf8("共通設定にする"));

        auto* mail = box.findChild<QLabel*>("Label4");
        auto* web = box.findChild<QLabel*>("Label3");
        // Other buttons open nothing.
        for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
            QTest::mouseClick(mail, b);
            QTest::mouseDClick(web, b);
        }
        // None of the right or middle presses, single or double, on either label opened anything.
        QCOMPARE(opened.size(), 0);
        // A single left click on the mail label opens one URL, and its scheme must be mailto.
        QTest::mouseClick(mail, Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].scheme(), QString("mailto"));
        // A double click is two presses and two releases, and still one mail.
        const QPoint at = mail->rect().center();
        // Raw events are sent so the exact order of a double click is fixed. The release events
        // carry NoButton as the held-button state because no button stays down after a release.
        // The whole sequence must raise the count from 1 to 2 only.
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                               QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, at, mail->mapToGlobal(at), Qt::LeftButton,
                          t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(mail, &e);
        }
        QCOMPARE(opened.size(), 2);
        // A later single click still opens a mail (2 to 3), so the double click left nothing that
        // blocks the next click.
        QTest::mouseClick(mail, Qt::LeftButton);
        QCOMPARE(opened.size(), 3);
        QVERIFY(web->text().startsWith("URL: https://"));
        // A left double click on the web label opens the maker's web address as its last URL.
        QTest::mouseDClick(web, Qt::LeftButton);
        QCOMPARE(opened.last(), QUrl(makerLinks().web));
    }

    // The "dark" style, number 2, is the only one with white text at rest and its own hover
    // colour. Styles 0, 1 and 3 share black at rest and blue on hover.
    void linkColours_data() {
        QTest::addColumn<int>("styleNum");
        QTest::addColumn<QColor>("rest");
        QTest::addColumn<QColor>("hover");
        QTest::newRow("dark") << 2 << QColor(Qt::white) << QColor(0x99, 0xB4, 0xD1);
        QTest::newRow("light") << 1 << QColor(Qt::black) << QColor(Qt::blue);
        QTest::newRow("aurora") << 3 << QColor(Qt::black) << QColor(Qt::blue);
        QTest::newRow("system") << 0 << QColor(Qt::black) << QColor(Qt::blue);
    }
    void linkColours() {
        QFETCH(int, styleNum);
        QFETCH(QColor, rest);
        QFETCH(QColor, hover);
        // The style is applied globally first, and the box is then made with the same style
        // number.
        darvick::ui::applyStyle(styleNum);
        TAboutBox box(styleNum);
        auto* link = box.findChild<QLabel*>("Label3");
        QCOMPARE(link->palette().color(QPalette::WindowText), rest);
        // Enter and Leave are sent directly rather than by moving the pointer. The colour must
        // switch to the hover colour on Enter and return to the rest colour on Leave.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(link, &enter);
        QCOMPARE(link->palette().color(QPalette::WindowText), hover);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QCOMPARE(link->palette().color(QPalette::WindowText), rest);
    }

    void helpCoversEveryCommand() {
        // The keywords page is read from the Qt resource system, so the ":/" path needs no file on
        // disk.
        QFile f(":/help/keywords.html");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString index = QString::fromUtf8(f.readAll());
        // Each caption must match as written. The two list-saving entries with dates differ in
        // their separator characters, and each is checked separately.
        const char* captions[] = {"探索位置",
                                  "ツリー探索",
                                  "シート展開",
                                  "展開データ転送",
                                  "処理中止",
                                  "Excel終了",
                                  "Calc終了",
                                  "ファイルプロパティ",
                                  "探索リストを保存",
                                  "探索リストを保存ｰｰ更新日時付",
                                  "展開データを保存",
                                  "展開データを保存--更新日時付",
                                  "規定のプログラムで開く",
                                  "探索パス設定",
                                  "アプリ終了",
                                  "Microsoft Excel 利用",
                                  "Open OfficeCalc 利用",
                                  "システム設定を使用する",
                                  "ライト",
                                  "ダーク",
                                  "オーロラ",
                                  "クラシック",
                                  "目次",
                                  "キーワード",
                                  "バージョン情報"};
        for (const char* c : captions)
            QVERIFY2(index.contains(QString::fromUtf8(">%1</a>").arg(QString::fromUtf8(c))), c);
    }

    void helpLinksResolve() {
        const QStringList pages = helpPages();
        // At least ten pages must exist, so an empty or shrunken page list cannot pass by checking
        // nothing.
        QVERIFY(pages.size() >= 10);
        // Group 1 is the target before any "#", and group 2 is the anchor after it.
        // href="a.html#x" gives "a.html" and "x"; href="#top" gives an empty group 1 and "top".
        QRegularExpression href(QStringLiteral("href=\"([^\"#]*)(?:#([^\"]*))?\""));
        for (const QString& page : pages) {
            QFile f(page);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(f.readAll());
            // Menu captions are named without their keyboard mnemonics: "(&P)" is for menus only.
            QVERIFY2(!html.contains("(&amp;") && !html.contains("(&"), qPrintable(page));
            for (auto it = href.globalMatch(html); it.hasNext();) {
                const auto m = it.next();
                // An empty target is a link within the same page, so the page itself is reopened.
                // For example, "#top" on page P requires name="top" in P. Other targets are
                // resolved under ":/help/".
                const QString target = m.captured(1).isEmpty() ? page : ":/help/" + m.captured(1);
                QFile t(target);
                QVERIFY2(t.open(QIODevice::ReadOnly), qPrintable(page + " -> " + target));
                if (!m.captured(2).isEmpty())
                    QVERIFY2(QString::fromUtf8(t.readAll()).contains("name=\"" + m.captured(2) + "\""),
                             qPrintable(page + " -> " + m.captured(0)));
            }
        }
    }

    void helpWindowPages() {
        // showHelpContents must leave a visible window on the contents page, whose text includes
        // the table-of-contents heading.
        showHelpContents();
        HelpWindow* w = helpWindow();
        QVERIFY(w->isVisible());
        QCOMPARE(w->currentPage(), QString("contents.html"));
        QVERIFY(w->browser()->toPlainText().contains(QString::fromUtf8("目次")));
        showHelpIndex();
        // showHelpIndex reuses the same window rather than making another, and switches it to the
        // keywords page.
        QCOMPARE(helpWindow(), w);
        QCOMPARE(w->currentPage(), QString("keywords.html"));
        QVERIFY(w->browser()->toPlainText().contains(QString::fromUtf8("バージョン情報")));
        w->close();
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(AboutTest)
#include "about_test.moc"
