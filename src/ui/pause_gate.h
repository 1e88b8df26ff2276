#pragma once
// Holds a running operation while the user is asked whether to stop it: the worker waits at its stop
// test until the question is answered, so the question is about the work as it was when it was asked.
// The stop confirmation holds and releases the gate (window thread); workers pass through it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace darvick::ui {

class PauseGate {
public:
    void hold() {
        std::lock_guard l(lock_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard l(lock_);
            held_ = false;
        }
        changed_.notify_all();
    }
    bool held() const {
        std::lock_guard l(lock_);
        return held_;
    }

    // Returns once the gate is open, or once `stop` is set: a window that closes while the question
    // is open sets the stop request without answering it, and must not wait for the worker forever.
    void waitWhileHeld(const std::atomic<bool>& stop) const {
        std::unique_lock l(lock_);
        while (held_ && !stop.load())
            changed_.wait_for(l, std::chrono::milliseconds(50));
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool held_ = false;
};

} // namespace darvick::ui
