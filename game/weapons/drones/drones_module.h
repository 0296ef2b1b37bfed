// The limpet drone module's start-up and shut-down: the drone component
// under its class key with a pool of 20. Start-ups and shut-downs are
// counted (ModuleTypes). Called on the module table's thread while no
// object runs.
#pragma once

void RegisterDronesModule();
void UnregisterDronesModule();
bool IsDronesModuleStarted();
