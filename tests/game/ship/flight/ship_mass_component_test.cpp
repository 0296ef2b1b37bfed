// The ship's mass registry on a ship object: sums by category, ids from
// 3000, masses written in place, entries that leave with their last ticket
// reference, and contributors that outlive the registry.
#include "game/ship/flight/ship_mass_component.h"

#include <gtest/gtest.h>

#include "tests/game/ship/flight/ship_fixture.h"

namespace {

class ShipMass : public ship_test::ShipWorld {
 protected:
  GameObjectHandle MakeShip() {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipMassComponent")));
    return MakeLive(prototype);
  }
};

TEST_F(ShipMass, SumsTheEntriesOfTheAskedCategories) {
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive());
  IShipMass* mass = ship.GetInterface<IShipMass>();
  ASSERT_NE(mass, nullptr);
  MassTicketRef hull = mass->AddMassEntry(500.0f, 1);
  MassTicketRef fuel = mass->AddMassEntry(20.0f, kMassFuel);
  MassTicketRef cargo = mass->AddMass(30.0f, kMassCargo);
  MassTicketRef nothing = mass->AddMassEntry(1000.0f, 0);
  EXPECT_EQ(hull.Entry()->id, 3000);
  EXPECT_EQ(fuel.Entry()->id, 3001);
  struct Case {
    int32_t mask;
    float expected;
  };
  // A mask of 0 is never counted, not even by -1.
  const Case cases[] = {{kMassEverything, 550.0f}, {kMassFuel, 20.0f}, {kMassFuel | kMassCargo, 50.0f}, {16, 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(mass->GetMass(c.mask), c.expected) << c.mask;

  // The contributor writes its mass in place.
  fuel.Entry()->mass = 5.0f;
  EXPECT_FLOAT_EQ(mass->GetMass(kMassEverything), 535.0f);

  // An entry added or taken out after a sum counts in the next one.
  MassTicketRef late = mass->AddMassEntry(3.0f, kMassCargo);
  EXPECT_FLOAT_EQ(mass->GetMass(kMassCargo), 33.0f);
  EXPECT_TRUE(mass->RemoveMassEntry(cargo.Entry()->id));
  EXPECT_FLOAT_EQ(mass->GetMass(kMassCargo), 3.0f);
}

TEST_F(ShipMass, AnEntryLeavesWithItsLastReference) {
  GameObjectHandle ship = MakeShip();
  auto* registry = ComponentOf<ShipMassComponent>(ship);
  ASSERT_NE(registry, nullptr);
  MassTicketRef module = registry->AddMassEntry(40.0f, 1);
  const int32_t id = module.Entry()->id;
  MassTicket* ticket = module.Ticket();
  ASSERT_NE(ticket, nullptr);
  EXPECT_EQ(ticket->StrongCount(), 1);
  EXPECT_EQ(ticket->WeakCount(), 2);  // the contributor's and the map's

  {
    MassTicketRef copy = module;  // a second holder keeps it
    module.Reset();
    EXPECT_EQ(registry->EntryCount(), 1u);
    EXPECT_FLOAT_EQ(registry->GetMass(-1), 40.0f);
  }
  EXPECT_EQ(registry->EntryCount(), 0u);
  EXPECT_FLOAT_EQ(registry->GetMass(-1), 0.0f);
  EXPECT_FALSE(registry->RemoveMassEntry(id));

  // Removing by id leaves the contributor's entry to it; ids are not reused.
  MassTicketRef other = registry->AddMassEntry(7.0f, 1);
  EXPECT_EQ(other.Entry()->id, id + 1);
  EXPECT_TRUE(registry->RemoveMassEntry(other.Entry()->id));
  EXPECT_FALSE(registry->RemoveMassEntry(other.Entry()->id));
  EXPECT_FLOAT_EQ(registry->GetMass(-1), 0.0f);
  EXPECT_EQ(other.Ticket()->WeakCount(), 1);
  other.Reset();  // nothing left to remove: no effect on the registry
  EXPECT_EQ(registry->NextId(), id + 2);
}

TEST_F(ShipMass, ContributorsMayOutliveTheShip) {
  MassTicketRef kept;
  {
    GameObjectHandle ship = MakeShip();
    kept = ship.GetInterface<IShipMass>()->AddMassEntry(12.0f, kMassCargo);
    ship.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    ASSERT_EQ(system_->ObjectCount(), 0u);
  }
  ASSERT_NE(kept.Entry(), nullptr);
  EXPECT_EQ(kept.Entry()->owner, nullptr);
  EXPECT_EQ(kept.Ticket()->WeakCount(), 1);
  kept.Reset();  // must not reach the destroyed registry
}

}  // namespace
