// The combat simulator's duel: the fighter's weapons fire real impacts
// through the world's weapon system and physics world at the freighter
// ahead, which takes them on its shield bubble, then on its hull, until its
// kill.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tools/combatsim/combat_modes.h"
#include "tools/combatsim/combat_world.h"

namespace combatsim_duel_test {

std::string RunDuel(const std::vector<std::string>& arguments, int* code) {
  CombatWorld world;
  std::string error, report;
  if (!world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) return "start: " + error;
  *code = RunDuelMode(world, arguments, &report);
  return report;
}

// The fighter's tally and the freighter's shield and hull, second by second.
struct Second {
  int at = 0;
  long long shots = 0, hits = 0;
  float shield = 0.0f, hull = 0.0f;
  std::string shieldState;
};

std::vector<Second> Seconds(const std::string& report, const std::string& fighter, const std::string& freighter) {
  std::vector<Second> seconds;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    int at = 0;
    if (std::sscanf(line.c_str(), "t=%d ", &at) != 1) continue;
    const std::string prefix = "t=" + std::to_string(at) + " ";
    if (line.compare(0, prefix.size() + fighter.size() + 1, prefix + fighter + " ") == 0) {
      Second s;
      s.at = at;
      const size_t shots = line.find(" shots ");
      if (shots == std::string::npos ||
          std::sscanf(line.c_str() + shots, " shots %lld hits %lld", &s.shots, &s.hits) != 2) {
        continue;
      }
      seconds.push_back(s);
    } else if (line.compare(0, prefix.size() + freighter.size() + 1, prefix + freighter + " ") == 0 &&
               !seconds.empty() && seconds.back().at == at) {
      const size_t shield = line.find(" shield ");
      const size_t hull = line.find(" hull ");
      char state[32] = {};
      float maximum = 0.0f;
      if (shield == std::string::npos || hull == std::string::npos) continue;
      std::sscanf(line.c_str() + shield, " shield %f/%f %31s", &seconds.back().shield, &maximum, state);
      std::sscanf(line.c_str() + hull, " hull %f", &seconds.back().hull);
      seconds.back().shieldState = state;
    }
  }
  return seconds;
}

double TimeOf(const std::string& report, const std::string& what) {
  const size_t at = report.find(what);
  if (at == std::string::npos) return -1.0;
  const size_t line = report.rfind('\n', at);
  double t = -1.0;
  std::sscanf(report.c_str() + (line == std::string::npos ? 0 : line + 1), "t=%lf", &t);
  return t;
}

// A blast that dealt its dose: when, how many of the item's munitions, and
// what the freighter's shield and hull held before and after the frame.
struct Blast {
  double at = -1.0;
  std::string item;
  int hits = 0;
  float shield[2] = {-1.0f, -1.0f};
  float hull[2] = {-1.0f, -1.0f};
};

std::vector<Blast> Blasts(const std::string& report, const std::string& freighter) {
  std::vector<Blast> blasts;
  std::istringstream in(report);
  const std::string format = "t=%lf blast %63s %d %*s " + freighter + ": shield %f -> %f, hull %f -> %f";
  for (std::string line; std::getline(in, line);) {
    Blast b;
    char item[64] = {};
    if (std::sscanf(line.c_str(), format.c_str(), &b.at, item, &b.hits, &b.shield[0], &b.shield[1], &b.hull[0],
                    &b.hull[1]) != 7) {
      continue;
    }
    b.item = item;
    blasts.push_back(b);
  }
  return blasts;
}

// The vireo's spin repeater, beam laser and rocket rack held on the
// plover 600 m ahead: every beam pass and some cannon rounds strike its
// shield. The first rocket pair, launched from the rack below the guns'
// line, flies clear of the vireo and of its beam; their proximity fuse
// bursts them at the plover's bounding sphere, short of its hull's box, and
// their blast, taken at the burst place, reaches the hull's box: it takes
// what the shield has left and, with the break, most of the hull; the guns
// make the kill.
TEST(CombatSimDuel, TheRocketsBlastTakesTheFreightersShieldAndTheGunsMakeTheKill) {
  int code = -1;
  const std::string report = RunDuel({"--seconds", "30"}, &code);
  ASSERT_EQ(code, 0) << report;
  EXPECT_NE(report.find("weapon Hardpoint2: StandInBeamLaser\n"), std::string::npos) << report;
  EXPECT_NE(report.find("fire StandInSpinRepeater: 4 shots, 2 hits\n"), std::string::npos) << report;
  EXPECT_NE(report.find("fire StandInBeamLaser: 135 shots, 135 hits\n"), std::string::npos) << report;
  // Launched at 1.083 s (once their rigs are built), the rockets (400 m/s)
  // end 74 m from the plover's centre, not at the end of their 8 s of
  // flight, nor on their own ship's beam.
  EXPECT_NE(report.find("t=1.083 munition 1 launched, StandInRocket\nt=1.083 munition 2 launched, StandInRocket\n"),
            std::string::npos)
      << report;
  EXPECT_NE(
      report.find("t=2.500 munition gone 74 m from StandInPlover\nt=2.500 munition gone 74 m from StandInPlover\n"),
      std::string::npos)
      << report;
  EXPECT_NE(report.find("fire StandInRocket: 2 shots, 2 hits\n"), std::string::npos) << report;
  // Both blasts dealt their dose in the frame they ended: the shield's
  // last 18.5 went, and the break let the rest through to the hull.
  const std::vector<Blast> blasts = Blasts(report, "StandInPlover");
  ASSERT_EQ(blasts.size(), 1u) << report;
  EXPECT_NEAR(blasts[0].at, 2.5, 1e-3);
  EXPECT_EQ(blasts[0].item, "StandInRocket");
  EXPECT_EQ(blasts[0].hits, 2);
  EXPECT_NEAR(blasts[0].shield[0], 18.548f, 1e-3f);
  EXPECT_EQ(blasts[0].shield[1], 0.0f);
  EXPECT_EQ(blasts[0].hull[0], 1.0f);
  EXPECT_NEAR(blasts[0].hull[1], 0.05f, 1e-4f);
  const double broken = TimeOf(report, " freighter post 1 $ShieldBreak;");
  const double killed = TimeOf(report, " StandInPlover destroyed\n");
  EXPECT_NEAR(broken, 2.5, 1e-3) << report;
  // The beam's passes and the cannon take the hull's last 0.05.
  EXPECT_NEAR(killed, 3.283, 1e-3) << report;
  EXPECT_NE(report.find("duel: 141 shots, 139 hits, StandInPlover destroyed\n"), std::string::npos) << report;

  const std::vector<Second> seconds = Seconds(report, "StandInVireo", "StandInPlover");
  // The kill ends the run within its fourth second.
  ASSERT_EQ(seconds.size(), 3u) << report;
  long long shots = 0;
  for (const Second& s : seconds) {
    SCOPED_TRACE(s.at);
    EXPECT_LE(s.hits, s.shots);
    EXPECT_GE(s.shots, shots);
    shots = s.shots;
    // The shield takes the first hits: the hull only once it is broken.
    if (s.at < broken) {
      EXPECT_EQ(s.hull, 1.0f);
    }
    if (s.hull < 1.0f) {
      EXPECT_EQ(s.shieldState, "broken");
    }
  }
  EXPECT_EQ(seconds[0].shots, 0);  // the trigger goes at 1 s
  EXPECT_GT(seconds[1].hits, 0);
  EXPECT_LT(seconds[1].shield, seconds[0].shield);
}

// The crane's seekers home on the plover 600 m ahead, keeping it as their
// target: the first pair, launched from the rack beside the guns' line,
// flies into it and ends there, 74 m from the plover's centre, about 2 s
// after launch (not at the end of its flight, circling); their blast
// takes the
// shield with most of the hull, and the guns make the kill before the
// second pair arrives.
TEST(CombatSimDuel, TheSeekersHomeOnTheFreighterAndTheirBlastBreaksItsShield) {
  int code = -1;
  const std::string report = RunDuel({"--fighter", "StandInCrane", "--seconds", "12"}, &code);
  ASSERT_EQ(code, 0) << report;
  EXPECT_NE(report.find("t=1.083 munition 1 launched, StandInSeeker\nt=1.083 munition 2 launched, StandInSeeker\n"),
            std::string::npos)
      << report;
  std::istringstream in(report);
  std::vector<double> gone;
  for (std::string line; std::getline(in, line);) {
    double at = 0.0, metres = 0.0;
    if (std::sscanf(line.c_str(), "t=%lf munition gone %lf m from StandInPlover", &at, &metres) != 2) continue;
    EXPECT_EQ(metres, 74.0) << line;
    gone.push_back(at);
  }
  // Their rescans of the space's scene index keep the plover as their
  // target all the way in.
  EXPECT_EQ(report.find(" target none\n"), std::string::npos) << report;
  EXPECT_EQ(report.find(" target another\n"), std::string::npos) << report;
  const std::vector<double> expected = {3.083, 3.083};
  ASSERT_EQ(gone.size(), expected.size()) << report;
  for (size_t i = 0; i < gone.size(); ++i) EXPECT_NEAR(gone[i], expected[i], 1e-3) << report;
  const std::vector<Blast> blasts = Blasts(report, "StandInPlover");
  ASSERT_EQ(blasts.size(), 1u) << report;
  EXPECT_NEAR(blasts[0].at, 3.083, 1e-3);
  EXPECT_EQ(blasts[0].item, "StandInSeeker");
  EXPECT_EQ(blasts[0].hits, 2);
  EXPECT_GT(blasts[0].shield[0], 0.0f);
  EXPECT_EQ(blasts[0].shield[1], 0.0f);
  EXPECT_LT(blasts[0].hull[1], blasts[0].hull[0]);
  EXPECT_NEAR(TimeOf(report, " freighter post 1 $ShieldBreak;"), 3.083, 1e-3) << report;
  EXPECT_NEAR(TimeOf(report, " StandInPlover destroyed\n"), 5.417, 1e-3) << report;
  EXPECT_NE(report.find("fire StandInSeeker: 4 shots, 2 hits\n"), std::string::npos) << report;
}

// The defended plover holds its ECM from 1.5 s to 2 s: the pulse (a sixth
// of its 3,000 m, for a sixth of its charge time) reaches the crane's first
// seeker pair on its way in, which flies on unguided and never ends on the
// plover; the second pair, launched while the ECM cools down, does, and
// its blast breaks the shield.
TEST(CombatSimDuel, TheFreightersEcmMakesTheSeekersInItsReachUnguidedAndTheyMissIt) {
  int code = -1;
  const std::string report = RunDuel(
      {"--fighter", "StandInCrane", "--freighter", "StandInPloverDefended", "--seconds", "12", "--ecm", "1.5", "2"},
      &code);
  ASSERT_EQ(code, 0) << report;
  EXPECT_NE(report.find("freighter ecm: range 3000 m\n"), std::string::npos) << report;
  const double pulse = TimeOf(report, " freighter ecm pulse of 500 m at charge 0.167\n");
  EXPECT_NEAR(pulse, 2.017, 1e-3) << report;
  // Both seekers of the first pair, inside the pulse, in the next frame.
  std::istringstream in(report);
  std::vector<long long> unguided;
  std::vector<double> gone;
  for (std::string line; std::getline(in, line);) {
    double at = 0.0, metres = 0.0;
    long long number = 0;
    if (std::sscanf(line.c_str(), "t=%lf munition %lld unguided %lf m from StandInPloverDefended", &at, &number,
                    &metres) == 3) {
      EXPECT_NEAR(at, 2.033, 1e-3) << line;
      EXPECT_LE(metres, 500.0) << line;
      unguided.push_back(number);
    } else if (std::sscanf(line.c_str(), "t=%lf munition gone %lf m from StandInPloverDefended", &at, &metres) == 2) {
      gone.push_back(at);
    }
  }
  EXPECT_EQ(unguided, (std::vector<long long>{1, 2})) << report;
  // Only the second pair ends on the plover (the first flies on past the
  // run's end).
  ASSERT_EQ(gone.size(), 2u) << report;
  for (double at : gone) EXPECT_NEAR(at, 7.1, 1e-3) << report;
  const std::vector<Blast> blasts = Blasts(report, "StandInPloverDefended");
  ASSERT_EQ(blasts.size(), 1u) << report;
  EXPECT_NEAR(blasts[0].at, 7.1, 1e-3);
  EXPECT_EQ(blasts[0].shield[1], 0.0f);
  EXPECT_NE(report.find("t=7.017 freighter ecm ready\n"), std::string::npos) << report;
  EXPECT_NE(report.find("fire StandInSeeker: 6 shots, 2 hits\n"), std::string::npos) << report;
}

// The gunship's two repeaters held for 2 s: each round strikes the
// bubble, the shots stop with the trigger and the freighter stands with its
// hull whole.
TEST(CombatSimDuel, TheShotsStopWithTheTriggerAndAHitShieldKeepsTheHullWhole) {
  int code = -1;
  const std::string report = RunDuel({"--fighter", "StandInGunship", "--seconds", "8", "--trigger", "1", "3"}, &code);
  ASSERT_EQ(code, 0) << report;
  const std::vector<Second> seconds = Seconds(report, "StandInGunship", "StandInPlover");
  ASSERT_EQ(seconds.size(), 8u) << report;
  EXPECT_EQ(seconds[0].shots, 0);
  EXPECT_GT(seconds[2].shots, 0);
  for (size_t i = 3; i < seconds.size(); ++i) EXPECT_EQ(seconds[i].shots, seconds[2].shots) << seconds[i].at;
  EXPECT_EQ(seconds.back().hits, seconds.back().shots);
  EXPECT_LT(seconds[2].shield, seconds[0].shield);
  EXPECT_EQ(seconds.back().hull, 1.0f);
  EXPECT_EQ(report.find("$ShieldBreak;"), std::string::npos) << report;
  EXPECT_NE(report.find("StandInPlover stands\n"), std::string::npos) << report;
  EXPECT_NE(report.find("t=3 pilot trigger off\n"), std::string::npos) << report;
}

TEST(CombatSimDuel, WhatCannotRunIsNamed) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"StandInVireo"},
       "usage: combatsim duel [--fighter <ship>] [--freighter <ship>] [--range <50-5000 m>] [--seconds <n>] "
       "[--trigger <from> <to>] [--ecm <from> <to>] [--chaff <at>]...\n"},
      {{"--range", "10"}, "usage: combatsim duel"},
      {{"--range", "nan"}, "usage: combatsim duel"},
      {{"--seconds", "0"}, "usage: combatsim duel"},
      {{"--seconds"}, "usage: combatsim duel"},
      {{"--trigger", "3", "2"}, "usage: combatsim duel"},
      {{"--trigger", "3"}, "usage: combatsim duel"},
      {{"--ecm", "2", "1"}, "usage: combatsim duel"},
      {{"--ecm", "-1", "1"}, "usage: combatsim duel"},
      {{"--chaff", "nan"}, "usage: combatsim duel"},
      {{"--chaff"}, "usage: combatsim duel"},
      {{"--ecm", "1", "2", "--seconds", "1"}, "\"StandInPlover\" has no ECM\n"},
      {{"--chaff", "1", "--seconds", "1"}, "\"StandInPlover\" has no chaff launcher\n"},
      {{"--fighter", "StandInNoSuchShip"}, "the combat set has no \"StandInNoSuchShip\" prototype\n"},
      {{"--freighter", "StandInNoSuchShip"}, "the combat set has no \"StandInNoSuchShip\" prototype\n"},
      {{"--fighter", "StandInFighter"}, "\"StandInFighter\" lacks a control block"},
      // Its pulse lasers have no fire cycle yet.
      {{"--fighter", "StandInPlover", "--seconds", "1"}, "\"StandInPlover\" has no weapon\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    int code = -1;
    const std::string report = RunDuel(c.arguments, &code);
    EXPECT_EQ(code, 1) << report;
    EXPECT_NE(report.find(c.says), std::string::npos) << report;
  }
}

}  // namespace combatsim_duel_test
