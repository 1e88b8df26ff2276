#pragma once
// Connects the file commands to the main window: the pop-up menu's time stamps, open-with and
// set-search-path, the grid's header click (level copy) and the two copy-stamp check boxes.

namespace darvick::ui {
class SearchConditionsArea;
class TreeWalkCommand;
class WindowHost;
} // namespace darvick::ui

namespace darvick::gridgui {
class GridCommands;
}

namespace darvick::fileops {

void wireFileOps(ui::WindowHost& w, ui::SearchConditionsArea& conditions, ui::TreeWalkCommand& walk,
                 const gridgui::GridCommands& grid);

} // namespace darvick::fileops
