// The body dump's orbit and rotation lines: the text nodes the star-system
// test puts under a body of the shown system.
//
//   AddOrbitData     "Orbit data": semi-major axis in AU, eccentricity,
//                    period in Earth days, inclination and argument of
//                    periapsis (the orbit's phase angle) in degrees;
//   AddRotationData  "Rotation data": sidereal and solar day in Earth days,
//                    axial tilt in degrees, then the precession period in
//                    Earth years and its axis, or "No precession".
//
// Values are printed as they come (a rotation rate of 0 gives an infinite
// day). The thread that builds the menu.
#pragma once

#include "game/devtools/debug_tree_menu.h"

struct Orbit;
struct Spin;

namespace SystemBodyDump {

constexpr double kMetresPerAU = 149598000000.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kSecondsPerYear = 31536000.0;
constexpr double kRadiansPerDegree = 0.0174532925;
constexpr double kFullTurn = 6.2831855;

// Both answer the node they added under the parent.
DebugMenuNode* AddOrbitData(const Orbit& orbit, DebugMenuNode* parent);
DebugMenuNode* AddRotationData(const Spin& rotation, double orbitalPeriod, DebugMenuNode* parent);

}  // namespace SystemBodyDump
