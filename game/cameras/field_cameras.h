// The small camera activities that produce or adjust a camera from data:
//   SpacedCamera        the identity frame at the origin, second flag clear
//   FixedFOVCamera      field of view = the data's degrees (parameter 2)
//   OverrideClipPlanes  near = parameter 3 when parameter 2 is non-zero,
//                       far = parameter 5 when parameter 4 is non-zero
// Each copies the layer's input camera first (Part of every camera pass);
// everything else passes through unchanged. Game thread.
#pragma once

#include <algorithm>

#include "game/cameras/camera_activity.h"

class SpacedCamera final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "SpacedCamera";
  static constexpr uint32_t kClassKey = 0x7865EDBEu;
  using CameraActivity::CameraActivity;
  void CameraPass() override;
};

class FixedFOVCamera final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "FixedFOVCamera";
  static constexpr uint32_t kClassKey = 0x9D3FA4E9u;
  using CameraActivity::CameraActivity;
  void CameraPass() override;
};

class OverrideClipPlanes final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "OverrideClipPlanes";
  static constexpr uint32_t kClassKey = 0xD4D98AD0u;
  using CameraActivity::CameraActivity;
  void CameraPass() override;
};

// Cameras placed by their owner's target (the first target state of the
// owner's target calculation; identity without a target).
//   PlacedCamera        at the target; the third transform its local
//                       transform, the second the camera in that frame;
//                       with the register flag (parameter 2) the target's
//                       weight goes into the record (through the owner's
//                       camera target ship when it has one)
//   InspectCamera       looks back at the target from its direction times
//                       the distance (parameter 2)
//   InspectCameraFixed  looks at the target from a rig node (the ship
//                       item's name + the suffix, parameter 2) or from the
//                       offset (parameters 3-5) in the target's frame
//   ConfiguredFOVCamera field of view = the graphics options' (degrees)
class PlacedCamera final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "PlacedCamera";
  static constexpr uint32_t kClassKey = 0xD0190097u;
  using CameraActivity::CameraActivity;
  void CameraPass() override;
};

class InspectCamera final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "InspectCamera";
  static constexpr uint32_t kClassKey = 0xD2C63664u;
  using CameraActivity::CameraActivity;
  void CameraPass() override;
  void SetDirection(oVector4 direction) { direction_ = direction; }

 private:
  oVector4 direction_ = oVector4(1.0f, 0.0f, 0.0f);
};

class InspectCameraFixed final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "InspectCameraFixed";
  static constexpr uint32_t kClassKey = 0x65CD37F4u;
  using CameraActivity::CameraActivity;
  void Start() override;
  void CameraPass() override;
  bool HasNode() const { return node_ >= 0; }

 private:
  int32_t node_ = -1;
  GameObjectHandle rigOwner_;
};

class ConfiguredFOVCamera final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "ConfiguredFOVCamera";
  static constexpr uint32_t kClassKey = 0x2192931Fu;
  using CameraActivity::CameraActivity;
  void CameraPass() override;
};

// The owner's target: its handle and transforms (false without one).
bool CameraTargetTransforms(const IActivityOwner* owner, GameObjectHandle* target, oMatrix44* world, oMatrix44* local);

// CameraShipDied: the death camera, flying away from the destroyed ship
// (the owner's target) and looking back at where it was. At Start it picks
// the departure: the data's direction in the ship's frame, or of 16 random
// directions the one whose sphere cast (radius 10) meets its first obstacle
// farthest away; it stops 5 m short of that obstacle (6000 m without one,
// never nearer than 10 m). Its speed ramps from the initial to the final
// speed over the ramp time. Data: final speed, initial speed (m/s), ramp
// time (s), direction x, y, z.
class CameraShipDied final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "CameraShipDied";
  static constexpr uint32_t kClassKey = 0xD298E7D8u;
  static constexpr float kReach = 6000.0f;
  static constexpr float kSweepRadius = 10.0f;
  static constexpr uint32_t kTries = 16;

  CameraShipDied(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  void Start() override;
  void CameraPass() override;
  void SimulationPass(float dt) override;

  // The distance the camera may travel before the nearest obstacle.
  static float MaximumDistance(float nearestHit) { return std::max(nearestHit - 5.0f, 10.0f); }

  float Distance() const { return distance_; }
  float MaximumDistance() const { return maximum_; }
  oVector4 Direction() const { return direction_; }
  const oMatrix44& OwnTransform() const { return own_; }

 private:
  // The nearest obstacle along the direction (the reach without one).
  float NearestHit(oVector4 from, oVector4 direction) const;

  oMatrix44 own_ = oMatrix44::Identity();
  oVector4 start_ = oVector4::Zero();
  oVector4 lookAt_ = oVector4::Zero();
  oVector4 direction_ = oVector4(0.0f, 0.0f, 1.0f);
  float distance_ = 0.0f;
  float maximum_ = kReach;
  float elapsed_ = 0.0f;
};
