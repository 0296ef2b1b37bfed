#include "galaxy/systemscene/star_appearance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "galaxy/generatordata/star_class_tables.h"
#include "galaxy/systems/body_kinds.h"

namespace {

class StarAppearanceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(BuildStarClassTables()); }
  static void TearDownTestSuite() { ClearStarClassTables(); }

  std::unique_ptr<StarBody> Star(int32_t kind, float temperature, float radius = 6.96e8f, int32_t group = 18) {
    std::unique_ptr<StarBody> star(new StarBody(nullptr, nullptr, nullptr));
    star->starKind = kind;
    star->temperature = temperature;
    star->radius = radius;
    star->luminosityClass = group;
    star->luminosity = 4.0f;
    return star;
  }
  // A "Default" record whose words are their own index (so untouched words
  // show it).
  static const uint32_t* Defaults() {
    static uint32_t words[StarAppearanceRecord::kWords];
    for (uint32_t i = 0; i < StarAppearanceRecord::kWords; ++i) {
      const float value = static_cast<float>(i);
      std::memcpy(&words[i], &value, 4);
    }
    return words;
  }
  static StarAppearanceRecord Build(const StarBody& star, float flareScale = 1.0f) {
    StarAppearanceRecord record;
    EXPECT_TRUE(FillStarAppearance(star, Defaults(), flareScale, &record));
    return record;
  }
};

TEST_F(StarAppearanceTest, TypeCodesChooseTheEffectAndTheFlare) {
  const struct {
    int32_t code;
    const char* effect;
    const char* flare;
  } cases[] = {
      {0, "Star_B", "LensFlare_Star"},          {1, "Star_B", "LensFlare_Star"},   {2, "Star_A", "LensFlare_Star"},
      {4, "Star_G", "LensFlare_Star"},          {7, "Star_L", "LensFlare_Star_Y"}, {11, "Star_Y", "LensFlare_Star_Y"},
      {25, "Star_D", "LensFlare_Star"},         {27, "Star_DA", "LensFlare_Star"}, {40, "Star_D", "LensFlare_Star"},
      {41, "BlackHole", "LensFlare_BlackHole"}, {48, "Star_A", "LensFlare_Star"},  {9, "Star_A", "LensFlare_Star"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(StarEffectName(c.code), c.effect);
    EXPECT_STREQ(LensFlareName(c.code), c.flare);
  }
}

TEST_F(StarAppearanceTest, OtherTypeCodesAreClassifiedByTemperatureAndGroup) {
  // Codes 9, 10, 12-24 and 40 go through the class table of the group.
  for (int32_t kind : {9, 10, 12, 24, 40}) {
    SCOPED_TRACE(kind);
    const int32_t code = StarTypeIndex(*Star(kind, 5800.0f));
    EXPECT_EQ(code, GetStarClassTable(0)->ClassAtTemperature(5800).kind);
  }
  EXPECT_EQ(StarTypeIndex(*Star(4, 30000.0f)), 4);  // an own code stays
  EXPECT_EQ(StarTypeIndex(*Star(13, 5800.0f, 7e8f, 23)), 25);
  EXPECT_EQ(StarTypeIndex(*Star(13, 5800.0f, 7e8f, 25)), 48);
  EXPECT_STREQ(StarEffectName(StarTypeIndex(*Star(13, 5800.0f, 7e8f, 30))), "Star_A");
}

TEST_F(StarAppearanceTest, TheCurvesAtTheirEdges) {
  // A type 7 star at 100 K is treated as 250 K (the unclamped temperature
  // still drives the words that read it).
  const StarAppearanceRecord cold = Build(*Star(7, 100.0f));
  const StarAppearanceRecord at250 = Build(*Star(7, 250.0f));
  for (uint32_t w : {35u, 36u, 37u, 41u, 64u, 65u, 66u, 24u}) EXPECT_EQ(cold.Float(w), at250.Float(w)) << w;
  EXPECT_NE(cold.Float(157), 0.0f);
  EXPECT_EQ(cold.effectName, oStringA("Star_L"));
  EXPECT_EQ(cold.flareName, oStringA("LensFlare_Star_Y"));

  // At exactly 14530 K: d = 0, v = min(1.517, 1) = 1; h = 1 above 10000 K
  // and t = 1 above 10000 K, so words 65 and 66 are v and h.
  const StarAppearanceRecord peak = Build(*Star(1, 14530.0f));
  EXPECT_FLOAT_EQ(peak.Float(65), 1.0f);
  EXPECT_FLOAT_EQ(peak.Float(66), 1.0f);
  // Just above, d = 0.1206 is the floor of v.
  EXPECT_GE(Build(*Star(1, 40000.0f)).Float(65), 0.1206f);

  // Class A caps word 22 at 0.175.
  const StarAppearanceRecord a = Build(*Star(2, 9000.0f));
  EXPECT_LE(a.Float(22), 0.175f);
  EXPECT_FLOAT_EQ(Build(*Star(2, 2000.0f)).Float(22), 0.175f);
  // White dwarfs: fixed words, the flag byte clear; black holes: no colour.
  const StarAppearanceRecord dwarf = Build(*Star(26, 20000.0f, 7e6f));
  EXPECT_FLOAT_EQ(dwarf.Float(22), 0.0664f);
  EXPECT_FLOAT_EQ(dwarf.Float(24), 17.0f);
  EXPECT_EQ(dwarf.words[99] & 0xFFu, 0u);
  EXPECT_EQ(dwarf.Float(114), 114.0f);  // step 12 skipped: the default stays
  const StarAppearanceRecord hole = Build(*Star(41, 1000.0f));
  for (uint32_t w : {35u, 36u, 37u, 64u, 65u, 66u, 74u}) EXPECT_EQ(hole.Float(w), 0.0f) << w;
  // The names' words hold 0, words not written keep "Default"'s.
  EXPECT_EQ(peak.words[7], 0u);
  EXPECT_EQ(peak.words[55], 0u);
  EXPECT_EQ(peak.Float(100), 100.0f);
  EXPECT_EQ(peak.Float(73), 1.0f);
  EXPECT_EQ(peak.Float(159), 2.5f);
  EXPECT_FLOAT_EQ(peak.Float(155), 2.0f);  // sqrt of the luminosity 4
  EXPECT_FLOAT_EQ(peak.Float(156), 100.0f);
  // The flare scale multiplies words 8-11.
  EXPECT_FLOAT_EQ(Build(*Star(4, 5800.0f), 2.0f).Float(9), 18.0f);
}

TEST_F(StarAppearanceTest, WithoutDefaultNothingIsBuiltAndTheRecordStays) {
  StarAppearanceComponent component(nullptr, nullptr);
  auto star = Star(4, 5800.0f);
  auto record = std::make_unique<StarAppearanceRecord>();
  record->words[0] = 42;
  EXPECT_FALSE(component.BuildStarAppearance(*star, &record));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->words[0], 42u);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(StarAppearanceComponent::AppendDefaultWait(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for star resource 'Default'");
  EXPECT_FALSE(FillStarAppearance(*star, nullptr, 1.0f, record.get()));
}

}  // namespace
