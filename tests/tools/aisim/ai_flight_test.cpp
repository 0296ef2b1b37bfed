// An AI ship of the stand-in AI set flown by its unit in the flight test's
// world near Earth: it idles until its tactic sets give it a patrol, then
// its unit runs the patrol duty, whose state's FlyToTarget command flies
// the ship out to the orbit and round it. A patrol line for a ship without
// tactic sets is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "tools/flighttest/flight_test.h"

namespace {

using namespace flighttest;

class AIFlight : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(512), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }

  static FlightTestOptions Options(const std::string& script) {
    FlightTestOptions options;
    std::string error;
    EXPECT_TRUE(ParseFlightScript(script, &options.script, &error)) << error;
    options.galaxySource = STANDIN_GALAXY_SOURCE;
    options.generatorData = STANDIN_GENERATOR_DATA_ROOT;
    options.celestialSource = STANDIN_CELESTIAL_SOURCE;
    options.baseOverlay = STANDIN_BASE_OVERLAY;
    options.shipsOverlay = STANDIN_SHIPS_OVERLAY;
    options.itemsRoot = STANDIN_ITEMS_DATA;
    options.aiOverlay = STANDIN_AI_OVERLAY;
    options.prototype = "StandInAIShip";
    return options;
  }
  static double Distance(const FlightSample& s) {
    return std::sqrt(s.position[0] * s.position[0] + s.position[1] * s.position[1] + s.position[2] * s.position[2]);
  }
};

TEST_F(AIFlight, TheUnitIdlesThenFliesItsPatrolRoundTheOrbit) {
  const FlightTestOptions options = Options("at 5 patrol 1500\nat 40 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_EQ(result.live, "Ship 'StandInAIShip' live: mass 58, MaxSpeed 220, assist on");
  EXPECT_FALSE(result.nonFinite);
  ASSERT_EQ(result.samples.size(), 41u);
  for (const FlightSample& s : result.samples) {
    SCOPED_TRACE(s.t);
    if (s.t < 5.0) {
      // Adrift with the built-in motivation: no demand, no motion.
      EXPECT_EQ(s.duty, "IdleFlight");
      EXPECT_EQ(s.unitState, "IdleFlight");
      EXPECT_EQ(s.demands[0], 0.0f);
      EXPECT_LT(Distance(s), 0.01);
    } else if (s.t > 5.5) {
      EXPECT_EQ(s.duty, "Patrol duty");
      EXPECT_EQ(s.unitState, "Follow Patrol Position");
    }
    EXPECT_LE(s.speed, 220.0f * 1.0001f);
  }
  // Out to the orbit at full speed, then round it: from 15 s on the ship
  // keeps near the orbit's radius about where it started, and its bearing
  // about that centre turns by more than a right angle.
  double sweptFrom[3] = {0.0, 0.0, 0.0};
  for (const FlightSample& s : result.samples) {
    if (s.t < 15.0) continue;
    SCOPED_TRACE(s.t);
    EXPECT_GT(Distance(s), 750.0);
    EXPECT_LT(Distance(s), 2500.0);
    if (s.t == 15.0) {
      for (int i = 0; i < 3; ++i) sweptFrom[i] = s.position[i] / Distance(s);
    }
  }
  const FlightSample& last = result.samples.back();
  double cosine = 0.0;
  for (int i = 0; i < 3; ++i) cosine += sweptFrom[i] * last.position[i] / Distance(last);
  EXPECT_LT(cosine, 0.0);
  EXPECT_GT(result.fastest, 200.0f);
}

TEST(AIFlightScript, APatrolTakesOneRadiusAboveZero) {
  std::vector<ScriptLine> lines;
  std::string error;
  ASSERT_TRUE(ParseFlightScript("at 2 patrol 2km\n", &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kPatrol);
  EXPECT_DOUBLE_EQ(lines[0].distance, 2000.0);
  for (const char* text :
       {"at 1 patrol\n", "at 1 patrol 0\n", "at 1 patrol -5\n", "at 1 patrol 1 2\n", "at 1 patrol inf\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseFlightScript(text, &lines, &error));
    EXPECT_EQ(error, "line 1: patrol takes one orbit radius above 0");
  }
}

TEST_F(AIFlight, APatrolNeedsAShipWithTacticSets) {
  FlightTestOptions options = Options("at 1 patrol 1000\nat 3 end\n");
  options.prototype = "StandInShip";
  FlightTestResult result;
  std::string log, error;
  EXPECT_FALSE(RunFlightTest(options, &result, &log, &error));
  EXPECT_EQ(error, "a patrol needs an AI ship (its tactic sets)");
}

}  // namespace
