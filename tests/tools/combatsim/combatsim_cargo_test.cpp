// The combat simulator's cargo mode over the stand-in freighter: its hatch
// opens for queued units, throws them out, closes, and its scoop lowers
// and rises on the pilot's demand, telling a full hold apart.
#include <gtest/gtest.h>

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

TEST(CombatSimCargo, WhatCannotRunIsNamed) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{},
       "usage: combatsim cargo <ship> [--seconds <n>] [--load <commodity> <n>] [--eject <at> <n>]... [--scoop "
       "<from> <to>] [--target-canister <n>]\n"},
      {{"StandInFreighter", "--eject", "1", "0"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--eject", "1"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--scoop", "2", "2"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--load", "Water", "-1"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--target-canister", "0"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--seconds", "0"}, "usage: combatsim cargo"},
      {{"StandInFreighter", "--load", "StandInNoSuchGoods", "1"}, "no commodity \"StandInNoSuchGoods\"\n"},
      {{"StandInNoSuchShip"}, "the combat set has no \"StandInNoSuchShip\" prototype\n"},
      {{"StandInCrane"}, "\"StandInCrane\" lacks a cargo hold\n"},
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
