// The mass of a rigid body: mass, centre of mass and inertia tensor (three
// rows, in the body's frame, about the centre of mass), with the builders
// that code outside the physics core uses: a solid box of given edge
// lengths, a radius, a shape of a density, and the sum of several masses.
// Pure; any thread. A mass of 0 gives a zero tensor.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

namespace oPhysics {

class Shape;

struct MassProperties {
  oVector4 centreOfMass = oVector4::Zero();
  oVector4 inertia[3] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  float mass = 0.0f;

  // Box of full edge lengths `size` in the frame: centre of mass at the
  // frame's position, inertia of the solid box turned into the body's frame.
  static MassProperties* FromBox(MassProperties* out, float mass, const oMatrix44& frame, oVector4 size);
  // The same inertia m r^2 / 2 about every axis.
  static MassProperties* FromRadius(MassProperties* out, float mass, const oMatrix44& frame, float radius);
  // The solid shape of uniform density placed by `frame` (shape to body):
  // sphere, box, capsule, cylinder and ellipsoid exactly; a rounded box or
  // rounded cylinder as its outer box or cylinder; a compound as its
  // children together; a cone or a hull by its local bounding box. False,
  // writing nothing, for a shape without solid volume (a mesh, a custom
  // shape, an empty compound) or a density that is not finite and above 0.
  static bool FromShape(MassProperties* out, const Shape& shape, const oMatrix44& frame, float density);
  // The parts together: masses added, the centre of mass their weighted
  // mean, each tensor carried to it (parallel axes). Parts of mass 0 add
  // nothing.
  static MassProperties Combine(const MassProperties* parts, uint32_t count);
};

// out = transpose(R) I R, R the frame's rotation rows (its position unused).
oMatrix33* RotateInertia(oMatrix33* out, const oMatrix33& inertia, const oMatrix33& frame);

}  // namespace oPhysics
