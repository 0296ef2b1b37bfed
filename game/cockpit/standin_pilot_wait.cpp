/*
 * Looks up the ship's control once, at construction; without one it keeps blocking, since the
 * lookup is not repeated.
 */
#include "game/cockpit/standin_pilot_wait.h"

#include "galaxy/systems/ship_control.h"

StandInWaitForLocalPilot::StandInWaitForLocalPilot(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), control_(owner != nullptr ? owner->LookupInterface<IShipControl>() : nullptr) {}

bool StandInWaitForLocalPilot::IsBlocking() const { return control_ == nullptr || !control_->IsFlownByLocalPlayer(); }
