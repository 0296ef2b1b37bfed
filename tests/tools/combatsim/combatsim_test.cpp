// The combat simulator's rack mode over the stand-in combat and item sets
// the build wrote: each ship goes live with the modules of its slots (the
// cockpit-only slot empty on a ship no local player flies), the scripted
// swaps say whether they fit and what the loadout rules find, and the hit
// layout's picks cover every point once.
#include "tools/combatsim/combat_modes.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "tools/combatsim/combat_world.h"

namespace combatsim_test {

// The report's lines that start with the text.
std::vector<std::string> LinesStarting(const std::string& report, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(CombatSimRack, EachShipFillsItsSlotsValidatesTheSwapsAndPicksEveryPointOnce) {
  const struct {
    const char* ship;
    const char* header;
    int liveModules;
    const char* swap;  // a swap line's start and what it must say
    const char* verdict;
  } cases[] = {
      {"StandInFighter", "ship StandInFighter: 10 slots", 9, "swap Hardpoint2       <- StandInBurstLaser",
       "fits no  problems 0x000 keys []"},
      {"StandInHauler", "ship StandInHauler: 14 slots", 13, "swap ShieldGenerator  <- StandInLifeSupport",
       "fits no  problems 0x010 keys [$OutfittingLoadoutProblem_NoMoreThanOneLifeSupport;]"},
  };
  for (const auto& c : cases) {
    CombatWorld world;
    std::string error, report;
    ASSERT_TRUE(world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) << error;
    ASSERT_EQ(RunRackMode(world, {c.ship}, &report), 0) << report;
    EXPECT_EQ(LinesStarting(report, "ship ").at(0), c.header);
    const std::regex live("^[0-9]+ +[A-Za-z0-9]+ +0x[0-9A-F]{16} StandIn[A-Za-z_]+ +[0-9a-f]{16} +Live$");
    int lives = 0;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) lives += std::regex_match(line, live) ? 1 : 0;
    EXPECT_EQ(lives, c.liveModules) << report;
    const std::vector<std::string> cockpit = LinesStarting(report, "0    Cockpit ");
    ASSERT_EQ(cockpit.size(), 1u) << report;
    EXPECT_NE(cockpit[0].find(" - "), std::string::npos) << cockpit[0];
    const std::vector<std::string> swap = LinesStarting(report, c.swap);
    ASSERT_EQ(swap.size(), 1u) << report;
    EXPECT_NE(swap[0].find(c.verdict), std::string::npos) << swap[0];
    // The histogram's counts add up to its points.
    int picks = 0;
    for (const std::string& line : LinesStarting(report, "  ")) picks += std::stoi(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(picks, 10000) << report;
  }
}

TEST(CombatSimRack, AShipTheSetDoesNotHaveIsNamed) {
  CombatWorld world;
  std::string error, report;
  ASSERT_TRUE(world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) << error;
  EXPECT_EQ(RunRackMode(world, {"StandInCorvette"}, &report), 1);
  EXPECT_EQ(report, "the combat set has no \"StandInCorvette\" prototype\n");
  EXPECT_NE(FindCombatMode("rack"), nullptr);
  EXPECT_EQ(FindCombatMode("duel"), nullptr);
}

}  // namespace combatsim_test
