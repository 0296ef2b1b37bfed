#include "engine/ui/ui_transitions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kB = 3.0, kC = 10.0, kD = 2.0;

TEST(UITransitions, EveryEntryStartsAtBAndEndsAtBPlusC) {
  for (uint32_t i = 0; i < kUITransitionCount; ++i) {
    SCOPED_TRACE(i);
    const UITransition f = UITransitionAt(i);
    ASSERT_NE(f, nullptr);
    // The exponential entries (21-24) meet their ends within 0.001 c.
    const double slack = i >= 21 && i <= 24 ? 0.001 * kC : 1e-9;
    EXPECT_NEAR(f(0, kB, kC, kD), kB, slack);
    EXPECT_NEAR(f(kD, kB, kC, kD), kB + kC, slack);
    // A falling change ends where it should too.
    EXPECT_NEAR(f(kD, kB, -kC, kD), kB - kC, slack);
  }
  EXPECT_EQ(UITransitionAt(kUITransitionCount), nullptr);
}

TEST(UITransitions, HalfwayValuesOfTheFamilies) {
  const struct {
    uint32_t index;
    double t;
    double expected;  // as a fraction of c past b
  } cases[] = {
      {0, kD / 2, 0.5},                  // linear
      {1, kD / 2, -0.0876975},           // back in dips below the start
      {3, kD / 2, 0.5},                  // back in-out is symmetric
      {6, kD / 2, 0.765625},             // bounce out, second arc
      {7, kD / 2, 0.5},                  // bounce in-out
      {9, kD / 2, 1 - std::sqrt(0.75)},  // circular in
      {14, kD / 2, 0.875},               // cubic out
      {15, kD / 2, 0.5},                 // cubic in-out
      {18, 0.3, 1 + std::pow(2.0, -1.5) * std::sin((0.3 - 0.15) * 2 * 3.14159265358979323846 / 0.6)},  // elastic out
      {22, kD / 2, 1.001 * (1 - std::pow(2.0, -5))},           // exponential out
      {25, kD / 2, 0.25},                                      // quadratic in
      {27, kD / 2, 0.5},                                       // quadratic in-out
      {29, kD / 2, 0.0625},                                    // quartic in
      {34, kD / 2, 0.96875},                                   // quintic out
      {37, kD / 2, 1 - std::cos(3.14159265358979323846 / 4)},  // sine in
      {39, kD / 2, 0.5},                                       // sine in-out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_NEAR(UITransitionAt(c.index)(c.t, kB, kC, kD), kB + c.expected * kC, 1e-6);
  }
}

TEST(UITransitions, OutInEntriesRunTheOutHalfThenTheInHalf) {
  // Sine out-in at d/4 is sine out at (d/2, b, c/2, d).
  EXPECT_NEAR(UITransitionAt(40)(kD / 4, kB, kC, kD), UITransitionAt(38)(kD / 2, kB, kC / 2, kD), 1e-12);
  for (uint32_t family = 0; family < 10; ++family) {
    SCOPED_TRACE(family);
    const uint32_t in = 1 + family * 4, out = in + 1, outIn = in + 3;
    for (const double t : {0.3, 0.7, 1.2, 1.9}) {
      const double expected = t < kD / 2 ? UITransitionAt(out)(2 * t, kB, kC / 2, kD)
                                         : UITransitionAt(in)(2 * t - kD, kB + kC / 2, kC / 2, kD);
      EXPECT_NEAR(UITransitionAt(outIn)(t, kB, kC, kD), expected, 1e-12) << t;
    }
    // Halfway it stands at the middle (the exponential pair within 0.001 c).
    EXPECT_NEAR(UITransitionAt(outIn)(kD / 2, kB, kC, kD), kB + kC / 2, 0.001 * kC);
  }
}

}  // namespace
