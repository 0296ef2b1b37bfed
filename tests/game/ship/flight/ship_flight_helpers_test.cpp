// The ship components' shared helpers: the power curve through its three
// points and past its ends, the spline through its middle points, and the
// class keys under which object templates find the ship component types
// named by text (the types whose key is not their name's carry it as a
// constant).
#include "game/ship/flight/ship_flight_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "src/core/app/factory_registry.h"

namespace {

TEST(PowerCurve3, PassesThroughItsPointsAndHoldsItsEnds) {
  // The curve of (0, 1), (0.5, 0.25), (1, 0): exponent ln(0.25) / ln(0.5) = 2.
  struct Case {
    float x0, x1, x2, a, b, c, x, expected;
  };
  const Case cases[] = {
      {0.0f, 0.5f, 1.0f, 0.0f, 0.25f, 1.0f, 0.0f, 1.0f},   // (x0, c)
      {0.0f, 0.5f, 1.0f, 0.0f, 0.25f, 1.0f, 0.5f, 0.25f},  // (x1, b)
      {0.0f, 0.5f, 1.0f, 0.0f, 0.25f, 1.0f, 1.0f, 0.0f},   // (x2, a)
      {0.0f, 0.5f, 1.0f, 0.0f, 0.25f, 1.0f, 0.75f, 0.0625f},
      {0.0f, 0.5f, 1.0f, 0.0f, 0.25f, 1.0f, -3.0f, 1.0f},    // clamped below x0
      {0.0f, 0.5f, 1.0f, 0.0f, 0.25f, 1.0f, 7.0f, 0.0f},     // clamped above x2
      {10.0f, 20.0f, 30.0f, 2.0f, 5.0f, 8.0f, 20.0f, 5.0f},  // a shifted range
      {0.0f, 0.0f, 1.0f, 0.0f, 0.25f, 1.0f, 0.5f, 1.0f},     // middle at 0: 1
      {0.0f, -1.0f, 1.0f, 0.0f, 0.25f, 1.0f, 0.5f, 1.0f},    // middle below 0: 1
      {0.0f, 1.0f, 1.0f, 0.0f, 0.9f, 1.0f, 0.25f, 0.75f},    // middle at the end: straight line
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ShipFlight::PowerCurve3(c.x0, c.x1, c.x2, c.a, c.b, c.c, c.x), c.expected, 1e-5f)
        << "x1 " << c.x1 << " at " << c.x;
  }
}

TEST(CatmullRom, RunsFromTheSecondPointToTheThirdOnEveryLane) {
  const oVector4 p0(0.0f, 0.0f, 0.0f, 0.0f);
  const oVector4 p1(1.0f, 10.0f, -1.0f, 2.0f);
  const oVector4 p2(2.0f, 20.0f, -2.0f, 4.0f);
  const oVector4 p3(3.0f, 30.0f, -3.0f, 6.0f);
  // t from the first lane only: the other lanes of t are noise.
  const oVector4 start = ShipFlight::CatmullRom(p0, p1, p2, p3, oVector4(0.0f, 9.0f, 9.0f, 9.0f));
  const oVector4 end = ShipFlight::CatmullRom(p0, p1, p2, p3, oVector4(1.0f, 9.0f, 9.0f, 9.0f));
  const oVector4 middle = ShipFlight::CatmullRom(p0, p1, p2, p3, oVector4(0.5f, -9.0f, 9.0f, 9.0f));
  alignas(16) float s[4], e[4], m[4];
  _mm_store_ps(s, start);
  _mm_store_ps(e, end);
  _mm_store_ps(m, middle);
  const float first[4] = {1.0f, 10.0f, -1.0f, 2.0f};
  const float last[4] = {2.0f, 20.0f, -2.0f, 4.0f};
  for (int lane = 0; lane < 4; ++lane) {
    EXPECT_NEAR(s[lane], first[lane], 1e-5f) << lane;
    EXPECT_NEAR(e[lane], last[lane], 1e-5f) << lane;
    // Evenly spaced points on a line: the middle of the segment.
    EXPECT_NEAR(m[lane], 0.5f * (first[lane] + last[lane]), 1e-4f) << lane;
  }
  // A bump (0, 0, 1, 0): every power of t counts, 0.5 (0.5 + 4 / 4 - 3 / 8).
  const oVector4 bent = ShipFlight::CatmullRom(oVector4::Zero(), oVector4::Zero(), oVector4::Splat(1.0f),
                                               oVector4::Zero(), oVector4::Splat(0.5f));
  EXPECT_NEAR(bent.x(), 0.5625f, 1e-5f);
}

TEST(ShipClassKeys, TemplatesNameTheTypesByTheirLowerCasedNames) {
  struct Case {
    const char* name;
    uint32_t key;
  };
  const Case cases[] = {
      {"ShipControl", 0x6BEBD8DAu},
      {"ShipPhysicsComponent", 0x37D34E8Fu},
      {"ShipMassComponent", 0xAAB9E340u},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassKeyOf(c.name), c.key) << c.name;
}

}  // namespace
