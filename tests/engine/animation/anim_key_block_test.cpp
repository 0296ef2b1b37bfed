#include "engine/animation/anim_key_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/animation/anim_log.h"
#include "tests/engine/animation/anim_bits.h"

namespace {

using anim_test::BitWriter;
using anim_test::Block;

// Decoded arrays for a shape, 4 i16 an entry (1 for scalars).
struct Keys {
  explicit Keys(const omAnimBlockShape& shape)
      : rotations(4 * shape.frames * shape.rotationCount + 4),
        vectors(4 * shape.frames * shape.vectorCount + 4),
        scaleVectors(4 * shape.frames * shape.scaleCount + 4),
        scaleRotations(4 * shape.frames * shape.scaleCount + 4),
        scalars(shape.frames * shape.scalarCount + 1) {}
  omAnimKeyArrays Arrays() {
    return {rotations.data(), vectors.data(), scaleVectors.data(), scaleRotations.data(), scalars.data()};
  }
  std::vector<int16_t> rotations, vectors, scaleVectors, scaleRotations, scalars;
};

omAnimBlockShape Shape(uint32_t frames, uint32_t vectors, uint32_t rotations, uint32_t scalars, uint16_t k = 0) {
  omAnimBlockShape shape;
  shape.frames = frames;
  shape.vectorCount = vectors;
  shape.rotationCount = rotations;
  shape.scalarCount = scalars;
  shape.rotationStepScale = k;
  return shape;
}

int16_t Stored(double value) { return omAnimStoreKey(static_cast<float>(value)); }

TEST(AnimKeyBlockCodes, ReadsPrimitiveCodes) {
  struct Case {
    std::vector<int> bits;
    uint32_t k;
    uint32_t aeg;
    int32_t z16;
  } cases[] = {
      {{1, 0, 1, 0, 1}, 2, 9, -5},  // one prefix bit adds 4, j becomes 3, then 101
      {{0, 1, 1}, 2, 3, -2},
      {{0}, 0, 0, 0},
      {{1, 1, 0, 0, 1}, 0, 4, 2},  // 1 + 2, then two bits 01
  };
  for (const Case& c : cases) {
    BitWriter w;
    for (int bit : c.bits) w.Bit(bit);
    omAnimBitReader a(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()));
    EXPECT_EQ(a.Aeg(c.k, 15), c.aeg);
    EXPECT_EQ(a.Position(), c.bits.size());
    omAnimBitReader z(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()));
    EXPECT_EQ(z.Z16(c.k), c.z16);
    EXPECT_FALSE(z.Overran());
  }
  // Fields are read most significant bit first over little-endian words.
  const uint8_t words[] = {0x01, 0x00, 0x00, 0x80, 0x03};
  omAnimBitReader r(words, sizeof words);
  EXPECT_EQ(r.Bit(), 1u);
  EXPECT_EQ(r.Bits(30), 0u);
  EXPECT_EQ(r.Bits(3), 0b111u);  // bit 31 of word 0, then bits 0 and 1 of word 1
  // Z15: 32766 is 16383, 32767 is -16384.
  BitWriter z15;
  z15.Bits(32766, 15);
  z15.Bits(32767, 15);
  omAnimBitReader zr(z15.Bytes().data(), static_cast<uint32_t>(z15.Bytes().size()));
  EXPECT_EQ(zr.Z15(), 16383);
  EXPECT_EQ(zr.Z15(), -16384);
}

TEST(AnimKeyBlockCodes, StoresKeysRoundedAndSaturated) {
  struct Case {
    double value;
    int16_t stored;
  } cases[] = {
      {16383.0 / 16383.0, 32767},
      {-16384.0 / 16383.0, -32767},
      {4096.0 / 16383.0, 8192},
      {-4097.0 / 16383.0, -8194},
      {3.0, 32767},
      {-5.0, -32767},
      {1.0, 32767},
      {-1.0, -32767},
  };
  for (const Case& c : cases) EXPECT_EQ(omAnimStoreKey(static_cast<float>(c.value)), c.stored) << c.value;
}

// Past its end the bounded reader gives zeros, so an all-ones prefix ends
// at the block's end instead of running on; the decode is reported once.
TEST(AnimKeyBlockDecode, CorruptStreamsEndAndAreLoggedOnce) {
  TakeAnimLogLines();
  const std::vector<uint8_t> ones(8, 0xFF);
  omAnimBitReader r(ones.data(), static_cast<uint32_t>(ones.size()));
  r.Aeg(0, 15);  // returns: the prefix ends at the stream's end
  EXPECT_TRUE(r.Overran());

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"all ones", ones},
      {"empty", {}},
      {"header only", {0x00, 0x00}},
  };
  for (const Case& c : cases) {
    const omAnimBlockShape shape = Shape(32, 2, 2, 2);
    Keys keys(shape);
    EXPECT_FALSE(omAnimDecodeBlock(shape, c.data.data(), static_cast<uint32_t>(c.data.size()), keys.Arrays()))
        << c.name;
    EXPECT_EQ(TakeAnimLogLines().size(), 1u) << c.name;
  }
}

TEST(AnimKeyBlockDecode, TruncatedBlockDecodesAsFarAsItGoes) {
  // Two constant scalars; the stream stops inside the second.
  BitWriter main;
  main.Z15(8192);
  main.Bit(0);
  main.Z15(100);
  main.Bit(0);
  std::vector<uint8_t> data = Block(main, {});
  data.resize(4);  // 32 bits: the header, the first channel, half the second
  const omAnimBlockShape shape = Shape(3, 0, 0, 2);
  Keys keys(shape);
  TakeAnimLogLines();
  EXPECT_FALSE(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys.Arrays()));
  EXPECT_EQ(TakeAnimLogLines().size(), 1u);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(keys.scalars[f * 2], Stored(8192.0 / 16383.0));
}

TEST(AnimKeyBlockDecode, ConstantChannelsTakeNoMaskBits) {
  // Constant scalars, a constant vector and a zero rotation vector ahead of
  // one animated scalar: the mask holds that scalar's bits only.
  const uint32_t n = 4;
  BitWriter main;
  main.Z15(7);  // vector x, y, z
  main.Z15(-9);
  main.Z15(0);
  main.Bits(0, 3);
  main.Z15(0);  // rotation: zero vector
  main.Z15(0);
  main.Z15(0);
  main.Bits(0, 3);
  main.Z15(4096);  // constant scalar, start code 8192
  main.Bit(0);
  main.Z15(-4097);  // constant scalar, start code 8193
  main.Bit(0);
  main.Z15(0);  // animated scalar, keys at 1 and 3
  main.Bit(1);
  main.Bits(3, 4);
  main.Z16(100, 3);
  main.Z16(-40, 3);
  const std::vector<uint8_t> data = Block(main, {1, 0, 1});
  const omAnimBlockShape shape = Shape(n, 1, 1, 3);
  Keys keys(shape);
  ASSERT_TRUE(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys.Arrays()));
  for (uint32_t f = 0; f < n; ++f) {
    EXPECT_EQ(keys.vectors[4 * f + 0], Stored(7 / 16383.0));
    EXPECT_EQ(keys.vectors[4 * f + 1], Stored(-9 / 16383.0));
    EXPECT_EQ(keys.vectors[4 * f + 2], 0);
    EXPECT_EQ(keys.vectors[4 * f + 3], 32767);
    EXPECT_EQ(keys.rotations[4 * f + 3], 32767);
    EXPECT_EQ(keys.rotations[4 * f + 0], 0);
    EXPECT_EQ(keys.scalars[3 * f + 0], 8192);
    EXPECT_EQ(keys.scalars[3 * f + 1], -8194);
  }
  // Frame 1 a key (d = 100), frame 2 held (velocity dropped), frame 3 a key
  // restarting from the held value with zero velocity: 100 - 40.
  const int16_t expected[] = {0, Stored(100 / 16383.0), Stored(100 / 16383.0), Stored(60 / 16383.0)};
  for (uint32_t f = 0; f < n; ++f) EXPECT_EQ(keys.scalars[3 * f + 2], expected[f]) << f;
}

TEST(AnimKeyBlockDecode, PredictorsCarryOnWithZeroCorrections) {
  // Every frame a key. Scalar: a velocity of 50 keeps going (50, 100, 150).
  // Vector x: one correction of 30 is a constant acceleration (30, 90, 180),
  // y and z, still, keep their start values.
  const uint32_t n = 4;
  BitWriter main;
  main.Z15(1000);
  main.Z15(-2000);
  main.Z15(3000);
  main.Bits(0b100, 3);
  main.Bits(2, 4);
  main.Z16(30, 2);
  main.Z16(0, 2);
  main.Z16(0, 2);
  main.Z15(0);
  main.Bit(1);
  main.Bits(0, 4);
  main.Z16(50, 0);
  main.Z16(0, 0);
  main.Z16(0, 0);
  const std::vector<uint8_t> data = Block(main, {1, 1, 1, 1, 1, 1});
  const omAnimBlockShape shape = Shape(n, 1, 0, 1);
  Keys keys(shape);
  ASSERT_TRUE(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys.Arrays()));
  const int xs[] = {1000, 1030, 1090, 1180};
  for (uint32_t f = 0; f < n; ++f) {
    EXPECT_EQ(keys.scalars[f], Stored(50.0 * f / 16383.0)) << f;
    EXPECT_NEAR(keys.vectors[4 * f + 0], xs[f] * 32767.0 / 16383.0, 1.0) << f;
    EXPECT_EQ(keys.vectors[4 * f + 1], Stored(-2000 / 16383.0));
    EXPECT_EQ(keys.vectors[4 * f + 2], Stored(3000 / 16383.0));
  }
}

TEST(AnimKeyBlockDecode, RotationsTurnAtTheirAngularStep) {
  // Start a quarter turn about z; a step about z of e = 0.05 then zero
  // codes keep turning by the same angle each frame. The step after a key
  // adapts to K / |A|: with K = 100, |A| = 0.05 gives 1 / 2000 a code.
  const uint32_t n = 4;
  const int32_t code = 819;  // e = 819 / 16383 ~ 0.05
  BitWriter main;
  main.Z15(0);
  main.Z15(0);
  main.Z15(4096);  // 4096 x 2 pi / 16383 ~ pi / 2
  main.Bits(0b001, 3);
  main.Bits(8, 4);
  main.Z16(code, 8);
  main.Z16(0, 8);
  main.Z16(10, 8);
  const std::vector<uint8_t> data = Block(main, {1, 1, 1});
  const omAnimBlockShape shape = Shape(n, 0, 1, 0, 100);
  Keys keys(shape);
  ASSERT_TRUE(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys.Arrays()));
  const double start = 4096 * 2 * M_PI / 16383;
  const double e = code / 16383.0;
  const double m = e;
  const double e3 = e + 10.0 / std::clamp(100.0 / m, 128.0, 16383.0);
  const double half = std::asin(e);  // half the turn of one step
  const double angles[] = {start, start + 2 * half, start + 4 * half, start + 4 * half + 2 * std::asin(e3)};
  for (uint32_t f = 0; f < n; ++f) {
    EXPECT_EQ(keys.rotations[4 * f + 0], 0) << f;
    EXPECT_EQ(keys.rotations[4 * f + 1], 0) << f;
    EXPECT_NEAR(keys.rotations[4 * f + 2], 32767 * std::sin(angles[f] / 2), 2.0) << f;
    EXPECT_NEAR(keys.rotations[4 * f + 3], 32767 * std::cos(angles[f] / 2), 2.0) << f;
  }
}

TEST(AnimKeyBlockDecode, OneFrameBlockReadsNoMask) {
  // An animated scalar of a one-frame block still carries its 4-bit
  // parameter and no codes; the next channel follows it directly.
  BitWriter main;
  main.Z15(-300);
  main.Bit(1);
  main.Bits(0xF, 4);
  main.Z15(400);
  main.Bit(0);
  const std::vector<uint8_t> data = Block(main, {});
  const omAnimBlockShape shape = Shape(1, 0, 0, 2);
  Keys keys(shape);
  ASSERT_TRUE(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys.Arrays()));
  EXPECT_EQ(keys.scalars[0], Stored(-300 / 16383.0));
  EXPECT_EQ(keys.scalars[1], Stored(400 / 16383.0));
}

TEST(AnimKeyBlockDecode, ShapeOfTheLastBlock) {
  omAnimQuantInfo info{};
  info.frameCount = 65;
  info.vectorCount = 3;
  info.scalarCount = 2;
  info.rotationStepScale = 77;
  EXPECT_EQ(omAnimBlockShape::Of(info, 0).frames, 32u);
  EXPECT_EQ(omAnimBlockShape::Of(info, 2).frames, 1u);
  EXPECT_EQ(omAnimBlockShape::Of(info, 3).frames, 0u);
  EXPECT_EQ(omAnimBlockShape::Of(info, 2).rotationStepScale, 77);
}

}  // namespace
