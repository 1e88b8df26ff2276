#pragma once
// Each command registers itself on the application and, when chosen, leaves its work in run.
// Without options it is only named (for the help and for errors): building a command's options is
// most of a short run's start-up, so only the command the line names builds them.

#include "cli/cli_common.h"

#include <functional>

namespace darvick::cli {

void addListCommand(CLI::App& app, std::function<void()>& run, bool withOptions);
void addGridCommand(CLI::App& app, std::function<void()>& run, bool withOptions);
void addSheetCommand(CLI::App& app, std::function<void()>& run, bool withOptions);

} // namespace darvick::cli
