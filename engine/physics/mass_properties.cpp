#include "engine/physics/mass_properties.h"

namespace oPhysics {

namespace {

MassProperties* FromDiagonal(MassProperties* out, float mass, const oMatrix44& frame, oVector4 diagonal) {
  out->mass = mass;
  out->centreOfMass = frame.translation;
  oMatrix33 box;
  box.rows[0] = oVector4(diagonal.x(), 0.0f, 0.0f, 0.0f);
  box.rows[1] = oVector4(0.0f, diagonal.y(), 0.0f, 0.0f);
  box.rows[2] = oVector4(0.0f, 0.0f, diagonal.z(), 0.0f);
  oMatrix33 turned;
  RotateInertia(&turned, box, frame);
  for (int i = 0; i < 3; ++i) out->inertia[i] = turned.rows[i];
  return out;
}

}  // namespace

MassProperties* MassProperties::FromBox(MassProperties* out, float mass, const oMatrix44& frame, oVector4 size) {
  const float k = mass * 0.083333336f;
  const float x2 = size.x() * size.x(), y2 = size.y() * size.y(), z2 = size.z() * size.z();
  return FromDiagonal(out, mass, frame, oVector4(k * (y2 + z2), k * (x2 + z2), k * (x2 + y2), 0.0f));
}

MassProperties* MassProperties::FromRadius(MassProperties* out, float mass, const oMatrix44& frame, float radius) {
  const float k = mass * 0.5f * radius * radius;
  return FromDiagonal(out, mass, frame, oVector4(k, k, k, 0.0f));
}

oMatrix33* RotateInertia(oMatrix33* out, const oMatrix33& inertia, const oMatrix33& frame) {
  const oVector4* R = frame.rows;
  const oVector4* I = inertia.rows;
  oMatrix33 result;
  for (int k = 0; k < 3; ++k) {
    const oVector4 column(R[0].Lane(k), R[1].Lane(k), R[2].Lane(k), 0.0f);
    const oVector4 m = I[0] * column.x() + I[1] * column.y() + I[2] * column.z();
    result.rows[k] = ClearW(R[0] * m.x() + R[1] * m.y() + R[2] * m.z());
  }
  *out = result;
  return out;
}

}  // namespace oPhysics
