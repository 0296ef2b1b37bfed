// Fire styles the AI pilots' state machines start by class key.
//
// FireFirehoseStyle: fires the ship's weapons at the target of its
// targeting's channel 1 (only when that target was live at the start) in
// half-second bursts, each weapon pausing between bursts for 75-100 % of
// the pause length (the first pause anywhere in [0, pause length)). A
// weapon of a fire-control group fires while the target is in sight, it
// lies within the entry's reach times the pilot's range factor, the
// weapon's state is 2 or 4 and the aim passes the group's cone test. The
// cone widens from its low to its high cosine (and the spread of group 4
// from its low to its high angle) by w = (1 - a) a f v: a the target's
// facing (saturating at a cosine of 0.7), f the distance and v the
// target-speed factor. Group 1 always fires, group 2 with flag +6, and with
// flag +4 or +5 group 5 when the fire control uses it, else group 4, each
// burst of group 4 given a spread about a random direction. The pilot's
// range factor is exp((1 - s)(1.368 u - 0.693)), u a draw of the pilot
// object's random source for a seed of the record (1 without either).
//
// Record (offsets): +4, +5 flags: use groups 4 and 5; +6 flag: use group
// 2; floats, each a pair at skill 0 and at skill 1: +8 cone cosine (low),
// +16 pause length (s), +24 spread angle (degrees, low), +32 cone cosine
// (high), +40 spread angle (high); +48 the target's squared speed at which
// the speed factor reaches 1; +52 the distance at which the distance
// factor reaches 1.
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
#include <vector>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/direction_source.h"
#include "game/ai_pilots/updating_activity.h"
#include "game/interfaces/target_calculation.h"

class IAIEngagement;
class IAIFireControl;
class ILocation;
class IShipControl;
class ITurretGroup;
class IUnitController;
class IVisualSensor;
class ShipHeatState;

namespace firehose {

// The facing a of the target seen along n (its forward axis F): 0 tail-on,
// 1 head-on or nearer than 45.6 degrees to it.
float Facing(float forwardDotToTarget);
// The cone and spread weight w = (1 - a) a f v (see FireFirehoseStyle); a
// scale of 0 or less counts its factor as 1.
float BlendWeight(float facing, float distance, float distanceScale, float targetSpeedSquared, float speedScale);
// exp((1 - skill)(1.368 u - 0.693)), u = draw / 2^32.
float RangeFactor(float skill, uint32_t draw);
// The seed the range factor's draw is made for: the hashed bits of the
// floats at +8, +12, +16 and +20, xor the three flag bytes.
uint32_t RangeSeed(const uint32_t* block, uint32_t words);

}  // namespace firehose

class FireFirehoseStyle final : public UpdatingActivity<FireFirehoseStyle> {
 public:
  static constexpr const char* kClassName = "FireFirehoseStyle";
  static constexpr uint32_t kPoolElements = 64;
  // How long a burst lasts (s).
  static constexpr float kBurst = 0.5f;
  // How often the target's visibility is asked again (s).
  static constexpr float kVisibilityInterval = 0.2f;

  struct Weapon {
    float pause = 0.0f;
    float burst = 0.0f;
    bool firing = false;
  };

  FireFirehoseStyle(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  float RangeFactor() const { return rangeFactor_; }
  float ConeLow() const { return coneLow_; }
  float ConeHigh() const { return coneHigh_; }
  float SpreadLow() const { return spreadLow_; }
  float SpreadHigh() const { return spreadHigh_; }
  float PauseLength() const { return pauseLength_; }
  float CurrentCone() const { return cone_; }
  bool TargetVisible() const { return visible_; }
  const std::vector<Weapon>& Weapons() const { return weapons_; }

 private:
  bool Flag(uint32_t offset) const;
  void FireKind(int32_t kind, float distance, float spread, float dt);
  bool AimPasses(int32_t kind, uint32_t index, const GameObjectHandle& weapon) const;

  const ILocation* location_ = nullptr;
  ITargetCalculation* targeting_ = nullptr;
  IShipControl* control_ = nullptr;
  IAIFireControl* fireControl_ = nullptr;
  ITurretGroup* turrets_ = nullptr;
  const IVisualSensor* visual_ = nullptr;
  IAIEngagement* engagement_ = nullptr;
  IUnitController* unit_ = nullptr;
  AimCommand aim_;
  TargetCalcRef target_;
  std::vector<Weapon> weapons_;
  float rangeFactor_ = 1.0f;
  float coneLow_ = 0.0f;
  float coneHigh_ = 0.0f;
  float spreadLow_ = 0.0f;
  float spreadHigh_ = 0.0f;
  float pauseLength_ = 0.0f;
  oVector4 aimDirection_ = oVector4::Zero();
  float cone_ = 0.0f;
  float recheck_ = 0.0f;
  bool visible_ = false;
  bool subscribed_ = false;
};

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
