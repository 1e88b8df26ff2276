#include "window_fixture.h"

#include "explore/gui/search_conditions.h"
#include "explore/walk.h"
#include "ui/radio_group.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace darvick;
using darvick::test::WindowWorld;

namespace {

// Types text key by key, letters outside ASCII as keys that carry their text (as an input method
// hands them over).
void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

struct Area {
    WindowWorld world;
    std::unique_ptr<TFrmNomvar> w = world.open();
    ui::SearchConditionsArea* a = w->searchConditions();
    QComboBox* combo = w->controls().ComboBox5;

    Area() {
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }

    void typeAndEnter(const QString& text) {
        combo->setEditText(text);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    }
    QListWidget* list(int i) const {
        return test::namedControl<QListWidget>(*w, i == 0 ? "ListBox1" : "ListBox2");
    }
    bool enabled(const char* name) const { return test::namedControl<QWidget>(*w, name)->isEnabled(); }
};

} // namespace

TEST(PathHistory, PushMovesToTopAndKeepsTwenty) {
    Area t;
    for (int i = 1; i <= 3; ++i)
        t.typeAndEnter(QString("/p%1").arg(i));
    EXPECT_EQ(t.a->history(), (QStringList{"/p3", "/p2", "/p1"}));
    t.typeAndEnter("/p1");
    EXPECT_EQ(t.a->history(), (QStringList{"/p1", "/p3", "/p2"}));
    t.typeAndEnter("/P1"); // exact comparison: another entry
    EXPECT_EQ(t.a->history().size(), 4);
    for (int i = 4; i <= 30; ++i)
        t.typeAndEnter(QString("/p%1").arg(i));
    QStringList h = t.a->history();
    EXPECT_EQ(h.size(), 20);
    EXPECT_EQ(h.first(), "/p30");
    EXPECT_EQ(h.last(), "/p11");
    EXPECT_EQ(t.combo->currentText(), "/p30");
}

TEST(PathHistory, OnlyTheUserLeavingTheFieldPushes) {
    Area t;
    t.a->setHistory({"/a"});
    t.combo->lineEdit()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(t.combo->lineEdit()->hasFocus());
    t.combo->setEditText("/half-typ");
    // Another window coming forward (a message box, the browser) is not the user leaving the field.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(t.a->history(), (QStringList{"/a"}));
    t.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.w.get()));
    t.combo->lineEdit()->setFocus(Qt::MouseFocusReason);
    t.combo->setEditText("/typed");
    t.w->controls().Edit3->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(t.a->history(), (QStringList{"/typed", "/a"}));
}

TEST(PathHistory, EnterOnAnEmptyFieldDeletesTheRememberedEntry) {
    Area t;
    t.a->setHistory({"/a", "/b", "/c"});
    t.typeAndEnter(""); // nothing picked yet: the first entry goes
    EXPECT_EQ(t.a->history(), (QStringList{"/b", "/c"}));
    emit t.combo->activated(1); // the drop-down closed on "/c"
    EXPECT_EQ(t.a->rememberedHistoryIndex(), 1);
    t.typeAndEnter("");
    EXPECT_EQ(t.a->history(), (QStringList{"/b"}));
    t.typeAndEnter(""); // no entry at index 1 any more
    EXPECT_EQ(t.a->history(), (QStringList{"/b"}));
}

TEST(LocationFields, SplitModeAndNotes) {
    Area t;
    std::string sub = t.world.tree.folder("root/Photos");
    // The parent field is empty: mode 2 can't be chosen.
    t.w->controls().RadioButton2->click();
    EXPECT_EQ(t.w->runState().locNum, 1);
    EXPECT_TRUE(t.w->controls().RadioButton1->isChecked());

    t.w->actions().TrnsGrid->setEnabled(true);
    t.w->controls().CheckBox7->setChecked(true);
    QTest::keyClicks(t.combo->lineEdit(), QString::fromStdString(sub));
    EXPECT_EQ(t.w->controls().Edit1->text(), "Photos");
    EXPECT_EQ(t.w->controls().Edit3->text(), QString::fromStdString(t.world.tree.path("root")));
    EXPECT_FALSE(t.w->actions().TrnsGrid->isEnabled());
    EXPECT_EQ(t.w->controls().Label12->text(),
              "リンクを有効にするために結果ファイルは\r\n[Photos]と同じ親フォルダーに保存する");

    // A path that does not exist changes nothing.
    QTest::keyClicks(t.combo->lineEdit(), "/nothing");
    EXPECT_EQ(t.w->controls().Edit1->text(), "Photos");

    t.w->controls().RadioButton2->click();
    EXPECT_EQ(t.w->runState().locNum, 2);
    EXPECT_EQ(t.a->searchRoot(), QString::fromStdString(t.world.tree.path("root")));
    EXPECT_NE(t.w->controls().Edit3->palette().color(QPalette::Base),
              t.combo->lineEdit()->palette().color(QPalette::Base));

    EXPECT_TRUE(t.a->splitLocation("/"));
    EXPECT_EQ(t.w->controls().Edit1->text(), "");
    EXPECT_EQ(t.w->controls().Edit3->text(), "/");
}

// The path field never puts a history entry in place of what is typed; an entry is taken only from
// the list the field offers, and then the name and parent fields follow it. What the walk reads is what
// the fields show.
TEST(LocationFields, HistoryCompletionNeverReplacesTypedTextAndKeepsTheFieldsInStep) {
    Area t;
    const QString root = QString::fromStdString(t.world.tree.path("root"));
    const QString meeting = QString::fromStdString(t.world.tree.folder("root/会議 資料"));
    const QString data = QString::fromStdString(t.world.tree.folder("root/data"));
    t.a->setHistory({meeting, data});
    auto* edit1 = t.w->controls().Edit1;
    auto* edit3 = t.w->controls().Edit3;
    QLineEdit* path = t.combo->lineEdit();
    path->setFocus();
    path->clear();
    typeText(path, data);
    EXPECT_EQ(edit1->text(), "data");

    // A prefix of another entry, then Tab: the text stays as typed.
    for (const QString& typed : {QString("/"), root + "/会"}) {
        SCOPED_TRACE(typed.toStdString());
        path->setFocus();
        path->selectAll();
        typeText(path, typed);
        EXPECT_EQ(path->text().toStdString(), typed.toStdString());
        QTest::keyClick(path, Qt::Key_Tab);
        EXPECT_EQ(t.combo->currentText().toStdString(), typed.toStdString());
        EXPECT_EQ(t.a->searchRoot().toStdString(), typed.toStdString());
    }

    // Taken from the offered list: the entry, and its name and parent with it.
    path->setFocus();
    path->selectAll();
    typeText(path, root + "/会議");
    QAbstractItemView* offered = t.combo->completer()->popup();
    ASSERT_TRUE(offered->isVisible());
    QTest::keyClick(offered, Qt::Key_Down);
    QTest::keyClick(offered, Qt::Key_Return);
    EXPECT_EQ(t.combo->currentText().toStdString(), meeting.toStdString());
    EXPECT_EQ(edit1->text().toStdString(), "会議 資料");
    EXPECT_EQ(edit3->text().toStdString(), root.toStdString());
    EXPECT_EQ(t.a->conditions().root, meeting.toStdString());
}

TEST(LocationFields, SearchConditionChangeAsksForANewWalk) {
    Area t;
    auto* group = t.w->controls().RadioGroup1;
    group->button(1)->click();
    EXPECT_EQ(t.w->statusText(), "");
    t.w->actions().TrnsGrid->setEnabled(true);
    t.w->actions().TrnsBook->setEnabled(true);
    group->button(2)->click();
    EXPECT_FALSE(t.w->actions().TrnsGrid->isEnabled());
    EXPECT_FALSE(t.w->actions().TrnsBook->isEnabled());
    EXPECT_EQ(t.w->statusText(), "再度、ツリー探索を実行してください");
}

TEST(MaskLists, AddRefusesBlanksAndDuplicatesButKeepsWhatWasTyped) {
    Area t;
    auto* edit = t.w->controls().Edit6;
    auto* add = t.w->controls().Button1;
    struct Step {
        QString typed;
        QStringList after;
    } steps[] = {
        {" ", {}},
        {QString(QChar(0x3000)), {}},
        {" *.txt", {" *.txt"}},
        {"*.txt", {" *.txt", "*.txt"}}, // compared with the stored entries as they were typed
        {"*.txt\t", {" *.txt", "*.txt"}},
        {"*.TXT", {" *.txt", "*.txt", "*.TXT"}},
        {QString(2, QChar(0x3000)), {" *.txt", "*.txt", "*.TXT", QString(2, QChar(0x3000))}},
    };
    for (const auto& s : steps) {
        edit->setText(s.typed);
        ASSERT_TRUE(add->isEnabled());
        add->click();
        EXPECT_EQ(t.a->masks(0), s.after) << s.typed.toStdString();
        EXPECT_EQ(edit->text(), s.typed);
    }
    edit->clear();
    EXPECT_TRUE(add->isEnabled()); // never disabled again by the field
}

TEST(MaskLists, ButtonsMoveAndEnableAsTheListSays) {
    Area t;
    t.a->setMasks(1, {"a", "b", "c"});
    QListWidget* list = t.list(1);
    // Up on the first entry: nothing moves, up ends disabled and down enabled.
    list->setCurrentRow(0);
    t.a->moveMaskUp(1);
    EXPECT_EQ(t.a->masks(1), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(t.enabled("Button8"));
    EXPECT_TRUE(t.enabled("Button9"));
    // Down twice carries "a" to the end; then down is disabled and up enabled.
    t.a->moveMaskDown(1);
    EXPECT_EQ(t.a->masks(1), (QStringList{"b", "a", "c"}));
    EXPECT_TRUE(t.enabled("Button8"));
    EXPECT_TRUE(t.enabled("Button9"));
    t.a->moveMaskDown(1);
    EXPECT_EQ(t.a->masks(1), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_FALSE(t.enabled("Button9"));
    t.a->moveMaskDown(1);
    EXPECT_EQ(t.a->masks(1), (QStringList{"b", "c", "a"}));
    EXPECT_TRUE(t.enabled("Button8"));
    EXPECT_FALSE(t.enabled("Button9"));
    t.a->moveMaskUp(1); // from 2 to 1: i > 1, both enabled
    EXPECT_EQ(t.a->masks(1), (QStringList{"b", "a", "c"}));
    EXPECT_TRUE(t.enabled("Button8"));
    EXPECT_TRUE(t.enabled("Button9"));

    // A click: up disabled on the first entry, down disabled on the last.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_FALSE(t.enabled("Button8"));
    EXPECT_TRUE(t.enabled("Button9"));
    EXPECT_TRUE(t.enabled("Button7")); // the list took the focus
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_TRUE(t.enabled("Button8"));
    EXPECT_FALSE(t.enabled("Button9"));

    // The keyboard moves the selection as a click does, and the buttons follow it.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(t.enabled("Button8"));
    EXPECT_TRUE(t.enabled("Button9"));
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_FALSE(t.enabled("Button8"));
    EXPECT_TRUE(t.enabled("Button9"));
    QTest::keyClick(list, Qt::Key_End);

    // Delete removes the selected entry, or the first without a selection, and disables itself.
    t.w->controls().Button7->click();
    EXPECT_EQ(t.a->masks(1), (QStringList{"b", "a"}));
    EXPECT_FALSE(t.enabled("Button7"));
    list->clearSelection();
    t.a->deleteMask(1);
    EXPECT_EQ(t.a->masks(1), (QStringList{"a"}));
}

TEST(MaskLists, ClearAllAsksFirstWithNoAsTheDefault) {
    Area t;
    t.a->setMasks(0, {"a", "b"});
    t.world.replies = {ui::Reply::No, ui::Reply::Yes};
    t.w->controls().Button5->click();
    EXPECT_EQ(t.a->masks(0).size(), 2);
    EXPECT_EQ(t.world.messages.last(), "※全ての対象リストを削除します。\r\n処理を行いますか？");
    t.w->controls().Button5->click();
    EXPECT_TRUE(t.a->masks(0).isEmpty());
}

TEST(MaskLists, SwitchColoursTheList) {
    Area t;
    QColor off = t.list(0)->palette().color(QPalette::Base);
    t.w->controls().CheckBox1->click();
    QColor on = t.list(0)->palette().color(QPalette::Base);
    EXPECT_EQ(off, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(on, QColor(0xFF, 0xFF, 0xE1));
    EXPECT_TRUE(t.a->conditions().targetOn);
    EXPECT_FALSE(t.a->conditions().excludeOn);
}

TEST(LocationFields, AStoredConditionOutsideTheItemsListsNothing) {
    Area t;
    std::string root = t.world.tree.folder("root");
    t.world.tree.file("root/a.txt");
    t.world.tree.folder("root/sub");
    auto* group = t.w->controls().RadioGroup1;
    struct Case {
        int index;
        std::size_t lines;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 0}, {-1, 0}};
    for (const auto& c : cases) {
        group->setItemIndex(c.index);
        SearchConditions conditions = t.a->conditions();
        conditions.root = root;
        WalkObserver quiet;
        EXPECT_EQ(walkTree(conditions, quiet).paths.size(), c.lines) << c.index;
    }
}
