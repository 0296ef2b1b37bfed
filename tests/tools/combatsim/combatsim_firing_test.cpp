// The combat simulator's firing mode over the stand-in gunship: its
// repeaters deploy with the ship's hardpoints, fire at their rates, single
// shots or bursts, empty their clips, reload from their stores until a
// store is dry, and stop with the trigger.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tools/combatsim/combat_modes.h"
#include "tools/combatsim/combat_world.h"

namespace combatsim_firing_test {

// The weapon's line of one simulated second.
struct Second {
  int at = 0, deploy = -1;
  long long shots = 0, total = 0;
  int clip = 0;
  unsigned store = 0, status = 0;
};

std::vector<Second> Seconds(const std::string& report, const char* slot) {
  std::vector<Second> seconds;
  std::istringstream in(report);
  const std::string format =
      std::string("t=%d ") + slot + " deploy %d shots %lld total %lld clip %d store %u status 0x%X";
  for (std::string line; std::getline(in, line);) {
    Second s;
    if (std::sscanf(line.c_str(), format.c_str(), &s.at, &s.deploy, &s.shots, &s.total, &s.clip, &s.store, &s.status) ==
        7) {
      seconds.push_back(s);
    }
  }
  return seconds;
}

// Each reload's time, the rounds it took and the store it left.
struct Reload {
  double at = 0.0;
  unsigned took = 0, store = 0;
};

std::vector<Reload> Reloads(const std::string& report, const char* slot) {
  std::vector<Reload> reloads;
  std::istringstream in(report);
  const std::string format = std::string("t=%lf ") + slot + " reload took %u rounds, store %u";
  for (std::string line; std::getline(in, line);) {
    Reload r;
    if (std::sscanf(line.c_str(), format.c_str(), &r.at, &r.took, &r.store) == 3) reloads.push_back(r);
  }
  return reloads;
}

std::string RunFiring(const std::vector<std::string>& arguments, int* code) {
  CombatWorld world;
  std::string error, report;
  if (!world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) return "start: " + error;
  *code = RunFiringMode(world, arguments, &report);
  return report;
}

// The repeater: 5 shots a second from its one firing point, a clip of 10,
// 2 s to reload, 60 rounds in its store. Held from 1 s for 30 s it fires
// the clip in 1.8 s, reloads 10 rounds six times, each 2 s after the clip
// ran dry, and stops with clip and store empty: 70 shots in all.
TEST(CombatSimFiring, TheRepeaterFiresAtItsRateAndReloadsItsClipUntilTheStoreIsDry) {
  int code = -1;
  const std::string report = RunFiring({"StandInGunship", "--seconds", "30"}, &code);
  ASSERT_EQ(code, 0) << report;
  EXPECT_NE(report.find("weapon Hardpoint1: clip 10 of 10, store 60\n"), std::string::npos) << report;
  const std::vector<Second> seconds = Seconds(report, "Hardpoint1");
  ASSERT_EQ(seconds.size(), 30u) << report;
  // Deployed before the trigger, nothing fired until it.
  EXPECT_EQ(seconds[0].deploy, 3);
  EXPECT_EQ(seconds[0].total, 0);
  // A full clip's two seconds.
  EXPECT_EQ(seconds[1].shots, 5);
  EXPECT_EQ(seconds[1].clip, 5);
  EXPECT_EQ(seconds[2].shots, 5);
  EXPECT_EQ(seconds[2].clip, 0);
  EXPECT_EQ(seconds[2].store, 60u);
  // Dry through the reload.
  EXPECT_EQ(seconds[3].shots, 0);
  const std::vector<Reload> reloads = Reloads(report, "Hardpoint1");
  ASSERT_EQ(reloads.size(), 6u) << report;
  const double frame = 1.0 / 60.0;
  for (size_t i = 0; i < reloads.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reloads[i].took, 10u);
    EXPECT_EQ(reloads[i].store, 50u - 10u * static_cast<unsigned>(i));
    // The clip's ten shots 0.2 s apart, then the 2 s reload, each step
    // waiting for the frame it falls in.
    const double clipRunsDry = 1.0 + 1.8 + static_cast<double>(i) * (1.8 + 2.0 + 2 * frame);
    EXPECT_GE(reloads[i].at, clipRunsDry + 2.0);
    EXPECT_LT(reloads[i].at, clipRunsDry + 2.0 + 4 * frame);
  }
  for (const Second& s : seconds) {
    SCOPED_TRACE(s.at);
    EXPECT_LE(s.shots, 5);
    EXPECT_EQ(s.status, 0u);  // energy to spare, a clear line of fire
  }
  EXPECT_EQ(seconds.back().total, 70);
  EXPECT_EQ(seconds.back().clip, 0);
  EXPECT_EQ(seconds.back().store, 0u);
  EXPECT_NE(report.find("weapon Hardpoint1: 70 shots, 6 reloads\n"), std::string::npos) << report;
}

// The burst repeater: bursts of 3 at 10 a second, the next burst 1 s after
// one ends, a clip of 30 that reloads in 3 s. Never more than one burst a
// second; the ten bursts of the clip run it dry in the second that ends at
// 13 s (each 1.2 s and the frames its timers wait), and 3 s later the
// reload takes 30 of the store's 60.
TEST(CombatSimFiring, TheBurstRepeaterFiresBurstsOfThreeAndReloadsItsClip) {
  int code = -1;
  const std::string report = RunFiring({"StandInGunship", "--seconds", "20"}, &code);
  ASSERT_EQ(code, 0) << report;
  EXPECT_NE(report.find("weapon Hardpoint2: clip 30 of 30, store 60\n"), std::string::npos) << report;
  const std::vector<Second> seconds = Seconds(report, "Hardpoint2");
  ASSERT_EQ(seconds.size(), 20u) << report;
  EXPECT_EQ(seconds[1].shots, 3);  // the first burst, whole
  int dry = 0;
  for (const Second& s : seconds) {
    SCOPED_TRACE(s.at);
    EXPECT_LE(s.shots, 3);
    if (dry == 0 && s.clip == 0) dry = s.at;
  }
  EXPECT_EQ(dry, 13);
  EXPECT_EQ(seconds[dry - 1].total, 30);
  const std::vector<Reload> reloads = Reloads(report, "Hardpoint2");
  ASSERT_EQ(reloads.size(), 1u) << report;
  EXPECT_EQ(reloads[0].took, 30u);
  EXPECT_EQ(reloads[0].store, 30u);
  EXPECT_GT(reloads[0].at, dry - 1 + 3.0);
  EXPECT_LT(reloads[0].at, dry + 3.0);
}

// Let go after a second: five shots, half a clip kept, no reload.
TEST(CombatSimFiring, TheWeaponStopsWithItsTrigger) {
  int code = -1;
  const std::string report = RunFiring({"StandInGunship", "--seconds", "5", "--trigger", "1", "2"}, &code);
  ASSERT_EQ(code, 0) << report;
  const std::vector<Second> seconds = Seconds(report, "Hardpoint1");
  ASSERT_EQ(seconds.size(), 5u) << report;
  EXPECT_EQ(seconds[1].shots, 5);
  for (size_t i = 2; i < seconds.size(); ++i) EXPECT_EQ(seconds[i].shots, 0) << seconds[i].at;
  EXPECT_EQ(seconds.back().clip, 5);
  EXPECT_EQ(seconds.back().store, 60u);
  EXPECT_TRUE(Reloads(report, "Hardpoint1").empty()) << report;
  // The burst repeater's one burst.
  EXPECT_EQ(Seconds(report, "Hardpoint2").back().total, 3);
  EXPECT_NE(report.find("t=2 pilot trigger off\n"), std::string::npos) << report;
}

// The pulse emitter answers the ship's control block: held from 1 s it
// charges for its 1.5 s and emits once, the hold kept on after that; with
// the weapons' trigger alone it never charges.
TEST(CombatSimFiring, TheShipsPulseFlagChargesThePulseEmitterOnce) {
  const struct {
    std::vector<std::string> arguments;
    int emissions;
  } cases[] = {
      {{"StandInGunship", "--seconds", "6", "--pulse", "1", "5"}, 1},
      {{"StandInGunship", "--seconds", "6"}, 0},
  };
  const double frame = 1.0 / 60.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.emissions);
    int code = -1;
    const std::string report = RunFiring(c.arguments, &code);
    ASSERT_EQ(code, 0) << report;
    std::vector<double> emitted;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
      double at = 0.0;
      if (line.find(" Utility1 pulse emitted") != std::string::npos && std::sscanf(line.c_str(), "t=%lf", &at) == 1) {
        emitted.push_back(at);
      }
    }
    ASSERT_EQ(emitted.size(), static_cast<size_t>(c.emissions)) << report;
    if (c.emissions == 1) {
      EXPECT_GE(emitted[0], 1.0 + 1.5);
      EXPECT_LT(emitted[0], 1.0 + 1.5 + 3 * frame);
    }
  }
}

TEST(CombatSimFiring, WhatCannotRunIsNamed) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{}, "usage: combatsim firing <ship> [--seconds <n>] [--trigger <from> <to>] [--pulse <from> <to>]\n"},
      {{"StandInGunship", "--pulse", "2", "2"}, "usage: combatsim firing"},
      {{"StandInGunship", "--seconds", "0"}, "usage: combatsim firing"},
      {{"StandInGunship", "--trigger", "3", "2"}, "usage: combatsim firing"},
      {{"StandInGunship", "--seconds"}, "usage: combatsim firing"},
      {{"StandInNoSuchShip"}, "the combat set has no \"StandInNoSuchShip\" prototype\n"},
      {{"StandInFighter"}, "\"StandInFighter\" lacks a control block\n"},
      // Its pulse lasers have no fire cycle yet.
      {{"StandInHauler", "--seconds", "1"}, "\"StandInHauler\" has no weapon\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    int code = -1;
    const std::string report = RunFiring(c.arguments, &code);
    EXPECT_EQ(code, 1) << report;
    EXPECT_NE(report.find(c.says), std::string::npos) << report;
  }
}

}  // namespace combatsim_firing_test
