/*
 * Holds the vector arithmetic behind the script vector opcodes. Each function takes its operands
 * by value and returns a fresh result, so nothing is shared and calls may come in any order.
 * Lengths are computed in double and rounded to float, and the normalise and resize functions
 * build on them through the scale helpers. Angles are in radians.
 */
#include "engine/script/script_vector_math.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

const float kAngleEpsilon = 1e-20f;
const float kNearZero = 0.0009f;
const float kTwoPiApprox = 6.28318f;
const float kPiApprox = 3.14159f;

ScriptVec2 Scale2(ScriptVec2 v, double factor) {
  return {static_cast<float>(v.x * factor), static_cast<float>(v.y * factor)};
}
ScriptVec3 Scale3(ScriptVec3 v, double factor) {
  return {static_cast<float>(v.x * factor), static_cast<float>(v.y * factor), static_cast<float>(v.z * factor)};
}

}  // namespace

float ScriptV2Length(ScriptVec2 v) {
  double x = v.x;
  double y = v.y;
  return static_cast<float>(std::sqrt(x * x + y * y));
}

// The squares are rounded to float, so a component of 1e20 gives infinity here, while
// ScriptV2Length still returns a finite value.
float ScriptV2LengthSquared(ScriptVec2 v) { return v.x * v.x + v.y * v.y; }

// FLT_MIN in the divisor keeps a zero vector at (0, 0) instead of dividing by zero. It is too
// small to alter ordinary lengths: (3, 4) is scaled by 0.2 to (0.6, 0.8).
ScriptVec2 ScriptV2Normalise(ScriptVec2 v) {
  return Scale2(v, 1.0 / (static_cast<double>(FLT_MIN) + ScriptV2Length(v)));
}

ScriptVec2 ScriptV2Resize(ScriptVec2 v, float target) {
  return Scale2(v, static_cast<double>(target) / (static_cast<double>(FLT_MIN) + ScriptV2Length(v)));
}

float ScriptV2Dot(ScriptVec2 a, ScriptVec2 b) { return a.x * b.x + a.y * b.y; }

ScriptVec2 ScriptV2RotateCounterClockwise(ScriptVec2 v, float angle) {
  float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  return {v.x * c - v.y * s, v.y * c + v.x * s};
}

ScriptVec2 ScriptV2RotateClockwise(ScriptVec2 v, float angle) {
  float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  return {v.x * c + v.y * s, v.y * c - v.x * s};
}

float ScriptV2CrossSignedMagnitude(ScriptVec2 a, ScriptVec2 b) { return a.x * b.y - a.y * b.x; }

float ScriptV2ClockwiseAngleTo(ScriptVec2 a, ScriptVec2 b) {
  double q = static_cast<double>(ScriptV2Dot(a, b)) /
             (static_cast<double>(ScriptV2Length(b)) * static_cast<double>(ScriptV2Length(a)));
  // Rounding can push the ratio of parallel vectors just above 1, where acos would give NaN.
  if (q > 1.0) {
    q = 1.0;
  } else if (static_cast<float>(q) < -1.0f) {
    q = -1.0;
  }
  float theta = static_cast<float>(std::acos(q));
  // acos gives only the size of the angle; the sign of the cross product picks the side. From (1,
  // 0) to (0, -1), theta is 1.5708, the cross product is -1, theta becomes 4.71238 and the final
  // step brings it to -1.5708.
  if (b.y * a.x - b.x * a.y < 0.0f) {
    theta = kTwoPiApprox - theta;
  }
  if (theta > kPiApprox) {
    theta = theta - kTwoPiApprox;
  }
  return theta;
}

ScriptVec2 ScriptV2RightVector(ScriptVec2 v) { return {v.y, -v.x}; }

bool ScriptV2IsZero(ScriptVec2 v) {
  // The limit itself does not count as zero: 0.0008 passes, 0.0009 does not. NaN fails both tests.
  auto zero = [](float c) { return c == 0.0f || std::fabs(c) < kNearZero; };
  return zero(v.x) && zero(v.y);
}

size_t ScriptV2ToString(ScriptVec2 v, char* out, size_t size) {
  int n = std::snprintf(out, size, "(%.3f, %.3f)", static_cast<double>(v.x), static_cast<double>(v.y));
  // snprintf reports the full length even when it cuts the text. "(1.000, 2.000)" needs 14
  // characters, so a buffer of 8 yields 7, the count really written.
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1);
}

size_t ScriptV2ToSimpleString(ScriptVec2 v, char* out, size_t size) {
  int n = std::snprintf(out, size, "%.3f,%.3f", static_cast<double>(v.x), static_cast<double>(v.y));
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1);
}

float ScriptV3Length(ScriptVec3 v) {
  double x = v.x;
  double y = v.y;
  double z = v.z;
  return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

float ScriptV3LengthSquared(ScriptVec3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

float ScriptV3Dot(ScriptVec3 a, ScriptVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

ScriptVec3 ScriptV3Cross(ScriptVec3 a, ScriptVec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

ScriptVec3 ScriptV3Normalise(ScriptVec3 v) {
  float length = ScriptV3Length(v);
  // Unlike the 2D form, a zero vector becomes the unit z axis, so the result still has a
  // direction.
  if (length == 0.0f) {
    return {0.0f, 0.0f, 1.0f};
  }
  float r = 1.0f / length;
  return {v.x * r, v.y * r, v.z * r};
}

ScriptVec3 ScriptV3Resize(ScriptVec3 v, float target) {
  return Scale3(v, static_cast<double>(target) / (static_cast<double>(FLT_MIN) + ScriptV3Length(v)));
}

ScriptVec3 ScriptV3RotateAround(ScriptVec3 v, ScriptVec3 k, float angle) {
  if (std::fabs(angle) < kAngleEpsilon) {
    return v;
  }
  // d is the part of v along k and p the part across it. Only p turns, by cosine and by the cross
  // product of k and p times sine, while d * k is added back unchanged.
  float d = k.y * v.y + k.x * v.x + k.z * v.z;
  ScriptVec3 p = {v.x - d * k.x, v.y - d * k.y, v.z - d * k.z};
  float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  return {p.x * c + d * k.x + (p.z * k.y - p.y * k.z) * s, p.y * c + d * k.y + (p.x * k.z - p.z * k.x) * s,
          p.z * c + d * k.z + (p.y * k.x - p.x * k.y) * s};
}

ScriptVec3 ScriptV3Rotate90(ScriptVec3 v, ScriptRot90 which) {
  switch (which) {
    case kRot90CwX:
      return {v.x, v.z, -v.y};
    case kRot90CwY:
      return {-v.z, v.y, v.x};
    case kRot90CwZ:
      return {v.y, -v.x, v.z};
    case kRot90AcwX:
      return {v.x, -v.z, v.y};
    case kRot90AcwY:
      return {v.z, v.y, -v.x};
    case kRot90AcwZ:
    default:
      return {-v.y, v.x, v.z};
  }
}
