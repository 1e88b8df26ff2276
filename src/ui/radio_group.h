#pragma once
// A titled group of radio buttons with one item index (-1 when none is checked), laid out in columns.

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace darvick::ui {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent = nullptr);

    int itemIndex() const;
    // An index outside the items unchecks them all.
    void setItemIndex(int index);
    int count() const;
    QRadioButton* button(int index) const;

signals:
    // The user picked an item (not emitted by setItemIndex).
    void clicked(int index);

private:
    QButtonGroup* group_;
};

} // namespace darvick::ui
