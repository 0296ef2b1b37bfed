// Station orbit radii: the 32-bit and the word-by-word draws, clamping into
// the zone, and the same radius for the same site.
#include <gtest/gtest.h>

#include <algorithm>

#include "galaxy/model/fixed_point.h"
#include "galaxy/stargen/orbit_elements.h"
#include "galaxy/stargen/station_orbit.h"

namespace station_orbit_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }
WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

TEST(StationOrbitRadius, ThirtyTwoBitZoneDrawsOnce) {
  for (uint64_t seed : {uint64_t(0), uint64_t(1), uint64_t(0xABCDEF0123ull), ~uint64_t(0)}) {
    const WideFloat inner = W(1.0e8);
    const WideFloat outer = W(3.0e8);
    const double r = D(StationOrbitRadius(seed, inner, outer));
    const uint32_t lo = static_cast<uint32_t>(inner.ToInt());
    const uint32_t hi = static_cast<uint32_t>(outer.ToInt());
    uint32_t state = WangHashSeed(seed);
    const uint32_t x = MinstdNext(state);
    EXPECT_NEAR(r, double(lo + x % (hi - lo)), 64.0) << seed;
    EXPECT_GE(r, 1.0e8 * (1 - 1e-6));
    EXPECT_LT(r, 3.0e8);
    EXPECT_EQ(D(StationOrbitRadius(seed, inner, outer)), r) << "same seed, same radius";
  }
  // Equal bounds: lo + x, as the range draw has it.
  uint32_t state = WangHashSeed(5);
  const uint32_t x = MinstdNext(state);
  EXPECT_NEAR(D(StationOrbitRadius(5, W(1e6), W(1e6))), 1e6 + double(x), 512.0);
}

TEST(StationOrbitRadius, WideZoneDrawsWordByWordAndStaysInside) {
  int differ = 0;
  double previous = 0;
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    const WideFloat inner = W(1.0e9);
    const WideFloat outer = W(5.0e9);
    const double r = D(StationOrbitRadius(seed, inner, outer));
    EXPECT_GE(r, 1.0e9 * (1 - 1e-6)) << seed;
    EXPECT_LE(r, 5.0e9 * (1 + 1e-6)) << seed;
    // Two draws: low word in [inner low, 2^32 - 1) (outer's low word is
    // smaller), high word in [0, 1).
    uint32_t state = WangHashSeed(seed);
    const uint64_t innerBits = uint64_t(inner.ToInt64());
    const uint64_t outerBits = uint64_t(outer.ToInt64());
    const uint32_t low = MinstdUniformInt(&state, uint32_t(innerBits), 0xFFFFFFFFu);
    const uint32_t high = MinstdUniformInt(&state, 0, 1);
    uint64_t expected = (uint64_t(high) << 32) | low;
    expected = std::min(std::max(expected, innerBits), outerBits);
    EXPECT_NEAR(r, double(expected), 1024.0) << seed;
    differ += r != previous;
    previous = r;
  }
  EXPECT_GT(differ, 100);
}

TEST(StationOrbitRadius, EqualHighWordsDrawOnlyTheLowWord) {
  // 5e9 and 6e9 share the high word 1.
  const WideFloat inner = W(5.0e9);
  const WideFloat outer = W(6.0e9);
  const uint64_t innerBits = uint64_t(inner.ToInt64());
  const uint64_t outerBits = uint64_t(outer.ToInt64());
  ASSERT_EQ(innerBits >> 32, outerBits >> 32);
  uint32_t state = WangHashSeed(42);
  const uint32_t low = MinstdUniformInt(&state, uint32_t(innerBits), uint32_t(outerBits));
  const double r = D(StationOrbitRadius(42, inner, outer));
  EXPECT_NEAR(r, double((innerBits >> 32 << 32) | low), 1024.0);
}

}  // namespace station_orbit_test
