#pragma once
// A scripted stand-in for the main window and for the message boxes, so that the file commands run
// unattended in an offscreen window test.

#include "explore/path_list.h"
#include "fileops/gui/file_commands.h"
#include "fileops/gui/prompts.h"
#include "fileops/gui/time_stamp_dialog.h"
#include "grid/grid.h"

#include <QApplication>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace darvick::test {

// Looks a descendant up by object name. A missing widget is recorded as a non-fatal failure naming
// it, but null is still returned, so the caller must check before using it.
template <typename W> W* child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Plays the user in every modal file property dialog that opens while it lives.
class ModalUser {
public:
    // Each 5 ms tick looks at the active modal widget, and only a file property dialog is acted
    // on. The timer fires only while an event loop runs, such as the one a modal dialog waits in.
    // If act leaves the dialog open, the next tick calls it again on the same dialog.
    explicit ModalUser(std::function<void(fileops::TFrmFPrprty&)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<fileops::TFrmFPrprty*>(QApplication::activeModalWidget())) {
                ++shown;
                act_(*d);
            }
        });
        timer_.start(5);
    }
    // Counts ticks that found a dialog, so one dialog left open over several ticks is counted more
    // than once.
    int shown = 0;

private:
    std::function<void(fileops::TFrmFPrprty&)> act_;
    QTimer timer_;
};

// Scripts are used from the front, one entry per call. The vectors record each call's text or path
// in call order.
struct PromptLog {
    std::deque<fileops::Answer> answers; // the next questions' answers; an empty script answers No
    // An empty deque makes pickFolder return nullopt, like a cancelled picker; an entry may itself
    // be nullopt.
    std::deque<std::optional<std::string>> folders;
    std::vector<QString> questions, messages, warnings, errors;
    std::vector<std::string> opened;
    std::vector<std::string> pickerStarts;
    // The result open gives for every path.
    bool openSucceeds = true;
};

class ScriptedPrompts final : public fileops::FileOpsPrompts {
public:
    explicit ScriptedPrompts(PromptLog& log) : log_(log) {}
    // The flag and default-answer parameters are ignored. The question is logged before the script
    // is checked, so unanswered questions are counted too.
    fileops::Answer ask(QWidget*, const QString& text, bool, fileops::Answer) override {
        log_.questions.push_back(text);
        if (log_.answers.empty())
            return fileops::Answer::No;
        auto a = log_.answers.front();
        log_.answers.pop_front();
        return a;
    }
    void message(QWidget*, const QString& text) override { log_.messages.push_back(text); }
    void warning(QWidget*, const QString& text) override { log_.warnings.push_back(text); }
    void error(QWidget*, const QString& text) override { log_.errors.push_back(text); }
    // The start folder is logged even when no answer is scripted.
    std::optional<std::string> pickFolder(QWidget*, const std::string& start) override {
        log_.pickerStarts.push_back(start);
        if (log_.folders.empty())
            return std::nullopt;
        auto f = log_.folders.front();
        log_.folders.pop_front();
        return f;
    }
    bool open(const std::string& path) override {
        log_.opened.push_back(path);
        return log_.openSucceeds;
    }

private:
    PromptLog& log_;
};

// Each getter returns a public field and each setter stores into one, so tests arrange state and
// check effects directly. hostWindow is null, so prompts get no parent window.
class FakeHost : public fileops::FileCommandHost {
public:
    QWidget* hostWindow() override { return nullptr; }
    int activeTab() const override { return tab; }
    const PathList& searchList() const override { return list; }
    std::optional<std::size_t> searchSelection() const override { return selected; }
    std::optional<fileops::GridSelectionRange> gridSelection() const override { return selection; }
    // A cell with no entry reads as an empty string.
    std::string gridCell(int col, int row) const override {
        auto it = cells.find({col, row});
        return it == cells.end() ? std::string() : it->second;
    }
    void setStatus(const QString& text) override { status.push_back(text); }
    void setSearchPathFields(const fileops::SearchPathFields& f) override { pathFields = f; }
    // While gridRef or resultRef is null, empty objects owned by the fake are returned, so there
    // is no null to dereference.
    const Grid& grid() const override { return gridRef ? *gridRef : emptyGrid; }
    const SearchResult& searchResult() const override { return resultRef ? *resultRef : emptyResult; }
    bool LyCpyFlg() const override { return lyCpy; }
    bool SelCpyFlg() const override { return selCpy; }
    void setSelCpyFlg(bool on) override { selCpy = on; }
    // Only records each request as (column, top, bottom); nothing is selected.
    void selectGridRange(int col, int top, int bottom) override { selections.emplace_back(col, top, bottom); }
    fileops::LevelCopyOptions levelCopyOptions() const override { return copyOptions; }
    std::string Dst_Path() const override { return dstPath; }
    void setDst_Path(const std::string& path) override { dstPath = path; }

    int tab = 1;
    PathList list;
    std::optional<std::size_t> selected;
    std::optional<fileops::GridSelectionRange> selection;
    std::map<std::pair<int, int>, std::string> cells;
    std::vector<QString> status;
    std::optional<fileops::SearchPathFields> pathFields;

    const Grid* gridRef = nullptr;
    const SearchResult* resultRef = nullptr;
    Grid emptyGrid;
    SearchResult emptyResult;
    bool lyCpy = false;
    bool selCpy = false;
    std::vector<std::tuple<int, int, int>> selections;
    fileops::LevelCopyOptions copyOptions;
    std::string dstPath;
};

} // namespace darvick::test
