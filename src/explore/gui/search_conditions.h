#pragma once
// The search conditions area Panel10: the location fields with the path history and location mode,
// the search condition, and the two mask lists with their switches and buttons.

#include "explore/walk.h"

#include <QObject>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace darvick::ui {

class RadioGroup;
class WindowHost;

class SearchConditionsArea : public QObject {
    Q_OBJECT
public:
    explicit SearchConditionsArea(WindowHost& w);

    static constexpr int kHistoryLimit = 20;

    // The search root of the current location mode (ComboBox5's text in mode 1, Edit3's in mode 2) and
    // everything else the walk reads.
    SearchConditions conditions() const;
    QString searchRoot() const;

    // Location split: when text names an existing file or folder, Edit1 and Edit3 take its name and
    // parent folder and the result is true; otherwise nothing changes.
    bool splitLocation(const QString& text);

    void pushHistory();
    void deleteHistoryEntry();
    QStringList history() const;
    void setHistory(const QStringList& entries); // the text becomes the first entry (empty without one)
    int rememberedHistoryIndex() const { return rememberedIndex_; }

    // LocNum with its radio button and highlight.
    void setLocationMode(int locNum);
    void locationModeClicked();

    QStringList masks(int list) const; // list 0: target (ListBox1), 1: exclusion (ListBox2)
    void setMasks(int list, const QStringList& masks);
    void addMask(int list);
    void deleteMask(int list);
    void moveMaskUp(int list);
    void moveMaskDown(int list);
    void clearMasks(int list);
    void listClicked(int list);
    // The list colours that follow its switch; textTheme 2 (dark) gives white or grey text.
    void applySwitchColours(int textTheme);

    // The show step: the location fields from the history, the mask note shown or hidden.
    void showStep();

    // The path field's change handling, also run when the folder browser writes a path.
    void pathEditedByUser(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct MaskControls {
        QCheckBox* check;
        QLineEdit* edit;
        QPushButton *add, *del, *up, *down, *clear;
        QListWidget* list;
        const char* clearQuestion;
    };
    void searchConditionChanged();
    void enterOnPath();

    WindowHost& w_;
    QLineEdit* edit1_;
    QComboBox* combo5_;
    QObject* pathEdit_ = nullptr; // combo5_'s line edit, compared only: it outlives the combo box itself
    QLineEdit* edit3_;
    QRadioButton* rb1_;
    QRadioButton* rb2_;
    RadioGroup* group1_;
    MaskControls lists_[2];
    int rememberedIndex_ = 0;
};

} // namespace darvick::ui
