// Star lights: the brightness scale of a star's distance, the colours its
// two lights get, and the location's ranking: the brightest stars light
// the location, the brightest of all sets the sun direction, the star
// luminance and the background brightness.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/renderer/light_param_object.h"
#include "galaxy/bodyrender/star_light_entry.h"
#include "game/lighting/location_lighting_component.h"
#include "game/lighting/standin_star_light.h"

namespace {

TEST(StarLightTest, BrightnessScaleFollowsTheDistanceWithinItsSoftLimits) {
  struct Case {
    const char* name;
    float distance;
    float expected;
  } cases[] = {
      {"at the near distance", 1.0f, 1.0f},      {"at the far distance", 50.0f, 0.2f},
      {"beyond the far distance", 400.0f, 0.2f}, {"closer than near: two soft limits", 0.5f, 1.5356f},
      {"very close: the maximum", 0.001f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightRegistrar registrar;
    StarLightEntry entry(&registrar);
    entry.distance = c.distance;
    const float colour[4] = {1.0f, 0.5f, 2.0f, 1.0f};
    float scaled[4];
    StarBrightnessScale(entry, colour, scaled);
    EXPECT_NEAR(entry.brightnessScale, c.expected, 1e-3f);
    EXPECT_NEAR(scaled[2], 2.0f * c.expected, 2e-3f);
    EXPECT_NEAR(scaled[3], c.expected, 1e-3f) << "all four lanes";
    for (DirectionalLightEntry* light : entry.subLights) delete light;
  }
}

TEST(StarLightTest, UpdateBlendsTheColoursAndLightsObjectsTimesTheIntensity) {
  LocationLights lights;
  StarLightHandle star = lights.AddStarLight();
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  std::memcpy(star->colourA, red, sizeof(red));
  std::memcpy(star->colourB, blue, sizeof(blue));
  star->blend = 0.75f;
  star->intensity = 2.0f;
  lights.PurgeStarLights(0.02f);
  // A + (1 - blend)(B - A) at scale 1 (the distance is the near distance).
  EXPECT_FLOAT_EQ(star->currentColour[0], 0.75f);
  EXPECT_FLOAT_EQ(star->currentColour[2], 0.25f);
  const LightParamObject* body = star->BodyLight()->FirstLight();
  const LightParamObject* object = star->ObjectLight()->FirstLight();
  EXPECT_FLOAT_EQ(body->colour.x(), 0.75f);
  EXPECT_FLOAT_EQ(body->colour.w(), 1.0f);
  EXPECT_FLOAT_EQ(object->colour.x(), 1.5f);
  EXPECT_FLOAT_EQ(object->colour.z(), 0.5f);
  EXPECT_NEAR(star->luminance, 0.3086f * 1.5f + 0.082f * 0.5f, 1e-6f);
  EXPECT_NEAR(star->sortKey, 0.3086f * 0.75f + 0.082f * 0.25f, 1e-6f) << "without the intensity";
  EXPECT_TRUE(star->ObjectLight()->CastsShadow());
  EXPECT_FALSE(star->BodyLight()->CastsShadow());
}

// An active location with the data's maximum of enabled star lights.
struct StarLocation {
  explicit StarLocation(uint8_t maximum) : component(nullptr, &data) {
    data.maxStarLights = maximum;
    component.SetDataBytes(sizeof(data));
    ReadinessReporter reporter;
    EXPECT_TRUE(component.ReadinessPhase1(reporter));
    component.OnActivated();
  }
  ~StarLocation() { component.OnDeactivated(); }
  void Frame() {
    float dt = 0.02f;
    gFrameUpdateHub.Run(&dt);
  }
  // A star of the colour at the distance; its object light points along +x.
  StarLightHandle AddStar(float grey, float distance) {
    StarLightHandle star = component.AddStarLight(0.0f);
    for (int i = 0; i < 3; ++i) star->colourA[i] = star->colourB[i] = grey;
    star->distance = distance;
    const float direction[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    star->ObjectLight()->SetDirection(direction);
    return star;
  }
  bool Lights(const StarLightHandle& star) {
    LightRegistrar& registrar = component.Lights().Registrar();
    const bool objects = registrar.RegisteredCount(LightRegistrar::kObjects) > 0 &&
                         registrar.Table(LightRegistrar::kObjects)[0] == star->ObjectLight()->FirstLight();
    const bool bodies = registrar.RegisteredCount(LightRegistrar::kBodies) > 0 &&
                        registrar.Table(LightRegistrar::kBodies)[0] == star->BodyLight()->FirstLight();
    EXPECT_EQ(objects, bodies) << "both lights of a star go on and off together";
    return objects;
  }

  LocationLightingData data{};
  LocationLightingComponent component;
};

TEST(StarLightRankingTest, TheBrighterStarLightsTheLocationAndTheTwoSwapOnOneFrame) {
  StarLocation location(1);
  StarLightHandle dim = location.AddStar(0.5f, 1.0f);
  StarLightHandle bright = location.AddStar(1.0f, 1.0f);
  location.Frame();
  LightRegistrar& registrar = location.component.Lights().Registrar();
  EXPECT_EQ(registrar.RegisteredCount(LightRegistrar::kObjects), 1u);
  EXPECT_EQ(registrar.RegisteredCount(LightRegistrar::kBodies), 1u);
  EXPECT_TRUE(location.Lights(bright));
  EXPECT_EQ(location.component.Lights().StarLights()[0], bright.Get());

  for (int i = 0; i < 3; ++i) dim->colourA[i] = dim->colourB[i] = 2.0f;
  location.Frame();
  EXPECT_TRUE(location.Lights(dim)) << "the newly brighter star takes over on the same frame";
  EXPECT_EQ(registrar.RegisteredCount(LightRegistrar::kObjects), 1u);
  EXPECT_FALSE(bright->ObjectLight()->RegisteredForObjects());
  EXPECT_FALSE(bright->BodyLight()->RegisteredForBodies());
}

TEST(StarLightRankingTest, TheDataMaximumTakesEffectAtActivation) {
  struct Case {
    uint8_t maximum;
    uint32_t lit;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.maximum));
    StarLocation location(c.maximum);
    StarLightHandle first = location.AddStar(1.0f, 0.5f);
    StarLightHandle second = location.AddStar(0.25f, 1.0f);
    location.Frame();
    LightRegistrar& registrar = location.component.Lights().Registrar();
    EXPECT_EQ(registrar.RegisteredCount(LightRegistrar::kObjects), c.lit);
    EXPECT_EQ(registrar.RegisteredCount(LightRegistrar::kBodies), c.lit);
    // Lit or not, the brightest star sets the sun and the luminance:
    // 1.2 x 1.536 is capped at 1.2.
    EXPECT_EQ(location.component.SunDirection()[0], -1.0f);
    EXPECT_FLOAT_EQ(location.component.StarLuminance(), 1.2f);
    EXPECT_TRUE(location.component.BackgroundBrightness().HadStar());
  }
}

TEST(StarLightRankingTest, WithoutStarsTheSunAndLuminanceKeepTheirLastValues) {
  StarLocation location(1);
  location.Frame();
  EXPECT_EQ(location.component.StarLuminance(), 1.0f) << "never set";
  EXPECT_FALSE(location.component.BackgroundBrightness().HadStar());

  {
    // At the far distance the scale is the minimum, 0.2: luminance 0.24,
    // background B1 = (A - 1)(1 - s) + 1 = 1.4 and B2 = 1.2.
    StarLightHandle far = location.AddStar(1.0f, 50.0f);
    location.Frame();
    EXPECT_FLOAT_EQ(location.component.StarLuminance(), 0.24f);
    EXPECT_FLOAT_EQ(location.component.BackgroundBrightness().Pair().b1, 1.4f);
    EXPECT_FLOAT_EQ(location.component.BackgroundBrightness().Pair().b2, 1.2f);
  }
  // Released: gone at the next frame, with both lights unregistered.
  location.Frame();
  EXPECT_TRUE(location.component.Lights().StarLights().IsEmpty());
  LightRegistrar& registrar = location.component.Lights().Registrar();
  EXPECT_EQ(registrar.RegisteredCount(LightRegistrar::kObjects), 0u);
  EXPECT_EQ(registrar.RegisteredCount(LightRegistrar::kBodies), 0u);
  location.Frame();
  EXPECT_FLOAT_EQ(location.component.StarLuminance(), 0.24f);
  EXPECT_EQ(location.component.SunDirection()[0], -1.0f);
  EXPECT_FALSE(location.component.BackgroundBrightness().HadStar());
  EXPECT_FLOAT_EQ(location.component.BackgroundBrightness().Pair().b1, 1.4f);
}

TEST(StarLightRankingTest, AHeldObjectLightKeepsItsStarInTheList) {
  StarLocation location(1);
  StarLightHandle star = location.AddStar(1.0f, 1.0f);
  // A shadow slot holds the object light by a handle of its own.
  LightHandle<DirectionalLightEntry> slotHold(star->ObjectLight());
  star.Reset();
  location.Frame();
  ASSERT_EQ(location.component.Lights().StarLights().Count(), 1u);
  EXPECT_TRUE(location.component.Lights().StarLights()[0]->ObjectLight()->RegisteredForObjects());
  ReadinessReporter reporter(true);
  EXPECT_FALSE(location.component.ReadinessPhase3(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("'m_starLights'"), std::string::npos) << reporter.Text().Text();
  slotHold.Reset();
  location.Frame();
  EXPECT_TRUE(location.component.Lights().StarLights().IsEmpty());
  ReadinessReporter after(true);
  EXPECT_TRUE(location.component.ReadinessPhase3(after)) << after.Text().Text();
}

// The stand-in star: one star light at the near distance in the data's
// colour, travelling along the data's direction (normalised), lighting the
// location as its brightest star (sun direction opposite it, luminance 1.2)
// and given back at shutdown; without data the defaults hold; without the
// lighting nothing is added and it is still ready.
TEST(StandInStarLightTest, OneStarLightsTheLocationUntilShutdown) {
  struct Case {
    const char* what;
    bool withData;
    float sun[3];
    float colour;  // red of the current colour
  } const cases[] = {
      {"the data's direction and colour", true, {0.0f, 0.6f, 0.8f}, 0.5f},
      {"the defaults", false, {-0.6f, 0.48f, 0.64f}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StarLocation location(1);
    const StandInStarLightData data{{0.0f, -3.0f, -4.0f}, {0.5f, 0.25f, 0.25f}};
    StandInStarLight star(nullptr, c.withData ? &data : nullptr);
    star.SetDataBytes(c.withData ? sizeof(data) : 0);
    star.UseLighting(&location.component);
    ReadinessReporter reporter(true);
    ASSERT_TRUE(star.ReadinessPhase2(reporter));
    ASSERT_TRUE(star.ReadinessPhase2(reporter));  // a second check adds no second star
    location.Frame();
    ASSERT_EQ(location.component.Lights().StarLights().Count(), 1u);
    ASSERT_NE(star.Light(), nullptr);
    EXPECT_FLOAT_EQ(star.Light()->brightnessScale, 1.0f);
    EXPECT_NEAR(star.Light()->currentColour[0], c.colour, 1e-6f);
    const float* sun = location.component.SunDirection();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(sun[i], c.sun[i], 1e-5f) << i;
    EXPECT_FLOAT_EQ(location.component.StarLuminance(), 1.2f);
    EXPECT_TRUE(location.Lights(StarLightHandle(star.Light())));
    ASSERT_TRUE(star.ReadinessPhase3(reporter));
    location.Frame();
    EXPECT_EQ(location.component.Lights().StarLights().Count(), 0u);
  }
  // No lighting: nothing to add to, still ready.
  StandInStarLight alone(nullptr, nullptr);
  alone.UseLighting(nullptr);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(alone.ReadinessPhase2(reporter));
  EXPECT_EQ(alone.Light(), nullptr);
}

}  // namespace
