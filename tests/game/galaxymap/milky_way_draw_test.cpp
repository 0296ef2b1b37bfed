// Drawing the Milky Way layers: redraw only on new data, set A's brightness
// window and alpha clamp, set B's level factors, the cross-fade radii and
// blend widths of nested levels, sizes and colours.
#include "game/galaxymap/milky_way_draw.h"

#include <gtest/gtest.h>

namespace milky_way_draw_test {
namespace {

using milky_way::LayerPoint;
using milky_way::LayerRecord;
using milky_way::LayerSet;
using milky_way::LayerStar;

milky_way::LayerColourTable Colours() {
  milky_way::LayerColourTable table;
  for (size_t i = 0; i < table.size(); ++i) {
    table[i].high = static_cast<uint8_t>(10 + i);
    table[i].low = static_cast<uint8_t>(20 + i);
    table[i].extra[0] = static_cast<uint8_t>(30 + i);
    table[i].extra[1] = static_cast<uint8_t>(40 + i);
  }
  return table;
}

LayerStar Star(float brightness, float size, uint32_t colour) {
  return LayerStar{1.0f, 2.0f, 3.0f, brightness, size, 0.75f, colour};
}

TEST(MilkyWayDraw, SetATakesBrightnessInsideItsWindowAndClampsAlpha) {
  struct Case {
    const char* what;
    float brightness;
    bool drawn;
    float alpha;
  };
  const Case cases[] = {
      {"dim: 10 x 1 x 0.01", 0.01f, true, 0.1f},
      {"bright: clamped to 0.046 first", 0.5f, true, 0.46f},
      {"below the minimum 0", -0.1f, false, 0.0f},
      {"exactly 0: no alpha", 0.0f, false, 0.0f},
  };
  const milky_way::LayerColourTable colours = Colours();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerRecord record;
    record.stars = {Star(c.brightness, 1.0f, 2)};
    record.state.store(milky_way::kNewData);
    std::vector<LayerPoint> points;
    ASSERT_TRUE(
        milky_way::CollectLayerPoints(&record, 1, LayerSet::kA, 1066, milky_way::LayerDrawValues(), colours, points));
    EXPECT_EQ(record.state.load(), milky_way::kIdle);
    ASSERT_EQ(points.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    const LayerPoint& p = points[0];
    EXPECT_FLOAT_EQ(p.alpha, c.alpha);
    EXPECT_FLOAT_EQ(p.size, 31.0f * 32.0f);
    EXPECT_EQ(p.radius[0], 300000.0f) << "level 0 reaches everywhere";
    EXPECT_EQ(p.radius[1], 200.0f);
    EXPECT_EQ(p.blendWidth, 106600.0f);
    EXPECT_EQ(p.angle[0], 0.75f);
    EXPECT_EQ(p.angle[2], 0.75f);
    EXPECT_EQ(p.angle[3], 1.0f);
    EXPECT_EQ(p.colour[0], 12);
    EXPECT_EQ(p.colour[1], 22);
    EXPECT_EQ(p.colour[2], 32);
    EXPECT_EQ(p.colour[3], 42);
  }
  // The graphics entry's factors scale level 0's alpha and size.
  milky_way::LayerDrawValues values;
  values.ApplyGraphicsEntry(2.0f, 0.5f);
  LayerRecord record;
  record.stars = {Star(0.01f, 1.0f, 0)};
  record.state.store(milky_way::kNewData);
  std::vector<LayerPoint> points;
  ASSERT_TRUE(milky_way::CollectLayerPoints(&record, 1, LayerSet::kA, 1066, values, colours, points));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_FLOAT_EQ(points[0].alpha, 0.2f);
  EXPECT_FLOAT_EQ(points[0].size, 15.5f * 32.0f);
}

TEST(MilkyWayDraw, SetBLevelsCrossFadeWithTheirRadiiAndFactors) {
  LayerRecord records[3];
  for (uint8_t l = 0; l < 3; ++l) {
    records[l].level = l;
    records[l].halfSize = l == 0 ? 2147483648.0f : static_cast<float>(12500u >> (l - 1));
    records[l].stars = {Star(0.25f, 1.0f, 9u + l), Star(0.0f, 1.0f, 9)};
  }
  records[2].regionRequested = 1;
  records[1].state.store(milky_way::kNewData);
  std::vector<LayerPoint> points;
  ASSERT_TRUE(
      milky_way::CollectLayerPoints(records, 3, LayerSet::kB, 1066, milky_way::LayerDrawValues(), Colours(), points));
  ASSERT_EQ(points.size(), 3u) << "brightness 0 is skipped on every level";
  struct Expect {
    float alpha, size, blend, inner, outer, fourth;
  };
  const Expect expect[3] = {
      // Level 0: reaches everywhere; its next record (level 1) has no
      // region byte set, so the outer radius value.
      {0.5f * 2.659f * 0.25f, 103.566f * 32.0f, 106600.0f, 300000.0f, 200.0f, 1.0f},
      // Level 1: half size + blend width; level 1 always takes the outer value.
      {0.5f * 9.826f * 0.25f, 13.726f * 32.0f, 53300.0f, 12500.0f + 53300.0f, 200.0f, 0.0f},
      // Level 2: the last record.
      {0.5f * 4.848f * 0.25f, 16.692f * 32.0f, 26650.0f, 6250.0f + 26650.0f, 200.0f, 0.0f},
  };
  for (int l = 0; l < 3; ++l) {
    SCOPED_TRACE(l);
    EXPECT_FLOAT_EQ(points[l].alpha, expect[l].alpha);
    EXPECT_FLOAT_EQ(points[l].size, expect[l].size);
    EXPECT_FLOAT_EQ(points[l].blendWidth, expect[l].blend);
    EXPECT_FLOAT_EQ(points[l].radius[0], expect[l].inner);
    EXPECT_FLOAT_EQ(points[l].radius[1], expect[l].outer);
    EXPECT_EQ(points[l].angle[3], expect[l].fourth);
    EXPECT_EQ(points[l].colour[0], 19 + l);
  }
  // A level-0 record whose next record has its region byte set fades out at
  // that record's half size less half its own blend width.
  LayerRecord pair[2];
  pair[0].stars = {Star(0.25f, 1.0f, 9)};
  pair[1].level = 1;
  pair[1].halfSize = 12500.0f;
  pair[1].regionRequested = 1;
  pair[0].state.store(milky_way::kNewData);
  ASSERT_TRUE(
      milky_way::CollectLayerPoints(pair, 2, LayerSet::kB, 1066, milky_way::LayerDrawValues(), Colours(), points));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_FLOAT_EQ(points[0].radius[1], 12500.0f - 106600.0f / 2.0f);
}

TEST(MilkyWayDraw, WithoutNewDataTheBatchKeepsItsPoints) {
  LayerRecord record;
  record.stars = {Star(0.01f, 1.0f, 0)};
  std::vector<LayerPoint> points(5);
  for (int32_t state : {milky_way::kIdle, milky_way::kPending}) {
    record.state.store(state);
    EXPECT_FALSE(
        milky_way::CollectLayerPoints(&record, 1, LayerSet::kA, 1066, milky_way::LayerDrawValues(), Colours(), points));
    EXPECT_EQ(points.size(), 5u);
    EXPECT_EQ(record.state.load(), state);
  }
}

}  // namespace
}  // namespace milky_way_draw_test
