// Fire styles the AI pilots' state machines start by class key.
//
// FireHeatSink: while it runs, the ship's heat-sink demand holds exactly
// when the ship's heat level is above the record's threshold (+4, a float;
// a level equal to it asks for none); its stop lets go of the demand.
//
// CarrierStatus and HostileNearCarrier do nothing: state machines name them
// as states of a carrier.
//
// Game thread, in the activity update hub.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/updating_activity.h"

class IShipControl;
class ShipHeatState;

class FireHeatSink final : public UpdatingActivity<FireHeatSink> {
 public:
  static constexpr const char* kClassName = "FireHeatSink";
  static constexpr uint32_t kPoolElements = 20;

  FireHeatSink(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

 private:
  IShipControl* control_ = nullptr;
  const ShipHeatState* heat_ = nullptr;
  float threshold_ = 0.0f;
};

class CarrierStatus final : public Activity {
 public:
  static constexpr const char* kClassName = "CarrierStatus";
  static constexpr uint32_t kPoolElements = 20;
  CarrierStatus(IActivityOwner* owner, const uint32_t* block, uint32_t words) : Activity(owner, block, words) {}
  const char* TypeName() const override { return kClassName; }

 private:
  GameObjectHandle carrier_;
};

class HostileNearCarrier final : public Activity {
 public:
  static constexpr const char* kClassName = "HostileNearCarrier";
  static constexpr uint32_t kPoolElements = 20;
  HostileNearCarrier(IActivityOwner* owner, const uint32_t* block, uint32_t words) : Activity(owner, block, words) {}
  const char* TypeName() const override { return kClassName; }

 private:
  GameObjectHandle hostile_;
};
