// The contact kernels of the narrow phase: closed forms for the pairs of
// spheres, boxes, capsules and cylinders, and the convex kernel (the
// penetration query) for every other pair of convex shapes. A kernel is
// called with the ordered pair (the first side becomes side A of every
// contact it makes) and writes its contacts into consecutive slots from
// the result's slot; normals point from the second side toward the first,
// points and normals are kept in the owner bodies' frames.
//
// Pure: kernels read shapes, bodies and transforms and write only the
// slots they are given (room for 8 contacts). Any thread. Degenerate input
// never gives a NaN normal: coincident centres fall back to a fixed axis.
#pragma once

#include <cstdint>

namespace oPhysics {

struct BodyProxy;
struct Contact;

// What a kernel reports: how many contacts it wrote, from `slot` on.
struct KernelResult {
  uint32_t count = 0;
  Contact* slot = nullptr;
};

using ContactKernel = void (*)(const BodyProxy& first, const BodyProxy& second, KernelResult* result);

void CollideSphereSphere(const BodyProxy& first, const BodyProxy& second, KernelResult* result);
void CollideSphereBox(const BodyProxy& first, const BodyProxy& second, KernelResult* result);
void CollideSphereCapsule(const BodyProxy& first, const BodyProxy& second, KernelResult* result);
void CollideSphereCylinder(const BodyProxy& first, const BodyProxy& second, KernelResult* result);
void CollideBoxBox(const BodyProxy& first, const BodyProxy& second, KernelResult* result);
void CollideBoxCapsule(const BodyProxy& first, const BodyProxy& second, KernelResult* result);
void CollideCapsuleCapsule(const BodyProxy& first, const BodyProxy& second, KernelResult* result);
void CollideConvex(const BodyProxy& first, const BodyProxy& second, KernelResult* result);

// The box-box edge axis replaces the best face axis only below this share
// of the face overlap.
constexpr float kEdgeAxisPreference = 0.95238096f;

// The separating axis box-box takes, from the overlaps along its fifteen
// axes (0-2 the first box's faces, 3-5 the second's, 6-14 the edge
// crossings): the face axis of least overlap (the first wins ties), unless
// an edge axis overlaps less than kEdgeAxisPreference times that; then the
// edge axis of least overlap (the first wins ties).
int ChooseBoxBoxAxis(const float overlaps[15]);

}  // namespace oPhysics
