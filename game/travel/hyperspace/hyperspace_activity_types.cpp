/*
 * Registers the travel activity classes by constructing one member per class, and reports whether
 * every registration took effect.
 */
#include "game/travel/hyperspace/hyperspace_activity_types.h"

// Expands to four constructor arguments: the class name as text, its block size, no limit on
// blocks, and its key. A class listed below must therefore define kPoolBlock and kFactoryKey.
#define TRAVEL_ACTIVITY(Class) #Class, Class::kPoolBlock, FixedPool::kUnlimitedBlocks, Class::kFactoryKey

// Members are built in the order the class declares them, not the order of this list, so changing
// the registration order means moving the declarations.
HyperspaceActivityTypes::HyperspaceActivityTypes()
    : cancelTransition_(TRAVEL_ACTIVITY(CancelTransitionActivity)),
      clearLocation_(TRAVEL_ACTIVITY(ClearLocationActivity)),
      delayLocationStart_(TRAVEL_ACTIVITY(DelayLocationStartActivity)),
      doHyperspace_(TRAVEL_ACTIVITY(DoHyperspaceActivity)),
      gotoLocation_(TRAVEL_ACTIVITY(GotoLocationActivity)),
      manageEffects_(TRAVEL_ACTIVITY(ManageHyperspaceEffects)),
      prepareLocation_(TRAVEL_ACTIVITY(PrepareLocationActivity)),
      startLocationStartup_(TRAVEL_ACTIVITY(StartLocationStartupActivity)),
      waitForLocationReady_(TRAVEL_ACTIVITY(WaitForLocationReadyActivity)),
      waitForLocationState_(TRAVEL_ACTIVITY(WaitForLocationState)),
      interdictionFragment_(TRAVEL_ACTIVITY(SpawnInterdictionFragmentIfInterdicted)) {}

#undef TRAVEL_ACTIVITY

bool HyperspaceActivityTypes::AllRegistered() const {
  // A new member must be added here too, or its failed registration would go unnoticed.
  return doHyperspace_.IsRegistered() && cancelTransition_.IsRegistered() && clearLocation_.IsRegistered() &&
         delayLocationStart_.IsRegistered() && gotoLocation_.IsRegistered() && manageEffects_.IsRegistered() &&
         prepareLocation_.IsRegistered() && startLocationStartup_.IsRegistered() &&
         waitForLocationReady_.IsRegistered() && waitForLocationState_.IsRegistered() &&
         interdictionFragment_.IsRegistered();
}
