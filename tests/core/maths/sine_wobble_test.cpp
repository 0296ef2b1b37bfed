// The sine-sum wobble: per-lane time and scale, the first-lane form, the
// bound of the sum of the amplitudes, wobbles without waves, and the
// polynomial sum against the library sine.
#include "src/core/maths/sine_wobble.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float Lane(oVector4 v, int lane) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  return lanes[lane];
}

TEST(SineWobble, EachLaneRunsOnItsOwnTimeAndScale) {
  SineWobble wobble;
  const float frequencies[] = {1.0f, 2.0f};
  const float amplitudes[] = {2.0f, 0.5f};
  ASSERT_TRUE(wobble.Set(oVector4(1.0f, 2.0f, 1.0f, 0.5f), frequencies, amplitudes, 2));
  wobble.SetTime(oVector4(0.25f, 0.25f, 0.0f, 0.5f));
  const oVector4 value = wobble.Evaluate();
  struct Case {
    int lane;
    float expected;  // 2 sin(2 pi t s) + 0.5 sin(4 pi t s)
  };
  const Case cases[] = {
      {0, 2.0f},                                                                // quarter turn, half turn
      {1, 2.0f * std::sin(3.14159265f) + 0.5f * std::sin(2.0f * 3.14159265f)},  // scale 2
      {2, 0.0f},                                                                // time 0
      {3, 2.0f * std::sin(0.5f * 3.14159265f) + 0.5f * std::sin(3.14159265f)},  // scale 0.5
  };
  for (const Case& c : cases) EXPECT_NEAR(Lane(value, c.lane), c.expected, 1e-5f) << c.lane;

  // The first-lane form: the same first lane, nothing elsewhere.
  const oVector4 first = wobble.EvaluateFirstLane();
  EXPECT_NEAR(first.x(), Lane(value, 0), 1e-6f);
  for (int lane = 1; lane < 4; ++lane) EXPECT_EQ(Lane(first, lane), 0.0f);

  // The other argument order sets the same wobble.
  SineWobble same;
  ASSERT_TRUE(same.Set(frequencies, amplitudes, 2, oVector4(1.0f, 2.0f, 1.0f, 0.5f)));
  same.SetTime(oVector4(0.25f, 0.25f, 0.0f, 0.5f));
  EXPECT_EQ(same.Evaluate().x(), value.x());
}

TEST(SineWobble, NineWavesStayWithinTheSumOfTheirAmplitudes) {
  const float frequencies[] = {0.44f, 1.0f, 2.56f, 1.465f, 1.91f, 3.11f, 5.23f, 7.34f, 10.0f};
  const float amplitudes[] = {0.1f, 0.2f, 0.4f, 0.6f, 1.0f, 0.6f, 0.4f, 0.2f, 0.1f};
  SineWobble wobble;
  ASSERT_TRUE(wobble.Set(oVector4(1.0f, 0.99f, 1.01f, 1.0f), frequencies, amplitudes, 9));
  EXPECT_EQ(wobble.WaveCount(), 9u);
  wobble.SetTime(oVector4(3.0f, 17.0f, 42.0f, 0.0f));
  float most = 0.0f;
  for (int step = 0; step < 6000; ++step) {
    wobble.Advance(0.01f);
    const oVector4 value = wobble.Evaluate();
    for (int lane = 0; lane < 3; ++lane) most = std::max(most, std::fabs(Lane(value, lane)));
  }
  EXPECT_LE(most, 3.6f + 1e-4f);
  EXPECT_GT(most, 1.0f);  // it does wobble
  EXPECT_NEAR(wobble.Time().x(), 63.0f, 1e-2f);
  EXPECT_NEAR(Lane(wobble.Time(), 2), 102.0f, 1e-2f);
}

TEST(SineWobble, WithoutWavesItIsStill) {
  SineWobble wobble;
  const float one[] = {1.0f};
  ASSERT_TRUE(wobble.Set(oVector4::Splat(1.0f), one, one, 1));
  ASSERT_TRUE(wobble.Set(oVector4::Splat(1.0f), nullptr, one, 1));  // a missing list: no waves
  EXPECT_EQ(wobble.WaveCount(), 0u);
  wobble.SetTime(oVector4::Splat(0.3f));
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(Lane(wobble.Evaluate(), lane), 0.0f);
  EXPECT_EQ(wobble.EvaluateFirstLane().x(), 0.0f);
}

// The lanes go through the polynomial sine: within a few units in the last
// place of the library sine's sum while a lane's arguments lie in its
// range, and the library sine's very sum in a lane whose arguments leave it;
// the two-lane form gives Evaluate's first two lanes bit for bit, for odd
// and even wave counts.
TEST(SineWobble, ThePolynomialSumKeepsToTheLibrarySine) {
  const float nine[] = {0.44f, 1.0f, 2.56f, 1.465f, 1.91f, 3.11f, 5.23f, 7.34f, 10.0f};
  const float five[] = {0.14f, 0.385f, 0.83f, 1.165f, 1.31f};
  const float amplitudes[] = {0.1f, 0.2f, 0.4f, 0.6f, 1.0f, 0.6f, 0.4f, 0.2f, 0.1f};
  struct Case {
    const float* frequencies;
    uint32_t count;
    oVector4 scale;
    oVector4 time;
    int exactLane;  // the lane whose arguments all leave the range (-1: none)
  };
  const Case cases[] = {
      {nine, 9, oVector4(1.0f, 0.99f, 1.01f, 1.0f), oVector4(3.0f, 17.0f, 42.0f, 0.0f), -1},
      {nine, 4, oVector4(1.0f, -1.0f, 0.5f, 2.0f), oVector4(-12.5f, 0.001f, 99.0f, 120.0f), -1},
      {five, 5, oVector4(0.01f, 0.011f, 0.0095f, 0.0f), oVector4(999.0f, 0.5f, 512.0f, 7.0f), -1},
      {five, 5, oVector4(0.9f, 1.1f, 1.0f, 1.0f), oVector4(800.0f, 640.0f, 0.0f, 1.0f), -1},
      {five, 5, oVector4(1.0f, 1.0f, 1.0f, 1.0f), oVector4(10000.0f, 1.0f, 2.0f, 3.0f), 0},
      {five, 2, oVector4(1.0f, 1.0f, 1.0f, 1.0f), oVector4(5.0f, -20000.0f, 2.0f, 3.0f), 1},
  };
  for (const Case& c : cases) {
    SineWobble wobble;
    ASSERT_TRUE(wobble.Set(c.scale, c.frequencies, amplitudes, c.count));
    wobble.SetTime(c.time);
    for (int step = 0; step < 200; ++step) {
      const oVector4 value = wobble.Evaluate();
      const oVector4 two = wobble.EvaluateFirstTwoLanes();
      for (int lane = 0; lane < 4; ++lane) {
        const float phase = 6.2831855f * Lane(wobble.Time(), lane) * Lane(c.scale, lane);
        float expected = 0.0f;
        for (uint32_t i = 0; i < c.count; ++i) expected += amplitudes[i] * std::sin(phase * c.frequencies[i]);
        if (lane == c.exactLane) {
          ASSERT_EQ(Lane(value, lane), expected) << lane << " at " << step;
        } else {
          ASSERT_NEAR(Lane(value, lane), expected, 1e-6f) << lane << " at " << step;
        }
        if (lane < 2) {
          ASSERT_EQ(Lane(two, lane), Lane(value, lane)) << lane << " at " << step;
        } else {
          ASSERT_EQ(Lane(two, lane), 0.0f) << lane;
        }
      }
      wobble.Advance(0.37f);
    }
  }
}

}  // namespace
