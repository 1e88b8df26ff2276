/*
 * Keeps one running instance per user. start takes a lock file beside a local socket. The first
 * instance listens on that socket and runs the raise callback for each connection, while a later
 * one sends a raise request and reports AlreadyRunning. release closes the server, frees the lock
 * and clears the current pointer; the destructor calls it too.
 */
#include "app/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>
#include <unistd.h>

namespace darvick::app {
namespace {

// The instance that holds the lock, as current() returns it; start sets it and release clears it
// only while it still points at that instance.
SingleInstance* gCurrent = nullptr;

} // namespace

void bringForward(QWidget& window) {
    // Only the minimised flag goes: a maximised or full-screen window comes back as it was.
    if (window.isMinimized())
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.raise();
    window.activateWindow();
}

SingleInstance::SingleInstance(const QString& executableName, const QString& folder) {
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QString name = QFileInfo(executableName).fileName();
    // The user id keeps users apart where the folder is shared (a temporary folder).
    const QString base = QDir(dir).filePath(QString("%1-%2").arg(name).arg(getuid()));
    lockPath_ = base + ".lock";
    socketPath_ = base + ".sock";
}

SingleInstance::~SingleInstance() {
    release();
}

SingleInstance* SingleInstance::current() {
    return gCurrent;
}

SingleInstance::Outcome SingleInstance::start() {
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // A running instance's lock never grows stale by age; only a dead owner makes it stale.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        // A socket left by a dead owner would make listen fail, so it is removed first; holding
        // the lock means no live instance is using it.
        QLocalServer::removeServer(socketPath_);
        server_ = std::make_unique<QLocalServer>();
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        server_->listen(socketPath_);
        QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
            while (QLocalSocket* s = server_->nextPendingConnection()) {
                QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                if (raise_)
                    raise_();
                s->disconnectFromServer();
            }
        });
        gCurrent = this;
        return Outcome::First;
    }
    // Any failure other than another holder, such as an unwritable folder, is reported as Failed.
    if (lock_->error() != QLockFile::LockFailedError) {
        lock_.reset();
        return Outcome::Failed;
    }
    lock_.reset();
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // Each wait is capped at a second, so a stuck owner cannot hold up this start; no reply is
    // read back.
    if (socket.waitForConnected(1000)) {
        socket.write("raise\n");
        socket.waitForBytesWritten(1000);
        socket.waitForDisconnected(1000);
    }
    return Outcome::AlreadyRunning;
}

void SingleInstance::release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
    if (gCurrent == this)
        gCurrent = nullptr;
}

} // namespace darvick::app
