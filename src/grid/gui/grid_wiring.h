#pragma once
// Connects the grid's commands to the main window. The commands object is a child of the window,
// named "GridCommands" (its JvStringGrid1FixedCellClick signal starts level copy).

namespace darvick::ui {
class WindowHost;
}

namespace darvick::gridgui {

class GridCommands;

GridCommands* wireGridCommands(ui::WindowHost& w);

} // namespace darvick::gridgui
