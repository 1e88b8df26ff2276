// The browser, the theme commands, the help and the About box as the main window runs them.

#include "gui/window_fixture.h"

#include "about/help_window.h"
#include "browser/folder_browser.h"
#include "settings/ini_file.h"
#include "support/private_settings.h"
#include "ui/themes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using darvick::test::WindowWorld;

namespace {

TFrm_LView* browserWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<TFrm_LView*>(w))
            return b;
    return nullptr;
}

void writeSettings(const WindowWorld& world, const std::string& text) {
    darvick::IniFile ini;
    ini.parse(text);
    QVERIFY(ini.save(world.dataFolder() + "darvick.ini"));
}

darvick::IniFile savedSettings(const WindowWorld& world) {
    darvick::IniFile ini;
    ini.load(world.dataFolder() + "darvick.ini");
    return ini;
}

} // namespace

class WiringTest : public QObject {
    Q_OBJECT

private slots:
    void browserWritesTheLocation() {
        WindowWorld world;
        const QString home = QString::fromStdString(world.tree.folder("home/data"));
        auto w = world.open();
        w->show();
        // Made hidden with the main window.
        QPointer<TFrm_LView> b = browserWindow();
        QVERIFY(b);
        QVERIFY(!b->isVisible());
        auto* name = w->controls().Edit1;
        auto* path = w->controls().ComboBox5;
        auto* parent = w->controls().Edit3;
        w->actions().Action2->trigger();
        QVERIFY(b->isVisible());
        // Opening hands the shown folder to the location fields, before any click.
        QCOMPARE(path->currentText(), b->currentFolder());
        QVERIFY(b->navigateTo(home));
        QCOMPARE(w->controls().Edit1->text(), QString("data"));
        QCOMPARE(w->controls().ComboBox5->currentText(), home);
        QCOMPARE(w->controls().Edit3->text(), QString::fromStdString(world.tree.path("home")));
        QVERIFY(b->setRoot("rfMyComputer"));
        QCOMPARE(w->controls().Edit1->text(), QString());
        QCOMPARE(w->controls().ComboBox5->currentText(), QString("/"));
        QCOMPARE(w->controls().Edit3->text(), QString("/"));

        // Opened again, hidden or made anew, it hands its folder over again, over what was typed since.
        QVERIFY(b->navigateTo(home));
        b->hide();
        path->setEditText("/typed");
        name->setText("typed");
        w->actions().Action2->trigger();
        QCOMPARE(path->currentText(), home);
        QCOMPARE(name->text(), QString("data"));
        QCOMPARE(parent->text(), QString::fromStdString(world.tree.path("home")));

        // Closing it destroys it; the search location command makes a new one.
        b->close();
        QTRY_VERIFY(!b);
        path->setEditText("/typed");
        w->actions().Action2->trigger();
        QVERIFY(browserWindow() && browserWindow()->isVisible());
        QCOMPARE(path->currentText(), browserWindow()->currentFolder());
        // The home folder was never set, so the new one starts at the desktop again.
        QCOMPARE(browserWindow()->rootValue(), QString("rfDeskTop"));

        // Ending the program while it is open saves its sections too.
        w->close();
        const darvick::IniFile ini = savedSettings(world);
        QCOMPARE(ini.readInt("Window02", "Width", 0), 500);
        QCOMPARE(ini.readInt("sListView", "ColumnNum", 0), 16);
        QTRY_VERIFY(!browserWindow());
    }

    void themeAtStart_data() {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("look");
        QTest::addColumn<int>("savedTheme");
        QTest::newRow("stored dark") << "" << 2 << 2 << 2;
        QTest::newRow("stored aurora") << "" << 3 << 3 << 3;
        QTest::newRow("argument 1 for one run") << "1" << 3 << 1 << 0;
        QTest::newRow("argument 3 is aurora") << "3" << 0 << 3 << 0;
        QTest::newRow("argument 4 gives the system look") << "4" << 2 << 0 << 0;
        QTest::newRow("argument abc keeps the stored") << "abc" << 4 << 4 << 4;
    }
    void themeAtStart() {
        QFETCH(QString, arg);
        QFETCH(int, stored);
        QFETCH(int, look);
        QFETCH(int, savedTheme);
        WindowWorld world;
        writeSettings(world, "[Condition]\nTheme=" + std::to_string(stored) + "\nTargetMask=1\n");
        auto w = world.open(arg.isEmpty() ? QStringList{} : QStringList{arg});
        QCOMPARE(darvick::ui::appliedStyle(), look);
        QVERIFY(w->actions().theme(look)->isChecked());
        // The switched-on target list under the dark look: white text on the look's background.
        auto* list = w->controls().ListBox1;
        if (look == darvick::ui::kThemeDark) {
            QCOMPARE(list->palette().color(QPalette::Text), QColor(Qt::white));
            QVERIFY(list->palette().color(QPalette::Base).lightnessF() < 0.3);
        } else {
            QCOMPARE(list->palette().color(QPalette::Base), darvick::ui::infoBackground());
        }
        // The field the walk starts from stands out in every look, and stays readable.
        const QPalette active = w->controls().ComboBox5->lineEdit()->palette();
        const QPalette inactive = w->controls().Edit3->palette();
        QVERIFY(active.color(QPalette::Base) != inactive.color(QPalette::Base));
        QVERIFY(qAbs(active.color(QPalette::Base).lightnessF() - active.color(QPalette::Text).lightnessF()) >
                0.5);
        QCOMPARE(w->controls().Label6->palette().color(QPalette::WindowText),
                 darvick::ui::noteTextColour(look));
        auto* grid = w->controls().JvStringGrid1;
        QCOMPARE(grid->palette().color(QPalette::Base), darvick::ui::gridColours(look).background);
        if (look == darvick::ui::kThemeDark)
            QCOMPARE(grid->palette().color(QPalette::Base), QColor(34, 34, 34));
        w->close();
        QCOMPARE(savedSettings(world).readInt("Condition", "Theme", -1), savedTheme);
    }

    void themeCommandsAsk() {
        WindowWorld world;
        auto w = world.open({"2"});
        // The stored number is 0, so the system theme command asks nothing, and two marks stay.
        w->actions().Theme0->trigger();
        QVERIFY(world.messages.isEmpty());
        QVERIFY(w->actions().Theme0->isChecked());
        QVERIFY(w->actions().Theme2->isChecked());
        // No: the chosen mark goes, nothing else changes.
        world.replies.push_back(darvick::ui::Reply::No);
        w->actions().Theme3->trigger();
        QCOMPARE(world.messages.size(), 1);
        QCOMPARE(world.messages[0], darvick::ui::themeRestartQuestion());
        QVERIFY(!w->actions().Theme3->isChecked());
        QCOMPARE(w->runState().styleNum, 0);
        w->close();
        QCOMPARE(savedSettings(world).readInt("Condition", "Theme", -1), 0);
    }

    void helpAndAbout() {
        WindowWorld world;
        auto w = world.open();
        w->actions().Hcontents->trigger();
        QCOMPARE(darvick::about::helpWindow()->currentPage(), QString("contents.html"));
        QVERIFY(darvick::about::helpWindow()->isVisible());
        w->actions().Action1->trigger();
        QCOMPARE(darvick::about::helpWindow()->currentPage(), QString("keywords.html"));
        darvick::about::helpWindow()->close();

        QString version, switchCaption;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            version = box->findChild<QLabel*>("Label2")->text();
            auto* place = box->findChild<QPushButton*>("Button1");
            switchCaption = place->isEnabled() ? place->text() : QString();
            box->close();
        });
        w->actions().About->trigger();
        QVERIFY(version.startsWith(QString::fromUtf8("バージョン: ")));
        // No individual settings folder in this world: the button offers to make one.
        QCOMPARE(switchCaption, QString::fromUtf8("個別設定にする"));
        w->close();
    }
};

int main(int argc, char** argv) {
    darvick::test::PrivateSettingsHome home;
    QApplication app(argc, argv);
    WiringTest test;
    const int failed = QTest::qExec(&test, argc, argv);
    return home.buildConfigUntouched() ? failed : 1;
}
#include "wiring_test.moc"
