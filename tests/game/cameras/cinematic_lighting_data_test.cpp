// A rig's lighting data read out of its block: the three lists with their
// colours, a spot light's cone scale and range, cone angles that give no
// usable scale, and lists or names that leave the block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/replication/object_log.h"
#include "game/cameras/cinematic_lighting_data.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// A block at offset 16 of a span whose offset 0 stands for null.
class LightingBlock {
 public:
  LightingBlock() : bytes_(16, 0) {}
  // Returns an offset and not a pointer, because a later append can move the bytes. The new words
  // are zero, so fields a test does not write read as 0.
  uint32_t Reserve(uint32_t words) {
    const uint32_t at = End();
    bytes_.resize(at + 4 * words, 0);
    return at;
  }
  void Word(uint32_t at, uint32_t value) { std::memcpy(&bytes_[at], &value, 4); }
  void Float(uint32_t at, float value) { std::memcpy(&bytes_[at], &value, 4); }
  // The terminator is stored too, and padding to a multiple of four keeps the next reserved words
  // aligned.
  uint32_t Text(const char* text) {
    const uint32_t at = End();
    bytes_.insert(bytes_.end(), text, text + std::strlen(text) + 1);
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    return at;
  }
  // The view holds a raw pointer into the vector, so it must be taken after the last append.
  CinematicBlock View() const { return {bytes_.data(), 16, End() - 16}; }
  uint32_t End() const { return static_cast<uint32_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

// A header with the three lists; each spot light is {intensity, cone angle}.
struct LightLists {
  uint32_t header;
  // Offsets of the lists' first entries; an empty list keeps 0.
  uint32_t described, points, spots;
};
// Writes a name, the header and then the lists. The header is three pairs of offset and count, and
// its six words are filled last, once the offsets are known.
LightLists Write(LightingBlock& b, uint32_t described, const std::vector<float>& pointIntensities,
                 const std::vector<std::pair<float, float>>& spots) {
  const uint32_t name = b.Text("Lamp");
  LightLists l{b.Reserve(6), 0, 0, 0};
  if (described != 0) {
    // An entry is 21 words, which is the step of 84 bytes used below. Point entries take 6 words
    // (24 bytes) and spot entries 10 (40 bytes).
    l.described = b.Reserve(21 * described);
    for (uint32_t i = 0; i < described; ++i) {
      const uint32_t at = l.described + 84 * i;
      b.Word(at, name);
      b.Float(at + 24, 2.5f);
      b.Float(at + 28, 3.5f);
    }
  }
  if (!pointIntensities.empty()) {
    l.points = b.Reserve(6 * static_cast<uint32_t>(pointIntensities.size()));
    for (size_t i = 0; i < pointIntensities.size(); ++i) {
      const uint32_t at = l.points + 24 * static_cast<uint32_t>(i);
      b.Word(at, name);
      b.Float(at + 4, 1.0f);
      b.Float(at + 8, 0.5f);
      b.Float(at + 12, 0.25f);
      b.Float(at + 16, pointIntensities[i]);
      // Only the first point light has its flag set, so a flag read from the wrong entry shows up.
      b.Word(at + 20, i == 0 ? 1u : 0u);
    }
  }
  if (!spots.empty()) {
    l.spots = b.Reserve(10 * static_cast<uint32_t>(spots.size()));
    for (size_t i = 0; i < spots.size(); ++i) {
      const uint32_t at = l.spots + 40 * static_cast<uint32_t>(i);
      b.Word(at, name);
      b.Float(at + 4, 1.0f);
      b.Float(at + 8, 1.0f);
      b.Float(at + 12, 1.0f);
      b.Float(at + 16, spots[i].first);
      b.Float(at + 20, 0.3f);
      b.Float(at + 24, spots[i].second);
      b.Float(at + 28, 40.0f);
      b.Float(at + 32, 0.7f);
    }
  }
  b.Word(l.header, l.described);
  b.Word(l.header + 4, described);
  b.Word(l.header + 8, l.points);
  b.Word(l.header + 12, static_cast<uint32_t>(pointIntensities.size()));
  b.Word(l.header + 16, l.spots);
  b.Word(l.header + 20, static_cast<uint32_t>(spots.size()));
  return l;
}

// Intensities are held within 0 to 100 before they scale the colour. 150 becomes 100, so (1, 0.5,
// 0.25) gives (100, 50, 25); -3 and a NaN both give black. The fourth lane stays 1.
TEST(CinematicLightingData, TheThreeListsGiveTheirLightsWithClampedIntensities) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  LightingBlock b;
  const LightLists l = Write(b, 1, {150.0f, 100.0f, 2.0f, -3.0f, nan}, {{10.0f, 1.5707964f}});
  CinematicLighting lighting;
  oStringA error;
  ASSERT_TRUE(ReadCinematicLighting(b.View(), l.header, &lighting, &error)) << error.Text();
  ASSERT_EQ(lighting.described.size(), 1u);
  EXPECT_STREQ(lighting.described[0].point, "Lamp");
  // The description is a pointer into the block and not a copy, so the block has to outlive the
  // lighting that was read.
  EXPECT_EQ(lighting.described[0].description, b.View().base + l.described + 4);
  EXPECT_FLOAT_EQ(lighting.described[0].firstParameter, 2.5f);
  EXPECT_FLOAT_EQ(lighting.described[0].secondParameter, 3.5f);

  ASSERT_EQ(lighting.points.size(), 5u);
  struct Case {
    float red;
    bool flag;
  } const expected[] = {{100.0f, true}, {100.0f, false}, {2.0f, false}, {0.0f, false}, {0.0f, false}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(lighting.points[i].colour.x(), expected[i].red) << i;
    EXPECT_FLOAT_EQ(lighting.points[i].colour.y(), expected[i].red * 0.5f) << i;
    EXPECT_FLOAT_EQ(lighting.points[i].colour.z(), expected[i].red * 0.25f) << i;
    EXPECT_FLOAT_EQ(lighting.points[i].colour.w(), 1.0f) << i;
    EXPECT_EQ(lighting.points[i].flag, expected[i].flag) << i;
  }
  ASSERT_EQ(lighting.spots.size(), 1u);
  const CinematicSpotLightEntry& spot = lighting.spots[0];
  EXPECT_FLOAT_EQ(spot.colour.x(), 10.0f);
  EXPECT_FLOAT_EQ(spot.parameter, 0.3f);
  // The scale is one over the tangent of half the cone angle: half a quarter turn is 45 degrees,
  // whose tangent is 1.
  EXPECT_NEAR(spot.coneScale, 1.0f, 1e-6f);  // a quarter turn
  EXPECT_NEAR(spot.range, 40.0f, 1e-4f);
  // This is the range plus one, squared: 41 * 41 = 1681.
  EXPECT_NEAR(spot.attenuation, 41.0f * 41.0f, 1e-2f);
  EXPECT_FLOAT_EQ(spot.baseRange, 40.0f);
  EXPECT_FLOAT_EQ(spot.secondParameter, 0.7f);
  EXPECT_EQ(lighting.skippedSpots, 0u);
}

// A usable cone lies strictly between zero and a half turn. At 0 the tangent of the half angle is
// 0 and the scale would be infinite; at a half turn the scale falls to about 0. Negative, larger
// and NaN angles are dropped too, and only 0.5 remains.
TEST(CinematicLightingData, SpotLightsWithoutAUsableConeAreLeftOutAndReportedOnce) {
  object_test::LogLines log;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  LightingBlock b;
  const LightLists l =
      Write(b, 0, {}, {{1.0f, 0.0f}, {1.0f, -0.5f}, {1.0f, 3.1415927f}, {1.0f, 4.0f}, {1.0f, nan}, {1.0f, 0.5f}});
  CinematicLighting lighting;
  // Dropped spot lights do not fail the read, and the error text may be null.
  ASSERT_TRUE(ReadCinematicLighting(b.View(), l.header, &lighting, nullptr));
  EXPECT_TRUE(lighting.described.empty());
  EXPECT_TRUE(lighting.points.empty());
  ASSERT_EQ(lighting.spots.size(), 1u);
  EXPECT_NEAR(lighting.spots[0].coneScale, 1.0f / std::tan(0.25f), 1e-5f);
  EXPECT_TRUE(std::isfinite(lighting.spots[0].range));
  EXPECT_EQ(lighting.skippedSpots, 5u);
  // Five lights are dropped but one line is logged, carrying the count.
  EXPECT_EQ(log.CountContaining("CinematicLightingData: 5 spot lights"), 1u);
}

// A list that does not lie wholly inside the block refuses the data as a whole, unlike a bad cone,
// which costs one light.
TEST(CinematicLightingData, ListsAndNamesOutsideTheBlockRefuseTheData) {
  struct Case {
    const char* what;
    // Counts in words: even ones hold a list's offset and odd ones its count, so 3 is the point
    // count at byte 12.
    uint32_t word;  // the header word to spoil
    uint32_t value;
  } const cases[] = {{"described list past the end", 0, 0xFFFFFF00u},
                     {"point count too large", 3, 0x10000000u},
                     {"spot list before the block", 4, 4},
                     {"spot count past the end", 5, 7}};
  for (const Case& c : cases) {
    LightingBlock b;
    // The spot list is written last, with one entry of 40 bytes. A count of 7 claims 280 bytes and
    // runs past the end. The point count in the second case needs 24 * 0x10000000 bytes, more than
    // 32 bits can hold.
    const LightLists l = Write(b, 1, {1.0f}, {{1.0f, 1.0f}});
    b.Word(l.header + 4 * c.word, c.value);
    CinematicLighting lighting;
    oStringA error;
    EXPECT_FALSE(ReadCinematicLighting(b.View(), l.header, &lighting, &error)) << c.what;
    EXPECT_NE(error.Length(), 0) << c.what;
  }
  LightingBlock b;
  const LightLists l = Write(b, 0, {1.0f}, {});
  // The first word of a point entry is its name's offset, so the list itself is in bounds here and
  // the name alone is not.
  b.Word(l.points, b.End() + 64);  // a point name past the end
  CinematicLighting lighting;
  EXPECT_FALSE(ReadCinematicLighting(b.View(), l.header, &lighting, nullptr));
  // Offset 0 stands for null, so there is no header to read.
  EXPECT_FALSE(ReadCinematicLighting(b.View(), 0, &lighting, nullptr));
  // The header takes 24 bytes and only 8 are left before the end.
  EXPECT_FALSE(ReadCinematicLighting(b.View(), b.End() - 8, &lighting, nullptr));
}

}  // namespace
