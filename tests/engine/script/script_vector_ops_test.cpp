// The instruction word, the operand-mode table, the vector opcode arithmetic
// and the vector rules of the arithmetic opcodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/script/script_arith.h"
#include "engine/script/script_opcodes.h"
#include "engine/script/script_vector_math.h"
#include "script_test_support.h"

namespace {

const float kHalfPi = 1.57079637f;

ScriptValue Num(float n) {
  ScriptValue v;
  v.SetNumber(n);
  return v;
}
ScriptValue V2(float x, float y) {
  ScriptValue v;
  v.SetVector2(x, y);
  return v;
}
ScriptValue V3(float x, float y, float z) {
  ScriptValue v;
  v.SetVector3(x, y, z);
  return v;
}
// Compares by bit pattern where == cannot help: it takes 0 and -0 as equal, and a NaN as different
// from itself.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

void ExpectNear2(ScriptVec2 v, float x, float y) {
  // A tolerance is needed because kHalfPi is a rounded value: its cosine is about -4.4e-8 and not
  // 0.
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
}
void ExpectNear3(ScriptVec3 v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
}

}  // namespace

TEST(ScriptInstruction, FieldsSitWhereTheWordPutsThem) {
  ScriptInstruction i = ScriptCreateABC(kOpV3Set, 250, 129, 7);
  // The opcode takes bits 0 to 6, A bits 7 to 14, C bits 15 to 22 and B bits 23 to 30. C sits
  // below B although B is passed first. A B of 128 or more names a constant, so 129 is constant 1.
  EXPECT_EQ(i, 89u | (250u << 7) | (7u << 15) | (129u << 23));
  EXPECT_EQ(ScriptGetOpcode(i), kOpV3Set);
  EXPECT_EQ(ScriptGetA(i), 250);
  EXPECT_EQ(ScriptGetB(i), 129);
  EXPECT_EQ(ScriptGetC(i), 7);
  EXPECT_EQ(i >> 31, 0u);
  EXPECT_TRUE(ScriptIsConstant(ScriptGetB(i)));
  EXPECT_EQ(ScriptConstantIndex(ScriptGetB(i)), 1);
  // Jumps: Bx 32767 is a jump of 0, Bx 0 jumps back 32767, the empty jump is Bx 32766.
  EXPECT_EQ(ScriptGetSBx(ScriptCreateABx(kOpJmp, 0, 32767)), 0);
  EXPECT_EQ(ScriptGetSBx(ScriptCreateABx(kOpJmp, 0, 0)), -32767);
  EXPECT_EQ(ScriptGetSBx(ScriptCreateABx(kOpJmp, 0, 65535)), 32768);
  // Bx covers the bits of B and C together, so setting the jump overwrites both, while the opcode
  // and A must stay as they were.
  ScriptSetSBx(&i, kScriptNoJump);
  EXPECT_EQ(ScriptGetBx(i), 32766);
  EXPECT_EQ(ScriptGetA(i), 250);
}

TEST(ScriptInstruction, ModeBytesPackTestSetsAAndOperandModes) {
  // Bit 7 marks a test, bit 6 says that A is set, bits 4 and 5 hold the mode of B, bits 2 and 3
  // that of C, and the low two bits the format. 0xBC for kOpEq is 1 0 11 11 00: a test that does
  // not set A, with mode 3 for both operands.
  struct Case {
    int op;
    uint8_t mode;
  } cases[] = {
      {kOpMove, 0x60},     {kOpLoadK, 0x71},          {kOpEq, 0xBC},         {kOpJmp, 0x22},
      {kOpTForLoop, 0x84}, {kOpV2Set, 0x68},          {kOpV2SetIndex, 0x64}, {kOpV2Index, 0x58},
      {kOpV2Mag, 0x48},    {kOpV3SetNormalise, 0x40}, {kOpV3SetIndex, 0x64}, {kOpV3Set, 0x68},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kScriptOpModes[c.op], c.mode) << kScriptOpNames[c.op];
  }
  // Runs from kOpV2Set to the end of the table, so an opcode added after it is held to the same
  // rules.
  for (int op = kOpV2Set; op < kScriptOpcodeCount; ++op) {
    EXPECT_EQ(ScriptOpFormat(op), kFormatABC) << kScriptOpNames[op];
    EXPECT_TRUE(ScriptOpSetsA(op)) << kScriptOpNames[op];
    EXPECT_FALSE(ScriptOpIsTest(op)) << kScriptOpNames[op];
  }
  EXPECT_STREQ(kScriptOpNames[kOpVararg], "VARARG");
  EXPECT_STREQ(kScriptOpNames[kOpV3SetIndex], "V3_SET_INDEX");
}

TEST(ScriptVectorMath, LengthsNormaliseAndResize) {
  ScriptVec2 v{3, 4};
  EXPECT_EQ(ScriptV2Length(v), 5.0f);
  EXPECT_EQ(ScriptV2LengthSquared(v), 25.0f);
  ScriptVec2 n = ScriptV2Normalise(v);
  EXPECT_EQ(n.x, 0.6f);
  EXPECT_EQ(n.y, 0.8f);
  ScriptVec2 r = ScriptV2Resize(v, 10);
  EXPECT_EQ(r.x, 6.0f);
  EXPECT_EQ(r.y, 8.0f);
  // The zero vectors have no direction and get fixed results: two components stay zero, while
  // three components become the unit z axis. Resizing a zero vector3 still gives 0 for x.
  ScriptVec2 zero = ScriptV2Normalise({0, 0});
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  ScriptVec3 up = ScriptV3Normalise({0, 0, 0});
  EXPECT_EQ(up.z, 1.0f);
  EXPECT_EQ(up.x, 0.0f);
  ScriptVec3 two = ScriptV3Normalise({0, 0, 2});
  EXPECT_EQ(two.z, 1.0f);
  ScriptVec3 resized = ScriptV3Resize({0, 3, 4}, 10);
  EXPECT_EQ(resized.y, 6.0f);
  EXPECT_EQ(resized.z, 8.0f);
  EXPECT_EQ(ScriptV3Resize({0, 0, 0}, 10).x, 0.0f);
}

TEST(ScriptVectorMath, RotationsAndAngles) {
  ExpectNear2(ScriptV2RotateCounterClockwise({1, 0}, kHalfPi), 0, 1);
  ExpectNear2(ScriptV2RotateClockwise({1, 0}, kHalfPi), 0, -1);
  // The angle is positive towards (0, 1), the way ScriptV2RotateCounterClockwise turns (1, 0),
  // whatever the function's name suggests. A half turn comes out as -pi, and length has no
  // influence, as (2, 2) shows.
  struct Case {
    ScriptVec2 to;
    float angle;
  } cases[] = {{{0, 1}, 1.5708f}, {{0, -1}, -1.5708f}, {{-1, 0}, -3.14159f}, {{1, 0}, 0.0f}, {{2, 2}, 0.785398f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(ScriptV2ClockwiseAngleTo({1, 0}, c.to), c.angle, 1e-4f) << c.to.x << "," << c.to.y;
  }
  EXPECT_EQ(ScriptV2CrossSignedMagnitude({1, 0}, {0, 1}), 1.0f);
  ScriptVec2 right = ScriptV2RightVector({1, 2});
  EXPECT_EQ(right.x, 2.0f);
  EXPECT_EQ(right.y, -1.0f);
  ExpectNear3(ScriptV3RotateAround({1, 0, 0}, {0, 0, 1}, kHalfPi), 0, 1, 0);
  // The sine of 1e-21 is still a nonzero float, so y is exactly 0 only if so small an angle
  // returns the vector unturned.
  ScriptVec3 tiny = ScriptV3RotateAround({1, 0, 0}, {0, 0, 1}, 1e-21f);
  EXPECT_EQ(tiny.x, 1.0f);
  EXPECT_EQ(tiny.y, 0.0f);
  EXPECT_EQ(tiny.z, 0.0f);
  ScriptVec3 cross = ScriptV3Cross({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(cross.z, 1.0f);
}

TEST(ScriptVectorMath, NinetyDegreeRotationsOfOneTwoThree) {
  // Three different components make a swapped axis or a wrong sign visible. The component on the
  // named axis stays, and the two turns about one axis undo each other: CwX gives (1, 3, -2),
  // which AcwX takes back to (1, 2, 3).
  struct Case {
    ScriptRot90 which;
    float x, y, z;
  } cases[] = {
      {kRot90CwX, 1, 3, -2},  {kRot90AcwX, 1, -3, 2}, {kRot90CwY, -3, 2, 1},
      {kRot90AcwY, 3, 2, -1}, {kRot90CwZ, 2, -1, 3},  {kRot90AcwZ, -2, 1, 3},
  };
  for (const Case& c : cases) {
    ScriptVec3 r = ScriptV3Rotate90({1, 2, 3}, c.which);
    EXPECT_EQ(r.x, c.x) << c.which;
    EXPECT_EQ(r.y, c.y) << c.which;
    EXPECT_EQ(r.z, c.z) << c.which;
  }
}

TEST(ScriptVectorMath, ZeroTestAndTexts) {
  // The first vector is the longer one, about 0.00094 against 0.0009, and yet it alone counts as
  // zero, so a limit on the length could not replace this test.
  EXPECT_TRUE(ScriptV2IsZero({0.0005f, -0.0008f}));
  EXPECT_FALSE(ScriptV2IsZero({0.0009f, 0}));
  EXPECT_TRUE(ScriptV2IsZero({-0.0f, 0}));
  char text[64];
  EXPECT_EQ(std::string(text, ScriptV2ToString({1, 2.5f}, text, sizeof text)), "(1.000, 2.500)");
  EXPECT_EQ(std::string(text, ScriptV2ToSimpleString({1, 2.5f}, text, sizeof text)), "1.000,2.500");
}

TEST(ScriptArithmetic, VectorRulesAndTheirGaps) {
  // Where built is false, ScriptArith must refuse the pair and the result column is only filler.
  // Equality includes the tag, so a dot product of 0 cannot pass as a vector. The remainder takes
  // the divisor's sign: -1 - floor(-1 / 3) * 3 is 2.
  struct Case {
    const char* name;
    int op;
    ScriptValue b, c;
    bool built;
    ScriptValue result;
  } cases[] = {
      {"v3 * v3 is the dot product", kOpMul, V3(1, 0, 0), V3(0, 1, 0), true, Num(0)},
      {"v3 ^ v3 is the cross product", kOpPow, V3(1, 0, 0), V3(0, 1, 0), true, V3(0, 0, 1)},
      {"v2 + v2", kOpAdd, V2(1, 2), V2(3, 4), true, V2(4, 6)},
      {"v3 - v3", kOpSub, V3(1, 2, 3), V3(3, 2, 1), true, V3(-2, 0, 2)},
      {"number * v2", kOpMul, Num(10), V2(1, 2), true, V2(10, 20)},
      {"v3 * number", kOpMul, V3(1, 2, 3), Num(2), true, V3(2, 4, 6)},
      {"v2 * v2 dot", kOpMul, V2(1, 2), V2(3, 4), true, Num(11)},
      {"v2 / number", kOpDiv, V2(1, 2), Num(4), true, V2(0.25f, 0.5f)},
      {"v2 + number", kOpAdd, V2(1, 2), Num(1), false, Num(0)},
      {"number / v2", kOpDiv, Num(1), V2(1, 2), false, Num(0)},
      {"v2 / v2", kOpDiv, V2(1, 2), V2(1, 2), false, Num(0)},
      {"v2 % v2", kOpMod, V2(1, 2), V2(1, 2), false, Num(0)},
      {"v2 ^ v2", kOpPow, V2(1, 2), V2(1, 2), false, Num(0)},
      {"v2 + v3", kOpAdd, V2(1, 2), V3(1, 2, 3), false, Num(0)},
      {"v2 * v3", kOpMul, V2(1, 2), V3(1, 2, 3), false, Num(0)},
      {"number mod", kOpMod, Num(5.5f), Num(2), true, Num(1.5f)},
      {"negative mod", kOpMod, Num(-1), Num(3), true, Num(2)},
      {"power", kOpPow, Num(2), Num(10), true, Num(1024)},
  };
  for (const Case& c : cases) {
    ScriptValue out;
    out.SetNil();
    ASSERT_EQ(ScriptArith(c.op, c.b, c.c, &out), c.built) << c.name;
    if (c.built) {
      EXPECT_TRUE(ScriptRawEqual(out, c.result)) << c.name;
    }
  }
}

TEST(ScriptArithmetic, NegationFlipsEverySignBit) {
  ScriptValue out;
  ASSERT_TRUE(ScriptArith(kOpUnm, V2(0.0f, std::nanf("")), V2(0, 0), &out));
  EXPECT_EQ(out.tag, kScriptTagVector2);
  // Computing 0 - x would give +0 here; the sign bit itself has to flip, for a NaN as well.
  EXPECT_EQ(Bits(out.v[0]), 0x80000000u);
  EXPECT_EQ(Bits(out.v[1]) ^ Bits(std::nanf("")), 0x80000000u);
  ASSERT_TRUE(ScriptArith(kOpUnm, Num(-0.0f), Num(0), &out));
  EXPECT_EQ(Bits(out.v[0]), 0u);
  ScriptValue table;
  table.SetObject(nullptr, kScriptTagTable);
  EXPECT_FALSE(ScriptArith(kOpUnm, table, table, &out));
}

TEST_F(ScriptStateTest, StringOperandsConvertBeforeTheVectorRules) {
  ScriptValue ten;
  ten.SetObject(ScriptStringNew(L, " 10 "), kScriptTagString);
  ScriptValue converted;
  // The conversion is a step of its own before the arithmetic: " 10 " becomes the number 10, which
  // then scales the vector. A vector is refused by the conversion, like a word.
  ASSERT_TRUE(ScriptToNumber(ten, &converted));
  ScriptValue out;
  ASSERT_TRUE(ScriptArith(kOpMul, converted, V2(1, 2), &out));
  EXPECT_TRUE(ScriptRawEqual(out, V2(10, 20)));
  ScriptValue word;
  word.SetObject(ScriptStringNew(L, "ten"), kScriptTagString);
  EXPECT_FALSE(ScriptToNumber(word, &converted));
  EXPECT_FALSE(ScriptToNumber(V2(1, 2), &converted));
}
