#include "transfer/calc/gui/calc_window.h"

#include "ui/messages.h"

#include <QString>

namespace darvick::calc {

std::unique_ptr<CalcBackend> makeWindowCalcBackend() {
    CalcBackendOptions o;
    o.launch.headless = false;
    o.launch.outlivesOwner = true;
    // The window is Japanese; so is the office it starts, where its Japanese language pack is installed.
    o.launch.uiLocale = "ja-JP";
    return std::make_unique<CalcBackend>(std::move(o));
}

bool confirmCalcEnd(QWidget* parent, CalcBackend& backend) {
    if (!backend.hasUnsavedDocument())
        return true;
    return ui::ask(parent, QString::fromUtf8(kUnsavedCalcQuestion), false) == ui::Reply::Yes;
}

} // namespace darvick::calc
