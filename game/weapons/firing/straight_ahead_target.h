// StraightAheadTarget: the activity that gives a fixed or forward weapon
// the ship's target only while it lies straight ahead of the weapon:
// inside a forward cone (lateral / forward below the cone's slope) and a
// cylinder (lateral below its radius) about the weapon's axis. A loose
// cargo canister also qualifies in a fixed narrow cone (3 degrees, 10 m).
// With parameter byte 20 set the module of the target nearest the axis
// replaces the target. The selected target is tried first, then the
// alternative one; with neither qualifying the weapon's target is cleared.
//
// Parameter record: 4 cone half-angle (degrees), 8 cylinder radius (m),
// 12 reference distance (m) that derives a missing slope or radius, 16
// u32 idle while the ship is owned, 20 u32 prefer the nearest module.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class IHardpoint;
class IShipControl;
class ITargeting;
class IWeaponControl;
class ILocation;

class StraightAheadTarget final : public Activity {
 public:
  static constexpr const char* kClassName = "StraightAheadTarget";
  static constexpr uint32_t kClassKey = 0x96CC37C5u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr float kCanisterHalfAngle = 3.0f;
  static constexpr float kCanisterRadius = 10.0f;

  struct Cone {
    float slope = 0.0f;
    float radius = 0.0f;
  };

  StraightAheadTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~StraightAheadTarget() override;

  void Start() override;
  void Stop() override;
  bool Update(float dt);

  // The cone from a half-angle (degrees), a radius and a reference
  // distance: above 2^-23 the distance gives a missing slope (radius /
  // distance) or, failing that, a missing radius (distance × slope).
  static Cone MakeCone(float halfAngleDegrees, float radius, float referenceDistance);
  // v in the weapon's frame (x, y lateral, z forward).
  static bool InConeWith(const oVector4& v, float slope, float radius);
  bool InCone(const oVector4& v) const { return InConeWith(v, cone_.slope, cone_.radius); }
  const Cone& GetCone() const { return cone_; }

  // The target (or its nearest module) when it qualifies in the weapon
  // frame; empty otherwise.
  GameObjectHandle Qualify(const GameObjectHandle& target, const oMatrix44& weaponFrame) const;

 private:
  GameObjectHandle PickModule(const GameObjectHandle& target, const oMatrix44& weaponFrame) const;

  ILocation* location_ = nullptr;
  ITargeting* targeting_ = nullptr;
  IShipControl* control_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  IHardpoint* hardpoint_ = nullptr;
  Cone cone_;
  SubscriberSlot slot_;
  bool subscribed_ = false;

 public:
  static const UpdatePass<StraightAheadTarget, &StraightAheadTarget::slot_, float, &StraightAheadTarget::Update> kPass;
};
