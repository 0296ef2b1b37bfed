// FlightCharacteristics: a ship's speed and rate limits, a block of 45 words
// of 32 bits (180 bytes) inside the ship record of a ship item, and the
// operations that blend it toward a second block and scale parts of it.
//
// Words 0-34 and 42-44 are floats; word 35 is an unsigned 32-bit number;
// words 36-38 and 39-41 are two float vectors. Word 0 is the maximum speed,
// word 3 the boost speed, words 14-16 three angles in degrees.
//
// Pure value operations; any thread. The block is read from resource data,
// so it has the file's layout exactly.
#pragma once

#include <cstdint>

namespace FlightWords {
// The word indices of the named members of FlightCharacteristics.
enum : int {
  kMaxSpeed = 0,
  kReverseSpeedFraction = 1,
  kLateralSpeedFraction = 2,
  kBoostSpeed = 3,
  kRailGrip = 4,
  kRailForceRate = 5,
  kForwardAcceleration = 6,
  kReverseAcceleration = 7,
  kLateralAcceleration = 8,
  kLinearJerk = 9,
  kLinearResponseTime = 10,
  kPitchRate = 11,
  kRollRate = 12,
  kYawRate = 13,
  kPitchAcceleration = 14,
  kRollAcceleration = 15,
  kYawAcceleration = 16,
  kAngularJerk = 17,          // pitch, yaw, roll
  kAngularResponseTime = 20,  // pitch, yaw, roll
  kAngularAccelerationCurve = 23,
  kPitchYawRateCurve = 26,
  kRollRateCurve = 29,
  kRailCurve = 32,
};
}  // namespace FlightWords

struct FlightCharacteristics {
  // Byte offsets in a ship record: the base block, the 32-bit slot of the
  // blend target block (null when the ship has none) and a second block.
  static constexpr uint32_t kShipRecordBaseOffset = 144;
  static constexpr uint32_t kShipRecordBlendTargetSlot = 324;
  static constexpr uint32_t kShipRecordSecondOffset = 328;

  float scalars[35];  // words 0-34
  uint32_t word35;    // word 35
  float vectorA[3];   // words 36-38
  float vectorB[3];   // words 39-41
  float tail[3];      // words 42-44

  // Words 0 and 3 multiplied by s (computed in double, stored as float).
  void ScaleSpeeds(double s);
  // Word 7 by the mode rule, then words 0, 6 and 8 multiplied by s:
  // mode 0 w7 * s; mode 1 w7 * sqrt(s); mode 2 max(w7 * s,
  // w7 * (b / w0) * max(1, sqrt(b / (w0 * s)))) with w0 taken before it
  // is scaled; other modes leave w7.
  void ScaleByMode(double s, float b, int32_t mode);
  // Words 6, 7 and 8 multiplied by s.
  void ScaleWords6To8(float s);
  // Words 11, 12 and 13 multiplied by s.
  void ScaleWords11To13(float s);
};
static_assert(sizeof(FlightCharacteristics) == 180, "the flight block is 45 words of the ship record");

// out := base blended toward target by x: word 35 the larger of the two
// (unsigned); each scalar word (target - base) * x + base, except where the
// target's value is below 0, which keeps the base's; each vector component
// blended with no test of its sign. out may be neither input.
void FlightCharacteristicsBlend(FlightCharacteristics* out, const FlightCharacteristics& base,
                                const FlightCharacteristics& target, float x);
