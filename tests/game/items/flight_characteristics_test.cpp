/*
 * Checks the block of flight numbers in three respects: its layout inside the ship record, the
 * blend between a base and a target block, and the scaling functions. Blocks are filled with
 * uniform values and then changed in a few words, so a result in the wrong word stands out. The
 * blend writes to a separate block, while the scalers change their block in place.
 */
#include "game/items/flight_characteristics.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Scalars and tail share one value, while both vectors and word 35 get their own, because the
// blend treats the three groups by different rules.
FlightCharacteristics Filled(float scalar, uint32_t word35, float vector) {
  FlightCharacteristics block;
  for (float& f : block.scalars) f = scalar;
  for (float& f : block.tail) f = scalar;
  for (int i = 0; i < 3; ++i) block.vectorA[i] = block.vectorB[i] = vector;
  block.word35 = word35;
  return block;
}

}  // namespace

TEST(FlightCharacteristics, LaysOutAsTheShipRecordsBlock) {
  // Word numbers count in 4-byte steps from the start of the block; moving or resizing a member
  // shifts the ones after it and breaks these offsets.
  EXPECT_EQ(offsetof(FlightCharacteristics, word35), 35u * 4u);
  EXPECT_EQ(offsetof(FlightCharacteristics, vectorA), 36u * 4u);
  EXPECT_EQ(offsetof(FlightCharacteristics, tail), 42u * 4u);
  EXPECT_EQ(FlightCharacteristics::kShipRecordBaseOffset + sizeof(FlightCharacteristics),
            FlightCharacteristics::kShipRecordBlendTargetSlot);
}

TEST(FlightCharacteristics, BlendByFactorZeroAndOne) {
  FlightCharacteristics base = Filled(100.0f, 7, 2.0f);
  FlightCharacteristics target = Filled(300.0f, 3, 6.0f);
  target.scalars[0] = -1.0f;  // negative scalar keeps the base at any factor
  target.tail[2] = -5.0f;     // so does a negative tail word
  target.vectorA[1] = -1.0f;  // vectors blend whatever their sign

  // At 0.5 an ordinary word gives 100 + (300 - 100) * 0.5 = 200, and vectorA[1] gives 2 + (-1 - 2)
  // * 0.5 = 0.5. The words with a negative target stay at 100 in each row.
  struct Case {
    float x;
    float word0, word1, tail2, vectorA1, vectorB0;
  } cases[] = {
      {0.0f, 100.0f, 100.0f, 100.0f, 2.0f, 2.0f},
      {1.0f, 100.0f, 300.0f, 100.0f, -1.0f, 6.0f},
      {0.5f, 100.0f, 200.0f, 100.0f, 0.5f, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    FlightCharacteristics out;
    // A fill pattern makes a checked word that the blend failed to write visible.
    std::memset(&out, 0xCD, sizeof(out));
    FlightCharacteristicsBlend(&out, base, target, c.x);
    EXPECT_EQ(out.word35, 7u);  // the larger of the two at any factor
    EXPECT_FLOAT_EQ(out.scalars[0], c.word0);
    EXPECT_FLOAT_EQ(out.scalars[1], c.word1);
    EXPECT_FLOAT_EQ(out.scalars[34], c.word1);
    EXPECT_FLOAT_EQ(out.tail[0], c.word1);
    EXPECT_FLOAT_EQ(out.tail[2], c.tail2);
    EXPECT_FLOAT_EQ(out.vectorA[1], c.vectorA1);
    EXPECT_FLOAT_EQ(out.vectorB[0], c.vectorB0);
  }
}

TEST(FlightCharacteristics, BlendTakesWord35AsUnsigned) {
  // As a signed number 0x80000000 is negative, so a signed comparison would wrongly pick 5.
  FlightCharacteristics base = Filled(1.0f, 0x80000000u, 0.0f);
  FlightCharacteristics target = Filled(1.0f, 5u, 0.0f);
  FlightCharacteristics out;
  FlightCharacteristicsBlend(&out, base, target, 0.25f);
  EXPECT_EQ(out.word35, 0x80000000u);
}

TEST(FlightCharacteristics, ScaleByModeRulesForWord7) {
  // Mode 0 multiplies word 7 by s, and mode 1 by the square root of s, 0.5 for 0.25. Mode 2 takes
  // the larger of two results: for s = 4 the root form gives 10 * 0.5 = 5 and the product 40.
  struct Case {
    int32_t mode;
    double s;
    float b;
    float word7;
  } cases[] = {
      {0, 0.25, 0.0f, 10.0f * 0.25f}, {1, 0.25, 0.0f, 10.0f * 0.5f},
      {2, 0.25, 40.0f, 20.0f},  // b = w0: w7 * 1 * sqrt(1 / 0.25) = 2 * w7
      {2, 4.0, 40.0f, 40.0f},   // the plain product wins: w7 * 4
      {3, 0.25, 40.0f, 10.0f},  // other modes leave word 7
      {-1, 0.25, 40.0f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    FlightCharacteristics block = Filled(1.0f, 0, 0.0f);
    block.scalars[0] = 40.0f;
    block.scalars[7] = 10.0f;
    block.scalars[6] = block.scalars[8] = 8.0f;
    block.ScaleByMode(c.s, c.b, c.mode);
    EXPECT_FLOAT_EQ(block.scalars[7], c.word7);
    EXPECT_FLOAT_EQ(block.scalars[0], static_cast<float>(40.0 * c.s));
    EXPECT_FLOAT_EQ(block.scalars[6], static_cast<float>(8.0 * c.s));
    EXPECT_FLOAT_EQ(block.scalars[8], static_cast<float>(8.0 * c.s));
    // Word 3 stays as it was under ScaleByMode, in contrast to ScaleSpeeds, which scales it along
    // with word 0.
    EXPECT_FLOAT_EQ(block.scalars[3], 1.0f);
  }
}

TEST(FlightCharacteristics, ScalersTouchOnlyTheirWords) {
  FlightCharacteristics block = Filled(2.0f, 0, 0.0f);
  block.ScaleSpeeds(3.0);
  block.ScaleWords6To8(5.0f);
  block.ScaleWords11To13(7.0f);
  // The three ranges do not overlap, so each word is scaled at most once: 2 * 3 = 6, 2 * 5 = 10 or
  // 2 * 7 = 14, and 2 elsewhere.
  for (int i = 0; i < 35; ++i) {
    SCOPED_TRACE(i);
    float expected = 2.0f;
    if (i == 0 || i == 3) expected = 6.0f;
    if (i >= 6 && i <= 8) expected = 10.0f;
    if (i >= 11 && i <= 13) expected = 14.0f;
    EXPECT_FLOAT_EQ(block.scalars[i], expected);
  }
}
