// IndependentPadMoveImminent (key 0x005B10E0): run by a pad's hangar
// machine just before the pad moves; on start it warns the pad's owner, when
// that ship is going live or later and docks, that the pad is about to move.
// It does all its work on start and may be destroyed at once. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class IndependentPadMoveImminent final : public Activity {
 public:
  static constexpr const char* kClassName = "IndependentPadMoveImminent";
  static constexpr uint32_t kClassKey = 0x005B10E0u;
  static constexpr uint32_t kPoolElements = 20;

  IndependentPadMoveImminent(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : Activity(owner, block, words) {}

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  float GetFloat() const override { return 0.0f; }
};
