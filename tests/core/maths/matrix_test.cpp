/*
 * Checks the single-precision matrices, quaternions and transformed boxes against a small
 * quaternion reference in double. A random or chosen rotation is made as a RefQuat, narrowed and
 * turned into an engine matrix, and the engine's result is compared with the reference applied to
 * the same input. Vectors are rows multiplied from the left, so a matrix row is the image of an
 * axis. Every test runs inside EngineMathsTest, whose control-word scope also covers the reference
 * arithmetic.
 */
#include "src/core/maths/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "src/core/maths/scalar_functions.h"
#include "tests/core/maths/maths_test_support.h"

namespace {

// The stored float is about 8.7e-8 above π, so the cosine of half of it is about -4.4e-8 instead
// of 0. Quarter-turn checks below need a tolerance for this.
const float kMatrixPi = 3.14159265f;

using MatrixTest = EngineMathsTest;

// Plain quaternion arithmetic in double, written out for the checks.
struct RefQuat {
  // The vector part is x, y, z and the scalar part is w. Double keeps the reference's own rounding
  // far below the float tolerances it is used with.
  double x, y, z, w;
};

// Order matters: with q·v·q*, the product a·b turns by b first and then by a. As a check of the
// signs, (1, 0, 0, 0) times (0, 1, 0, 0) gives (0, 0, 1, 0).
RefQuat Hamilton(const RefQuat& a, const RefQuat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Expects a unit axis; any other length would give a quaternion that is not unit and would scale
// what it rotates.
RefQuat AxisAngleQuat(double ax, double ay, double az, double angle) {
  double s = std::sin(angle / 2);
  return {ax * s, ay * s, az * s, std::cos(angle / 2)};
}

// q·v·q*.
oVector4 RotateByRef(const RefQuat& q, oVector4 v) {
  RefQuat p{v.x(), v.y(), v.z(), 0.0};
  // The conjugate serves as the inverse, which holds only for a unit quaternion. Otherwise the
  // result would be scaled by the squared length.
  RefQuat r = Hamilton(Hamilton(q, p), {-q.x, -q.y, -q.z, q.w});
  return oVector4(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z), 0.0f);
}

oQuaternion ToQ(const RefQuat& q) {
  return oQuaternion(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                     static_cast<float>(q.w));
}

// Builds the engine matrix through the call under test, so the expected side should come from the
// RefQuat wherever the matrix itself is being checked.
oMatrix44 MatrixOf(const RefQuat& q, oVector4 t = oVector4(0.0f, 0.0f, 0.0f, 1.0f)) {
  return oMatrix44::FromQuaternionTranslation({ToQ(q), t});
}

// Compares x, y and z only; tests that need a zero w lane check it themselves. The trace names the
// failing row.
void ExpectRowsNear(const oMatrix33& m, const oMatrix33& expected, float tolerance) {
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectNear3(m.rows[i], expected.rows[i].x(), expected.rows[i].y(), expected.rows[i].z(), tolerance);
  }
}

// Orthonormal and right-handed: X × Y = Z, unit rows.
void ExpectRightHandedFrame(const oMatrix33& m, float tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Length3f(m.rows[i]), 1.0f, tolerance) << "row " << i;
  oVector4 z = Cross3(m.rows[0], m.rows[1]);
  ExpectNear3(z, m.rows[2].x(), m.rows[2].y(), m.rows[2].z(), tolerance);
}

// Expects equal quaternions up to sign.
void ExpectSameRotation(oQuaternion a, oQuaternion b, float tolerance) {
  // q and -q are the same rotation. A negative dot product means the two were given opposite
  // signs, so b is flipped before the lanes are compared.
  float sign = Dot4(a, b).x() < 0.0f ? -1.0f : 1.0f;
  ExpectNear4(a, sign * b.x(), sign * b.y(), sign * b.z(), sign * b.w(), tolerance);
}

// Four independent normal values have no preferred direction, so after normalising, the rotations
// are spread evenly and no axis or angle is favoured.
RefQuat RandomRefQuat(std::mt19937& gen) {
  std::normal_distribution<double> n(0.0, 1.0);
  RefQuat q{n(gen), n(gen), n(gen), n(gen)};
  double l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}

// Each frame selects one branch of the conversion. For the half turn about Y the diagonal is (-1,
// 1, -1), with trace -1 and m11 largest, and 4y² = 1 + 1 + 1 + 1 gives y = 1. The all-zero frame
// has no largest element and falls through to the last branch.
TEST_F(MatrixTest, QuaternionFromMatrixCases) {
  struct Case {
    const char* what;
    oMatrix33 m;
    oQuaternion expected;
  } cases[] = {
      {"identity", oMatrix33::Identity(), oQuaternion(0.0f, 0.0f, 0.0f, 1.0f)},
      {"half turn about Y (m11 case)",
       {{oVector4(-1.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f), oVector4(0.0f, 0.0f, -1.0f)}},
       oQuaternion(0.0f, 1.0f, 0.0f, 0.0f)},
      {"half turn about X (m00 case)",
       {{oVector4(1.0f, 0.0f, 0.0f), oVector4(0.0f, -1.0f, 0.0f), oVector4(0.0f, 0.0f, -1.0f)}},
       oQuaternion(1.0f, 0.0f, 0.0f, 0.0f)},
      {"half turn about Z (last case)",
       {{oVector4(-1.0f, 0.0f, 0.0f), oVector4(0.0f, -1.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f)}},
       oQuaternion(0.0f, 0.0f, 1.0f, 0.0f)},
      {"all zero (last case)",
       {{oVector4::Zero(), oVector4::Zero(), oVector4::Zero()}},
       oQuaternion(0.0f, 0.0f, 1.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    oQuaternion q = oQuaternion::FromMatrix(c.m);
    // These inputs have exact answers, so no tolerance is allowed.
    ExpectNear4(q, c.expected.x(), c.expected.y(), c.expected.z(), c.expected.w(), 0.0f);
  }
  // A frame that cannot be normalised gives the identity quaternion.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  oMatrix33 bad = {{oVector4(nan, 0.0f, 0.0f), oVector4(0.0f, nan, 0.0f), oVector4(0.0f, 0.0f, nan)}};
  ExpectNear4(oQuaternion::FromMatrix(bad), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  // An oMatrix44 is accepted; its translation row is not read.
  oMatrix44 m44 = oMatrix44::Identity();
  // NaN would spread into the result if the conversion touched this row.
  m44.translation = oVector4(nan, nan, nan, nan);
  ExpectNear4(oQuaternion::FromMatrix(m44), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}

TEST_F(MatrixTest, QuaternionRowsRotateLikeTheHamiltonProduct) {
  // A quarter-turn about Z maps X to Y.
  const float theta = 0.7f;
  // The translation goes in with w = 0 and must come out with w = 1, as the check below requires,
  // so that points are moved by it.
  oMatrix44 m = MatrixOf(AxisAngleQuat(0, 0, 1, theta), oVector4(5.0f, 6.0f, 7.0f, 0.0f));
  ExpectNear3(m.TransformVector(oVector4(1.0f, 0.0f, 0.0f)), std::cos(theta), std::sin(theta), 0.0f, 1e-6f);
  ExpectNear4(m.translation, 5.0f, 6.0f, 7.0f, 1.0f, 0.0f);
  for (const oVector4& r : m.rows) EXPECT_EQ(r.w(), 0.0f);

  std::mt19937 gen(11);
  std::uniform_real_distribution<float> d(-10.0f, 10.0f);
  for (int i = 0; i < 500; ++i) {
    // A random rotation has no closed-form image, so RotateByRef supplies it from the double
    // quaternion, without passing through the engine's matrix.
    RefQuat q = RandomRefQuat(gen);
    oMatrix44 r = MatrixOf(q);
    oVector4 v(d(gen), d(gen), d(gen));
    oVector4 expected = RotateByRef(q, v);
    oVector4 got = r.TransformVector(v);
    // Components up to 10 give lengths up to about 17.3, where neighbouring floats lie about 2e-6
    // apart; 2e-5 leaves room for a few roundings.
    ASSERT_NEAR(got.x(), expected.x(), 2e-5f);
    ASSERT_NEAR(got.y(), expected.y(), 2e-5f);
    ASSERT_NEAR(got.z(), expected.z(), 2e-5f);
    // Rotations keep lengths.
    ASSERT_NEAR(Length3f(got), Length3f(v), 2e-5f * Length3f(v) + 1e-6f);
    // And the quaternion comes back (up to sign).
    ExpectSameRotation(oQuaternion::FromMatrix(r), ToQ(q), 2e-6f);
  }
}

TEST_F(MatrixTest, TransformsUseRowVectors) {
  oMatrix44 m;
  // Unequal entries make a transposed multiplication show up, which a symmetric matrix would hide.
  m.rows[0] = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  m.rows[1] = oVector4(4.0f, 5.0f, 6.0f, 0.0f);
  m.rows[2] = oVector4(7.0f, 8.0f, 9.0f, 0.0f);
  m.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
  // x is 1·1 + 1·4 + 2·7 = 19. The 99 in w must have no effect on this call or on the point
  // transform below, which adds the translation once: 19 + 10 = 29.
  ExpectNear3(m.TransformVector(oVector4(1.0f, 1.0f, 2.0f, 99.0f)), 19.0f, 23.0f, 27.0f, 0.0f);
  ExpectNear4(m.TransformPoint(oVector4(1.0f, 1.0f, 2.0f, 99.0f)), 29.0f, 43.0f, 57.0f, 1.0f, 0.0f);
  // Here w does count: the translation is scaled by 2, so x is 19 + 20 = 39, and w passes through.
  ExpectNear4(m.TransformVector4(oVector4(1.0f, 1.0f, 2.0f, 2.0f)), 39.0f, 63.0f, 87.0f, 2.0f, 0.0f);
  oMatrix44 copy = oMatrix44::Identity();
  copy.Assign(m);
  // CmpEq4 sets one bit per equal lane, so 0xF means that all four match.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(MoveMask(CmpEq4(copy.Row(i), m.Row(i))), 0xF) << i;
}

TEST_F(MatrixTest, EulerAnglesComposeHeadingPitchRoll) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> any(-kMatrixPi, kMatrixPi);
  // Stops short of ±π/2, about 1.571. At that pitch heading and roll turn about the same line and
  // can no longer be told apart.
  std::uniform_real_distribution<float> pitch(-1.5f, 1.5f);
  for (int i = 0; i < 500; ++i) {
    float h = any(gen), p = pitch(gen), r = any(gen);
    // Read from right to left, the product applies roll about Z first, then pitch about X, then
    // heading about Y.
    RefQuat expected =
        Hamilton(Hamilton(AxisAngleQuat(0, 1, 0, h), AxisAngleQuat(1, 0, 0, p)), AxisAngleQuat(0, 0, 1, r));
    // The w lane holds an arbitrary number to show that it is ignored.
    oQuaternion q = oQuaternion::FromEuler(oVector4(h, p, r, 123.0f));
    // Compared without allowing for sign, so FromEuler must give the same one of the two
    // equivalent quaternions as the reference product.
    ExpectNear4(q, static_cast<float>(expected.x), static_cast<float>(expected.y), static_cast<float>(expected.z),
                static_cast<float>(expected.w), 2e-6f);
    // And back: from the quaternion and from its rows.
    oVector4 e = q.ToEulerAngles();
    // Looser than the quaternion check because recovering pitch magnifies errors near the ends of
    // its range: the slope of the arcsine is 1 / cos(1.5), about 14.
    ASSERT_NEAR(e.x(), h, 5e-4f) << h << " " << p << " " << r;
    ASSERT_NEAR(e.y(), p, 5e-4f);
    ASSERT_NEAR(e.z(), r, 5e-4f);
    // The roll is repeated in w, bit for bit.
    ASSERT_EQ(e.w(), e.z());
    oVector4 e2 = static_cast<const oMatrix33&>(MatrixOf(expected)).ToEulerAngles();
    ASSERT_NEAR(e2.x(), h, 5e-4f);
    ASSERT_NEAR(e2.y(), p, 5e-4f);
  }
}

TEST_F(MatrixTest, EulerAnglesLookingStraightDown) {
  // Pitch π/2 after a roll of 0.3: the Z row is (0, −1, 0).
  oMatrix44 m = MatrixOf(Hamilton(AxisAngleQuat(1, 0, 0, kMatrixPi / 2), AxisAngleQuat(0, 0, 1, 0.3)));
  ASSERT_NEAR(m.rows[2].y(), -1.0f, 1e-6f);
  oVector4 e = m.ToEulerAngles();
  EXPECT_EQ(e.x(), 0.0f);
  // Near ±1 an error of ε in the sine becomes about √(2ε) in the angle, so a rounding of 6e-8 can
  // already cost 3.5e-4.
  EXPECT_NEAR(e.y(), kMatrixPi / 2, 1e-3f);
  EXPECT_NEAR(e.z(), 0.3f, 1e-5f);
  EXPECT_EQ(e.w(), e.z());
  // Looking straight up mirrors it.
  oMatrix44 up = MatrixOf(AxisAngleQuat(1, 0, 0, -kMatrixPi / 2));
  oVector4 eu = up.ToEulerAngles();
  EXPECT_EQ(eu.x(), 0.0f);
  EXPECT_NEAR(eu.y(), -kMatrixPi / 2, 1e-3f);
  EXPECT_NEAR(eu.z(), 0.0f, 1e-5f);
}

TEST_F(MatrixTest, RotationVectorsAndAxisAngle) {
  ExpectNear4(oMatrix33::Identity().ToRotationVector(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 axis, angle;
  oMatrix33::Identity().ToAxisAngle(&axis, &angle);
  // With no rotation only the angle is checked, since any axis would describe it.
  ExpectNear4(angle, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

  // 1.2 about a tilted axis.
  const double n = std::sqrt(14.0);
  oMatrix44 m = MatrixOf(AxisAngleQuat(1 / n, 2 / n, 3 / n, 1.2));
  ExpectNear4(m.ToRotationVector(), 1.2f / n, 2.4f / n, 3.6f / n, 0.0f, 1e-5f);
  m.ToAxisAngle(&axis, &angle);
  ExpectNear3(axis, 1 / n, 2 / n, 3 / n, 1e-5f);
  // The angle comes back in the x lane with the other lanes exactly or nearly zero.
  ExpectNear4(angle, 1.2f, 0.0f, 0.0f, 0.0f, 1e-5f);

  // −2.5 about Y: the m11 case gives w < 0, so the same turn comes out as
  // 2π − 2.5 about +Y.
  oMatrix44 back = MatrixOf(AxisAngleQuat(0, 1, 0, -2.5));
  ASSERT_LT(oQuaternion::FromMatrix(back).w(), 0.0f);
  ExpectNear4(back.ToRotationVector(), 0.0f, 2 * kMatrixPi - 2.5f, 0.0f, 0.0f, 1e-5f);
}

TEST_F(MatrixTest, FrameRotationsAboutParentAxes) {
  struct Case {
    const char* what;
    // A member pointer lets one loop body cover the three functions. The angle is passed as a
    // vector built from a scalar.
    void (oMatrix33::*rotate)(oVector4);
    double ax, ay, az;
  } cases[] = {
      {"RotateX", &oMatrix33::RotateX, 1, 0, 0},
      {"RotateY", &oMatrix33::RotateY, 0, 1, 0},
      {"RotateZ", &oMatrix33::RotateZ, 0, 0, 1},
  };
  std::mt19937 gen(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The identity turned by θ is the rotation matrix about the axis.
    const float theta = 0.9f;
    oMatrix33 m = oMatrix33::Identity();
    (m.*c.rotate)(oVector4::FromScalar(theta));
    ExpectRowsNear(m, MatrixOf(AxisAngleQuat(c.ax, c.ay, c.az, theta)), 1e-6f);
    // A general frame is multiplied on the right: each row turns about the
    // parent's axis.
    for (int i = 0; i < 100; ++i) {
      RefQuat frame = RandomRefQuat(gen);
      oMatrix44 f = MatrixOf(frame);
      // Copies only the 3×3 part, and leaves f as the unturned original for the reference.
      oMatrix33 turned = f;
      (turned.*c.rotate)(oVector4::FromScalar(theta));
      RefQuat axis_q = AxisAngleQuat(c.ax, c.ay, c.az, theta);
      for (int r = 0; r < 3; ++r) {
        // Turning about the parent's axes means that every row is rotated as an ordinary vector.
        // Turning about the frame's own axes would leave one row fixed, and a general frame
        // exposes the difference.
        oVector4 expected = RotateByRef(axis_q, f.rows[r]);
        ExpectNear3(turned.rows[r], expected.x(), expected.y(), expected.z(), 2e-6f);
      }
    }
  }
  // A quarter turn about X takes Y to Z, about Y takes Z to X, about Z takes X to Y.
  oMatrix33 m = oMatrix33::Identity();
  // Pins down the direction of each turn with plain numbers, independent of the reference
  // quaternions.
  m.RotateX(oVector4::FromScalar(kMatrixPi / 2));
  ExpectNear3(m.rows[1], 0.0f, 0.0f, 1.0f, 1e-6f);
  m = oMatrix33::Identity();
  m.RotateY(oVector4::FromScalar(kMatrixPi / 2));
  ExpectNear3(m.rows[2], 1.0f, 0.0f, 0.0f, 1e-6f);
  m = oMatrix33::Identity();
  m.RotateZ(oVector4::FromScalar(kMatrixPi / 2));
  ExpectNear3(m.rows[0], 0.0f, 1.0f, 0.0f, 1e-6f);
}

TEST_F(MatrixTest, RotationAboutAnArbitraryAxis) {
  std::mt19937 gen(23);
  std::uniform_real_distribution<float> angle(-6.0f, 6.0f);
  for (int i = 0; i < 200; ++i) {
    RefQuat frame = RandomRefQuat(gen);
    RefQuat dir = RandomRefQuat(gen);
    // Only the vector part of the random quaternion is used, as a source of directions, so it has
    // to be normalised again without w.
    double l = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    oVector4 axis(static_cast<float>(dir.x / l), static_cast<float>(dir.y / l), static_cast<float>(dir.z / l));
    float a = angle(gen);
    oMatrix33 m = MatrixOf(frame);
    // The rotation works in place, and the reference needs the rows from before it.
    oMatrix33 original = m;
    m.RotateAboutAxis(axis, a);
    // Takes the axis back from its float lanes, so the reference turns about the very axis the
    // engine received and not the more exact double one.
    RefQuat q = AxisAngleQuat(axis.x(), axis.y(), axis.z(), a);
    for (int r = 0; r < 3; ++r) {
      oVector4 expected = RotateByRef(q, original.rows[r]);
      ExpectNear3(m.rows[r], expected.x(), expected.y(), expected.z(), 5e-6f);
    }
  }
}

TEST_F(MatrixTest, BasisFromOneDirection) {
  struct Case {
    const char* what;
    void (oMatrix33::*build)(oVector4);
    // Index of the row that the given direction should end up in.
    int axis;
  } cases[] = {
      {"SetBasisFromX", &oMatrix33::SetBasisFromX, 0},
      {"SetBasisFromY", &oMatrix33::SetBasisFromY, 1},
      {"SetBasisFromZ", &oMatrix33::SetBasisFromZ, 2},
  };
  std::mt19937 gen(29);
  std::uniform_real_distribution<float> d(-5.0f, 5.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 300; ++i) {
      // The random w lane must not leak: it may affect neither the normalising nor the w lanes of
      // the rows, which are checked for exact zeros.
      oVector4 dir(d(gen), d(gen), d(gen), d(gen));
      oMatrix33 m;
      (m.*c.build)(dir);
      ExpectRightHandedFrame(m, 2e-6f);
      oVector4 n = dir * (1.0f / Length3f(dir));
      ExpectNear3(m.rows[c.axis], n.x(), n.y(), n.z(), 2e-6f);
      for (const oVector4& r : m.rows) ASSERT_EQ(r.w(), 0.0f);
    }
    // Along its own axis, or zero, the direction gives the identity.
    for (oVector4 dir : {oVector4(c.axis == 0 ? 5.0f : 0.0f, c.axis == 1 ? 5.0f : 0.0f, c.axis == 2 ? 5.0f : 0.0f),
                         oVector4::Zero()}) {
      oMatrix33 m;
      (m.*c.build)(dir);
      // The two inputs differ in result. A zero direction puts (0, 0, 1) in the chosen row, so it
      // yields the identity only for SetBasisFromZ; the X and Y builders give another right-handed
      // frame, still exact.
      if (dir.x() == 0.0f && dir.y() == 0.0f && dir.z() == 0.0f) {
        ExpectNear3(m.rows[c.axis], 0.0f, 0.0f, 1.0f, 0.0f);  // zero is taken as (0, 0, 1)
        ExpectRightHandedFrame(m, 0.0f);
      } else {
        ExpectRowsNear(m, oMatrix33::Identity(), 0.0f);
      }
    }
  }
  oMatrix33 m;
  m.SetBasisFromZ(oVector4::Zero());
  ExpectRowsNear(m, oMatrix33::Identity(), 0.0f);
  m.SetBasisFromZ(oVector4(0.0f, 0.0f, 5.0f));
  ExpectRowsNear(m, oMatrix33::Identity(), 0.0f);
}

TEST_F(MatrixTest, BasisFromPrimaryAndHint) {
  struct Case {
    const char* what;
    void (oMatrix33::*build)(oVector4, oVector4);
    // Row numbers in the order of the roles. The first letter of the function's name is the row
    // that takes the direction, the second is the row made perpendicular to the hint, and the
    // third is the one left over.
    int primary, second, third;
  } cases[] = {
      {"SetBasisXY", &oMatrix33::SetBasisXY, 0, 1, 2}, {"SetBasisXZ", &oMatrix33::SetBasisXZ, 0, 2, 1},
      {"SetBasisYX", &oMatrix33::SetBasisYX, 1, 0, 2}, {"SetBasisYZ", &oMatrix33::SetBasisYZ, 1, 2, 0},
      {"SetBasisZX", &oMatrix33::SetBasisZX, 2, 0, 1}, {"SetBasisZY", &oMatrix33::SetBasisZY, 2, 1, 0},
  };
  std::mt19937 gen(31);
  std::uniform_real_distribution<float> d(-5.0f, 5.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 300; ++i) {
      oVector4 p(d(gen), d(gen), d(gen)), hint(d(gen), d(gen), d(gen));
      oMatrix33 m;
      (m.*c.build)(p, hint);
      // Holds for all six orders, so the builder has to order its cross products by function; one
      // fixed order would mirror half of them.
      ExpectRightHandedFrame(m, 3e-6f);
      oVector4 n = p * (1.0f / Length3f(p));
      ExpectNear3(m.rows[c.primary], n.x(), n.y(), n.z(), 2e-6f);
      // The second axis is perpendicular to the hint; the third leans
      // towards it.
      ASSERT_NEAR(Dot3f(m.rows[c.second], hint), 0.0f, 1e-5f);
      // The third row is on the hint's side. The small negative bound covers rounding when the
      // hint is almost parallel to the primary direction.
      ASSERT_GE(Dot3f(m.rows[c.third], hint), -1e-5f);
      for (const oVector4& r : m.rows) ASSERT_EQ(r.w(), 0.0f);
    }
  }
  // A hint parallel to the primary: the second axis falls back to (0, 0, 1)
  // and the third is their cross product, a zero row.
  oMatrix33 m;
  m.SetBasisZY(oVector4(0.0f, 0.0f, 1.0f), oVector4(0.0f, 0.0f, 2.0f));
  ExpectNear3(m.rows[2], 0.0f, 0.0f, 1.0f, 0.0f);
  ExpectNear3(m.rows[1], 0.0f, 0.0f, 1.0f, 0.0f);
  ExpectNear3(m.rows[0], 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST_F(MatrixTest, InversesGiveTheIdentity) {
  std::mt19937 gen(37);
  std::uniform_real_distribution<float> d(-3.0f, 3.0f);
  int tested = 0;
  while (tested < 300) {
    oMatrix44 m;
    // All sixteen entries are random, w column included, so the 4×4 inverse cannot rely on an
    // affine layout.
    for (int i = 0; i < 4; ++i) m.Row(i) = oVector4(d(gen), d(gen), d(gen), d(gen));
    // Keep to reasonably conditioned matrices.
    oMatrix33 m33 = m;
    // The triple product Z · (X × Y) is the determinant of the 3×3 part. Small ones are rejected
    // because the error of an inverse grows as the determinant nears zero.
    float det3 = Dot3f(m33.rows[2], Cross3(m33.rows[0], m33.rows[1]));
    if (std::fabs(det3) < 0.5f) continue;
    // Counts accepted matrices only, so the loop goes on until 300 have passed the filter.
    ++tested;
    oMatrix33 inv3 = m33.Inverse();
    for (int i = 0; i < 3; ++i) {
      oVector4 row = inv3.TransformVector(m33.rows[i]);  // row i of M·M⁻¹
      ExpectNear3(row, i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, 5e-5f);
    }
    oMatrix44 inv4 = m.Inverse();
    // The filter above says nothing about the 4×4 determinant, which can still be close to zero.
    // If row 0 or 3 of that inverse is not finite, its check is skipped, though the matrix has
    // been counted and its 3×3 part tested.
    bool finite = !MoveMask(NotFiniteMask4(inv4.Row(0))) && !MoveMask(NotFiniteMask4(inv4.Row(3)));
    if (!finite) continue;
    for (int i = 0; i < 4; ++i) {
      oVector4 row = inv4.TransformVector4(m.Row(i));
      // The error in the product grows with the size of the inverse, so the tolerance does too:
      // first three rows with lengths adding up to 9 allow 2e-3.
      float tol = 2e-4f * (1.0f + Length3f(inv4.Row(0)) + Length3f(inv4.Row(1)) + Length3f(inv4.Row(2)));
      ExpectNear4(row, i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, i == 3 ? 1.0f : 0.0f, tol);
    }
  }
  // A rigid transform's inverse undoes it.
  oMatrix44 rigid = MatrixOf(AxisAngleQuat(0.6, 0, 0.8, 1.1), oVector4(4.0f, -5.0f, 6.0f, 0.0f));
  oVector4 p(1.0f, 2.0f, 3.0f);
  ExpectNear4(rigid.Inverse().TransformPoint(rigid.TransformPoint(p)), 1.0f, 2.0f, 3.0f, 1.0f, 1e-5f);

  // Singular matrices give infinities or NaNs, without fault.
  oMatrix33 flat = {{oVector4(1.0f, 2.0f, 3.0f), oVector4(2.0f, 4.0f, 6.0f), oVector4(0.0f, 1.0f, 0.0f)}};
  oMatrix33 flat_inv = flat.Inverse();
  // The mask keeps x, y and z, and one lane that is not finite is enough. For the zero matrix
  // below, all four lanes of the row must be so.
  EXPECT_TRUE(MoveMask(NotFiniteMask4(flat_inv.rows[0])) & 0x7);
  oMatrix44 zero;
  for (int i = 0; i < 4; ++i) zero.Row(i) = oVector4::Zero();
  EXPECT_EQ(MoveMask(NotFiniteMask4(zero.Inverse().Row(0))), 0xF);
}

TEST_F(MatrixTest, TransformedBoxContainsTheTransformedCorners) {
  // A quarter turn about Z and a shift: x extents become y extents.
  oMatrix44 m = MatrixOf(AxisAngleQuat(0, 0, 1, kMatrixPi / 2), oVector4(10.0f, 0.0f, 0.0f, 0.0f));
  oAabb box{oVector4(-1.0f, -2.0f, -3.0f), oVector4(1.0f, 2.0f, 3.0f)};
  oAabb out = box.Transform(m);
  // Under the turn new x is -y and new y is x. The y extents ±2 therefore become x from 10 - 2 = 8
  // to 10 + 2 = 12, and the x extents ±1 become y.
  ExpectNear3(out.min, 8.0f, -1.0f, -3.0f, 1e-6f);
  ExpectNear3(out.max, 12.0f, 1.0f, 3.0f, 1e-6f);

  std::mt19937 gen(41);
  std::uniform_real_distribution<float> d(-4.0f, 4.0f);
  for (int i = 0; i < 200; ++i) {
    oMatrix44 t = MatrixOf(RandomRefQuat(gen), oVector4(d(gen), d(gen), d(gen)));
    oVector4 a(d(gen), d(gen), d(gen)), b(d(gen), d(gen), d(gen));
    // The two random points are not ordered, so the lane-wise minimum and maximum turn them into a
    // valid box.
    oAabb in{Min4(a, b), Max4(a, b)};
    oAabb o = in.Transform(t);
    // Each bit of the number picks max or min on one axis: corner 5, binary 101, is max x, min y,
    // max z.
    for (int corner = 0; corner < 8; ++corner) {
      oVector4 c((corner & 1) ? in.max.x() : in.min.x(), (corner & 2) ? in.max.y() : in.min.y(),
                 (corner & 4) ? in.max.z() : in.min.z());
      oVector4 p = t.TransformPoint(c);
      // The box is widened by 1e-5 for rounding, and & 7 drops the w lane. This proves
      // containment, not tightness; the exact extents are covered by the quarter-turn case.
      ASSERT_EQ(MoveMask(CmpGe4(p, o.min - oVector4::Splat(1e-5f))) & 7, 7);
      ASSERT_EQ(MoveMask(CmpLe4(p, o.max + oVector4::Splat(1e-5f))) & 7, 7);
    }
  }
}

TEST_F(MatrixTest, SlerpTakesTheShorterArc) {
  const oQuaternion q0 = ToQ(AxisAngleQuat(0.0, 0.6, 0.8, 0.7));
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(t);
    // The opposite quaternion is the same rotation: the result stays q0.
    oQuaternion opposite = oQuaternion::Slerp(q0, -q0, oVector4::FromScalar(t));
    // Blending the two without flipping a sign would cancel at t = 0.5: half of q0 minus half of
    // q0 leaves nothing to normalise.
    ExpectNear4(opposite, q0.x(), q0.y(), q0.z(), q0.w(), 1e-6f);
    // Equal quaternions use the linear weights.
    oQuaternion same = oQuaternion::Slerp(q0, q0, oVector4::FromScalar(t));
    // For equal quaternions the angle between them is 0, and the usual weights sin((1 - t)θ) / sin
    // θ would divide 0 by 0.
    ExpectNear4(same, q0.x(), q0.y(), q0.z(), q0.w(), 1e-6f);
  }
  // Halfway between the identity and 1.6 about Z is 0.8 about Z, whichever
  // sign the second quaternion has.
  const oQuaternion a = oQuaternion::Identity();
  const oQuaternion b = ToQ(AxisAngleQuat(0, 0, 1, 1.6));
  // The rotation angle is halved from 1.6 to 0.8, so the expected z and w are sin 0.4 and cos 0.4.
  RefQuat half = AxisAngleQuat(0, 0, 1, 0.8);
  for (oQuaternion end : {b, oQuaternion(-b)}) {
    // For -b the dot product with the identity is -cos 0.8, about -0.7, so the sign flip is needed
    // to reach the same halfway point as for b.
    oQuaternion h = oQuaternion::Slerp(a, end, oVector4::FromScalar(0.5f));
    ExpectNear4(h, 0.0f, 0.0f, static_cast<float>(half.z), static_cast<float>(half.w), 2e-6f);
  }
  // The ends must return the inputs themselves, with matching sign, as b is already on the near
  // side of a.
  ExpectNear4(oQuaternion::Slerp(a, b, oVector4::FromScalar(0.0f)), a.x(), a.y(), a.z(), a.w(), 1e-6f);
  ExpectNear4(oQuaternion::Slerp(a, b, oVector4::FromScalar(1.0f)), b.x(), b.y(), b.z(), b.w(), 1e-6f);
  // Along the way the result keeps unit length.
  std::mt19937 gen(43);
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  for (int i = 0; i < 300; ++i) {
    oQuaternion p = ToQ(RandomRefQuat(gen)), q = ToQ(RandomRefQuat(gen));
    oQuaternion s = oQuaternion::Slerp(p, q, oVector4::FromScalar(d(gen)));
    // The dot product is the squared length, so its error is about twice that of the length.
    // Random pairs bring in both signs and many angles.
    ASSERT_NEAR(Dot4(s, s).x(), 1.0f, 2e-5f);
  }
}

}  // namespace
