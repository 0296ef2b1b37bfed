// CockpitAlertConditions: receives the cockpit's alert states for its
// sounds. The radar tells it of range steps. Game thread.
#pragma once

#include <cstdint>

class CockpitAlertConditions {
 public:
  static constexpr const char* kInterfaceName = "CockpitAlertConditions";

  // The alert states the HUD shows, each told when it changes: the missile
  // state (0 or 2), the navigation and proximity levels (0-2) and the
  // g-force state (0-2).
  virtual void SetMissileState(int32_t state) { (void)state; }
  virtual void SetNavigationLevel(int32_t level) { (void)level; }
  virtual void SetProximityLevel(int32_t level) { (void)level; }
  virtual void SetGForceState(int32_t state) { (void)state; }
  // The radar moved to the next or previous range step, and its range
  // reached the step selected.
  virtual void OnRangeStepUp() {}
  virtual void OnRangeStepDown() {}
  virtual void OnRangeChangeFinished() {}
  // The pilot raised a power store to that share (the power distribution
  // display tells it with each indication).
  virtual void OnPowerInput(float share) { (void)share; }
  // The cargo scoop display's geometry of the scooped object and a
  // collected unit.
  virtual void OnScoopGeometry(float x, float y, float distance, bool validSpeed) {
    (void)x, (void)y, (void)distance, (void)validSpeed;
  }
  virtual void OnCargoAcquired() {}

 protected:
  ~CockpitAlertConditions() = default;
};
