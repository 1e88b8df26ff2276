#pragma once

// Hands work from a worker thread to the thread of a window object.
//
// Qt's event queue orders the two threads through its own locks, which a thread checker cannot see
// (Qt is not instrumented), so a call queued with a lambda looked like a race on the lambda's captures.
// Both helpers put one of our own mutexes between the thread that builds the call and the thread that
// runs it: the order is then visible, and a real race in what the call touches is still reported.

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace darvick::ui {

namespace detail {
inline std::mutex crossThreadLock;
} // namespace detail

// Queues f to run on receiver's thread and returns at once; the call is dropped when the receiver is
// gone before it runs. The lock is held while the call is built and posted, and taken again before its
// captures are read, so the builder's writes come first in every run.
template <class F> void postTo(QObject* receiver, F f) {
    std::lock_guard posting(detail::crossThreadLock);
    QMetaObject::invokeMethod(
        receiver,
        [f = std::move(f)]() mutable {
            { std::lock_guard taken(detail::crossThreadLock); }
            f();
        },
        Qt::QueuedConnection);
}

// Runs f on receiver's thread and waits until it has run (or was dropped because the receiver went
// away). Never call it from the receiver's own thread.
template <class F> void callAndWait(QObject* receiver, F f) {
    struct Finished {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
    };
    // Signals the waiter when the queued call is destroyed: after it ran, or unrun when it was dropped.
    struct Signal {
        std::shared_ptr<Finished> finished;
        explicit Signal(std::shared_ptr<Finished> f) : finished(std::move(f)) {}
        Signal(const Signal&) = delete;
        Signal& operator=(const Signal&) = delete;
        ~Signal() {
            std::lock_guard l(finished->lock);
            finished->done = true;
            finished->changed.notify_all();
        }
    };
    auto finished = std::make_shared<Finished>();
    auto signal = std::make_shared<Signal>(finished);
    postTo(receiver, [&f, signal = std::move(signal)]() mutable {
        f();
        signal.reset();
    });
    std::unique_lock l(finished->lock);
    finished->changed.wait(l, [&] { return finished->done; });
}

} // namespace darvick::ui
