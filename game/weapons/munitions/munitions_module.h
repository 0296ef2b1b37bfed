// The munition module's start-up and shut-down: the munition component
// ("Submunition") and the submunition activity classes, each under its
// class key with a pool of 20. Start-ups and shut-downs are counted
// (ModuleTypes). Called on the module table's thread while no object runs.
#pragma once

void RegisterMunitionsModule();
void UnregisterMunitionsModule();
bool IsMunitionsModuleStarted();
