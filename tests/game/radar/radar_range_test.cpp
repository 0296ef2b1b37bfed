/*
 * Checks how an offset and a range become a place in the radar volume, how the selected range
 * jumps or glides along a table, and how such tables are read from a settings record. The step
 * tests drive one object through SetTable, Select and Advance, so each expectation depends on the
 * calls before it. The settings tests build a byte record whose table fields hold arena offsets,
 * so the arena has to run from before a table is made until its blocks are freed.
 */
#include "game/radar/radar_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/radar/contacts_settings.h"
#include "src/core/memory/resource_arena.h"

namespace {

struct ScaleCase {
  const char* what;
  oVector4 offset;
  float range;
  int32_t mode;
  float length;  // expected length of the result
};

TEST(RadarScale, MapsOffsetsIntoTheRadarVolumeByMode) {
  // The logarithmic lengths fit offset + (1 - offset) * log10(1 + 10 * ratio) with an offset of
  // 1/15. For 9000 m at a range of 1000 the ratio is 9, log10(91) is 1.959, and 1.959 * 0.9333 +
  // 0.0667 gives 1.895, so results past the edge are not clamped to 1. A zero offset has no
  // direction to scale and gives zero length, although the factor at ratio 0 is 1/15.
  const ScaleCase cases[] = {
      {"log: 900 m on the edge", {0, 0, 900}, 1000, kRadarLogarithmic, 1.0f},
      {"log: 1 m near the centre", {1, 0, 0}, 1000, kRadarLogarithmic, 0.0707f},
      {"log: 9000 m beyond the edge", {0, -9000, 0}, 1000, kRadarLogarithmic, 1.895f},
      {"log: at the ship", {0, 0, 0}, 1000, kRadarLogarithmic, 0.0f},
      {"squared: 500 m at a quarter", {300, 400, 0}, 1000, kRadarSquared, 0.25f},
      {"linear: 500 m at a half", {0, 0, -500}, 1000, kRadarLinear, 0.5f},
      {"linear: below the smallest length", {1e-7f, 0, 0}, 1000, kRadarLinear, 0.0f},
      {"unknown mode", {0, 0, 900}, 1000, 3, 0.0f},
      {"negative mode", {0, 0, 900}, 1000, -1, 0.0f},
  };
  for (const ScaleCase& c : cases) {
    const oVector4 s = RadarScale(c.offset, c.range, c.mode);
    EXPECT_NEAR(Length3f(s), c.length, 1e-3f) << c.what;
    // Cases with a zero result are skipped, as dividing by their length would give NaN.
    if (c.length > 0.0f) {
      // The direction is kept.
      const float length = Length3f(c.offset), scaled = Length3f(s);
      EXPECT_NEAR(s.x() / scaled, c.offset.x() / length, 1e-5f) << c.what;
      EXPECT_NEAR(s.y() / scaled, c.offset.y() / length, 1e-5f) << c.what;
      EXPECT_NEAR(s.z() / scaled, c.offset.z() / length, 1e-5f) << c.what;
    }
    EXPECT_EQ(s.w(), 0.0f) << c.what;
  }
}

TEST(RadarScale, JammingSphereUsesItsOwnLogOffset) {
  float factor = 0.0f;
  // At a ratio of 0.9 both offsets give the edge; near zero each gives
  // about its own offset.
  ASSERT_TRUE(RadarScaleFactor(0.9f, kRadarLogarithmic, radar_range::kEcmLogOffset, &factor));
  EXPECT_NEAR(factor, 1.0f, 1e-6f);
  ASSERT_TRUE(RadarScaleFactor(0.0f, kRadarLogarithmic, radar_range::kEcmLogOffset, &factor));
  EXPECT_NEAR(factor, 0.05f, 1e-6f);
  ASSERT_TRUE(RadarScaleFactor(0.0f, kRadarLogarithmic, radar_range::kContactLogOffset, &factor));
  EXPECT_NEAR(factor, 0.0666667f, 1e-6f);
  // An unknown mode is reported through the return value here, where RadarScale gives a zero
  // vector instead.
  EXPECT_FALSE(RadarScaleFactor(0.5f, 7, radar_range::kEcmLogOffset, &factor));
  EXPECT_NEAR(RadarScaleLength(500.0f, 1000.0f, kRadarSquared), 0.25f, 1e-6f);
}

TEST(RadarRangeSteps, AnimatedStepReachesTheNewRangeAfterHalfASecond) {
  const float steps[] = {1000, 2000, 4000, 8000};
  RadarRangeSteps range;
  range.SetTable(steps, 4);
  range.Select(0, false);
  EXPECT_EQ(range.CurrentRange(), 1000.0f);
  EXPECT_FALSE(range.InTransition());
  EXPECT_EQ(range.Progress(), 1.0f);

  range.Select(1, true);
  EXPECT_TRUE(range.InTransition());
  EXPECT_EQ(range.Progress(), 0.0f);
  // A quarter second is half of the transition: 1000 + 0.5 * (2000 - 1000) = 1500. The fraction
  // measures that against the whole table, (1500 - 1000) / (8000 - 1000).
  EXPECT_FALSE(range.Advance(0.25f));
  EXPECT_FLOAT_EQ(range.CurrentRange(), 1500.0f);
  EXPECT_FLOAT_EQ(range.Fraction(), 500.0f / 7000.0f);
  EXPECT_TRUE(range.Advance(0.25f));
  EXPECT_FALSE(range.InTransition());
  EXPECT_EQ(range.CurrentRange(), 2000.0f);
  EXPECT_EQ(range.Progress(), 1.0f);
  // Nothing more happens once it has finished.
  EXPECT_FALSE(range.Advance(0.25f));
  EXPECT_EQ(range.CurrentRange(), 2000.0f);

  // The fraction is 1 at the last step and 0 back at the first; an
  // overshooting frame stops at the step.
  range.Select(3, true);
  EXPECT_TRUE(range.Advance(2.0f));
  EXPECT_EQ(range.Fraction(), 1.0f);
  EXPECT_EQ(range.CurrentRange(), 8000.0f);
  range.Select(0, true);
  EXPECT_TRUE(range.Advance(0.6f));
  EXPECT_EQ(range.Fraction(), 0.0f);

  // A step changed during a transition starts from the range reached.
  range.Select(1, true);
  range.Advance(0.25f);
  range.Select(2, true);
  range.Advance(0.25f);
  EXPECT_FLOAT_EQ(range.CurrentRange(), 1500.0f + 0.5f * (4000.0f - 1500.0f));
}

TEST(RadarRangeSteps, IndexIsClampedAndAnEmptyTableChangesNothing) {
  const float steps[] = {500, 750, 1500};
  RadarRangeSteps range;
  range.SetTable(steps, 3);
  range.Select(9, false);
  EXPECT_EQ(range.Index(), 2);
  EXPECT_EQ(range.CurrentRange(), 1500.0f);
  EXPECT_EQ(range.FirstStep(), 500.0f);
  EXPECT_EQ(range.LastStep(), 1500.0f);

  // An empty table keeps the values of the one before.
  range.SetTable(nullptr, 0);
  // The request for step 0 is dropped whole: the index stays at 2 and no transition begins,
  // although animation was asked for.
  range.Select(0, true);
  EXPECT_EQ(range.Index(), 2);
  EXPECT_EQ(range.CurrentRange(), 1500.0f);
  EXPECT_FALSE(range.InTransition());
  EXPECT_EQ(range.FirstStep(), 500.0f);

  // One step: its first and last are equal and the fraction stays 0.
  const float one[] = {3000};
  RadarRangeSteps single;
  single.SetTable(one, 1);
  single.Select(0, false);
  // Selecting the current step with animation still starts a transition, so Advance reports an
  // end. With first and last both 3000 the fraction would be 0 / 0, which has to come out as 0.
  single.Select(0, true);
  EXPECT_TRUE(single.Advance(1.0f));
  EXPECT_EQ(single.Fraction(), 0.0f);
  EXPECT_EQ(single.CurrentRange(), 3000.0f);
}

// A settings record in the arena with its two tables.
class ContactsSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted); }
  void TearDown() override {
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    ResourceArena::Stop();
  }
  // Copies the values into an arena block and returns its offset, the form in which the record
  // names a table. The block is remembered so that TearDown can free it.
  uint32_t Table(const std::vector<float>& values) {
    void* block = ResourceArena::Get()->Allocate(values.size() * sizeof(float));
    std::memcpy(block, values.data(), values.size() * sizeof(float));
    blocks_.push_back(block);
    return ResourceArena::Get()->OffsetOf(block);
  }
  static void Put(std::vector<uint8_t>& record, uint32_t offset, uint32_t value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
  }
  std::vector<void*> blocks_;
};

TEST_F(ContactsSettingsTest, ReadsTheRecordAndRefusesTablesOutsideTheArena) {
  std::vector<uint8_t> record(645, 0);
  Put(record, 8, 77);
  Put(record, 12, 3);
  Put(record, 16, Table({1000, 2000, 4000}));
  Put(record, 20, 3);
  record[24] = 1;
  Put(record, 28, Table({10000, 20000}));
  Put(record, 32, 2);
  record[36] = 0;
  const float reach = 12.5f;
  std::memcpy(record.data() + 40, &reach, 4);
  record[644] = 1;

  ContactsSettings s;
  const char* reason = nullptr;
  ASSERT_TRUE(ReadContactsSettings(record.data(), 645, &s, &reason));
  EXPECT_EQ(s.displayItemId, 77u);
  EXPECT_EQ(s.placement, 3);
  ASSERT_EQ(s.normal.count, 3u);
  EXPECT_EQ(s.normal.steps[2], 4000.0f);
  EXPECT_EQ(s.normal.defaultIndex, 1);
  ASSERT_EQ(s.cruise.count, 2u);
  EXPECT_EQ(s.cruise.steps[0], 10000.0f);
  EXPECT_EQ(s.cruiseReachSize, 12.5f);
  EXPECT_TRUE(s.nearbyEnabled);

  // Only 1 enables the nearby list.
  record[644] = 2;
  ASSERT_TRUE(ReadContactsSettings(record.data(), 645, &s));
  EXPECT_FALSE(s.nearbyEnabled);

  // A block that ends after the placement: the rest reads as zero.
  ASSERT_TRUE(ReadContactsSettings(record.data(), 16, &s));
  EXPECT_EQ(s.placement, 3);
  // Bytes 16 to 19 hold the table's slot and lie past the 16 given, so slot and count both read as
  // zero, which is accepted as an empty table and is not an error.
  EXPECT_EQ(s.normal.count, 0u);
  EXPECT_EQ(s.cruiseReachSize, 0.0f);
  ASSERT_TRUE(ReadContactsSettings(nullptr, 645, &s));
  EXPECT_EQ(s.placement, 0);

  struct Bad {
    const char* what;
    uint32_t slot;
    uint32_t count;
  };
  // At four bytes a step, 0x40000000 steps make 2^32 bytes, which wraps to 0 in 32 bits, so the
  // bounds check needs wider arithmetic to refuse that count.
  const uint32_t small = Table({1, 2});
  const uint32_t notFinite = Table({1000, NAN});
  const Bad bad[] = {
      {"a count running past the table's end of the arena", small, 0x40000000u},
      {"a slot beyond the arena", 0xfffffff0u, 2},
      {"a null slot with steps", 0, 2},
      {"a step that is not a number", notFinite, 2},
  };
  for (const Bad& b : bad) {
    // Just the cruise table's slot and count change, so the normal table stays valid and shows
    // that one refused table does not stop the rest.
    Put(record, 28, b.slot);
    Put(record, 32, b.count);
    // Cleared for each case, so a message left by the one before cannot satisfy the check.
    reason = nullptr;
    EXPECT_FALSE(ReadContactsSettings(record.data(), 645, &s, &reason)) << b.what;
    EXPECT_NE(reason, nullptr) << b.what;
    EXPECT_EQ(s.cruise.count, 0u) << b.what;
    EXPECT_EQ(s.cruise.steps, nullptr) << b.what;
    // The rest of the record is still read.
    EXPECT_EQ(s.normal.count, 3u) << b.what;
    EXPECT_EQ(s.placement, 3) << b.what;
  }
}

}  // namespace
