/*
 * Builds a row of four check boxes after a label and keeps the ticked column names in order_, in
 * the order they were ticked. Every change republishes the joined list as the widget's "columns"
 * property. Each box's toggled signal reaches toggled() with that box's fixed name. setColumns
 * only drives the boxes, so it updates the order along the same path as a user's click.
 */
#include "ui/extra_columns_chooser.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

namespace darvick::ui {

ExtraColumnsChooser::ExtraColumnsChooser(QWidget* parent) : QWidget(parent) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel("追加列：", this);
    label->setObjectName("LabelExtraColumns");
    h->addWidget(label);
    // Each entry pairs the name used in the column list with the box caption and the box's object
    // name.
    const struct {
        const char* name;
        const char* text;
        const char* object;
    } items[] = {{"size", "サイズ", "CheckBoxSize"},
                 {"modified", "更新日時", "CheckBoxModified"},
                 {"type", "種類", "CheckBoxType"},
                 {"files", "ファイル数", "CheckBoxFiles"}};
    for (const auto& item : items) {
        auto* box = new QCheckBox(QString::fromUtf8(item.text), this);
        box->setObjectName(item.object);
        const QString name = QString::fromLatin1(item.name);
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) { toggled(name, on); });
        boxes_.append({name, box});
        h->addWidget(box);
    }
    h->addStretch();
}

// Removing first keeps each name in the list at most once: ticking moves a name to the end and
// unticking drops it, so ticking type and then size gives "type,size".
void ExtraColumnsChooser::toggled(const QString& name, bool on) {
    order_.removeAll(name);
    if (on)
        order_.append(name);
    // Read by the walk, which then keeps the attribute records the columns are made from.
    setProperty("columns", columns());
}

// Unticking every box first empties order_ through toggled(), then ticking in list order rebuilds
// it: " type,size" gives "type,size" whatever was ticked before. A repeated name is ticked once,
// since a box that is already ticked emits no toggled.
void ExtraColumnsChooser::setColumns(const QString& list) {
    for (auto& [name, box] : boxes_)
        box->setChecked(false);
    for (const QString& name : list.split(',', Qt::SkipEmptyParts))
        for (auto& [known, box] : boxes_)
            if (known == name.trimmed())
                box->setChecked(true);
}

} // namespace darvick::ui
