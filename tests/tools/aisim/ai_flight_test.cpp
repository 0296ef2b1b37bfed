// An AI ship of the stand-in AI set flown by its unit in the flight test's
// world near Earth: it idles until its tactic sets give it a patrol, then
// its unit runs the patrol duty, whose state's FlyToTarget command flies
// the ship out to the orbit and round it, or along a route of points with
// a hold at each; a flee given later outscores the patrol; over a docking
// station the docking duty lands it on a pad and the launch duty takes it
// off again; an attack duty, seeing its opponent through the ship's
// sensors, flies a tactic of its set at it and sizes it up through both ships'
// combat facts; a wing ship flies the same route about where it was; a
// cruise line is refused for a ship out of supercruise. A patrol or attack
// line for a ship without tactic sets is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/ai_pilots/pass_behaviours.h"
#include "src/core/memory/resource_arena.h"
#include "temp_folder.h"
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
    // As aisim: the travel set's module objects arm the AI ship's rack
    // (without the combat set's rockets).
    options.weaponsOverlay = STANDIN_TRAVEL_OVERLAY;
    options.prototype = "StandInAIShip";
    return options;
  }
  // The range column of a fight line.
  static double FightRange(const std::string& line) {
    const size_t at = line.find(" range ");
    return at != std::string::npos ? std::stod(line.substr(at + 7)) : -1.0;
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
  // 58 t of hull and drive, 3.5 t of power plant and distributor and the
  // repeater's 2 t.
  EXPECT_EQ(result.live, "Ship 'StandInAIShip' live: mass 63.5, MaxSpeed 220, assist on");
  EXPECT_FALSE(result.nonFinite);
  ASSERT_EQ(result.samples.size(), 41u);
  for (const FlightSample& s : result.samples) {
    SCOPED_TRACE(s.t);
    if (s.t < 5.0) {
      // Adrift with the built-in motivation: no demand, no motion.
      EXPECT_EQ(s.duty, "IdleFlight");
      EXPECT_EQ(s.unitState, "IdleFlight");
      EXPECT_EQ(s.demands[0], 0.0f);
      // The hull settles by 2 cm in its first frames as its modules join
      // it, then stays.
      EXPECT_LT(Distance(s), 0.03);
      EXPECT_LT(s.speed, 0.001f);
      // Nothing offered: the built-in motivation's score alone.
      if (s.t > 0.0) {
        EXPECT_EQ(s.scores, "\"IdleFlight\" 0.010");
      }
    } else if (s.t > 5.5) {
      EXPECT_EQ(s.duty, "Patrol duty");
      EXPECT_EQ(s.unitState, "Follow Patrol Position");
      EXPECT_EQ(s.scores, "\"Patrol duty\" 1.000");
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
  // The one decision, as it happened in the frame after the patrol came,
  // with the scores it compared: the built-in motivation's 0.01 against
  // the patrol's weight.
  ASSERT_EQ(result.events.size(), 2u);
  EXPECT_EQ(result.events[0].substr(6),
            "duty IdleFlight -> Patrol duty; scores \"IdleFlight\" 0.010, \"Patrol duty\" 1.000");
  EXPECT_EQ(result.events[1].substr(6), "state Follow Patrol Position");
  EXPECT_NEAR(std::stod(result.events[0]), 5.0, 0.05);
}

TEST_F(AIFlight, ARoutePatrolVisitsItsPointsInTurnAndHoldsAtEach) {
  // Three points, 10 s at each, then round again.
  const FlightTestOptions options = Options("at 2 route 10 0 0 2000 1500 0 2000 1500 0 0\nat 90 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  const double points[3][3] = {{0, 0, 2000}, {1500, 0, 2000}, {1500, 0, 0}};
  auto from = [](const FlightSample& s, const double* p) {
    const double d[3] = {s.position[0] - p[0], s.position[1] - p[1], s.position[2] - p[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  };
  // The first sample within the arrival distance of each point, in turn.
  double reached[3] = {-1.0, -1.0, -1.0};
  size_t next = 0;
  for (const FlightSample& s : result.samples) {
    if (next < 3 && from(s, points[next]) < 150.0) reached[next++] = s.t;
  }
  ASSERT_EQ(next, 3u) << "reached " << reached[0] << " " << reached[1] << " " << reached[2];
  // Each hold lasts the dwell, and the ship keeps near the point meanwhile.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(reached[i + 1] - reached[i], 10.0);
    for (const FlightSample& s : result.samples) {
      if (s.t >= reached[i] && s.t <= reached[i] + 9.0) {
        EXPECT_LT(from(s, points[i]), 400.0) << s.t;
      }
    }
  }
  // After the last point the ship heads for the first one again.
  EXPECT_LT(from(result.samples.back(), points[0]), 1000.0);
  for (const FlightSample& s : result.samples) {
    if (s.t > 3.0) {
      EXPECT_EQ(s.duty, "Patrol duty") << s.t;
    }
  }
}

TEST_F(AIFlight, AFleeOutscoresThePatrolAndFliesAlongItsDirection) {
  const FlightTestOptions options = Options("at 2 patrol 1500\nat 12 flee 1 0 0\nat 32 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  const FlightSample* settled = nullptr;
  for (const FlightSample& s : result.samples) {
    SCOPED_TRACE(s.t);
    if (s.t > 2.5 && s.t < 12.0) {
      EXPECT_EQ(s.duty, "Patrol duty");
    }
    if (s.t > 12.5) {
      EXPECT_EQ(s.duty, "Flee duty");
      EXPECT_EQ(s.unitState, "Follow Flyby Position");
      EXPECT_GE(s.demands[0], 0.5f - 1e-6f);  // never below half forward
    }
    if (s.t == 20.0) settled = &s;
  }
  ASSERT_NE(settled, nullptr);
  // From 20 s on the ship flies out along +x.
  const FlightSample& last = result.samples.back();
  const double d[3] = {last.position[0] - settled->position[0], last.position[1] - settled->position[1],
                       last.position[2] - settled->position[2]};
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  EXPECT_GT(length, 1000.0);
  EXPECT_GT(d[0] / length, 0.8);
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
  ASSERT_TRUE(ParseFlightScript("at 1 route 5 1 2 3 -4 5 6\n", &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kRoute);
  EXPECT_EQ(lines[0].value, 5.0f);
  EXPECT_EQ(lines[0].points, (std::vector<double>{1, 2, 3, -4, 5, 6}));
  for (const char* text : {"at 1 route 5\n", "at 1 route 5 1 2\n", "at 1 route -1 1 2 3\n", "at 1 route 5 1 2 3 4\n",
                           "at 1 route 5 1 nan 3\n", "at 1 route inf 1 2 3\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseFlightScript(text, &lines, &error));
    EXPECT_EQ(error, "line 1: route takes a dwell time and points of three numbers");
  }
  ASSERT_TRUE(ParseFlightScript("at 1 flee 0 -2 0\n", &lines, &error)) << error;
  EXPECT_EQ(lines[0].kind, ScriptLine::kFlee);
  EXPECT_EQ(lines[0].points, (std::vector<double>{0, -2, 0}));
  for (const char* text : {"at 1 flee 0 0 0\n", "at 1 flee 1 0\n", "at 1 flee 1 0 inf\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseFlightScript(text, &lines, &error));
    EXPECT_EQ(error, "line 1: flee takes a direction of three numbers, not all 0");
  }
  ASSERT_TRUE(ParseFlightScript("at 1 formation 100 0 -200\n", &lines, &error)) << error;
  EXPECT_EQ(lines[0].kind, ScriptLine::kFormation);
  EXPECT_EQ(lines[0].points, (std::vector<double>{100, 0, -200}));
  for (const char* text : {"at 1 formation 0 0 0\n", "at 1 formation 1 0\n", "at 1 formation 1 nan 0\n",
                           "at 1 formation 1 0 0 facing\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseFlightScript(text, &lines, &error));
    EXPECT_EQ(error, "line 1: formation takes an offset of three numbers, not all 0");
  }
  // The attack's three forms: a place, a place faced from, and back.
  const struct {
    const char* text;
    std::vector<double> points;
    int32_t back;
    float facing;
  } attacks[] = {
      {"at 2 attack 0 0 1500\n", {0, 0, 1500}, 0, 0.0f},
      {"at 2 attack 0 0 1500 facing\n", {0, 0, 1500}, 0, 1.0f},
      {"at 3 attack back\n", {}, 1, 0.0f},
  };
  for (const auto& c : attacks) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(ParseFlightScript(c.text, &lines, &error)) << error;
    EXPECT_EQ(lines[0].kind, ScriptLine::kAttack);
    EXPECT_EQ(lines[0].points, c.points);
    EXPECT_EQ(lines[0].channel, c.back);
    EXPECT_EQ(lines[0].value, c.facing);
  }
  for (const char* text :
       {"at 1 attack 0 0 0\n", "at 1 attack 1 0\n", "at 1 attack 1 nan 0\n", "at 1 attack 0 0 0 facing\n",
        "at 1 attack 0 0 1500 away\n", "at 1 attack back now\n", "at 1 attack forward\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseFlightScript(text, &lines, &error));
    EXPECT_EQ(error, "line 1: attack takes a place of three numbers, not all 0, then facing or nothing");
  }
}

// The attack line's opponent is a second ship of the same kind 1500 m
// ahead; while the attack duty runs, the ship's situation assessment reads
// both ships' combat facts (the ship item's style "Fighter") and each
// ship's threat assessment scores its item's base value 10 and its rack.
// Armed, each rack holds the repeater: its 3000 m reach is the gun reach,
// it adds 0.5 to the threat, and the attack's start deploys the ship's
// hardpoint (the opponent, given no duty, keeps its own folded). Without
// the set that holds the repeater's module object the slot stays empty:
// reaches of 1 m, nothing deployed. The range only closes as the ship
// flies its tactic at the opponent.
TEST_F(AIFlight, AnAttackDutySizesUpTheOpponentThroughTheCombatFacts) {
  struct Case {
    const char* name;
    bool armed;
    const char* facts;
    size_t deployed;
  };
  const Case cases[] = {
      {"armed", true, "threat 10.5 10.5 style 1 0 0 0 opponent 1 0 0 0 reach gun 3000 missile 1 range ", 1},
      {"weapon module unknown", false, "threat 10.0 10.0 style 1 0 0 0 opponent 1 0 0 0 reach gun 1 missile 1 range ",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlightTestOptions options = Options("at 2 attack 0 0 1500\nat 6 end\n");
    if (!c.armed) options.weaponsOverlay.clear();
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    EXPECT_FALSE(result.nonFinite);
    EXPECT_EQ(result.flowCalls, (std::vector<std::string>{"2.000 opponent made, attack given"}));
    for (const FlightSample& s : result.samples) {
      if (s.t > 2.5) {
        EXPECT_EQ(s.duty, "Attack duty") << s.t;
      }
    }
    size_t deployed = 0;
    for (size_t at = log.find("entering 'HardpointActive'"); at != std::string::npos;
         at = log.find("entering 'HardpointActive'", at + 1)) {
      ++deployed;
    }
    EXPECT_EQ(deployed, c.deployed);
    ASSERT_EQ(result.fight.size(), 4u);
    double range = 1500.0;
    for (size_t i = 0; i < result.fight.size(); ++i) {
      const std::string& line = result.fight[i];
      SCOPED_TRACE(line);
      char at[16];
      std::snprintf(at, sizeof at, "%zu.000 ", i + 3);
      ASSERT_EQ(line.rfind("fight " + std::string(at) + c.facts, 0), 0u);
      const double now = FightRange(line);
      EXPECT_GT(now, 0.0);
      EXPECT_LE(now, range);
      range = now;
    }
  }
}

// The attack duty finds its opponent among the ship's own sensor contacts
// (the sensors module pings it; the opponent carries a signature). It
// leaves "Seek Target" for the fighter set the ship item lists: at 1500 m
// only the joust fits (the turn fight wants 1200 m or less), so its first
// pick is the joust, whose manoeuvre state flies the ship at the opponent.
TEST_F(AIFlight, TheAttackDutySeesItsOpponentThroughTheSensorsAndFliesATacticOfItsSet) {
  const FlightTestOptions options = Options("at 2 attack 0 0 1500\nat 12 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  EXPECT_TRUE(result.radar.empty());  // no radar lines without --radar
  std::vector<std::string> decisions;
  for (const std::string& event : result.events) decisions.push_back(event.substr(event.find(' ') + 1));
  ASSERT_GE(decisions.size(), 4u) << testing::PrintToString(decisions);
  EXPECT_EQ(decisions[0], "duty IdleFlight -> Attack duty; scores \"IdleFlight\" 0.010, \"Attack duty\" 1.000");
  // Not seen on the frame the opponent was made: no ping has listed it yet.
  EXPECT_EQ(decisions[1], "state Seek Target");
  EXPECT_EQ(decisions[2].rfind("tactic StandInJoust of StandInTacticSet_Fighter weights 0.017 0.000 total 0.017; "
                               "manoeuvre Manoeuvre_Joust for ",
                               0),
            0u)
      << decisions[2];
  EXPECT_EQ(decisions[3], "state Manoeuvre_Joust");
  for (const std::string& decision : decisions) {
    EXPECT_EQ(decision.find("Disengage"), std::string::npos) << decision;
  }
  // Flying at the opponent: at the end the ship is fast, in a manoeuvre of
  // the set, and well inside the first range.
  const FlightSample& last = result.samples.back();
  EXPECT_GT(last.speed, 100.0f);
  EXPECT_EQ(last.unitState.rfind("Manoeuvre_", 0), 0u) << last.unitState;
  ASSERT_FALSE(result.fight.empty());
  const std::string& end = result.fight.back();
  EXPECT_GT(FightRange(end), 0.0) << end;
  EXPECT_LT(FightRange(end), 1000.0) << end;
}

// The joust's state runs the fire style: the fire control has sorted the
// repeater into the fixed guns, and while the opponent lies ahead within
// the gun's reach the style holds its trigger for half-second bursts with
// pauses of 75-100 % of a second between them; each burst spends rounds,
// and the emptied clip reloads from the store. Nothing fires before the
// tactic's manoeuvre, and a ship whose weapon module cannot be made fires
// nothing.
TEST_F(AIFlight, TheTacticsManoeuvreFiresTheRepeaterInBurstsAtTheOpponent) {
  for (const bool armed : {true, false}) {
    SCOPED_TRACE(armed ? "armed" : "weapon module unknown");
    FlightTestOptions options = Options("at 2 attack 0 0 1500\nat 12 end\n");
    if (!armed) options.weaponsOverlay.clear();
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    // Each pull with the count of tactic picks and states before it: a
    // new pick starts the style afresh (a new first pause; the trigger
    // as the last burst left it), so the cadence holds within one.
    struct Pull {
      double t;
      bool on;
      int clip;
      int pick;
    };
    std::vector<Pull> pulls;
    double manoeuvre = -1.0;
    int picks = 0;
    for (const std::string& event : result.events) {
      const double t = std::stod(event);
      const std::string what = event.substr(event.find(' ') + 1);
      if (manoeuvre < 0.0 && what.rfind("state Manoeuvre_", 0) == 0) manoeuvre = t;
      if (what.rfind("tactic ", 0) == 0 || what.rfind("state ", 0) == 0) ++picks;
      char state[8] = {};
      int clip = 0;
      if (std::sscanf(what.c_str(), "weapon 0 trigger %3s clip %d", state, &clip) == 2) {
        pulls.push_back({t, std::string(state) == "on", clip, picks});
      }
    }
    if (!armed) {
      EXPECT_TRUE(pulls.empty()) << testing::PrintToString(result.events);
      continue;
    }
    ASSERT_GT(manoeuvre, 2.0);
    ASSERT_GE(pulls.size(), 8u) << testing::PrintToString(result.events);
    EXPECT_GE(pulls[0].t, manoeuvre);
    EXPECT_EQ(pulls[0].clip, 10);
    bool reloaded = false;
    for (size_t i = 0; i < pulls.size(); ++i) {
      SCOPED_TRACE(pulls[i].t);
      EXPECT_EQ(pulls[i].on, i % 2 == 0);
      if (i == 0) continue;
      // The emptied clip is filled again from the store.
      reloaded = reloaded || pulls[i].clip > pulls[i - 1].clip;
      if (pulls[i].pick != pulls[i - 1].pick) continue;
      const double gap = pulls[i].t - pulls[i - 1].t;
      if (pulls[i].on) {
        // A pause of 0.75 to 1 s; it only runs while the gun is ready and
        // aimed, so a few frames off the aim lengthen it.
        EXPECT_GE(gap, 0.75);
        EXPECT_LE(gap, 1.25);
      } else {
        EXPECT_NEAR(gap, 0.5, 1.5 / 60.0);
        if (pulls[i - 1].clip > 0) {
          EXPECT_LT(pulls[i].clip, pulls[i - 1].clip);
        }
      }
    }
    EXPECT_TRUE(reloaded);
  }
}

// With the combat set the rockets both ships launch in the joust fly as
// missiles: the ship's radar lists them besides its opponent while they
// fly (a rocket's signature and its place, which follows its body, let the
// pings find it). Without the set nothing leaves the racks and the radar
// lists the opponent alone.
TEST_F(AIFlight, TheShipsRadarListsTheRocketsInFlightBesidesItsOpponent) {
  for (const bool rockets : {false, true}) {
    SCOPED_TRACE(rockets ? "rockets" : "no rocket objects");
    FlightTestOptions options = Options("at 2 attack 0 0 1500 facing\nat 3 attack back\nat 14 end\n");
    options.prototype = "StandInAIMissileShip";
    options.radar = true;
    if (rockets) options.munitionsOverlay = STANDIN_COMBAT_OVERLAY;
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    ASSERT_FALSE(result.radar.empty());
    unsigned most = 0;
    for (const std::string& line : result.radar) {
      double t = 0.0;
      unsigned contacts = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "radar %lf contacts %u", &t, &contacts), 2) << line;
      most = std::max(most, contacts);
    }
    if (rockets) {
      EXPECT_GT(most, 1u) << testing::PrintToString(result.radar);
    } else {
      EXPECT_EQ(most, 1u) << testing::PrintToString(result.radar);
    }
  }
}

// The rockets of the joust's first press leave the rack ahead of the
// ship, where it is then, not where it started; the ship's body lets them
// through (its collisions with them are off for their first second) and
// they fly on at the opponent, which does not fight back: a rocket's blast
// (0.4 of the hull, a round's is 0.016) strikes the opponent, and nothing
// ever strikes the ship.
TEST_F(AIFlight, TheRocketsFlyClearOfTheirShipAndStrikeTheOpponent) {
  FlightTestOptions options = Options("at 2 attack 0 0 1500 facing\nat 12 end\n");
  options.prototype = "StandInAIMissileShip";
  options.munitionsOverlay = STANDIN_COMBAT_OVERLAY;
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  double launched = -1.0, struck = -1.0;
  for (const std::string& event : result.events) {
    SCOPED_TRACE(event);
    const double t = std::stod(event);
    const std::string what = event.substr(event.find(' ') + 1);
    EXPECT_NE(what.rfind("hit ship ", 0), 0u);
    if (launched < 0.0 && what == "weapon 1 trigger on clip 2") launched = t;
    float before = 0.0f, after = 0.0f;
    if (struck < 0.0 && std::sscanf(what.c_str(), "hit opponent hull %f -> %f", &before, &after) == 2 &&
        before - after > 0.39f) {
      struck = t;
    }
  }
  ASSERT_GT(launched, 2.0) << testing::PrintToString(result.events);
  ASSERT_GT(struck, launched) << testing::PrintToString(result.events);
}

// "StandInAIHomingShip" carries seekers on a rack that picks its target
// from the ship's contacts (the frame's end runs its search in a fight)
// and launches only once locked on (3 s of lock): the ship's radar raises
// the incoming-missile flag once the opponent, which attacks back at 3 s,
// has locked and its seekers fly at the ship. Without the combat set no
// seeker flies and the flag stays down.
TEST_F(AIFlight, TheOpponentsLockedSeekersRaiseTheShipsIncomingMissileFlag) {
  for (const bool seekers : {false, true}) {
    SCOPED_TRACE(seekers ? "seekers" : "no seeker objects");
    FlightTestOptions options = Options("at 2 attack 0 0 1500 facing\nat 3 attack back\nat 16 end\n");
    options.prototype = "StandInAIHomingShip";
    options.radar = true;
    if (seekers) options.munitionsOverlay = STANDIN_COMBAT_OVERLAY;
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    ASSERT_FALSE(result.radar.empty());
    double firstIncoming = -1.0;
    for (const std::string& line : result.radar) {
      double t = 0.0;
      int incoming = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "radar %lf contacts %*u hostile %*u held %*u incoming %d", &t, &incoming), 2)
          << line;
      if (incoming != 0 && firstIncoming < 0.0) firstIncoming = t;
    }
    if (seekers) {
      ASSERT_GT(firstIncoming, 0.0) << testing::PrintToString(result.radar);
      // Not before the opponent's lock has built up.
      EXPECT_GE(firstIncoming, 6.0) << testing::PrintToString(result.radar);
    } else {
      EXPECT_LT(firstIncoming, 0.0) << testing::PrintToString(result.radar);
    }
  }
}

// The joust's state also runs FireGuidedMissiles: on "StandInAIMissileShip"
// it finds the rack's second slot, the missile rack (its launcher kind 4
// and its rockets' flight record make it a launcher), which adds 0.5 to
// each ship's threat. While the radar lists the opponent and the
// fire control's firing timer has run out, the command presses the
// trigger, from the frame the joust begins, for at most 0.25 s, and sets
// the timer again to 2 s (2 to 6 s by the skill, 0 without a pilot); only
// the joust presses it. Without the combat set the rack cannot make its
// rockets: nothing leaves it, and each press is held its 0.25 s. With the
// set the rack launches its clip of 2 at the press, which lets the
// trigger go in the frame after.
TEST_F(AIFlight, TheJoustPressesTheMissileRacksTriggerWhileTheRadarShowsTheOpponent) {
  for (const bool rockets : {false, true}) {
    SCOPED_TRACE(rockets ? "rockets" : "no rocket objects");
    FlightTestOptions options = Options("at 2 attack 0 0 1500 facing\nat 12 end\n");
    options.prototype = "StandInAIMissileShip";
    if (rockets) options.munitionsOverlay = STANDIN_COMBAT_OVERLAY;
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    EXPECT_FALSE(result.nonFinite);
    struct Pull {
      double t;
      bool on;
      int clip;
    };
    std::vector<Pull> pulls;
    std::string state;
    double joust = -1.0;
    for (const std::string& event : result.events) {
      SCOPED_TRACE(event);
      const double t = std::stod(event);
      const std::string what = event.substr(event.find(' ') + 1);
      if (what.rfind("state ", 0) == 0) state = what.substr(6);
      if (joust < 0.0 && state == "Manoeuvre_Joust") joust = t;
      char on[4] = {};
      int clip = 0;
      if (std::sscanf(what.c_str(), "weapon 1 trigger %3s clip %d", on, &clip) == 2) {
        pulls.push_back({t, std::string(on) == "on", clip});
        if (pulls.back().on) {
          EXPECT_EQ(state, "Manoeuvre_Joust");
        }
      }
    }
    ASSERT_FALSE(result.fight.empty());
    EXPECT_EQ(result.fight[0].rfind("fight 3.000 threat 11.0 11.0 ", 0), 0u) << result.fight[0];
    ASSERT_GE(pulls.size(), 4u) << testing::PrintToString(result.events);
    ASSERT_GT(joust, 2.0);
    EXPECT_EQ(pulls[0].t, joust);
    EXPECT_EQ(pulls[0].clip, 2);
    const double frame = 1.0 / 60.0;
    for (size_t i = 0; i < pulls.size(); ++i) {
      SCOPED_TRACE(pulls[i].t);
      EXPECT_EQ(pulls[i].on, i % 2 == 0);
      if (i % 2 == 0) {
        // A press a firing timer after the one before.
        if (i > 0) {
          EXPECT_GE(pulls[i].t - pulls[i - 2].t, 2.0 - frame / 2);
        }
        continue;
      }
      const double held = pulls[i].t - pulls[i - 1].t;
      if (rockets && pulls[i - 1].clip == 2) {
        // Launched at once: let go in the frame after the press.
        EXPECT_EQ(pulls[i].clip, 0);
        EXPECT_LE(held, 2 * frame + 1e-6);
      } else {
        // At most 0.25 s (the last frame's step may pass it; a change of
        // state stops the command, and its stop lets go at once).
        EXPECT_LE(held, 0.25 + 1.5 * frame);
      }
      if (!rockets) {
        EXPECT_EQ(pulls[i].clip, 2);
      }
    }
    // The first presses keep to the timer's 2 s.
    EXPECT_NEAR(pulls[2].t - pulls[0].t, 2.0, 1.5 * frame);
    if (!rockets) {
      // The first press is held its full 0.25 s.
      EXPECT_NEAR(pulls[1].t - pulls[0].t, 0.25, 1.5 * frame);
    }
  }
}

// A formation line: the leader stands 1000 m ahead, turned to face the
// ship, and the ship's formation duty holds the offset (100, 0, -200) in
// the leader's axes: 200 m beyond it and 100 m to the scene's left of it,
// (-100, 0, 1200) from where the ship started, 223.6 m from the leader.
// The ship flies there from its idle start and then holds the place.
TEST_F(AIFlight, TheFormationDutyTakesTheShipToItsPlaceInTheLeadersAxesAndHoldsIt) {
  const FlightTestOptions options = Options("at 2 formation 100 0 -200\nat 50 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  std::vector<std::string> decisions;
  for (const std::string& event : result.events) decisions.push_back(event.substr(event.find(' ') + 1));
  EXPECT_EQ(decisions, (std::vector<std::string>{
                           "duty IdleFlight -> Formation duty; scores \"IdleFlight\" 0.010, \"Formation duty\" 1.000",
                           "state HoldAtTarget"}));
  ASSERT_FALSE(result.formation.empty());
  // Settled from the line after the last one more than 5 m off the place
  // (it may pass through the place on its way in).
  double settled = -1.0, lastLeader = 0.0;
  for (const std::string& line : result.formation) {
    SCOPED_TRACE(line);
    double t = 0.0, leader = 0.0, slot = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "formation %lf leader %lf slot %lf", &t, &leader, &slot), 3);
    if (slot >= 5.0) settled = -1.0;
    if (slot < 5.0 && settled < 0.0) settled = t;
    lastLeader = leader;
  }
  ASSERT_GT(settled, 2.0) << testing::PrintToString(result.formation);
  EXPECT_LT(settled, 40.0) << testing::PrintToString(result.formation);
  EXPECT_NEAR(lastLeader, 223.6, 5.0);
  const FlightSample& last = result.samples.back();
  EXPECT_EQ(last.duty, "Formation duty");
  EXPECT_EQ(last.unitState, "HoldAtTarget");
  EXPECT_NEAR(last.position[0], -100.0, 5.0);
  EXPECT_NEAR(last.position[1], 0.0, 5.0);
  EXPECT_NEAR(last.position[2], 1200.0, 5.0);
}

TEST_F(AIFlight, AnAttackNeedsAShipWithTacticSets) {
  const struct {
    const char* script;
    const char* prototype;
    const char* error;
  } cases[] = {
      {"at 1 attack 0 0 1000\nat 3 end\n", "StandInShip", "an attack needs an AI ship (its tactic sets)"},
      {"at 1 attack back\nat 2 attack 0 0 1000\nat 3 end\n", "StandInAIShip",
       "an attack back needs the opponent of an earlier attack line"},
      {"at 1 formation 0 0 100\nat 3 end\n", "StandInShip", "a formation needs an AI ship (its tactic sets)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    FlightTestOptions options = Options(c.script);
    options.prototype = c.prototype;
    FlightTestResult result;
    std::string log, error;
    EXPECT_FALSE(RunFlightTest(options, &result, &log, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The rounds are real impacts: they fly through the location's physics
// world at 1000 m/s, strike the opponent's hull body and reach its hull
// through its defence system, each taking 0.016 of it (the stand-in AI
// ship's wear does not weaken its hull, so every ship takes the same). The
// opponent faces the ship; told to attack back it flies the joust too and
// its rounds take the ship's hull down in turn. Each hull falls only after
// the other ship's first pull and by the time a round needs to cross the
// range; a ship that is not attacked back keeps its hull whole, and an
// unarmed ship strikes nothing. The fight lines' last columns are the
// hulls the hit events end on.
TEST_F(AIFlight, TheRoundsStrikeTheOpponentsHullAndTheOpponentFiresBack) {
  const struct {
    const char* name;
    const char* script;
    bool armed;
    bool answered;
  } cases[] = {
      {"attacked back", "at 2 attack 0 0 1500 facing\nat 3 attack back\nat 12 end\n", true, true},
      {"not attacked back", "at 2 attack 0 0 1500 facing\nat 12 end\n", true, false},
      {"unarmed", "at 2 attack 0 0 1500 facing\nat 3 attack back\nat 12 end\n", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlightTestOptions options = Options(c.script);
    if (!c.armed) options.weaponsOverlay.clear();
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    EXPECT_FALSE(result.nonFinite);
    // Per side (0 the ship, 1 the opponent): the first pull of its trigger
    // and the hull steps the other side's rounds took off it.
    double firstPull[2] = {-1.0, -1.0};
    double firstHit[2] = {-1.0, -1.0};
    float hull[2] = {1.0f, 1.0f};
    int hits[2] = {0, 0};
    double answeredAt = -1.0;
    for (const std::string& event : result.events) {
      SCOPED_TRACE(event);
      const double t = std::stod(event);
      const std::string what = event.substr(event.find(' ') + 1);
      if (what == "opponent duty IdleFlight -> Attack duty") answeredAt = t;
      const int side = what.rfind("opponent weapon ", 0) == 0 ? 1 : what.rfind("weapon ", 0) == 0 ? 0 : -1;
      if (side >= 0 && what.find(" trigger on ") != std::string::npos && firstPull[side] < 0.0) firstPull[side] = t;
      char who[16] = {};
      float before = 0.0f, after = 0.0f;
      if (std::sscanf(what.c_str(), "hit %15s hull %f -> %f", who, &before, &after) != 3) continue;
      const int struck = std::string(who) == "opponent" ? 1 : 0;
      EXPECT_FLOAT_EQ(before, hull[struck]);
      // One round inside its full-damage range: 2 kinetic, doubled by the
      // bare hull's armour, of a hull of 250.
      EXPECT_NEAR(before - after, 0.016f, 2e-4f);
      if (firstHit[struck] < 0.0) firstHit[struck] = t;
      hull[struck] = after;
      ++hits[struck];
    }
    if (!c.armed) {
      EXPECT_EQ(hits[0] + hits[1], 0);
      EXPECT_LT(firstPull[0], 0.0);
      continue;
    }
    // The ship's rounds need more than 1.2 s for the first 1400 m or so (at
    // 1000 m/s, with both ships' speeds added).
    ASSERT_GT(firstPull[0], 2.0);
    EXPECT_GE(hits[1], 5);
    EXPECT_GE(firstHit[1], firstPull[0] + 1.2);
    if (c.answered) {
      ASSERT_GT(answeredAt, 2.9);
      EXPECT_GT(firstPull[1], answeredAt);
      EXPECT_GE(hits[0], 3);
      // From its own place, over 1000 m away: not at once.
      EXPECT_GT(firstHit[0], firstPull[1] + 0.8);
    } else {
      EXPECT_LT(firstPull[1], 0.0);
      EXPECT_EQ(hits[0], 0);
    }
    ASSERT_FALSE(result.fight.empty());
    char hulls[48];
    std::snprintf(hulls, sizeof hulls, " hull %.4f %.4f", static_cast<double>(hull[0]), static_cast<double>(hull[1]));
    const std::string& end = result.fight.back();
    EXPECT_EQ(end.substr(end.size() - std::strlen(hulls)), hulls) << end;
  }
}

// A fight carried to its end: the ship takes the hull of an opponent that
// does not fight back to 0. Destroyed, the opponent is dying; its stand-in
// death sequence ends its object 2 s later, and in that frame the ship's
// attack duty, its target no longer live, leaves the unit to its
// built-in motivation. The ship's hull is whole, nothing of the
// opponent's is heard once it is gone, and the fight lines show it gone.
TEST_F(AIFlight, TheFightEndsWhenTheDestroyedOpponentsDeathSequenceEndsIt) {
  const FlightTestOptions options = Options("at 2 attack 0 0 1500 facing\nat 90 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  double destroyed = -1.0, gone = -1.0, idle = -1.0, lastHit = -1.0;
  float opponentHull = 1.0f;
  for (const std::string& event : result.events) {
    SCOPED_TRACE(event);
    const double t = std::stod(event);
    const std::string what = event.substr(event.find(' ') + 1);
    EXPECT_NE(what, "ship destroyed");
    if (what == "opponent destroyed") destroyed = t;
    if (what == "opponent gone") gone = t;
    if (what.rfind("duty Attack duty -> IdleFlight", 0) == 0) idle = t;
    float before = 0.0f, after = 0.0f;
    if (std::sscanf(what.c_str(), "hit opponent hull %f -> %f", &before, &after) == 2) {
      opponentHull = after;
      lastHit = t;
    }
    if (gone >= 0.0 && t > gone) {
      EXPECT_NE(what.rfind("opponent ", 0), 0u);
    }
  }
  ASSERT_GT(destroyed, 6.0) << testing::PrintToString(result.events);
  EXPECT_EQ(opponentHull, 0.0f);
  EXPECT_LE(lastHit, destroyed);
  // 2 s of dying, counted from the frame after the destroying hit.
  EXPECT_NEAR(gone - destroyed, 2.0, 1.5 / 60.0);
  EXPECT_EQ(idle, gone);
  // The ship outlived the fight: the flight went on to the script's end.
  EXPECT_EQ(result.shipGoneAt, -1.0);
  ASSERT_FALSE(result.samples.empty());
  const FlightSample& last = result.samples.back();
  EXPECT_EQ(last.t, 90.0);
  EXPECT_EQ(last.duty, "IdleFlight");
  EXPECT_EQ(last.unitState, "IdleFlight");
  ASSERT_FALSE(result.fight.empty());
  const std::string& end = result.fight.back();
  EXPECT_EQ(end.rfind("fight 90.000 threat 10.5 - ", 0), 0u) << end;
  EXPECT_EQ(end.substr(end.size() - 9), " 1.0000 -") << end;
}

// The flown ship destroyed in a fight (lost.txt): the opponent's seekers
// run down the ship, which flees, long before the script's end. Its death
// sequence ends its object 2 s after it was destroyed, and the flight
// ends there, whole: the time is given, nothing of the ship is reported
// after it, and the objects left still shut down.
TEST_F(AIFlight, AFightThatDestroysTheShipEndsTheFlightWhenTheShipIsGone) {
  FlightTestOptions options = Options("at 2 attack 0 0 1500 facing\nat 3 attack back\nat 4 flee 1 0 0\nat 60 end\n");
  options.prototype = "StandInAIHomingShip";
  options.munitionsOverlay = STANDIN_COMBAT_OVERLAY;
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  double destroyed = -1.0, gone = -1.0;
  for (const std::string& event : result.events) {
    SCOPED_TRACE(event);
    const double t = std::stod(event);
    const std::string what = event.substr(event.find(' ') + 1);
    if (what == "ship destroyed") destroyed = t;
    if (what == "ship gone") gone = t;
    if (gone >= 0.0) {
      EXPECT_LE(t, gone);
    }
  }
  ASSERT_GT(destroyed, 3.0) << testing::PrintToString(result.events);
  EXPECT_NEAR(gone - destroyed, 2.0, 1.5 / 60.0);
  EXPECT_NEAR(result.shipGoneAt, gone, 0.0005);
  ASSERT_FALSE(result.samples.empty());
  EXPECT_LE(result.samples.back().t, gone);
  EXPECT_GT(result.samples.back().t, gone - 1.0);
  ASSERT_FALSE(result.fight.empty());
  EXPECT_LE(std::stod(result.fight.back().substr(6)), gone);
}

TEST_F(AIFlight, TheDockingDutyLandsTheShipOnThePadAndTheLaunchDutyTakesItUpAndAway) {
  const FlightTestOptions options = Options("at 0 station 300\nat 2 dock\nat 80 launch\nat 100 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  // The decisions in order: the docking duty's approach (state 1), the
  // pad approach of a station without a holding area (10) and the descent
  // (11); then the launch from the pad (257), the lift (259) and the climb
  // to the exit (261), after which the launch ends.
  std::vector<std::string> decisions;
  for (const std::string& event : result.events) decisions.push_back(event.substr(event.find(' ') + 1));
  // The launch given in place of the docking: the unit falls back on its
  // built-in motivation for a frame, then the launch wins; the finished
  // launch withdraws itself (the scores are those of the last choice).
  EXPECT_EQ(decisions, (std::vector<std::string>{
                           "duty IdleFlight -> Docking duty; scores \"IdleFlight\" 0.010, \"Docking duty\" 1.000",
                           "state Dock_ApproachStation", "state Dock_FollowInsidePath", "state Dock_DescendToPad",
                           "duty Docking duty -> Launch duty; scores \"IdleFlight\" 0.010, \"Launch duty\" 1.000",
                           "state IdleFlight", "state Launch Start", "state Launch Lift from Pad",
                           "state Launch Follow Inner Path",
                           "duty Launch duty -> IdleFlight; scores \"Launch duty\" 1.000", "state IdleFlight"}));
  // The ship's docking: asked, granted pad 0, touched down and docked
  // before the launch, then leaving, and once clear of the station idle
  // with its pad given back.
  std::vector<std::string> states;
  for (const std::string& line : result.dock) {
    const size_t at = line.find(" state ");
    if (at != std::string::npos) states.push_back(line.substr(at + 1));
  }
  EXPECT_EQ(states,
            (std::vector<std::string>{"state 2 AwaitingReply pad 255", "state 3 Approaching pad 0",
                                      "state 4 Settling pad 0", "state 5 Docked pad 0", "state 8 LaunchPending pad 0",
                                      "state 9 Launching pad 0", "state 10 Departing pad 0", "state 0 Idle pad 255"}));
  // Docked on the pad 300 m below the start until the launch.
  const FlightSample& docked = result.samples[79];
  EXPECT_EQ(docked.t, 79.0);
  EXPECT_EQ(docked.duty, "Docking duty");
  EXPECT_NEAR(docked.position[1], -300.0, 0.5);
  EXPECT_LT(std::fabs(docked.speed), 0.01f);
  // The launch ends near its exit point 500 m above the pad.
  const std::string& last = result.events[result.events.size() - 2];
  const double ended = std::stod(last.substr(0, last.find(' ')));
  const FlightSample& out = result.samples[static_cast<size_t>(ended)];
  EXPECT_GT(out.position[1], 100.0);
  EXPECT_LT(out.position[1], 250.0);
}

TEST(AIFlightScript, DockAndLaunchTakeNothing) {
  std::vector<ScriptLine> lines;
  std::string error;
  ASSERT_TRUE(ParseFlightScript("at 2 dock\nat 3 launch\n", &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kDock);
  EXPECT_EQ(lines[1].kind, ScriptLine::kLaunch);
  EXPECT_FALSE(ParseFlightScript("at 1 launch now\n", &lines, &error));
  EXPECT_EQ(error, "line 1: launch takes nothing");
}

// Two AI ships docking together at the station set's station, each by its
// own docking duty: each is granted a pad, flies to its holding spot and
// takes an entrance ticket there; the ticket behind is cleared only once
// the other ship has entered (its ticket gone from the docking queue), and
// both land and are docked.
TEST_F(AIFlight, TwoShipsDockingTogetherPassTheEntranceInTurnAndBothLand) {
  FlightTestOptions options = Options("at 0 station 1km StandInStation\nat 1 dock both\nat 300 end\n");
  options.stationsOverlay = STANDIN_STATIONS_OVERLAY;
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  // The flown ship's columns once a second, and the second ship's ticket
  // lines, in flight order.
  int ownTicket = -1, secondTicket = -1;
  double ownClearedAt = -1.0, secondClearedAt = -1.0;
  bool ownDocked = false, secondDocked = false;
  struct Column {
    double t;
    std::string queues;
  };
  std::vector<Column> columns;
  for (const std::string& line : result.dock) {
    double t = 0.0;
    int ticket = -1, cleared = 0;
    if (std::sscanf(line.c_str(), "dock %lf second ticket %d cleared %d", &t, &ticket, &cleared) == 3) {
      if (ticket != -1 && secondTicket == -1) secondTicket = ticket;
      if (cleared == 1 && secondClearedAt < 0.0) secondClearedAt = t;
      continue;
    }
    const size_t step = line.find(" step ");
    const size_t at = line.find(" ticket ");
    if (step != std::string::npos && at != std::string::npos && std::sscanf(line.c_str(), "dock %lf", &t) == 1) {
      const int own = std::atoi(line.c_str() + at + 8);
      if (own != -1 && ownTicket == -1) ownTicket = own;
      if (own != -1 && line.find(" cleared 1 ") != std::string::npos && ownClearedAt < 0.0) ownClearedAt = t;
      columns.push_back({t, line.substr(line.find("queues "), line.find(" launch ") - line.find("queues "))});
    }
    if (line.find(" second state 5 Docked") != std::string::npos) secondDocked = true;
    if (line.find(" state 5 Docked") != std::string::npos && line.find("second") == std::string::npos) ownDocked = true;
  }
  ASSERT_NE(ownTicket, -1);
  ASSERT_NE(secondTicket, -1);
  EXPECT_NE(ownTicket, secondTicket);
  ASSERT_GT(ownClearedAt, 0.0) << "the flown ship was never cleared";
  ASSERT_GT(secondClearedAt, 0.0) << "the second ship was never cleared";
  // The ship cleared later was cleared with its own ticket at the head: the
  // other's had left the docking queue for the passage (the first column
  // after that clearance).
  const bool secondWaited = secondClearedAt > ownClearedAt;
  const int waited = secondWaited ? secondTicket : ownTicket;
  const int first = secondWaited ? ownTicket : secondTicket;
  const double clearedAt = secondWaited ? secondClearedAt : ownClearedAt;
  std::string queuesAtClearance;
  for (const Column& column : columns) {
    if (column.t >= clearedAt) {
      queuesAtClearance = column.queues;
      break;
    }
  }
  EXPECT_EQ(queuesAtClearance, "queues docking [" + std::to_string(waited) + "] passage [" + std::to_string(first) +
                                   " " + std::to_string(waited) + "]");
  EXPECT_TRUE(ownDocked);
  EXPECT_TRUE(secondDocked);
}

TEST_F(AIFlight, ADockOrLaunchIsRefusedWithoutAStationOrAnAIShip) {
  struct Case {
    const char* script;
    const char* prototype;
    const char* error;
  };
  const Case cases[] = {
      {"at 1 dock\nat 3 end\n", "StandInAIShip", "an AI ship's dock and launch need a station line"},
      {"at 1 launch\nat 3 end\n", "StandInShip", "a launch needs an AI ship (its tactic sets)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FlightTestOptions options = Options(c.script);
    options.prototype = c.prototype;
    FlightTestResult result;
    std::string log, error;
    EXPECT_FALSE(RunFlightTest(options, &result, &log, &error));
    EXPECT_EQ(error, c.error);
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

// A wing line's second ship flies the route about where it was when the
// route was given, as the ship flies it about where it was: both visit
// their own three points in turn, holding at each. Patrols start at
// staggered points (one start after another, counted over the whole
// process, so earlier flights in the same binary move the ship's start):
// the wing starts one point after the ship.
TEST_F(AIFlight, AWingFliesTheSameRouteAboutWhereItWas) {
  const FlightTestOptions options =
      Options("at 0 wing 200 0 0\nat 2 route 10 0 0 2000 1500 0 2000 1500 0 0\nat 90 end\n");
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
  EXPECT_FALSE(result.nonFinite);
  struct Place {
    double t, x, y, z;
  };
  std::vector<Place> ship, wing;
  for (const FlightSample& s : result.samples) ship.push_back({s.t, s.position[0], s.position[1], s.position[2]});
  for (const std::string& line : result.wing) {
    Place p;
    ASSERT_EQ(std::sscanf(line.c_str(), "wing %lf pos (%lf, %lf, %lf)", &p.t, &p.x, &p.y, &p.z), 4) << line;
    wing.push_back(p);
  }
  ASSERT_FALSE(wing.empty());
  EXPECT_NE(result.wing.back().find("duty \"Patrol duty\""), std::string::npos) << result.wing.back();
  // The points in turn from the first, each reached within the arrival
  // distance: how many were reached.
  auto point = [](double dx, size_t i) {
    const double points[3][3] = {{dx, 0, 2000}, {1500 + dx, 0, 2000}, {1500 + dx, 0, 0}};
    return std::array<double, 3>{points[i][0], points[i][1], points[i][2]};
  };
  auto near = [&](const Place& p, double dx, size_t i) {
    const std::array<double, 3> q = point(dx, i);
    const double d[3] = {p.x - q[0], p.y - q[1], p.z - q[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < 150.0;
  };
  // The first of the points a track comes within the arrival distance of.
  auto firstReached = [&](const std::vector<Place>& track, double dx) -> size_t {
    for (const Place& p : track)
      for (size_t i = 0; i < 3; ++i)
        if (near(p, dx, i)) return i;
    return 3;
  };
  auto visits = [&](const std::vector<Place>& track, double dx, size_t first) {
    size_t reached = 0;
    for (const Place& p : track)
      if (near(p, dx, (first + reached) % 3) && ++reached == 3) break;
    return reached;
  };
  const size_t shipFirst = firstReached(ship, 0.0);
  ASSERT_LT(shipFirst, 3u);
  EXPECT_EQ(firstReached(wing, 200.0), (shipFirst + 1) % 3);
  EXPECT_EQ(visits(ship, 0.0, shipFirst), 3u);
  EXPECT_EQ(visits(wing, 200.0, (shipFirst + 1) % 3), 3u);
}

TEST(AIFlightScript, CruiseAndWingLinesTakeTheirNumbers) {
  std::vector<ScriptLine> lines;
  std::string error;
  ASSERT_TRUE(ParseFlightScript("at 0 wing -5 0 6\nat 2 cruise 1 2 3 400\n", &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].kind, ScriptLine::kWing);
  EXPECT_EQ(lines[0].points, (std::vector<double>{-5, 0, 6}));
  EXPECT_EQ(lines[1].kind, ScriptLine::kCruise);
  EXPECT_EQ(lines[1].points, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(lines[1].distance, 400.0);
  const std::string cruise = "line 1: cruise takes a place of three numbers, not all 0, and an arrival distance";
  const std::string wing = "line 1: wing takes a place of three numbers";
  const struct {
    const char* text;
    const std::string& error;
  } refused[] = {
      {"at 1 cruise 1 2 3\n", cruise},      {"at 1 cruise 0 0 0 10\n", cruise},  {"at 1 cruise 1 2 3 -1\n", cruise},
      {"at 1 cruise 1 nan 3 10\n", cruise}, {"at 1 cruise 1 2 3 inf\n", cruise}, {"at 1 wing 1 2\n", wing},
      {"at 1 wing 1 2 inf\n", wing},        {"at 1 wing 1 2 3 4\n", wing},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(ParseFlightScript(c.text, &lines, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(AIFlight, ACruiseNeedsAnAIShipInSupercruise) {
  // The AI ship out of supercruise, and a supercruise ship without a unit.
  for (const char* prototype : {"StandInAIShip", "StandInShip"}) {
    SCOPED_TRACE(prototype);
    FlightTestOptions options = Options("at 1 cruise 0 0 100000 1000\nat 3 end\n");
    options.prototype = prototype;
    FlightTestResult result;
    std::string log, error;
    EXPECT_FALSE(RunFlightTest(options, &result, &log, &error));
    EXPECT_EQ(error, "a cruise needs an AI ship in supercruise (its tactic sets and supercruise)");
  }
}

// The player's ship in supercruise with its ambient spawner: the slots and
// the list it draws up from the system, then one group at a time from that
// list while the location holds fewer ships than slots, each group the
// "AIGroup_<kind>" object with its members in their role and a pilot whose
// role is the group's kind, so that a kind flown already is not taken
// again for the same list entry.
class AmbientFlight : public AIFlight {
 protected:
  static FlightTestOptions AmbientOptions(const std::string& system, double seconds) {
    char end[32];
    std::snprintf(end, sizeof end, "at %.0f end\n", seconds);
    FlightTestOptions options = Options("at 0 ambient " + system + "\n" + end);
    options.aiGroupsOverlay = STANDIN_AI_GROUPS_OVERLAY;
    options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
    options.prototype = "StandInAmbientShip";
    return options;
  }
  // The words of an "ambient <time> ..." line after the time, and the time.
  static std::string After(const std::string& line, double* t) {
    const size_t space = line.find(' ', 8);
    *t = std::atof(line.c_str() + 8);
    return space == std::string::npos ? std::string() : line.substr(space + 1);
  }
  static bool Take(std::string* text, const std::string& prefix) {
    if (text->rfind(prefix, 0) != 0) return false;
    text->erase(0, prefix.size());
    return true;
  }
};

TEST_F(AmbientFlight, GroupsOfTheListComeInOneAtATimeUntilTheSlotsAreFilled) {
  struct Case {
    const char* system;
    uint32_t fewestSlots;
    uint32_t mostSlots;
    bool lawless;
    uint32_t military;  // the state's own entries ("War": 0.33 of the slots)
  };
  const Case cases[] = {
      {"5000 60 lawful", 7, 9, false, 0},
      {"300000000 20 lawless War", 19, 21, true, 6},
  };
  // Each kind's group as its prototype lists it: the members' role and
  // count.
  const std::map<std::string, std::pair<std::string, int>> kGroups = {{"Miner", {"Miner", 2}},
                                                                      {"Police Patrol", {"Escort", 2}},
                                                                      {"Pirate Patrol", {"Escort", 2}},
                                                                      {"Police Interdict", {"Escort", 3}},
                                                                      {"Bounty Hunter Interdict", {"Escort", 2}},
                                                                      {"Ambush Pirate", {"Escort", 3}},
                                                                      {"Trader", {"Escort", 2}},
                                                                      {"Commuter", {"Escort", 1}},
                                                                      {"Smuggler", {"Escort", 1}},
                                                                      {"Military", {"Escort", 3}}};
  // The behaviours each kind's pilot state runs.
  const std::string kPatrolAndAttack = "PatrolHere, AttackNearestHostile";
  const std::map<std::string, std::string> kBehaviours = {{"Miner", "PatrolHere"},
                                                          {"Police Patrol", kPatrolAndAttack},
                                                          {"Pirate Patrol", kPatrolAndAttack},
                                                          {"Police Interdict", kPatrolAndAttack},
                                                          {"Bounty Hunter Interdict", kPatrolAndAttack},
                                                          {"Ambush Pirate", kPatrolAndAttack},
                                                          {"Trader", "PatrolHere"},
                                                          {"Commuter", "PatrolHere"},
                                                          {"Smuggler", "PatrolHere"},
                                                          {"Military", kPatrolAndAttack}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    const FlightTestOptions options = AmbientOptions(c.system, 60.0);
    FlightTestResult result;
    std::string log, error;
    ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error << "\n" << log;
    ASSERT_FALSE(result.ambient.empty());
    double t = 0.0;
    std::string first = After(result.ambient[0], &t);
    ASSERT_TRUE(Take(&first, "activated slots ")) << result.ambient[0];
    const uint32_t slots = static_cast<uint32_t>(std::atoi(first.c_str()));
    EXPECT_GE(slots, c.fewestSlots);
    EXPECT_LE(slots, c.mostSlots);
    // The list: every slot filled, no police where there is no law, the
    // state's own entries.
    std::map<std::string, int> listed;
    const size_t open = first.find('[');
    std::stringstream kinds(first.substr(open + 1, first.size() - open - 2));
    std::string kind;
    uint32_t entries = 0;
    while (std::getline(kinds, kind, ',')) {
      if (kind.rfind(' ', 0) == 0) kind.erase(0, 1);
      ASSERT_EQ(kGroups.count(kind), 1u) << kind;
      ++listed[kind];
      ++entries;
    }
    EXPECT_EQ(entries, slots);
    if (c.lawless) {
      EXPECT_EQ(listed["Police Interdict"], 0);
    }
    EXPECT_GE(static_cast<uint32_t>(listed["Military"]), c.military);

    struct Group {
      std::string kind;
      int members = 0;
      int pilots = 0;
      int leader = 0;
    };
    std::vector<Group> groups;
    std::map<int, size_t> groupOfShip;
    int leaderReports = 0;
    int followerReports = 0;
    std::map<std::string, int> flying;  // ships whose pilot flies the kind
    size_t ships = 0;
    double lastGroup = -10.0;
    for (size_t i = 1; i < result.ambient.size(); ++i) {
      SCOPED_TRACE(result.ambient[i]);
      std::string rest = After(result.ambient[i], &t);
      if (Take(&rest, "made group AIGroup_")) {
        ASSERT_EQ(kGroups.count(rest), 1u);
        // A kind of the list that no ship flies for each of its entries,
        // while the location holds fewer ships than slots; the first after
        // 5 s, then 5 to 10 s apart.
        EXPECT_LT(flying[rest], listed[rest]);
        EXPECT_LT(ships, slots);
        EXPECT_GE(t - lastGroup, groups.empty() ? 4.9 : 5.0 - 1e-6);
        if (groups.empty()) {
          EXPECT_LT(t, 5.1);
        }
        lastGroup = t;
        groups.push_back({rest, 0, 0});
      } else if (Take(&rest, "made member StandInAIShip of AIGroup_")) {
        ASSERT_FALSE(groups.empty());
        Group& group = groups.back();
        const std::string member = group.kind + " role " + kGroups.at(group.kind).first + " ship ";
        ASSERT_EQ(rest.rfind(member, 0), 0u);
        const int number = std::atoi(rest.c_str() + member.size());
        EXPECT_EQ(number, static_cast<int>(groupOfShip.size()) + 1);
        groupOfShip[number] = groups.size() - 1;
        ++group.members;
      } else if (Take(&rest, "leader of AIGroup_")) {
        // The first live member of the priority role leads; it is chosen
        // once, when the members are live.
        const size_t is = rest.find(" is ship ");
        ASSERT_NE(is, std::string::npos);
        const int number = std::atoi(rest.c_str() + is + 9);
        ASSERT_EQ(groupOfShip.count(number), 1u);
        Group& group = groups[groupOfShip[number]];
        EXPECT_EQ(rest.substr(0, is), group.kind);
        EXPECT_EQ(group.leader, 0);
        group.leader = number;
      } else if (Take(&rest, "ship ")) {
        // Once a second each member: its pilot's state runs the kind's
        // behaviours; the leader flies its patrol, the others hold their
        // places on it (nearer than a kilometre), a lone ship its patrol.
        const int number = std::atoi(rest.c_str());
        ASSERT_EQ(groupOfShip.count(number), 1u);
        const Group& group = groups[groupOfShip[number]];
        const std::string head =
            std::to_string(number) + " of AIGroup_" + group.kind + " role " + kGroups.at(group.kind).first + " ";
        ASSERT_EQ(rest.rfind(head, 0), 0u);
        rest.erase(0, head.size());
        // A ship live before its pilot has left its machine's first state
        // (the pilots' own lines show each one entering its kind).
        if (rest.find(" state Cruise behaviours [AICruisePatrol] ") != std::string::npos) continue;
        const std::string tail = " state " + group.kind + " behaviours [" + kBehaviours.at(group.kind) + "] duty ";
        const size_t at = rest.find(tail);
        ASSERT_NE(at, std::string::npos);
        const std::string standing = rest.substr(0, at);
        // The duty (its unit state may follow a frame later).
        const std::string flight =
            rest.substr(at + tail.size(), rest.find(" unit ", at + tail.size()) - at - tail.size());
        const std::string patrol = "\"Patrol duty\"";
        if (kGroups.at(group.kind).second == 1) {
          EXPECT_EQ(standing, "unled");
          EXPECT_EQ(flight, patrol);
        } else if (number == group.leader) {
          EXPECT_EQ(standing, "leads");
          EXPECT_EQ(flight, patrol);
          ++leaderReports;
        } else {
          const std::string follows = "follows ship " + std::to_string(group.leader) + " at ";
          ASSERT_EQ(standing.rfind(follows, 0), 0u);
          EXPECT_LT(std::atof(standing.c_str() + follows.size()), 1000.0);
          EXPECT_EQ(flight, "\"Formation duty\"");
          ++followerReports;
        }
      } else if (Take(&rest, "pilot of StandInAIShip of AIGroup_")) {
        ASSERT_FALSE(groups.empty());
        Group& group = groups.back();
        // The pilot starts in its machine's first state, then enters its
        // default state: the kind, outside supercruise.
        const std::string pilot = group.kind + " role " + group.kind + " default " + group.kind + " state ";
        ASSERT_EQ(rest.rfind(pilot, 0), 0u);
        const std::string state = rest.substr(pilot.size());
        EXPECT_TRUE(state == "Cruise" || state == group.kind) << state;
        if (state == group.kind) {
          ++group.pilots;
          ++flying[group.kind];
        }
      } else if (Take(&rest, "spawners ")) {
        const size_t at = rest.find(" ships ");
        ASSERT_NE(at, std::string::npos);
        // A group spawner leaves once its group is made.
        EXPECT_EQ(rest.substr(0, at), "0");
        ships = static_cast<size_t>(std::atoi(rest.c_str() + at + 7));
      } else {
        ADD_FAILURE() << "an object not of a group was made";
      }
    }
    // Each group whole: its members made in the frame after the group,
    // each with its pilot in its default state.
    ASSERT_GE(groups.size(), 2u);
    for (const Group& group : groups) {
      SCOPED_TRACE(group.kind);
      EXPECT_EQ(group.members, kGroups.at(group.kind).second);
      EXPECT_EQ(group.pilots, group.members);
      // A group of more than one ship has a leader.
      EXPECT_EQ(group.leader != 0, group.members > 1);
    }
    EXPECT_GT(leaderReports, 0);
    EXPECT_GT(followerReports, 0);
  }
}

TEST_F(AmbientFlight, AnAmbientLineNeedsTheGroupsAndASpawnerOnTheShip) {
  FlightTestOptions options = AmbientOptions("5000 60 lawful", 3.0);
  options.aiGroupsOverlay.clear();
  FlightTestResult result;
  std::string log, error;
  EXPECT_FALSE(RunFlightTest(options, &result, &log, &error));
  EXPECT_EQ(error, "an ambient line needs the AI set and its groups (--ai, --groups)");
  // The travel set's cruise ship has no spawner: nothing is brought in.
  options = AmbientOptions("5000 60 lawful", 12.0);
  options.prototype = "StandInShipCruise";
  result = FlightTestResult();
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error;
  ASSERT_EQ(result.ambient.size(), 1u);
  EXPECT_EQ(result.ambient[0], "ambient 0.000 no spawner");
}

// The Piazzi location's traffic round the player's ship: the keeper's file
// brings its police ship by its role and, after its first delay, three
// piloted traders a cycle; the random population sets up the police
// patrols of a system with laws (two Fennric, then two Pirsk that do not
// scan) at once and brings its traffic groups in one ship at a time, their
// names counting down. The traders fly their pilots' patrols.
TEST_F(AmbientFlight, TheLocationsTrafficKeepsItsFileItsRandomGroupsAndItsPolice) {
  FlightTestOptions options =
      Options("at 0 ambient 5000 60 lawful\nat 0 traffic StandInPiazziTrafficKeeper\nat 22 end\n");
  options.aiGroupsOverlay = STANDIN_AI_GROUPS_OVERLAY;
  options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
  options.trafficOverlay = STANDIN_TRAFFIC_OVERLAY;
  options.prototype = "StandInAmbientShip";
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error;
  std::map<std::string, std::vector<std::string>> spawned;  // by group: "model (role)" in order
  std::map<std::string, double> first;                      // by group: the first spawn's time
  std::map<std::string, std::string> shipModels;            // "ship <n>" -> model
  std::vector<std::string> traderReports;
  for (const std::string& line : result.ambient) {
    EXPECT_EQ(line.find("ShipPopulationSpawner"), std::string::npos) << line;
    double t = 0.0;
    if (line.rfind("traffic ", 0) == 0) {
      t = std::atof(line.c_str() + 8);
      const size_t quote = line.find("Traffic: '");
      ASSERT_NE(quote, std::string::npos) << line;
      const size_t end = line.find("' spawned '", quote);
      ASSERT_NE(end, std::string::npos) << line;
      const std::string group = line.substr(quote + 10, end - quote - 10);
      std::string rest = line.substr(end + 11);
      rest.erase(rest.find('\''), 1);
      spawned[group].push_back(rest);
      if (first.count(group) == 0) first[group] = t;
      continue;
    }
    std::string text = After(line, &t);
    if (Take(&text, "made traffic ")) {
      // "<model> ship <n> at <d> m"
      const size_t ship = text.find(" ship ");
      const size_t at = text.find(" at ", ship);
      shipModels[text.substr(ship + 1, at - ship - 1)] = text.substr(0, ship);
    } else if (text.rfind("ship ", 0) == 0 && text.find(" of traffic role Trader ") != std::string::npos) {
      traderReports.push_back(text);
    }
  }
  // The patrols: (2, 2) ships in a lawful system of no major faction.
  EXPECT_EQ(spawned["PatrolTraffic_0"],
            (std::vector<std::string>{"Fennric (Police Patrol Station)", "Fennric (Police Patrol Station)"}));
  EXPECT_EQ(spawned["PatrolTraffic_2"], (std::vector<std::string>{"Pirsk (Police Patrol Station No Scan)",
                                                                  "Pirsk (Police Patrol Station No Scan)"}));
  EXPECT_LT(first["PatrolTraffic_0"], 1.0);
  // The file's police ship: a model of the police table.
  ASSERT_EQ(spawned["StandInPolice"].size(), 1u);
  const std::string police = spawned["StandInPolice"][0];
  EXPECT_TRUE(police == "Pirsk (Police Patrol Station)" || police == "Fennric (Police Patrol Station)" ||
              police == "Bulvarn (Police Patrol Station)")
      << police;
  // The traders: none before their first delay of 15 s, then three.
  ASSERT_EQ(spawned["StandInTraders"].size(), 3u);
  EXPECT_GE(first["StandInTraders"], 15.0);
  for (const std::string& trader : spawned["StandInTraders"]) {
    EXPECT_TRUE(trader == "Ulmeth (Trader)" || trader == "Mobrel (Trader)") << trader;
  }
  // Two or three random groups of one ship, the first at once, numbered
  // down from the count; only those that came by 22 s are listed.
  ASSERT_TRUE(spawned.count("AmbientTraffic_3") == 1 || spawned.count("AmbientTraffic_2") == 1);
  const int most = spawned.count("AmbientTraffic_3") == 1 ? 3 : 2;
  EXPECT_LT(first["AmbientTraffic_" + std::to_string(most)], 1.0);
  EXPECT_EQ(spawned.count("AmbientTraffic_" + std::to_string(most - 1)), 1u);
  EXPECT_GE(first["AmbientTraffic_" + std::to_string(most - 1)] - first["AmbientTraffic_" + std::to_string(most)], 5.0);
  for (int n = 1; n <= most; ++n) {
    const auto group = spawned.find("AmbientTraffic_" + std::to_string(n));
    if (group != spawned.end()) {
      EXPECT_EQ(group->second.size(), 1u) << group->first;
    }
  }
  // The file's traders fly their pilots' patrols.
  ASSERT_FALSE(traderReports.empty());
  bool patrolling = false;
  for (const std::string& report : traderReports) {
    // Each reported ship was made as the location's traffic.
    EXPECT_EQ(shipModels.count(report.substr(0, report.find(" of "))), 1u) << report;
    patrolling =
        patrolling || report.find("state Trader behaviours [PatrolHere] duty \"Patrol duty\"") != std::string::npos;
  }
  EXPECT_TRUE(patrolling);
}

// The AI pass probe times the activity hub's lists one by one: in a traffic
// flight whose offence brings police in, their pilots' attack behaviour
// list runs and takes its share of the passes, never more than the whole.
TEST_F(AmbientFlight, TheAIPassProbeTellsEachFramesPassesAndTheBehavioursShare) {
  FlightTestOptions options = Options(
      "at 0 ambient 5000 60 lawful\nat 0 traffic StandInPiazziTrafficKeeper\nat 1 offence 2 600 unwitnessed\n"
      "at 10 end\n");
  options.aiGroupsOverlay = STANDIN_AI_GROUPS_OVERLAY;
  options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
  options.trafficOverlay = STANDIN_TRAFFIC_OVERLAY;
  options.prototype = "StandInAmbientShip";
  options.behaviourLists = {&UpdatingActivity<AttackNearestHostile>::ListKey()};
  uint32_t frames = 0, withBehaviours = 0, mostShips = 0;
  bool withinWhole = true;
  options.aiPassProbe = [&](double, double seconds, double behaviours, uint32_t ships) {
    ++frames;
    withBehaviours += behaviours > 0.0 ? 1 : 0;
    withinWhole = withinWhole && behaviours <= seconds;
    mostShips = std::max(mostShips, ships);
  };
  FlightTestResult result;
  std::string log, error;
  ASSERT_TRUE(RunFlightTest(options, &result, &log, &error)) << error;
  EXPECT_GE(frames, 10u * 60u);
  EXPECT_GT(mostShips, 0u);
  EXPECT_GT(withBehaviours, 0u);
  EXPECT_TRUE(withinWhole);
}

TEST_F(AmbientFlight, ATrafficLineNeedsAnAmbientFlightAndTheTrafficSetAndAKeeperOfIt) {
  const struct {
    const char* script;
    bool traffic;
    const char* error;
  } cases[] = {
      {"at 0 traffic StandInPiazziTrafficKeeper\nat 1 end\n", true,
       "a traffic line needs an ambient line and the traffic set (--traffic)"},
      {"at 0 ambient 5000 60 lawful\nat 0 traffic StandInPiazziTrafficKeeper\nat 1 end\n", false,
       "a traffic line needs an ambient line and the traffic set (--traffic)"},
      {"at 0 ambient 5000 60 lawful\nat 0 traffic NoSuchKeeper\nat 1 end\n", true,
       "no traffic keeper \"NoSuchKeeper\" in the traffic set"},
      {"at 0 ambient 5000 60 lawful\nat 1 offence 2 100 witnessed\nat 2 end\n", true,
       "an offence line needs a traffic line"},
  };
  for (const auto& c : cases) {
    FlightTestOptions options = Options(c.script);
    options.aiGroupsOverlay = STANDIN_AI_GROUPS_OVERLAY;
    options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
    if (c.traffic) options.trafficOverlay = STANDIN_TRAFFIC_OVERLAY;
    options.prototype = "StandInAmbientShip";
    FlightTestResult result;
    std::string log, error;
    EXPECT_FALSE(RunFlightTest(options, &result, &log, &error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
  std::vector<ScriptLine> lines;
  std::string error;
  EXPECT_FALSE(ParseFlightScript("at 1 traffic StandInPiazziTrafficKeeper\n", &lines, &error));
  EXPECT_FALSE(ParseFlightScript("at 0 traffic\n", &lines, &error));
  for (const char* offence :
       {"at 1 offence 2 100 seen\n", "at 1 offence 32 100 witnessed\n", "at 1 offence 2 -1 witnessed\n",
        "at 1 offence 2.5 1 witnessed\n", "at 1 offence 2 nan unwitnessed\n"}) {
    EXPECT_FALSE(ParseFlightScript(offence, &lines, &error)) << offence;
  }
  ASSERT_TRUE(ParseFlightScript("at 1 offence 2 100 witnessed\n", &lines, &error)) << error;
  EXPECT_EQ(lines[0].channel, 2);
  EXPECT_EQ(lines[0].value, 100.0f);
  EXPECT_EQ(lines[0].distance, 1.0);
}

// A robbery's pirate line wants the groups set (the pilots) and the
// traffic set (the pirate and the hauler), and no ambient line; its place
// is three finite numbers.
TEST_F(AmbientFlight, APirateLineNeedsTheGroupsAndTrafficSetsAndNoAmbientLine) {
  const char* wants =
      "a pirate line needs the AI set, its groups and the traffic set (--ai, --groups, --traffic) and no ambient "
      "line";
  const struct {
    const char* script;
    bool groups;
    bool traffic;
  } cases[] = {
      {"at 1 pirate 0 0 3000\nat 2 end\n", true, false},
      {"at 1 pirate 0 0 3000\nat 2 end\n", false, true},
      {"at 0 ambient 5000 60 lawful\nat 1 pirate 0 0 3000\nat 2 end\n", true, true},
  };
  for (const auto& c : cases) {
    FlightTestOptions options = Options(c.script);
    options.aiGroupsOverlay = c.groups ? STANDIN_AI_GROUPS_OVERLAY : "";
    options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
    options.trafficOverlay = c.traffic ? STANDIN_TRAFFIC_OVERLAY : "";
    options.prototype = "StandInCargoHauler";
    FlightTestResult result;
    std::string log, error;
    EXPECT_FALSE(RunFlightTest(options, &result, &log, &error)) << c.script;
    EXPECT_EQ(error, wants) << c.script;
  }
  std::vector<ScriptLine> lines;
  std::string error;
  for (const char* pirate : {"at 1 pirate 0 0\n", "at 1 pirate 0 0 1 2\n", "at 1 pirate 0 nan 1\n",
                             "at 1 pirate 0 inf 1\n", "at 1 pirate a 0 1\n"}) {
    EXPECT_FALSE(ParseFlightScript(pirate, &lines, &error)) << pirate;
    EXPECT_EQ(error, "line 1: pirate takes a place of three numbers") << pirate;
  }
  ASSERT_TRUE(ParseFlightScript("at 1 pirate 10 -20 3000\n", &lines, &error)) << error;
  EXPECT_EQ(lines[0].kind, ScriptLine::kPirate);
  EXPECT_EQ(lines[0].points, (std::vector<double>{10.0, -20.0, 3000.0}));
}

// A carrier line wants the groups set (the carrier group) and no ambient
// line; its place is three finite numbers.
TEST_F(AmbientFlight, ACarrierLineNeedsTheGroupsSetAndNoAmbientLine) {
  const char* wants = "a carrier line needs the AI set and its groups (--ai, --groups) and no ambient line";
  const struct {
    const char* script;
    bool groups;
  } cases[] = {
      {"at 1 carrier 0 0 3000\nat 2 end\n", false},
      {"at 0 ambient 5000 60 lawful\nat 1 carrier 0 0 3000\nat 2 end\n", true},
  };
  for (const auto& c : cases) {
    FlightTestOptions options = Options(c.script);
    options.aiGroupsOverlay = c.groups ? STANDIN_AI_GROUPS_OVERLAY : "";
    options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
    FlightTestResult result;
    std::string log, error;
    EXPECT_FALSE(RunFlightTest(options, &result, &log, &error)) << c.script;
    EXPECT_EQ(error, wants) << c.script;
  }
  std::vector<ScriptLine> lines;
  std::string error;
  for (const char* carrier : {"at 1 carrier 0 0\n", "at 1 carrier 0 nan 1\n", "at 1 carrier a 0 1\n"}) {
    EXPECT_FALSE(ParseFlightScript(carrier, &lines, &error)) << carrier;
    EXPECT_EQ(error, "line 1: carrier takes a place of three numbers") << carrier;
  }
  ASSERT_TRUE(ParseFlightScript("at 1 carrier 10 -20 3000\n", &lines, &error)) << error;
  EXPECT_EQ(lines[0].kind, ScriptLine::kCarrier);
  EXPECT_EQ(lines[0].points, (std::vector<double>{10.0, -20.0, 3000.0}));
}

// Each AI-flown ship of the AI set, and the ambient spawner's ship, flies
// on its item's kinematic rig, whose hull collision model is its body. An
// item root whose shared rigs pack holds no rigs, or whose hull pack holds
// no hulls (another pack in their place, so that the ship's item is still
// found), leaves the ship waiting on its rig: it never goes live.
TEST_F(AmbientFlight, TheAISetsShipsFlyOnTheirItemsRigsAndHulls) {
  const struct {
    const char* pack;  // replaced by a pack of other models
    const char* reason;
    bool rigNamed;  // the reason goes on with the ship's rig name
  } roots[] = {{nullptr, nullptr, false},
               {"StandInRigs.ovl", "KRig '", true},
               {"StandInShipHulls.ovl", "Waiting for interface IKinematicRig", false}};
  std::vector<std::unique_ptr<test_support::TempFolder>> folders;
  for (const auto& root : roots) {
    if (root.pack == nullptr) continue;
    folders.push_back(std::make_unique<test_support::TempFolder>("ai_rig_packs_"));
    const std::string path = folders.back()->Path();
    ASSERT_FALSE(path.empty());
    std::filesystem::copy(STANDIN_ITEMS_DATA, path, std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(path + "/Win32/StandInModels.ovl", path + "/Win32/" + root.pack,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The ships that are struck fly on the light rig with its hull's query
  // body.
  const struct {
    const char* prototype;
    const char* rig;
    const char* live;
  } ships[] = {
      {"StandInAIShip", "StandInShipLightStruck", "Ship 'StandInAIShip' live: mass 63.5, MaxSpeed 220, assist on"},
      {"StandInAIMissileShip", "StandInShipLightStruck",
       "Ship 'StandInAIMissileShip' live: mass 65.5, MaxSpeed 220, assist on"},
      {"StandInAIHomingShip", "StandInShipLightStruck",
       "Ship 'StandInAIHomingShip' live: mass 65.5, MaxSpeed 220, assist on"},
      {"StandInAmbientShip", "StandInShipLight", "Ship 'StandInAmbientShip' live: mass 50, MaxSpeed 220, assist on"},
  };
  for (const auto& ship : ships) {
    size_t folder = 0;
    for (const auto& root : roots) {
      SCOPED_TRACE(std::string(ship.prototype) + " " + (root.pack != nullptr ? root.pack : "whole") + " root");
      FlightTestOptions options = Options("at 2 end\n");
      options.aiGroupsOverlay = STANDIN_AI_GROUPS_OVERLAY;
      options.travelOverlay = STANDIN_TRAVEL_OVERLAY;
      options.prototype = ship.prototype;
      if (root.pack != nullptr) options.itemsRoot = folders[folder++]->Path();
      FlightTestResult result;
      std::string log, error;
      EXPECT_EQ(RunFlightTest(options, &result, &log, &error), root.pack == nullptr) << error;
      if (root.pack == nullptr) {
        EXPECT_EQ(result.live, ship.live);
      } else {
        EXPECT_NE(error.find("the objects did not go live"), std::string::npos) << error;
        const std::string reason = std::string(root.reason) + (root.rigNamed ? std::string(ship.rig) + "'" : "");
        EXPECT_NE(error.find(reason), std::string::npos) << error;
      }
    }
  }
}

}  // namespace
