// The mass of a rigid body: mass, centre of mass and inertia tensor (three
// rows, in the body's frame), with the two builders that code outside the
// physics core uses: a solid box of given edge lengths, and a radius.
// Pure; any thread. A mass of 0 gives a zero tensor.
#pragma once

#include "src/core/maths/matrix.h"

namespace oPhysics {

struct MassProperties {
  oVector4 centreOfMass = oVector4::Zero();
  oVector4 inertia[3] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  float mass = 0.0f;

  // Box of full edge lengths `size` in the frame: centre of mass at the
  // frame's position, inertia of the solid box turned into the body's frame.
  static MassProperties* FromBox(MassProperties* out, float mass, const oMatrix44& frame, oVector4 size);
  // The same inertia m r^2 / 2 about every axis.
  static MassProperties* FromRadius(MassProperties* out, float mass, const oMatrix44& frame, float radius);
};

// out = transpose(R) I R, R the frame's rotation rows (its position unused).
oMatrix33* RotateInertia(oMatrix33* out, const oMatrix33& inertia, const oMatrix33& frame);

}  // namespace oPhysics
