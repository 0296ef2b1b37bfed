/*
 * Checks the values handed to the radar's effects, without drawing anything. A step enum selects a
 * shape record and, together with the defaults, the view values and a view-projection matrix, a
 * set of constants, so the tests feed in chosen inputs and read single fields back. Further tests
 * cover the sphere passed to the planes, the camera seen from the radar's axes and the choice of
 * matrix by space. The tests share no state, but within the first one the defaults are changed
 * after the table has run, so its order matters.
 */
#include "game/radar/radar_draw_steps.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RadarDrawSteps, EachStepsEffectShapeAndLuminance) {
  RadarEffectDefaults defaults;
  defaults.brightness = 2.0f;
  RadarViewValues view;
  view.luminance = 0.5f;
  view.sizeScale = 0.7f;
  view.pulseCycle = 3.0f;
  view.pulseSpeed = 10.0f;
  view.worldMatrix.translation = oVector4(0.0f, -1.0f, 4.0f, 1.0f);
  // One row per draw step. The zeros are expectations too: a step must leave the scales it does
  // not use at exactly 0, so a scale leaking from one step into another fails here.
  struct Case {
    RadarDrawStep step;
    const char* effect;
    uint32_t primitives;
    bool alwaysRuns;
    float luminance;  // the factor; view luminance x brightness is 1 here
    float cubeX, radiusX, playerX, rangeX, bracketX, overlayX, thinX;
  } cases[] = {
      {RadarDrawStep::kPlanes, "PlaneEffect", 1, false, 8.0f, 0, 0, 0, 0, 0, 0, 0},
      {RadarDrawStep::kSilhouettes, "SilhouetteEffect", 1, false, 8.0f, 0, 0.06f, 0, 0, 0, 0, 0},
      {RadarDrawStep::kStalks, "StalkEffect", 1, false, 8.0f, 0, 0, 0, 0, 0, 0, 0},
      {RadarDrawStep::kThinDashedStalks, "ThinDashedStalkEffect", 1, false, 8.0f, 0, 0, 0, 0, 0, 0, 0.02f},
      {RadarDrawStep::kCubes, "RadarSymbolEffect", 18, false, 8.0f, 0.01f, 0, 0, 0, 0, 0, 0},
      {RadarDrawStep::kHollowCubes, "RadarSymbolEffect", 12, false, 8.0f, 0.01f, 0, 0, 0, 0, 0, 0},
      {RadarDrawStep::kPyramids, "RadarSymbolEffect", 15, false, 8.0f, 0.015f, 0, 0, 0, 0, 0, 0},
      {RadarDrawStep::kHollowPyramids, "RadarSymbolEffect", 10, false, 8.0f, 0.015f, 0, 0, 0, 0, 0, 0},
      {RadarDrawStep::kSpheres, "SphereEffect", 0, false, 8.0f, 0.01f, 0, 0, 0, 0, 0, 0},
      {RadarDrawStep::kPlayers, "PlayerEffect", 3, true, 8.0f, 0, 0, 0.02f, 0, 0, 0, 0},
      {RadarDrawStep::kRangeIndicators, "RangeIndicatorEffect", 1, true, 8.0f, 0, 0, 0, 0.05f, 0, 0, 0},
      {RadarDrawStep::kBracketOverlays, "BracketOverlayEffect", 1, false, 8.0f, 0, 0, 0, 0, 0.045f, 0, 0},
      {RadarDrawStep::kAsteroidOverlays, "AsteroidOverlayEffect", 1, false, 2.88f, 0, 0, 0, 0, 0, 0.075f, 0},
      {RadarDrawStep::kSupercruiseOverlays, "SupercruiseOverlayEffect", 1, false, 1.25f, 0, 0, 0, 0, 0, 0.05f, 0},
  };
  const oMatrix44 viewProjection = RadarViewProjection(false, oMatrix44::Identity(), oMatrix44::Identity());
  for (const Case& t : cases) {
    const RadarStepShape& shape = RadarStepShapeOf(t.step);
    // Compares the characters; a plain equality on two char pointers would compare addresses.
    EXPECT_STREQ(shape.effect, t.effect);
    EXPECT_EQ(shape.primitives, t.primitives) << t.effect;
    EXPECT_EQ(shape.alwaysRuns, t.alwaysRuns) << t.effect;
    const RadarEffectConstants c = RadarStepConstants(t.step, defaults, view, viewProjection);
    EXPECT_FLOAT_EQ(c.luminance, t.luminance) << t.effect;
    EXPECT_EQ(c.sizeScale, 0.7f);
    // The radius is passed on unscaled: with sizeScale 0.7 it stays 0.645 and does not become
    // 0.4515.
    EXPECT_EQ(c.radarRadius, 0.645f);
    EXPECT_EQ(c.pulseSpeed, 10.0f);
    EXPECT_EQ(c.worldMatrix.translation.z(), 4.0f);
    EXPECT_EQ(c.stalkScale.y(), 0.6f);
    EXPECT_EQ(c.cubeScale.x(), t.cubeX) << t.effect;
    EXPECT_EQ(c.radiusScale.x(), t.radiusX) << t.effect;
    EXPECT_EQ(c.playerScale.x(), t.playerX) << t.effect;
    EXPECT_EQ(c.rangeIndicatorScale.x(), t.rangeX) << t.effect;
    EXPECT_EQ(c.bracketOverlayScale.x(), t.bracketX) << t.effect;
    EXPECT_EQ(c.overlayScale.x(), t.overlayX) << t.effect;
    EXPECT_EQ(c.thinDashedStalkScale.x(), t.thinX) << t.effect;
  }

  // The factors are separate fields, symbols, stalks and spheres sharing
  // one.
  defaults.symbolLuminance = 1.0f;
  // With symbols at 1, silhouettes at 4 and the untouched factors still at 8, a step that reads
  // the wrong field gives a visibly wrong number. Luminance x brightness is still 0.5 x 2 = 1, so
  // the results equal the factors.
  defaults.silhouetteLuminance = 4.0f;
  EXPECT_EQ(RadarStepConstants(RadarDrawStep::kStalks, defaults, view, viewProjection).luminance, 1.0f);
  EXPECT_EQ(RadarStepConstants(RadarDrawStep::kSpheres, defaults, view, viewProjection).luminance, 1.0f);
  EXPECT_EQ(RadarStepConstants(RadarDrawStep::kHollowPyramids, defaults, view, viewProjection).luminance, 1.0f);
  EXPECT_EQ(RadarStepConstants(RadarDrawStep::kSilhouettes, defaults, view, viewProjection).luminance, 4.0f);
  // Still 8, so the thin dashed stalks do not follow the symbol factor as the plain stalks do.
  EXPECT_EQ(RadarStepConstants(RadarDrawStep::kThinDashedStalks, defaults, view, viewProjection).luminance, 8.0f);
  EXPECT_EQ(RadarStepConstants(RadarDrawStep::kPlanes, defaults, view, viewProjection).luminance, 8.0f);
}

TEST(RadarDrawSteps, SilhouettesFadeAtTheCentreBandSymbolsDoNot) {
  // The same point at the centre band through each step's constants.
  const RadarEffectDefaults defaults;
  const RadarViewValues view;
  const oMatrix44 vp = oMatrix44::Identity();
  const RadarEffectConstants silhouette = RadarStepConstants(RadarDrawStep::kSilhouettes, defaults, view, vp);
  const RadarEffectConstants cube = RadarStepConstants(RadarDrawStep::kCubes, defaults, view, vp);
  // 0.3225 is half the radius 0.645, the middle of the band. The silhouette's width of 0.06 gives
  // a full fade there, while the cube's radius scale of 0 switches the fade off and yields 1.
  EXPECT_EQ(RadarCentreFade(0.3225f, silhouette.radarRadius, silhouette.radiusScale.x()), 0.0f);
  EXPECT_EQ(RadarCentreFade(0.3225f, cube.radarRadius, cube.radiusScale.x()), 1.0f);
}

TEST(RadarDrawSteps, PlaneSphereAndSphereCamera) {
  // A null instance is valid input and gives a sphere with zero location, radius and colour.
  const RadarPlaneSphere none = RadarPlaneSphereOf(nullptr);
  EXPECT_EQ(Length3f(none.location), 0.0f);
  EXPECT_EQ(none.radius, 0.0f);
  EXPECT_EQ(Length3f(none.colour), 0.0f);
  RadarSphereInstance instance;
  std::memset(&instance, 0, sizeof(instance));
  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.9f}, position[4] = {1.0f, 2.0f, 3.0f, 0.5f};
  std::memcpy(instance.texcoord2, colour, sizeof(colour));
  std::memcpy(instance.texcoord3, position, sizeof(position));
  // Replaces the 0.5 copied just before, so the radius must come from this fourth component.
  instance.texcoord3[3] = 0.25f;
  const RadarPlaneSphere sphere = RadarPlaneSphereOf(&instance);
  EXPECT_EQ(sphere.location.x(), 1.0f);
  // The height is flattened by 0.6, 2 x 0.6 = 1.2, while x and z pass through unchanged.
  EXPECT_FLOAT_EQ(sphere.location.y(), 1.2f);
  EXPECT_EQ(sphere.location.z(), 3.0f);
  EXPECT_EQ(sphere.location.w(), 0.0f);
  EXPECT_EQ(sphere.radius, 0.25f);
  EXPECT_EQ(sphere.colour.z(), 0.3f);
  // The instance's alpha of 0.9 is dropped.
  EXPECT_EQ(sphere.colour.w(), 0.0f);

  // A radar turned a quarter about y and moved: the camera in its axes,
  // not normalised.
  oMatrix44 world = oMatrix44::Identity();
  world.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  world.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  world.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  // The offset from the radar is (3, 2, 4). Its dot products with the rows (0, 0, -1), (0, 1, 0)
  // and (1, 0, 0) give (-4, 2, 3), which keeps the offset's length.
  const oVector4 camera = RadarSphereCameraPosition(oVector4(13.0f, 2.0f, 4.0f, 1.0f), world);
  EXPECT_EQ(camera.x(), -4.0f);
  EXPECT_EQ(camera.y(), 2.0f);
  EXPECT_EQ(camera.z(), 3.0f);
}

TEST(RadarDrawSteps, ViewProjectionBySpace) {
  oMatrix44 view = oMatrix44::Identity(), projection = oMatrix44::Identity();
  view.translation = oVector4(0.0f, 0.0f, 5.0f, 1.0f);
  projection.rows[0] = oVector4(2.0f, 0.0f, 0.0f, 0.0f);
  const oMatrix44 world = RadarViewProjection(true, view, projection);
  EXPECT_EQ(world.translation.z(), 5.0f);
  EXPECT_EQ(world.rows[0].x(), 2.0f);
  // With false the view's translation of 5 drops out and z stays 0, but the projection's x scale
  // of 2 still applies.
  const oMatrix44 camera = RadarViewProjection(false, view, projection);
  EXPECT_EQ(camera.translation.z(), 0.0f);
  EXPECT_EQ(camera.rows[0].x(), 2.0f);
}

}  // namespace
