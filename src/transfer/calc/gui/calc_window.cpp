#include "transfer/calc/gui/calc_window.h"

#include <QMessageBox>
#include <QString>

namespace darvick::calc {

std::unique_ptr<CalcBackend> makeWindowCalcBackend() {
    CalcBackendOptions o;
    o.launch.headless = false;
    return std::make_unique<CalcBackend>(std::move(o));
}

bool confirmCalcEnd(QWidget* parent, CalcBackend& backend) {
    if (!backend.hasUnsavedDocument())
        return true;
    return QMessageBox::question(parent, QStringLiteral("Darvick"), QString::fromUtf8(kUnsavedCalcQuestion),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

} // namespace darvick::calc
