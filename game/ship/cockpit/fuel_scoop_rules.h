// What a fuel scoop takes from a star in one frame, apart from the
// services that carry it out:
//   ScoopRate   the share of the record's rate the scoop reaches: the
//               distance factor between the outer and the inner distance
//               ratio, less the speed penalty below full speed ahead, times
//               the angle factor between the worst and the best angle off
//               the ship's nose;
//   FillTank    the tank's new fill proportion and the level-change rate
//               it is set with.
// A band without width (inner and outer distance, or best and worst angle,
// equal) gives factor 1 inside it and 0 outside; a tank without capacity
// takes no fuel. Pure arithmetic; any thread.
#pragma once

#include <cstdint>

#include "game/interfaces/module_item_layout.h"

namespace fuel_scoop {

// Stars of kinds above this are not scooped.
inline constexpr int32_t kLastScoopableKind = 6;
// The quantity is reported this long after the last scooping frame.
inline constexpr float kSyncDelay = 10.0f;

// clamp((d - outer) / (inner - outer), 0, 1).
float DistanceFactor(const ScoopRecordValues& record, float d);
// clamp((angle - worst) / (best - worst), 0, 1), degrees.
float AngleFactor(const ScoopRecordValues& record, float angle);
// The scoop rate at distance ratio d (below the outer distance), signed
// speed proportion and angle off the nose (degrees).
float ScoopRate(const ScoopRecordValues& record, float d, float signedSpeed, float angle);

struct TankFill {
  bool fill = false;  // false: leave the tank as it is
  float level = 0.0f;
  float rate = 0.0f;  // the level-change rate SetLevel is given
};
// The tank at proportion `level` of `capacity` taking `amount` more fuel.
TankFill FillTank(float level, float capacity, float amount);

}  // namespace fuel_scoop
