// The combat simulator's rack mode over the stand-in combat and item sets
// the build wrote: each ship goes live with the modules of its slots (the
// cockpit-only slot empty on a ship no local player flies), the scripted
// swaps say whether they fit and what the loadout rules find, and the hit
// layout's picks cover every point once.
#include "tools/combatsim/combat_modes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <regex>
#include <sstream>
#include <string>

#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"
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
      {"StandInPlover", "ship StandInPlover: 14 slots", 13, "swap ShieldGenerator  <- StandInLifeSupport",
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
  EXPECT_EQ(FindCombatMode("joust"), nullptr);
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
    // What the ship's own generators burn in that frame: the plover's
    // plant gives the 0.25 its modules draw (load × output × dt).
    float generators;
  } cases[] = {
      {"StandInFighter", 0.5f, 8.0f, 0.0f},
      {"StandInPlover", 1.0f, 16.0f, 0.25f * CombatWorld::kFrameSeconds},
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
    EXPECT_NEAR(fuel->GetReservoirFraction(), 0.5f - c.generators / (c.reservoir * factor), 1e-5f);
    EXPECT_NEAR(tankFuel->GetFuel(), c.tankCapacity - c.reservoir, 1e-4f);
    EXPECT_NEAR(fuel->FuelAmount(), (c.tankCapacity - 0.5f * c.reservoir) * factor - c.generators, 1e-4f);
    EXPECT_GT(fuel->GetDrainRate(), 0.0);
  }
}

// The ship component finds its drone attach points among its kinematic
// rig's nodes, each where the ship's rig places it; the rig's body is its
// hull's collision (the shared hull pack, loaded by the world's headless
// model kinds): the hull's box with its navigation capsule.
TEST(CombatSimRig, EachShipsDroneAttachPointsAreItsRigsSiphonNodes) {
  const struct {
    const char* ship;
    std::vector<oVector4> points;
    float box[3];
  } cases[] = {
      {"StandInFighter", {oVector4(0.0f, -4.0f, -2.0f, 1.0f)}, {20, 8, 40}},
      {"StandInPlover", {oVector4(-8.0f, -6.0f, 0.0f, 1.0f), oVector4(8.0f, -6.0f, 0.0f, 1.0f)}, {60, 20, 120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ship);
    CombatWorld world;
    std::string error;
    ASSERT_TRUE(world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) << error;
    // The rigs' bodies need a physics world.
    ASSERT_TRUE(world.StartPhysics(&error)) << error;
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
      const oMatrix44 at = KinematicOutputFrame(*node);
      EXPECT_FLOAT_EQ(at.translation.x(), c.points[k].x()) << k;
      EXPECT_FLOAT_EQ(at.translation.Lane(1), c.points[k].Lane(1)) << k;
      EXPECT_FLOAT_EQ(at.translation.Lane(2), c.points[k].Lane(2)) << k;
    }
    const oPhysics::RigidBody* body = rig->GetRigBody();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->GetShape(), nullptr);
    ASSERT_EQ(body->GetShape()->Type(), oPhysics::ShapeType::Compound);
    const auto& children = static_cast<const oPhysics::CompoundShape*>(body->GetShape())->Children();
    ASSERT_EQ(children.Count(), 2u);
    ASSERT_EQ(children[0].shape->Type(), oPhysics::ShapeType::Box);
    const oVector4 size = static_cast<const oPhysics::BoxShape*>(children[0].shape)->size;
    for (int axis = 0; axis < 3; ++axis) EXPECT_FLOAT_EQ(size.Lane(axis), c.box[axis]) << axis;
    EXPECT_EQ(children[1].shape->Type(), oPhysics::ShapeType::Capsule);
  }
}

}  // namespace combatsim_test

namespace combatsim_shields_test {

// The seconds of every post of a token in a shields report.
std::vector<double> PostSeconds(const std::string& report, const std::string& token) {
  std::vector<double> seconds;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    const size_t post = line.find(" post ");
    if (line.rfind("t=", 0) != 0 || post == std::string::npos) continue;
    if (line.size() >= token.size() && line.compare(line.size() - token.size(), token.size(), token) == 0) {
      seconds.push_back(std::stod(line.substr(2, post - 2)));
    }
  }
  return seconds;
}

// A value of the ship's status line at a whole second: the word after the
// label, or the nth word after it.
double StatusValue(const std::string& report, int second, const std::string& label, int nth = 0,
                   const std::string& ship = "StandInPlover") {
  const std::vector<std::string> lines =
      combatsim_test::LinesStarting(report, "t=" + std::to_string(second) + " " + ship + " power ");
  EXPECT_EQ(lines.size(), 1u) << second;
  if (lines.empty()) return -1.0;
  std::istringstream in(lines[0].substr(lines[0].find(" " + label + " ") + label.size() + 2));
  std::string word;
  for (int i = 0; i <= nth; ++i) in >> word;
  return std::stod(word.substr(0, word.find('/')));
}

// The stand-in script at the fixed step over the stand-in plover's real
// modules: plant 0.3 against 0.25 drawn, a 39-point shield (base 30 times
// the generator's curve at 180 t), recharging at 1.5 a second for 0.5
// systems energy a point, reforming at half.
TEST(CombatSimShields, TheDuelBreaksAndReformsTheShieldAndTheDryPlantShedsEveryGroup) {
  CombatWorld world;
  std::string error, report;
  ASSERT_TRUE(world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) << error;
  ASSERT_EQ(RunShieldsMode(world, {"StandInPlover", "--script", "duel-shields.txt"}, &report), 0) << report;
  const double frame = 1.0 / 60.0;
  // The shield comes up broken from its 1 s boot; at 4 of 8 system
  // half-pips the reform delay is 6 s, then 19.5 points at 3 a second.
  const std::vector<double> reforms = PostSeconds(report, "post 0 $ShieldReform;");
  ASSERT_EQ(reforms.size(), 2u) << report;
  EXPECT_NEAR(reforms[0], 1.0 + 6.0 + 6.5, 2 * frame);
  // From 30 s, 12 a second of which the shield's region soaks half: the
  // 39 points last a little under 7 s.
  const std::vector<double> breaks = PostSeconds(report, "post 1 $ShieldBreak;");
  ASSERT_EQ(breaks.size(), 1u) << report;
  EXPECT_GT(breaks[0], 36.0);
  EXPECT_LT(breaks[0], 37.0);
  // The shots after the break reach the hull, not the broken shield (the
  // ship's receiver passes them by; with the bubble's model loaded, its
  // body is out of the world), so they no longer hold off the recharge.
  // 6 s (4 of 8 half-pips) after the breaking hit it recharges at 3 a
  // second from the systems capacitor until that runs dry near 49 s, then
  // at the channel's 1 a second, to the 19.5 points it reforms at.
  EXPECT_NEAR(StatusValue(report, 44, "shield") - StatusValue(report, 43, "shield"), 3.0, 0.01);
  EXPECT_NEAR(StatusValue(report, 52, "shield") - StatusValue(report, 51, "shield"), 1.0, 0.01);
  EXPECT_NEAR(reforms[1], 52.067, 2 * frame);
  // 17 units of fuel (tank and reservoir): 0.25 a second for 50 s, then
  // 0.3125 in overdrive; the dry plant sheds every group in that frame,
  // and says so once.
  const std::vector<double> dry = PostSeconds(report, "post 2 $GeneratorNoFuel;");
  const std::vector<double> over = PostSeconds(report, "post 2 $INFO_Power_OverLimit;");
  ASSERT_EQ(dry.size(), 1u) << report;
  ASSERT_EQ(over.size(), 1u) << report;
  EXPECT_NEAR(dry[0], 50.0 + 4.5 / 0.3125, 2 * frame);
  EXPECT_EQ(over[0], dry[0]);
  EXPECT_EQ(combatsim_test::LinesStarting(report, "t=90 StandInPlover power 0.000/0.300 shed [0,1] ").size(), 1u)
      << report;
  // The shed shield goes down with its power, silently (its module is not
  // on), and stays down: no maximum, no strength.
  for (const int second : {65, 90}) {
    EXPECT_NE(combatsim_test::LinesStarting(report, "t=" + std::to_string(second) + " StandInPlover power ")
                  .at(0)
                  .find(" shield 0.000/0.000 broken "),
              std::string::npos)
        << second;
  }
  // What got through: the breaking hit's multiplied dose, then every shot
  // whole until the last hit (12 a second for 5 s of a hull of 100).
  EXPECT_NEAR(StatusValue(report, 37, "hull") - StatusValue(report, 42, "hull"), 0.6, 0.0005);
  EXPECT_NEAR(StatusValue(report, 90, "hull"), 0.373, 0.0005);
  // While recharging at 4/12 system pips the shield takes 0.75 energy a
  // second against the channel's 0.25: the capacitor falls by 0.5 a second.
  EXPECT_NEAR(StatusValue(report, 20, "charges", 2) - StatusValue(report, 15, "charges", 2), -2.5, 0.01);
  EXPECT_NEAR(StatusValue(report, 20, "shield") - StatusValue(report, 15, "shield"), 7.5, 0.01);
  // Drained, at 8 half-pips the recharge is what the channel gives: 0.5
  // energy a second, one point.
  EXPECT_LT(StatusValue(report, 60, "charges", 2), 0.05);
  EXPECT_NEAR(StatusValue(report, 60, "shield") - StatusValue(report, 55, "shield"), 5.0, 0.01);
  // Overdrive above the rating (load 0.83 > 1/1.25) wore the plant until
  // the fuel ran out: 0.5 a second of its 100.
  EXPECT_NE(combatsim_test::LinesStarting(report, "t=90 ").at(0).find("damaged [PowerPlant:0.928]"), std::string::npos)
      << report;
}

// The seconds of every line that ends with the text (a cockpit message, a
// notice, an audio cue).
std::vector<double> LineSeconds(const std::string& report, const std::string& ending) {
  std::vector<double> seconds;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("t=", 0) != 0 || line.size() < ending.size()) continue;
    if (line.compare(line.size() - ending.size(), ending.size(), ending) == 0) {
      seconds.push_back(std::stod(line.substr(2, line.find(' ') - 2)));
    }
  }
  return seconds;
}

// The first whole second whose status line shows the heat at or above the
// level (-1: none).
int FirstSecondAtHeat(const std::string& report, double level, int seconds) {
  for (int t = 1; t <= seconds; ++t) {
    if (StatusValue(report, t, "heat") >= level) return t;
  }
  return -1;
}

// The stand-in plover run hot: the plant's radiators hold the heat below
// half; buttoned up (the radiators shed nothing) and in overdrive, the
// heat climbs by what the generator (0.3 x 0.83 load x 1.25 x 20 a unit),
// the distributor (0.2) and the recharging shield (1.5 x 0.2) add, through
// the malfunction level (0.8), full heat, the heat-damage level (1.1) and
// the modules' overheat level (1.2); the idle radiators of the shut-down
// plant then cool it by 1 a second until the modules come back below 1.
TEST(CombatSimHeat, AButtonedUpOverdrivenPloverOverheatsMalfunctionsTakesHeatDamageAndCoolsBack) {
  CombatWorld world;
  std::string error, report;
  ASSERT_TRUE(world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) << error;
  ASSERT_EQ(RunShieldsMode(world, {"StandInPlover", "--script", "duel-heat.txt"}, &report), 0) << report;
  // The radiators work against the generator's 5 a second.
  EXPECT_LT(StatusValue(report, 15, "heat"), 0.5) << report;
  EXPECT_NEAR(StatusValue(report, 30, "heat") - StatusValue(report, 25, "heat"), (6.25 + 0.2 + 0.3) * 5.0 / 200.0,
              0.002);
  // Each warning once, in the second the heat crosses its level; the
  // heat-damage warning with its cue.
  const std::vector<double> full = LineSeconds(report, " cockpit 1 $HeatWarning100;");
  const std::vector<double> damage = LineSeconds(report, " cockpit 1 $HeatWarningDamage;");
  ASSERT_EQ(full.size(), 1u) << report;
  ASSERT_EQ(damage.size(), 1u) << report;
  EXPECT_EQ(static_cast<int>(full[0]) + 1, FirstSecondAtHeat(report, 1.0, 100));
  EXPECT_EQ(static_cast<int>(damage[0]) + 1, FirstSecondAtHeat(report, 1.1, 100));
  EXPECT_EQ(LineSeconds(report, " audio heat damage"), damage);
  // Heat malfunctions only from 0.8 on, each posted with the module's item
  // and the malfunction cue.
  std::vector<double> malfunctions = LineSeconds(report, " notice $PowerPlantOverheat; StandInPowerPlant");
  for (double t : LineSeconds(report, " notice $ShieldGeneratorOverheat; StandInShieldGenerator")) {
    malfunctions.push_back(t);
  }
  ASSERT_FALSE(malfunctions.empty()) << report;
  const std::vector<double> cues = LineSeconds(report, " audio malfunction");
  EXPECT_EQ(cues.size(), malfunctions.size());
  const int hot = FirstSecondAtHeat(report, 0.8, 100);
  for (double t : malfunctions) {
    EXPECT_GE(t, hot - 1.0) << report;
    EXPECT_NE(std::find(cues.begin(), cues.end(), t), cues.end()) << t;
  }
  // The hull takes heat damage from the warning on, none before.
  const int damaged = static_cast<int>(damage[0]);
  EXPECT_EQ(StatusValue(report, damaged, "hull"), 1.0);
  EXPECT_LT(StatusValue(report, damaged + 5, "hull"), StatusValue(report, damaged + 1, "hull"));
  // Above 1.2 every module with a heat record shuts down; they stay down
  // until the heat is below 1.0 again, and the last minutes cost the hull
  // nothing more.
  const int over = FirstSecondAtHeat(report, 1.2, 100);
  ASSERT_GT(over, 0);
  const std::string all = "overheated [PowerPlant,MainEngines,LifeSupport,ShieldGenerator,PowerDistributor]";
  const std::vector<std::string> at = combatsim_test::LinesStarting(report, "t=" + std::to_string(over) + " ");
  ASSERT_FALSE(at.empty());
  EXPECT_NE(at.back().find(all), std::string::npos) << at.back();
  EXPECT_NE(combatsim_test::LinesStarting(report, "t=85 ").back().find(all), std::string::npos);
  const std::string back = combatsim_test::LinesStarting(report, "t=100 ").back();
  EXPECT_NE(back.find("power 0.250/0.300 "), std::string::npos) << back;
  EXPECT_NE(back.find("overheated [-]"), std::string::npos) << back;
  EXPECT_LT(StatusValue(report, 100, "heat"), 1.0);
  EXPECT_EQ(StatusValue(report, 100, "hull"), StatusValue(report, 80, "hull"));
}

// The armed plover's repeater as a heat source. Buttoned up (the radiators
// shed nothing) and with the shield full, the heat climbs by the generator
// (0.3 x 0.93 load x 20 a unit) and the distributor (0.2) alone; with the
// trigger held each shot adds the repeater's 0.5 of the hull's 200 on top,
// and draws on the weapons capacitor. Let go, the shots stop and the
// radiators cool the ship. The unarmed plover's trigger finds no weapon.
TEST(CombatSimHeat, TheArmedPloversShotsHeatTheShip) {
  CombatWorld world;
  std::string error, report;
  ASSERT_TRUE(world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) << error;
  ASSERT_EQ(RunShieldsMode(world, {"StandInPloverArmed", "--script", "duel-guns.txt"}, &report), 0) << report;
  const std::string ship = "StandInPloverArmed";
  const auto at = [&](int second, const char* label, int nth = 0) {
    return StatusValue(report, second, label, nth, ship);
  };
  // The repeater's 0.05 takes the life support's place: nothing is shed.
  EXPECT_NE(combatsim_test::LinesStarting(report, "t=30 ").at(0).find("power 0.280/0.300 shed [-]"), std::string::npos)
      << report;
  EXPECT_NE(combatsim_test::LinesStarting(report, "t=30 ").at(0).find("shield 39.000/39.000 intact"), std::string::npos)
      << report;
  const double quiet = (0.3 * (0.28 / 0.3) * 20.0 + 0.2) / 200.0;
  EXPECT_NEAR(at(32, "heat") - at(30, "heat"), 2.0 * quiet, 0.0015) << report;
  EXPECT_EQ(at(32, "shots"), 0.0);
  EXPECT_EQ(at(32, "charges"), 20.0);
  // Held from 32 s: the clip of 10 at 5 a second, a 2 s reload, the next
  // clip.
  const double shots = at(37, "shots");
  EXPECT_EQ(at(33, "shots"), 5.0) << report;
  EXPECT_GE(shots, 15.0) << report;
  EXPECT_LE(shots, 17.0) << report;
  EXPECT_NEAR(at(37, "heat") - at(32, "heat"), 5.0 * quiet + shots * 0.5 / 200.0, 0.0015) << report;
  EXPECT_LT(at(33, "charges"), 20.0);
  // The hardpoints deploy with the trigger and retract when it is let go.
  EXPECT_EQ(PostSeconds(report, "$Hardpoints_Deploy;"), std::vector<double>{32.0}) << report;
  EXPECT_EQ(PostSeconds(report, "$Hardpoints_Retract;"), std::vector<double>{37.0}) << report;
  // Let go: no more shots, and the radiators work again, well below the
  // heat malfunctions' level.
  EXPECT_EQ(at(45, "shots"), shots);
  EXPECT_LT(at(38, "heat"), at(37, "heat"));
  EXPECT_LT(at(37, "heat"), 0.8);
  EXPECT_EQ(report.find(" notice "), std::string::npos) << report;

  std::string unarmed;
  ASSERT_EQ(RunShieldsMode(world, {"StandInPlover", "--script", "duel-guns.txt"}, &unarmed), 0) << unarmed;
  EXPECT_NE(unarmed.find("t=32 pilot trigger on (no weapon)\n"), std::string::npos) << unarmed;
  EXPECT_EQ(unarmed.find(" shots "), std::string::npos) << unarmed;
}

TEST(CombatSimShields, ScriptLinesThatDoNotReadAreNamed) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"seconds 0\n", "line 1: seconds <1-3600>"},
      {"# a comment\nattack 5 3 4 kinetic 3\n",
       "line 2: attack <from> <to> <hits a second, at most 60> <damage kind> <amount>"},
      {"attack 1 3 4 plasma 3\n", "line 1: attack <from> <to> <hits a second, at most 60> <damage kind> <amount>"},
      {"at 3 pip shields\n",
       "line 1: commands: pip <weapons|engines|systems|reset>, toggle <slot>, priority <slot> <step>, buttonup "
       "<on|off>, overdrive <on|off>, radiators, trigger <on|off>"},
      {"at 3 trigger\n",
       "line 1: commands: pip <weapons|engines|systems|reset>, toggle <slot>, priority <slot> <step>, buttonup "
       "<on|off>, overdrive <on|off>, radiators, trigger <on|off>"},
      {"fire 3\n", "line 1: a line is seconds, attack or at"},
  };
  for (const auto& c : cases) EXPECT_EQ(shields_mode::ParseScript(c.text).error, c.error) << c.text;
  const ShieldScript::Parsed good = shields_mode::ParseScript("seconds 10\nat 2 priority ShieldGenerator -1 # up\n");
  ASSERT_EQ(good.error, "");
  EXPECT_EQ(good.script.seconds, 10);
  ASSERT_EQ(good.script.commands.size(), 1u);
  EXPECT_EQ(good.script.commands[0].arguments, (std::vector<std::string>{"ShieldGenerator", "-1"}));
}

}  // namespace combatsim_shields_test
