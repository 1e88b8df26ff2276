#include "app/DarvickMain.h"
#include "app/settings_place.h"
#include "browser/browser_wiring.h"
#include "fileops/gui/fileops_wiring.h"
#include "grid/gui/grid_wiring.h"
#include "transfer/gui/transfer_commands.h"

// Each subsystem connects its handlers to the window's actions and controls here, one call each; a
// subsystem gets the window as a host and the other subsystems' parts it works with.
void wireSubsystemCommands(TFrmNomvar& w) {
    darvick::gridgui::GridCommands* grid = darvick::gridgui::wireGridCommands(w);
    darvick::fileops::wireFileOps(w, *w.searchConditions(), *w.treeWalk(), *grid);
    darvick::browser::wireBrowserAndHelp(
        w, *w.searchConditions(),
        {[&w] { return darvick::app::settingsPlaceCaption(w); },
         [&w](const QString& current) { return darvick::app::switchSettingsPlace(w, current); }});
    darvick::transfergui::wireTransferCommands(w);
}
