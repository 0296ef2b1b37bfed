/*
 * Answers where a carrier's launch exit and pad are by moving the leader's transform along its own
 * axes. OnAttached checks and stores the two offsets once; each query then looks up the leader
 * afresh, so a new leader counts from the next call. The output is written only on success.
 */
#include "game/ai_groups/standin_carrier_bays.h"

#include <cmath>
#include <cstring>

#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/group_controller.h"

void StandInCarrierBays::OnAttached() {
  // Cleared first and set last, so each early return leaves both queries answering false.
  valid_ = false;
  const void* data = Data();
  if (data == nullptr || DataBytes() < 6 * sizeof(float)) {
    ObjectLogFormat(0, "StandInCarrierBays: the block holds no exit and pad");
    return;
  }
  float figures[6];
  std::memcpy(figures, data, sizeof figures);
  for (float figure : figures) {
    if (!std::isfinite(figure)) {
      ObjectLogFormat(0, "StandInCarrierBays: the block's places are not finite");
      return;
    }
  }
  std::memcpy(exit_, figures, sizeof exit_);
  std::memcpy(pad_, figures + 3, sizeof pad_);
  valid_ = true;
}

void StandInCarrierBays::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICarrierLaunchBays>(registry, this, clearing);
}

bool StandInCarrierBays::Place(const float offset[3], oMatrix44* out) const {
  if (!valid_ || out == nullptr) return false;
  const IGroupController* group = LookupInterface<IGroupController>();
  const GameObjectHandle carrier = group != nullptr ? group->GetLeader() : GameObjectHandle();
  const ILocation* location = carrier.IsFullyLive() ? carrier.GetInterface<ILocation>() : nullptr;
  if (location == nullptr) return false;
  oMatrix44 at;
  location->GetTransform(&at);
  // An offset of (0, -10, 50) moves 10 m against row 1 and 50 m along row 2. Clearing w keeps the
  // rows' fourth components out of the sum.
  const oVector4 along =
      ClearW(at.rows[0]) * offset[0] + ClearW(at.rows[1]) * offset[1] + ClearW(at.rows[2]) * offset[2];
  at.translation = SetW(at.translation + along, 1.0f);
  *out = at;
  return true;
}

bool StandInCarrierBays::GetLaunchExit(oMatrix44* out) const { return Place(exit_, out); }

bool StandInCarrierBays::GetLaunchPad(oMatrix44* out) const { return Place(pad_, out); }
