#pragma once
// Connects the grid's commands to the main window. The commands object is a child of the window,
// named "GridCommands" so that other subsystems can find it (its JvStringGrid1FixedCellClick signal
// starts level copy).

class TFrmNomvar;

namespace darvick::gridgui {

class GridCommands;

GridCommands* wireGridCommands(TFrmNomvar& w);

} // namespace darvick::gridgui
