/*
 * Converts rotations between quaternions, row frames, Euler angles and axis-angle form, and
 * builds, turns and inverts frames. The conversions lean on each other: a quaternion's Euler
 * angles are read from its rows, and a frame's axis and angle from its quaternion. The basis
 * builders fix one axis, make a second perpendicular to it and take a cross product for the third,
 * so the order of the factors decides the handedness. Turns and builders change only the three
 * axis rows, so the translation of a 4x4 keeps its value.
 */
#include "src/core/maths/matrix.h"

#include "src/core/maths/scalar_functions.h"

namespace {

// v·(1/sqrt(v.x² + v.y² + v.z²)) of the x, y, z lanes with w = 0; lanes that
// are not finite become those of (0, 0, 1, 0).
inline oVector4 NormaliseFrameAxis(oVector4 v) { return Normalise3(ClearW(v)); }

// The three rotation rows of a unit quaternion, w lanes 0.
inline void RowsFromQuaternion(oQuaternion q, oVector4* rows) {
  // The formulas hold for unit length only, as nothing is normalised here. A quarter turn about Z,
  // (0, 0, 0.7071, 0.7071), gives row 0 = (0, 1, 0): X is carried onto Y.
  float x = q.x(), y = q.y(), z = q.z(), w = q.w();
  float xx = x * x, yy = y * y, zz = z * z;
  float xy = x * y, xz = x * z, yz = y * z;
  float wx = w * x, wy = w * y, wz = w * z;
  rows[0] = oVector4(1.0f - 2.0f * yy - 2.0f * zz, 2.0f * xy + 2.0f * wz, 2.0f * xz - 2.0f * wy, 0.0f);
  rows[1] = oVector4(2.0f * xy - 2.0f * wz, 1.0f - 2.0f * xx - 2.0f * zz, 2.0f * yz + 2.0f * wx, 0.0f);
  rows[2] = oVector4(2.0f * xz + 2.0f * wy, 2.0f * yz - 2.0f * wx, 1.0f - 2.0f * xx - 2.0f * yy, 0.0f);
}

// The axis (normalised vector part, fallback (0, 0, 1)) and the angle of a
// frame's quaternion; false when |w| ≥ 1 (no rotation).
bool FrameAxisAngle(const oMatrix33& m, oVector4* axis, float* angle) {
  oQuaternion q = oQuaternion::FromMatrix(m);
  *axis = Normalise3(ClearW(q));
  float w = q.w();
  // Tested before the arccosine, whose argument must lie within [-1, 1]. A negative w passes and
  // gives an angle above π: w = -0.5 becomes 2·120° = 240°.
  if (Abs4(oVector4::FromScalar(w)).x() >= 1.0f) {
    *angle = 0.0f;
    return false;
  }
  *angle = 2.0f * ACosScalar(oVector4::FromScalar(w)).x();
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Quaternions.

oQuaternion oQuaternion::FromMatrix(const oMatrix33& m) {
  const float m00 = m.rows[0].x(), m01 = m.rows[0].y(), m02 = m.rows[0].z();
  const float m10 = m.rows[1].x(), m11 = m.rows[1].y(), m12 = m.rows[1].z();
  const float m20 = m.rows[2].x(), m21 = m.rows[2].y(), m22 = m.rows[2].z();
  const float trace = m00 + m11 + m22;
  float x, y, z, w;
  // Each branch takes the square root for a component that is at least 0.5 in a true rotation, so
  // the division by it stays accurate. With trace ≤ 0, w is at most 0.5 and the largest diagonal
  // entry marks the largest of x, y and z. A half turn about X has the diagonal (1, -1, -1): x =
  // 1, k = 0.25 and w = 0.
  if (trace > 0.0f) {
    w = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(trace + 1.0f))) * 0.5f;
    float k = 0.25f / w;
    x = (m12 - m21) * k;
    y = (m20 - m02) * k;
    z = (m01 - m10) * k;
  } else if (m00 > m11 && m00 > m22) {
    x = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(m00 - m11 - m22 + 1.0f))) * 0.5f;
    float k = 0.25f / x;
    y = (m01 + m10) * k;
    z = (m02 + m20) * k;
    w = (m12 - m21) * k;
  } else if (m11 > m22) {
    y = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(m11 - m00 - m22 + 1.0f))) * 0.5f;
    float k = 0.25f / y;
    x = (m01 + m10) * k;
    z = (m21 + m12) * k;
    w = (m20 - m02) * k;
  } else {
    z = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(m22 - m00 - m11 + 1.0f))) * 0.5f;
    float k = 0.25f / z;
    x = (m02 + m20) * k;
    y = (m21 + m12) * k;
    w = (m01 - m10) * k;
  }
  return Normalise4(oVector4(x, y, z, w));
}

oQuaternion oQuaternion::FromEuler(oVector4 euler) {
  oVector4 c;
  oVector4 s = SinCos4(euler * 0.5f, &c);
  const float sh = s.x(), sp = s.y(), sr = s.z();
  const float ch = c.x(), cp = c.y(), cr = c.z();
  // The product qY·qX·qZ written out, with h, p and r for the half angles of heading, pitch and
  // roll. A heading of 90° alone gives (0, 0.7071, 0, 0.7071).
  return oQuaternion(cp * sh * sr + sp * ch * cr, cp * sh * cr - sp * ch * sr, cp * ch * sr - sp * sh * cr,
                     cp * ch * cr + sp * sh * sr);
}

oQuaternion oQuaternion::Slerp(oQuaternion q0, oQuaternion q1, oVector4 t) {
  const oVector4 d = Dot4(q0, q1);
  const oVector4 abs_d = Abs4(d);
  // Close to 0° the division by sin θ loses its meaning, so above this limit (θ under about 0.26°)
  // the plain weights 1 − t and t are used. Both sets are computed, and Select drops whatever the
  // sine ratio gave.
  const oVector4 near = CmpGt4(abs_d, oVector4::Splat(0.99999f));
  const oVector4 theta = SplatX(ACosScalar(abs_d));
  const oVector4 tt = SplatX(t);
  const oVector4 one_minus_t = oVector4::Splat(1.0f) - tt;
  // (sin θ, sin((1 − t)·θ), sin(t·θ), ·) in one call.
  const oVector4 angles = Select(LaneMaskX(), theta, Select(LaneMaskY(), one_minus_t * theta, tt * theta));
  const oVector4 sines = Sin4(angles);
  // For a dot product of 0.5, θ is 60°, and t = 0.5 gives both weights sin 30° / sin 60° ≈ 0.577.
  const oVector4 weights = sines / SplatX(sines);
  oVector4 w0 = Select(near, one_minus_t, SplatY(weights));
  oVector4 w1 = Select(near, tt, SplatZ(weights));
  // q1 and -q1 are the same rotation. Flipping the sign of its weight when the dot product is
  // negative matches the use of |d| for θ and selects the shorter arc.
  w1 = Xor(w1, And(CmpLt4(d, oVector4::Zero()), oVector4::Splat(-0.0f)));
  return w0 * q0 + w1 * q1;
}

oVector4 oQuaternion::ToEulerAngles() const {
  oMatrix33 m;
  RowsFromQuaternion(*this, m.rows);
  return m.ToEulerAngles();
}

// ---------------------------------------------------------------------------
// Frames.

oMatrix44 oMatrix44::FromQuaternionTranslation(const oRotationTranslation& rt) {
  oMatrix44 m;
  RowsFromQuaternion(rt.rotation, m.rows);
  m.translation = SetW(rt.translation, 1.0f);
  return m;
}

oVector4 oMatrix33::ToEulerAngles() const {
  const oVector4& X = rows[0];
  const oVector4& Y = rows[1];
  const oVector4& Z = rows[2];
  float heading, roll;
  // Z.y is -sin(pitch). Within about 0.08° of straight up or down, cos(pitch) nearly vanishes and
  // with it both arguments of each arctangent below; heading and roll then turn about the same
  // line, so one of them can be fixed at 0.
  if (Abs4(SplatY(Z)).x() > 0.999999f) {
    heading = 0.0f;
    roll = ATan2Scalar(-SplatX(Y), X).x();
  } else {
    // (Z.x, X.y) over (Z.z, Y.y) in one call.
    oVector4 num = _mm_unpacklo_ps(Z.v, SplatY(X).v);
    oVector4 den = _mm_unpacklo_ps(SplatZ(Z).v, SplatY(Y).v);
    oVector4 angles = ATan24(num, den);
    heading = angles.x();
    roll = angles.y();
  }
  // A pitch of 30° leaves Z.y = -0.5, hence the minus sign.
  float pitch = -ASinScalar(SplatY(Z)).x();
  return oVector4(heading, pitch, roll, roll);
}

oVector4 oMatrix33::ToRotationVector() const {
  oVector4 axis;
  float angle;
  if (!FrameAxisAngle(*this, &axis, &angle)) return oVector4::Zero();
  return axis * angle;
}

void oMatrix33::ToAxisAngle(oVector4* axis, oVector4* angle) const {
  float a;
  // The returned flag is not needed, because both outputs are written in either case; the identity
  // gives the axis (0, 0, 1) and the angle 0.
  FrameAxisAngle(*this, axis, &a);
  *angle = oVector4::FromScalar(a);
}

void oMatrix33::RotateX(oVector4 angle) {
  oVector4 c;
  oVector4 s = SinCosScalar(angle, &c);
  c = SplatX(c);
  s = SplatX(s);
  // (r.x, r.y·c − r.z·s, r.y·s + r.z·c)
  const oVector4 flip = oVector4::FromBits(0, 0x80000000u, 0, 0);
  const oVector4 keep = LaneMaskX();
  for (oVector4& r : rows) {
    // The swizzle brings each lane its partner and the flip negates one product, so a single
    // expression yields both turned lanes; the Select below restores x. At 90° the row (0, 1, 0)
    // becomes (0, 0, 1).
    oVector4 turned = r * c + Xor(Swizzle<0, 2, 1, 3>(r) * s, flip);
    r = Select(keep, r, turned);
  }
}

void oMatrix33::RotateY(oVector4 angle) {
  oVector4 c;
  oVector4 s = SinCosScalar(angle, &c);
  c = SplatX(c);
  s = SplatX(s);
  // (r.x·c + r.z·s, r.y, r.z·c − r.x·s)
  const oVector4 flip = oVector4::FromBits(0, 0, 0x80000000u, 0);
  const oVector4 keep = LaneMaskY();
  for (oVector4& r : rows) {
    // Here the sign flip sits in lane z, not x: at 90° the row (0, 0, 1) becomes (1, 0, 0), which
    // keeps the turn counter-clockwise about Y.
    oVector4 turned = r * c + Xor(Swizzle<2, 1, 0, 3>(r) * s, flip);
    r = Select(keep, r, turned);
  }
}

void oMatrix33::RotateZ(oVector4 angle) {
  oVector4 c;
  oVector4 s = SinCosScalar(angle, &c);
  c = SplatX(c);
  s = SplatX(s);
  // (r.x·c − r.y·s, r.x·s + r.y·c, r.z)
  const oVector4 flip = oVector4::FromBits(0x80000000u, 0, 0, 0);
  const oVector4 keep = LaneMaskZ();
  for (oVector4& r : rows) {
    // At 90° the row (1, 0, 0) becomes (0, 1, 0).
    oVector4 turned = r * c + Xor(Swizzle<1, 0, 2, 3>(r) * s, flip);
    r = Select(keep, r, turned);
  }
}

void oMatrix33::RotateAboutAxis(oVector4 axis, float angle) {
  oVector4 c;
  oVector4 s = SinCos4(oVector4::Splat(angle), &c);
  for (oVector4& r : rows) {
    // The part of the row along the axis stays and only the rest turns. This split needs a unit
    // axis. About Z by 90°, (1, 0, 2) splits into (0, 0, 2) and (1, 0, 0) and becomes (0, 1, 2).
    oVector4 m = Dot3(r, axis) * axis;
    oVector4 d = r - m;
    r = m + d * c + Cross3(axis, d) * s;
  }
}

void oMatrix33::SetBasisFromX(oVector4 direction) {
  const oVector4 d = NormaliseFrameAxis(direction);
  const oVector4 a = Abs4(d);
  // The seed must not be nearly parallel to d, or its perpendicular part would vanish. Either
  // choice has a component along d of at most about 0.707, which leaves at least that length to
  // normalise. A tie counts as not largest. The two free axes can jump where the choice of seed
  // changes.
  const oVector4 x_largest = And(CmpGt4(SplatX(a), SplatY(a)), CmpGt4(SplatX(a), SplatZ(a)));
  const oVector4 seed = Select(x_largest, oVector4(0.0f, 1.0f, 0.0f, 0.0f), oVector4(1.0f, 0.0f, 0.0f, 0.0f));
  rows[0] = d;
  rows[1] = NormaliseFrameAxis(seed - Dot3(seed, d) * d);
  rows[2] = Cross3(rows[0], rows[1]);
}

void oMatrix33::SetBasisFromY(oVector4 direction) {
  const oVector4 d = NormaliseFrameAxis(direction);
  const oVector4 a = Abs4(d);
  const oVector4 y_largest = And(CmpGt4(SplatY(a), SplatZ(a)), CmpGt4(SplatY(a), SplatX(a)));
  const oVector4 seed = Select(y_largest, oVector4(0.0f, 0.0f, 1.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f));
  rows[1] = d;
  // Row 2 has to be ready before row 0, which is the cross product Y × Z.
  rows[2] = NormaliseFrameAxis(seed - Dot3(seed, d) * d);
  rows[0] = Cross3(rows[1], rows[2]);
}

void oMatrix33::SetBasisFromZ(oVector4 direction) {
  const oVector4 d = NormaliseFrameAxis(direction);
  const oVector4 a = Abs4(d);
  const oVector4 z_largest = And(CmpGt4(SplatZ(a), SplatX(a)), CmpGt4(SplatZ(a), SplatY(a)));
  // The direction (0, 0, 1) takes the X seed and gives the identity frame; (1, 0, 0) takes the Z
  // seed and gets row 0 = (0, 0, 1) and row 1 = (0, -1, 0).
  const oVector4 seed = Select(z_largest, oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f));
  rows[2] = d;
  rows[0] = NormaliseFrameAxis(seed - Dot3(seed, d) * d);
  rows[1] = Cross3(rows[2], rows[0]);
}

// All six two-letter builders normalise the primary, cross it with the hint for the second axis
// and cross those two for the third. The hint may have any length but must not be parallel to the
// primary: a zero cross product is normalised to (0, 0, 1), whatever the primary is.
void oMatrix33::SetBasisXY(oVector4 primary, oVector4 hint) {
  rows[0] = NormaliseFrameAxis(primary);
  rows[1] = NormaliseFrameAxis(Cross3(hint, rows[0]));
  rows[2] = Cross3(rows[0], rows[1]);
}

void oMatrix33::SetBasisXZ(oVector4 primary, oVector4 hint) {
  rows[0] = NormaliseFrameAxis(primary);
  // The factors are swapped compared with SetBasisXY, so that the third axis, here Y, still leans
  // towards the hint.
  rows[2] = NormaliseFrameAxis(Cross3(rows[0], hint));
  rows[1] = Cross3(rows[2], rows[0]);
}

void oMatrix33::SetBasisYX(oVector4 primary, oVector4 hint) {
  rows[1] = NormaliseFrameAxis(primary);
  rows[0] = NormaliseFrameAxis(Cross3(rows[1], hint));
  rows[2] = Cross3(rows[0], rows[1]);
}

void oMatrix33::SetBasisYZ(oVector4 primary, oVector4 hint) {
  rows[1] = NormaliseFrameAxis(primary);
  rows[2] = NormaliseFrameAxis(Cross3(hint, rows[1]));
  rows[0] = Cross3(rows[1], rows[2]);
}

void oMatrix33::SetBasisZX(oVector4 primary, oVector4 hint) {
  rows[2] = NormaliseFrameAxis(primary);
  // Primary (0, 0, 1) with hint (0, 1, 0) gives X = hint × Z = (1, 0, 0) and Y = (0, 1, 0), the
  // identity.
  rows[0] = NormaliseFrameAxis(Cross3(hint, rows[2]));
  rows[1] = Cross3(rows[2], rows[0]);
}

void oMatrix33::SetBasisZY(oVector4 primary, oVector4 hint) {
  rows[2] = NormaliseFrameAxis(primary);
  rows[1] = NormaliseFrameAxis(Cross3(rows[2], hint));
  rows[0] = Cross3(rows[1], rows[2]);
}

oMatrix33 oMatrix33::Inverse() const {
  const oVector4 c01 = Cross3(rows[0], rows[1]);
  const oVector4 c12 = Cross3(rows[1], rows[2]);
  const oVector4 c20 = Cross3(rows[2], rows[0]);
  // The determinant is the triple product of the rows, so c01 serves twice. For rows scaled by 2,
  // 4 and 5 it is 40, and c12 = (20, 0, 0) becomes (0.5, 0, 0).
  const oVector4 inv_det = Reciprocal4(Dot3(rows[2], c01));
  // The inverse's columns are c12, c20 and c01 over the determinant.
  __m128 a = (c12 * inv_det).v;
  __m128 b = (c20 * inv_det).v;
  __m128 c = (c01 * inv_det).v;
  __m128 d = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(a, b, c, d);
  return {{oVector4(a), oVector4(b), oVector4(c)}};
}

oMatrix44 oMatrix44::Inverse() const {
  alignas(16) float m[4][4];
  for (int i = 0; i < 4; ++i) Row(i).StoreAligned(m[i]);
  // 2x2 minors of the upper two rows (s) and of the lower two rows (c).
  const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  // A c minor uses the same pair of columns as the s minor with its index, from 0 for columns 0
  // and 1 to 5 for columns 2 and 3.
  const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  // The adjugate (transposed cofactors).
  alignas(16) float a[4][4];
  a[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;
  a[0][1] = -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3;
  a[0][2] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;
  a[0][3] = -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3;
  a[1][0] = -m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1;
  a[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;
  a[1][2] = -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1;
  a[1][3] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;
  a[2][0] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;
  a[2][1] = -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0;
  a[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;
  a[2][3] = -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0;
  a[3][0] = -m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0;
  a[3][1] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;
  a[3][2] = -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0;
  a[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;
  // The determinant: the first row with its cofactors (column 0 of the
  // adjugate).
  const float det = m[0][0] * a[0][0] + m[0][1] * a[1][0] + m[0][2] * a[2][0] + m[0][3] * a[3][0];
  // A scale by 2 with translation (6, 0, 0) has the determinant 8; a[3][0] is -24, so the inverse
  // translation starts with -3.
  const oVector4 inv_det = oVector4::Splat(1.0f / det);
  oMatrix44 r;
  for (int i = 0; i < 4; ++i) r.Row(i) = oVector4::LoadAligned(a[i]) * inv_det;
  return r;
}

oAabb oAabb::Transform(const oMatrix44& m) const {
  const oVector4 half = oVector4::Splat(0.5f);
  const oVector4 centre = m.TransformPoint((min + max) * half);
  const oVector4 h = (max - min) * half;
  // Absolute values give the largest reach of any corner along each axis, without visiting all
  // eight. Half sizes (1, 2, 3) turned 90° about Z become (2, 1, 3). Oblique turns enlarge the
  // box, so repeated transforms keep growing it.
  const oVector4 e = Abs4(m.rows[0]) * SplatX(h) + Abs4(m.rows[1]) * SplatY(h) + Abs4(m.rows[2]) * SplatZ(h);
  return {centre - e, centre + e};
}
