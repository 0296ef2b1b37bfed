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
