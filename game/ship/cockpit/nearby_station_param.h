// SetGenericParamFromNearbyStation: on Start, picks the station of the
// location's registry nearest (squared distance) to the owner and stores
// its handle in the owner's parameter table under the data's name (made
// when missing); of two at the same distance the first listed is kept.
// With follow set it then keeps the owner at the station every frame (the
// station's transform into the owner's ILocationControl, without
// smoothing time), until the station is gone or has no location, which
// ends the follow. A station without a location is not a candidate.
//
// Instance data: the parameter name (text), follow (unsigned 8-bit).
// Class key 0x38f98456, pool of 20. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"

class GenericParamTable;
class ILocation;
class ILocationControl;
class ISpaceLocationRegistry;

class SetGenericParamFromNearbyStation final : public Activity {
 public:
  static constexpr const char* kClassName = "SetGenericParamFromNearbyStation";
  static constexpr uint32_t kClassKey = 0x38f98456u;
  static constexpr uint32_t kPoolElements = 20;

  SetGenericParamFromNearbyStation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SetGenericParamFromNearbyStation() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  // The follow pass: true once there is no station to follow.
  bool FollowStation(float seconds);

  const GameObjectHandle& Station() const { return station_; }
  bool Following() const { return slot_.GetState() != SubscriberSlot::kNone; }

 private:
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  const ISpaceLocationRegistry* registry_;
  GenericParamTable* params_;
  const ILocation* location_;
  ILocationControl* control_;
  GameObjectHandle station_;
};
