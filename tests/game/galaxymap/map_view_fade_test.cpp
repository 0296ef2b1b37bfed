// The map's fade volume: radii and scales from the radius and blend, the
// marker region and the fade of a point.
#include "game/galaxymap/map_view_fade.h"

#include <gtest/gtest.h>

namespace {

MapViewFade Fade(float radius, float blend, oVector4 eye = oVector4(0.0f, 0.0f, -1000.0f, 0.0f)) {
  MapViewFade fade;
  fade.Set(oVector4::Zero(), eye, oVector4::Zero(), oVector4(radius, 7.0f, 8.0f, 9.0f), oVector4(blend, 0, 0, 0));
  return fade;
}

TEST(MapViewFade, RadiiAndScalesFollowTheBlend) {
  struct Case {
    float radius, blend;
    bool enabled;
    float inside, inner, outer, fadeY;
  } cases[] = {
      {30.0f, 0.0f, true, 19.999998f, 19.999998f, 23.0f, 6.0f},
      {30.0f, 0.98f, true, 19.999998f, 29.8f, 32.8f, 1.0999999f},
      {30.0f, 0.99f, false, 19.999998f, 29.9f, 32.9f, 1.05f},  // radii still set
      {30.0f, 1.0f, false, 19.999998f, 30.0f, 33.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const MapViewFade fade = Fade(c.radius, c.blend);
    EXPECT_EQ(fade.enabled != 0, c.enabled) << c.blend;
    EXPECT_FLOAT_EQ(fade.insideRadius.x(), c.inside) << c.blend;
    EXPECT_FLOAT_EQ(fade.innerRadius.x(), c.inner) << c.blend;
    EXPECT_FLOAT_EQ(fade.outerRadius.x(), c.outer) << c.blend;
    EXPECT_EQ(fade.fadeScale.x(), 1.0f);
    EXPECT_FLOAT_EQ(fade.fadeScale.y(), c.fadeY) << c.blend;
    EXPECT_EQ(fade.fadeScale.z(), 1.0f);
    EXPECT_EQ(fade.insideScale.y(), 6.0f);  // whatever the blend
    EXPECT_EQ(fade.nearOuterRadius.x(), 3.0f);
    EXPECT_EQ(fade.nearInnerRadius.x(), 1.5f);
    EXPECT_EQ(fade.outerRadius.y(), 7.0f);  // lanes 1-3 kept from the radius value
    EXPECT_EQ(fade.insideRadius.w(), 9.0f);
  }
  // Exact f32 results the drawing relies on.
  EXPECT_EQ(Fade(30.0f, 0.0f).insideRadius.x(), 19.999998f);
  EXPECT_EQ(Fade(30.0f, 0.0f).outerRadius.x(), 23.0f);
  EXPECT_EQ(Fade(30.0f, 0.98f).fadeScale.y(), 1.0999999f);
}

TEST(MapViewFade, TheMarkerRegionIsSixTimesFlatterAcrossThePlane) {
  const MapViewFade fade = Fade(30.0f, 0.0f);
  EXPECT_TRUE(fade.InMarkerRegion(oVector4(0.0f, 3.0f, 0.0f, 0.0f)));  // scaled to 18
  EXPECT_TRUE(fade.InMarkerRegion(oVector4(0.0f, -3.0f, 0.0f, 0.0f)));
  EXPECT_FALSE(fade.InMarkerRegion(oVector4(0.0f, 3.5f, 0.0f, 0.0f)));  // scaled to 21
  EXPECT_TRUE(fade.InMarkerRegion(oVector4(19.0f, 0.0f, 0.0f, 0.0f)));
  EXPECT_FALSE(fade.InMarkerRegion(oVector4(20.0f, 0.0f, 0.0f, 0.0f)));
  // The flag does not matter to the marker region.
  EXPECT_FALSE(Fade(30.0f, 0.995f).InMarkerRegion(oVector4(0.0f, 3.5f, 0.0f, 0.0f)));
}

TEST(MapViewFade, PointsFadeOutBeyondTheEllipsoidAndNearTheEye) {
  const oVector4 eye(0.0f, 0.0f, -1000.0f, 0.0f);
  const MapViewFade fade = Fade(30.0f, 0.0f, eye);  // inner 20, outer 23
  struct Case {
    oVector4 point;
    float factor;
  } cases[] = {
      {oVector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f},
      {oVector4(21.5f, 0.0f, 0.0f, 0.0f), 0.5f},         // halfway from 20 to 23
      {oVector4(0.0f, 21.5f / 6.0f, 0.0f, 0.0f), 0.5f},  // the same, across the plane
      {oVector4(24.0f, 0.0f, 0.0f, 0.0f), 0.0f},
      {oVector4(0.0f, 0.0f, -997.75f, 0.0f), 0.0f},  // beyond the ellipsoid too
  };
  for (const Case& c : cases) EXPECT_NEAR(fade.FadeFactor(c.point), c.factor, 1e-5f);

  // Near the eye, inside the ellipsoid: 3 LY and more shows, 1.5 or less
  // hides, linear between; the offset moves points before the distance.
  const oVector4 near(0.0f, 0.0f, 10.0f, 0.0f);
  MapViewFade close;
  close.Set(oVector4::Zero(), near, oVector4::Zero(), oVector4(30.0f, 0, 0, 0), oVector4::Zero());
  EXPECT_EQ(close.FadeFactor(oVector4(0.0f, 0.0f, 6.0f, 0.0f)), 1.0f);
  EXPECT_NEAR(close.FadeFactor(oVector4(0.0f, 0.0f, 7.75f, 0.0f)), 0.5f, 1e-5f);
  EXPECT_EQ(close.FadeFactor(oVector4(0.0f, 0.0f, 8.5f, 0.0f)), 0.0f);
  close.Set(oVector4(0.0f, 0.0f, 2.25f, 0.0f), near, oVector4::Zero(), oVector4(30.0f, 0, 0, 0), oVector4::Zero());
  EXPECT_NEAR(close.FadeFactor(oVector4(0.0f, 0.0f, 5.5f, 0.0f)), 0.5f, 1e-5f);

  // Disabled: only the eye fade applies.
  EXPECT_EQ(Fade(30.0f, 0.99f, eye).FadeFactor(oVector4(500.0f, 0.0f, 0.0f, 0.0f)), 1.0f);
}

}  // namespace
