// The combat simulator's firing mode over the stand-in gunship: its
// repeaters deploy with the ship's hardpoints, fire at their rates, single
// shots or bursts, empty their clips, reload from their stores until a
// store is dry, and stop with the trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The ship's heat level at each simulated second.
std::vector<double> HeatBySecond(const std::string& report, const char* ship) {
  std::vector<double> heat;
  std::istringstream in(report);
  const std::string format = std::string("t=%d ") + ship + " weapons %lf heat %lf";
  for (std::string line; std::getline(in, line);) {
    int at = 0;
    double weapons = 0.0, level = 0.0;
    if (std::sscanf(line.c_str(), format.c_str(), &at, &weapons, &level) == 3) heat.push_back(level);
  }
  return heat;
}

// The times of the report's lines that hold `text`, in order.
std::vector<double> TimesOf(const std::string& report, const std::string& text) {
  std::vector<double> times;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    double at = 0.0;
    if (line.find(text) != std::string::npos && std::sscanf(line.c_str(), "t=%lf", &at) == 1) times.push_back(at);
  }
  return times;
}

// The egret's heat sink launcher: one heat sink loaded and two in store,
// 2 s deployed at 30 heat a second against the hull's 200. The weapons'
// trigger, held from 1 s, never launches it; asked at 4 s it deploys, a
// second request while it deploys is refused, and it ejects 2 s later and
// loads the next from the store; asked at 7 s it deploys that one. While
// deployed the ship's heat falls by at most 0.15 a second (less what the
// firing repeater adds); while the repeater fires without it, it rises.
TEST(CombatSimFiring, TheHeatSinkAbsorbsTheShipsHeatForItsDeployTimeAndReloadsFromItsStore) {
  int code = -1;
  const std::string report =
      RunFiring({"StandInEgret", "--seconds", "10", "--heatsink", "4", "--heatsink", "5", "--heatsink", "7"}, &code);
  ASSERT_EQ(code, 0) << report;
  EXPECT_NE(report.find("heatsink Utility1: loaded 1, store 2, deploy time 2 s\n"), std::string::npos) << report;
  const double frame = 1.0 / 60.0;
  const std::vector<double> deployed = TimesOf(report, " Utility1 heatsink deployed");
  const std::vector<double> ejected = TimesOf(report, " Utility1 heatsink ejected");
  ASSERT_EQ(deployed.size(), 2u) << report;
  ASSERT_EQ(ejected.size(), 2u) << report;
  const double asked[] = {4.0, 7.0};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(deployed[i], asked[i]);
    EXPECT_LT(deployed[i], asked[i] + 2 * frame);
    EXPECT_GE(ejected[i] - deployed[i], 2.0 - frame / 2);
    EXPECT_LT(ejected[i] - deployed[i], 2.0 + 2 * frame);
  }
  // Each ejection's reload of one heat sink from the store.
  EXPECT_NE(report.find("Utility1 heatsink reload took 1, store 1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Utility1 heatsink reload took 1, store 0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("heatsink Utility1: 2 launches\n"), std::string::npos) << report;
  // The pilot hears each deployment start and finish, in that order.
  const std::vector<double> starts = TimesOf(report, " token 0 $HeatsinkDeployStart;");
  const std::vector<double> finishes = TimesOf(report, " token 0 $HeatsinkDeployFinish;");
  EXPECT_EQ(starts, deployed);
  EXPECT_EQ(finishes, ejected);

  const std::vector<double> heat = HeatBySecond(report, "StandInEgret");
  ASSERT_EQ(heat.size(), 10u) << report;
  // heat[k] is the level at k + 1 s: the first sink is deployed through
  // seconds 5 and 6, the second through 8 (the level reaches 0 in 9).
  // Seconds 2 and 3 fire the first clip; the reload follows.
  for (int k = 1; k < 3; ++k) EXPECT_GT(heat[k], heat[k - 1]) << k + 1;
  for (const int k : {4, 5, 7}) {
    SCOPED_TRACE(k + 1);
    EXPECT_LT(heat[k], heat[k - 1] - 0.1);
    EXPECT_GE(heat[k], heat[k - 1] - 0.15);
  }
  EXPECT_GT(heat[6], heat[5]);  // between the two
}

// A chaff launcher's state changes: when, to what, and its loaded charge
// and store after.
struct ChaffChange {
  double at = 0.0;
  std::string state;
  int loaded = -1;
  unsigned store = 0;
};

std::vector<ChaffChange> ChaffChanges(const std::string& report, const char* slot) {
  std::vector<ChaffChange> changes;
  std::istringstream in(report);
  const std::string format = std::string("t=%lf ") + slot + " chaff %15[a-z], loaded %d, store %u";
  for (std::string line; std::getline(in, line);) {
    ChaffChange c;
    char state[16] = {};
    if (std::sscanf(line.c_str(), format.c_str(), &c.at, state, &c.loaded, &c.store) == 4) {
      c.state = state;
      changes.push_back(c);
    }
  }
  return changes;
}

// The egret's chaff launcher: one charge loaded and three in store, 3 s
// deployed, 2 s to reload. The weapons' trigger, held from 1 s, never
// deploys it; asked at 3 s it deploys, a request while deploying is
// refused, it reloads one charge from the store and deploys that when
// asked again at 9 s.
TEST(CombatSimFiring, TheChaffLauncherDeploysOnRequestAndReloadsOneChargeFromItsStore) {
  int code = -1;
  const std::string report =
      RunFiring({"StandInEgret", "--seconds", "10", "--chaff", "3", "--chaff", "4", "--chaff", "9"}, &code);
  ASSERT_EQ(code, 0) << report;
  EXPECT_NE(report.find("chaff Utility2: ready, loaded 1, store 3\n"), std::string::npos) << report;
  const std::vector<ChaffChange> changes = ChaffChanges(report, "Utility2");
  ASSERT_EQ(changes.size(), 4u) << report;
  const struct {
    const char* state;
    double from;  // the earliest time, s
    int loaded;
    unsigned store;
  } expected[] = {
      {"deploying", 3.0, 0, 3},
      {"reloading", 3.0 + 3.0, 0, 3},
      {"ready", 3.0 + 3.0 + 2.0, 1, 2},
      {"deploying", 9.0, 0, 2},
  };
  const double frame = 1.0 / 60.0;
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(changes[i].state, expected[i].state);
    EXPECT_GE(changes[i].at, expected[i].from);
    EXPECT_LT(changes[i].at, expected[i].from + 3 * frame);
    EXPECT_EQ(changes[i].loaded, expected[i].loaded);
    EXPECT_EQ(changes[i].store, expected[i].store);
  }
  EXPECT_NE(report.find("chaff Utility2: 2 deployments\n"), std::string::npos) << report;
}

// The egret's ECM: 3 s to charge a pulse of up to 3,000 m, 10 heat a
// second while charging, a cooldown of 5 s. Held past a full charge it
// pulses at full strength 3 s after the press; let go half way it pulses
// at half. Either way it is ready again 5 s after the pulse, and while
// charging it heats the ship by at most 10/200 a second more than the
// ship's own.
TEST(CombatSimFiring, TheEcmPulsesAtItsChargeOnReleaseOrWhenFullAndCoolsDown) {
  const struct {
    const char* release;
    double pulseAt;
    const char* pulse;
  } cases[] = {
      {"10", 3.0 + 3.0, "Utility3 ecm pulse of 3000 m at charge 1.000\n"},
      {"4.5", 4.5, "Utility3 ecm pulse of 1500 m at charge 0.500\n"},
  };
  const double frame = 1.0 / 60.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    int code = -1;
    const std::string report =
        RunFiring({"StandInEgret", "--seconds", "12", "--trigger", "1", "2", "--ecm", "3", c.release}, &code);
    ASSERT_EQ(code, 0) << report;
    EXPECT_NE(report.find("ecm Utility3: range 3000 m\n"), std::string::npos) << report;
    EXPECT_NE(report.find(c.pulse), std::string::npos) << report;
    const std::vector<double> charging = TimesOf(report, " Utility3 ecm charging");
    const std::vector<double> pulses = TimesOf(report, " Utility3 ecm pulse of ");
    const std::vector<double> ready = TimesOf(report, " Utility3 ecm ready");
    ASSERT_EQ(charging.size(), 1u) << report;
    ASSERT_EQ(pulses.size(), 1u) << report;
    ASSERT_EQ(ready.size(), 1u) << report;
    EXPECT_GE(charging[0], 3.0);
    EXPECT_LT(charging[0], 3.0 + 2 * frame);
    EXPECT_GE(pulses[0], c.pulseAt);
    EXPECT_LT(pulses[0], c.pulseAt + 2 * frame);
    EXPECT_GE(ready[0] - pulses[0], 5.0 - frame / 2);
    EXPECT_LT(ready[0] - pulses[0], 5.0 + 2 * frame);
    EXPECT_NE(report.find("ecm Utility3: 1 pulses\n"), std::string::npos) << report;
    // heat[k] is the level at k + 1 s; the repeater is quiet from 2 s.
    const std::vector<double> heat = HeatBySecond(report, "StandInEgret");
    ASSERT_EQ(heat.size(), 12u) << report;
    // Charging through second 4: its rise over the quiet ship's of second 3.
    EXPECT_GT(heat[3] - heat[2], 0.02 + (heat[2] - heat[1]));
    EXPECT_LE(heat[3] - heat[2], 10.0 / 200.0 + (heat[2] - heat[1]));
    EXPECT_LT(heat[10], heat[9]);  // cooling down, long after the pulse
  }
}

// The weapon's spin level at each simulated second (only a weapon that
// spins up has the line).
std::vector<double> SpinBySecond(const std::string& report, const char* slot) {
  std::vector<double> spin;
  std::istringstream in(report);
  const std::string format = std::string("t=%d ") + slot + " spin %lf";
  for (std::string line; std::getline(in, line);) {
    int at = 0;
    double level = 0.0;
    if (std::sscanf(line.c_str(), format.c_str(), &at, &level) == 2) spin.push_back(level);
  }
  return spin;
}

// The vireo's spin repeater: the repeater's rate behind barrels that
// spin up in 1.5 s and, 0.5 s after the trigger lets go, down in 2 s.
// Held from 1 s to 4 s: no shot until it is spun up at 2.5 s (status bit 1
// until then), three shots in the rest of that second, the full rate
// after; let go, it spins down and shows bit 1 again. The plain repeater
// has no spin line.
TEST(CombatSimFiring, TheSpinRepeaterFiresOnlyOnceSpunUpAndSpinsDownAfterItsDelay) {
  int code = -1;
  const std::string report = RunFiring({"StandInVireo", "--seconds", "8", "--trigger", "1", "4"}, &code);
  ASSERT_EQ(code, 0) << report;
  const std::vector<Second> seconds = Seconds(report, "Hardpoint1");
  const std::vector<double> spin = SpinBySecond(report, "Hardpoint1");
  ASSERT_EQ(seconds.size(), 8u) << report;
  ASSERT_EQ(spin.size(), 8u) << report;
  const struct {
    int at;
    double spinFrom, spinTo;
    long long shots;
    unsigned status;
  } expected[] = {
      {1, 0.0, 0.0, 0, 1},   {2, 0.66, 0.68, 0, 1}, {3, 1.0, 1.0, 3, 0}, {4, 1.0, 1.0, 5, 0},
      {5, 0.70, 0.85, 0, 1}, {6, 0.20, 0.35, 0, 1}, {7, 0.0, 0.0, 0, 1}, {8, 0.0, 0.0, 0, 1},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.at);
    const size_t k = static_cast<size_t>(e.at - 1);
    EXPECT_GE(spin[k], e.spinFrom);
    EXPECT_LE(spin[k], e.spinTo);
    EXPECT_EQ(seconds[k].shots, e.shots);
    EXPECT_EQ(seconds[k].status, e.status);
  }
  EXPECT_TRUE(SpinBySecond(RunFiring({"StandInGunship", "--seconds", "2"}, &code), "Hardpoint1").empty());
}

// The ship's weapons channel at each simulated second.
std::vector<double> WeaponsBySecond(const std::string& report, const char* ship) {
  std::vector<double> channel;
  std::istringstream in(report);
  const std::string format = std::string("t=%d ") + ship + " weapons %lf heat";
  for (std::string line; std::getline(in, line);) {
    int at = 0;
    double charge = 0.0;
    if (std::sscanf(line.c_str(), format.c_str(), &at, &charge) == 2) channel.push_back(charge);
  }
  return channel;
}

// The vireo's beam laser: one beam from the press to the release, paid
// for every frame from the weapons channel (the spin repeater beside it
// fires nothing before 2.5 s), and the channel recovers once it ends.
TEST(CombatSimFiring, TheBeamLaserHoldsOneBeamWhileTheTriggerIsHeldAndPaysForItEveryFrame) {
  int code = -1;
  const std::string report = RunFiring({"StandInVireo", "--seconds", "6", "--trigger", "1", "4"}, &code);
  ASSERT_EQ(code, 0) << report;
  EXPECT_NE(report.find("weapon Hardpoint2: clip 10 of 10, store 0\n"), std::string::npos) << report;
  const std::vector<Second> seconds = Seconds(report, "Hardpoint2");
  const std::vector<double> channel = WeaponsBySecond(report, "StandInVireo");
  ASSERT_EQ(seconds.size(), 6u) << report;
  ASSERT_EQ(channel.size(), 6u) << report;
  EXPECT_EQ(seconds[0].total, 0);
  EXPECT_EQ(seconds[1].shots, 1);  // the beam begins with the press
  EXPECT_EQ(seconds.back().total, 1);
  EXPECT_EQ(channel[0], 20.0);
  EXPECT_LT(channel[1], 20.0);        // the beam alone draws on it
  EXPECT_GT(channel[4], channel[3]);  // let go at 4 s
  EXPECT_TRUE(SpinBySecond(report, "Hardpoint2").empty());
  EXPECT_NE(report.find("weapon Hardpoint2: 1 shots, 0 reloads\n"), std::string::npos) << report;
}

// The vireo's missile rack: a clip of 2 rockets that one launch empties
// at the press (the rockets fly as objects: no impact counts as a shot),
// reloaded 4 s later from the store of 24, and launched again at once
// while the trigger is held.
TEST(CombatSimFiring, TheMissileRackLaunchesItsClipAndReloadsFromItsStore) {
  int code = -1;
  const std::string report = RunFiring({"StandInVireo", "--seconds", "7", "--trigger", "1", "7"}, &code);
  ASSERT_EQ(code, 0) << report;
  EXPECT_NE(report.find("weapon Hardpoint3: clip 2 of 2, store 24\n"), std::string::npos) << report;
  const std::vector<Second> seconds = Seconds(report, "Hardpoint3");
  ASSERT_EQ(seconds.size(), 7u) << report;
  EXPECT_EQ(seconds[0].clip, 2);
  EXPECT_EQ(seconds[1].clip, 0);
  const std::vector<Reload> reloads = Reloads(report, "Hardpoint3");
  ASSERT_EQ(reloads.size(), 1u) << report;
  EXPECT_EQ(reloads[0].took, 2u);
  EXPECT_EQ(reloads[0].store, 22u);
  const double frame = 1.0 / 60.0;
  EXPECT_GE(reloads[0].at, 1.0 + 4.0);
  EXPECT_LT(reloads[0].at, 1.0 + 4.0 + 4 * frame);
  EXPECT_EQ(seconds[5].clip, 0);  // launched again in the frame after
  for (const Second& s : seconds) EXPECT_EQ(s.total, 0) << s.at;
}

// The lock's progress each second and the time it was won.
struct LockSecond {
  int at = 0;
  double progress = 0.0;
  std::string on;
};

std::vector<LockSecond> LockBySecond(const std::string& report, const char* slot, const char* target) {
  std::vector<LockSecond> seconds;
  std::istringstream in(report);
  const std::string format = std::string("t=%d ") + slot + " target " + target + " lock %lf %3s";
  for (std::string line; std::getline(in, line);) {
    LockSecond s;
    char on[4] = {};
    if (std::sscanf(line.c_str(), format.c_str(), &s.at, &s.progress, on) == 3) {
      s.on = on;
      seconds.push_back(s);
    }
  }
  return seconds;
}

// The crane's homing rack, given the plover as the ship's target: the
// homing missile's lock record takes 3 s inside a cone of at least 5 degrees, the
// stand-in radar sees out to 5,000 m. Ahead and 80 m off the axis at
// 1,000 m (4.6 degrees) the lock builds by a third a second from the
// deployed rack's first frame and is won 3 s later; only then does the
// held trigger launch the clip of 2, reloaded 4 s later. 90 m off the axis
// (5.1 degrees), behind the ship or beyond the radar it never builds and
// nothing is launched.
TEST(CombatSimFiring, TheHomingRackLocksOnItsTargetInsideItsConeAndLaunchesOnlyOnceLocked) {
  const struct {
    const char* x;
    const char* z;
    bool locks;
  } cases[] = {
      {"0", "1000", true}, {"80", "1000", true}, {"90", "1000", false}, {"0", "-1000", false}, {"0", "6000", false},
  };
  // A missile rack fired first makes the missile firing's update list
  // before any activity that gives a weapon its target has one: the lock
  // and the launch must not hang on the order the lists were made in.
  int first = -1;
  ASSERT_NE(RunFiring({"StandInVireo", "--seconds", "2", "--trigger", "1", "2"}, &first), "");
  ASSERT_EQ(first, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " 0 " + c.z);
    int code = -1;
    const std::string report = RunFiring(
        {"StandInCrane", "--seconds", "8", "--trigger", "1", "8", "--target", "StandInPlover", c.x, "0", c.z}, &code);
    ASSERT_EQ(code, 0) << report;
    EXPECT_NE(report.find(" radar 5000 m: selected\n"), std::string::npos) << report;
    EXPECT_NE(report.find("weapon Hardpoint1: clip 2 of 2, store 12\n"), std::string::npos) << report;
    const std::vector<LockSecond> lock = LockBySecond(report, "Hardpoint1", "StandInPlover");
    const std::vector<Second> seconds = Seconds(report, "Hardpoint1");
    ASSERT_EQ(lock.size(), 8u) << report;
    ASSERT_EQ(seconds.size(), 8u) << report;
    if (!c.locks) {
      for (size_t i = 0; i < lock.size(); ++i) {
        EXPECT_EQ(lock[i].progress, 0.0) << i;
        EXPECT_EQ(lock[i].on, "off") << i;
        EXPECT_EQ(seconds[i].clip, 2) << i;
      }
      EXPECT_EQ(report.find(" Hardpoint1 on target"), std::string::npos) << report;
      EXPECT_TRUE(Reloads(report, "Hardpoint1").empty()) << report;
      continue;
    }
    // A third a second from the rack's first active frame (the frame the
    // modules settle in comes before the run's first): won where the
    // progress reaches 1, and held.
    EXPECT_GT(lock[0].progress, 0.3);
    EXPECT_LE(lock[0].progress, 1.0 / 3.0 + 1e-3);
    EXPECT_NEAR(lock[1].progress - lock[0].progress, 1.0 / 3.0, 1e-3);
    EXPECT_NEAR(lock[2].progress - lock[1].progress, 1.0 / 3.0, 1e-3);
    for (size_t i = 3; i < lock.size(); ++i) {
      EXPECT_EQ(lock[i].progress, 1.0) << i;
      EXPECT_EQ(lock[i].on, "on") << i;
    }
    const size_t won = report.find(" Hardpoint1 on target\n");
    ASSERT_NE(won, std::string::npos) << report;
    double wonAt = 0.0;
    ASSERT_EQ(std::sscanf(report.c_str() + report.rfind("t=", won), "t=%lf", &wonAt), 1);
    const double frame = 1.0 / 60.0;
    EXPECT_NEAR(wonAt, 1.0 + (1.0 - lock[0].progress) * 3.0, 1.5 * frame);
    EXPECT_EQ(report.find(" Hardpoint1 off target"), std::string::npos) << report;
    // Held since 1 s, the trigger launches nothing before the lock and the
    // clip within a frame of its win (the rack and its lock take their turns
    // in one pass in the order they joined it).
    for (size_t i = 1; i <= 3; ++i) {
      const double at = static_cast<double>(i + 1);
      if (at < wonAt - 0.5 * frame) {
        EXPECT_EQ(seconds[i].clip, 2) << i << "\n" << report;
      } else if (at > wonAt + 1.5 * frame) {
        EXPECT_EQ(seconds[i].clip, 0) << i << "\n" << report;
      }
    }
    const std::vector<Reload> reloads = Reloads(report, "Hardpoint1");
    ASSERT_EQ(reloads.size(), 1u) << report;
    EXPECT_EQ(reloads[0].took, 2u);
    EXPECT_EQ(reloads[0].store, 10u);
    EXPECT_GE(reloads[0].at, wonAt + 4.0);
  }
}

// The aim error of each second.
std::vector<double> AimErrorBySecond(const std::string& report, const char* slot) {
  std::vector<double> errors;
  std::istringstream in(report);
  const std::string format = std::string("t=%d ") + slot + " aim error %lf deg";
  for (std::string line; std::getline(in, line);) {
    int at = 0;
    double error = 0.0;
    if (std::sscanf(line.c_str(), format.c_str(), &at, &error) == 2) errors.push_back(error);
  }
  return errors;
}

// Each second's joint angles (radians) and muzzle error (degrees).
struct Joints {
  double yaw = 0.0, pitch = 0.0, muzzleError = 0.0;
};

std::vector<Joints> JointsBySecond(const std::string& report, const char* slot) {
  std::vector<Joints> joints;
  std::istringstream in(report);
  const std::string format = std::string("t=%d ") + slot + " joints yaw %lf pitch %lf muzzle error %lf deg";
  for (std::string line; std::getline(in, line);) {
    int at = 0;
    Joints j;
    if (std::sscanf(line.c_str(), format.c_str(), &at, &j.yaw, &j.pitch, &j.muzzleError) == 4) joints.push_back(j);
  }
  return joints;
}

// The crane's gimbal repeater, given the same target, turns its aim at
// 0.2 rad/s (11.46 degrees a second) from straight ahead until it is
// within 0.01 rad (0.573 degrees) of the target, and holds it there: on
// target after (offset - 0.573) / 11.46 s, counted from the deployed
// weapon's first frame (within a frame of the run's start). Outside its
// cone of 30 degrees it keeps to its neutral aim and is never on target.
// The aim turns the joints of its mount, the gimbal rig: yaw towards the
// right, pitch upwards, by the rate limit in the first second; its firing
// point, on the rig's cradle, turns with them (a frame behind) until it
// too points at the target (its shots leave along it). Outside the cone the joints stay at
// 0 and the muzzle points straight ahead.
TEST(CombatSimFiring, TheGimbalRepeaterTurnsAtItsRateOntoItsTargetInsideItsCone) {
  const struct {
    const char* x;
    const char* y;
    double offsetDegrees;  // from straight ahead, seen from the ship
    bool inCone;
    double yaw, pitch;  // the joints on target, radians
  } cases[] = {
      {"300", "0", 16.699, true, 0.29146, 0.0},
      {"0", "200", 11.310, true, 0.0, 0.19740},
      {"-100", "0", 5.711, true, -0.09967, 0.0},
      {"1000", "0", 45.0, false, 0.0, 0.0},
  };
  constexpr double kRate = 0.2 * 57.2957795, kTolerance = 0.01 * 57.2957795;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " " + c.y + " 1000");
    int code = -1;
    const std::string report = RunFiring(
        {"StandInCrane", "--seconds", "3", "--trigger", "1", "3", "--target", "StandInPlover", c.x, c.y, "1000"},
        &code);
    ASSERT_EQ(code, 0) << report;
    const std::vector<double> errors = AimErrorBySecond(report, "Hardpoint2");
    ASSERT_EQ(errors.size(), 3u) << report;
    EXPECT_NE(report.find("weapon Hardpoint2: rig StandInGimbalRig, yaw [-0.873, 0.873], pitch [-0.524, 0.524]\n"),
              std::string::npos)
        << report;
    const std::vector<Joints> joints = JointsBySecond(report, "Hardpoint2");
    ASSERT_EQ(joints.size(), 3u) << report;
    const size_t on = report.find(" Hardpoint2 on target\n");
    if (!c.inCone) {
      for (const double error : errors) EXPECT_NEAR(error, c.offsetDegrees, 0.1);
      for (const Joints& j : joints) {
        EXPECT_EQ(j.yaw, 0.0);
        EXPECT_EQ(j.pitch, 0.0);
        EXPECT_NEAR(j.muzzleError, c.offsetDegrees, 0.1);
      }
      EXPECT_EQ(on, std::string::npos) << report;
      continue;
    }
    // A second's turn at most in the first second, each joint its share.
    const double first = std::hypot(joints[0].yaw, joints[0].pitch);
    const double wanted = std::hypot(c.yaw, c.pitch);
    EXPECT_NEAR(first, std::min(wanted, 0.2), wanted > 0.2 ? 0.01 : 0.0101);
    EXPECT_GE(joints[0].yaw * c.yaw, 0.0);
    EXPECT_GE(joints[0].pitch * c.pitch, 0.0);
    // The firing point is a frame's turn (0.19 degrees) behind the aim at
    // most: the rig advances before the aim in the frame.
    EXPECT_NEAR(joints[0].muzzleError, errors[0], 0.2);
    for (size_t i = 1; i < joints.size(); ++i) {
      EXPECT_NEAR(joints[i].yaw, c.yaw, 0.01) << i;
      EXPECT_NEAR(joints[i].pitch, c.pitch, 0.01) << i;
      EXPECT_LT(joints[i].muzzleError, kTolerance) << i;
    }
    ASSERT_NE(on, std::string::npos) << report;
    double onAt = 0.0;
    ASSERT_EQ(std::sscanf(report.c_str() + report.rfind("t=", on), "t=%lf", &onAt), 1);
    EXPECT_NEAR(onAt, (c.offsetDegrees - kTolerance) / kRate, 0.05);
    // Short of the target after a second where it is more than a second's
    // turn away, then held on it.
    EXPECT_NEAR(errors[0], std::max(0.0, c.offsetDegrees - kRate), c.offsetDegrees > kRate ? 0.3 : kTolerance);
    EXPECT_LT(errors[1], kTolerance);
    EXPECT_LT(errors[2], kTolerance);
    EXPECT_EQ(report.find(" Hardpoint2 off target"), std::string::npos) << report;
  }
}

// Each second's mount and aiming rig state and where the firing point is.
struct Mounted {
  std::string mount, aimingRig;
  double x = 0.0, y = 0.0, z = 0.0;
};

std::vector<Mounted> MountedBySecond(const std::string& report, const char* slot) {
  std::vector<Mounted> seconds;
  std::istringstream in(report);
  const std::string format = std::string("t=%d ") + slot + " mount %15s aiming rig %15s firing point (%lf, %lf, %lf) m";
  for (std::string line; std::getline(in, line);) {
    int at = 0;
    char mount[16] = {}, aimingRig[16] = {};
    Mounted m;
    if (std::sscanf(line.c_str(), format.c_str(), &at, mount, aimingRig, &m.x, &m.y, &m.z) == 6) {
      m.mount = mount;
      m.aimingRig = aimingRig;
      seconds.push_back(m);
    }
  }
  return seconds;
}

// The heron's turret repeater sits in a slot with a deployable mount: the
// rack makes the mount ("StandInTurretMount"), which hangs on the ship's
// node "TurretMount" 4 m up and 20 m ahead; the hardpoint makes the
// aiming rig its record names ("StandInTurretRig") and hangs it on the
// mount's seat, and hangs the gun's own rig on the turret's cradle. The
// hardpoint's active state deploys the mount and moves the hardpoint out;
// the hardpoint then asks the aiming rig out, whose deployed state makes
// the hardpoint active. The aim turns the turret's
// joints towards the target as seen from the seat, and the gun's firing
// point, carried by the cradle, stands on the seat and points where the
// joints turn it: its shots leave along it.
TEST(CombatSimFiring, TheTurretRepeaterHangsOnItsAimingRigOnTheSlotMountAndTurnsWithIt) {
  const struct {
    double x, y, z;  // the target
  } cases[] = {{300.0, 100.0, 1000.0}, {-300.0, -150.0, 900.0}};
  constexpr double kSeat[3] = {0.0, 4.0, 20.0};
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z);
    SCOPED_TRACE(where);
    int code = -1;
    const std::string report =
        RunFiring({"StandInHeron", "--seconds", "4", "--trigger", "1", "4", "--target", "StandInPlover",
                   std::to_string(c.x), std::to_string(c.y), std::to_string(c.z)},
                  &code);
    ASSERT_EQ(code, 0) << report;
    EXPECT_NE(report.find("weapon Turret1: rig StandInTurretRig, yaw [-1.571, 1.571], pitch [-0.785, 0.785]\n"),
              std::string::npos)
        << report;
    EXPECT_NE(
        report.find("weapon Turret1: mount StandInTurretMount at (0.00, 4.00, 20.00) m, aiming rig StandInTurretRig\n"),
        std::string::npos)
        << report;
    const std::vector<Mounted> mounted = MountedBySecond(report, "Turret1");
    ASSERT_EQ(mounted.size(), 4u) << report;
    for (const Mounted& m : mounted) {
      EXPECT_EQ(m.mount, "deployed");
      EXPECT_EQ(m.aimingRig, "deployed");
      EXPECT_NEAR(m.x, kSeat[0], 1e-3);
      EXPECT_NEAR(m.y, kSeat[1], 1e-3);
      EXPECT_NEAR(m.z, kSeat[2], 1e-3);
    }
    // On target, the joints are the target's direction from the seat.
    const double dx = c.x - kSeat[0], dy = c.y - kSeat[1], dz = c.z - kSeat[2];
    const double yaw = std::atan2(dx, dz), pitch = std::asin(dy / std::sqrt(dx * dx + dy * dy + dz * dz));
    const std::vector<Joints> joints = JointsBySecond(report, "Turret1");
    ASSERT_EQ(joints.size(), 4u) << report;
    for (size_t i = 2; i < joints.size(); ++i) {
      EXPECT_NEAR(joints[i].yaw, yaw, 0.0015) << i;
      EXPECT_NEAR(joints[i].pitch, pitch, 0.0015) << i;
      EXPECT_LT(joints[i].muzzleError, 0.05) << i;
    }
    // Fired on: the clip of 10 in two seconds, every shot from the seat
    // and, once on target, along the line to it.
    const std::vector<Second> seconds = Seconds(report, "Turret1");
    ASSERT_EQ(seconds.size(), 4u) << report;
    EXPECT_EQ(seconds[1].shots, 5);
    EXPECT_EQ(seconds[2].shots, 5);
    std::istringstream in(report);
    int lastShots = 0;
    for (std::string line; std::getline(in, line);) {
      int at = 0;
      double x = 0.0, y = 0.0, z = 0.0, off = 0.0;
      if (std::sscanf(line.c_str(), "t=%d Turret1 last shot from (%lf, %lf, %lf) m, %lf deg off the target", &at, &x,
                      &y, &z, &off) != 5) {
        continue;
      }
      ++lastShots;
      EXPECT_NEAR(x, kSeat[0], 1e-3) << line;
      EXPECT_NEAR(y, kSeat[1], 1e-3) << line;
      EXPECT_NEAR(z, kSeat[2], 1e-3) << line;
      if (at >= 3) {
        EXPECT_LT(off, 0.05) << line;
      }
    }
    EXPECT_EQ(lastShots, 3) << report;  // from the first shot's second on
  }
}

// The pilot's pips move the distributor's split and with it how fast the
// weapons channel recharges: the gunship's two guns drain it by about a
// unit a second on the default 4/4/4 half pips; two pips to weapons
// (8/2/2) all but make up the drain; a reset goes back to 4/4/4. A run
// without pips prints no split.
TEST(CombatSimFiring, PipsToWeaponsRechargeTheWeaponsChannelFaster) {
  int code = -1;
  const std::string plain = RunFiring({"StandInGunship", "--seconds", "8", "--trigger", "1", "3"}, &code);
  ASSERT_EQ(code, 0) << plain;
  const std::string piped = RunFiring({"StandInGunship", "--seconds", "8", "--trigger", "1", "3", "--pip", "0.5",
                                       "weapons", "--pip", "0.5", "weapons", "--pip", "5.5", "reset"},
                                      &code);
  ASSERT_EQ(code, 0) << piped;
  EXPECT_EQ(plain.find(" pips "), std::string::npos) << plain;
  EXPECT_NE(piped.find("t=0.5 pilot pip weapons\nt=0.5 pilot pip weapons\n"), std::string::npos) << piped;
  EXPECT_NE(piped.find("t=5.5 pilot pip reset\n"), std::string::npos) << piped;
  for (int second = 1; second <= 8; ++second) {
    const std::string line = "t=" + std::to_string(second) + " StandInGunship weapons ";
    const size_t at = piped.find(line);
    ASSERT_NE(at, std::string::npos) << second;
    const std::string rest = piped.substr(at, piped.find('\n', at) - at);
    EXPECT_NE(rest.find(second <= 5 ? " pips 8/2/2" : " pips 4/4/4"), std::string::npos) << rest;
  }
  const std::vector<double> slow = WeaponsBySecond(plain, "StandInGunship");
  const std::vector<double> fast = WeaponsBySecond(piped, "StandInGunship");
  ASSERT_EQ(slow.size(), 8u) << plain;
  ASSERT_EQ(fast.size(), 8u) << piped;
  // The second between 2 and 3 s fires throughout in both runs.
  const double slowFall = slow[1] - slow[2], fastFall = fast[1] - fast[2];
  EXPECT_GT(slowFall, 0.8);
  EXPECT_LT(fastFall, 0.5 * slowFall);
  // Back to full sooner after the release at 3 s.
  EXPECT_LT(slow[3], 20.0);
  EXPECT_DOUBLE_EQ(fast[3], 20.0);
}

// The scanner's changes: each state with the time and progress it began.
struct ScanChange {
  double at = 0.0;
  std::string state;
  double progress = 0.0;
};

std::vector<ScanChange> ScanChanges(const std::string& report, const char* slot) {
  std::vector<ScanChange> changes;
  std::istringstream in(report);
  const std::string format = std::string("t=%lf ") + slot + " scan %15[a-z], progress %lf";
  for (std::string line; std::getline(in, line);) {
    ScanChange change;
    char state[16] = {};
    if (std::sscanf(line.c_str(), format.c_str(), &change.at, state, &change.progress) == 3) {
      change.state = state;
      changes.push_back(change);
    }
  }
  return changes;
}

// The crane's scanner (2,000 m, a cone of 15 degrees, 4 s to scan), held
// from 1 s on the plover as the local player's ship: 1,000 m ahead it
// starts in the next frame, rises by a quarter a second and completes 4 s
// later; let go at 3 s the scan is reset to idle at once; beyond its range
// (3,000 m) or outside its cone (26.6 degrees off the nose) it never starts.
// The plover hears "$IncomingScan;" as a scan starts and keeps a completed
// one.
TEST(CombatSimFiring, TheScannerScansTheTargetInRangeAndConeWhileHeld) {
  const struct {
    const char* x;
    const char* z;
    const char* release;
    int changes;  // 0: never starts; 2: completes; -2: reset when let go
  } cases[] = {
      {"0", "1000", "9", 2},
      {"0", "1000", "3", -2},
      {"0", "3000", "9", 0},
      {"500", "1000", "9", 0},
  };
  const double frame = 1.0 / 60.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " 0 " + c.z + " released at " + c.release);
    int code = -1;
    const std::string report = RunFiring({"StandInCrane", "--seconds", "7", "--trigger", "8", "9", "--target",
                                          "StandInPlover", c.x, "0", c.z, "--scan", "1", c.release},
                                         &code);
    ASSERT_EQ(code, 0) << report;
    EXPECT_NE(report.find("pilot: the local player's\n"), std::string::npos) << report;
    EXPECT_NE(report.find("scanner Utility1: type 0, range 2000 m, cone 15 deg, scan 4 s, fall back 2 s\n"),
              std::string::npos)
        << report;
    const std::vector<ScanChange> changes = ScanChanges(report, "Utility1");
    // The target hears of a scan once, as it starts, and knows of a
    // completed one.
    const size_t heard = report.find(" target token 2 $IncomingScan;\n");
    EXPECT_EQ(heard != std::string::npos, c.changes != 0) << report;
    if (heard != std::string::npos) {
      EXPECT_EQ(report.find(" target token 2 $IncomingScan;\n", heard + 1), std::string::npos) << report;
    }
    EXPECT_NE(report.find(std::string("target StandInPlover: being scanned no, scanned by the ship ") +
                          (c.changes == 2 ? "yes\n" : "no\n")),
              std::string::npos)
        << report;
    if (c.changes == 0) {
      EXPECT_TRUE(changes.empty()) << report;
      EXPECT_NE(report.find("t=7 Utility1 scan idle progress 0.000"), std::string::npos) << report;
      EXPECT_NE(report.find("scanner Utility1: 0 scans\n"), std::string::npos) << report;
      continue;
    }
    ASSERT_EQ(changes.size(), 2u) << report;
    EXPECT_EQ(changes[0].state, "scanning");
    EXPECT_NEAR(changes[0].at, 1.0 + frame, 1e-3);
    EXPECT_NEAR(changes[0].progress, frame / 4.0, 1e-3);
    if (c.changes < 0) {
      EXPECT_EQ(changes[1].state, "idle");
      EXPECT_NEAR(changes[1].at, 3.0 + frame, 1e-3);
      EXPECT_EQ(changes[1].progress, 0.0);
      EXPECT_NE(report.find("scanner Utility1: 0 scans\n"), std::string::npos) << report;
      continue;
    }
    EXPECT_NE(report.find("t=3 Utility1 scan scanning progress 0.500 cone 1.000\n"), std::string::npos) << report;
    EXPECT_EQ(changes[1].state, "complete");
    EXPECT_NEAR(changes[1].at, 1.0 + 4.0 + frame, 1e-3);
    EXPECT_NE(report.find("scanner Utility1: 1 scans\n"), std::string::npos) << report;
  }
}

// The gimbal repeater's aim on a target that chaffs: the egret 16.7
// degrees off the crane's nose, its chaff launcher asked at 3 s (out for
// 3 s). On target by 2 s; the chaff grows the aim's jitter (1 a second, to
// its full 0.1 rad wobble), so it comes off target while the chaff is out;
// once the chaff is gone the jitter shrinks at 0.5 a second and the aim is
// back on target. Without the chaff it never leaves the target.
TEST(CombatSimFiring, TheGimbalRepeatersAimJittersOffItsTargetWhileTheTargetChaffs) {
  constexpr double kTolerance = 0.01 * 57.2957795;
  for (const bool chaff : {true, false}) {
    SCOPED_TRACE(chaff ? "chaff at 3 s" : "no chaff");
    std::vector<std::string> arguments = {"StandInCrane", "--seconds",    "10",  "--trigger", "1",   "10",
                                          "--target",     "StandInEgret", "300", "0",         "1000"};
    if (chaff) arguments.insert(arguments.end(), {"--target-chaff", "3"});
    int code = -1;
    const std::string report = RunFiring(arguments, &code);
    ASSERT_EQ(code, 0) << report;
    EXPECT_NE(report.find("target chaff Utility2: ready, loaded 1, store 3\n"), std::string::npos) << report;
    const std::vector<double> errors = AimErrorBySecond(report, "Hardpoint2");
    ASSERT_EQ(errors.size(), 10u) << report;
    EXPECT_LT(errors[1], kTolerance);
    EXPECT_LT(errors[2], kTolerance);
    const size_t off = report.find(" Hardpoint2 off target\n");
    if (!chaff) {
      EXPECT_EQ(off, std::string::npos) << report;
      for (size_t i = 1; i < errors.size(); ++i) EXPECT_LT(errors[i], kTolerance) << i;
      continue;
    }
    const size_t deployed = report.find(" target Utility2 chaff deploying\n");
    const size_t gone = report.find(" target Utility2 chaff reloading\n");
    ASSERT_NE(deployed, std::string::npos) << report;
    ASSERT_NE(gone, std::string::npos) << report;
    ASSERT_NE(off, std::string::npos) << report;
    EXPECT_GT(off, deployed);
    EXPECT_LT(off, gone);
    // Well off while the chaff is out (4, 5 and 6 s).
    for (size_t i = 3; i < 6; ++i) EXPECT_GT(errors[i], 1.0) << i;
    // (The wobble may sweep it across the target while the chaff is out.)
    // Back on it for good after the jitter has shrunk away.
    const size_t back = report.rfind(" Hardpoint2 on target\n");
    ASSERT_NE(back, std::string::npos) << report;
    EXPECT_GT(back, gone);
    EXPECT_LT(report.rfind(" Hardpoint2 off target\n"), back);
    EXPECT_LT(errors[8], kTolerance);
    EXPECT_LT(errors[9], kTolerance);
  }
}

TEST(CombatSimFiring, WhatCannotRunIsNamed) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{},
       "usage: combatsim firing <ship> [--seconds <n>] [--trigger <from> <to>] [--pulse <from> <to>] "
       "[--heatsink <at>]... [--chaff <at>]... [--ecm <from> <to>] [--target <ship> <x> <y> <z>] "
       "[--pip <at> <weapons|engines|systems|reset>]... [--scan <from> <to>] [--target-chaff <at>]...\n"},
      {{"StandInCrane", "--scan", "3", "3"}, "usage: combatsim firing"},
      {{"StandInCrane", "--target-chaff", "3"}, "usage: combatsim firing"},
      {{"StandInGunship", "--pip", "1", "shields"}, "usage: combatsim firing"},
      {{"StandInGunship", "--pip", "weapons"}, "usage: combatsim firing"},
      {{"StandInCrane", "--target", "StandInPlover", "0", "0"}, "usage: combatsim firing"},
      {{"StandInCrane", "--target", "StandInPlover", "0", "nan", "1"}, "usage: combatsim firing"},
      {{"StandInCrane", "--target", "StandInPlover", "0", "0", "2e6"}, "usage: combatsim firing"},
      {{"StandInCrane", "--target", "StandInNoSuchShip", "0", "0", "1000"},
       "the combat set has no \"StandInNoSuchShip\" prototype\n"},
      {{"StandInGunship", "--target", "StandInPlover", "0", "0", "1000"}, "\"StandInGunship\" has no targeting\n"},
      {{"StandInEgret", "--ecm", "4", "3"}, "usage: combatsim firing"},
      {{"StandInEgret", "--chaff", "x"}, "usage: combatsim firing"},
      {{"StandInEgret", "--heatsink"}, "usage: combatsim firing"},
      {{"StandInEgret", "--heatsink", "-1"}, "usage: combatsim firing"},
      {{"StandInGunship", "--pulse", "2", "2"}, "usage: combatsim firing"},
      {{"StandInGunship", "--seconds", "0"}, "usage: combatsim firing"},
      {{"StandInGunship", "--trigger", "3", "2"}, "usage: combatsim firing"},
      {{"StandInGunship", "--seconds"}, "usage: combatsim firing"},
      {{"StandInNoSuchShip"}, "the combat set has no \"StandInNoSuchShip\" prototype\n"},
      {{"StandInFighter"}, "\"StandInFighter\" lacks a control block\n"},
      // Its pulse lasers have no fire cycle yet.
      {{"StandInPlover", "--seconds", "1"}, "\"StandInPlover\" has no weapon\n"},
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
