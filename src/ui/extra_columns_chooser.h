#pragma once
// The choice of the workbook's extra columns: one check box per column, the columns in the order the
// user ticked them (a list read from the settings keeps its order).

#include <QStringList>
#include <QWidget>

class QCheckBox;

namespace darvick::ui {

class ExtraColumnsChooser : public QWidget {
public:
    explicit ExtraColumnsChooser(QWidget* parent = nullptr);
    // "size,modified,type,files" as the command line names them; "" for none.
    QString columns() const { return order_.join(','); }
    // Ticks the named columns in that order; unknown names are left out.
    void setColumns(const QString& list);

private:
    void toggled(const QString& name, bool on);
    QStringList order_;
    QList<QPair<QString, QCheckBox*>> boxes_;
};

} // namespace darvick::ui
