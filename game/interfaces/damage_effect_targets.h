// What the side effects of a dose reach on their targets: a ship's heat
// model (IShipHeat), a module's malfunctions (IMalfunctions) and the
// corrosion level a damageable ship or module holds (ICorrodible). Game
// thread.
#pragma once

#include <cstdint>

#include "game/interfaces/ship_heat.h"

class IMalfunctions {
 public:
  static constexpr const char* kInterfaceName = "IMalfunctions";
  // Malfunction kinds.
  static constexpr uint32_t kDamage = 1;
  static constexpr uint32_t kUse = 2;
  static constexpr uint32_t kHeat = 4;

  // Rolls the module's malfunctions of a kind with a factor; a forced roll
  // ignores the module's own chance timer.
  virtual void RollMalfunctions(uint32_t kind, float factor, bool forced) = 0;
  // Whether the module's malfunction state is the named one ("ChaffJam",
  // "ECMOverheat"); "Fine" while nothing is wrong.
  virtual bool IsMalfunctionActive(const char* name) const { return (void)name, false; }
  // Returns the module's malfunction state to "Fine".
  virtual void ReturnToFine() {}

 protected:
  ~IMalfunctions() = default;
};

// The corrosion level of a ship or module: 0 when clean; effects only
// raise it, its owner lowers it over time.
class ICorrodible {
 public:
  static constexpr const char* kInterfaceName = "ICorrodible";

  virtual float* CorrosionLevel() = 0;

 protected:
  ~ICorrodible() = default;
};

// The held level becomes the larger of itself and x (nothing for null).
inline void RaiseCorrosion(float* level, float x) {
  if (level != nullptr && x > *level) *level = x;
}
// The held level becomes the larger of (held - x) and 0.
inline void LowerCorrosion(float* level, float x) {
  if (level == nullptr) return;
  const float lowered = *level - x;
  *level = lowered > 0.0f ? lowered : 0.0f;
}
