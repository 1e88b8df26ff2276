#pragma once
// Each command registers itself on the application and, when chosen, leaves its work in run.

#include "cli/cli_common.h"

#include <functional>

namespace darvick::cli {

void addListCommand(CLI::App& app, std::function<void()>& run);
void addGridCommand(CLI::App& app, std::function<void()>& run);
void addSheetCommand(CLI::App& app, std::function<void()>& run);

} // namespace darvick::cli
