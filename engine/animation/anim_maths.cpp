/*
 * Blends rotations, converts them to and from row-vector matrices, and turns playback phases and
 * event curves into frames and codes. The rotation blends and the matrix conversion end in the
 * same normalise step, which also replaces components that are not finite. The functions keep no
 * state; the matrix builders expect unit quaternions and do not normalise them.
 */
#include "engine/animation/anim_maths.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;

}  // namespace

omAnimMatrix omAnimMatrix::Identity() {
  omAnimMatrix out{};
  for (int i = 0; i < 4; ++i) out.m[i][i] = 1.0f;
  return out;
}

omAnimQuat omAnimNormalise(const omAnimQuat& q) {
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // A zero quaternion divides 0 by 0, and the NaN components are then replaced one by one, giving
  // (0, 0, 0, 1).
  omAnimQuat out{q.x / length, q.y / length, q.z / length, q.w / length};
  if (!std::isfinite(out.x)) out.x = 0.0f;
  if (!std::isfinite(out.y)) out.y = 0.0f;
  if (!std::isfinite(out.z)) out.z = 0.0f;
  if (!std::isfinite(out.w)) out.w = 1.0f;
  return out;
}

omAnimQuat omAnimRotationLerp(const omAnimQuat& a, const omAnimQuat& b, float t) {
  const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  const float bend = 1.0f - 0.9f * std::fabs(d);
  const float k = 0.45f * bend * bend;
  const float t2 = t * t;
  // The cubic keeps 0, 0.5 and 1 where they are and bends the rest. For d = 0, k is 0.45 and t =
  // 0.25 gives about 0.292, close to the share a slerp would use.
  const float weight = 2.0f * k * t2 * t - 3.0f * k * t2 + (1.0f + k) * t;
  const float sign = d > 0.0f ? 1.0f : -1.0f;
  return omAnimNormalise({a.x + weight * (sign * b.x - a.x), a.y + weight * (sign * b.y - a.y),
                          a.z + weight * (sign * b.z - a.z), a.w + weight * (sign * b.w - a.w)});
}

omAnimQuat omAnimQuatMultiply(const omAnimQuat& a, const omAnimQuat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

omAnimQuat omAnimQuatFromMatrix(const omAnimMatrix& matrix) {
  // Row-vector rows: m[0][1] = 2(xy + wz), m[1][0] = 2(xy - wz) and so on.
  const auto& m = matrix.m;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  omAnimQuat q;
  // Each branch divides by four times the component it takes from the diagonal, so a large one is
  // chosen to keep s away from zero. A half turn about x has the diagonal (1, -1, -1): the trace
  // is -1, s is 4 and q is (1, 0, 0, 0).
  if (trace > 0.0f) {
    const float s = 2.0f * std::sqrt(trace + 1.0f);
    q = {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, 0.25f * s};
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
    q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[2][0] + m[0][2]) / s, (m[1][2] - m[2][1]) / s};
  } else if (m[1][1] > m[2][2]) {
    const float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
    q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
  } else {
    const float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
    q = {(m[2][0] + m[0][2]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[0][1] - m[1][0]) / s};
  }
  // q and -q are the same rotation; this picks the one with w not negative.
  if (q.w < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
  return omAnimNormalise(q);
}

omAnimQuat omAnimSlerp(const omAnimQuat& a, const omAnimQuat& b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  const float sign = d < 0.0f ? -1.0f : 1.0f;
  d = std::fabs(d);
  float wa = 1.0f - t;
  float wb = t;
  // Nearer than this, sin(angle) approaches zero and the division loses its precision, so the
  // linear weights stay.
  if (d < 0.9999f) {
    const float angle = std::acos(std::min(d, 1.0f));
    const float s = std::sin(angle);
    wa = std::sin((1.0f - t) * angle) / s;
    wb = std::sin(t * angle) / s;
  }
  wb *= sign;
  return omAnimNormalise({wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

void omAnimRotationRows(const omAnimQuat& q, omAnimMatrix& m) {
  const float x2 = 2.0f * q.x, y2 = 2.0f * q.y, z2 = 2.0f * q.z;
  const float wx = x2 * q.w, wy = y2 * q.w, wz = z2 * q.w;
  // The diagonal uses 2w² - 1, which holds only for a unit q. A quarter turn about z gives row 0
  // as (0, 1, 0) and row 1 as (-1, 0, 0).
  const float w2 = 2.0f * q.w * q.w - 1.0f;
  m.m[0][0] = x2 * q.x + w2;
  m.m[0][1] = x2 * q.y + wz;
  m.m[0][2] = x2 * q.z - wy;
  m.m[0][3] = 0.0f;
  m.m[1][0] = y2 * q.x - wz;
  m.m[1][1] = y2 * q.y + w2;
  m.m[1][2] = y2 * q.z + wx;
  m.m[1][3] = 0.0f;
  m.m[2][0] = z2 * q.x + wy;
  m.m[2][1] = z2 * q.y - wx;
  m.m[2][2] = z2 * q.z + w2;
  m.m[2][3] = 0.0f;
}

omAnimMatrix omAnimRigidMatrix(const omAnimQuat& q, float x, float y, float z) {
  // Left uninitialised: the rotation rows fill the first twelve elements and the lines below the
  // other four.
  omAnimMatrix m;
  omAnimRotationRows(q, m);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  m.m[3][3] = 1.0f;
  return m;
}

// With row vectors the product applies a first and then b.
omAnimMatrix omAnimMatrixMultiply(const omAnimMatrix& a, const omAnimMatrix& b) {
  omAnimMatrix out;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return out;
}

omAnimPosition omAnimPositionToFrames(float phase, float frameCount, uint32_t flags) {
  // NaN is caught first because clamp would let it through.
  const float t = std::isnan(phase) ? 0.0f : std::clamp(phase, 0.0f, 1.0f);
  const float last = std::max(frameCount - 1.0f, 0.0f);
  // Phase 0.5 in 4 frames gives p = 1.5: frames 1 and 2 with fraction 0.5. Reversed, they become 2
  // and 1 with the same fraction.
  const float p = t * last;
  const float whole = std::fabs(p) > 0x1p23f ? p : std::trunc(p);
  const float frac = p - whole;
  omAnimPosition out;
  out.fraction = frac;
  if (frac < 0.001f) {
    out.frameA = out.frameB = static_cast<int32_t>(whole);
  } else if (frac > 0.999f) {
    out.frameA = out.frameB = static_cast<int32_t>(whole) + 1;
  } else {
    out.frameA = static_cast<int32_t>(whole);
    out.frameB = out.frameA + 1;
  }
  if ((flags & kAnimPositionReversed) != 0) {
    const int32_t lastFrame = static_cast<int32_t>(last);
    out.frameA = lastFrame - out.frameA;
    out.frameB = lastFrame - out.frameB;
  }
  return out;
}

float omAnimAngleLerp(float a, float b, float t) {
  // From 2.5 to -2.5, b becomes about 3.78, so halfway is pi and not 0.
  if (a * b < 0.0f && std::fabs(a - b) > kPi) b += a > 0.0f ? 2.0f * kPi : -2.0f * kPi;
  return a + (b - a) * t;
}

float omAnimIntegerPart(float value) { return std::fabs(value) > 0x1p23f ? value : std::trunc(value); }

uint8_t omAnimEventCode(float a, float b, bool backward) {
  const float fa = omAnimIntegerPart(a);
  const float fb = omAnimIntegerPart(b);
  // The order of the tests matters: going forwards from 0 to 1 gives 3 and not 0, while 0 to 0.5
  // falls through to 0. The 0.0001 margins let a value that is nearly zero count as zero.
  if (backward ? fb < fa : fa < fb) return 3;
  if (std::fabs(a) >= 0.0001f && std::fabs(b) < 0.0001f) return 1;
  if (b > 0.0f && a < 0.0001f) return 0;
  if (a > -0.0001f && b < 0.0f) return 2;
  return 4;
}
