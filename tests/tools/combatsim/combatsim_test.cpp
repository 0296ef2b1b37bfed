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

#include "engine/replication/net_object_record.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/space_ship.h"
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

// Burns a set amount of available fuel on its first call, nothing after.
struct OneBurn final : IFuelBurner {
  float Burn(float, float available) override {
    const float burnt = calls++ == 0 ? (amount < available ? amount : available) : 0.0f;
    return burnt;
  }
  float amount = 0.0f;
  int calls = 0;
};

// The ship's fuel manager waits for the fuel tank module its rack makes,
// and the two go live together: the tank is the manager's main tank, its
// fuel reads through IFuelManager, and the frame's drain empties the
// reservoir, refills it from the tank and takes the rest.
TEST(CombatSimFuel, EachShipGoesLiveWithItsTankModuleAsTheFuelManagersMainTank) {
  const struct {
    const char* ship;
    float reservoir;
    float tankCapacity;
  } cases[] = {
      {"StandInFighter", 0.5f, 8.0f},
      {"StandInHauler", 1.0f, 16.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ship);
    OneBurn burn;
    CombatWorld world;
    std::string error;
    ASSERT_TRUE(world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) << error;
    const GameObjectHandle ship = world.SpawnShip(c.ship, &error);
    ASSERT_TRUE(ship.IsSet()) << error;
    auto* fuel = ship.GetInterfacePlain<IFuelManager>();
    auto* rack = ship.GetInterfacePlain<IModuleProvider>();
    ASSERT_NE(fuel, nullptr);
    ASSERT_NE(rack, nullptr);
    const int32_t slot = rack->SlotIndexByName("FuelTank");
    ASSERT_GE(slot, 0);
    const GameObjectHandle tank = rack->ModuleInSlot(static_cast<uint32_t>(slot));
    ASSERT_TRUE(tank.IsSet());
    EXPECT_EQ(tank.GetState(), NetObjectRecord::kLive) << CombatWorld::ReadinessOf(tank);
    EXPECT_EQ(fuel->GetFuelTank(), tank);
    const auto* tankFuel = tank.GetInterfacePlain<IFuelTank>();
    ASSERT_NE(tankFuel, nullptr);
    const float factor = tankFuel->GetFuelProperty1();
    ASSERT_GT(factor, 0.0f);

    EXPECT_FLOAT_EQ(fuel->ActiveTankCapacity(), c.tankCapacity);
    EXPECT_FLOAT_EQ(fuel->GetMainTankFraction(), 1.0f);
    EXPECT_FLOAT_EQ(fuel->FixedFuelAmount(), c.reservoir);
    EXPECT_FLOAT_EQ(fuel->GetReservoirFraction(), 1.0f);
    EXPECT_FLOAT_EQ(fuel->GetTotalFuel(), c.tankCapacity + c.reservoir);
    EXPECT_FLOAT_EQ(fuel->FuelAmount(), (c.tankCapacity + c.reservoir) * factor);

    // One and a half reservoirs (in available fuel, factor 1 or not: the
    // burn is capped by what is there).
    burn.amount = 1.5f * c.reservoir * factor;
    fuel->AddBurner(&burn);
    ASSERT_TRUE(world.RunUntil([&] { return burn.calls > 0; }));
    fuel->RemoveBurner(&burn);
    EXPECT_NEAR(fuel->GetReservoirFraction(), 0.5f, 1e-5f);
    EXPECT_NEAR(tankFuel->GetFuel(), c.tankCapacity - c.reservoir, 1e-4f);
    EXPECT_NEAR(fuel->FuelAmount(), (c.tankCapacity - 0.5f * c.reservoir) * factor, 1e-4f);
    EXPECT_GT(fuel->GetDrainRate(), 0.0);
  }
}

// The ship component finds its drone attach points among the stand-in
// rig's nodes, each where the ship's rig places it.
TEST(CombatSimRig, EachShipsDroneAttachPointsAreItsRigsSiphonNodes) {
  const struct {
    const char* ship;
    std::vector<oVector4> points;
  } cases[] = {
      {"StandInFighter", {oVector4(0.0f, -4.0f, -2.0f, 1.0f)}},
      {"StandInHauler", {oVector4(-8.0f, -6.0f, 0.0f, 1.0f), oVector4(8.0f, -6.0f, 0.0f, 1.0f)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ship);
    CombatWorld world;
    std::string error;
    ASSERT_TRUE(world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) << error;
    const GameObjectHandle ship = world.SpawnShip(c.ship, &error);
    ASSERT_TRUE(ship.IsSet()) << error;
    auto* space = ship.GetInterfacePlain<ISpaceShip>();
    auto* rig = ship.GetInterfacePlain<IKinematicRig>();
    ASSERT_NE(space, nullptr);
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(space->GetDroneAttachPointCount(), static_cast<int32_t>(c.points.size()));
    for (size_t k = 0; k < c.points.size(); ++k) {
      const KinematicOutput* node = rig->GetNodeBinding(space->GetDroneAttachNode(static_cast<int32_t>(k)));
      ASSERT_NE(node, nullptr) << k;
      EXPECT_FLOAT_EQ(node->local.translation.x(), c.points[k].x()) << k;
      EXPECT_FLOAT_EQ(node->local.translation.Lane(1), c.points[k].Lane(1)) << k;
      EXPECT_FLOAT_EQ(node->local.translation.Lane(2), c.points[k].Lane(2)) << k;
    }
  }
}

}  // namespace combatsim_test
