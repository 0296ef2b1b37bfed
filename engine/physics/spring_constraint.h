// A spring between two anchor points (type 0): a force element that pushes
// when compressed and/or pulls when stretched, outside a dead band around
// its rest length, with damping along its line and an optional force
// limit that breaks it. Without a body B anchor B is a world point.
//
// ApplyForces runs on the stepping thread (island build) for each visit
// of one of its bodies; DebugDraw from the debug drawer's thread while no
// step runs.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/physics/constraint.h"
#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"

namespace oPhysics {

struct SpringParams {
  static constexpr uint32_t kPush = 1;
  static constexpr uint32_t kPull = 2;

  SpringParams(uint32_t modeBits, float rest, float stiffnessValue, float dampingValue)
      : mode(modeBits), restLength(rest), stiffness(stiffnessValue), damping(dampingValue) {}

  uint32_t mode;
  float restLength;
  float stiffness;
  float damping;
  float tolerance = 0.0f;
  float forceLimit = FLT_MAX;
  uint32_t breakable = 0;
};

// A debug line: world start and end, colour 0xFFRRGGBB.
struct SpringDebugLine {
  oVector4 start;
  oVector4 end;
  uint32_t colour;
};

class SpringConstraint : public Constraint {
 public:
  // With worldSpace the anchors are world points, turned into the bodies'
  // frames (anchor B only when B exists).
  SpringConstraint(Body* a, Body* b, oVector4 anchorA, oVector4 anchorB, const SpringParams& params, bool worldSpace);

  // One application of the spring law; returns the force on B (zero when
  // nothing was applied).
  oVector4 ApplyForces(float timeStep);
  // Appends one line coloured by stretch (green in the band, toward red
  // when stretched, toward blue when compressed) while the spring acts.
  void DebugDraw(oArray<SpringDebugLine>* lines) const;
  bool Acts() const;

  oVector4 WorldAnchorA() const;
  oVector4 WorldAnchorB() const;

  oVector4 anchorA;
  oVector4 anchorB;
  SpringParams params;
};

}  // namespace oPhysics
