#pragma once
// The five looks of the program: 0 system, 1 light, 2 dark, 3 aurora (polar light), 4 classic.

#include <QString>

namespace darvick::ui {

inline constexpr int kThemeSystem = 0;
inline constexpr int kThemeLight = 1;
inline constexpr int kThemeDark = 2;
inline constexpr int kThemeAurora = 3;
inline constexpr int kThemeClassic = 4;

// Applies the theme to the whole application (style and palette). Numbers outside 0..4 give 0.
void applyTheme(int styleNum);

// The theme applied last (StyleNum); several windows pick text colours by testing it for 2.
int currentTheme();

} // namespace darvick::ui
