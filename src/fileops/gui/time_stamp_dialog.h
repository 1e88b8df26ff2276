#pragma once
// The file property dialog: edits the access, modification and creation stamps of one entry, or of
// several in a row when the command runs it as a batch. Created on first use and kept; its check
// boxes and pickers keep what the user set between entries and between commands.

#include "fileops/gui/prompts.h"
#include "fileops/time_stamp.h"
#include "platform/date_time.h"

#include <QDialog>
#include <QSize>
#include <string>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace darvick::fileops {

inline constexpr const char* kStampFailedText = "タイムスタンプを変更できませんでした";

// The status after one file's apply: what was changed, or why nothing was, then " -- " and the path.
QString stampStatusText(const StampOutcome& outcome, const std::string& path);

class TFrmFPrprty : public QDialog {
    Q_OBJECT

public:
    // prompts shows the dialog's messages and stays owned by the caller.
    TFrmFPrprty(FileOpsPrompts& prompts, QWidget* parent = nullptr);

    // Loads path's stamps (k = 0 also loads them into the pickers) and then either runs the dialog
    // modally or, for a batch, applies the current settings at once. False when the stamps can't be
    // read; the error has then been shown and the caller's command ends.
    bool fill(const std::string& path, int k, bool batch);

    // "日時変更": writes the checked kinds and closes. Outside a batch a failure is shown with the
    // system's reason; the status says what happened either way.
    void Button1Click();
    // What the last apply did (Changed before the first).
    const StampOutcome& lastOutcome() const { return lastOutcome_; }
    // The checked kinds with the pickers' values, as an apply would write them.
    StampRequest request() const;
    // Whether any kind is checked (an apply with none only asks for one).
    bool anyKindChecked() const;
    // Whether the file shown has a creation time the file system keeps; its pickers are blank when not.
    bool creationKnown() const { return creationKnown_; }
    // Cancel: writes the stamps read at fill time back and closes.
    void BitBtn2Click();

    const std::string& fileName() const { return path_; }

    FileTime Old_CDateTime, Old_MDateTime, Old_ADateTime;

    // The designed client area, and the least size of the whole window, frame included.
    static constexpr QSize kClientSize{388, 262};
    static constexpr QSize kLeastWindowSize{400, 270};

signals:
    // The main window's status text (panel 1).
    void statusText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CheckBox1Click(bool checked);
    void CheckBox4Click(bool checked);
    void showError(int error, const QString& lead = QString());
    void showCreation(const std::optional<FileTime>& created);

    FileOpsPrompts& prompts_;
    std::string path_;
    bool batch_ = false;
    bool creationKnown_ = true;
    StampOutcome lastOutcome_;

    QLabel* Label1;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5;
    QDateEdit *DateTimePicker1, *DateTimePicker3, *DateTimePicker5, *DateTimePicker7;
    QTimeEdit *DateTimePicker2, *DateTimePicker4, *DateTimePicker6, *DateTimePicker8;
    QPushButton *Button1, *BitBtn2, *BitBtn3;
};

} // namespace darvick::fileops
