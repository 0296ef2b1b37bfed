/*
 * Turns an orbit or spin record into text nodes for the debug menu tree. Both functions put a
 * heading node under the caller's parent, hang their values below it through AddLine, and return
 * the heading so that the caller can add to it.
 */
#include "game/devtools/system_body_dump.h"

#include <cstdarg>
#include <memory>

#include "galaxy/systems/system_body.h"

namespace {

// Formats the whole line into a string of its own before the node is made, so no node refers to
// the argument list after va_end.
O_PRINTF_FORMAT(2, 3) void AddLine(DebugMenuNode* parent, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const oStringA text = oStringA::FromFormatV(format, arguments);
  va_end(arguments);
  DebugMenuNode::AddChild(parent, std::make_unique<DebugMenuTextNode>(text));
}

}  // namespace

namespace SystemBodyDump {

DebugMenuNode* AddOrbitData(const Orbit& orbit, DebugMenuNode* parent) {
  DebugMenuNode* node = DebugMenuNode::AddChild(parent, std::make_unique<DebugMenuTextNode>(oStringA("Orbit data")));
  AddLine(node, "Semimajor Axis: %f AU", orbit.semiMajorAxis / kMetresPerAU);
  AddLine(node, "Orbital Eccentricity: %f", orbit.eccentricity);
  AddLine(node, "Orbital Period: %f Earth Days", orbit.period / kSecondsPerDay);
  AddLine(node, "Orbital Inclination: %f Degrees", orbit.angles[0] / kRadiansPerDegree);
  AddLine(node, "Argument of periapsis: %f Degrees", orbit.angles[1] / kRadiansPerDegree);
  return node;
}

DebugMenuNode* AddRotationData(const Spin& rotation, double orbitalPeriod, DebugMenuNode* parent) {
  DebugMenuNode* node = DebugMenuNode::AddChild(parent, std::make_unique<DebugMenuTextNode>(oStringA("Rotation data")));
  const double sidereal = kFullTurn / rotation.rotationRate;
  AddLine(node, "Sidereal day Length: %f Earth Days", sidereal / kSecondsPerDay);
  // The orbit takes one turn a year away from the spin, hence the division by 1 - sidereal /
  // orbitalPeriod. A sidereal day of 86164 s in a year of 31558150 s gives 86164 / 0.99727, about
  // 86400 s, or 1.0 Earth days. Equal periods make the divisor 0 and print an infinite day.
  AddLine(node, "Solar day Length: %f Earth Days", sidereal / (1.0 - sidereal / orbitalPeriod) / kSecondsPerDay);
  AddLine(node, "Axial Tilt: %f Degrees", rotation.tilt / kRadiansPerDegree);
  if (rotation.precessionRate != 0.0) {
    AddLine(node, "Precession Period: %f Earth Years", kFullTurn / rotation.precessionRate / kSecondsPerYear);
    AddLine(node, "Precession Axis: (%f, %f, %f)", rotation.axis[0], rotation.axis[1], rotation.axis[2]);
  } else {
    AddLine(node, "No precession");
  }
  return node;
}

}  // namespace SystemBodyDump
