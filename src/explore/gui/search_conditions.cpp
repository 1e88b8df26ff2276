#include "explore/gui/search_conditions.h"

#include "platform/dir_listing.h"
#include "platform/path_rules.h"
#include "ui/clip_panel.h"
#include "ui/messages.h"
#include "ui/qt_text.h"
#include "ui/radio_group.h"
#include "ui/themes.h"
#include "ui/window_host.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace darvick::ui {
namespace {

// Blanks and control characters at both ends, as the duplicate test sees a typed mask.
QString trimmedMask(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

} // namespace

SearchConditionsArea::SearchConditionsArea(WindowHost& w)
    : QObject(w.hostWindow()), w_(w), edit1_(w.controls().Edit1), combo5_(w.controls().ComboBox5),
      edit3_(w.controls().Edit3), rb1_(w.controls().RadioButton1), rb2_(w.controls().RadioButton2),
      group1_(w.controls().RadioGroup1) {
    const MainControls& c = w.controls();
    lists_[0] = {c.CheckBox1, c.Edit6,    c.Button1,
                 c.Button2,   c.Button3,  c.Button4,
                 c.Button5,   c.ListBox1, "※全ての対象リストを削除します。\r\n処理を行いますか？"};
    lists_[1] = {c.CheckBox2, c.Edit7,    c.Button6,
                 c.Button7,   c.Button8,  c.Button9,
                 c.Button10,  c.ListBox2, "※全ての除外リストを削除します。\r\n処理を行いますか？"};
    for (int i = 0; i < 2; ++i) {
        const MaskControls& m = lists_[i];
        connect(m.edit, &QLineEdit::textChanged, this, [m](const QString& t) {
            if (!t.isEmpty())
                m.add->setEnabled(true);
        });
        connect(m.add, &QPushButton::clicked, this, [this, i] { addMask(i); });
        connect(m.del, &QPushButton::clicked, this, [this, i] { deleteMask(i); });
        connect(m.up, &QPushButton::clicked, this, [this, i] { moveMaskUp(i); });
        connect(m.down, &QPushButton::clicked, this, [this, i] { moveMaskDown(i); });
        connect(m.clear, &QPushButton::clicked, this, [this, i] { clearMasks(i); });
        // A click picks the text colour by the stored theme number, as the theme commands keep it; a
        // look forced for one run by the argument does not change that number.
        connect(m.check, &QCheckBox::clicked, this, [this] { applySwitchColours(w_.runState().styleNum); });
        // The keyboard moves the selection too; the editing buttons' own moves set the buttons themselves.
        connect(m.list, &QListWidget::itemSelectionChanged, this, [this, i] {
            if (lists_[i].list->hasFocus())
                listClicked(i);
        });
        m.list->installEventFilter(this);
        m.list->viewport()->installEventFilter(this);
        // The entry fields take Japanese input; Linux input methods have no hiragana switch to ask for.
        m.edit->setAttribute(Qt::WA_InputMethodEnabled, true);
    }
    connect(combo5_->lineEdit(), &QLineEdit::textEdited, this, &SearchConditionsArea::pathEditedByUser);
    // The combo box's own inline completion wrote a history entry over what was typed ("/" became
    // "/usr") behind the name and parent fields' back, and Tab then took it: the entries are offered
    // in a list instead, and an entry taken from it, or stepped onto, is the user's change of the path.
    if (QCompleter* completer = combo5_->completer()) {
        completer->setCompletionMode(QCompleter::PopupCompletion);
        completer->setCaseSensitivity(Qt::CaseSensitive);
        connect(completer, qOverload<const QString&>(&QCompleter::highlighted), this,
                &SearchConditionsArea::pathEditedByUser);
        connect(completer, qOverload<const QString&>(&QCompleter::activated), this,
                &SearchConditionsArea::pathEditedByUser);
    }
    connect(combo5_, &QComboBox::activated, this, [this](int index) {
        rememberedIndex_ = index;
        pathEditedByUser(combo5_->itemText(index));
    });
    pathEdit_ = combo5_->lineEdit();
    pathEdit_->installEventFilter(this);
    combo5_->installEventFilter(this);
    connect(rb1_, &QRadioButton::clicked, this, &SearchConditionsArea::locationModeClicked);
    connect(rb2_, &QRadioButton::clicked, this, &SearchConditionsArea::locationModeClicked);
    connect(group1_, &RadioGroup::clicked, this, &SearchConditionsArea::searchConditionChanged);
    setLocationMode(1);
    applySwitchColours(currentTheme());
}

QString SearchConditionsArea::searchRoot() const {
    return w_.runState().locNum == 2 ? edit3_->text() : combo5_->currentText();
}

SearchConditions SearchConditionsArea::conditions() const {
    SearchConditions c;
    c.root = toStd(searchRoot());
    // No item checked (a stored index outside the items) is a condition the walk lists nothing for.
    const int index = group1_->itemIndex();
    c.condition = static_cast<SearchCondition>(index >= 0 && index <= 2 ? index : -1);
    c.targetOn = lists_[0].check->isChecked();
    c.excludeOn = lists_[1].check->isChecked();
    for (const QString& m : masks(0))
        c.targetMasks.push_back(toStd(m));
    for (const QString& m : masks(1))
        c.excludeMasks.push_back(toStd(m));
    c.threads = w_.runState().walkThreads;
    return c;
}

bool SearchConditionsArea::splitLocation(const QString& text) {
    if (text.isEmpty())
        return false;
    std::string path = toStd(text);
    if (!exists(path))
        return false;
    edit1_->setText(qs(paths::lastComponent(path)));
    edit3_->setText(QString::fromStdString(paths::parentField(path)));
    return true;
}

void SearchConditionsArea::pathEditedByUser(const QString& text) {
    if (!splitLocation(text))
        return;
    auto* label12 = w_.controls().Label12;
    if (w_.controls().CheckBox7->isChecked()) {
        std::string root = toStd(searchRoot());
        QString note;
        if (paths::isRoot(root) || root.empty())
            note = "リンクを有効にするために結果ファイルは\r\n[" + qs(paths::kSeparatorText) +
                   "]のルートフォルダに保存する";
        else
            note = "リンクを有効にするために結果ファイルは\r\n[" + qs(paths::lastComponent(root)) +
                   "]と同じ親フォルダーに保存する";
        label12->setText(note);
    } else {
        label12->clear();
    }
    if (QAction* grid = w_.actions().TrnsGrid; grid->isEnabled())
        grid->setEnabled(false);
}

void SearchConditionsArea::pushHistory() {
    const QString text = combo5_->currentText();
    combo5_->insertItem(0, text);
    if (combo5_->count() > 1)
        for (int i = 1; i < combo5_->count(); ++i)
            if (combo5_->itemText(i) == text) {
                combo5_->removeItem(i);
                break;
            }
    if (combo5_->count() > kHistoryLimit)
        combo5_->removeItem(kHistoryLimit);
    combo5_->setCurrentIndex(0);
    combo5_->setEditText(combo5_->itemText(0));
}

void SearchConditionsArea::deleteHistoryEntry() {
    if (rememberedIndex_ >= 0 && rememberedIndex_ < combo5_->count()) {
        combo5_->removeItem(rememberedIndex_);
        combo5_->setEditText(QString());
    }
}

void SearchConditionsArea::enterOnPath() {
    if (combo5_->currentText().isEmpty())
        deleteHistoryEntry();
    else
        pushHistory();
}

QStringList SearchConditionsArea::history() const {
    QStringList out;
    for (int i = 0; i < combo5_->count(); ++i)
        out << combo5_->itemText(i);
    return out;
}

void SearchConditionsArea::setHistory(const QStringList& entries) {
    combo5_->clear();
    combo5_->addItems(entries);
    if (combo5_->count() > 0) {
        combo5_->setCurrentIndex(0);
        combo5_->setEditText(combo5_->itemText(0));
    } else {
        combo5_->setEditText(QString());
    }
}

void SearchConditionsArea::setLocationMode(int locNum) {
    w_.runState().locNum = locNum;
    (locNum == 2 ? rb2_ : rb1_)->setChecked(true);
    QWidget* active = locNum == 2 ? static_cast<QWidget*>(edit3_) : combo5_;
    QWidget* other = locNum == 2 ? static_cast<QWidget*>(combo5_) : edit3_;
    const int theme = currentTheme();
    const auto paint = [theme](QWidget* field, bool on) {
        paintControl(field, ControlGroup::LocationField, theme, locationFieldBackground(on), QColor());
        if (const QColor mark = activeFieldMark(theme); on && mark.isValid()) {
            QPalette p = field->palette();
            p.setColor(QPalette::Base, mark);
            field->setPalette(p);
        }
    };
    for (auto [widget, on] : {std::pair{active, true}, std::pair{other, false}}) {
        paint(widget, on);
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            paint(combo->lineEdit(), on);
    }
}

void SearchConditionsArea::locationModeClicked() {
    if (edit3_->text().isEmpty()) {
        setLocationMode(1);
        return;
    }
    setLocationMode(rb1_->isChecked() ? 1 : 2);
}

void SearchConditionsArea::searchConditionChanged() {
    QAction* grid = w_.actions().TrnsGrid;
    if (!grid->isEnabled())
        return;
    grid->setEnabled(false);
    w_.setStatusText("再度、ツリー探索を実行してください");
    if (QAction* book = w_.actions().TrnsBook; book->isEnabled())
        book->setEnabled(false);
}

QStringList SearchConditionsArea::masks(int list) const {
    QStringList out;
    for (int i = 0; i < lists_[list].list->count(); ++i)
        out << lists_[list].list->item(i)->text();
    return out;
}

void SearchConditionsArea::setMasks(int list, const QStringList& masks) {
    lists_[list].list->clear();
    lists_[list].list->addItems(masks);
}

void SearchConditionsArea::addMask(int list) {
    const MaskControls& m = lists_[list];
    const QString typed = m.edit->text();
    const QString t = trimmedMask(typed);
    if (t.isEmpty() || t == QString(QChar(0x3000)))
        return;
    if (masks(list).contains(t, Qt::CaseSensitive))
        return;
    m.list->addItem(typed);
}

void SearchConditionsArea::deleteMask(int list) {
    const MaskControls& m = lists_[list];
    const QSignalBlocker quiet(m.list);
    m.del->setEnabled(false);
    if (m.list->count() == 0)
        return;
    int i = m.list->currentRow();
    delete m.list->takeItem(i >= 0 && m.list->currentItem() && m.list->currentItem()->isSelected() ? i : 0);
}

void SearchConditionsArea::moveMaskUp(int list) {
    const MaskControls& m = lists_[list];
    const QSignalBlocker quiet(m.list);
    m.up->setEnabled(false);
    int i = m.list->currentItem() && m.list->currentItem()->isSelected() ? m.list->currentRow() : 0;
    if (i > 0) {
        QListWidgetItem* item = m.list->takeItem(i);
        m.list->insertItem(i - 1, item);
        m.list->setCurrentRow(i - 1);
    }
    if (i > 1)
        m.up->setEnabled(true);
    m.down->setEnabled(true);
}

void SearchConditionsArea::moveMaskDown(int list) {
    const MaskControls& m = lists_[list];
    const QSignalBlocker quiet(m.list);
    m.down->setEnabled(false);
    int i = m.list->currentItem() && m.list->currentItem()->isSelected() ? m.list->currentRow() : 0;
    int count = m.list->count();
    if (i < count - 1) {
        QListWidgetItem* item = m.list->takeItem(i);
        m.list->insertItem(i + 1, item);
        m.list->setCurrentRow(i + 1);
    }
    if (i < count - 2)
        m.down->setEnabled(true);
    m.up->setEnabled(true);
}

void SearchConditionsArea::clearMasks(int list) {
    if (ask(w_.hostWindow(), QString::fromUtf8(lists_[list].clearQuestion), false) == Reply::Yes)
        lists_[list].list->clear();
}

void SearchConditionsArea::listClicked(int list) {
    const MaskControls& m = lists_[list];
    int i = m.list->currentItem() && m.list->currentItem()->isSelected() ? m.list->currentRow() : -1;
    m.up->setEnabled(i != 0);
    m.down->setEnabled(m.list->count() != i + 1);
}

void SearchConditionsArea::applySwitchColours(int textTheme) {
    const int theme = currentTheme();
    for (const MaskControls& m : lists_) {
        const bool on = m.check->isChecked();
        paintControl(m.list, ControlGroup::MaskList, theme, maskListBackground(on),
                     maskListTextColour(on, textTheme));
    }
}

void SearchConditionsArea::showStep() {
    const int index = combo5_->currentIndex();
    const QString text = index >= 0 ? combo5_->itemText(index) : QString();
    combo5_->setEditText(text);
    edit1_->setText(qs(paths::lastComponent(toStd(text))));
    if (!splitLocation(text)) {
        edit1_->clear();
        edit3_->clear();
    }
    auto* label6 = w_.controls().Label6;
    auto* button5 = w_.controls().Button5;
    QWidget* panel = w_.controls().Panel10;
    const int labelTop = label6->mapTo(panel, QPoint(0, 0)).y();
    const int buttonTop = button5->mapTo(panel, QPoint(0, 0)).y();
    label6->setVisible(labelTop >= buttonTop + w_.px(w_.runState().cDpi / 5));
}

bool SearchConditionsArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pathEdit_) {
        // When the window is torn down the combo box is destroyed before its line edit, which still
        // sends events then (its focus leaving among them); the combo box can no longer be asked.
        if (!qobject_cast<QComboBox*>(pathEdit_->parent()))
            return false;
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                enterOnPath();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            enterOnPath();
            return true;
        }
        return false;
    }
    // The combo box holds the focus for its line edit (its focus proxy), so the focus leaves the combo
    // box. A combo box being destroyed is no longer one and is left alone.
    if (event->type() == QEvent::FocusOut && watched == combo5_ && qobject_cast<QComboBox*>(watched)) {
        // Opening the drop-down takes the focus only for a moment, and another window taking over
        // (a message box, the browser, the desktop) is not the user leaving the field: a half-typed
        // path must not enter the history then.
        auto* focus = static_cast<QFocusEvent*>(event);
        if (focus->reason() != Qt::PopupFocusReason && focus->reason() != Qt::ActiveWindowFocusReason &&
            !combo5_->currentText().isEmpty())
            pushHistory();
        return false;
    }
    // The event type is tested first: a list's viewport still sends events after the list itself is
    // gone (window teardown), and then the list must not be asked for it.
    for (int i = 0; i < 2; ++i) {
        if (event->type() == QEvent::FocusIn && watched == lists_[i].list)
            lists_[i].del->setEnabled(true);
        if (event->type() == QEvent::MouseButtonRelease && watched == lists_[i].list->viewport())
            listClicked(i);
    }
    return false;
}

} // namespace darvick::ui
