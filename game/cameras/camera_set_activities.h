// The two small activities that drive the camera component from data; only
// their Start does anything.
//   TriggerModuleCameraPositionerSwap  asks the camera object named by an
//       object-handle parameter of its owner (the data's name, parameter 0)
//       for a positioner swap, when that object is going live or later and
//       offers CameraControl;
//   SetCameraTargetObject  sets (value non-zero) or clears the first
//       (mode 0) or second (mode 1) target slot of its object's camera
//       target source and makes it the active one; other modes do nothing.
//       It waits for the source to be there and ready.
// Game thread.
#pragma once

#include "engine/activities/activity.h"

class TriggerModuleCameraPositionerSwap final : public Activity {
 public:
  static constexpr const char* kClassName = "TriggerModuleCameraPositionerSwap";
  static constexpr uint32_t kClassKey = 0x2E735FCFu;
  using Activity::Activity;
  void Start() override;
};

class SetCameraTargetObject final : public Activity {
 public:
  static constexpr const char* kClassName = "SetCameraTargetObject";
  static constexpr uint32_t kClassKey = 0xC3E5CE98u;
  using Activity::Activity;
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
};
