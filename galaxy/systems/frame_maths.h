// FrameMaths: the rigid-frame operations of body placement in double
// precision. Points are row vectors, p' = p x R + origin; only the three
// rotation rows and the origin row are read (their fourth values are 0).
//
// Pure functions, any thread. Non-finite input gives non-finite output,
// never a trap.
#pragma once

#include <cmath>

#include "src/core/maths/matrix.h"
#include "src/core/maths/matrix_double.h"

namespace frame_maths {

// A applied first: rotation A.R x B.R, origin A.origin x B.R + B.origin.
// Four lanes a step on CPUs with AVX, two on the others; both give the
// same bits.
oMatrix44d Multiply(const oMatrix44d& a, const oMatrix44d& b);
// A expressed in B: rotation A.R x B.R^T, origin (A.origin - B.origin) x B.R^T.
oMatrix44d RelativeTo(const oMatrix44d& a, const oMatrix44d& b);
// Rotation A.R^T, origin -A.origin x A.R^T.
oMatrix44d InverseRigid(const oMatrix44d& a);
// Inline, like Origin and Length: the per-body passes run them for every
// body.
inline oVector3d TransformPoint(const oMatrix44d& a, const oVector3d& p) {
  return {p.x * a.rows[0][0] + p.y * a.rows[1][0] + p.z * a.rows[2][0] + a.rows[3][0],
          p.x * a.rows[0][1] + p.y * a.rows[1][1] + p.z * a.rows[2][1] + a.rows[3][1],
          p.x * a.rows[0][2] + p.y * a.rows[1][2] + p.z * a.rows[2][2] + a.rows[3][2]};
}
// (p - A.origin) x A.R^T.
oVector3d InverseTransformPoint(const oMatrix44d& a, const oVector3d& p);
// The 3 x 3 product of the rotation rows; origin 0.
oMatrix44d RotationProduct(const oMatrix44d& a, const oMatrix44d& b);
// The identity rotation at an origin.
oMatrix44d Translation(const oVector3d& origin);
inline oVector3d Origin(const oMatrix44d& a) { return {a.rows[3][0], a.rows[3][1], a.rows[3][2]}; }
inline double Length(const oVector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// Every rotation and origin value finite.
bool IsFinite(const oMatrix44d& a);
// The frame in single precision, as the scene's objects hold theirs: the
// rotation rows with a fourth value 0, the origin with 1.
oMatrix44 SingleFrame(const oMatrix44d& a);
// A single-precision frame widened: the rotation rows with a fourth value
// 0, the origin with 1.
oMatrix44d DoubleFrame(const oMatrix44& m);

// Multiply's two forms, open so that they can be checked against each
// other. MultiplyFourLanes runs only where HasFourLanes().
namespace detail {
oMatrix44d MultiplyTwoLanes(const oMatrix44d& a, const oMatrix44d& b);
oMatrix44d MultiplyFourLanes(const oMatrix44d& a, const oMatrix44d& b);
bool HasFourLanes();
}  // namespace detail

}  // namespace frame_maths
