// A location's light lists: handles keep entries alive until the next
// purge after their release, the per-view culling of each list, and the
// shutdown wait naming the first non-empty waited list.
#include "game/lighting/location_lights.h"

#include <gtest/gtest.h>

#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/light_param_object.h"

namespace {

// Every test works on fresh LocationLights: it adds entries through the Add calls and keeps the
// returned handles, which then decide what a later step may drop. Counts are read after a purge, a
// cull or ShutdownReady has run, because releasing a handle alone is not what the tests rely on to
// shorten a list. Directional lights have their own purge, which takes a time step, and are also
// checked through the registrar's object table. Handles are declared after the lists they point
// into, so C++ destroys them first.
TEST(LocationLightsTest, EntriesLiveWhileHeldAndGoAtTheNextPurge) {
  LocationLights lights;
  LightHandle<PointLightEntry> a = lights.AddPointLight(nullptr);
  LightHandle<PointLightEntry> b = lights.AddPointLight(nullptr);
  LightHandle<PointLightEntry> c = lights.AddPointLight(nullptr);
  lights.PurgeSpotPointAndBeamLights();
  EXPECT_EQ(lights.PointLights().Count(), 3u);
  // The raw pointer identifies the third entry after its index changes; c still holds it, so it
  // stays valid through the purge.
  PointLightEntry* last = c.Get();
  a.Reset();
  // Swap with the last: the order changes.
  lights.PurgeSpotPointAndBeamLights();
  ASSERT_EQ(lights.PointLights().Count(), 2u);
  // The list was a, b, c. Dropping index 0 moves c from index 2 into the gap and leaves b at index
  // 1, so code must not keep indices across a purge.
  EXPECT_EQ(lights.PointLights()[0], last);
  EXPECT_EQ(lights.PointLights()[1], b.Get());

  // A light description fills the entry: intensity 2 with no variation.
  const PointLightDescription description{1.0f, 0.5f, 0.25f, 0.0f, 2.0f, 25.0f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f};
  LightHandle<PointLightEntry> described = lights.AddPointLight(&description);
  // The second colour value, 0.5, is multiplied by the intensity 2, which gives 1.0; the range of
  // 25 is taken unscaled.
  EXPECT_EQ(described->colour[1], 1.0f);
  EXPECT_EQ(described->range, 25.0f);
}

TEST(LocationLightsTest, DirectionalLightsRegisterForObjectsAndLeaveWhenPurged) {
  LocationLights lights;
  LightHandle<DirectionalLightEntry> sun = lights.AddDirectionalLight(true);
  EXPECT_TRUE(sun->RegisteredForObjects());
  ASSERT_EQ(lights.Registrar().TableCount(LightRegistrar::kObjects), 1u);
  EXPECT_EQ(lights.Registrar().Table(LightRegistrar::kObjects)[0], sun->FirstLight());
  const float colour[4] = {3.0f, 2.0f, 1.0f, 1.0f};
  sun->SetColour(colour);
  lights.PurgeDirectionalLights(0.016f);
  EXPECT_EQ(sun->FirstLight()->colour.x(), 3.0f);
  // Views whose mask bits meet the location's mask see no object lights;
  // the root node's light source answers the object table.
  LightParamObject* const* table = nullptr;
  struct MaskCase {
    uint32_t set;
    uint32_t cleared;
    uint32_t viewBits;
    uint32_t seen;
  } masks[] = {{0, 0, 0xFFFFFFFFu, 1}, {0x4, 0, 0x4, 0}, {0x4, 0, 0x3, 1}, {0x6, 0x4, 0x4, 1}, {0x6, 0x4, 0x2, 0}};
  for (const MaskCase& m : masks) {
    SCOPED_TRACE(m.viewBits);
    // Passing true clears bits and false sets them. Clearing all 32 first is needed because the
    // rows share one LocationLights and would otherwise inherit the mask of the row before.
    lights.SetViewMask(0xFFFFFFFFu, true);
    lights.SetViewMask(m.set, false);
    lights.SetViewMask(m.cleared, true);
    EXPECT_EQ(lights.ObjectDirectionalLights(m.viewBits, &table), m.seen);
  }
  // The returned count, not the table, tells a view that it has no lights: the last row returns 0,
  // yet the table pointer still leads to the sun here.
  EXPECT_EQ(table[0], sun->FirstLight());
  const ILightListSource& source = lights.Registrar();
  ASSERT_EQ(source.LightCount(), 1u);
  EXPECT_EQ(source.Light(0), sun->FirstLight());
  // An index equal to the count gives null, so a caller may probe one past the end.
  EXPECT_EQ(source.Light(1), nullptr);
  sun.Reset();
  // With the last handle gone, this one purge has to drop both the list entry and its object
  // registration.
  lights.PurgeDirectionalLights(0.016f);
  EXPECT_EQ(lights.DirectionalLights().Count(), 0u);
  EXPECT_EQ(lights.Registrar().RegisteredCount(LightRegistrar::kObjects), 0u);
}

TEST(LocationLightsTest, CullsEachViewIntoItsOwnArrays) {
  LocationLights lights;
  LightHandle<PointLightEntry> point = lights.AddPointLight(nullptr);
  LightHandle<SpotLightEntry> spot = lights.AddSpotLight();
  LightHandle<BeamLightEntry> beam = lights.AddBeamLight();
  point->position[0] = 10.0f;
  spot->position[0] = 10.0f;
  // A beam has two ends, so both move to x = 10; moving only one would leave a beam stretching
  // back to its default position.
  beam->position[0] = beam->end[0] = 10.0f;
  LightCullView near;
  near.cameraPosition[0] = 9.0f;
  LightCullView far;
  LightCullView noLists;
  noLists.lightingFlags = 0;
  EXPECT_EQ(lights.View(0), nullptr);
  lights.CullView(0, near, 4.0f);
  // The views are culled in the order 0, 2, 1 and read only afterwards, so a cull that wrote into
  // another view's arrays would spoil the counts below.
  lights.CullView(2, far, 4.0f);
  lights.CullView(1, noLists, 4.0f);
  const uint32_t expected[3] = {1, 0, 0};
  for (uint32_t view = 0; view < 3; ++view) {
    SCOPED_TRACE(view);
    ASSERT_NE(lights.View(view), nullptr);
    EXPECT_EQ(lights.View(view)->points.Count(), expected[view]);
    EXPECT_EQ(lights.View(view)->spots.Count(), expected[view]);
    EXPECT_EQ(lights.View(view)->beams.Count(), expected[view]);
  }
}

TEST(LocationLightsTest, ShutdownWaitsNamingSpotLightsFirstAndPointLightsLast) {
  struct Case {
    const char* name;
    bool spot, directional, beam, star, point;
    const char* wait;  // null: ready
  } cases[] = {
      {"all held", true, true, true, true, true, "Waiting for container 'm_locationSpotLights' with 1 element."},
      {"no spot", false, true, true, true, true, "Waiting for container 'm_directionalLights' with 1 element."},
      {"only a beam", false, false, true, false, false, "Waiting for container 'm_locationBeamLights' with 1 element."},
      {"a star and a point light", false, false, false, true, true,
       "Waiting for container 'm_starLights' with 1 element."},
      {"only a point light", false, false, false, false, true,
       "Waiting for container 'm_locationPointLights' with 1 element."},
      {"nothing held", false, false, false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocationLights lights;
    LightHandle<SpotLightEntry> spot = lights.AddSpotLight();
    LightHandle<DirectionalLightEntry> directional = lights.AddDirectionalLight(false);
    LightHandle<BeamLightEntry> beam = lights.AddBeamLight();
    LightHandle<PointLightEntry> point = lights.AddPointLight(nullptr);
    StarLightHandle star = lights.AddStarLight();
    // Entries not wanted by the case are added and then released, so the lists still have to be
    // purged when the shutdown check starts.
    if (!c.star) star.Reset();
    if (!c.spot) spot.Reset();
    if (!c.directional) directional.Reset();
    if (!c.beam) beam.Reset();
    if (!c.point) point.Reset();
    ReadinessReporter reporter(true);
    EXPECT_EQ(lights.ShutdownReady(reporter), c.wait == nullptr);
    EXPECT_STREQ(reporter.Text().Text(), c.wait != nullptr ? c.wait : "");
    // No purge is called here, so ShutdownReady itself drops released entries. It does so even in
    // lists behind the one it names: in "only a beam" the point and star counts are 0 although the
    // wait names the beams.
    EXPECT_EQ(lights.PointLights().Count(), c.point ? 1u : 0u);
    EXPECT_EQ(lights.StarLights().Count(), c.star ? 1u : 0u);
    // Once the last holder lets go the lists are ready to go.
    spot.Reset();
    directional.Reset();
    beam.Reset();
    point.Reset();
    star.Reset();
    ReadinessReporter after(true);
    EXPECT_TRUE(lights.ShutdownReady(after)) << after.Text().Text();
    EXPECT_TRUE(lights.PointLights().IsEmpty());
  }
}

}  // namespace
