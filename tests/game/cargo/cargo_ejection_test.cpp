/*
 * Drives a cargo hold through ejection, toxic damage, spilling, starter drones and the initial
 * fill, against a fake ship and fake modules that record what they are asked to do. Each test
 * builds its ship with MakeShip, fits modules with AddModule, acts on the hold, then compares the
 * hold's contents with the fakes' records. Frame updates run when a test calls Frames, or
 * hold->Update to step the hold alone, so per-frame effects show up after such a call. Where the
 * hold draws at random, the tests check a range or repeat the case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cargo_fixture.h"

namespace cargo_test {
namespace {

using CargoEjectionTest = CargoWorld;

// Ejecting is a request, not a removal: EjectUnit queues the id at the hatch and marks the unit,
// which stays in the contents until RemoveUnitById takes it out.
TEST_F(CargoEjectionTest, EjectedUnitsWaitAtTheHatchUntilItRemovesThem) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  CargoHold* hold = HoldOf(ship);
  CargoReservation none;
  hold->AddUnits(Item("Gold"), 3, 0, false, none);
  const uint64_t first = hold->GetContents()[0].line.unitId;
  EXPECT_FALSE(hold->EjectUnit(first, 0)) << "no hatch";
  const GameObjectHandle hatchObject = AddModule(ship, "CargoHatch", "Gold", true);
  hold->SetEjectModule(hatchObject);
  FakeModule* hatch = ModuleOf(hatchObject);
  EXPECT_TRUE(hold->EjectUnit(first, 7));
  EXPECT_EQ(hatch->queued, std::vector<uint64_t>{first});
  EXPECT_EQ(hatch->flags, std::vector<uint8_t>{7});
  EXPECT_TRUE(hold->HasUnit(first)) << "the hatch removes it when it goes";
  EXPECT_FALSE(hold->EjectUnit(first, 0)) << "a second request queues again and answers false";
  EXPECT_EQ(hatch->queued.size(), 2u);
  EXPECT_FALSE(hold->EjectUnit(12345, 0));
  // Collected without the ejecting ones.
  oArray<CargoEntry> units;
  // One of the three units is marked by now, so 2 are collected without it and 3 with it.
  hold->CollectUnits(NoMissionPredicate(), units, false);
  EXPECT_EQ(units.Count(), 2u);
  units.Clear();
  hold->CollectUnits(NoMissionPredicate(), units, true);
  EXPECT_EQ(units.Count(), 3u);
  // The test does here what the hatch does when it goes. The mark has to vanish with the unit, or
  // the ejecting list would keep an id that has no unit behind it.
  EXPECT_TRUE(hold->RemoveUnitById(first));
  EXPECT_TRUE(hold->Ejecting().IsEmpty());
  // The pilot's requests go out in the frame and the list is emptied.
  const uint64_t second = hold->GetContents()[0].line.unitId;
  ShipOf(ship)->ejectRequests.Append(EjectRequest{second, 3});
  Frames(1);
  EXPECT_TRUE(ShipOf(ship)->ejectRequests.IsEmpty());
  EXPECT_EQ(hatch->queued.back(), second);
  EXPECT_EQ(hatch->flags.back(), 3);
  // Eject-all queues every unit, nothing marked as ejecting.
  hatch->queued.clear();
  // Two units are left: the second, whose request went out but which was not removed, and the
  // third. Eject-all takes both, so an earlier request does not exclude a unit.
  hold->EjectAll();
  EXPECT_EQ(hatch->queued.size(), 2u);
}

// A unit with a mission id takes a detour: EjectUnit answers true, but the ship is told the
// mission id and the request stays pending instead of reaching the hatch. The hold looks at it
// again in later frames.
TEST_F(CargoEjectionTest, AMissionUnitWaitsForItsMissionToLetItGo) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  CargoHold* hold = HoldOf(ship);
  const GameObjectHandle hatchObject = AddModule(ship, "CargoHatch", "Gold", true);
  hold->SetEjectModule(hatchObject);
  CargoReservation none;
  ASSERT_EQ(hold->AddMissionUnits(Item("Gold"), 1, 0, false, 555, none), 1u);
  const uint64_t id = hold->GetContents()[0].line.unitId;
  EXPECT_TRUE(hold->EjectUnit(id, 0));
  EXPECT_EQ(FakeShip::Record().missionEjects, std::vector<uint64_t>{555});
  EXPECT_TRUE(ModuleOf(hatchObject)->queued.empty());
  Frames(3);
  EXPECT_EQ(hold->PendingMissionEjects().Count(), 1u) << "the mission still holds it";
  EXPECT_TRUE(hold->HasUnit(id));
  // Mission id 0 means that no mission holds the unit. The copy keeps its unit id, so the pending
  // request still matches it and goes to the hatch in the next frame.
  hold->RewriteUnits([](const CargoEntry& unit) {
    CargoEntry released = unit;
    released.line.missionId = 0;
    return released;
  });
  Frames(1);
  EXPECT_TRUE(hold->PendingMissionEjects().IsEmpty());
  EXPECT_EQ(ModuleOf(hatchObject)->queued, std::vector<uint64_t>{id});
}

TEST_F(CargoEjectionTest, TheHatchDecidesOperationAndTheScoopFactor) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  CargoHold* hold = HoldOf(ship);
  EXPECT_FALSE(hold->IsCargoHatchOperational()) << "no module named CargoHatch";
  const GameObjectHandle hatchObject = AddModule(ship, "CargoHatch", "Gold", true);
  EXPECT_TRUE(hold->IsCargoHatchOperational());
  EXPECT_FALSE(hold->TestEjectModule()) << "no eject module set";
  Frames(1);
  EXPECT_EQ(FakeShip::Record().scoopFactors.back(), 1.0f);
  hold->SetEjectModule(hatchObject);
  EXPECT_TRUE(hold->TestEjectModule());
  Frames(1);
  EXPECT_FLOAT_EQ(FakeShip::Record().scoopFactors.back(), 0.3f) << "the ship record's factor";
  ModuleOf(hatchObject)->operational = false;
  EXPECT_FALSE(hold->IsCargoHatchOperational());
  EXPECT_FALSE(hold->TestEjectModule());
  Frames(1);
  EXPECT_EQ(FakeShip::Record().scoopFactors.back(), 1.0f);
}

// The hold picks among the damageable modules, and just one of the three fitted here qualifies, so
// the random choice has a known result and every impact can be read from that module.
TEST_F(CargoEjectionTest, ToxicCargoDamagesOneModuleEachInterval) {
  const GameObjectHandle ship = MakeShip({"Rack8"}, false, 5.0f);
  CargoHold* hold = HoldOf(ship);
  const GameObjectHandle module = AddModule(ship, "PowerPlant", "Gold", false, true);
  AddModule(ship, "Feedback", "Gold", false, true, false, true);  // never picked
  AddModule(ship, "Plain", "Gold", false, false);                 // no IDamageable
  CargoReservation none;
  hold->AddUnits(Item("Toxic"), 2, 0, false, none);
  hold->AddUnits(Item("Gold"), 1, 0, false, none);
  EXPECT_EQ(hold->ToxicTimer(), 5.0f);
  // Frames of 2 s: 3, 1, -1 (fires, 4), 2, 0 (no fire at exactly 0), -2 (fires).
  std::vector<int> firedAt;
  for (int frame = 1; frame <= 6; ++frame) {
    // Comparing the impact count before and after each step tells which step fired; the frame
    // number times 2 is the elapsed time in seconds.
    const size_t before = ModuleOf(module)->impacts.size();
    hold->Update(2.0f);
    if (ModuleOf(module)->impacts.size() != before) firedAt.push_back(frame * 2);
    // Firing adds the interval to what is left, -1 + 5 = 4. A plain reset to 5 would also fire at
    // 6 s and 12 s, so this check is what tells the two apart.
    if (frame == 3) {
      EXPECT_EQ(hold->ToxicTimer(), 4.0f);
    }
  }
  EXPECT_EQ(firedAt, (std::vector<int>{6, 12}));
  ASSERT_EQ(ModuleOf(module)->impacts.size(), 2u);
  EXPECT_FLOAT_EQ(ModuleOf(module)->impacts[0], 3.0f) << "two units of 1.5";
  EXPECT_EQ(ModuleOf(module)->impactFlags[0], 1);
  ASSERT_EQ(FakeShip::Record().messages.size(), 2u);
  EXPECT_EQ(FakeShip::Record().messages[0], "1 $CARGO_damagedByToxicCargo:#moduleDamaged=$Gold_name;;");
}

TEST_F(CargoEjectionTest, HarmlessCargoNeverDamages) {
  const GameObjectHandle ship = MakeShip({"Rack8"}, false, 1.0f);
  CargoHold* hold = HoldOf(ship);
  const GameObjectHandle module = AddModule(ship, "PowerPlant", "Gold", false, true);
  CargoReservation none;
  hold->AddUnits(Item("Gold"), 8, 0, false, none);
  // With toxic cargo these ten steps would fire nine times, since the first one ends at exactly 0.
  // The empty list therefore comes from the cargo, not from too short a run.
  for (int i = 0; i < 10; ++i) hold->Update(1.0f);
  EXPECT_TRUE(ModuleOf(module)->impacts.empty());
}

// The share is drawn between the ship item's two fractions and then held within its two unit
// limits. For 10 units, 0.25 to 0.75 gives 2.5 to 7.5, so 2 to 8 allows for rounding either way;
// TestShip's limits of 3 and 3 force exactly 3. SwappedSpill lists the larger fraction first and
// must give the same range.
TEST_F(CargoEjectionTest, SpillingScattersAShareOfTheUnits) {
  const struct {
    const char* ship;
    int least, most;
  } cases[] = {{"TestShip", 3, 3}, {"WideSpill", 2, 8}, {"SwappedSpill", 2, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ship);
    for (int round = 0; round < 6; ++round) {
      const GameObjectHandle ship = MakeShip({"Rack16"}, false, 5.0f, c.ship);
      CargoHold* hold = HoldOf(ship);
      CargoReservation none;
      hold->AddUnits(Item("Gold"), 10, 0, false, none);
      hold->SpillCargo();
      const int spilt = 10 - hold->GetUsedSlots();
      EXPECT_GE(spilt, c.least);
      EXPECT_LE(spilt, c.most);
      // Each Gold unit takes one slot, so the slot count and the contents must shrink together.
      EXPECT_EQ(hold->GetUsedSlots(), static_cast<int32_t>(hold->GetContents().Count()));
    }
  }
}

TEST_F(CargoEjectionTest, AnOwnedShipWithDroneControlStartsWithDrones) {
  for (int round = 0; round < 8; ++round) {
    // The modules here come after the hold's activation: the step that
    // activation runs is run again once they are fitted.
    const GameObjectHandle ship = MakeShip({"Rack8"}, true);
    CargoHold* hold = HoldOf(ship);
    AddModule(ship, "Plain", "Gold", false);
    AddModule(ship, "Drones", "Gold", false, false, true);
    AddModule(ship, "MoreDrones", "Gold", false, false, true);  // the first one ends the loop
    // Two drone modules are fitted but only the first may count: 2 to 4 drones come from one draw,
    // while two draws could give up to 8. The repeated rounds make such a sum likely to show.
    hold->AddStarterDrones();
    const int drones = hold->CountItem(Item("Drones"));
    EXPECT_GE(drones, 2);
    EXPECT_LE(drones, 4);
    // Never more than the free slots.
    CargoReservation none;
    // Leaves exactly one slot free. With 3 drones aboard, 8 - 3 - 1 = 4 Gold go in, 7 slots are
    // used, and the next call can add a single drone although it draws at least 2.
    hold->AddUnits(Item("Gold"), static_cast<uint32_t>(8 - hold->GetUsedSlots() - 1), 0, false, none);
    const int before = hold->CountItem(Item("Drones"));
    hold->AddStarterDrones();
    EXPECT_EQ(hold->CountItem(Item("Drones")), before + 1);
  }
}

TEST_F(CargoEjectionTest, TheInitialFillTakesExportsOrEventCommodities) {
  const GameObjectHandle ship = MakeShip({"Rack16"}, true);  // owned: units carry the owner's id
  CargoHold* hold = HoldOf(ship);
  FakeShip* fake = ShipOf(ship);
  fake->exports = {oStringA("Gold"), oStringA("Flagged")};
  fake->illegal = {oStringA("Toxic")};
  hold->SetInitialFill(0.5f, 0.5f, 0.25f, 0.25f);  // total 8: 4 exports, 2 illegal, 2 unowned
  EXPECT_EQ(hold->FillFractionSetting(), -1.0f) << "the fill runs once";
  EXPECT_EQ(hold->CountItem(Item("Flagged")), 0) << "a flagged item is never picked";
  // The 4 export units and the 2 unowned ones are all Gold, because unowned units are picked from
  // the exports too and Flagged is ruled out. The illegal share makes up the 2 Toxic.
  EXPECT_EQ(hold->CountItem(Item("Gold")), 6);
  EXPECT_EQ(hold->CountItem(Item("Toxic")), 2);
  int unowned = 0;
  // An owner id with all bits set marks a unit as unowned. The ship is owned, so the other units
  // carry a real id and are not counted.
  for (const CargoEntry& unit : hold->GetContents()) unowned += unit.line.ownerId == ~0ull ? 1 : 0;
  EXPECT_EQ(unowned, 2);

  // A famine (the coin decides half of the time): every export unit is
  // then one of the four famine commodities.
  bool sawFamine = false;
  // Each round has an even chance of a famine, so missing it twelve times running has odds of 1 in
  // 4096. The loop stops at the first one seen.
  for (int round = 0; round < 12 && !sawFamine; ++round) {
    const GameObjectHandle other = MakeShip({"Rack16"});
    ShipOf(other)->exports = {oStringA("Gold")};
    ShipOf(other)->hasIllegal = false;
    ShipOf(other)->factionState = oStringA("famine");
    HoldOf(other)->SetInitialFill(0.5f, 1.0f, 0.0f, 0.0f);
    const int gold = HoldOf(other)->CountItem(Item("Gold"));
    // The coin is tossed once per fill, not per unit: of the 8 units (half of 16 slots, all
    // exports) either none or all are Gold, and a mixture fails in one branch or the other.
    if (gold == 0) {
      sawFamine = true;
      int famine = 0;
      for (const char* name : {"FruitAndVegetables", "Grain", "AnimalMeat", "Fish"}) {
        famine += HoldOf(other)->CountItem(Item(name));
      }
      EXPECT_EQ(famine, 8);
    } else {
      EXPECT_EQ(gold, 8);
    }
  }
  EXPECT_TRUE(sawFamine);
}

}  // namespace
}  // namespace cargo_test
