#pragma once
// Runs a level copy on a worker thread behind a modal progress window: the main window keeps painting
// but takes no input, so the grid and the lists the copy reads cannot change under it. Each failed
// file is still one message box, answered before the copy goes on.

#include "fileops/gui/prompts.h"
#include "fileops/level_copy.h"

class QWidget;

namespace darvick::fileops {

LevelCopyResult runLevelCopy(QWidget* parent, FileOpsPrompts& prompts, const Grid& grid,
                             const SearchResult& list, std::size_t column, const LevelCopyOptions& options,
                             const std::string& destination);

} // namespace darvick::fileops
