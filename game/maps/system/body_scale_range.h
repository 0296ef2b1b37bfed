// The display scales of the system map's bodies: real radii, which span
// many orders of magnitude, mapped onto a small range of model sizes, one
// range per body kind that is scaled (planets linearly, stars along a
// square root). Each range is widened to take in every body of its kind in
// the shown system, so the largest body gets the largest scale.
//
// Threads: any (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class SystemBody;

namespace system_map {

struct BodyScaleRange {
  enum class Curve : uint8_t { kLinear, kSquareRoot };

  Curve curve = Curve::kLinear;
  float minRadius = 0.0f;   // metres
  float radiusSpan = 0.0f;  // metres
  double minScale = 0.0;
  double scaleSpan = 0.0;

  // 252100 m to 71492000 m onto 0.05 to 0.45, linear.
  static BodyScaleRange Planets();
  // 5e7 m to 4e9 m onto 0.3 to 2.0, square root.
  static BodyScaleRange Stars();

  // Widens the radius range to take in the radius.
  void Widen(float radius);
  // t = (radius - minimum) / span (1 when the span is not above 0); the
  // curve of t times the scale span, plus the minimum scale.
  double Scale(float radius) const;
};

// The two ranges of a system, widened by its planets and stars.
struct SystemBodyScales {
  BodyScaleRange planets = BodyScaleRange::Planets();
  BodyScaleRange stars = BodyScaleRange::Stars();

  static SystemBodyScales For(const std::vector<SystemBody*>& bodies);
  // Stars on the star range, planets on the planet range, rings (kind 3) on
  // the planet range with the radius of the body they belong to; no scale
  // for any other kind.
  std::optional<double> ScaleOf(const SystemBody& body) const;
};

}  // namespace system_map
