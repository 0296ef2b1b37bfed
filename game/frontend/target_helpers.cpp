/*
 * Works out a comms row's code and simple geometry between two objects, keeping no state between
 * calls. The distance and the surface point both read positions through PositionOf and stop with a
 * zero result when either is missing. The surface point then goes on to the rig's bounds for the
 * size of its step.
 */
#include "game/frontend/target_helpers.h"

#include <cmath>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/maths/matrix.h"

namespace target_helpers_detail {

// The object's position (its transform's translation row), false without
// an ILocation.
bool PositionOf(const GameObjectHandle& object, oVector4* out) {
  const ILocation* location = object.GetInterface<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 transform = oMatrix44::Identity();
  location->GetTransform(&transform);
  *out = oVector4(transform.translation.x(), transform.translation.y(), transform.translation.z(), 0.0f);
  return true;
}

}  // namespace target_helpers_detail

int32_t TargetHelpers::CommsEntryIconCode(int32_t kind, int32_t status) {
  // A non-zero status hides the kind: kind 4 gives 4 with status 0 but 7 with status 2, and kind 9
  // with status 0 gives 2.
  if (status != 0) return status == 2 ? 7 : 1;
  return kind >= 3 && kind <= 6 ? kind : 2;
}

float TargetHelpers::ObjectDistance(const GameObjectHandle& a, const GameObjectHandle& b) {
  oVector4 pa, pb;
  // A result of 0 can thus mean a missing position as well as two objects at the same place.
  if (!target_helpers_detail::PositionOf(a, &pa) || !target_helpers_detail::PositionOf(b, &pb)) return 0.0f;
  const float x = pa.x() - pb.x(), y = pa.y() - pb.y(), z = pa.z() - pb.z();
  return std::sqrt(x * x + y * y + z * z);
}

oVector4 TargetHelpers::TargetSurfacePoint(const GameObjectHandle& viewer, const GameObjectHandle& target) {
  oVector4 from, point;
  if (!target_helpers_detail::PositionOf(viewer, &from) || !target_helpers_detail::PositionOf(target, &point)) {
    return oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  }
  if (target.GetInterface<IKinematicRig>() == nullptr) return point;
  const IKinematicRigBounds* bounds = target.GetInterface<IKinematicRigBounds>();
  const float radius = bounds != nullptr ? bounds->GetBoundsRadius() : 0.0f;
  // Points from the target to the viewer. With the target at the origin, a radius of 2 and the
  // viewer at (0, 0, 10), the result is (0, 0, 2); a viewer at (0, 0, 1) gets the same point, as
  // the step is not limited by the distance.
  float x = from.x() - point.x(), y = from.y() - point.y(), z = from.z() - point.z();
  const float length = std::sqrt(x * x + y * y + z * z);
  // A length of 0 makes these divisions 0 / 0, which is NaN and is caught below.
  x /= length;
  y /= length;
  z /= length;
  // Coinciding positions have no direction between them.
  if (std::isnan(x) || std::isnan(y) || std::isnan(z)) {
    x = 0.0f;
    y = 0.0f;
    z = 1.0f;
  }
  return oVector4(point.x() + x * radius, point.y() + y * radius, point.z() + z * radius, 0.0f);
}
