#include "game/cargo/cargo_yield.h"

#include <gtest/gtest.h>

#include "cargo_fixture.h"
#include "game/cargo/cargo_hold.h"

namespace cargo_test {
namespace {

using CargoYieldTest = CargoWorld;

TEST_F(CargoYieldTest, WholeUnitsReachTheHoldAndTheFractionAboveOneIsDropped) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  CargoHold* hold = HoldOf(ship);
  const ItemHandle gold = Item("Gold");
  const ItemHandle toxic = Item("Toxic");
  ASSERT_FALSE(gold.IsEmpty());
  ASSERT_FALSE(toxic.IsEmpty());
  CargoYieldAccumulator yield;

  // 0.6 and 0.6 of one item: one unit, and the 0.2 above it is dropped.
  yield.AddYield(gold, 0.6f, ship);
  EXPECT_EQ(hold->CountItem(gold), 0);
  yield.AddYield(gold, 0.6f, ship);
  EXPECT_EQ(hold->CountItem(gold), 1);
  EXPECT_TRUE(yield.CurrentItem().IsEmpty());
  EXPECT_EQ(yield.Sum(), 0.0f);

  // 0.6 of one item then 0.6 of another: the sum restarts at the second.
  yield.AddYield(gold, 0.6f, ship);
  yield.AddYield(toxic, 0.6f, ship);
  EXPECT_EQ(hold->CountItem(gold), 1);
  EXPECT_EQ(hold->CountItem(toxic), 0);
  EXPECT_TRUE(yield.CurrentItem() == toxic);
  EXPECT_FLOAT_EQ(yield.Sum(), 0.6f);

  // A null item changes nothing.
  yield.AddYield(ItemHandle(), 5.0f, ship);
  EXPECT_FLOAT_EQ(yield.Sum(), 0.6f);

  // A target without a container takes nothing; the sum starts again.
  yield.AddYield(toxic, 0.5f, GameObjectHandle());
  EXPECT_EQ(hold->CountItem(toxic), 0);
  EXPECT_EQ(yield.Sum(), 0.0f);

  // One big yield is still one unit.
  yield.AddYield(toxic, 3.5f, ship);
  EXPECT_EQ(hold->CountItem(toxic), 1);
}

}  // namespace
}  // namespace cargo_test
