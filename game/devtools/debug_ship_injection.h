// DebugShipInjection (0x92179BE3, pool of 1): an activity that data may
// name in a state machine or a container. It holds nothing and does
// nothing: ready to start and to destroy at once, never blocking, both
// queries 0, every hook empty.
//
// Module start-up and shut-down, on the game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class DebugShipInjection final : public Activity {
 public:
  static constexpr const char* kClassName = "DebugShipInjection";
  static constexpr uint32_t kClassKey = 0x92179BE3u;
  static constexpr uint32_t kPoolElements = 1;

  using Activity::Activity;
  const char* TypeName() const override { return kClassName; }
  // Not the base's transition progress: this activity answers 0 always.
  float GetFloat() const override { return 0.0f; }
};

void RegisterDebugShipInjection();
void UnregisterDebugShipInjection();
bool IsDebugShipInjectionRegistered();
