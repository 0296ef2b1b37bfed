/*
 * Keeps a rig's root body in step with its object's location: the transform is rebuilt on request
 * and copied when it differs, while both velocities are written on each call. A null body is
 * ignored.
 */
#include "game/cargo/rig_root.h"

#include "engine/physics/body.h"
#include "galaxy/systems/location_interface.h"

namespace cargo_detail {

oMatrix44 Reorthonormalised(const oMatrix44& transform) {
  oMatrix44 out = transform;
  const oVector4 z = Normalise3(transform.rows[2]);
  // Row 2 keeps its direction and row 1 gives up any skew: rows (0, 1, 0.1) and (0, 0, 1) give x =
  // (1, 0, 0) and y = (0, 1, 0).
  const oVector4 x = Normalise3(Cross3(transform.rows[1], transform.rows[2]));
  out.rows[0] = x;
  out.rows[1] = Cross3(z, x);
  out.rows[2] = z;
  return out;
}

bool CopyTransformIntoBody(oPhysics::RigidBody* body, const oMatrix44& transform) {
  if (body == nullptr) return false;
  bool differs = false;
  for (int row = 0; row < 4 && !differs; ++row) {
    const oVector4& a = body->transform.Row(row);
    const oVector4& b = transform.Row(row);
    // Exact comparison without a tolerance; w is left out, so a change in w alone copies nothing.
    differs = a.x() != b.x() || a.y() != b.y() || a.z() != b.z();
  }
  if (!differs) return false;
  body->transform = transform;
  body->GetMotionState();
  return true;
}

void CopyLocationIntoBody(oPhysics::RigidBody* body, const ILocation& location, bool reorthonormalise) {
  if (body == nullptr) return;
  oMatrix44 transform;
  location.GetTransform(&transform);
  CopyTransformIntoBody(body, reorthonormalise ? Reorthonormalised(transform) : transform);
  location.GetVelocity(&body->linearVelocity);
  location.GetAngularVelocity(&body->angularVelocity);
}

void BindRootBody(oPhysics::RigidBody* body) {
  if (body == nullptr) return;
  body->NotifyChanged();
  body->SetSleepAllowed(false);
}

}  // namespace cargo_detail
