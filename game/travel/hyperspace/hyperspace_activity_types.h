// The registrations of the hyperspace and location-flow activity classes
// under their class keys in the "activity" registry, with their pools, for
// as long as the object lives: DoHyperspaceActivity, the eight location
// transition activities, the tunnel's scenery and the interdiction
// fragment's. The hyperspace module creates one at start-up.
//
// Game thread.
#pragma once

#include "engine/activities/activity_type.h"
#include "game/travel/hyperspace/do_hyperspace_activity.h"
#include "game/travel/hyperspace/interdiction_fragment_activity.h"
#include "game/travel/hyperspace/location_transition_activities.h"
#include "game/travel/hyperspace/manage_hyperspace_effects.h"

class HyperspaceActivityTypes {
 public:
  HyperspaceActivityTypes();
  bool AllRegistered() const;

 private:
  // In the order of registration.
  ActivityType<CancelTransitionActivity> cancelTransition_;
  ActivityType<ClearLocationActivity> clearLocation_;
  ActivityType<DelayLocationStartActivity> delayLocationStart_;
  ActivityType<DoHyperspaceActivity> doHyperspace_;
  ActivityType<GotoLocationActivity> gotoLocation_;
  ActivityType<ManageHyperspaceEffects> manageEffects_;
  ActivityType<PrepareLocationActivity> prepareLocation_;
  ActivityType<StartLocationStartupActivity> startLocationStartup_;
  ActivityType<WaitForLocationReadyActivity> waitForLocationReady_;
  ActivityType<WaitForLocationState> waitForLocationState_;
  ActivityType<SpawnInterdictionFragmentIfInterdicted> interdictionFragment_;
};
