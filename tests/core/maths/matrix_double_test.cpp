/*
 * Checks the double-precision matrix and quaternion types: axis rotations, bases built from
 * directions, and conversions to and from quaternions and rotation vectors. Matrices hold the
 * images of the axes as rows, with the origin in row 3. Results are compared with an independent
 * axis-angle formula, or tested for the properties a frame must have when no simple reference
 * exists. Random inputs come from generators with fixed seeds, local to each test, so no state
 * passes between tests.
 */
#include "src/core/maths/matrix_double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The nearest double is not exactly π, so the cosine of kPiD / 2 is about 6e-17 instead of 0;
// quarter-turn checks therefore allow 1e-15.
const double kPiD = 3.14159265358979323846;

// A tolerance of 0 demands equal values, though 0 and -0 still match. A NaN fails at any
// tolerance.
void ExpectVec(const oVector3d& v, double x, double y, double z, double tolerance) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// Drops the fourth column, so tests that care about it read m.rows directly.
oVector3d RowVec(const oMatrix44d& m, int i) { return {m.rows[i][0], m.rows[i][1], m.rows[i][2]}; }

double DotD(const oVector3d& a, const oVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

oVector3d CrossD(const oVector3d& a, const oVector3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// No separate perpendicularity test is needed: the cross product of two unit rows has the sine of
// their angle as its length, so it can equal a unit third row only at a right angle. A mirrored
// frame fails because its cross product is the negated third row.
void ExpectOrthonormalRightHanded(const oMatrix44d& m, double tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(DotD(RowVec(m, i), RowVec(m, i)), 1.0, tolerance) << i;
  oVector3d z = CrossD(RowVec(m, 0), RowVec(m, 1));
  ExpectVec(z, m.rows[2][0], m.rows[2][1], m.rows[2][2], tolerance);
}

// The frame of a rotation by angle about a unit axis (rows are the images
// of the axes).
oMatrix44d AxisAngleFrame(double ax, double ay, double az, double angle) {
  // The axis must already be unit length, since nothing here normalises it; t is the weight of the
  // part along the axis.
  double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  oMatrix44d m = oMatrix44d::Identity();
  // For a quarter turn about Z, c = 0, s = 1 and t = 1, so the first row becomes (0, 1, 0): X goes
  // to Y. Swapping the signs of the s terms would give the opposite turn.
  double r[3][3] = {{t * ax * ax + c, t * ax * ay + s * az, t * ax * az - s * ay},
                    {t * ax * ay - s * az, t * ay * ay + c, t * ay * az + s * ax},
                    {t * ax * az + s * ay, t * ay * az - s * ax, t * az * az + c}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.rows[i][j] = r[i][j];
  return m;
}

TEST(MatrixDoubleTest, RotationsTurnRowsAndLeaveTheOrigin) {
  oMatrix44d m = oMatrix44d::Identity();
  // Large values make any change to the origin plain. If the quarter turn about X reached this
  // row, it would put -3.5 in y and -2e12 in z.
  m.rows[3][0] = 1e12;
  m.rows[3][1] = -2e12;
  m.rows[3][2] = 3.5;
  m.RotateX(kPiD / 2);
  ExpectVec(RowVec(m, 1), 0.0, 0.0, 1.0, 1e-15);
  ExpectVec(RowVec(m, 2), 0.0, -1.0, 0.0, 1e-15);
  EXPECT_EQ(m.rows[3][0], 1e12);
  EXPECT_EQ(m.rows[3][1], -2e12);
  EXPECT_EQ(m.rows[3][2], 3.5);
  EXPECT_EQ(m.rows[3][3], 1.0);

  oMatrix44d y = oMatrix44d::Identity();
  y.RotateY(kPiD / 2);
  ExpectVec(RowVec(y, 2), 1.0, 0.0, 0.0, 1e-15);
  ExpectVec(RowVec(y, 0), 0.0, 0.0, -1.0, 1e-15);

  // Turning about the parent's axes matches the frame of the same rotation,
  // and keeps lengths.
  std::mt19937 gen(5);
  // Ten radians is more than a full turn, so the angles cover every quadrant in both directions.
  std::uniform_real_distribution<double> a(-10.0, 10.0);
  for (int i = 0; i < 200; ++i) {
    double angle = a(gen);
    oMatrix44d r = oMatrix44d::Identity();
    r.RotateX(angle);
    oMatrix44d expected = AxisAngleFrame(1, 0, 0, angle);
    for (int row = 0; row < 3; ++row)
      ExpectVec(RowVec(r, row), expected.rows[row][0], expected.rows[row][1], expected.rows[row][2], 1e-14);
    // Applied on top of the X turn. The combined frame has no reference here, so only its shape is
    // checked.
    r.RotateY(a(gen));
    ExpectOrthonormalRightHanded(r, 1e-14);
  }
}

TEST(MatrixDoubleTest, BasisFromOneDirection) {
  oMatrix44d m = oMatrix44d::Identity();
  m.rows[0][0] = 7.0;  // overwritten
  // A direction without length is taken as (0, 0, 1), which for the Z row gives the identity.
  m.SetBasisFromZ({0.0, 0.0, 0.0});
  // The comparisons turn into 1.0 on the diagonal and 0.0 elsewhere, and the zero tolerance makes
  // the match exact.
  for (int i = 0; i < 3; ++i) ExpectVec(RowVec(m, i), i == 0, i == 1, i == 2, 0.0);
  m.SetBasisFromZ({0.0, 0.0, 4.0});
  for (int i = 0; i < 3; ++i) ExpectVec(RowVec(m, i), i == 0, i == 1, i == 2, 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  m.SetBasisFromY({nan, 1.0, 0.0});
  ExpectVec(RowVec(m, 1), 0.0, 0.0, 1.0, 0.0);  // not a number: taken as (0, 0, 1)
  ExpectOrthonormalRightHanded(m, 1e-15);

  std::mt19937 gen(7);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  for (int i = 0; i < 300; ++i) {
    // Far from unit length on purpose: the builders have to normalise the direction themselves.
    oVector3d dir{d(gen), d(gen), d(gen)};
    double len = std::sqrt(DotD(dir, dir));
    oMatrix44d z, y;
    z.SetBasisFromZ(dir);
    y.SetBasisFromY(dir);
    ExpectOrthonormalRightHanded(z, 1e-14);
    ExpectOrthonormalRightHanded(y, 1e-14);
    ExpectVec(RowVec(z, 2), dir.x / len, dir.y / len, dir.z / len, 1e-15);
    ExpectVec(RowVec(y, 1), dir.x / len, dir.y / len, dir.z / len, 1e-15);
  }
}

TEST(MatrixDoubleTest, BasisFromTwoDirections) {
  oMatrix44d m;
  // Nines mark every element, so the checks below can tell what the call writes from what it
  // leaves.
  for (auto& row : m.rows)
    for (double& v : row) v = 9.0;
  // X is the first direction normalised. Z follows (2, 0, 0) × (1, 1, 0) = (0, 0, 2), normalised
  // to (0, 0, 1), and Y = Z × X = (0, 1, 0).
  m.SetBasisFromDirections({2.0, 0.0, 0.0}, {1.0, 1.0, 0.0});
  for (int i = 0; i < 3; ++i) ExpectVec(RowVec(m, i), i == 0, i == 1, i == 2, 1e-15);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.rows[i][3], 0.0);
  EXPECT_EQ(m.rows[3][0], 9.0);  // the origin row is not touched

  // Parallel directions: Z falls back to (0, 0, 1) and Y = Z × X.
  m.SetBasisFromDirections({1.0, 0.0, 0.0}, {3.0, 0.0, 0.0});
  ExpectVec(RowVec(m, 2), 0.0, 0.0, 1.0, 0.0);
  ExpectVec(RowVec(m, 1), 0.0, 1.0, 0.0, 0.0);

  std::mt19937 gen(9);
  std::uniform_real_distribution<double> d(-5.0, 5.0);
  for (int i = 0; i < 300; ++i) {
    oVector3d first{d(gen), d(gen), d(gen)}, second{d(gen), d(gen), d(gen)};
    m.SetBasisFromDirections(first, second);
    ExpectOrthonormalRightHanded(m, 1e-14);
    EXPECT_NEAR(DotD(RowVec(m, 2), second), 0.0, 1e-13);  // second lies in the X–Y plane
    // Slightly below zero is allowed, because rounding can push a second direction almost parallel
    // to X just across the boundary.
    EXPECT_GE(DotD(RowVec(m, 1), second), -1e-13);        // on the +Y side
    // Here the first direction becomes Z, and X is made perpendicular to the second.
    m.SetBasisZX(first, second);
    ExpectOrthonormalRightHanded(m, 1e-14);
    double lf = std::sqrt(DotD(first, first));
    ExpectVec(RowVec(m, 2), first.x / lf, first.y / lf, first.z / lf, 1e-15);
    EXPECT_NEAR(DotD(RowVec(m, 0), second), 0.0, 1e-13);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(m.rows[r][3], 0.0);
  }
}

TEST(MatrixDoubleTest, QuaternionsAndRotationVectors) {
  // The angles steer the conversion into its different branches. The trace is 1 + 2cos(angle): 2
  // for a third of a half turn and about 0.17 for the tilted case, but -1 for the half turns,
  // where the largest diagonal element decides.
  struct Case {
    const char* what;
    double ax, ay, az, angle;
  } cases[] = {
      {"a third of a half turn about Z", 0, 0, 1, kPiD / 3}, {"half turn about Y (m11 case)", 0, 1, 0, kPiD},
      {"half turn about X (m00 case)", 1, 0, 0, kPiD},       {"half turn about Z (last case)", 0, 0, 1, kPiD},
      {"tilted", 2 / 3.0, -1 / 3.0, 2 / 3.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    oMatrix44d m = AxisAngleFrame(c.ax, c.ay, c.az, c.angle);
    oVector3d v = m.ToRotationVector();
    // A rotation vector is the unit axis times the angle, so the half turn about Y reads (0, π,
    // 0).
    ExpectVec(v, c.ax * c.angle, c.ay * c.angle, c.az * c.angle, 1e-14);
    oQuaternionD q = m.ToQuaternion();
    double s = std::sin(c.angle / 2);
    EXPECT_NEAR(q.x, c.ax * s, 1e-15);
    EXPECT_NEAR(q.y, c.ay * s, 1e-15);
    EXPECT_NEAR(q.z, c.az * s, 1e-15);
    EXPECT_NEAR(q.w, std::cos(c.angle / 2), 1e-15);
  }
  ExpectVec(oMatrix44d::Identity().ToRotationVector(), 0.0, 0.0, 0.0, 0.0);

  // −2.5 about Y: outside the trace case w is negative, so the turn comes
  // out as 2π − 2.5 about +Y.
  oMatrix44d back = AxisAngleFrame(0, 1, 0, -2.5);
  // The direct quaternion is (0, -0.949, 0, 0.315). The branch makes y positive, giving (0, 0.949,
  // 0, -0.315), the same rotation; its angle is 2·acos(-0.315), about 3.783.
  EXPECT_LT(back.ToQuaternion().w, 0.0);
  ExpectVec(back.ToRotationVector(), 0.0, 2 * kPiD - 2.5, 0.0, 1e-14);

  // A matrix that cannot be turned into a quaternion gives the identity one.
  oMatrix44d zero{};
  oQuaternionD qz = zero.ToQuaternion();
  EXPECT_EQ(qz.z, 1.0);  // the all-zero frame takes the Z case: (0, 0, 1, 0)
  oMatrix44d bad = oMatrix44d::Identity();
  // With NaN on the diagonal every branch yields a quaternion that cannot be normalised.
  bad.rows[0][0] = bad.rows[1][1] = bad.rows[2][2] = std::numeric_limits<double>::quiet_NaN();
  oQuaternionD qn = bad.ToQuaternion();
  EXPECT_EQ(qn.x, 0.0);
  EXPECT_EQ(qn.y, 0.0);
  EXPECT_EQ(qn.z, 0.0);
  EXPECT_EQ(qn.w, 1.0);
}

TEST(MatrixDoubleTest, RotationVectorsBuildTheFramesTheyAreReadFrom) {
  // The last angle stops 1e-3 short of a half turn. There w is still positive, about 5e-4, so the
  // vector reads back with its own sign and not as the longer turn the other way.
  const struct {
    const char* what;
    double ax, ay, az, angle;
  } cases[] = {
      {"a third of a half turn about Z", 0, 0, 1, kPiD / 3},
      {"tilted", 2 / 3.0, -1 / 3.0, 2 / 3.0, 2.0},
      {"almost a half turn about X", 1, 0, 0, kPiD - 1e-3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const oVector3d v = {c.ax * c.angle, c.ay * c.angle, c.az * c.angle};
    const oMatrix44d built = oQuaternionD::FromRotationVector(v).ToMatrix();
    const oMatrix44d expected = AxisAngleFrame(c.ax, c.ay, c.az, c.angle);
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(built.rows[r][k], expected.rows[r][k], 1e-15) << r << k;
      EXPECT_EQ(built.rows[r][3], 0.0);
    }
    ExpectVec(built.ToRotationVector(), v.x, v.y, v.z, 1e-13);
  }
  // Up to 2^-52 (and for a vector that is not a number) the identity.
  for (const oVector3d& v : {oVector3d{0x1p-53, 0x1p-54, 0.0}, oVector3d{std::nan(""), 0.0, 0.0}}) {
    // The first vector has length of about 1.12 · 2^-53, below the limit.
    const oQuaternionD q = oQuaternionD::FromRotationVector(v);
    EXPECT_EQ(q.x, 0.0);
    EXPECT_EQ(q.w, 1.0);
  }
}

TEST(MatrixDoubleTest, QuaternionNormalisationAndAxisAngle) {
  // Four different values, not of unit length, show that the fallback is returned as it stands and
  // not normalised.
  const oQuaternionD fallback{1.0, 2.0, 3.0, 4.0};
  // The length is √(9 + 16) = 5, hence 3 / 5 and 4 / 5.
  oQuaternionD n = oQuaternionD{0.0, 3.0, 0.0, 4.0}.Normalised(fallback);
  EXPECT_DOUBLE_EQ(n.y, 0.6);
  EXPECT_DOUBLE_EQ(n.w, 0.8);
  oQuaternionD z = oQuaternionD{0.0, 0.0, 0.0, 0.0}.Normalised(fallback);
  EXPECT_EQ(z.x, 1.0);
  EXPECT_EQ(z.w, 4.0);
  oQuaternionD q_nan = oQuaternionD{std::nan(""), 0.0, 0.0, 1.0}.Normalised(fallback);
  EXPECT_EQ(q_nan.z, 3.0);

  oVector3d axis;
  // Starts at a value the call should not return, so reading 0 below proves the angle was written.
  double angle = -1.0;
  oQuaternionD{0.0, 0.0, 0.0, 1.0}.ToAxisAngle(&axis, &angle);
  ExpectVec(axis, 0.0, 0.0, 1.0, 0.0);
  EXPECT_EQ(angle, 0.0);
  // The negated identity is also no rotation. Taking 2·acos(-1) literally would report a full turn
  // of 2π where 0 is expected.
  oQuaternionD{0.0, 0.0, 0.0, -1.0}.ToAxisAngle(&axis, &angle);
  EXPECT_EQ(angle, 0.0);
  // Quaternions hold half angles, so 0.4 here comes back as 0.8. The negative sense ends up in the
  // axis, and the angle stays positive.
  const double s = std::sin(0.4), c = std::cos(0.4);
  oQuaternionD{0.0, -s, 0.0, c}.ToAxisAngle(&axis, &angle);
  ExpectVec(axis, 0.0, -1.0, 0.0, 1e-15);
  EXPECT_NEAR(angle, 0.8, 1e-15);
}

}  // namespace
