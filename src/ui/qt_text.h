#pragma once
// Text at the window's edge: the core's UTF-8 strings and Qt's strings. Bytes that are not UTF-8 show
// as replacement characters; where the original bytes matter the window keeps them itself.

#include <QString>
#include <string>
#include <string_view>

namespace darvick::ui {

inline QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string toStd(const QString& s) {
    return s.toUtf8().toStdString();
}

} // namespace darvick::ui
