/*
 * Writes one flag on a ship control block that is looked up once, at construction, so Start and
 * Stop act on the same block.
 */
#include "game/cockpit/disabled_flight_assist_activity.h"

#include "galaxy/systems/ship_control.h"

DisabledFlightAssistActivity::DisabledFlightAssistActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), control_(owner != nullptr ? owner->LookupInterface<IShipControl>() : nullptr) {}

void DisabledFlightAssistActivity::Start() {
  if (control_ != nullptr) control_->flightAssistDisabled = true;
}

// Lowers the flag without checking its earlier value.
void DisabledFlightAssistActivity::Stop() {
  if (control_ != nullptr) control_->flightAssistDisabled = false;
}
