// The scanners' rules: the body scanner's rate over distance, the discovery
// charge with its pulse, early release and cooldown, and passive discovery
// after a delay.
#include "game/galaxyserver/survey_scanner_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(BodyScanRules, RateFallsWithDistanceBetweenInnerAndOuterWithAFloor) {
  // Radius 1000 m, range factor 2, inner factor 0.5, minimum range 500 m.
  const BodyScanRange range = BodyScanRules::Range(1000.0f, 2.0f, 0.5f, 500.0f);
  EXPECT_FLOAT_EQ(range.outer, 2000.0f);
  EXPECT_FLOAT_EQ(range.inner, 1000.0f);
  const struct {
    float distance;
    float rate;
  } cases[] = {{1000.0f, 0.5f}, {1900.0f, 0.3f}, {10.0f, 0.5f}, {1200.0f, 0.4f}, {5000.0f, 0.3f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_FLOAT_EQ(BodyScanRules::Rate(c.distance, range), c.rate);
  }
  // A small body: the minimum range is the outer range.
  EXPECT_FLOAT_EQ(BodyScanRules::Range(100.0f, 2.0f, 0.5f, 500.0f).outer, 500.0f);
  EXPECT_FLOAT_EQ(BodyScanRules::Rate(1.0f, BodyScanRange{}), BodyScanRules::kMinimumRate);
}

TEST(DiscoveryCharge, ChargesFiresCoolsDownAndResetsOnEarlyRelease) {
  DiscoveryCharge scanner(1.0f, 2.0f);
  EXPECT_EQ(scanner.GetState(), DiscoveryCharge::kIdle);
  DiscoveryCharge::Frame f = scanner.Step(0.5f, true);
  EXPECT_TRUE(f.charging);
  EXPECT_FLOAT_EQ(f.fraction, 0.5f);
  EXPECT_EQ(scanner.GetState(), DiscoveryCharge::kCharging);
  // Released before the charge time: the charge is dropped, nothing fires.
  f = scanner.Step(0.1f, false);
  EXPECT_TRUE(f.releasedEarly);
  EXPECT_FALSE(f.fired);
  EXPECT_FLOAT_EQ(scanner.Fraction(), 0.0f);

  scanner.Step(0.6f, true);
  f = scanner.Step(0.6f, true);
  EXPECT_TRUE(f.fired);
  EXPECT_FALSE(f.charging);
  EXPECT_EQ(scanner.GetState(), DiscoveryCharge::kCoolingDown);
  EXPECT_FLOAT_EQ(scanner.Fraction(), 1.0f);
  // Cooling down: the trigger does not charge.
  f = scanner.Step(1.5f, true);
  EXPECT_TRUE(f.coolingDown);
  EXPECT_FALSE(f.charging);
  scanner.Step(0.6f, true);  // the last of the cooldown
  EXPECT_EQ(scanner.GetState(), DiscoveryCharge::kIdle);
  f = scanner.Step(0.25f, true);
  EXPECT_TRUE(f.charging);
  EXPECT_FLOAT_EQ(f.fraction, 0.25f);
}

TEST(PassiveDiscovery, BodiesInRangeAreFoundAfterTheDelayOrAtOnceByAPulse) {
  PassiveDiscovery discovery(1.0f);
  EXPECT_TRUE(discovery.Step({1, 2}, 0.1f, false).empty());  // delays start
  EXPECT_TRUE(discovery.HasDelay(1));
  EXPECT_TRUE(discovery.Step({1, 2}, 0.6f, false).empty());
  // Body 2 left the range and keeps its remaining delay.
  EXPECT_EQ(discovery.Step({1}, 0.6f, false), (std::vector<uint64_t>{1}));
  EXPECT_FALSE(discovery.HasDelay(1));
  EXPECT_TRUE(discovery.HasDelay(2));
  // A pulse finds every body in range, in order, and drops their delays.
  EXPECT_EQ(discovery.Step({3, 2}, 0.0f, true), (std::vector<uint64_t>{3, 2}));
  EXPECT_FALSE(discovery.HasDelay(2));

  EXPECT_TRUE(PassiveDiscovery::InRange(0.0f, 1.0f, 1e30f));  // range 0: no limit
  EXPECT_TRUE(PassiveDiscovery::InRange(100.0f, 10.0f, 119.0f));
  EXPECT_FALSE(PassiveDiscovery::InRange(100.0f, 10.0f, 120.0f));
}

}  // namespace
