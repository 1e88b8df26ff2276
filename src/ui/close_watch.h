#pragma once
// A call made when a window gets its close event, before anything of it goes: work that holds the
// window's state is stopped or waited for there. The watch ends with this object.

#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace darvick::ui {

class CloseWatch final : public QObject {
public:
    // parent owns the watch (null for one on the stack).
    CloseWatch(QObject& window, std::function<void()> onClose, QObject* parent = nullptr)
        : QObject(parent), onClose_(std::move(onClose)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close)
            onClose_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClose_;
};

} // namespace darvick::ui
