// The drive module's frame: running cost, heat by kilometres or light
// seconds, the heat above full output, and its contributions.
#include "game/travel/shipcomponents/drive_module_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DriveModuleRulesTest, HeatFollowsTheDistanceTravelled) {
  const DriveModuleData data{2.0f, 5.0f, 3.0f};
  const struct {
    const char* name;
    float speed, output;
    bool cruising;
    float heat0, heat2;
  } cases[] = {
      {"at rest", 0.0f, 0.0f, false, 0.0f, 0.0f},
      {"30 km in a second", 30000.0f, 1.0f, false, 60.0f, 0.0f},
      {"above full output", 30000.0f, 1.5f, false, 60.0f, 90.0f},
      {"one light second in supercruise", 299792458.0f, 1.0f, true, 5.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rate 4 × throttle 0.5 × 1 s gives a running cost of 2 in each case, whatever the speed,
    // output or supercruise state.
    const DriveModuleFrame f = drive_module::Frame(data, 4.0f, 0.5f, c.speed, c.output, c.cruising, 1.0f);
    EXPECT_NEAR(f.heatSource0, c.heat0, 1e-4);
    EXPECT_NEAR(f.heatSource2, c.heat2, 1e-4);
    EXPECT_FLOAT_EQ(f.runningCost, 2.0f);
  }
  // A NaN rate and an infinite speed must come out as 0 instead of spreading into the ship's cost
  // and heat. The output of 2 is above full, so the source 2 heat is put to the test as well.
  const DriveModuleFrame bad = drive_module::Frame(data, NAN, 1.0f, INFINITY, 2.0f, false, 1.0f);
  EXPECT_EQ(bad.runningCost, 0.0f);
  EXPECT_EQ(bad.heatSource0, 0.0f);
  EXPECT_EQ(bad.heatSource2, 0.0f);
}

TEST(DriveModuleRulesTest, ContributionsScaleWithTheOutput) {
  // With output 0.5 the leading pair is halved to 1.5 and 2, while the second pair keeps the full
  // 3 and 4.
  const auto values = drive_module::Contributions(3.0f, 4.0f, 0.5f);
  const float expected[6] = {1.5f, 2.0f, 0.0f, 3.0f, 4.0f, 0.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], expected[i]) << i;
}

}  // namespace
