/*
 * Checks the gauge figures and texts that HudCruiseInfo builds from a CruiseRecord, and when it
 * sends them. The tests of the figures read the built value object by field index and need just
 * the symbol table and the value pool. The last test opens a GaugePanel and follows the recorded
 * calls through a change, a repeat, a clearing and a reset.
 */
#include "game/hud/hud_cruise_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/hud/hud_fixture.h"

namespace hud_cruise_info_test {

// Gives every test the same limits, so that distance and speed alone decide whether a value lies
// inside its gauge.
CruiseRecord Cruise(float distance, float speed) {
  CruiseRecord c;
  c.distanceMin = 1.0e6f;
  c.distanceMax = 1.0e12f;
  c.speedMax = 3.0e9f;
  c.distance = distance;
  c.speed = speed;
  c.availability = 1.0f;
  c.aligned = true;
  return c;
}

// Gauge 1 is distance and 2 is speed; fields 0, 1 and 2 are minimum, maximum and current value.
// The casts are unchecked, so another index that holds no object must not be passed.
float Field(const UIValueRef& object, uint32_t gauge, uint32_t field) {
  const auto* cruise = static_cast<const UIDataObject*>(object.Get());
  const auto* g = static_cast<const UIDataObject*>(cruise->FieldValue(gauge).Get());
  return g->FieldValue(field)->AsFloat();
}
std::string Text(const UIValueRef& object, uint32_t gauge) {
  const auto* cruise = static_cast<const UIDataObject*>(object.Get());
  const auto* g = static_cast<const UIDataObject*>(cruise->FieldValue(gauge).Get());
  // Field 3 holds the gauge's text, after the three numbers.
  return g->FieldValue(3)->AsStringA().Text();
}

class HudCruiseMathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(64));
  }
  void TearDown() override {
    // Any value reference a test still holds at this point fails it, so references must stay local
    // to the test body.
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
};

TEST_F(HudCruiseMathTest, DistanceAndSpeedTextsMarkValuesOutsideTheGauges) {
  struct Case {
    float distance;
    float speed;
    const char* distanceText;
    const char* speedText;
  };
  // Outside the range the text names the limit, not the value: 10 m reads as less than 1000000. A
  // negative speed becomes a plain 0 without a mark. 999999995904 is 1e12 as the nearest float.
  const Case cases[] = {
      {5.0e6f, 1.0e8f, "$DISTANCE:#value=5000000.000000;", "$SPEED:#value=100000000.000000;"},
      {10.0f, -5.0f, "$GAUGE_PANEL_less_than:#value=$DISTANCE:#value=1000000.000000;;", "$SPEED:#value=0.000000;"},
      {2.0e12f, 4.0e9f, "$GAUGE_PANEL_greater_than:#value=$DISTANCE:#value=999999995904.000000;;",
       "$GAUGE_PANEL_greater_than:#value=$SPEED:#value=3000000000.000000;;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const UIValueRef info = HudCruiseInfo::MakeCruiseInfo(Cruise(c.distance, c.speed));
    ASSERT_NE(info.Get(), nullptr);
    EXPECT_EQ(Text(info, 1), c.distanceText);
    EXPECT_EQ(Text(info, 2), c.speedText);
  }
}

TEST_F(HudCruiseMathTest, GaugesAreLogarithmicAndNeverNotANumber) {
  // 100 light-seconds above the 10 km floor, and the speed of light above
  // the 20 km/s floor, each read 1 on their gauge.
  const UIValueRef far = HudCruiseInfo::MakeCruiseInfo(Cruise(10000.0f + 2.99792458e10f, 2.99792458e8f + 20000.0f));
  EXPECT_NEAR(Field(far, 1, 2), 1.0f, 1e-5f);
  EXPECT_NEAR(Field(far, 2, 2), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(Field(far, 2, 0), 0.0f);
  // The minimum of 1e6 m lies 990000 m above the floor, about 3.3e-5 of 100 light-seconds, and
  // that share is raised to the gauge's exponent.
  EXPECT_NEAR(Field(far, 1, 0),
              static_cast<float>(std::pow((1.0e6 - 10000.0) * 3.3356408e-11, HudCruiseInfo::DistanceExponent())),
              1e-6f);
  // Below the floors: 0, not a number that is no number.
  CruiseRecord slow = Cruise(9000.0f, 19000.0f);
  // The limits are moved below the floors too, because a negative base with a fractional exponent
  // makes pow return NaN.
  slow.speedMax = 10000.0f;
  slow.distanceMin = 5000.0f;
  const UIValueRef low = HudCruiseInfo::MakeCruiseInfo(slow);
  for (uint32_t gauge : {1u, 2u}) {
    for (uint32_t field : {0u, 1u, 2u}) {
      SCOPED_TRACE(gauge * 10 + field);
      EXPECT_FALSE(std::isnan(Field(low, gauge, field)));
    }
  }
  EXPECT_FLOAT_EQ(Field(low, 1, 2), 0.0f);  // distance below 10 km
  EXPECT_FLOAT_EQ(Field(low, 2, 2), 0.0f);  // speed below 20 km/s
  EXPECT_FLOAT_EQ(Field(low, 2, 1), 0.0f);  // speed limit below 20 km/s
  EXPECT_FLOAT_EQ(HudCruiseInfo::GaugePower(std::nan(""), 0.5), 0.0f);
}

using HudCruiseInfoTest = hud_test::HudTest;

TEST_F(HudCruiseInfoTest, LocationAndGaugesAreSentWhenTheyChangeAndClearedOnce) {
  Open("GaugePanel");
  GaugePanelProxy* gauge = GetHudPanelProxies(*this).gauge;
  ASSERT_NE(gauge, nullptr);
  HudCruiseInfo info;
  LocationInfo wake;
  wake.type = 5;
  wake.locationName = oStringA("$WAKE_destination;");

  info.Update(wake, Cruise(5.0e6f, 1.0e8f), gauge);
  std::vector<std::string> calls = Calls(2);
  // Stops before the indexing below if a call is absent.
  ASSERT_EQ(calls.size(), 2u);
  // rfind from position 0 tests for a prefix, leaving the other fields of the call unchecked.
  EXPECT_EQ(calls[0].rfind("GaugePanel.SetTargetLocation({type: 5u, locationName: \"$WAKE_destination;\"", 0), 0u)
      << calls[0];
  EXPECT_NE(calls[0].find("distance: \"$DISTANCE:#value=5000000.000000;\""), std::string::npos);
  EXPECT_EQ(calls[1].rfind("GaugePanel.SetCruiseInfo({aligned: true, distance: {min: ", 0), 0u) << calls[1];

  // Nothing changed: nothing sent.
  info.Update(wake, Cruise(5.0e6f, 1.0e8f), gauge);
  EXPECT_TRUE(Calls(0).empty());

  // No target and no cruise data: the location cleared once, the gauges
  // cleared once.
  info.Update(LocationInfo(), CruiseRecord(), gauge);
  EXPECT_EQ(Calls(2), (std::vector<std::string>{"GaugePanel.ClearTargetLocation()", "GaugePanel.ClearCruiseInfo()"}));
  info.Update(LocationInfo(), CruiseRecord(), gauge);
  EXPECT_TRUE(Calls(0).empty());

  // A ship shown meanwhile resets the caches: both go again.
  info.Update(wake, Cruise(5.0e6f, 1.0e8f), gauge);
  // Takes the calls of this update, so that the count at the end covers the update after the
  // reset.
  Calls(2);
  info.Reset();
  info.Update(wake, Cruise(5.0e6f, 1.0e8f), gauge);
  EXPECT_EQ(Calls(2).size(), 2u);
}

}  // namespace hud_cruise_info_test
