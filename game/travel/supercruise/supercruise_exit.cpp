/*
 * Turns a ship's speed on leaving supercruise into shake and hull damage, and works out where the
 * ship comes out. The speed rules share one ramp over spans read from the component's data and end
 * in a finite-value guard. ApplyExitOffset takes its distance from ExitOffsetFor, while ExitOrigin
 * and WakeRole stand alone. Nothing is kept between calls.
 */
#include "game/travel/supercruise/supercruise_exit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "galaxy/systems/system_body.h"

namespace supercruise {

namespace {

// clamp((x - a) / (b - a), 0, 1); a zero span is a step at a.
double SpanRamp(double x, double a, double b) {
  if (!std::isfinite(x) || !std::isfinite(a) || !std::isfinite(b)) return 0.0;
  // Strictly above: x equal to a still gives 0. This also keeps the division below from a zero
  // divisor.
  if (b == a) return x > a ? 1.0 : 0.0;
  return std::clamp((x - a) / (b - a), 0.0, 1.0);
}

float FiniteValue(double v) { return std::isfinite(v) ? static_cast<float>(v) : 0.0f; }

// Substring search with both sides lowered. The cast to unsigned char is needed because tolower is
// undefined for negative char values.
bool Holds(const std::string& text, const char* word) {
  std::string lower = text;
  std::string needle = word;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : needle) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(needle) != std::string::npos;
}

}  // namespace

// Rises from data[6] at rest to 1 at speed data[5]: with data[5] = 2 and data[6] = 0.2, a speed of
// 1 gives 0.2 + 0.5 x 0.8 = 0.6.
float EmergencyShake(double s, const SupercruiseData& data) {
  const double low = data[6];
  return FiniteValue(low + SpanRamp(s, 0.0, data[5]) * (1.0 - low));
}

float ExitShake(double s, const SupercruiseData& data) { return FiniteValue(SpanRamp(s, data[7], data[8])); }

float DamageFraction(double s, const SupercruiseData& data) {
  return FiniteValue(data[11] + SpanRamp(s, data[9], data[10]) * (data[12] - data[11]));
}

float DamageRoll(float fraction, float u) {
  const double f = std::isfinite(fraction) ? std::clamp<double>(fraction, 0.0, 1.0) : 0.0;
  // f = 0.3 and u = 0.5 give 0.7 + 0.15 = 0.85; f = 0 gives 1 whatever the u in range.
  const double r = 1.0 - f + f * std::clamp<double>(u, 0.0, 1.0);
  return static_cast<float>(r);
}

float HullDamageAfter(float integrity, float roll) {
  return static_cast<float>(std::clamp(1.0 - static_cast<double>(roll) * integrity, 0.0, 1.0));
}

bool ExitOffsetFor(uint32_t kind, bool emergency, bool interdicted, double* distance) {
  *distance = 0.0;
  if (emergency || interdicted) return false;
  switch (kind) {
    case kBodyRing:
    case kBodyCluster:
      *distance = 8000.0;
      return true;
    case kBodyStation:
      *distance = 12000.0;
      return true;
    case kBodyStar:
    case kBodyPlanet:
    case kBodyBelt:
    case kBodyKind5:
      return false;
    default:
      // An unlisted kind counts as moved, so ApplyExitOffset returns true with the frame
      // unchanged.
      return true;  // moved by 0
  }
}

bool ApplyExitOffset(oMatrix44d* frame, uint32_t kind, bool emergency, bool interdicted, double* distance) {
  if (!ExitOffsetFor(kind, emergency, interdicted, distance)) return false;
  // Row 3 is the origin and row 2 the forward axis; the step is *distance metres only if that row
  // has unit length.
  for (int i = 0; i < 3; ++i) frame->rows[3][i] -= *distance * frame->rows[2][i];
  return true;
}

oVector3d ExitOrigin(const oVector3d& origin, double offset, const oVector3d& approach, bool useOffset) {
  const double length = std::sqrt(approach.x * approach.x + approach.y * approach.y + approach.z * approach.z);
  // An approach without a usable direction falls back to +z.
  const oVector3d d = length > 0.0 && std::isfinite(length)
                          ? oVector3d{approach.x / length, approach.y / length, approach.z / length}
                          : oVector3d{0.0, 0.0, 1.0};
  if (useOffset) return oVector3d{origin.x + offset * d.x, origin.y + offset * d.y, origin.z + offset * d.z};
  const double distance = std::sqrt(origin.x * origin.x + origin.y * origin.y + origin.z * origin.z);
  // Replaces the origin instead of adding to it: origin (3000, 0, 0), offset 8000 and approach +x
  // give 8000 here, but 11000 with useOffset.
  if (distance < offset) return oVector3d{offset * d.x, offset * d.y, offset * d.z};
  return origin;
}

oStringA WakeRole(const char* roleText, bool firstFlag, bool secondFlag) {
  if (secondFlag || roleText == nullptr) return oStringA();
  const std::string text = roleText;
  // With firstFlag set the search goes on, so a text holding both "Pirate" and "Police" gives
  // "Police Patrol".
  if (Holds(text, "Pirate") && !firstFlag) return oStringA("Pirate");
  if (Holds(text, "Bounty Hunter")) return oStringA("Bounty Hunter Patrol");
  if (Holds(text, "Police")) return oStringA("Police Patrol");
  return oStringA();
}

}  // namespace supercruise
