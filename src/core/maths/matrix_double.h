// Double-precision rotation frames for large-scale coordinates: turning a
// frame about its parent's X and Y axes, orthonormal frames from one or two
// directions, and conversion of a frame to a quaternion and a rotation
// vector. Plain (not SIMD) code computed in extended precision; only the
// x, y, z of the three rotation rows are read or written, never the origin
// row.
#pragma once

// Three doubles: a direction or a rotation vector.
struct oVector3d {
  double x;
  double y;
  double z;
};

// (x, y, z, w), w the real part, with the rotation convention of
// oQuaternion.
struct oQuaternionD {
  double x;
  double y;
  double z;
  double w;

  // (x, y, z, w)·(1/L) with L = sqrt(x² + y² + z² + w²) when L > 0;
  // otherwise (L zero or not a number) the fallback unchanged.
  oQuaternionD Normalised(const oQuaternionD& fallback) const;
  // The normalised vector part (0, 0, 1 when it is zero) and the angle:
  // 0 when |w| ≥ 1, else 2·acos(w).
  void ToAxisAngle(oVector3d* axis, double* angle) const;

  // The rotation of a rotation vector (unit axis times angle): (axis ·
  // sin(angle/2), cos(angle/2)); the identity when the vector is no longer
  // than 2^-52 (or not a number).
  static oQuaternionD FromRotationVector(const oVector3d& rotation);
  // The rotation rows of the quaternion (assumed of unit length) in the
  // convention of oMatrix44d::ToQuaternion, whose inverse it is; the fourth
  // values and the origin row are 0.
  struct oMatrix44d ToMatrix() const;
};

// Four rows of four doubles: the X, Y and Z axes, then the origin.
struct alignas(16) oMatrix44d {
  double rows[4][4];

  static oMatrix44d Identity();

  // Turns the frame about the parent's X or Y axis (the matrix multiplied
  // on the right by the rotation).
  void RotateX(double angle);
  void RotateY(double angle);

  // A right-handed orthonormal frame whose Z (or Y) axis is the normalised
  // direction; a zero direction is taken as (0, 0, 1). The w values of the
  // rows are left as they are.
  void SetBasisFromZ(const oVector3d& direction);
  void SetBasisFromY(const oVector3d& direction);
  // Z = n(primary), X = n(hint × Z), Y = Z × X; the w values become 0.
  void SetBasisZX(const oVector3d& primary, const oVector3d& hint);
  // X = n(first), Z = n(X × second), Y = Z × X: the second direction lies in
  // the X–Y plane on the +Y side. The w values become 0.
  void SetBasisFromDirections(const oVector3d& first, const oVector3d& second);

  // The rotation's unit quaternion ((0, 0, 0, 1) when it cannot be
  // normalised); w may be negative.
  oQuaternionD ToQuaternion() const;
  // Axis times angle, the angle in [0, 2π).
  oVector3d ToRotationVector() const;
};
