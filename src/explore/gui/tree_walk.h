#pragma once
// BrowsTree: the tree walk started from the window. The core walk runs on a worker thread; the window
// keeps painting and answering, shows the folder being read at most every 30 ms, and the stop
// confirmation's OK stops the walk at its next check. TreeListSave and TreeListSaveWD save the list.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class TFrmNomvar;

namespace darvick::ui {

class TreeWalkCommand : public QObject {
    Q_OBJECT
public:
    explicit TreeWalkCommand(TFrmNomvar& w);
    ~TreeWalkCommand() override;

    void BrowsTreeExecute();
    void P_StopExecute();
    void TreeListSaveExecute();
    void TreeListSaveWDExecute();

    bool running() const { return worker_.joinable(); }

    // Called on the walking thread each time the walk enters a folder (tests hold the walk there).
    using FolderHook = std::function<void(std::string_view base)>;
    static void setFolderHookForTests(FolderHook hook);

signals:
    // A walk is starting: the grid, its link list and its count are to be emptied now.
    void walkStarted();
    // The walk has ended and its result is in the run state.
    void walkFinished(bool stopped);

private:
    struct Shared;
    void finish();
    void showProgress();
    void enableAfterWalk();
    void saveList(bool withDates);

    TFrmNomvar& w_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    QTimer statusTimer_;
};

} // namespace darvick::ui
