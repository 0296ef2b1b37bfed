// The combat simulator's cargo mode over the stand-in freighter: its hatch
// opens for queued units, throws them out, closes, and its scoop lowers
// and rises on the pilot's demand, telling a full hold apart; scripted
// damage on its cockpit breaches the canopy, the life support loses the
// atmosphere and the breathing mask fades in; a raider's limpet, launched
// through its drone launcher, clamps on and siphons the freighter's cargo
// out through its hatch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/combatsim/combat_modes.h"
#include "tools/combatsim/combat_world.h"

namespace combatsim_cargo_test {

std::string RunCargo(const std::vector<std::string>& arguments, int* code) {
  CombatWorld world;
  std::string error, report;
  if (!world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) return "start: " + error;
  *code = RunCargoMode(world, arguments, &report);
  return report;
}

size_t Count(const std::string& report, const std::string& text) {
  size_t count = 0;
  for (size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + 1)) ++count;
  return count;
}

// Where each line is in the report (npos when missing).
std::vector<size_t> Positions(const std::string& report, const std::vector<std::string>& lines) {
  std::vector<size_t> at;
  for (const std::string& line : lines) at.push_back(report.find(line + "\n"));
  return at;
}

// The scoop's message tells a hold with room from a full one; the hatch
// opens only when there is something to throw out.
TEST(CombatSimCargo, TheScoopAndTheHatchAnswerTheHold) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> inOrder;
    std::vector<std::string> never;
  } cases[] = {
      {"room in the hold",
       {"StandInFreighter", "--seconds", "3", "--load", "Water", "15", "--scoop", "1", "2"},
       {"t=1 pilot scoop lowered", "t=1.017 token 0 $CargoScoopDeployed;", "t=1.017 hatch CargoScoopLowered",
        "t=2 pilot scoop raised", "t=2.017 token 0 $CargoScoopRetracted;", "t=2.017 hatch DoorsClosed"},
       {"$CargoBayFullButScoopDeployed;"}},
      {"a full hold",
       {"StandInFreighter", "--seconds", "3", "--load", "Water", "16", "--scoop", "1", "2"},
       {"hold: 16 of 16 Water loaded, capacity 16", "t=1.017 token 2 $CargoBayFullButScoopDeployed;",
        "t=1.017 hatch CargoScoopLowered", "t=2.017 token 0 $CargoScoopRetracted;"},
       {"$CargoScoopDeployed;"}},
      {"nothing to throw out",
       {"StandInFreighter", "--seconds", "3", "--load", "Water", "0", "--eject", "1", "2"},
       {"t=1 pilot eject 0 of 2", "hold 0/16, 0 canisters thrown, 0 kept"},
       {"$CargoEjecting;", "hatch DoorsSlidOpen"}},
      // One round from both bones; the hatch closes once its queue is
      // empty and the interval has run.
      {"one round",
       {"StandInFreighter", "--seconds", "4", "--load", "Water", "2", "--eject", "1", "2"},
       {"t=1.017 token 0 $CargoEjecting;", "t=1.017 hatch DoorsSlidOpen", "t=1.033 canister 1 from EjectBone0",
        "t=1.033 canister 2 from EjectBone1", "t=1.033 hold 0", "t=3.050 hatch DoorsClosed",
        "hold 0/16, 2 canisters thrown, 2 kept"},
       {"canister 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    const std::string report = RunCargo(c.arguments, &code);
    ASSERT_EQ(code, 0) << report;
    const std::vector<size_t> at = Positions(report, c.inOrder);
    for (size_t i = 0; i < at.size(); ++i) {
      ASSERT_NE(at[i], std::string::npos) << c.inOrder[i] << "\n" << report;
      if (i > 0) {
        EXPECT_GT(at[i], at[i - 1]) << c.inOrder[i] << "\n" << report;
      }
    }
    for (const std::string& line : c.never) EXPECT_EQ(report.find(line), std::string::npos) << line << "\n" << report;
  }
}

// The time of the first report line that ends in the text ("t=<s> <text>");
// -1 when there is none.
double TimeOf(const std::string& report, const std::string& text) {
  for (size_t at = report.find(" " + text + "\n"); at != std::string::npos;
       at = report.find(" " + text + "\n", at + 1)) {
    const size_t line = report.rfind('\n', at) == std::string::npos ? 0 : report.rfind('\n', at) + 1;
    if (report.compare(line, 2, "t=") == 0 && report.find(' ', line) == at) return std::stod(report.substr(line + 2));
  }
  return -1.0;
}

// The canopy breaches only below its threshold of 0.5 (the freighter's
// cockpit has 100 health, and the scripted hits pass its damage regions
// untouched) and announces it once; the life support loses the atmosphere
// after its 1 s of grace, and the mask then fades in over its 2 s, and
// out over its 1 s once a repair restores the atmosphere.
TEST(CombatSimCargo, TheCockpitBreachesBelowItsThresholdAndTheMaskFollowsTheAtmosphere) {
  // One step of the report after another, in simulated seconds: one frame
  // either way, as the grace ends in the frame its float sum reaches it and
  // the life support may run before or after the cockpit in a frame.
  struct Span {
    const char* from;
    const char* to;
    double seconds;
  };
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> inOrder;
    size_t breaches;  // "$CockpitBreach;" posted
    std::vector<Span> spans;
    std::vector<std::string> never;
  } cases[] = {
      {"at the threshold",
       {"StandInFreighter", "--seconds", "4", "--cockpit-damage", "1", "50"},
       {"cockpit ShipCockpit: threshold 0.5, health 1.000, Normal, mask ready, life support breathable\n",
        "t=1 pilot cockpit damage 50\n", "t=1.017 cockpit health 0.500\n",
        "t=4 cockpit Normal health 0.500 atmosphere 1 mask 0.000 overlay off\n"},
       0,
       {},
       {"Canopy Breached", "life support unbreathable", "mask fade"}},
      {"just below it",
       {"StandInFreighter", "--seconds", "5", "--cockpit-damage", "1", "51"},
       {"t=1 pilot cockpit damage 51\n", "t=1.017 token 2 $CockpitBreach;\n", "t=1.017 cockpit health 0.490\n",
        "t=1.017 cockpit Canopy Breached\n",
        "t=2 cockpit Canopy Breached health 0.490 atmosphere 1 mask 0.000 overlay off\n",
        " life support unbreathable\n", " mask fade 0.008 overlay 0.008\n", " mask fade 0.508 overlay 0.508\n",
        " mask fade 1.000 overlay 1.000\n",
        "t=5 cockpit Canopy Breached health 0.490 atmosphere 0 mask 1.000 overlay 1.000\n"},
       1,
       {{"cockpit Canopy Breached", "life support unbreathable", 1.0},
        {"life support unbreathable", "mask fade 1.000 overlay 1.000", 2.0}},
       {"$AtmosphericRestore;"}},
      // The first hit leaves 0.7; only the second crosses the threshold.
      {"two hits",
       {"StandInFreighter", "--seconds", "3", "--cockpit-damage", "1", "30", "--cockpit-damage", "2", "30"},
       {"t=1.017 cockpit health 0.700\n", "t=2 cockpit Normal health 0.700", "t=2 pilot cockpit damage 30\n",
        "t=2.017 token 2 $CockpitBreach;\n", "t=2.017 cockpit health 0.400\n", "t=2.017 cockpit Canopy Breached\n"},
       1,
       {},
       {}},
      // Repaired, the cockpit returns to normal without a message and the
      // mask comes off.
      {"repaired",
       {"StandInFreighter", "--seconds", "7", "--cockpit-damage", "1", "51", "--cockpit-repair", "5"},
       {"t=1.017 cockpit Canopy Breached\n", " mask fade 1.000 overlay 1.000\n", "t=5 pilot cockpit repair\n",
        "t=5.017 cockpit health 1.000\n", "t=5.017 cockpit Normal\n", " life support breathable\n",
        " mask fade 0.983 overlay 0.983\n", " mask fade 0.000",
        "t=7 cockpit Normal health 1.000 atmosphere 1 mask 0.000"},
       1,
       {{"cockpit Normal", "life support breathable", 0.0},
        {"cockpit Normal", "token 3 $AtmosphericRestore;", 0.0},
        {"life support breathable", "mask fade 0.983 overlay 0.983", 1.0 / 60.0},
        {"life support breathable", "mask fade 0.000 overlay 0.000", 1.0}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    const std::string report = RunCargo(c.arguments, &code);
    ASSERT_EQ(code, 0) << report;
    size_t from = 0;
    for (const std::string& line : c.inOrder) {
      const size_t at = report.find(line, from);
      ASSERT_NE(at, std::string::npos) << line << "\n" << report;
      from = at + line.size();
    }
    EXPECT_EQ(Count(report, "$CockpitBreach;"), c.breaches) << report;
    for (const Span& span : c.spans) {
      const double begun = TimeOf(report, span.from), ended = TimeOf(report, span.to);
      ASSERT_GE(begun, 0.0) << span.from << "\n" << report;
      ASSERT_GE(ended, 0.0) << span.to << "\n" << report;
      EXPECT_NEAR(ended - begun, span.seconds, 1.5 / 60.0) << span.from << " to " << span.to << "\n" << report;
    }
    for (const std::string& line : c.never) EXPECT_EQ(report.find(line), std::string::npos) << line << "\n" << report;
  }
}

// A commander's freighter asks the stand-in web API first: the three units
// go as one eject request ("&qty=3"), the canisters leave one bone after
// another once it agreed, and the canister scooped back is a collect; the
// server's hold ends as the ship's.
TEST(CombatSimCargo, ACommandersHatchAsksTheWebApiBeforeEachEjectionAndCollection) {
  int code = -1;
  const std::string report = RunCargo({"StandInFreighter", "--seconds", "8", "--eject", "1", "3", "--scoop", "3.5", "6",
                                       "--target-canister", "3", "--server", "4242"},
                                      &code);
  ASSERT_EQ(code, 0) << report;
  const std::vector<std::string> inOrder = {
      "server: commander 4242, hold 4 Water\n",
      "hold: 4 of 4 Water loaded, capacity 16\n",
      "t=1 pilot eject 3 of 3\n",
      "t=1.017 hatch DoorsSlidOpen\n",
      " server PUT cargo/eject cmdrId=4242 commodityName=Water canID=",
      " finalQty=1 ownerId=4242 qty=3: 200\n",
      " canister 1 from EjectBone0\n",
      " canister 2 from EjectBone1\n",
      " hatch DoorsClosed\n",
      " canister 3 from EjectBone0\n",
      " canister 3 gone\n",
      " server PUT cargo/collect cmdrId=4242 commodityName=Water canID=",
      " finalQty=2 ownerId=4242: 200\n",
      " hold 2\n",
      "server hold: Water 2\n",
      "hold 2/16, 3 canisters thrown, 2 kept\n",
  };
  size_t from = 0;
  for (const std::string& line : inOrder) {
    const size_t at = report.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << "\n" << report;
    from = at + line.size();
  }
  EXPECT_EQ(Count(report, " server PUT "), 2u) << report;
  // The hold changes only once the server agreed.
  EXPECT_LT(report.find("cargo/eject"), report.find(" hold 1\n")) << report;
}

// The time stamp of the first line holding the text after from (-1 when
// there is none).
double StampWith(const std::string& report, const std::string& text, size_t from = 0) {
  const size_t at = report.find(text, from);
  if (at == std::string::npos) return -1.0;
  const size_t line = report.rfind("\nt=", at);
  return line == std::string::npos ? -1.0 : std::atof(report.c_str() + line + 3);
}

// The raider 300 m above launches a limpet through its own hatch; it
// flies the whole way down, clamps on for the hold's 10 s (the freighter
// is unhurt), siphons, and the freighter's hatch throws the siphoned units
// out while the limpet backs away and ends.
TEST(CombatSimCargo, ARaidersLimpetClampsOnAndTheFreightersHatchThrowsTheSiphonedUnits) {
  int code = -1;
  const std::string report = RunCargo({"StandInFreighter", "--seconds", "25", "--limpet", "StandInRaider", "5"}, &code);
  ASSERT_EQ(code, 0) << report;
  const std::vector<std::string> inOrder = {
      "hold: 4 of 4 Water loaded, capacity 16\n",
      "raider StandInRaider: 2 drones, at most 2 out, range 1500 m, freighter 300 m away: targeted\n",
      "t=5 pilot launch limpet\n",
      " launcher opening, 1 drones, 0 out\n",
      " limpet launched, 299.0 m from the freighter\n",
      " limpet pursue, ",
      " limpet approach, ",
      " token 1 $DroneAttachedWarning;\n",
      " limpet hold, 10.0 m from the freighter\n",
      " limpet clamped\n",
      " limpet siphon, 10.0 m from the freighter\n",
      " limpet unclamped\n",
      " hatch Malfunction\n",
      " canister 1 from EjectBone0\n",
      " limpet gone\n",
  };
  size_t from = 0;
  for (const std::string& line : inOrder) {
    const size_t at = report.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << "\n" << report;
    from = at + line.size();
  }
  // It pursues for seconds before it is near enough to approach.
  EXPECT_GT(StampWith(report, " limpet approach, ") - StampWith(report, " limpet launched, "), 1.5) << report;
  // The hold lasts its whole base time on an unhurt hull (a frame either way).
  EXPECT_NEAR(StampWith(report, " limpet siphon, ") - StampWith(report, " limpet hold, "), 10.0, 0.02) << report;
  // Every siphoned unit (1 to 3) left the hold as a canister.
  int used = -1, capacity = -1;
  unsigned thrown = 0;
  const size_t last = report.rfind("\nhold ");
  ASSERT_NE(last, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + last, "\nhold %d/%d, %u canisters thrown", &used, &capacity, &thrown), 3)
      << report;
  EXPECT_GE(thrown, 1u) << report;
  EXPECT_LE(thrown, 3u) << report;
  EXPECT_EQ(used, 4 - static_cast<int>(thrown)) << report;
  EXPECT_EQ(Count(report, " limpet launched"), 1u) << report;
}

// Turned over 80 m below the freighter, the raider's hatch faces it: its
// limpet flies up, and its scoop takes back the first unit the siphon
// threw out, as the canister drifts down into its maw.
TEST(CombatSimCargo, TheRaiderScoopsUpACanisterItsLimpetSiphonedOut) {
  int code = -1;
  const std::string report =
      RunCargo({"StandInFreighter", "--seconds", "20", "--limpet", "StandInRaider", "5", "--raider-at", "-80",
                "--raider-scoop", "15", "19", "--raider-target-canister", "1"},
               &code);
  ASSERT_EQ(code, 0) << report;
  const std::vector<std::string> inOrder = {
      "raider StandInRaider: 2 drones, at most 2 out, range 1500 m, freighter 80 m away: targeted\n",
      " limpet launched, 79.0 m from the freighter\n",
      " limpet pursue, ",
      " limpet clamped\n",
      "t=15 raider pilot scoop lowered\n",
      "t=15.017 raider token 0 $CargoScoopDeployed;\n",
      "t=15.017 raider hatch CargoScoopLowered\n",
      " limpet siphon, ",
      " canister 1 from EjectBone0\n",
      " raider pilot target canister 1: selected\n",
      " raider maw in, ",
      " raider canister 1 gone\n",
      " raider hold 2\n",
      "t=19 raider pilot scoop raised\n",
      "t=19.017 raider token 0 $CargoScoopRetracted;\n",
      "raider hold 2/16: Drones Water\n",
  };
  size_t from = 0;
  for (const std::string& line : inOrder) {
    const size_t at = report.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << "\n" << report;
    from = at + line.size();
  }
  // The freighter lost just the units it threw out; the raider took one.
  int used = -1, capacity = -1;
  unsigned thrown = 0;
  const size_t last = report.rfind("\nhold ");
  ASSERT_NE(last, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + last, "\nhold %d/%d, %u canisters thrown", &used, &capacity, &thrown), 3)
      << report;
  EXPECT_GE(thrown, 1u) << report;
  EXPECT_EQ(used, 4 - static_cast<int>(thrown)) << report;
  EXPECT_EQ(Count(report, " raider canister 1 gone\n"), 1u) << report;
}

// The whole fight in one run, with the freighter flown by the local pilot:
// the limpet clamps on and siphons, the freighter's hatch opens for the
// siphoned units and throws them from its eject bone, the raider scoops
// the first into its hold, and the damage then breaches the freighter's
// cockpit and fades the mask in. The siphon asks the hatch for its
// "Malfunction" state and holds it there, so the hatch throws without
// posting "$CargoEjecting;" (which it posts only when it opens its doors
// itself). Every second both holds, hatches and scoop phases are printed.
TEST(CombatSimCargo, OneRunSiphonsScoopsAndBreachesInTheirOrder) {
  int code = -1;
  const std::string report =
      RunCargo({"StandInFreighter", "--seconds", "30", "--limpet", "StandInRaider", "5", "--raider-at", "-80",
                "--raider-scoop", "15", "19", "--raider-target-canister", "1", "--cockpit-damage", "22", "51"},
               &code);
  ASSERT_EQ(code, 0) << report;
  const std::vector<std::string> inOrder = {
      "cockpit ShipCockpit: threshold 0.5, health 1.000, Normal, mask ready, life support breathable\n",
      "hold: 4 of 4 Water loaded, capacity 16\n",
      "t=5 pilot launch limpet\n",
      " limpet launched, 79.0 m from the freighter\n",
      " token 1 $DroneAttachedWarning;\n",
      " limpet clamped\n",
      "t=15.017 raider token 0 $CargoScoopDeployed;\n",
      " limpet siphon, ",
      " hatch Malfunction\n",
      " canister 1 from EjectBone0\n",
      " raider pilot target canister 1: selected\n",
      " raider canister 1 gone\n",
      " raider hold 2\n",
      "t=17 raider hold 2/16 hatch CargoScoopLowered scoop deployed phase 2\n",
      "t=22 pilot cockpit damage 51\n",
      "t=22.017 token 2 $CockpitBreach;\n",
      "t=22.017 cockpit Canopy Breached\n",
      " life support unbreathable\n",
      " mask fade 1.000 overlay 1.000\n",
      "t=30 cockpit Canopy Breached health 0.490 atmosphere 0 mask 1.000 overlay 1.000\n",
      "raider hold 2/16: Drones Water\n",
  };
  size_t from = 0;
  for (const std::string& line : inOrder) {
    const size_t at = report.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << "\n" << report;
    from = at + line.size();
  }
  EXPECT_EQ(Count(report, "$CargoEjecting;"), 0u) << report;
  // Both holds every second, the raider's right after the freighter's
  // (and the limpet's while it flies).
  for (int second = 1; second <= 30; ++second) {
    const std::string stamp = "t=" + std::to_string(second) + " ";
    EXPECT_EQ(Count(report, "\n" + stamp + "hold "), 1u) << stamp << report;
    EXPECT_EQ(Count(report, "\n" + stamp + "raider hold "), 1u) << stamp << report;
  }
  // Every siphoned unit left the freighter's hold as a canister.
  int used = -1, capacity = -1;
  unsigned thrown = 0;
  const size_t last = report.rfind("\nhold ");
  ASSERT_NE(last, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + last, "\nhold %d/%d, %u canisters thrown", &used, &capacity, &thrown), 3)
      << report;
  EXPECT_GE(thrown, 1u) << report;
  EXPECT_EQ(used, 4 - static_cast<int>(thrown)) << report;
}

// Flown by a commander, the raider asks the stand-in web API first: its
// drone unit goes as an eject (its owner the commander) before the hatch
// lets the limpet go, and the canister it scoops is a collect; the
// server's hold ends as the raider's.
TEST(CombatSimCargo, ACommandersRaiderReportsItsLimpetAndItsScoopToTheWebApi) {
  int code = -1;
  const std::string report =
      RunCargo({"StandInFreighter", "--seconds", "20", "--limpet", "StandInRaider", "5", "--raider-at", "-80",
                "--raider-scoop", "15", "19", "--raider-target-canister", "1", "--raider-server", "77"},
               &code);
  ASSERT_EQ(code, 0) << report;
  const std::vector<std::string> inOrder = {
      "server: commander 77, the raider's hold 2 Drones\n",
      "raider StandInRaider: 2 drones, at most 2 out, range 1500 m, freighter 80 m away: targeted\n",
      "t=5 pilot launch limpet\n",
      "t=5.017 server PUT cargo/eject cmdrId=77 commodityName=Drones canID=",
      " finalQty=1 ownerId=77: 200\n",
      "t=5.017 launcher opening, 1 drones, 0 out\n",
      " launcher releasing, 1 drones, 0 out\n",
      " limpet launched, 79.0 m from the freighter\n",
      " limpet clamped\n",
      " raider hatch CargoScoopLowered\n",
      " canister 1 from EjectBone0\n",
      " raider canister 1 gone\n",
      " server PUT cargo/collect cmdrId=77 commodityName=Water canID=",
      " finalQty=1: 200\n",
      " raider hold 2\n",
      "server hold: Drones 1 Water 1\n",
      "raider hold 2/16: Drones Water\n",
  };
  size_t from = 0;
  for (const std::string& line : inOrder) {
    const size_t at = report.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << "\n" << report;
    from = at + line.size();
  }
  // The freighter is nobody's here: its siphoned units leave with no
  // request of their own.
  EXPECT_EQ(Count(report, " server PUT "), 2u) << report;
}

TEST(CombatSimCargo, WhatCannotRunIsNamed) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{},
       "usage: combatsim cargo <ship> [--seconds <n>] [--load <commodity> <n>] [--eject <at> <n>]... [--scoop "
       "<from> <to>] [--target-canister <n>] [--cockpit-damage <at> <amount>]... [--cockpit-repair <at>]... [--server "
       "<commander id>] [--limpet <ship> <at> [--raider-at <m>] [--raider-scoop <from> <to>] "
       "[--raider-target-canister <n>] [--raider-server <commander id>]]\n"},
      {{"StandInFreighter", "--eject", "1", "0"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--eject", "1"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--scoop", "2", "2"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--load", "Water", "-1"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--target-canister", "0"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--seconds", "0"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--cockpit-damage", "1", "0"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--cockpit-damage", "1"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--cockpit-damage", "1", "nan"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--cockpit-repair", "-1"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--server", "0"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--server", "x"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--load", "StandInNoSuchGoods", "1"}, "no commodity \"StandInNoSuchGoods\"\n"},
      {{"StandInNoSuchShip"}, "the combat set has no \"StandInNoSuchShip\" prototype\n"},
      {{"StandInCrane"}, "\"StandInCrane\" lacks a cargo hold\n"},
      {{"StandInFreighter", "--limpet", "StandInRaider"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--limpet", "--seconds", "1"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--limpet", "StandInRaider", "-1"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--raider-scoop", "1", "2"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--raider-target-canister", "1"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--limpet", "StandInRaider", "1", "--raider-at", "10"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--limpet", "StandInRaider", "1", "--raider-at", "inf"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--limpet", "StandInRaider", "1", "--raider-target-canister", "0"},
       "usage: combatsim cargo"},
      {{"StandInFreighter", "--raider-server", "77"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--limpet", "StandInRaider", "1", "--raider-server", "0"}, "usage: combatsim cargo"},
      // One local pilot: the commander flies the raider or the freighter.
      {{"StandInFreighter", "--limpet", "StandInRaider", "1", "--raider-server", "77", "--server", "78"},
       "usage: combatsim cargo"},
      {{"StandInFreighter", "--limpet", "StandInRaider", "1", "--server", "78", "--raider-server", "77"},
       "usage: combatsim cargo"},
      {{"StandInFreighter", "--limpet", "StandInRaider", "1", "--raider-server", "77", "--cockpit-damage", "2", "10"},
       "usage: combatsim cargo"},
      {{"StandInFreighter", "--limpet", "StandInNoSuchShip", "1"},
       "the combat set has no \"StandInNoSuchShip\" prototype\n"},
      {{"StandInFreighter", "--limpet", "StandInFreighter", "1"},
       "\"StandInFreighter\": has no drone launcher, hold, hatch, control block, targeting or drones\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    int code = -1;
    const std::string report = RunCargo(c.arguments, &code);
    EXPECT_EQ(code, 1) << report;
    EXPECT_NE(report.find(c.says), std::string::npos) << report;
  }
}

}  // namespace combatsim_cargo_test
