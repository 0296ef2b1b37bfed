// Ray casts against primitive shapes. Each answers whether the ray (the
// segment origin ... origin + length·direction) hits; the optional outputs
// (null when not wanted) receive the hit distance and a surface normal.
#pragma once

#include "src/core/maths/shapes.h"

// Distance in fractions of the ray's length; the normal is −direction.
bool RaycastAabb(const oRay& ray, const oAabb& box, float* fraction, oVector4* normal);

// Slabs in box space. The normal is the outward axis of the entered face, or
// −direction when the ray starts inside (distance 0).
bool RaycastBox(const oRay& ray, const oBox& box, float* distance, oVector4* normal);

// The normal points from the capsule's axis to the hit point; −direction when
// the ray starts inside.
bool RaycastCapsule(const oRay& ray, const oCapsule& capsule, float* distance, oVector4* normal);

// plane = (nx, ny, nz, w) with n·p = w. The normal output is the plane vector
// as given, also for hits from behind.
bool RaycastPlane(const oRay& ray, oVector4 plane, float* distance, oVector4* normal);

// The normal is the unit outward normal at the hit point; −direction when the
// ray starts inside.
bool RaycastSphere(const oRay& ray, const oSphere& sphere, float* distance, oVector4* normal);

// Front faces only. The normal output is the triangle's plane vector (n, d),
// negated when the origin lies behind the plane.
bool RaycastTriangle(const oRay& ray, const oTriangle& triangle, float* distance, oVector4* normal);
