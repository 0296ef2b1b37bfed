/*
 * Runs one nearest-station search in Start and, when asked to follow, hands over to a per-frame
 * pass. The constructor looks up the four interfaces once, and a missing one switches off only the
 * step that needs it. station_ is all that passes from Start to FollowStation, so it is set before
 * the subscription is made.
 */
#include "game/ship/cockpit/nearby_station_param.h"

#include <limits>

#include "engine/objects/generic_param_table.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/location_interface.h"
#include "game/gameflow/space_location_registry.h"

SetGenericParamFromNearbyStation::SetGenericParamFromNearbyStation(IActivityOwner* owner, const uint32_t* block,
                                                                   uint32_t words)
    : Activity(owner, block, words),
      registry_(owner != nullptr ? owner->LookupInterface<ISpaceLocationRegistry>() : nullptr),
      params_(owner != nullptr ? owner->LookupInterface<GenericParamTable>() : nullptr),
      location_(owner != nullptr ? owner->LookupInterface<ILocation>() : nullptr),
      control_(owner != nullptr ? owner->LookupInterface<ILocationControl>() : nullptr) {}

SetGenericParamFromNearbyStation::~SetGenericParamFromNearbyStation() {
  // Covers destruction without a preceding Stop, so that no frame update reaches a dead activity.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

// Start, Stop and the destructor all take the key from here, so they name the same pass; the
// static is built on the first call.
const UpdatePassInvoker& SetGenericParamFromNearbyStation::PassKey() {
  static const UpdatePass<SetGenericParamFromNearbyStation, &SetGenericParamFromNearbyStation::slot_, float,
                          &SetGenericParamFromNearbyStation::FollowStation>
      key;
  return key;
}

void SetGenericParamFromNearbyStation::Start() {
  // Without these two there is no search, and the named parameter is left untouched.
  if (registry_ == nullptr || location_ == nullptr) return;
  oMatrix44 own;
  location_->GetTransform(&own);
  const oVector4 at = own.Row(3);
  const SpaceObjectEntry* nearest = nullptr;
  float best = std::numeric_limits<float>::infinity();
  for (SpaceObjectEntry* const* it = registry_->StationsBegin(); it != registry_->StationsEnd(); ++it) {
    const SpaceObjectEntry* entry = *it;
    if (entry == nullptr || entry->location == nullptr) continue;
    oMatrix44 transform;
    entry->location->GetTransform(&transform);
    const oVector4 d = transform.Row(3) - at;
    const float squared = d.x() * d.x() + d.y() * d.y() + d.z() * d.z();
    // The null test accepts the first candidate even if its squared distance overflowed to
    // infinity, which the comparison alone would reject. Offsets (3,4,0) and (0,5,0) both give 25,
    // so the second does not replace the first.
    if (nearest == nullptr || squared < best) {
      nearest = entry;
      best = squared;
    }
  }
  // With no candidate the empty handle is still stored below, replacing what an earlier search
  // left under that name.
  const GameObjectHandle station = nearest != nullptr ? nearest->handle : GameObjectHandle();
  const char* name = DataText(Param(0));
  if (params_ != nullptr && name != nullptr) {
    if (GameObjectHandle* slot = params_->GetOrInsertHandle(name)) *slot = station;
  }
  // Only the low byte of the word counts: 0x100 means no follow.
  if ((Param(1) & 0xFFu) != 0 && station.IsSet()) {
    station_ = station;
    SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
  }
}

void SetGenericParamFromNearbyStation::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

// Returning true ends the pass. A missing control_ does not end it: the pass stays and moves
// nothing.
bool SetGenericParamFromNearbyStation::FollowStation(float) {
  // The state is tested first, so the interface is requested only from an object that has come far
  // enough to go live.
  const ILocation* station = station_.GetState() >= NetObjectRecord::kAwaitingReadyToGoLive
                                 ? station_.GetInterfacePlain<ILocation>()
                                 : nullptr;
  if (station == nullptr) return true;
  if (control_ != nullptr) {
    oMatrix44 transform;
    station->GetTransform(&transform);
    control_->SetTransformAndSmooth(transform, -1.0f, true);
  }
  return false;
}
