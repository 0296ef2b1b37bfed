/*
 * Turns the crime suspension of the owner's location on in Start and off in Stop, doing nothing
 * without an owner or location information.
 */
#include "game/law/warzone_activity.h"

#include "engine/activities/activity_owner.h"
#include "game/interfaces/location_information.h"

WarzoneActivity::WarzoneActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {}

void WarzoneActivity::Suspend(bool suspended) {
  auto* information = Owner() != nullptr ? Owner()->LookupInterface<ILocationInformation>() : nullptr;
  if (information != nullptr) information->SetCrimesSuspended(suspended);
}
