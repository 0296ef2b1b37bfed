// The hyperspace module's start-up and shutdown: the activity classes of
// the jump and the location transitions (HyperspaceActivityTypes, in the
// order CancelTransitionActivity, ClearLocationActivity,
// DelayLocationStartActivity, DoHyperspaceActivity, GotoLocationActivity,
// ManageHyperspaceEffects, PrepareLocationActivity,
// StartLocationStartupActivity, WaitForLocationReadyActivity,
// WaitForLocationState, SpawnInterdictionFragmentIfInterdicted), then the
// location module's components (RegisterLocationModule), then the arrival
// destination customiser (0xB968B485) and the mission object customiser
// (0x3430349C). The shutdown releases them in the same order. Counted: only the first start-up and the last shutdown
// act. Game thread.
#pragma once

void RegisterHyperspaceModule();
void UnregisterHyperspaceModule();
bool HyperspaceModuleRegistered();
