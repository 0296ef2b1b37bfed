// The one-line status of a weapon or utility module, as the module list
// and the weapon ring show it: a kind (0 nothing to show, 1 a plain
// fraction, 2 a count text with a fraction, 3 a state text with a value),
// the value and the text.
//   interdictor (category 12)  "$WEAPON_STATUS_interdicting;" with its
//            progress, complete or failed with 0;
//   drone controller (10)  the drones that may go now over the maximum out
//            at once, "&<may go>/<carried besides>"; without a controller
//            the empty read-out;
//   scanner (7)  charging or complete on its own target; otherwise the
//            ship's scan of the weapons target ("$WEAPON_STATUS_scanning;"
//            or "$WEAPON_STATUS_complete;");
//   weapons  rounds "&<loaded>/<reserve>" with the loaded share of the clip;
//            a capacitor weapon the charge of the weapons capacitor; a range
//            utility "$METERS_DISTANCE:#value=<metres>;".
// A clip size or drone maximum of 0 gives the value 0 (the share is not a
// number the movie could show), and drone counts never go below 0.
// Missing interfaces give the empty read-out {1, 0, no text}.
//
// Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class GameObjectHandle;
class IModuleProvider;
class IPowerPlant;
class IScannerState;
class ITargeting;

struct ModuleStatusReadout {
  int32_t kind = 1;
  float value = 0.0f;
  oStringA text;
};

// Same kind, the same value as floats and the same text.
bool CompareReadouts(const ModuleStatusReadout& a, const ModuleStatusReadout& b);

namespace ModuleReadouts {

inline constexpr int32_t kScannerCategory = 7;
inline constexpr int32_t kDroneCategory = 10;
inline constexpr int32_t kInterdictorCategory = 12;

struct Sources {
  const IModuleProvider* rack = nullptr;
  IPowerPlant* plant = nullptr;           // the weapons capacitor
  const ITargeting* targeting = nullptr;  // the weapons target
  const IScannerState* scans = nullptr;   // the ship's scans of it
};

ModuleStatusReadout Read(const GameObjectHandle& module, const Sources& sources);
// The read-out of the slot's module; the empty one without a live module
// that answers IModuleStatus.
ModuleStatusReadout ReadSlot(int32_t slot, const Sources& sources);
// "&<a>/<b>".
oStringA CountText(uint32_t a, uint32_t b);

}  // namespace ModuleReadouts
