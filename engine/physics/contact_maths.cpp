/*
 * Wraps the core library's capsule, arccosine and segment routines behind plain scalars and
 * physics structs, and packs colours; each function depends on its arguments alone.
 */
#include "engine/physics/contact_maths.h"

#include "src/core/maths/closest_points.h"
#include "src/core/maths/contact_manifold.h"
#include "src/core/maths/scalar_functions.h"

namespace oPhysics {

bool CapsulePairContact(const CapsuleSegment& first, const CapsuleSegment& second, CapsulePairResult* result) {
  const oCapsule a{first.start, first.end, first.radius};
  const oCapsule b{second.start, second.end, second.radius};
  if (result == nullptr) return CapsuleCapsuleOverlap(a, b, nullptr);
  ContactResult contact{};
  contact.points = result->wantPoints ? result->points : nullptr;
  // On false the caller's normal, depth and edgeCount keep their old values, since they are copied
  // only after the routine reports contact.
  if (!CapsuleCapsuleOverlap(a, b, &contact)) return false;
  result->normal = contact.normal;
  result->depth = contact.depth;
  if (result->wantPoints) result->edgeCount = contact.code;
  return true;
}

float ACosScalar(float x) {
  // NaN fails both comparisons and passes through unclamped.
  const float clamped = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
  return ::ACosScalar(oVector4(clamped, clamped, clamped, clamped)).x();
}

oVector4 ClosestPointOnSegment3(oVector4 a, oVector4 b, oVector4 p) {
  oVector4 out;
  ::ClosestPointOnSegment(a, b, p, &out);
  return out;
}

uint32_t PackColourARGB(float r, float g, float b) {
  auto channel = [](float v) {
    if (!(v > 0.0f)) return 0u;
    if (v >= 1.0f) return 255u;
    return static_cast<uint32_t>(v * 255.0f);
  };
  // For example (1, 0.5, 0) gives channels 255, 127 and 0, so 0xFFFF7F00.
  return 0xFF000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

}  // namespace oPhysics
