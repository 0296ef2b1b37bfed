/*
 * Checks the four-lane float vector and its free functions against results worked out by hand.
 * ExpectNear4 takes a vector, four expected lanes and a tolerance, usually 0, which works because
 * the inputs are chosen to give exactly representable answers. Where a float comparison would be
 * blind, as with NaN or the sign of zero, raw lane bits are read instead. Comparison masks are
 * collapsed to four bits.
 */
#include "src/core/maths/vector.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "tests/core/maths/maths_test_support.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

using VectorTest = EngineMathsTest;

TEST_F(VectorTest, LanesAndConstructors) {
  oVector4 v(1.0f, -2.0f, 3.5f, 4.25f);
  EXPECT_EQ(v.x(), 1.0f);
  EXPECT_EQ(v.y(), -2.0f);
  EXPECT_EQ(v.z(), 3.5f);
  EXPECT_EQ(v.w(), 4.25f);
  const float lanes[4] = {1.0f, -2.0f, 3.5f, 4.25f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v.Lane(i), lanes[i]);

  EXPECT_EQ(oVector4(1.0f, 2.0f, 3.0f).w(), 0.0f);
  oVector4 s = oVector4::Splat(7.0f);
  ExpectNear4(s, 7.0f, 7.0f, 7.0f, 7.0f, 0.0f);
  ExpectNear4(oVector4::FromScalar(7.0f), 7.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  // Read back as bits because lanes 0 and 3 are NaN patterns, which equal nothing as floats, and
  // lane 2 is negative zero, which would equal plain zero.
  oVector4 b = oVector4::FromBits(0x7F8EEEEEu, 1u, 0x80000000u, 0xFFFFFFFFu);
  EXPECT_EQ(b.LaneBits(0), 0x7F8EEEEEu);
  EXPECT_EQ(b.LaneBits(1), 1u);
  EXPECT_EQ(b.LaneBits(2), 0x80000000u);
  EXPECT_EQ(b.LaneBits(3), 0xFFFFFFFFu);

  alignas(16) float stored[4];
  v.StoreAligned(stored);
  oVector4 loaded = oVector4::LoadAligned(stored);
  EXPECT_EQ(MoveMask(CmpEq4(loaded, v)), 0xF);
  // Starting one float in gives Load an address that need not lie on a 16-byte boundary.
  float unaligned[5] = {9.0f, 1.0f, 2.0f, 3.0f, 4.0f};
  ExpectNear4(oVector4::Load(unaligned + 1), 1.0f, 2.0f, 3.0f, 4.0f, 0.0f);
}

TEST_F(VectorTest, LaneArithmetic) {
  oVector4 a(1.0f, 2.0f, 3.0f, 4.0f);
  oVector4 b(8.0f, -4.0f, 0.5f, 2.0f);
  ExpectNear4(a + b, 9.0f, -2.0f, 3.5f, 6.0f, 0.0f);
  ExpectNear4(a - b, -7.0f, 6.0f, 2.5f, 2.0f, 0.0f);
  ExpectNear4(a * b, 8.0f, -8.0f, 1.5f, 8.0f, 0.0f);
  ExpectNear4(a / b, 0.125f, -0.5f, 6.0f, 2.0f, 0.0f);
  ExpectNear4(a * 2.0f, 2.0f, 4.0f, 6.0f, 8.0f, 0.0f);
  ExpectNear4(Min4(a, b), 1.0f, -4.0f, 0.5f, 2.0f, 0.0f);
  ExpectNear4(Max4(a, b), 8.0f, 2.0f, 3.0f, 4.0f, 0.0f);
  ExpectNear4(Abs4(b), 8.0f, 4.0f, 0.5f, 2.0f, 0.0f);
  // b holds powers of two, so the true reciprocals are representable and tolerance 0 can be asked
  // for.
  ExpectNear4(Reciprocal4(b), 0.125f, -0.25f, 2.0f, 0.5f, 0.0f);
  ExpectNear4(Lerp4(a, b, oVector4::Splat(0.5f)), 4.5f, -1.0f, 1.75f, 3.0f, 0.0f);
  // Negation flips the sign bit, also of zero.
  EXPECT_EQ((-oVector4::Zero()).LaneBits(0), 0x80000000u);
  // The lane-0 forms keep lanes 1 to 3 of the first argument.
  oVector4 s = AddScalar(a, b);
  ExpectNear4(s, 9.0f, 2.0f, 3.0f, 4.0f, 0.0f);
  EXPECT_EQ(SqrtScalar(oVector4::Splat(9.0f)).x(), 3.0f);
}

TEST_F(VectorTest, MasksAndSelects) {
  oVector4 a(1.0f, 2.0f, 3.0f, 4.0f);
  oVector4 b(1.0f, 3.0f, 2.0f, 4.0f);
  // Lane 0 is the lowest bit, so 0b1001 reads as lanes 0 and 3 equal.
  EXPECT_EQ(MoveMask(CmpEq4(a, b)), 0b1001);
  EXPECT_EQ(MoveMask(CmpNe4(a, b)), 0b0110);
  EXPECT_EQ(MoveMask(CmpLt4(a, b)), 0b0010);
  EXPECT_EQ(MoveMask(CmpLe4(a, b)), 0b1011);
  EXPECT_EQ(MoveMask(CmpGt4(a, b)), 0b0100);
  EXPECT_EQ(MoveMask(CmpGe4(a, b)), 0b1101);
  // Set lanes come from the second argument and the others from the third, which makes this the
  // larger of a and b: lane 2 takes 3 from a, lane 1 takes 3 from b.
  ExpectNear4(Select(CmpGt4(a, b), a, b), 1.0f, 3.0f, 3.0f, 4.0f, 0.0f);

  // Not finite: NaNs and both infinities; the largest float is finite.
  oVector4 odd(kNaN, kInf, -kInf, FLT_MAX);
  EXPECT_EQ(MoveMask(NotFiniteMask4(odd)), 0b0111);
  EXPECT_EQ(MoveMask(NotFiniteMask4(oVector4(-FLT_MAX, 0.0f, -0.0f, FLT_MIN))), 0);
  ExpectNear4(ReplaceNonFinite4(odd, oVector4(5.0f, 6.0f, 7.0f, 8.0f)), 5.0f, 6.0f, 7.0f, FLT_MAX, 0.0f);

  // Magnitudes come from the first argument and signs from the second, where the sign of zero
  // counts too: 1 with -0 becomes -1, and -2 with +0 becomes 2.
  ExpectNear4(CopySign4(oVector4(1.0f, -2.0f, 3.0f, -4.0f), oVector4(-0.0f, 0.0f, -1.0f, 1.0f)), -1.0f, 2.0f, -3.0f,
              4.0f, 0.0f);
  EXPECT_EQ(SignBits4(oVector4(-0.0f, 0.0f, -1.0f, 1.0f)).LaneBits(0), 0x80000000u);
  EXPECT_EQ(ClearW(oVector4(1.0f, 2.0f, 3.0f, kNaN)).LaneBits(3), 0u);
  ExpectNear4(SetW(a, 9.0f), 1.0f, 2.0f, 3.0f, 9.0f, 0.0f);
  ExpectNear4((Swizzle<3, 2, 1, 0>(a)), 4.0f, 3.0f, 2.0f, 1.0f, 0.0f);
  ExpectNear4(SplatZ(a), 3.0f, 3.0f, 3.0f, 3.0f, 0.0f);
}

TEST_F(VectorTest, DotProductsSumInLaneOrder) {
  // (1e8 + 1) − 1e8 is 0 in single precision; any other order gives 1.
  oVector4 a(1e8f, 1.0f, -1e8f, kNaN);
  oVector4 ones(1.0f, 1.0f, 1.0f, 1.0f);
  oVector4 d3 = Dot3(a, ones);
  ExpectNear4(d3, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);  // w is not read, result broadcast
  // 4 + 10 + 18 is 32; a w lane that leaked in would add 10000.
  EXPECT_EQ(Dot3f(oVector4(1.0f, 2.0f, 3.0f, 100.0f), oVector4(4.0f, 5.0f, 6.0f, 100.0f)), 32.0f);
  EXPECT_EQ(Dot4(oVector4(1.0f, 2.0f, 3.0f, 4.0f), oVector4(4.0f, 5.0f, 6.0f, 7.0f)).w(), 60.0f);
  EXPECT_EQ(Length3f(oVector4(3.0f, 4.0f, 12.0f, 99.0f)), 13.0f);
  EXPECT_EQ(LengthSquared3(oVector4(3.0f, 4.0f, 12.0f, 99.0f)).x(), 169.0f);
}

TEST_F(VectorTest, CrossProductIsRightHanded) {
  oVector4 x(1.0f, 0.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f, 0.0f), z(0.0f, 0.0f, 1.0f, 0.0f);
  ExpectNear4(Cross3(x, y), 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
  ExpectNear4(Cross3(y, z), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  ExpectNear4(Cross3(z, x), 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
  // The x lane is 2*6 - 3*5 = -3, and w comes out 0 although both inputs carry one.
  ExpectNear4(Cross3(oVector4(1.0f, 2.0f, 3.0f, 5.0f), oVector4(4.0f, 5.0f, 6.0f, 7.0f)), -3.0f, 6.0f, -3.0f, 0.0f,
              0.0f);
}

// A vector without a usable direction yields a unit axis instead of NaN: z for the three-lane
// form, w for the four-lane form. The first case divides by length 5 and needs a tolerance because
// 0.6 and 0.8 have no exact float.
TEST_F(VectorTest, NormalisationFallsBackWhenNotFinite) {
  struct Case {
    oVector4 in;
    oVector4 expected;
  } cases[] = {
      {oVector4(3.0f, 0.0f, 4.0f, 0.0f), oVector4(0.6f, 0.0f, 0.8f, 0.0f)},
      {oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
      {oVector4(kInf, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
      {oVector4(kNaN, 1.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    oVector4 n = Normalise3(c.in);
    ExpectNear4(n, c.expected.x(), c.expected.y(), c.expected.z(), c.expected.w(), 1e-7f);
  }
  ExpectNear4(Normalise4(oVector4(0.0f, 0.0f, 0.0f, 0.0f)), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  ExpectNear4(Normalise4(oVector4(1.0f, 1.0f, 1.0f, 1.0f)), 0.5f, 0.5f, 0.5f, 0.5f, 0.0f);
}

}  // namespace
