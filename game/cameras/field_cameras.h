// The small camera activities that produce or adjust a camera from data:
//   SpacedCamera        the identity frame at the origin, second flag clear
//   FixedFOVCamera      field of view = the data's degrees (parameter 2)
//   OverrideClipPlanes  near = parameter 3 when parameter 2 is non-zero,
//                       far = parameter 5 when parameter 4 is non-zero
// Each copies the layer's input camera first (Part of every camera pass);
// everything else passes through unchanged. Game thread.
#pragma once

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
