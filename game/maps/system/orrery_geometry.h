// The star system orrery's geometry: how metres become orrery units as the
// eye moves away (bodies spread out near the orrery and collapse to a point
// from 25 units), the logarithmic marker sizes, the orbit ellipses of 257
// points, the reference body the orrery follows and its animation phases.
//
// A body whose radius is not a positive finite number has no size (the
// logarithm would be infinite), and an orbit whose eccentricity is not
// below 1 has no closed ellipse: such bodies get no sphere and no orbit.
//
// Threads: any (plain values).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "src/core/maths/matrix_double.h"

class SystemBody;

namespace orrery {

inline constexpr double kMetresToUnits = 1e-10;
inline constexpr float kNearScale = 0.115f;
inline constexpr float kFarScale = 1e-7f;
inline constexpr float kEyeBlendRate = 0.04f;  // per unit: far from 25 units
inline constexpr uint32_t kOrbitSteps = 256;
inline constexpr float kOrbitWidth = 0.23f;
inline constexpr float kOrbitColour[3] = {0.0f, 0.5f, 0.5f};
inline constexpr float kPhaseRate = 0.004f;
inline constexpr float kSecondPhaseFactor = 0.8f;
inline constexpr float kFollowRate = 3.5f;
inline constexpr float kEarthHighlightFactor = 1.08f;

// b = clamp(0.04 x eye distance, 0, 1).
float EyeBlend(float eyeDistance);
// Orrery units per metre: 1e-10 x (0.115 x (1 - b) + 1e-7 x b).
double UnitsPerMetre(float blend);
// ln(R) x (((1 - c) x 0.03 + c x 0.005) x b + (1 - b) x 0.025), with
// c = clamp((distance from the eye - 5) x 0.1, 0, 1); none for a radius
// that is not positive and finite.
std::optional<float> MarkerSize(double radiusMetres, float distanceFromEye, float blend);
// The second width of the orbit lines: 0.035 b + 0.0015 (1 - b).
float OrbitSecondWidth(float blend);

struct OrbitPoint {
  float x;
  float y;
};
// The 257 points of an orbit in its plane, theta from -pi to pi in 256
// steps: r = a (1 - e^2) / (1 + e cos theta) for e above 0, else a. False
// (nothing written) when a is not finite or e is not below 1 or is NaN.
bool OrbitPoints(double semiMajorUnits, double eccentricity, std::vector<OrbitPoint>& out);

// Whether the orrery draws a body at all (sphere and orbit): a positive
// finite radius and an eccentricity below 1.
bool IsDrawable(double radiusMetres, double eccentricity);

// The animation: the offset follows the reference position by
// clamp(3.5 dt, 0, 1); the two phases advance by 0.004 dt and 0.0032 dt.
struct OrreryMotion {
  float offset[3] = {0.0f, 0.0f, 0.0f};
  float phase1 = 0.0f;
  float phase2 = 0.0f;
  void Step(const float reference[3], float dt);
};

// The last body named "Earth" (compared without regard to case), or null.
SystemBody* FindEarth(const std::vector<SystemBody*>& bodies);

// One frame of the orrery: the spheres of the stars and planets (planets
// named "Earth" also in the highlight list, 1.08 times the size) and the
// orbit lines, in orrery units relative to the current offset.
struct OrrerySphere {
  float position[3] = {};
  float size = 0.0f;
  // Planets: the body's frame axes (rows); stars: unused.
  float axes[3][3] = {};
};
struct OrreryLine {
  float a[3] = {};
  float b[3] = {};
};
struct OrreryFrame {
  std::vector<OrrerySphere> stars;
  std::vector<OrrerySphere> planets;
  std::vector<OrrerySphere> highlights;
  std::vector<OrreryLine> orbits;
  float blend = 0.0f;
  // The second width of every orbit line this frame.
  float orbitSecondWidth = 0.0f;
};

// A body's frame in metres (its composed frame in the system).
using BodyFrameSource = std::function<oMatrix44d(const SystemBody&)>;

// The reference body without an orbit, then every body of the list whose
// parent is the reference, each followed by its orbit around the
// reference. eye: the view's eye relative to the orrery. Kinds other than
// stars and planets are sized but not drawn; a body the orrery cannot draw
// (IsDrawable) has neither sphere nor orbit.
void BuildOrreryFrame(const std::vector<SystemBody*>& bodies, const SystemBody& reference, const float eye[3],
                      const OrreryMotion& motion, const BodyFrameSource& frameOf, OrreryFrame& out);

}  // namespace orrery
