/*
 * Two owning pointers, a flag and a user count, all at file level, carry the module's state from
 * start-up to shutdown, and the registration query passes only while both owners exist and report
 * themselves registered.
 */
#include "game/gameflow/hyperspace_module.h"

#include <cstdint>
#include <memory>

#include "game/gameflow/location_module.h"
#include "game/travel/hyperspace/arrival_customisers.h"
#include "game/travel/hyperspace/hyperspace_activity_types.h"

namespace {

std::unique_ptr<HyperspaceActivityTypes> gActivities;
std::unique_ptr<ArrivalCustomisers> gCustomisers;
bool gLocationModule = false;
int32_t gUsers = 0;

}  // namespace

void RegisterHyperspaceModule() {
  if (gUsers++ > 0) return;
  gActivities = std::make_unique<HyperspaceActivityTypes>();
  RegisterLocationModule();
  gLocationModule = true;
  gCustomisers = std::make_unique<ArrivalCustomisers>();
}

void UnregisterHyperspaceModule() {
  // The zero test comes first, so a shutdown without a matching start-up returns before the count
  // can go negative.
  if (gUsers == 0 || --gUsers > 0) return;
  gActivities.reset();
  if (gLocationModule) UnregisterLocationModule();
  gLocationModule = false;
  gCustomisers.reset();
}

bool HyperspaceModuleRegistered() {
  return gActivities != nullptr && gActivities->AllRegistered() && gCustomisers != nullptr &&
         gCustomisers->IsRegistered();
}
