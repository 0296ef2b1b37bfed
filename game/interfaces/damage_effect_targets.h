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

  // Rolls for a malfunction caused by the events in the kinds mask, the
  // chances scaled by the factor; a forced roll lets an intact module roll
  // as if damaged. True when the malfunction picked asks the caller to
  // abandon what caused the roll.
  virtual bool RollMalfunctions(uint32_t kinds, float factor, bool forced) = 0;
  // The module has a malfunction now.
  virtual bool IsMalfunctioning() const { return false; }
  // The current malfunction state, and the state last asked for, against a
  // pattern ('*' any run of characters, '?' one character).
  virtual bool IsActive(const char* pattern) const {
    (void)pattern;
    return false;
  }
  virtual bool IsRequested(const char* pattern) const {
    (void)pattern;
    return false;
  }
  // Asks for the state "Fine" (no malfunction).
  virtual void ReturnToFine() {}
  // Starts the malfunctions of that exact name (a use malfunction waits for
  // the next use roll).
  virtual void Force(const char* name) { (void)name; }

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
