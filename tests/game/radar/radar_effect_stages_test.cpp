#include "game/radar/radar_effect_stages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kRs = radar_effects::kRadarRadius * 0.5f;  // R x s at the default size scale

void ExpectPoint(const oVector4& got, float x, float y, float z, const char* what) {
  EXPECT_NEAR(got.x(), x, 1e-6f) << what;
  EXPECT_NEAR(got.y(), y, 1e-6f) << what;
  EXPECT_NEAR(got.z(), z, 1e-6f) << what;
}

TEST(RadarEffectStages, PositionBeyondTheEdge) {
  // A contact at display distance 1.5: its stalk, silhouette and overlay
  // stand on the radar's edge, its symbol, bracket and sphere at 1.5 R s.
  const RadarEffectConstants c;
  const oVector4 p(1.5f, 0.0f, 0.0f, 0.0f);
  const oVector4 centre(0.0f, 0.0f, 0.0f, 1.0f);
  ExpectPoint(RadarStalkPoint(c, p, 0.0f, 1.0f, c.stalkScale), kRs, 0.0f, 0.0f, "stalk");
  ExpectPoint(RadarSilhouettePoint(c, p, 0.0f, 0.0f), kRs, 0.0f, 0.0f, "silhouette");
  ExpectPoint(RadarOverlayPoint(c, p, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f), kRs, 0.0f, 0.0f, "overlay");
  ExpectPoint(RadarSymbolPoint(c, p, centre, 2.0f), 1.5f * kRs, 0.0f, 0.0f, "symbol");
  ExpectPoint(RadarBracketPoint(c, p, 0.0f, 0.0f, 1.0f), 1.5f * kRs, 0.0f, 0.0f, "bracket");
  ExpectPoint(RadarSpherePoint(c, p, centre, 1.0f), 1.5f * kRs, 0.0f, 0.0f, "sphere");

  // Pulled back along its direction, height included; inside the edge
  // nothing moves.
  const oVector4 high(0.0f, 3.0f, 4.0f, 0.0f);
  ExpectPoint(RadarStalkPoint(c, high, 0.0f, 1.0f, c.stalkScale), 0.0f, 0.6f * 0.6f * 0.5f, 0.8f * kRs, "stalk top");
  ExpectPoint(RadarSpacePoint(c, oVector4(0.5f, 0.2f, -0.5f, 0.0f), true), 0.5f * kRs, 0.2f * 0.6f * 0.5f, -0.5f * kRs,
              "inside");
  // The stalk's width and foot.
  ExpectPoint(RadarStalkPoint(c, oVector4(0.5f, 0.4f, 0.0f, 0.0f), -1.0f, 0.0f, c.thinDashedStalkScale),
              0.5f * kRs - 0.5f * 0.02f, 0.0f, 0.0f, "thin stalk foot");
}

TEST(RadarEffectStages, SymbolHeightAndLayers) {
  const RadarEffectConstants c;
  EXPECT_NEAR(RadarSymbolLayerFactor(2.0f), 1.785f, 1e-6f);
  EXPECT_NEAR(RadarSymbolLayerFactor(1.5f), 0.91f, 1e-6f);
  EXPECT_NEAR(RadarSymbolLayerFactor(1.0f), 0.035f, 1e-6f);

  // The top corner (1, 1, 1) of the outer cube layer at heights around the
  // plane: flat on it and below 0.00001, full height from 0.01, mirrored
  // below the plane.
  const oVector4 top(1.0f, 1.0f, 1.0f, 1.0f);
  const float k = 1.785f, s = 0.5f;
  const float across = s * k * 0.01f, up = s * k * 0.02f;
  struct Case {
    float py, y;
  } cases[] = {
      {0.0f, 0.0f},
      {0.000005f, 0.000005f * 0.6f * s},
      {0.005f, 0.005f * 0.6f * s + up * (0.005f - 0.00001f) * 100.0f},
      {0.02f, 0.02f * 0.6f * s + up},
      {-0.02f, -(0.02f * 0.6f * s + up)},
  };
  for (const Case& t : cases) {
    const oVector4 v = RadarSymbolPoint(c, oVector4(0.2f, t.py, 0.0f, 0.0f), top, 2.0f);
    EXPECT_NEAR(v.x(), 0.2f * kRs + across, 1e-6f) << t.py;
    EXPECT_NEAR(v.y(), t.y, 1e-6f) << t.py;
    EXPECT_NEAR(v.z(), across, 1e-6f) << t.py;
  }
}

TEST(RadarEffectStages, PulseRingAndFade) {
  // P at time 0 is 250; the ring wraps every 3 s at the defaults and keeps
  // the sign of a negative time.
  struct Case {
    float time, p;
  } pulses[] = {{0.0f, 250.0f}, {1.5f, 15250.0f}, {3.0f, 250.0f}, {4.0f, 10250.0f}, {-1.0f, -9750.0f}};
  for (const Case& t : pulses) {
    EXPECT_NEAR(RadarPulsePosition(t.time, radar_effects::kPulseSpeed, radar_effects::kPulseCycle), t.p, 1e-2f)
        << t.time;
  }
  EXPECT_EQ(RadarPulsePosition(2.0f, 0.0f, 3.0f), 250.0f);
  EXPECT_EQ(RadarPulsePosition(2.0f, 10.0f, 0.0f), 250.0f);

  // At the centre the ring is at D = 1050.
  EXPECT_NEAR(RadarRingIntensity(1050.0f, 0.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(RadarRingIntensity(250.0f, 0.0f), 0.6f, 1e-5f);
  EXPECT_EQ(RadarRingIntensity(30250.0f, 0.0f), 0.0f);
  // Farther out the ring comes later: D(0.25) = 1000 + 50 * 10^1.64.
  const float d = 1000.0f + 50.0f * std::pow(10.0f, 1.64f);
  EXPECT_NEAR(RadarRingIntensity(d, 0.25f), 1.0f, 1e-4f);

  // The centre band fades silhouettes only.
  const float r = radar_effects::kRadarRadius;
  EXPECT_EQ(RadarCentreFade(r * 0.5f, r, 0.06f), 0.0f);
  EXPECT_NEAR(RadarCentreFade(r * 0.5f + 0.03f, r, 0.06f), 0.5f, 1e-5f);
  EXPECT_EQ(RadarCentreFade(0.0f, r, 0.06f), 1.0f);
  EXPECT_EQ(RadarCentreFade(r * 0.5f, r, 0.0f), 1.0f);
}

TEST(RadarEffectStages, RangeIndicatorAndPlayer) {
  const RadarEffectConstants c;
  EXPECT_NEAR(RadarRangeIndicatorAngle(1000.0f, 1000.0f, 4000.0f), 4.35f, 1e-6f);
  EXPECT_NEAR(RadarRangeIndicatorAngle(4000.0f, 1000.0f, 4000.0f), 5.055f, 1e-5f);
  EXPECT_NEAR(RadarRangeIndicatorAngle(2500.0f, 1000.0f, 4000.0f), 4.7025f, 1e-5f);
  // One step: the indicator rests at the start, never at a NaN angle.
  EXPECT_EQ(RadarRangeIndicatorAngle(1000.0f, 1000.0f, 1000.0f), 4.35f);

  // The centre of the indicator's quad rides the arc of radius 0.8 s.
  const oVector4 at = RadarRangeIndicatorPoint(c, oVector4(0.0f, 0.0f, 0.0f, 0.0f), 4000.0f, 1000.0f, 4000.0f, 1.0f);
  EXPECT_NEAR(at.x(), std::cos(5.055f) * 0.4f, 1e-5f);
  EXPECT_NEAR(at.y(), -0.26f * 0.05f, 1e-6f);
  EXPECT_NEAR(at.z(), std::sin(5.055f) * 0.4f + kRs * 0.0375f, 1e-5f);
  // A corner turns a little along the arc and leans by the scales.
  const oVector4 corner =
      RadarRangeIndicatorPoint(c, oVector4(1.0f, 1.0f, 0.0f, 0.0f), 1000.0f, 1000.0f, 4000.0f, 1.0f);
  const float across = 0.5f * 0.02625f, angle = 4.35f + across;
  EXPECT_NEAR(corner.x(), across * 0.05f + std::cos(angle) * 0.4f, 1e-5f);
  EXPECT_NEAR(corner.y(), (0.5f * 0.625f - 0.26f) * 0.05f, 1e-6f);

  // The player mark grows with firstStep / range + 0.25 up to full size.
  struct Case {
    float range, k;
  } marks[] = {{4000.0f, 0.5f}, {1000.0f, 1.0f}, {1e9f, 0.25f}, {0.0f, 1.0f}};
  for (const Case& t : marks) {
    const oVector4 v = RadarPlayerPoint(c, 1.0f, 2.0f, 0.75f, 1000.0f, t.range);
    EXPECT_NEAR(v.x(), 0.5f * t.k * 0.02f * 0.75f, 1e-7f) << t.range;
    EXPECT_EQ(v.y(), 0.0f);
    EXPECT_NEAR(v.z(), 2.0f * 0.5f * t.k * 0.02f * 0.75f, 1e-7f) << t.range;
  }
}

TEST(RadarEffectStages, BracketAndOverlayShapes) {
  const RadarEffectConstants c;
  // Corner (1, 0) turned by 45 degrees; the bracket value stretches y
  // only; a bracket above the plane is raised by up to 0.01 x 20 x 0.045.
  const float b = 0.5f * 0.045f;
  ExpectPoint(RadarBracketPoint(c, oVector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 3.0f), 0.707388f * b, -0.706825f * b,
              0.0f, "bracket x corner");
  ExpectPoint(RadarBracketPoint(c, oVector4(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, 1.0f, 3.0f), 0.706825f * 3.0f * b,
              0.707388f * 3.0f * b, 0.0f, "bracket y corner");
  ExpectPoint(RadarBracketPoint(c, oVector4(0.0f, 0.5f, 0.0f, 0.0f), 0.0f, 0.0f, 1.0f), 0.0f,
              0.5f * 0.6f * 0.5f + 0.01f * 20.0f * 0.045f, 0.0f, "raised bracket");

  // An overlay corner turned by time x spin x 10 + angle, scaled by its
  // own overlay scale.
  const float o = 0.5f * 0.075f * 2.0f;
  ExpectPoint(RadarOverlayPoint(c, oVector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f), o, 0.0f, 0.0f,
              "overlay unturned");
  const float quarter = 3.14159265f / 2.0f;
  ExpectPoint(RadarOverlayPoint(c, oVector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 2.0f, quarter / 10.0f, 1.0f, 0.0f),
              0.0f, o, 0.0f, "overlay turned");

  // The mask: two opposite corner brackets, gaps at the edges' middles.
  struct Case {
    float u, v, mask;
  } masks[] = {
      {0.02f, 0.2f, 1.0f},  {0.2f, 0.02f, 1.0f},  {0.98f, 0.8f, 1.0f}, {0.8f, 0.98f, 1.0f},
      {0.02f, 0.8f, 0.0f},  {0.98f, 0.2f, 0.0f},  {0.2f, 0.2f, 0.0f},  {0.02f, 0.47f, 0.0f},
      {0.53f, 0.98f, 0.0f}, {0.075f, 0.3f, 1.0f}, {0.08f, 0.3f, 0.0f},
  };
  for (const Case& t : masks) EXPECT_EQ(RadarBracketMask(t.u, t.v), t.mask) << t.u << ", " << t.v;
}

TEST(RadarEffectStages, PixelColours) {
  RadarEffectConstants c;
  c.luminance = 2.0f;
  // A matrix that swaps red and blue: every pixel stage passes its colour
  // through it and keeps alpha.
  c.colourMatrix[0] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  c.colourMatrix[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  const oVector4 red(1.0f, 0.0f, 0.0f, 0.8f);
  const oVector4 moved = RadarColourTransform(c.colourMatrix, oVector4(0.1f, 0.2f, 0.3f, 0.4f));
  ExpectPoint(moved, 0.3f, 0.2f, 0.1f, "transform");
  EXPECT_EQ(moved.w(), 0.4f);

  struct Case {
    const char* what;
    RadarPixel pixel;
    float blue, alpha;
  } cases[] = {
      // symbol: colour x L x 0.5 x f x w, alpha clamp(a/4 + 0.1 h) x f
      {"symbol", RadarSymbolPixel(c, red, 1.0f, 1.0f, 1.0f), 1.0f, 0.3f},
      {"inner layer", RadarSymbolPixel(c, red, 0.0f, 0.5f, -1.0f), -0.5f, 0.1f},
      // stalk: alpha clamp(0.15 q + 0.275 h a) x a; nothing past 1/15 off the axis
      {"stalk axis", RadarStalkPixel(c, red, 1.0f, 0.5f), 6.0f, (0.15f + 0.275f * 0.8f) * 0.8f},
      {"stalk side", RadarStalkPixel(c, red, 1.0f, 0.55f), 6.0f, (0.25f * 0.15f + 0.275f * 0.8f) * 0.8f},
      {"stalk off", RadarStalkPixel(c, red, 1.0f, 0.6f), 6.0f, 0.0f},
      // thin dashed stalk: dashes of 13 per unit height
      {"dash on", RadarThinStalkPixel(c, oVector4(1.0f, 0.0f, 0.0f, 0.0f), 0.0f, 0.5f, 0.05f, 1.0f), 6.0f, 0.15f},
      {"dash off", RadarThinStalkPixel(c, oVector4(1.0f, 0.0f, 0.0f, 0.0f), 0.0f, 0.5f, 0.0f, 1.0f), 0.0f, 0.15f},
      // silhouette: glow 7.2 at its centre, nothing but the ring outside the disc
      {"silhouette centre", RadarSilhouettePixel(c, red, 0.0f, 1.0f, 0.5f, 0.5f), 14.4f, 0.05f * 0.8f},
      {"silhouette corner", RadarSilhouettePixel(c, red, 1.0f, 0.5f, 0.0f, 0.0f), 0.0f, 0.275f * 0.5f * 0.8f},
      {"player", RadarPlayerPixel(c, red, 1.0f), 6.0f, 0.4f},
      {"bracket", RadarBracketPixel(c, red, 1.0f, 0.02f, 0.2f), 6.0f, 1.0f},
      {"bracket gap", RadarBracketPixel(c, red, 1.0f, 0.2f, 0.2f), 6.0f, 0.0f},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(t.pixel.colour.x(), 0.0f) << t.what;
    EXPECT_NEAR(t.pixel.colour.z(), t.blue, 1e-5f) << t.what;
    EXPECT_NEAR(t.pixel.alpha, t.alpha, 1e-5f) << t.what;
  }

  // The range indicator's own colour (0.78, 0.43, 0), transformed, alpha 1.
  const RadarPixel indicator = RadarRangeIndicatorPixel(c);
  ExpectPoint(indicator.colour, 0.0f, 0.86f, 1.56f, "indicator");
  EXPECT_EQ(indicator.alpha, 1.0f);
}

TEST(RadarEffectStages, PlanePowerOnShakeAndFade) {
  const RadarEffectConstants c;
  const oVector4 v0(0.6f, -0.8f, 0.0f, 0.0f), v1(0.0f, 1.0f, 0.0f, 0.0f);
  // v0 + 0.25 v1 = (0.6, -0.55), normalised.
  const float n = std::sqrt(0.6f * 0.6f + 0.55f * 0.55f);
  struct Case {
    float parameter, fade, dx, dy;
  } cases[] = {
      {0.0f, 1.0f, 0.0f, 0.0f},           {0.03f, 1.0f - 8.77239f * (0.03f - 0.002997f), 0.6f, -0.8f},
      {0.1f, 0.5f, 0.6f / n, -0.55f / n}, {0.25f, 0.5f - 0.5f * (0.25f - 0.209997f) * 11.1111f, 0.6f / n, -0.55f / n},
      {4.5f, 0.0f, 0.6f / n, -0.55f / n}, {4.999f, 0.0f, 0.6f / n, -0.55f / n},  // the initial value, held at 4.5
  };
  for (const Case& t : cases) {
    const RadarPlaneCorner second = RadarPlanePoint(c, 1.0f, -1.0f, 1.0f, v0, v1, t.parameter);
    EXPECT_NEAR(second.fade, t.fade, 1e-4f) << t.parameter;
    EXPECT_NEAR(second.local.x(), 0.5f + t.dx * 0.05f, 1e-5f) << t.parameter;
    EXPECT_NEAR(second.local.y(), 0.001f + t.dy * 0.05f, 1e-5f) << t.parameter;
    EXPECT_EQ(second.local.z(), -0.5f);
    // Only the second plane moves.
    const RadarPlaneCorner first = RadarPlanePoint(c, 1.0f, -1.0f, 0.0f, v0, v1, t.parameter);
    ExpectPoint(first.local, 0.5f, 0.0f, -0.5f, "first plane");
  }
}

TEST(RadarEffectStages, OverlayAndSpherePixels) {
  const RadarEffectConstants c;
  const oVector4 grey(0.5f, 0.5f, 0.5f, 1.0f);
  // The asteroid tile: brightest near the centre, faded out past the edge,
  // the edge coming in as the range grows from 500 m to 800 m.
  struct Asteroid {
    float n, range, colour;
  } tiles[] = {
      {0.5f, 500.0f, 0.5f * 3.0f * (4.0f - 3.0f * (0.5f * 1.33333f - 0.5f * 0.075f))},
      {1.0f, 800.0f, 0.5f * 3.0f * (1.0f - 0.1f / 0.35f)},
      {1.0f, 500.0f, 0.5f * 3.0f},
      {1.25f, 800.0f, 0.0f},
  };
  for (const Asteroid& t : tiles) {
    EXPECT_NEAR(RadarAsteroidOverlayPixel(c, grey, 0.5f, 1.0f, t.n, t.range, 1.0f).colour.y(), t.colour, 1e-4f)
        << t.n << " at " << t.range;
  }
  EXPECT_NEAR(RadarAsteroidOverlayPixel(c, grey, 0.5f, 1.0f, 0.5f, 500.0f, 1.0f).alpha, 0.775f, 1e-6f);
  EXPECT_EQ(RadarAsteroidOverlayPixel(c, grey, 0.005f, 1.0f, 0.5f, 500.0f, 1.0f).alpha, 0.005f);

  // The supercruise icon: 40 for a bright sample, 8 for a dim one.
  const oVector4 white(1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_NEAR(RadarSupercruiseOverlayPixel(c, grey, 1.0f, 0.0f, white).colour.x(), 1.44f * 40.0f * 0.25f, 1e-4f);
  EXPECT_NEAR(RadarSupercruiseOverlayPixel(c, oVector4(0.3f, 0.3f, 0.3f, 1.0f), 1.0f, 0.0f, white).colour.x(),
              0.64f * 8.0f * 0.25f, 1e-4f);

  // A sphere above the plane: lit at the rim facing its centre's
  // direction, fading away from the plane, nothing outside the disc.
  const oVector4 p(0.0f, 1.0f, 0.0f, 0.0f), centre(0.0f, 0.3f, 0.0f, 1.0f);
  const oVector4 lines(1.0f, 1.0f, 1.0f, 1.0f), colour(1.0f, 1.0f, 1.0f, 0.8f);
  struct Sphere {
    const char* what;
    oVector4 fragment;
    float colour;
  } spheres[] = {
      {"below the centre", oVector4(0.0f, 0.0f, 0.0f, 1.0f), 0.88f * 4.0f},
      {"higher up", oVector4(0.0f, 0.02f, 0.0f, 1.0f), 0.88f * 4.0f * 0.5f},
      {"beside the centre", oVector4(0.1f, 0.3f, 0.0f, 1.0f), 0.0f},
      {"outside the disc", oVector4(0.4f, 0.0f, 0.0f, 1.0f), 0.0f},
  };
  for (const Sphere& t : spheres) {
    const RadarPixel pixel = RadarSpherePixel(c, t.fragment, centre, p, lines, colour);
    EXPECT_NEAR(pixel.colour.x(), t.colour, 1e-5f) << t.what;
    EXPECT_NEAR(pixel.alpha, 0.2f, 1e-6f) << t.what;
  }
}

TEST(RadarEffectStages, PlaneGlitchTiles) {
  // With n = 0 every hash inside the grid is 0: at threshold 0.5 nothing
  // moves; at threshold 0 every inner tile steps back one tenth on both
  // axes, and the first column (whose first hash divides 0 by 0) only in v.
  for (float u : {0.15f, 0.55f, 0.95f}) {
    const RadarPlaneGlitch still = RadarPlaneGlitchAt(u, 0.45f, 0.0f, 0.5f);
    EXPECT_EQ(still.du, 0.0f);
    EXPECT_EQ(still.dv, 0.0f);
    EXPECT_FALSE(still.clearAlpha);
    const RadarPlaneGlitch moved = RadarPlaneGlitchAt(u, 0.45f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(moved.du, -0.1f) << u;
    EXPECT_FLOAT_EQ(moved.dv, -0.1f) << u;
  }
  const RadarPlaneGlitch column = RadarPlaneGlitchAt(0.05f, 0.45f, 0.0f, 0.0f);
  EXPECT_EQ(column.du, 0.0f);
  EXPECT_FLOAT_EQ(column.dv, -0.1f);

  // Over the grid: a tile moves as a whole, a cleared tile is still and a
  // neighbour moves into it (at the border one of the tiles beyond, which
  // have their hashes too); close to 1 hardly any tile moves.
  for (float threshold : {0.3f, 0.6f, 0.999999f}) {
    int moving = 0, cleared = 0;
    for (int i = 0; i < 10; ++i) {
      for (int j = 0; j < 10; ++j) {
        const RadarPlaneGlitch a = RadarPlaneGlitchAt(i * 0.1f + 0.02f, j * 0.1f + 0.02f, 0.123f, threshold);
        const RadarPlaneGlitch b = RadarPlaneGlitchAt(i * 0.1f + 0.08f, j * 0.1f + 0.07f, 0.123f, threshold);
        EXPECT_EQ(a.du, b.du);
        EXPECT_EQ(a.dv, b.dv);
        EXPECT_EQ(a.clearAlpha, b.clearAlpha);
        const bool moves = std::fabs(a.du) >= 0.1f || std::fabs(a.dv) >= 0.1f;
        moving += moves ? 1 : 0;
        if (!a.clearAlpha) continue;
        ++cleared;
        EXPECT_FALSE(moves);
        const auto at = [&](float du, float dv) {
          return RadarPlaneGlitchAt(i * 0.1f + 0.05f + du, j * 0.1f + 0.05f + dv, 0.123f, threshold);
        };
        const RadarPlaneGlitch up = at(0.0f, 0.1f), left = at(-0.1f, 0.0f), right = at(0.1f, 0.0f),
                               down = at(0.0f, -0.1f);
        const bool into =
            (up.dv < -0.09f && std::fabs(up.du) < 0.01f) || (left.du > 0.09f && std::fabs(left.dv) < 0.01f) ||
            (right.du < -0.09f && std::fabs(right.dv) < 0.01f) || (down.dv > 0.09f && std::fabs(down.du) < 0.01f);
        EXPECT_TRUE(into) << i << ", " << j;
      }
    }
    if (threshold < 0.5f) {
      EXPECT_GT(moving, 10) << threshold;
      EXPECT_GT(cleared, 0) << threshold;
    }
    if (threshold > 0.99f) {
      EXPECT_LE(moving, 2);
      EXPECT_EQ(cleared, 0);
    }
  }
}

TEST(RadarEffectStages, PlanePixel) {
  const RadarEffectConstants c;
  const oVector4 white(1.0f, 1.0f, 1.0f, 1.0f), seen(0.9f, 0.9f, 0.9f, 1.0f);
  const float tint[3] = {6.15f, 4.19f, 1.68f};
  RadarPlaneValues none;
  RadarPlaneValues jammed;
  jammed.ecmAlpha = 0.5f;
  jammed.ecmRange = 1.0f;
  RadarPlaneValues sphere;
  sphere.sphereRadius = 1.0f;
  sphere.sphereColour = oVector4(0.01f, 0.02f, 0.0f, 0.0f);
  struct Case {
    const char* what;
    const RadarPlaneValues& values;
    float u, time, index, fade;
    oVector4 alphaSample;
    float r, g, b, alpha;
    bool alphaCleared = false;
  } cases[] = {
      // At the centre at time 0 the ring is three steps away: pulse 0.2,
      // held at 0.25; the first plane loses its red at fade 1.
      {"centre", none, 0.5f, 0.0f, 0.0f, 1.0f, seen, 0.0f, 0.25f * tint[1], 0.25f * tint[2], 0.225f},
      {"centre, first plane at fade 0", none, 0.5f, 0.0f, 0.0f, 0.0f, seen, 0.25f * tint[0], 0.25f * tint[1],
       0.25f * tint[2], 0.225f},
      // At 0.3 s the ring is on the centre's step: pulse 0.5.
      {"ring", none, 0.5f, 0.3f, 0.0f, 0.0f, seen, 0.5f * tint[0], 0.5f * tint[1], 0.5f * tint[2], 0.45f},
      {"second plane", none, 0.5f, 0.0f, 1.0f, 0.5f, seen, 2.5f * 0.25f * tint[0], 0.0f, 0.0f, 0.1125f},
      {"alpha sample off", none, 0.5f, 0.0f, 0.0f, 0.0f, oVector4(0.005f, 0.6f, 0.6f, 1.0f), 0.0f, 0.0f, 0.0f,
       0.25f * 1.205f / 3.0f},
      // Jammed: the tint 0.21 x (0, 17.5, 40) and the pulse halved.
      {"jammed", jammed, 0.5f, 0.3f, 0.0f, 0.0f, seen, 0.25f * tint[0], (1.0f + 3.675f) * 0.25f * tint[1],
       (1.0f + 8.4f) * 0.25f * tint[2], 0.225f},
      // Outside the radar's radius neither the pulse nor its tint.
      {"outside", none, 0.9f, 0.0f, 0.0f, 0.0f, seen, 1.0f, 1.0f, 1.0f, 0.9f},
      {"sphere", sphere, 0.5f, 0.0f, 0.0f, 0.0f, seen, 1.001f, 2.002f, 0.0f, 0.228f},
      // A still tile a neighbour moves into loses its alpha, not its colour.
      {"alpha cleared", none, 0.9f, 0.0f, 0.0f, 0.0f, seen, 1.0f, 1.0f, 1.0f, 0.0f, true},
  };
  for (const Case& t : cases) {
    const RadarPixel pixel =
        RadarPlanePixel(c, t.values, t.u, 0.5f, white, t.alphaSample, t.time, t.index, t.fade, t.alphaCleared);
    EXPECT_NEAR(pixel.colour.x(), t.r, 1e-4f) << t.what;
    EXPECT_NEAR(pixel.colour.y(), t.g, 1e-4f) << t.what;
    EXPECT_NEAR(pixel.colour.z(), t.b, 1e-4f) << t.what;
    EXPECT_NEAR(pixel.alpha, t.alpha, 1e-5f) << t.what;
  }
}

TEST(RadarEffectStages, LocalToClip) {
  RadarEffectConstants c;
  c.worldMatrix.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  c.viewProjection.rows[0] = oVector4(2.0f, 0.0f, 0.0f, 0.0f);
  c.viewProjection.rows[2] = oVector4(0.0f, 0.0f, 0.5f, 1.0f);  // w from z
  const oVector4 clip = RadarLocalToClip(c, oVector4(1.0f, 1.0f, 1.0f, 0.0f));
  EXPECT_EQ(clip.x(), 4.0f);
  EXPECT_EQ(clip.y(), 3.0f);
  EXPECT_EQ(clip.z(), 2.0f);
  EXPECT_EQ(clip.w(), 5.0f);
}

}  // namespace
