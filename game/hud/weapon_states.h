// The weapon ring's every-frame values of each weapon: its display state,
// the trigger side it is on in the current fire group, how far the aim
// target lies beyond its range, and its status read-out. A frame sends
// the weapons whose state, side or range factor changed ("UpdateWeapons")
// and those whose read-out changed ("UpdateWeaponAmmos"), each list only
// when it is not empty.
//
// Display states, the first that fits:
//   0  not shown: off and outside the current group, stowed after the
//      fire group timer ran out, or a deploy state outside 0-4;
//   14 stowed while the fire group timer runs (5 s after a group change);
//   2  moving; 1 the mount's own state (4);
//   deployed: 11 unpowered, 10 damaged, 9 and 6/7 the weapon's condition
//      bits 4 and 2 (6 without a power group or in group 2), 8 power
//      state 3, then by what the module is: 5 out of ammunition, 4 busy
//      (reloading, recovering, a timer above 2 s, a drone controller with
//      room for more), 12 working (firing, phase 1, a timer in its last
//      2 s, charging, launching), 13 a scanner charging, 10 a drone
//      controller out of service; otherwise 3.
//   11 also for a module without IModuleStatus.
// Sides: 1 and 2 the trigger in the current group; without one an active
// module shows 4 (categories 5, 6, 8 and 11) or 3, any other 0.
// Range factor: 1 - 2^(-x / 1000 m) with x how far the aim target is
// beyond the weapon's range (0 within it or without a target).
//
// Game thread, from the weapons panel's every-frame hook.
#pragma once

#include <cstdint>

#include "game/hud/module_status_readout.h"
#include "game/hud/weapons_display.h"

class HUDRingProxy;
class IFireGroups;
class IModuleProvider;
class ISpaceShip;
class ITargeting;

namespace WeaponStates {

inline constexpr float kBusyTimer = 2.0f;

struct Sources {
  const IModuleProvider* rack = nullptr;
  const IFireGroups* fireGroups = nullptr;
  const ITargeting* targeting = nullptr;  // the aim target
  const ISpaceShip* ship = nullptr;       // the own ship's position
  ModuleReadouts::Sources readouts;
};

int32_t State(int32_t slot, float fireGroupTimer, const Sources& sources);
int32_t Side(int32_t slot, const Sources& sources);
float RangeFactor(int32_t slot, const Sources& sources);

// One frame over the entries (in their order): each entry's current
// values move to its previous ones and are read again; the changes go to
// the ring.
void Update(oArray<WeaponEntry>* entries, float fireGroupTimer, const Sources& sources, HUDRingProxy* ring);

}  // namespace WeaponStates
