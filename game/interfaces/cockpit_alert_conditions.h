// CockpitAlertConditions: receives the cockpit's alert states for its
// sounds. The radar tells it of range steps. Game thread.
#pragma once

class CockpitAlertConditions {
 public:
  static constexpr const char* kInterfaceName = "CockpitAlertConditions";

  // The radar moved to the next or previous range step, and its range
  // reached the step selected.
  virtual void OnRangeStepUp() {}
  virtual void OnRangeStepDown() {}
  virtual void OnRangeChangeFinished() {}

 protected:
  ~CockpitAlertConditions() = default;
};
