#pragma once
// The window's font family: "Meiryo UI" where installed, else Noto Sans CJK JP.

#include <QFont>

namespace darvick::ui {

QString uiFontFamily();
QFont uiFont(int pointSize, bool bold = false);

} // namespace darvick::ui
