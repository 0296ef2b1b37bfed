// The rules by which the local player's ship in supercruise shows the
// system's orbits and body markers: the per-body fade (hidden, arriving,
// shown, fading out, fading in; 1 s arriving, 0.25 s fades), the speed
// proportion that brings orbits in between 0.05 c and max(0.1 c, 0.75 T),
// an orbit's alpha by the ship's distance from it (full within 1 AU, none
// beyond 15 AU), the ellipse of an orbit in its plane, and the halving
// marker rings around a body (the smallest ring 0.001 of the distance).
//
// An orbit that is not an ellipse (eccentricity 1 or more, a semi-major
// axis not above 0, a value that is not finite) gives no ellipse.
//
// Pure; any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "src/core/maths/matrix_double.h"

struct OrbitFade {
  enum State : int32_t { kHidden = 0, kArriving = 1, kShown = 2, kFadingOut = 3, kFadingIn = 4 };
  int32_t state = kHidden;
  float timer = 0.0f;
  float fade = 0.0f;
};

// One marker ring: its size (both axes) and the share of the colour's alpha.
struct MarkerRing {
  double size;
  float alpha;
};

namespace supercruise {

inline constexpr double kSpeedOfLight = 299792458.0;
inline constexpr double kMinimumRingShare = 0.001;

// selected: the body's record is the selected or the current location.
void AdvanceOrbitFade(OrbitFade* fade, bool selected, float dt);
// f = clamp((V - 0.05 c) / (max(0.1 c, 0.75 T) - 0.05 c), 0, 1).
float OrbitSpeedProportion(double speed, double topSpeed);
// The orbit's alpha at distance X from it, the speed proportion f and the
// fade F: a0 = (1 - sqrt(t)) 0.3 f with t = clamp((X - AU) / 14 AU, 0, 1);
// a0 when a0 > F, else min(F, 1 selected or 0.8).
float OrbitAlpha(double distanceFromOrbit, float speedProportion, float fade, bool selected);
// The same alpha when it does not hang on the distance: true, with *alpha
// set, when no a0 can exceed F (0.3 f <= F), so the distance to the orbit
// need not be worked out.
inline bool OrbitAlphaWithoutDistance(float speedProportion, float fade, bool selected, float* alpha) {
  // a0 = (1 - sqrt(t)) 0.3 f is largest at t = 0, and the rounded products
  // keep that order, so 0.3 f bounds every a0.
  if (!(static_cast<float>(0.3 * speedProportion) <= fade)) return false;
  *alpha = std::min(fade, selected ? 1.0f : 0.8f);
  return true;
}
// The ellipse of an orbit of semi-major axis a and eccentricity e in its
// parent's orbit frame: axes a and a sqrt(1 - e^2), centre -a e along the
// major axis, turned by pi/2 about X into the orbital plane. False (no
// ellipse) when the orbit is not one.
bool OrbitEllipse(double a, double e, oMatrix44d* out);
// The same ellipse carried by the orbit's orientation (OrbitEllipse times
// `orientation`), made from the orientation's rows without the full
// product; false when the orbit is not one.
bool OrientedOrbitEllipse(double a, double e, const oMatrix44d& orientation, oMatrix44d* out);
// The rings around a body at distance D: from the first halving of the
// start size that does not exceed outer = outerShare x D, halving while
// above inner = 0.03 D and above the minimum ring size; each ring's alpha
// share 1 - clamp((size - inner) / (outer - inner), 0, 1).
std::vector<MarkerRing> MarkerRings(double startSize, double distance, double outerShare);
// The same rings into *out (emptied first; its room is kept).
void MarkerRingsInto(double startSize, double distance, double outerShare, std::vector<MarkerRing>* out);
inline void MarkerRings(double startSize, double distance, double outerShare, std::vector<MarkerRing>* out) {
  // A start size at or below the smallest ring takes no halving (outer is
  // not below the smallest) and gives no ring.
  if (startSize <= kMinimumRingShare * distance) {
    out->clear();
    return;
  }
  MarkerRingsInto(startSize, distance, outerShare, out);
}

}  // namespace supercruise
