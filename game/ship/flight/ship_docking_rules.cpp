/*
 * Builds docking text tokens, tests a touchdown against a pad and plays the pose blend that
 * follows, keeping no state between calls. TestLanding returns its verdict together with the
 * figures behind it. BuildSettleKeys turns a pad-relative touchdown pose into keys, which the
 * caller holds and passes with its own elapsed time to StepSettle until that returns true.
 */
#include "game/ship/flight/ship_docking_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "src/core/maths/catmull_rom.h"

namespace docking_rules {

namespace {

oVector4 Vec3(const oVector4& v) { return oVector4(v.Lane(0), v.Lane(1), v.Lane(2), 0.0f); }

// Unit length, or (0, 0, 1) when that is not a number.
oVector4 UnitOrForward(const oVector4& v) {
  // A zero vector gives 1 / 0 = infinity and then 0 * infinity = NaN, so the finite test after the
  // division catches it.
  const float length = Length3f(v);
  const oVector4 n = v * (1.0f / length);
  if (!std::isfinite(n.Lane(0)) || !std::isfinite(n.Lane(1)) || !std::isfinite(n.Lane(2))) {
    return oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  }
  return n;
}

// The upright axes turned about their X axis by a radians.
oMatrix44 Tilted(const oMatrix44& upright, float a, const oVector4& position) {
  oMatrix44 m = upright;
  const oVector4 y = upright.rows[1];
  const oVector4 z = upright.rows[2];
  // A positive angle leans the up row towards the forward row; turning both by the same angle
  // keeps them at right angles.
  m.rows[1] = y * std::cos(a) + z * std::sin(a);
  m.rows[2] = z * std::cos(a) - y * std::sin(a);
  m.translation = position;
  return m;
}

}  // namespace

oStringA DistanceRefusal(float maxRequestDistance) {
  char text[64];
  std::snprintf(text, sizeof text, "$DockingFailed_Distance:#distance=%d;",
                static_cast<int>(maxRequestDistance + 0.5f));
  return oStringA(text);
}

oStringA OffenceRefusal(const float offenceTimes[3]) {
  uint32_t largest = 0;
  for (int i = 0; i < 3; ++i) {
    const float t = offenceTimes[i];
    // Truncated and compared as unsigned; what cannot be held reads 0.
    const uint32_t seconds = std::isfinite(t) && t > 0.0f && t < 4294967040.0f ? static_cast<uint32_t>(t) : 0u;
    // Times of 12.9, 340.2 and -1 read as 12, 340 and 0, so the text carries 340.
    if (seconds > largest) largest = seconds;
  }
  char text[64];
  std::snprintf(text, sizeof text, "$DockingFailed_Offences:#offencetimer=%d;", static_cast<int>(largest));
  return oStringA(text);
}

const char* ChatterFor(float relation) {
  // The marker is the largest float, so it must be tested before the bands or it would read as
  // allied.
  if (relation == kMissingRelation) return nullptr;
  if (relation > 80.0f) return "$DockingChatter_Allied;";
  if (relation > 25.0f) return "$DockingChatter_Friendly;";
  // The band edges are not symmetric: 80 is still friendly but -80 is already hostile, while 25
  // and -25 are both neutral.
  if (relation <= -80.0f) return "$DockingChatter_Hostile;";
  if (relation < -25.0f) return "$DockingChatter_Unfriendly;";
  return "$DockingChatter_Neutral;";
}

oStringA AllocatedPadText(uint8_t padNumber) {
  char text[48];
  std::snprintf(text, sizeof text, "$DOCKING_allocated_pad:#pad_num=%u;", static_cast<unsigned>(padNumber) + 1u);
  return oStringA(text);
}

LandingFigures TestLanding(const oMatrix44& landingFrame, const oMatrix44& reference, const oVector4& relativeVelocity,
                           const LandingLimits& limits) {
  LandingFigures f;
  const oVector4 xp = Vec3(landingFrame.rows[0]);
  const oVector4 up = Vec3(landingFrame.rows[1]);
  const oVector4 zp = Vec3(landingFrame.rows[2]);
  const oVector4 pp = Vec3(landingFrame.translation);
  const oVector4 yr = Vec3(reference.rows[1]);
  const oVector4 zr = Vec3(reference.rows[2]);
  const oVector4 pr = Vec3(reference.translation);
  const oVector4 rel = Vec3(relativeVelocity);

  f.landingSpeed = Dot3f(up, rel);
  f.transverseSpeed = Length3f(rel - up * f.landingSpeed);
  const oVector4 d = pr - pp;
  f.landingDistance = Dot3f(up, d);
  f.lateralOffset = Length3f(d - up * f.landingDistance);
  f.forwardAlignment = Dot3f(zp, zr);
  f.upAlignment = Dot3f(yr, up);
  // Negative speed is towards the pad: -3 against a limit of 6 gives 0.5. A climbing ship keeps
  // ratio 0 and passes this part.
  if (f.landingSpeed < 0.0f) {
    f.descentRatio = -f.landingSpeed / limits.maxDescentSpeed;
    f.descentOk = f.descentRatio <= 1.0f;
  }
  f.padSpace = oVector4(Dot3f(xp, d), f.landingDistance, Dot3f(zp, d), 0.0f);
  // The reference point must have sunk below the pad's plane; a distance of exactly 0 is not
  // accepted yet.
  f.accepted = f.landingDistance < 0.0f && f.transverseSpeed < limits.maxTransverseSpeed &&
               f.lateralOffset < limits.tolerance && f.descentOk && limits.minForwardAlignment < f.forwardAlignment &&
               kMinUpAlignment < f.upAlignment;
  return f;
}

std::vector<SettleKey> BuildSettleKeys(const oMatrix44& touchdown) {
  std::vector<SettleKey> keys(kSettleKeyCount);
  keys[0].time = 0.0f;
  keys[0].transform = touchdown;
  // Key 1 sits at h - 1, so it is at least 1 above the pad however low the touchdown was: a height
  // of 3.4 gives 2.4, a height of 0.5 gives 1.
  const float h = std::max(touchdown.translation.Lane(1), 2.0f);
  const oVector4 y(0.0f, 1.0f, 0.0f, 0.0f);
  const oVector4 hint =
      touchdown.rows[2].Lane(2) < 0.0f ? oVector4(0.0f, 0.0f, -1.0f, 0.0f) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  oMatrix44 upright = oMatrix44::Identity();
  upright.rows[1] = y;
  upright.rows[0] = UnitOrForward(Cross3(y, hint));
  upright.rows[2] = Cross3(upright.rows[0], y);
  const float times[kSettleKeyCount] = {0.0f, 1.5f, 4.75f, 5.25f, 5.75f, 6.5f};
  for (uint32_t i = 1; i < kSettleKeyCount; ++i) keys[i].time = times[i];
  keys[1].transform = Tilted(upright, 0.0f, oVector4(0.0f, h - 1.0f, 0.0f, 1.0f));
  keys[2].transform = Tilted(upright, -0.05f, oVector4(0.0f, 0.05f, 0.0f, 1.0f));
  keys[3].transform = Tilted(upright, 0.025f, oVector4(0.0f, -0.15f, 0.0f, 1.0f));
  keys[4].transform = Tilted(upright, 0.0f, oVector4(0.0f, 0.0f, 0.0f, 1.0f));
  // Repeating the resting pose makes the points on either side of the curve's end equal, so the
  // blend arrives there with zero slope.
  keys[5].transform = keys[4].transform;
  return keys;
}

bool StepSettle(std::vector<SettleKey>& keys, float* elapsed, float dt, oMatrix44* pose) {
  if (keys.empty()) return true;
  *elapsed += dt;
  // Finds the first key later than the elapsed time. At 5.5 s that is key 4 (5.75 s): the blend
  // runs from key 3 to key 4, with keys 2 and 5 shaping the curve, and u = 0 gives s = 0.5.
  size_t c = 0;
  while (c < keys.size() && !(keys[c].time > *elapsed)) ++c;
  if (c == keys.size()) {
    *pose = keys.back().transform;
    keys.clear();
    return true;
  }
  const size_t last = keys.size() - 1;
  const size_t a = c >= 2 ? c - 2 : 0;
  const size_t b = c >= 1 ? c - 1 : 0;
  const size_t d = std::min(c + 1, last);
  const float span = keys[c].time - keys[b].time;
  const float u = span > 0.0f ? (*elapsed - keys[b].time) / span * 2.0f - 1.0f : 1.0f;
  // The exponent bends the timing evenly about the middle of the span. The sign is put back
  // afterwards because the power is taken of the magnitude; exponent 1 leaves the timing linear.
  float p = std::pow(std::fabs(u), keys[c].exponent);
  if (u < 0.0f) p = -p;
  const oVector4 s = oVector4::Splat((p + 1.0f) * 0.5f);
  auto row = [&](int i) {
    return CatmullRom(keys[a].transform.Row(i), keys[b].transform.Row(i), keys[c].transform.Row(i),
                      keys[d].transform.Row(i), s);
  };
  const oVector4 position = row(3);
  // Rows blended one by one lose their unit length and right angles, so the basis is set again
  // from the normalised forward and up rows.
  const oVector4 z = UnitOrForward(Vec3(row(2)));
  const oVector4 y = UnitOrForward(Vec3(row(1)));
  oMatrix44 m = oMatrix44::Identity();
  m.SetBasisZX(z, y);
  m.translation = SetW(position, 1.0f);
  *pose = m;
  return false;
}

}  // namespace docking_rules
