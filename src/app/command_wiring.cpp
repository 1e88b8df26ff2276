#include "app/DarvickMain.h"
#include "browser/browser_wiring.h"
#include "fileops/gui/fileops_wiring.h"
#include "grid/gui/grid_wiring.h"
#include "transfer/gui/transfer_commands.h"
#ifdef DARVICK_HAS_CALC
#include "transfer/calc/gui/calc_window.h"
#endif

// Each subsystem connects its handlers to the window's actions and controls here, one call each.
void wireSubsystemCommands(TFrmNomvar& w) {
    darvick::gridgui::wireGridCommands(w);
    darvick::fileops::wireFileOps(w);
    darvick::browser::wireBrowserAndHelp(w);
    auto* transfer = darvick::transfergui::wireTransferCommands(w);
#ifdef DARVICK_HAS_CALC
    // A Calc transfer from the window runs in a visible private office.
    transfer->setCalcBackendFactory([] { return darvick::calc::makeWindowCalcBackend(); });
#else
    (void)transfer;
#endif
}
