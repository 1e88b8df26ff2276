#include "app/DarvickMain.h"
#include "browser/browser_wiring.h"
#include "fileops/gui/fileops_wiring.h"
#include "grid/gui/grid_wiring.h"
#include "transfer/gui/transfer_commands.h"

// Each subsystem connects its handlers to the window's actions and controls here, one call each.
void wireSubsystemCommands(TFrmNomvar& w) {
    darvick::gridgui::wireGridCommands(w);
    darvick::fileops::wireFileOps(w);
    darvick::browser::wireBrowserAndHelp(w);
    darvick::transfergui::wireTransferCommands(w);
}
