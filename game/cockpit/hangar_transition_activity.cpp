/*
 * Start captures the local player's ship and marks its control block as handed over; IsBlocking
 * then polls that same captured handle, so a later change of ship does not affect the wait.
 */
#include "game/cockpit/hangar_transition_activity.h"

#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cockpit_focus.h"
#include "game/interfaces/player_manager.h"

HangarTransitionActivity::HangarTransitionActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), players_(owner != nullptr ? owner->LookupInterface<IPlayerManager>() : nullptr) {}

void HangarTransitionActivity::Start() {
  // Without a player manager an empty handle replaces any ship kept from an earlier start.
  ship_ = players_ != nullptr ? players_->GetLocalPlayerShip() : GameObjectHandle();
  if (!ship_.IsGoingLiveOrLater()) return;
  if (auto* control = ship_.GetInterface<IShipControl>()) control->transitionState = kHandedOver;
}

bool HangarTransitionActivity::IsBlocking() const {
  if (!ship_.IsGoingLiveOrLater()) return false;
  const auto* status = ship_.GetInterface<IShipStatus>();
  if (status == nullptr) return false;
  return !status->GetHangarObject().IsLive();
}
