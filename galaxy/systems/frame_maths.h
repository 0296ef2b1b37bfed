// FrameMaths: the rigid-frame operations of body placement in double
// precision. Points are row vectors, p' = p x R + origin; only the three
// rotation rows and the origin row are read (their fourth values are 0).
//
// Pure functions, any thread. Non-finite input gives non-finite output,
// never a trap.
#pragma once

#include "src/core/maths/matrix_double.h"

namespace frame_maths {

// A applied first: rotation A.R x B.R, origin A.origin x B.R + B.origin.
oMatrix44d Multiply(const oMatrix44d& a, const oMatrix44d& b);
// A expressed in B: rotation A.R x B.R^T, origin (A.origin - B.origin) x B.R^T.
oMatrix44d RelativeTo(const oMatrix44d& a, const oMatrix44d& b);
// Rotation A.R^T, origin -A.origin x A.R^T.
oMatrix44d InverseRigid(const oMatrix44d& a);
oVector3d TransformPoint(const oMatrix44d& a, const oVector3d& p);
// (p - A.origin) x A.R^T.
oVector3d InverseTransformPoint(const oMatrix44d& a, const oVector3d& p);
// The 3 x 3 product of the rotation rows; origin 0.
oMatrix44d RotationProduct(const oMatrix44d& a, const oMatrix44d& b);
// The identity rotation at an origin.
oMatrix44d Translation(const oVector3d& origin);
oVector3d Origin(const oMatrix44d& a);
double Length(const oVector3d& v);
// Every rotation and origin value finite.
bool IsFinite(const oMatrix44d& a);

}  // namespace frame_maths
