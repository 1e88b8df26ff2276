#pragma once
// The controls and commands the grid's commands reach, made in a plain window the way the main window
// lays them out, for stand-in grid hosts (tests, the grid bench). The rest of the handles stay null.

#include "grid/grid.h"
#include "ui/clip_panel.h"
#include "ui/main_controls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace darvick::test {

template <class T> T* addNamed(QVBoxLayout* v, const char* name) {
    auto* w = new T;
    w->setObjectName(name);
    v->addWidget(w);
    return w;
}

// Fills c and a with controls laid out in v and commands owned by owner.
inline void addGridControls(QVBoxLayout* v, QObject* owner, ui::MainControls& c, ui::MainActions& a) {
    auto* pages = c.PageControl2 = addNamed<QTabWidget>(v, "PageControl2");
    pages->addTab(new QWidget, "探索ブラウズ");
    pages->addTab(new QWidget, "シート展開(グリッド)");
    c.Panel10 = addNamed<ui::ClipPanel>(v, "Panel10");
    c.Panel16 = addNamed<ui::ClipPanel>(v, "Panel16");
    c.Edit5 = addNamed<QLineEdit>(v, "Edit5");
    c.JvStringGrid1 = addNamed<QTableView>(v, "JvStringGrid1");
    c.CheckBox4 = addNamed<QCheckBox>(v, "CheckBox4");
    c.CheckBox7 = addNamed<QCheckBox>(v, "CheckBox7");
    c.CheckBox9 = addNamed<QCheckBox>(v, "CheckBox9");
    c.ComboBox5 = addNamed<QComboBox>(v, "ComboBox5");
    c.ComboBox5->setEditable(true);
    c.Edit3 = addNamed<QLineEdit>(v, "Edit3");
    c.ComboBox1 = addNamed<QComboBox>(v, "ComboBox1");
    for (const auto& item : initialSplitPositionItems())
        c.ComboBox1->addItem(QString::fromStdString(item));
    c.Button11 = addNamed<QPushButton>(v, "Button11");
    c.Button11->hide();
    for (QAction** command : {&a.BrowsTree, &a.TrnsGrid, &a.TrnsBook, &a.CloseSpreadSht, &a.P_Stop,
                              &a.TreePathSet, &a.FPropertySet, &a.OpenWith, &a.GridSave, &a.GridSaveWD})
        *command = new QAction(owner);
}

} // namespace darvick::test
