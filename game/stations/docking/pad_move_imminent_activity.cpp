/*
 * Goes from the activity's owner to its pad and on to the ship holding that pad, and returns
 * without a call at the first link that is absent.
 */
#include "game/stations/docking/pad_move_imminent_activity.h"

#include "engine/activities/activity_owner.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/ship_docking.h"

void IndependentPadMoveImminent::Start() {
  IActivityOwner* owner = Owner();
  const ILaunchPad* pad = owner != nullptr ? owner->LookupInterface<ILaunchPad>() : nullptr;
  if (pad == nullptr) return;
  const GameObjectHandle ship = pad->GetOwner();
  if (!ship.IsGoingLiveOrLater()) return;
  if (IShipDocking* docking = ship.GetInterface<IShipDocking>()) docking->OnPadMoveImminent();
}
