#pragma once
// The first command-line argument: "help" in any letter case shows the argument list; a whole number
// forces a theme for this run (0 to 3, any other number 0); anything else leaves the stored theme.

#include <optional>
#include <string_view>

namespace darvick::app {

struct StartArgument {
    bool help = false;
    std::optional<int> theme;
};

StartArgument parseStartArgument(std::string_view first);

inline constexpr const char* kArgumentHelp = "コマンドライン引数\r\n0:Win/1:ライト/2:ダーク/3:Win10";

} // namespace darvick::app
