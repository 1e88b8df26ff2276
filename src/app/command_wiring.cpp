#include "app/DarvickMain.h"

// Each subsystem connects its handlers to the window's actions and controls here, one call each.
void wireSubsystemCommands(TFrmNomvar& w) {
    (void)w;
}
