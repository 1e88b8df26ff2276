#include "app/DarvickMain.h"
#include "browser/browser_wiring.h"

// Each subsystem connects its handlers to the window's actions and controls here, one call each.
void wireSubsystemCommands(TFrmNomvar& w) {
    (void)w;
    darvick::browser::wireBrowserThemesAndHelp(w);
}
