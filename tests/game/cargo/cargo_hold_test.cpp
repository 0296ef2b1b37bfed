/*
 * Exercises a CargoHold on ship objects run by the CargoWorld fixture: capacity from racks, adding
 * and removing units, reservations, inventory replies, replication and activation, then the ship
 * grid component. Most tests build a ship with MakeShip, fetch its hold through HoldOf, act on it,
 * and compare the hold's own counts with what the fakes saw. Ship messages and mass reports arrive
 * in the static FakeShip::Record(), telemetry in telemetry_. Changes that go through the object
 * system, such as killing a rack or going live, need frames to run before they can be checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cargo_fixture.h"
#include "game/cargo/ship_grid.h"

namespace cargo_test {
namespace {

// Counts notifications. It lives on the test's stack while the ship belongs to the fixture, so a
// test must remove it from the hold before returning, or the hold keeps a dangling pointer.
class Listener final : public ICargoListener {
 public:
  void OnCargoChanged() override { ++calls; }
  int calls = 0;
};

using CargoHoldTest = CargoWorld;

TEST_F(CargoHoldTest, RacksGiveTheCapacityAndDetachingTakesItBack) {
  const GameObjectHandle ship = MakeShip({"Rack8", "Rack16"});
  CargoHold* hold = HoldOf(ship);
  ASSERT_NE(hold, nullptr);
  // The hold sums its racks: 8 + 16 = 24.
  EXPECT_EQ(hold->GetCapacity(), 24);
  EXPECT_EQ(hold->GetCapacityValue(), 24.0f);
  Listener listener;
  hold->AddListener(&listener);
  // The first rack goes.
  ASSERT_EQ(rackObjects_.size(), 2u);
  rackObjects_[0].KillObject(0);
  // The kill takes effect through the object system, so the capacity is read only after some
  // frames have run.
  Frames(4);
  EXPECT_EQ(hold->GetCapacity(), 16);
  EXPECT_GE(listener.calls, 1) << "a new capacity is told";
  hold->RemoveListener(&listener);
  EXPECT_NE(hold->Contribution(), CargoHold::EmptyContribution()) << "bound while active";
  // The fake ship stores the bits it is given unchanged, so this 4 is what the hold itself passed
  // to AddContribution.
  EXPECT_EQ(hold->Contribution()->categoryBits, 4u);
}

TEST_F(CargoHoldTest, ARackWaitsUntilTheHoldCanBeFound) {
  ModuleData data{};
  std::snprintf(data.item, sizeof(data.item), "Rack8");
  prototypes_.push_back(std::make_unique<ObjectPrototype>("LooseRack"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("FakeModule", &data, sizeof(data)));
  ASSERT_TRUE(prototypes_.back()->AddComponent(CargoRackComponent::kClassName));
  // The empty parent handle leaves the rack without a ship above it, so there is no
  // ICargoContainer to find and it must not go live.
  const GameObjectHandle rack = factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle());
  objects_.push_back(rack);
  GameObject::FromHandle(rack)->GoLive();
  Frames(5);
  EXPECT_FALSE(rack.IsLive()) << "Waiting for interface ICargoContainer";
  ReadinessReporter reporter(true);
  auto* component =
      static_cast<CargoRackComponent*>(static_cast<ICargoRack*>(rack.QueryInterface(InterfaceIdFor<ICargoRack>())));
  ASSERT_NE(component, nullptr);
  // Calling the phase directly with a reporter exposes the reason for the wait, which IsLive alone
  // cannot tell.
  EXPECT_FALSE(component->ReadinessPhase2(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface ICargoContainer that isn't bound");
  // The capacity comes from the rack's item and can be read before any hold is found.
  EXPECT_EQ(component->GetCapacity(), 8u);
}

TEST_F(CargoHoldTest, AddingFillsUpToTheFreeSlotsAndPostsFullOnce) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  CargoHold* hold = HoldOf(ship);
  const ItemHandle gold = Item("Gold");
  const ItemHandle grain = Item("Grain");
  CargoReservation none;
  EXPECT_EQ(hold->AddUnits(gold, 5, 10, false, none), 5u);
  // 3 slots free: 5 asked, 3 added.
  EXPECT_EQ(hold->AddUnits(grain, 5, 20, true, none), 3u);
  // The fake's Broadcast records the channel, a space and the text, so this is one message on
  // channel 1. It is posted by the call that fills the last slot.
  EXPECT_EQ(FakeShip::Record().messages, std::vector<std::string>{"1 $CargoBayFull;"});
  EXPECT_EQ(hold->AddUnits(gold, 1, 10, false, none), 0u);
  EXPECT_EQ(FakeShip::Record().messages.size(), 1u) << "a full hold posts nothing more";
  EXPECT_EQ(hold->GetUsedSlots(), 8);
  EXPECT_TRUE(hold->IsFull());
  EXPECT_EQ(hold->GetCargoMass(), 5.0f * 1.0f + 3.0f * 2.0f);
  // The hold must also push its new mass into the shared contribution and announce it; the fake
  // logs the value at each announcement.
  EXPECT_EQ(FakeShip::Record().massReports.back(), 11.0f);
  EXPECT_EQ(hold->CountItem(gold), 5);
  EXPECT_EQ(hold->CountItem(Item("NoPhysical")), 0);
  EXPECT_EQ(hold->CountItem(ItemHandle()), 0);
  // Integer division rounds down: (50 + 60) / 8 gives 13.
  EXPECT_EQ(hold->GetAverageValue(NoMissionPredicate()), (5 * 10 + 3 * 20) / 8);
  // Units carry their names, fresh ids and the unowned rule.
  std::vector<uint64_t> ids;
  for (const CargoEntry& unit : hold->GetContents()) ids.push_back(unit.line.unitId);
  std::sort(ids.begin(), ids.end());
  // On sorted ids, unique returns the end only when there are no duplicates. Sorting also puts the
  // smallest first, so a nonzero front rules out a zero id anywhere.
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  EXPECT_NE(ids.front(), 0u);
  EXPECT_STREQ(hold->GetContents()[0].line.itemName.Text(), "Gold");
  // The eighth unit is Grain, added with the flag set to true, which gives it the all-ones owner
  // id.
  EXPECT_EQ(hold->GetContents()[7].line.ownerId, ~0ull);
  EXPECT_EQ(hold->AddUnits(ItemHandle(), 1, 0, false, none), 0u);
}

TEST_F(CargoHoldTest, AReservationOnTheHoldGivesOneMoreSlotAndIsReleased) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  CargoHold* hold = HoldOf(ship);
  CargoReservation none;
  hold->AddUnits(Item("Gold"), 5, 0, false, none);
  CargoReservation reservation = CargoReservation::TryReserve(*hold);
  ASSERT_TRUE(reservation.valid);
  // A reservation occupies a slot like a unit does: 5 units + 1 reservation = 6.
  EXPECT_EQ(hold->GetUsedSlots(), 6);
  EXPECT_EQ(hold->AddUnits(Item("Gold"), 5, 0, false, reservation), 3u) << "8 - 6 + 1 for the reservation";
  // AddUnits uses up the reservation it is handed: the caller's object turns invalid and its id
  // leaves the hold, so it cannot be spent twice.
  EXPECT_FALSE(reservation.valid);
  EXPECT_TRUE(hold->ReservationIds().IsEmpty());
  EXPECT_EQ(hold->GetUsedSlots(), 8);
  EXPECT_FALSE(CargoReservation::TryReserve(*hold).valid) << "a full hold reserves nothing";
}

TEST_F(CargoHoldTest, ReservationIdsAreTheSmallestFree) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  CargoHold* hold = HoldOf(ship);
  EXPECT_EQ(hold->Reserve(), 0);
  EXPECT_EQ(hold->Reserve(), 1);
  EXPECT_EQ(hold->Reserve(), 2);
  hold->ReleaseReservation(1);  // {0, 2}
  EXPECT_EQ(hold->Reserve(), 1);
  hold->ReleaseReservation(1);
  EXPECT_EQ(hold->Reserve(), 1);
  // No cargo is aboard; the three reservations alone make up the used slots.
  EXPECT_EQ(hold->GetUsedSlots(), 3);
  hold->ReleaseReservation(5);  // not held: nothing changes
  EXPECT_EQ(hold->GetUsedSlots(), 3);
  // Phase 4 waits for outstanding reservations.
  ReadinessReporter reporter(true);
  EXPECT_FALSE(hold->ReadinessPhase4(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "This object is still referenced by some other part of code.");
  for (int id : {0, 1, 2}) hold->ReleaseReservation(id);
  EXPECT_TRUE(hold->ReadinessPhase4(reporter));
}

TEST_F(CargoHoldTest, InsertEntryNeedsRoomAndAKnownItem) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  CargoHold* hold = HoldOf(ship);
  CargoReservation none;
  CargoEntry entry;
  entry.line.unitId = 99;
  entry.line.itemName = "Unknown";
  EXPECT_FALSE(hold->InsertEntry(entry, none));
  entry.line.itemName = "NoPhysical";
  EXPECT_FALSE(hold->InsertEntry(entry, none));
  entry.line.itemName = "grain";  // any case
  entry.line.commodityName = "Grain";
  EXPECT_TRUE(hold->InsertEntry(entry, none));
  // Gives 2, the mass of one Grain, so the lower-case name found the right item and the two
  // refused entries added nothing.
  EXPECT_EQ(hold->GetCargoMass(), 2.0f);
  hold->AddUnits(Item("Gold"), 6, 0, false, none);
  // One slot left, reserved: the reservation's own slot takes the unit.
  CargoReservation reservation = CargoReservation::TryReserve(*hold);
  ASSERT_TRUE(reservation.valid);
  entry.line.unitId = 100;
  EXPECT_TRUE(hold->InsertEntry(entry, reservation));
  EXPECT_FALSE(reservation.valid);
  // The unit takes over the reserved slot, so the count stays at 8 instead of rising to 9.
  EXPECT_EQ(hold->GetUsedSlots(), 8);
  entry.line.unitId = 101;
  EXPECT_FALSE(hold->InsertEntry(entry, none)) << "full";
  EXPECT_TRUE(hold->HasUnit(100));
  EXPECT_FALSE(hold->HasUnit(101));
}

TEST_F(CargoHoldTest, RemovingKeepsOrderMassAndNotifies) {
  const GameObjectHandle ship = MakeShip({"Rack16"});
  CargoHold* hold = HoldOf(ship);
  CargoReservation none;
  hold->AddUnits(Item("Gold"), 3, 0, false, none);
  hold->AddUnits(Item("Grain"), 3, 0, false, none);
  Listener listener;
  hold->AddListener(&listener);
  // A maximum of 0 means none, not unlimited, even though the name matches in any case.
  EXPECT_EQ(hold->RemoveUnitsWhere(ItemNamePredicate(oStringA("GOLD")), 0), 0u);
  EXPECT_EQ(listener.calls, 1) << "max 0 removes nothing but still notifies";
  EXPECT_EQ(hold->RemoveUnitsWhere(ItemNamePredicate(oStringA("gold")), 2), 2u);
  EXPECT_EQ(hold->GetUsedSlots(), 4);
  EXPECT_EQ(hold->GetCargoMass(), 1.0f + 3.0f * 2.0f);
  EXPECT_STREQ(hold->GetContents()[0].line.itemName.Text(), "Gold");
  EXPECT_STREQ(hold->GetContents()[1].line.itemName.Text(), "Grain");
  // The contents are now Gold, Grain, Grain, Grain, so this picks a unit from the middle.
  const uint64_t id = hold->GetContents()[2].line.unitId;
  EXPECT_TRUE(hold->RemoveUnitById(id));
  EXPECT_FALSE(hold->RemoveUnitById(id));
  EXPECT_EQ(hold->GetUsedSlots(), 3);
  // One call each for the maximum of 0, the removal of two and the first removal by id; the
  // repeated id finds nothing and stays silent.
  EXPECT_EQ(listener.calls, 3);
  // The listener is now registered twice, and a single RemoveListener must drop both entries.
  hold->AddListener(&listener);
  hold->RemoveListener(&listener);  // every entry
  hold->RemoveUnitById(hold->GetContents()[0].line.unitId);
  EXPECT_EQ(listener.calls, 3);
}

TEST_F(CargoHoldTest, InventoryChecksReportAndReplace) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  CargoHold* hold = HoldOf(ship);
  CargoReservation none;
  hold->AddUnits(Item("Gold"), 3, 50, true, none);
  // Each reply is compared with a hold of 3 Gold, and the errors describe the hold: against 4 it
  // is too small, against 2 too big. A null event means no report. The match row differs in value,
  // 99 against 50, so value is not compared. The huge row is the largest 32-bit count and must not
  // wrap to a small or negative number.
  const struct {
    const char* what;
    const char* xml;
    const char* event;
  } cases[] = {
      {"match", "<r><inventory><c commodity=\"Gold\" qty=\"3\" owner=\"\" value=\"99\"/></inventory></r>", nullptr},
      {"too small", "<r><inventory><c commodity=\"Gold\" qty=\"4\" owner=\"\" value=\"4\"/></inventory></r>",
       "3485960597 error=too small"},
      {"too big", "<r><inventory><c commodity=\"Gold\" qty=\"2\" owner=\"\" value=\"4\"/></inventory></r>",
       "3485960597 error=too big"},
      {"different", "<r><inventory><c commodity=\"Grain\" qty=\"3\" owner=\"\" value=\"4\"/></inventory></r>",
       "3485960597 error=different"},
      {"no inventory", "<r/>", nullptr},
      {"not xml", "<r><inventory>", nullptr},
      {"huge", "<r><inventory><c commodity=\"Gold\" qty=\"4294967295\" owner=\"\" value=\"1\"/></inventory></r>",
       "3485960597 error=too small"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    telemetry_.events.clear();
    // The second argument asks for replacement and the third for a report; here the hold only
    // reports.
    hold->SyncWithInventoryText(oStringA(c.xml), false, true);
    if (c.event == nullptr) {
      EXPECT_TRUE(telemetry_.events.empty());
    } else {
      EXPECT_EQ(telemetry_.events, std::vector<std::string>{c.event});
    }
    EXPECT_EQ(hold->GetUsedSlots(), 3) << "no replace";
  }
  // Replacing: the hold becomes the reply, never above its capacity.
  telemetry_.events.clear();
  hold->SyncWithInventoryText(
      oStringA("<r><inventory><c commodity=\"Grain\" qty=\"2\" owner=\"\" value=\"10\"/>"
               "<c commodity=\"Gold\" qty=\"4000000000\" owner=\"\" value=\"1\"/></inventory></r>"),
      true, false);
  EXPECT_TRUE(telemetry_.events.empty()) << "no report asked";
  // Lines are taken in order: 2 Grain first, then only 6 of the 4000000000 Gold fit into 8 slots.
  EXPECT_EQ(hold->GetUsedSlots(), 8);
  EXPECT_EQ(hold->CountItem(Item("Grain")), 2);
  EXPECT_EQ(hold->CountItem(Item("Gold")), 6);
  EXPECT_EQ(hold->GetCargoMass(), 2 * 2.0f + 6 * 1.0f);
  // The reply carries no unit ids, so the hold must give each new unit one.
  for (const CargoEntry& unit : hold->GetContents()) EXPECT_NE(unit.line.unitId, 0u);
}

TEST_F(CargoHoldTest, ContentsReplicateThroughTheObjectsVariables) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  CargoHold* hold = HoldOf(ship);
  const std::vector<ReplRef<ReplicatedVariable>>& variables = GameObject::FromHandle(ship)->Variables();
  std::vector<std::string> types;
  for (const auto& v : variables) types.push_back(v->TypeName());
  // The hold's three after the fake ship's (none).
  ASSERT_GE(types.size(), 3u);
  // Checks the order as well as the types, counting from the end so that variables registered
  // earlier do not matter.
  EXPECT_EQ(std::vector<std::string>(types.end() - 3, types.end()),
            (std::vector<std::string>{"uint32", "float", "T_CargoContents"}));
  CargoReservation none;
  const uint32_t marks = GameObject::FromHandle(ship)->DirtyMarks();
  hold->AddUnits(Item("Gold"), 2, 0, false, none);
  EXPECT_GT(GameObject::FromHandle(ship)->DirtyMarks(), marks);
  EXPECT_TRUE(hold->Changed());
  Listener listener;
  hold->AddListener(&listener);
  // The listener joined after the units were added, so its one call comes from the flush, which
  // also clears the changed state.
  hold->FlushChanges();
  EXPECT_FALSE(hold->Changed());
  EXPECT_EQ(listener.calls, 1);
  hold->RemoveListener(&listener);
}

}  // namespace
}  // namespace cargo_test

namespace cargo_test {
namespace {

// Units that arrived before activation beyond the capacity are dropped;
// usedSlots and the mass then follow the units kept.
TEST_F(CargoWorld, ActivationDropsUnitsBeyondTheCapacityAndRecountsThem) {
  holdData_.push_back(HoldData{{0, 0}, 5.0f});
  ShipData data{};
  std::snprintf(data.item, sizeof(data.item), "TestShip");
  prototypes_.push_back(std::make_unique<ObjectPrototype>("EarlyShip"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("FakeShip", &data, sizeof(data)));
  ASSERT_TRUE(prototypes_.back()->AddComponent(CargoHold::kClassName, &holdData_.back(), sizeof(HoldData)));
  const GameObjectHandle ship = factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle());
  CargoHold* hold = HoldOf(ship);
  ASSERT_NE(hold, nullptr);
  CargoReservation none;
  for (uint64_t id = 1; id <= 5; ++id) {
    CargoEntry entry;
    entry.line.unitId = id;
    entry.line.itemName = "Grain";
    EXPECT_TRUE(hold->InsertEntry(entry, none)) << "no room check before the object is live";
  }
  hold->Reserve();
  // Five units and one reservation.
  EXPECT_EQ(hold->GetUsedSlots(), 6);
  EXPECT_EQ(hold->GetCargoMass(), 10.0f);
  GoLive(ship);  // no racks: capacity 0
  // Capacity 0 leaves room for no unit, so all five go, while the reservation is not cargo and is
  // kept.
  EXPECT_EQ(hold->GetContents().Count(), 0u);
  EXPECT_EQ(hold->GetUsedSlots(), 1) << "the reservation stays";
  EXPECT_EQ(hold->GetCargoMass(), 0.0f);
  // Must stop the test here, since back() on an empty vector is undefined.
  ASSERT_FALSE(FakeShip::Record().massReports.empty());
  EXPECT_EQ(FakeShip::Record().massReports.back(), 0.0f);
  // Phase 4 waits for outstanding reservations, so id 0, the one taken above, is given back before
  // the test ends.
  hold->ReleaseReservation(0);
}

}  // namespace
}  // namespace cargo_test

namespace cargo_test {
namespace {

TEST_F(CargoWorld, TheShipGridWaitsForTheShipDataAndToleratesAMissingGrid) {
  ShipData data{};
  std::snprintf(data.item, sizeof(data.item), "TestShip");
  prototypes_.push_back(std::make_unique<ObjectPrototype>("GridShip"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("FakeShip", &data, sizeof(data)));
  ASSERT_TRUE(prototypes_.back()->AddComponent(ShipGridComponent::kClassName));
  const GameObjectHandle ship = factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle());
  objects_.push_back(ship);
  GameObject::FromHandle(ship)->GoLive();
  // Going live may take several frames while the ship data is awaited; the loop stops early on
  // success and gives up after 20.
  for (int i = 0; i < 20 && !ship.IsLive(); ++i) Frames(1);
  ASSERT_TRUE(ship.IsLive());
  const ShipGridComponent* grid = nullptr;
  // Finds the grid component by its concrete type among the object's components, not through an
  // interface.
  for (ComponentBase* component : GameObject::FromHandle(ship)->Components()) {
    if (auto* g = dynamic_cast<ShipGridComponent*>(component)) grid = g;
  }
  ASSERT_NE(grid, nullptr);
  // The grid's name is built from the ship item's name plus "_Grid".
  EXPECT_STREQ(grid->Grid().Name().Text(), "TestShip_Grid");
  // The named grid does not exist here, yet the object still went live: the root stays null and
  // the values stay zero.
  EXPECT_EQ(grid->GridRoot(), nullptr);
  // The OR is zero only if all three values are.
  EXPECT_EQ(grid->GridValues()[0] | grid->GridValues()[1] | grid->GridValues()[2], 0u);
}

}  // namespace
}  // namespace cargo_test
