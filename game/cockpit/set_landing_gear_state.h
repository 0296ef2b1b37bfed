// SetLandingGearState: the activity that sets the ship's fitted landing-gear
// module to a gear state (LandingGearState: 0 up, 1 down) when it starts.
// Its data holds the state, one word; data without it does not start. It
// has no update and nothing to undo. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class LandingGearControl;

class SetLandingGearState final : public Activity {
 public:
  static constexpr const char* kClassName = "SetLandingGearState";
  static constexpr uint32_t kClassKey = 0xed6a240eu;
  static constexpr uint32_t kPoolElements = 20;

  SetLandingGearState(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;

 private:
  LandingGearControl* control_;
};
