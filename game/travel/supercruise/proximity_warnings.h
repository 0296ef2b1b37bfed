// The obstruction and proximity warnings of a ship in supercruise, as the
// local player's cockpit gets them ("Warning_Obstruction",
// "Warning_CloseObstruction", "Warning_CloseProximity",
// "Warning_DangerProximity"):
//
//   obstruction: the path of the next 12 s (P -> P + 12 V), bodies the ship
//     leaves ignored: 2 (close) when the hit is less than 3 s away, 1 when
//     further, 0 without a hit;
//   proximity: the next 0.1 s (P -> P + 0.1 V) with every body inflated by
//     twice the top speed T: 0 without a hit, else 2 (danger) when it also
//     hits inflated by T, 1 (close) when not.
//
// Pure; any thread that holds the system.
#pragma once

#include <cstdint>

#include "game/travel/supercruise/body_ray_test.h"

class StarSystem;

struct ProximityWarningState {
  int32_t obstruction = 0;  // 0 none, 1 obstruction, 2 close obstruction
  int32_t proximity = 0;    // 0 none, 1 close, 2 danger
  oVector3d obstructionPoint{0.0, 0.0, 0.0};

  bool Obstruction() const { return obstruction == 1; }
  bool CloseObstruction() const { return obstruction == 2; }
  bool CloseProximity() const { return proximity == 1; }
  bool DangerProximity() const { return proximity == 2; }
};

namespace supercruise {

inline constexpr double kObstructionSeconds = 12.0;
inline constexpr double kCloseObstructionSeconds = 3.0;
inline constexpr double kProximitySeconds = 0.1;
inline constexpr const char* kWarningFlagNames[4] = {"Warning_Obstruction", "Warning_CloseObstruction",
                                                     "Warning_CloseProximity", "Warning_DangerProximity"};

// One frame's warnings; the obstruction point is kept from the last hit.
void UpdateProximityWarnings(const StarSystem& system, const oVector3d& position, const oVector3d& velocity,
                             double topSpeed, ProximityWarningState* state);

}  // namespace supercruise
