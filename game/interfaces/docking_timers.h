// IDockingTimers: the docking component's three timers the cockpit shows
// (a docking permission running out and the like): each active or not,
// with a level (2 and more: shown), the key of its text and the seconds
// left. Declared minimal here for the docking component to implement.
// Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

struct DockingTimerEntry {
  bool active = false;
  int32_t level = 0;
  oStringA key;
  float remaining = 0.0f;
};

class IDockingTimers {
 public:
  static constexpr const char* kInterfaceName = "DockingTimerSource";
  static constexpr uint32_t kTimerCount = 3;

  // False (out untouched) for an index past the last.
  virtual bool GetTimer(uint32_t index, DockingTimerEntry* out) const = 0;

 protected:
  ~IDockingTimers() = default;
};
