// The weapons feature's start-up and shut-down: the space ship component's
// type under its class key with its pool. Start-ups and shut-downs are
// counted (ModuleTypes). Called on the module table's thread while no
// object runs.
#pragma once

void RegisterWeaponsModule();
void UnregisterWeaponsModule();
bool IsWeaponsModuleStarted();
