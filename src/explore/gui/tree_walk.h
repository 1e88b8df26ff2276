#pragma once
// BrowsTree: the tree walk started from the window. The core walk runs on a worker thread; the window
// keeps painting and answering, shows the folder being read at most every 30 ms and appends the lines
// found to the list (and its count) at most every 100 ms, and the stop confirmation's OK stops the walk
// at its next check. TreeListSave and TreeListSaveWD save the list.

#include "explore/path_list.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace darvick::ui {

class PathListModel;
class SearchConditionsArea;
class TOKRightDlg;
class WindowHost;

class TreeWalkCommand : public QObject {
    Q_OBJECT
public:
    TreeWalkCommand(WindowHost& w, SearchConditionsArea& conditions, PathListModel& listModel,
                    TOKRightDlg& stopDialog);
    ~TreeWalkCommand() override;

    void BrowsTreeExecute();
    void P_StopExecute();
    void TreeListSaveExecute();
    void TreeListSaveWDExecute();

    bool running() const { return worker_.joinable(); }

    // What the walking thread and the window share.
    struct Shared;

    // What a walk from the window does beyond its search conditions; the program keeps the defaults.
    struct Options {
        // Called on the walking thread each time the walk enters a folder (tests hold the walk there).
        std::function<void(std::string_view base)> folderEntered;
        // How many of the newest lines the list shows while a walk runs: the list can't be scrolled
        // then (it is disabled), and a view lays out all its rows again at every addition.
        std::size_t liveRows = 20000;
        // Handed to the walk as SearchConditions::refuseListing.
        std::function<bool(std::string_view nameOrPath)> refuseListing;
    };
    // Taken by the next walk.
    void setOptions(Options options) { options_ = std::move(options); }

signals:
    // A walk is starting: the grid, its link list and its count are to be emptied now.
    void walkStarted();
    // The walk has ended and its result is in the run state.
    void walkFinished(bool stopped);

private:
    void finish();
    void showProgress();
    void showFoundLines();
    // Changes the search list through update, following the end when the view was there, and shows
    // count while the walk runs.
    void showLines(const std::function<void(PathListModel*)>& update, std::size_t count);
    void enableAfterWalk();
    void saveList(bool withDates);

    WindowHost& w_;
    SearchConditionsArea& conditions_;
    PathListModel& listModel_;
    TOKRightDlg& stopDialog_;
    Options options_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    QTimer statusTimer_;
    QTimer listTimer_;
    PathList liveLines_;       // the lines shown while the walk runs
    bool liveTrimmed_ = false; // liveLines_ holds only the newest lines found
};

} // namespace darvick::ui
