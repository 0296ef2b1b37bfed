// The map renderer's set-up for sky objects and dark nebulae: the external
// galaxies, the templates' cumulative percentages and picks, and the sky
// objects' orientation cache per view slot.
#include "game/galaxymap/map_renderer_setup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace map_renderer_setup_test {

using namespace map_renderer;

TEST(MapRendererSetup, TheBackgroundTargetIsASquareOfHalfTheBackgroundSizeInBackgroundMode) {
  const TargetSize square = OffscreenTargetSize(true, 1024, 1280, 720);
  EXPECT_EQ(square.width, 512u);
  EXPECT_EQ(square.height, 512u);
  const TargetSize view = OffscreenTargetSize(false, 1024, 1280, 720);
  EXPECT_EQ(view.width, 640u);
  EXPECT_EQ(view.height, 360u);
}

TEST(MapRendererSetup, ExternalGalaxiesAreFoundByTheirExactNames) {
  EXPECT_EQ(ExternalGalaxyIndex("Androm"), 2);
  EXPECT_EQ(ExternalGalaxyIndex("HIP14083"), 5);
  EXPECT_EQ(ExternalGalaxyIndex("androm"), -1);
  EXPECT_EQ(ExternalGalaxyIndex(nullptr), -1);
}

TEST(MapRendererSetup, TemplatesTakeCumulativePercentagesAndPickTheFirstAbove) {
  const std::vector<DarkNebulaTemplate> templates = BuildDarkNebulaTemplates({
      {"DarkNebulaTall", 1.0f, 90.0f, 180.0f, 0.25f, 10},
      {"DarkNebula_Artch", 1.0f, 0.0f, 45.0f, 0.5f, 0},
      {"DarkNebulaFlat", 2.0f, 360.0f, 0.0f, 0.75f, 50},
  });
  ASSERT_EQ(templates.size(), 3u);
  EXPECT_FLOAT_EQ(templates[0].cumulative, 25.0f);
  EXPECT_FLOAT_EQ(templates[1].cumulative, 50.0f);
  EXPECT_FLOAT_EQ(templates[2].cumulative, 100.0f);
  EXPECT_FLOAT_EQ(templates[0].angleA, 1.5707963f);
  EXPECT_FLOAT_EQ(templates[0].angleB, 3.1415927f);
  EXPECT_EQ(templates[2].index, 2u);
  EXPECT_EQ(templates[2].flipPercentage, 50);
  EXPECT_FLOAT_EQ(templates[1].verticalSpread, 0.5f);

  struct Case {
    float x;
    uint32_t picked;
  };
  const Case cases[] = {{0.0f, 0},  {24.99f, 0}, {25.0f, 1}, {49.9f, 1},
                        {50.0f, 2}, {99.99f, 2}, {100.0f, 0} /* beyond the last: the first */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    ASSERT_NE(PickNebulaTemplate(templates, c.x), nullptr);
    EXPECT_EQ(PickNebulaTemplate(templates, c.x)->index, c.picked);
  }

  // All the weight on one entry always picks it; no weight at all picks the
  // first; an empty list picks nothing.
  const auto one = BuildDarkNebulaTemplates({{"A", 0.0f}, {"B", 3.0f}, {"C", 0.0f}});
  for (float x : {0.0f, 50.0f, 99.9f}) EXPECT_EQ(PickNebulaTemplate(one, x)->name, "B") << x;
  const auto none = BuildDarkNebulaTemplates({{"A", 0.0f}, {"B", 0.0f}});
  EXPECT_FLOAT_EQ(none[1].cumulative, 0.0f);
  EXPECT_EQ(PickNebulaTemplate(none, 42.0f)->name, "A");
  EXPECT_EQ(PickNebulaTemplate({}, 1.0f), nullptr);
}

TEST(MapRendererSetup, ASkyObjectSlotIsFilledOnceWithTheCountListedThen) {
  oMatrix44 camera = oMatrix44::Identity();
  camera.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  SkyObjectOrientations cache;
  EXPECT_EQ(cache.CurrentSlot(), SkyObjectOrientations::kNoSlot);
  cache.Prepare(0, camera, 3);
  ASSERT_EQ(cache.Current().size(), 3u);
  EXPECT_FLOAT_EQ(cache.Eye().z(), 3.0f);
  // The identity with its first and third rows negated is a half turn
  // about y.
  const oQuaternion& q = cache.Current()[1];
  EXPECT_NEAR(std::fabs(q.y()), 1.0f, 1e-6f);
  EXPECT_NEAR(q.x(), 0.0f, 1e-6f);
  EXPECT_NEAR(q.w(), 0.0f, 1e-6f);

  // More objects and another camera later: the slot keeps its three.
  oMatrix44 turned = camera;
  turned.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  turned.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  turned.translation = oVector4(7.0f, 8.0f, 9.0f, 1.0f);
  cache.Prepare(0, turned, 5);
  ASSERT_EQ(cache.Current().size(), 3u);
  EXPECT_FLOAT_EQ(cache.Current()[2].y(), q.y());
  EXPECT_FLOAT_EQ(cache.Eye().x(), 7.0f);
  // The other slot fills on its own.
  cache.Prepare(1, turned, 5);
  EXPECT_EQ(cache.Current().size(), 5u);
  // No slot: nothing current and an eye of NaNs; slot 0 is still filled.
  cache.Prepare(SkyObjectOrientations::kNoSlot, camera, 4);
  EXPECT_TRUE(cache.Current().empty());
  EXPECT_TRUE(std::isnan(cache.Eye().x()));
  cache.Prepare(0, camera, 9);
  EXPECT_EQ(cache.Current().size(), 3u);
}

}  // namespace map_renderer_setup_test
