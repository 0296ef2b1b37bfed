/*
 * Builds and turns frames in double precision and converts between them, quaternions and rotation
 * vectors. Rows are widened when read, handled as x, y, z triples and narrowed when stored, and
 * the basis builders derive each axis from the wide values, not from rows already rounded. A
 * frame's rotation vector is reached through its quaternion and then that quaternion's axis and
 * angle. The methods share no state.
 */
#include "src/core/maths/matrix_double.h"

#include <cmath>

namespace {

// Intermediate values are kept in extended precision and rounded to double
// when stored.
using Wide = long double;

struct WideVector {
  Wide x, y, z;
};

WideVector Widen(const oVector3d& v) { return {v.x, v.y, v.z}; }

WideVector WideRow(const oMatrix44d& m, int i) { return {m.rows[i][0], m.rows[i][1], m.rows[i][2]}; }

void StoreWideRow(oMatrix44d& m, int i, const WideVector& v) {
  m.rows[i][0] = static_cast<double>(v.x);
  m.rows[i][1] = static_cast<double>(v.y);
  m.rows[i][2] = static_cast<double>(v.z);
}

Wide WideDot(const WideVector& a, const WideVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

WideVector WideCross(const WideVector& a, const WideVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// v·(1/|v|) when |v| > 0; otherwise (zero, or not a number) (0, 0, 1).
WideVector NormaliseWide(const WideVector& v) {
  Wide length = std::sqrt(WideDot(v, v));
  if (!(length > 0.0L)) return {0.0L, 0.0L, 1.0L};
  Wide inv = 1.0L / length;
  return {v.x * inv, v.y * inv, v.z * inv};
}

// seed − (seed·d)·d, normalised.
WideVector WideOrthogonalise(const WideVector& seed, const WideVector& d) {
  // This is the length of the seed along d only if d is a unit vector, so callers normalise d
  // first.
  Wide k = WideDot(seed, d);
  return NormaliseWide({seed.x - k * d.x, seed.y - k * d.y, seed.z - k * d.z});
}

Wide WideAbs(Wide v) { return std::fabs(v); }

}  // namespace

oQuaternionD oQuaternionD::Normalised(const oQuaternionD& fallback) const {
  Wide wx = x, wy = y, wz = z, ww = w;
  Wide length = std::sqrt(wx * wx + wy * wy + wz * wz + ww * ww);
  // The negated test sends a length that is not a number to the fallback as well as a zero one.
  if (!(length > 0.0L)) return fallback;
  Wide inv = 1.0L / length;
  return {static_cast<double>(wx * inv), static_cast<double>(wy * inv), static_cast<double>(wz * inv),
          static_cast<double>(ww * inv)};
}

void oQuaternionD::ToAxisAngle(oVector3d* axis, double* angle) const {
  WideVector a = NormaliseWide({x, y, z});
  *axis = {static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(a.z)};
  // The axis is already written here, so both outputs are set on either path; the identity yields
  // (0, 0, 1) and 0. A negative w inside the range gives more than half a turn: -0.5 becomes 240°.
  if (std::fabs(w) >= 1.0) {
    *angle = 0.0;
    return;
  }
  Wide c = w;
  if (c > 1.0L) c = 1.0L;
  if (c < -1.0L) c = -1.0L;
  *angle = static_cast<double>(2.0L * std::acos(c));
}

oQuaternionD oQuaternionD::FromRotationVector(const oVector3d& rotation) {
  const Wide length =
      std::sqrt(static_cast<Wide>(rotation.x) * rotation.x + static_cast<Wide>(rotation.y) * rotation.y +
                static_cast<Wide>(rotation.z) * rotation.z);
  // Guards the division by the length: a vector this short, or one that is not a number, counts as
  // no rotation. For (0, 0, π) the factor s is 1/π and the result is (0, 0, 1, 0), a half turn
  // about Z.
  if (!(length > 0x1p-52L)) return {0.0, 0.0, 0.0, 1.0};
  const Wide s = std::sin(length * 0.5L) / length;
  return {static_cast<double>(rotation.x * s), static_cast<double>(rotation.y * s), static_cast<double>(rotation.z * s),
          static_cast<double>(std::cos(length * 0.5L))};
}

oMatrix44d oQuaternionD::ToMatrix() const {
  const Wide qx = x, qy = y, qz = z, qw = w;
  // Everything starts at zero and only the 3x3 part is filled, so row 3 and the fourth column stay
  // 0, the corner entry included.
  oMatrix44d m{};
  m.rows[0][0] = static_cast<double>(1.0L - 2.0L * (qy * qy + qz * qz));
  m.rows[0][1] = static_cast<double>(2.0L * (qx * qy + qz * qw));
  m.rows[0][2] = static_cast<double>(2.0L * (qx * qz - qy * qw));
  m.rows[1][0] = static_cast<double>(2.0L * (qx * qy - qz * qw));
  m.rows[1][1] = static_cast<double>(1.0L - 2.0L * (qx * qx + qz * qz));
  m.rows[1][2] = static_cast<double>(2.0L * (qy * qz + qx * qw));
  m.rows[2][0] = static_cast<double>(2.0L * (qx * qz + qy * qw));
  m.rows[2][1] = static_cast<double>(2.0L * (qy * qz - qx * qw));
  m.rows[2][2] = static_cast<double>(1.0L - 2.0L * (qx * qx + qy * qy));
  return m;
}

oMatrix44d oMatrix44d::Identity() {
  oMatrix44d m{};
  for (int i = 0; i < 4; ++i) m.rows[i][i] = 1.0;
  return m;
}

void oMatrix44d::RotateX(double angle) {
  Wide c = std::cos(static_cast<Wide>(angle));
  Wide s = std::sin(static_cast<Wide>(angle));
  for (int i = 0; i < 3; ++i) {
    // The row is copied before it is stored, since both new values need both old ones. Row 3 and
    // the fourth column are not touched.
    WideVector r = WideRow(*this, i);
    StoreWideRow(*this, i, {r.x, r.y * c - r.z * s, r.y * s + r.z * c});
  }
}

void oMatrix44d::RotateY(double angle) {
  Wide c = std::cos(static_cast<Wide>(angle));
  Wide s = std::sin(static_cast<Wide>(angle));
  for (int i = 0; i < 3; ++i) {
    WideVector r = WideRow(*this, i);
    // A quarter turn takes the row (0, 0, 1) to (1, 0, 0).
    StoreWideRow(*this, i, {r.x * c + r.z * s, r.y, r.z * c - r.x * s});
  }
}

void oMatrix44d::SetBasisFromZ(const oVector3d& direction) {
  WideVector z = NormaliseWide(Widen(direction));
  // Picks a seed well away from z, so that a usable length remains once the part along z is
  // removed. On a tie z does not count as the largest.
  bool z_largest = WideAbs(z.z) > WideAbs(z.y) && WideAbs(z.z) > WideAbs(z.x);
  WideVector seed = z_largest ? WideVector{1.0L, 0.0L, 0.0L} : WideVector{0.0L, 0.0L, 1.0L};
  WideVector x = WideOrthogonalise(seed, z);
  StoreWideRow(*this, 0, x);
  StoreWideRow(*this, 1, WideCross(z, x));
  StoreWideRow(*this, 2, z);
}

void oMatrix44d::SetBasisFromY(const oVector3d& direction) {
  WideVector y = NormaliseWide(Widen(direction));
  bool y_largest = WideAbs(y.y) > WideAbs(y.x) && WideAbs(y.y) > WideAbs(y.z);
  WideVector seed = y_largest ? WideVector{0.0L, 0.0L, 1.0L} : WideVector{0.0L, 1.0L, 0.0L};
  WideVector z = WideOrthogonalise(seed, y);
  // Y × Z, in this order, gives a right-handed X; the direction (0, 1, 0) produces the identity
  // axes.
  StoreWideRow(*this, 0, WideCross(y, z));
  StoreWideRow(*this, 1, y);
  StoreWideRow(*this, 2, z);
}

void oMatrix44d::SetBasisZX(const oVector3d& primary, const oVector3d& hint) {
  WideVector z = NormaliseWide(Widen(primary));
  // The hint must not be parallel to the primary, or the zero product turns into (0, 0, 1).
  // Otherwise Y = Z × X leans towards the hint.
  WideVector x = NormaliseWide(WideCross(Widen(hint), z));
  StoreWideRow(*this, 0, x);
  StoreWideRow(*this, 1, WideCross(z, x));
  StoreWideRow(*this, 2, z);
  // Unlike the two single-direction builders, this one also clears the fourth column of the axis
  // rows.
  rows[0][3] = rows[1][3] = rows[2][3] = 0.0;
}

void oMatrix44d::SetBasisFromDirections(const oVector3d& first, const oVector3d& second) {
  WideVector x = NormaliseWide(Widen(first));
  // Both directions end up in the X-Y plane, with Y on the side of the second. For (2, 0, 0) and
  // (1, 3, 0), Z is (0, 0, 1) and Y is (0, 1, 0).
  WideVector z = NormaliseWide(WideCross(x, Widen(second)));
  StoreWideRow(*this, 0, x);
  StoreWideRow(*this, 1, WideCross(z, x));
  StoreWideRow(*this, 2, z);
  rows[0][3] = rows[1][3] = rows[2][3] = 0.0;
}

oQuaternionD oMatrix44d::ToQuaternion() const {
  const Wide m00 = rows[0][0], m01 = rows[0][1], m02 = rows[0][2];
  const Wide m10 = rows[1][0], m11 = rows[1][1], m12 = rows[1][2];
  const Wide m20 = rows[2][0], m21 = rows[2][1], m22 = rows[2][2];
  const Wide trace = m00 + m11 + m22;
  Wide x, y, z, w;
  // The branches keep the divisor at 0.5 or more for a true rotation. A half turn about Y has the
  // diagonal (-1, 1, -1), so the third branch gives y = 1 and w = 0.
  if (trace > 0.0L) {
    w = std::sqrt(trace + 1.0L) * 0.5L;
    Wide k = 0.25L / w;
    x = (m12 - m21) * k;
    y = (m20 - m02) * k;
    z = (m01 - m10) * k;
  } else if (m00 > m11 && m00 > m22) {
    x = std::sqrt(m00 - m11 - m22 + 1.0L) * 0.5L;
    Wide k = 0.25L / x;
    y = (m01 + m10) * k;
    z = (m02 + m20) * k;
    w = (m12 - m21) * k;
  } else if (m11 > m22) {
    y = std::sqrt(m11 - m00 - m22 + 1.0L) * 0.5L;
    Wide k = 0.25L / y;
    x = (m01 + m10) * k;
    z = (m21 + m12) * k;
    w = (m20 - m02) * k;
  } else {
    z = std::sqrt(m22 - m00 - m11 + 1.0L) * 0.5L;
    Wide k = 0.25L / z;
    x = (m02 + m20) * k;
    y = (m21 + m12) * k;
    w = (m01 - m10) * k;
  }
  oQuaternionD q{static_cast<double>(x), static_cast<double>(y), static_cast<double>(z), static_cast<double>(w)};
  // Normalising removes small departures from an orthonormal frame; entries that are not numbers
  // end in the identity.
  return q.Normalised({0.0, 0.0, 0.0, 1.0});
}

oVector3d oMatrix44d::ToRotationVector() const {
  oVector3d axis;
  double angle;
  // The angle can exceed π when w is negative. A frame without rotation gives the angle 0 and so
  // the zero vector.
  ToQuaternion().ToAxisAngle(&axis, &angle);
  return {axis.x * angle, axis.y * angle, axis.z * angle};
}
