// The cargo records of the stand-in item set the build writes.
#include <gtest/gtest.h>

#include <cstring>

#include "game/cargo/cargo_rack.h"
#include "game/cargo/repair.h"
#include "src/core/memory/ptr32.h"
#include "tests/game/items/item_fixture.h"

namespace items_test {
namespace {

// Points the item world at the build's own item data and checks the records through raw word
// reads, so the word numbers in the test have to match the layout in that data.
class StandInCargo : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // Set after the base SetUp and before Build, so this path is the root_ in force when Build
    // runs.
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    ASSERT_NO_FATAL_FAILURE(Build());
  }
  // Copying the bytes keeps the float's bit pattern. A cast would convert the integer's value
  // instead, turning 0x3f800000 into about 1.07e9 rather than 1.0.
  static float FloatAt(const ItemHandle& item, uint32_t word, uint32_t index) {
    uint32_t bits = 0;
    EXPECT_TRUE(item.ReadDefinitionWord(word, index, &bits));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
  }
};

TEST_F(StandInCargo, ModulesAndTheShipCarryTheirCargoRecords) {
  EXPECT_EQ(RackCapacityOf(database_->FindItem("StandInCargoRack")), 16u);
  EXPECT_EQ(RackCapacityOf(database_->FindItem("Gold")), 0u) << "no fitting record";

  uint32_t slot = 0;
  // The word holds an offset, not the value under test. Ptr32 turns it into an address first, and
  // the repair and weapon records below are reached the same way.
  ASSERT_TRUE(database_->FindItem("StandInRefinery").ReadDataWord(44, &slot));
  EXPECT_EQ(*Ptr32<const uint32_t>::FromOffset(slot).Get(), 4u);

  ASSERT_TRUE(database_->FindItem("StandInRepairModule").ReadDataWord(Repairer::kRecordWord, &slot));
  const auto* repair = Ptr32<const RepairModuleData>::FromOffset(slot).Get();
  ASSERT_NE(repair, nullptr);
  EXPECT_EQ(repair->clipSize, 20u);
  EXPECT_FLOAT_EQ(repair->reloadTime, 3.0f);
  EXPECT_STREQ(Ptr32<const char>::FromOffset(repair->ammoItem).Get(), "Drones");

  ASSERT_TRUE(database_->FindItem("StandInMiningLaser").ReadDataWord(31, &slot));
  const auto* weapon = Ptr32<const float>::FromOffset(slot).Get();
  EXPECT_FLOAT_EQ(weapon[50], 1.0f);
  EXPECT_FLOAT_EQ(weapon[51], 20.0f);

  const ItemHandle ship = database_->FindItem("StandInShip");
  EXPECT_GE(ship.GetDefinitionRecordWords(11), 200u) << "the words up to the end of the record's block";
  EXPECT_FLOAT_EQ(FloatAt(ship, 11, 181), 2.0f);
  EXPECT_FLOAT_EQ(FloatAt(ship, 11, 199), 0.5f);
  uint32_t spill = 0;
  // Word 193 is an offset to a separate run of floats, so it is read as an integer and not through
  // FloatAt.
  ASSERT_TRUE(ship.ReadDefinitionWord(11, 193, &spill));
  const auto* record = Ptr32<const float>::FromOffset(spill).Get();
  EXPECT_FLOAT_EQ(record[0], 0.25f);
  EXPECT_FLOAT_EQ(record[1], 0.75f);
  uint32_t beyond = 0;
  // Indices start at 0, so the word count itself is the first index past the block.
  EXPECT_FALSE(ship.ReadDefinitionWord(11, ship.GetDefinitionRecordWords(11), &beyond)) << "past the block";
}

}  // namespace
}  // namespace items_test
