/*
 * Computes each wake value from the times passed in and keeps no state, so the same inputs give
 * the same result at any moment. Progress turns elapsed time into a 0 to 1 share, which
 * MotionShare then eases into distance. JoinElapsed yields the elapsed time for a late machine,
 * and LateJoinAt maps a timeline to what it should show. Results that are not finite are replaced
 * by fixed values where times or offsets are divided.
 */
#include "game/ship/cockpit/big_ship_wake_rules.h"

#include <algorithm>
#include <cmath>

namespace big_ship_wake {

namespace {

constexpr float kHalfPi = 1.57079632679f;
constexpr float kPi = 3.14159265359f;
constexpr float kOnAxis = 0.001f;

}  // namespace

bool IsInLeadIn(const Timeline& t) { return t.arriving ? t.elapsed <= t.arrivalTime : t.elapsed <= kDepartureLeadIn; }

bool IsInTransit(const Timeline& t) {
  if (!t.arriving) return t.elapsed - kDepartureLeadIn > kDepartureLeadIn;
  return t.arrivalTime < t.elapsed && t.elapsed - t.arrivalTime < kArrivalPause + kTransitSeconds;
}

// An arrival with a 5 s lead-in starts moving at 6 s, so 16 s gives 10 / 20 = 0.5. The finite test
// is needed because clamp does not remove a NaN.
float Progress(const Timeline& t) {
  const float start = t.arriving ? t.arrivalTime + kArrivalPause : kDepartureLeadIn;
  const float p = (t.elapsed - start) / kTransitSeconds;
  return std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;
}

// Halfway through, an arrival has covered about 0.71 of the way and a departure about 0.29; both
// run from 0 to 1.
float MotionShare(bool arriving, float progress) {
  return arriving ? std::sin(progress * kHalfPi) : 1.0f - std::sin(progress * kHalfPi + kHalfPi);
}

float ShockwaveFraction(float elapsed, float arrivalTime) {
  // A lead-in of no length is over at once (0 / 0 would be no number).
  if (!(arrivalTime > 0.0f)) return 1.0f;
  const float f = elapsed / arrivalTime;
  return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 1.0f;
}

// Grows tenfold over the lead-in, from 0.1 of the push strength at 0 to all of it at 1.
float ShockwaveStrength(float fraction, float pushStrength) { return std::pow(10.0f, fraction) * 0.1f * pushStrength; }

float ShockwaveInterval(float fraction) { return fraction * 2.75f + 0.25f; }

oVector4 PushDirection(const oVector4& d) {
  // An offset this small on all three axes has no useful direction, and a zero length would divide
  // by zero.
  if (std::fabs(d.x()) < kOnAxis && std::fabs(d.y()) < kOnAxis && std::fabs(d.z()) < kOnAxis) {
    return oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  }
  const float length = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
  const oVector4 unit(d.x() / length, d.y() / length, d.z() / length, 0.0f);
  // A NaN component fails the comparisons above, and infinity over infinity is NaN, so both end up
  // here.
  if (!std::isfinite(unit.x()) || !std::isfinite(unit.y()) || !std::isfinite(unit.z())) {
    return oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  }
  return unit;
}

// Half a sine wave: the peak falls at 0.1 s, and timers past 0.2 s are held at the end, where the
// sine is practically 0.
float FlashIntensity(float flashTimer) {
  return std::sin(std::min(flashTimer, kFlashSeconds) / kFlashSeconds * kPi) * kFlashPeak;
}

float JoinElapsed(const oTime& now, const oTime& start) {
  // Far apart times would overflow the seconds; they are no wake's times.
  constexpr int64_t kFarApart = int64_t{1} << 40;
  if (start.seconds > kFarApart || start.seconds < -kFarApart || now.seconds > kFarApart || now.seconds < -kFarApart) {
    return 0.0f;
  }
  oTime from;
  from.Set(start.seconds, start.nanoseconds);
  oTime to;
  to.Set(now.seconds, now.nanoseconds);
  const float seconds = static_cast<float>((to - from).ToSeconds());
  return std::isfinite(seconds) ? seconds : 0.0f;
}

// The enabled flag matters to arrivals alone. With a 5 s lead-in, an arrival joined at 3 s keeps
// the defaults with no state, at 10 s it is in its animation, and after 26 s it is settled. A
// departure joined at 15 s is shown with effects, and from 30 s it is hidden.
LateJoin LateJoinAt(const Timeline& t, bool enabled) {
  LateJoin join;
  if (!t.arriving) {
    const float exitEnd = kDepartureLeadIn + kTransitSeconds;
    join.state = t.elapsed < kDepartureLeadIn ? "ShipDamaged" : "ShipExit";
    join.shown = t.elapsed < exitEnd;
    join.effectsOn = t.elapsed >= kDepartureLeadIn && t.elapsed < exitEnd;
    return join;
  }
  if (!enabled) return join;
  if (t.elapsed > t.arrivalTime + kArrivalPause + kTransitSeconds) {
    join.state = "Idle";
    join.shown = true;
    join.inPhysics = true;
    join.settled = true;
  } else if (t.arrivalTime < t.elapsed) {
    join.state = "ShipArrival";
    join.shown = true;
    join.inArrivalAnimation = true;
    join.cueArrivalMoment = true;
  }
  return join;
}

}  // namespace big_ship_wake
