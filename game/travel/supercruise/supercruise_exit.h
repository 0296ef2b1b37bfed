// The rules of leaving supercruise: the punishment of an emergency drop by
// the ship's speed S in light seconds per second (the shake, the exit
// shake, the damage fraction f and the hull left after a roll r in
// [1 - f, 1)), the exit point kept clear of the body it lies at (8000 m
// back along the frame's forward axis at a ring or cluster, 12000 m at a
// station, nothing at stars, planets, belts and kind-5 bodies, nothing in
// an emergency or while interdicted), the exit origin moved out by an
// offset along the approach, and the role a computer-controlled ship's
// wake carries.
//
// The component data's spans are the designer's: a zero span (data[5],
// data[8] - data[7], data[10] - data[9]) acts as a step at its start, and
// no value that is not finite comes out.
//
// Pure; any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix_double.h"
#include "src/core/text/string.h"

namespace supercruise {

// Indices 2 to 13 of the component's data (index 0 and 1 unused).
struct SupercruiseData {
  float values[14] = {};
  float operator[](uint32_t i) const { return i < 14 ? values[i] : 0.0f; }
};

float EmergencyShake(double lightSecondsPerSecond, const SupercruiseData& data);
float ExitShake(double lightSecondsPerSecond, const SupercruiseData& data);
float DamageFraction(double lightSecondsPerSecond, const SupercruiseData& data);
// A roll uniform in [1 - f, 1) from u in [0, 1).
float DamageRoll(float fraction, float u);
// The hull damage to set: 1 - r x integrity, within [0, 1].
float HullDamageAfter(float integrity, float roll);

// The distance the exit point is moved back at a body of that kind; false
// when it is not moved (then *distance is 0).
bool ExitOffsetFor(uint32_t bodyKind, bool emergency, bool interdicted, double* distance);
// Moves the frame's origin back by the kind's distance along its forward
// (third) axis; false when nothing moved.
bool ApplyExitOffset(oMatrix44d* frame, uint32_t bodyKind, bool emergency, bool interdicted, double* distance);
// The exit origin at a location: with useOffset the origin plus offset x
// the approach direction; else, when the origin lies nearer its body than
// the offset, offset x the direction; else the origin.
oVector3d ExitOrigin(const oVector3d& origin, double offset, const oVector3d& approach, bool useOffset);

// The wake's role from the ship's role text (case ignored): "Pirate" when
// it holds "Pirate" and the first flag is clear, else "Bounty Hunter
// Patrol", "Police Patrol", else none; no role when the second flag is set.
oStringA WakeRole(const char* roleText, bool firstFlag, bool secondFlag);

}  // namespace supercruise
