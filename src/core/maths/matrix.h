// Rotations and frames in single precision: quaternions, 3x3 rotation frames
// and 4x4 transforms on the vector value of vector.h.
//
// Row-vector convention: a matrix's rows are the images of the X, Y and Z
// axes (and, in a 4x4, the translation), so a point p maps to
// p.x·X + p.y·Y + p.z·Z + T. A unit quaternion q rotates v to q·v·q*
// (Hamilton product); a positive angle about an axis turns the other two
// axes counter-clockwise seen from the axis's tip.
//
// Euler angles are (heading, pitch, roll, ·): heading about Y, pitch about
// X, roll about Z, composed q = qY(heading)·qX(pitch)·qZ(roll).
#pragma once

#include "src/core/maths/vector.h"

struct oMatrix33;
struct oMatrix44;

// (x, y, z, w) with w the real part; the identity is (0, 0, 0, 1).
struct alignas(16) oQuaternion : oVector4 {
  oQuaternion() = default;
  oQuaternion(oVector4 value) : oVector4(value) {}  // NOLINT: implicit on purpose
  oQuaternion(float x, float y, float z, float w) : oVector4(x, y, z, w) {}

  static oQuaternion Identity() { return oQuaternion(0.0f, 0.0f, 0.0f, 1.0f); }

  // The unit quaternion of a rotation frame (rows 0 to 2 read); (0, 0, 0, 1)
  // when it cannot be normalised. The sign of w is not normalised.
  static oQuaternion FromMatrix(const oMatrix33& m);
  // From Euler angles (heading, pitch, roll; w ignored).
  static oQuaternion FromEuler(oVector4 euler);
  // Spherical interpolation along the shorter arc, t in lane 0; the result
  // is not normalised.
  static oQuaternion Slerp(oQuaternion q0, oQuaternion q1, oVector4 t);

  // (heading, pitch, roll, roll) of the rotation.
  oVector4 ToEulerAngles() const;
};

// A rotation and a translation, in this order.
struct alignas(16) oRotationTranslation {
  oQuaternion rotation;
  oVector4 translation;
};

// Three rows: the rotated X, Y and Z axes (w of each row is not read; the
// builders write 0 unless they say otherwise). The operations on a frame
// accept an oMatrix44 as well and read or write its rows 0 to 2 only.
struct alignas(16) oMatrix33 {
  oVector4 rows[3];

  static oMatrix33 Identity() {
    return {{oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f)}};
  }

  // v.x·X + v.y·Y + v.z·Z.
  oVector4 TransformVector(oVector4 v) const { return SplatX(v) * rows[0] + SplatY(v) * rows[1] + SplatZ(v) * rows[2]; }

  // (heading, pitch, roll, roll); the inverse of oQuaternion::FromEuler for
  // pitch within (−π/2, π/2). Looking straight up or down, heading is 0 and
  // the whole turn about the vertical is given as roll.
  oVector4 ToEulerAngles() const;
  // Unit axis times angle; the angle lies in [0, 2π). No rotation gives the
  // zero vector.
  oVector4 ToRotationVector() const;
  // The same axis and angle separately: the angle in lane 0 of an otherwise
  // zero vector (the zero vector when there is no rotation).
  void ToAxisAngle(oVector4* axis, oVector4* angle) const;

  // Turns the frame about the parent's X, Y or Z axis by the angle in lane 0
  // (the matrix is multiplied on the right). The w lanes are unspecified
  // afterwards.
  void RotateX(oVector4 angle);
  void RotateY(oVector4 angle);
  void RotateZ(oVector4 angle);
  // Turns every row about a unit axis (not normalised here).
  void RotateAboutAxis(oVector4 axis, float angle);

  // A right-handed orthonormal frame whose named axis points along the
  // direction; a zero direction is taken as (0, 0, 1).
  void SetBasisFromX(oVector4 direction);
  void SetBasisFromY(oVector4 direction);
  void SetBasisFromZ(oVector4 direction);
  // A right-handed frame from a primary axis (first letter) and a hint: the
  // second-named axis is perpendicular to the hint, the third points towards
  // the hint's component perpendicular to the primary.
  void SetBasisXY(oVector4 primary, oVector4 hint);
  void SetBasisXZ(oVector4 primary, oVector4 hint);
  void SetBasisYX(oVector4 primary, oVector4 hint);
  void SetBasisYZ(oVector4 primary, oVector4 hint);
  void SetBasisZX(oVector4 primary, oVector4 hint);
  void SetBasisZY(oVector4 primary, oVector4 hint);

  // The inverse rows (one division, no test for a zero determinant: a
  // singular frame gives infinities or NaNs). The w lanes are unspecified.
  oMatrix33 Inverse() const;
  // The rows and columns exchanged, w lanes 0: the inverse of an
  // orthonormal frame.
  oMatrix33 Transposed() const {
    oMatrix33 t;
    for (int i = 0; i < 3; ++i) t.rows[i] = oVector4(rows[0].Lane(i), rows[1].Lane(i), rows[2].Lane(i), 0.0f);
    return t;
  }
};

// Rows 0 to 2 are the X, Y and Z axes with w = 0, the translation row has
// w = 1.
struct alignas(16) oMatrix44 : oMatrix33 {
  oVector4 translation;

  static oMatrix44 Identity() {
    oMatrix44 m;
    static_cast<oMatrix33&>(m) = oMatrix33::Identity();
    m.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    return m;
  }

  // Rows 0 to 3 by index.
  oVector4& Row(int i) { return i == 3 ? translation : rows[i]; }
  const oVector4& Row(int i) const { return i == 3 ? translation : rows[i]; }

  // The rotation rows of the (unit, not normalised) quaternion with w lanes
  // 0, and the translation row (t.x, t.y, t.z, 1).
  static oMatrix44 FromQuaternionTranslation(const oRotationTranslation& rt);

  // p.x·X + p.y·Y + p.z·Z + T.
  oVector4 TransformPoint(oVector4 p) const {
    return SplatX(p) * rows[0] + SplatY(p) * rows[1] + SplatZ(p) * rows[2] + translation;
  }
  // v.x·row0 + v.y·row1 + v.z·row2 + v.w·row3.
  oVector4 TransformVector4(oVector4 v) const {
    return SplatX(v) * rows[0] + SplatY(v) * rows[1] + SplatZ(v) * rows[2] + SplatW(v) * translation;
  }

  // Copies the four rows of m into this matrix (the copy that records
  // keeping a matrix after a 16-byte header share).
  void Assign(const oMatrix44& m) {
    rows[0] = m.rows[0];
    rows[1] = m.rows[1];
    rows[2] = m.rows[2];
    translation = m.translation;
  }

  // The general inverse (adjugate over determinant, one division, no test
  // for a zero determinant).
  oMatrix44 Inverse() const;
};

// a x b with rows as vectors: each row of a transformed by b (a's
// transform followed by b's).
inline oMatrix44 RowProduct(const oMatrix44& a, const oMatrix44& b) {
  oMatrix44 r;
  for (int i = 0; i < 4; ++i) r.Row(i) = b.TransformVector4(a.Row(i));
  return r;
}

// A frame carried by a transform: its rows turned as directions and its
// position moved as a point (the frame's w lanes are not read).
inline oMatrix44 TransformFrame(const oMatrix44& frame, const oMatrix44& by) {
  oMatrix44 r;
  for (int i = 0; i < 3; ++i) r.rows[i] = by.TransformVector(frame.rows[i]);
  r.translation = by.TransformPoint(frame.translation);
  return r;
}

// The same for two frames: each row of a turned by b.
inline oMatrix33 RowProduct(const oMatrix33& a, const oMatrix33& b) {
  oMatrix33 r;
  for (int i = 0; i < 3; ++i) r.rows[i] = b.TransformVector(a.rows[i]);
  return r;
}

static_assert(sizeof(oVector4) == 16);
static_assert(sizeof(oQuaternion) == 16);
static_assert(sizeof(oMatrix33) == 48);
static_assert(sizeof(oMatrix44) == 64);
static_assert(sizeof(oRotationTranslation) == 32);
