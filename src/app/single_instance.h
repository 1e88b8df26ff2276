#pragma once
// One running program per user and executable file name: a lock file in the runtime folder (a lock
// left by a crashed run is recognised by its process id and taken over) and a local socket over which
// a second start asks the running one to come forward.

#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace darvick::app {

// Raises and activates window; a minimised one comes back as it was before (maximised stays maximised).
void bringForward(QWidget& window);

class SingleInstance {
public:
    // folder: where the lock and the socket live (the runtime folder by default).
    explicit SingleInstance(const QString& executableName, const QString& folder = {});
    ~SingleInstance();

    enum class Outcome { First, AlreadyRunning, Failed };
    // First: this process holds the marker and listens. AlreadyRunning: the running instance was asked
    // to come forward (if it answers). Failed: the marker could not be made.
    Outcome start();

    // Called on the running instance when a second start asks it to come forward.
    void onRaiseRequest(std::function<void()> raise) { raise_ = std::move(raise); }

    // Lets the marker go before the program starts itself again, so the new process is not turned away.
    void release();

    QString lockPath() const { return lockPath_; }

    // The instance of this process, for a restart from anywhere in the window.
    static SingleInstance* current();

private:
    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> raise_;
};

} // namespace darvick::app
