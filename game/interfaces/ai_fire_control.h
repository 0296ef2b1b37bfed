// IAIFireControl: an AI ship's weapons in six groups, as its attack
// commands and duties fire them and the aiming reads them: 0 the bit-8
// weapons, 1 fixed guns, 2 and 3 guided ordnance (without and with
// ammunition in the missile block), 4 beams on movable mounts, 5 other
// guns on movable mounts; each entry a weapon's index in the ship's weapon
// module list and a value (its reach). Implemented by the ship's fire
// control component. Game thread.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"

struct AIWeaponEntry {
  int32_t moduleIndex;
  float value;
};

class IAIFireControl {
 public:
  static constexpr const char* kInterfaceName = "IAIFireControl";
  static constexpr int32_t kGroupCount = 6;

  // Whether group 5 is the gun group in use (else group 4).
  virtual bool UsesGroup5() const = 0;
  // Sets every weapon of the group to the value (0 stops it).
  virtual void FireGroup(int32_t group, float value) = 0;
  virtual bool GroupHasWeapons(int32_t group) const = 0;
  // Empty outside 0-5.
  virtual const oArray<AIWeaponEntry>& Group(int32_t group) const = 0;
  virtual void SetFiringTimer(float seconds) = 0;
  virtual bool FiringTimerExpired() const = 0;

 protected:
  ~IAIFireControl() = default;
};
