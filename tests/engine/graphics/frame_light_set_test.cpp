/*
 * Builds FrameLightSet objects from small hand-made light arrays and reads back what they hold.
 * Each kept light gets an entry vector and masked flag bits, the kinds of the lights are combined
 * into one word, and the light at the given index supplies the position and scale. The same set is
 * built again with other inputs, so a Build must replace everything the one before it left behind.
 */
#include "engine/graphics/frame_light_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Position (x, 2x, 3x) tells the axes apart: x = 3 gives lane 2 the value 9. flagBits starts as
// 0xFF so that the bits Build clears can be seen.
FrameLight Light(float x, uint32_t kind, uint32_t options, float w, float halfAngle) {
  FrameLight light;
  light.transform = oMatrix44::Identity();
  light.transform.translation = oVector4(x, 2.0f * x, 3.0f * x, 1.0f);
  light.kindFlags = kind;
  light.options = options;
  light.firstVector = oVector4(0.0f, 0.0f, 0.0f, w);
  light.halfAngle = halfAngle;
  light.flagBits = 0xFF;
  return light;
}

TEST(FrameLightSetTest, EntriesFlagsPositionAndScaleOfTheKeyLight) {
  const float pi = 3.14159265358979f;
  const FrameLight lights[] = {
      Light(1.0f, 0x0001, 8, 5.0f, 0.1f),    // no spot kind bit: the small entry
      Light(2.0f, 0x0020, 8, 5.0f, pi / 2),  // spot with the option: (w x 2, w, w, w)
      Light(3.0f, 0x0030, 8, 5.0f, pi / 3),  // wide: factor 4
      Light(4.0f, 0x0020, 0, 5.0f, pi),      // without the option bit
  };
  FrameLightSet::SetGlobalCounter(77);
  auto set = std::make_unique<FrameLightSet>();
  set->Build(lights, 4, 2, oVector4(0.5f, 0.0f, 0.0f, 0.0f));
  ASSERT_EQ(set->Count(), 4u);
  // The large entry needs both the spot kind bit and option 8, so the first and last lights get
  // 0.002. The third light's first lane is 5 x 4 = 20.
  const float entries[4][4] = {{0.002f, 0, 0, 0}, {10, 5, 5, 5}, {20, 5, 5, 5}, {0.002f, 0, 0, 0}};
  for (uint32_t i = 0; i < 4; ++i) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(set->Entry(i).Lane(c), entries[i][c]) << i << "," << c;
    // Of 0xFF only the low three bits are left.
    EXPECT_EQ(set->Light(i).flagBits, 7u);
  }
  // The kinds are or-ed together: 0x01 | 0x20 | 0x30 | 0x20 = 0x31.
  EXPECT_EQ(set->KindFlags(), 0x0031u);
  EXPECT_EQ(set->Counter(), 77u);
  ASSERT_TRUE(set->HasKeyLight());
  EXPECT_EQ(set->Position().Lane(0), 3.0f);
  EXPECT_EQ(set->Position().Lane(2), 9.0f);
  // Half-angle pi/3: (0.75 + 0.5 x 0.5) x (2 - 0.5) = 1.5.
  EXPECT_NEAR(set->Scale().Lane(0), 1.5f, 1e-6f);
  EXPECT_EQ(set->Scale().Lane(1), 1.0f);

  struct Row {
    uint32_t index;
    float scale;
  };
  // Angle 0.1 is raised to pi/6 and pi is lowered to pi/2, so the angle's factor stays between
  // 0.75 and 1.25.
  const Row clamps[] = {{0, 0.75f * 1.5f}, {1, 1.25f * 1.5f}, {3, 1.25f * 1.5f}};  // capped at pi/6 and pi/2
  for (const Row& row : clamps) {
    set->Build(lights, 4, row.index, oVector4(0.5f, 0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(set->Scale().Lane(0), row.scale, 1e-6f) << row.index;
  }
}

TEST(FrameLightSetTest, AnIndexPastTheKeptLightsGivesNoKeyLight) {
  std::vector<FrameLight> many(40, Light(1.0f, 0x20, 8, 1.0f, 0.5f));
  auto set = std::make_unique<FrameLightSet>();
  // Index 35 lies within the caller's 40 lights but past the 32 kept ones, and the kept count
  // decides. Index() still reports 35.
  set->Build(many.data(), 40, 35, oVector4(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(set->Count(), 32u);
  EXPECT_FALSE(set->HasKeyLight());
  EXPECT_EQ(set->Position().Lane(0), 0.0f);
  EXPECT_EQ(set->Scale().Lane(0), 1.0f);
  EXPECT_EQ(set->Index(), 35u);

  // With two lights the last valid index is 1, so an index equal to the count is already past the
  // end.
  set->Build(many.data(), 2, 2, oVector4(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_FALSE(set->HasKeyLight());
  set->Build(nullptr, 3, 0, oVector4(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(set->Count(), 0u);
  EXPECT_FALSE(set->HasKeyLight());
}

// The kept lights' entry arrays are the set's own copies: the caller's
// arrays may go once the set is built; a null array is kept empty.
TEST(FrameLightSetTest, TheKeptLightsEntryArraysAreCopiesOfTheirOwn) {
  auto entries = std::make_unique<std::vector<oVector4>>(
      std::vector<oVector4>{oVector4(1, 2, 3, 4), oVector4(5, 6, 7, 8), oVector4(9, 10, 11, 12)});
  FrameLight lights[2] = {Light(1.0f, 0x20, 8, 1.0f, 0.5f), Light(2.0f, 0x20, 8, 1.0f, 0.5f)};
  lights[0].entries[0] = entries->data();
  lights[0].entryCounts[0] = 3;
  // The second array starts at the third vector, so its element 0 is (9, 10, 11, 12).
  lights[0].entries[1] = entries->data() + 2;
  lights[0].entryCounts[1] = 1;
  lights[1].entries[0] = nullptr;
  lights[1].entryCounts[0] = 5;
  auto set = std::make_unique<FrameLightSet>();
  set->Build(lights, 2, 0, oVector4(0.0f, 0.0f, 0.0f, 0.0f));
  // Overwritten first and then freed, so a set that had kept the caller's pointer could not still
  // read the old values.
  entries->assign(3, oVector4(-1, -1, -1, -1));
  entries.reset();

  const FrameLight& kept = set->Light(0);
  ASSERT_EQ(kept.entryCounts[0], 3u);
  ASSERT_EQ(kept.entryCounts[1], 1u);
  EXPECT_EQ(kept.entries[0][1].Lane(2), 7.0f);
  EXPECT_EQ(kept.entries[1][0].Lane(3), 12.0f);
  // The given count of 5 must not survive beside a null array, or a loop over the count would read
  // through null.
  EXPECT_EQ(set->Light(1).entryCounts[0], 0u);
  EXPECT_EQ(set->Light(1).entryCounts[1], 0u);
}

}  // namespace
