/*
 * Loads item packs written by the tests and reads their module records back through
 * ModuleItemRecord. A test builds record blocks as XML text, files them under layout offsets with
 * Fittable, writes the pack, calls Build and then looks its items up. Some tests go on to
 * overwrite offset words in the loaded data, to reach placements the pack text does not produce.
 * Throughout, a value that is absent or refused reads as zero, null or false, and a refused drive
 * or jump record leaves the caller's output untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "game/interfaces/drive_module.h"
#include "game/interfaces/module_item_layout.h"
#include "game/ship_modules/loadout_validation.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/module_items.h"

namespace {

using module_items_test::Fittable;

using namespace ModuleItemLayout;

std::string Floats(std::initializer_list<float> values) {
  std::string s = "<Block>";
  // std::to_string writes six decimals, enough for the values used here to come back exactly and
  // be compared with EXPECT_EQ.
  for (float v : values) s += "<F32>" + std::to_string(v) + "</F32>";
  return s + "</Block>";
}

class ModuleItemRecordTest : public items_test::ItemWorld {};

TEST_F(ModuleItemRecordTest, ReadsTheFieldsAndBlocksAtTheirOffsets) {
  std::map<uint32_t, std::string> engine = {
      {kCategoryMask, "<U32>" + std::to_string((1u << 21) | (1u << 28)) + "</U32>"},
      {kCategoryMask + 4, "<U32>1</U32>"},  // bit 32
      {kPowerBlock, Floats({2.5f, 0, 0, 0, 0})},
      {kFuelCapacity, Floats({16.0f})},
      {kEngineBlock, Floats({0, 0, 0, 0, 0, 70, 0, 0, 0, 0, 0, 90, 0, 0, 0, 0, 0, 80})},
      {kCargoCapacity, "<U32>12</U32>"},
  };
  WritePack("Win32/Items/Modules_Instance",
            items_test::Pack(items_test::Item("Engine", nullptr, {}, Floats({0, 40.0f})) + Fittable("Engine", engine) +
                             items_test::Item("Bare", nullptr)));
  ASSERT_NO_FATAL_FAILURE(Build());
  const ItemHandle item = database_->FindItem("Engine");
  const ModuleItemRecord record(item);
  ASSERT_TRUE(record.IsPresent());
  // The mask is 64 bits wide, stored as two 32-bit words with the low one first: bits 21 and 28
  // come from the first word, and the 1 in the second becomes bit 32.
  EXPECT_EQ(record.CategoryMask(), (1ull << 32) | (1u << 21) | (1u << 28));
  EXPECT_EQ(record.PowerDraw(), 2.5f);
  EXPECT_TRUE(record.HasPowerDraw());
  EXPECT_EQ(record.FuelCapacity(), 16.0f);
  // The block's sixth, twelfth and eighteenth floats are 70, 90 and 80. The limit read is the
  // twelfth, which is also the largest.
  EXPECT_EQ(record.EngineMassLimit(), 90.0f);
  // The capacity is stored as an integer word and read as a float.
  EXPECT_EQ(record.CargoCapacity(), 12.0f);
  EXPECT_EQ(record.PowerOutput(), 0.0f);  // no output block
  uint32_t word = 0;
  // Offsets count bytes, so the number of words times 4 is the first offset beyond the data.
  EXPECT_FALSE(record.ReadWord(item.GetDataWords() * 4, &word));  // past the item's data
  EXPECT_FALSE(record.ReadWord(2, &word));                        // not a word's place

  const LoadoutModule module = LoadoutModule::FromItem(item);
  EXPECT_TRUE(module.present);
  // The mass is the second float of the item's own block, while the two values after it come from
  // the fitting record.
  EXPECT_EQ(module.mass, 40.0f);
  EXPECT_EQ(module.engineMassLimit, 90.0f);
  EXPECT_EQ(module.cargoCapacity, 12.0f);

  // An item without a fitting record reads as absent values.
  const ModuleItemRecord bare(database_->FindItem("Bare"));
  EXPECT_FALSE(bare.IsPresent());
  EXPECT_EQ(bare.CategoryMask(), 0u);
  EXPECT_EQ(bare.FuelCapacity(), 0.0f);

  // A slot that names bytes beyond the item's data is refused: the block
  // is absent.
  auto* data = const_cast<uint32_t*>(item.GetData());
  const uint32_t span = item.GetDataWords() * 4;
  // Slots hold arena offsets, so the bad values below are worked out from where the item's data
  // lies in the arena.
  const uint32_t start = ResourceArena::Get()->OffsetOf(data);
  // Two bytes before the end leaves room for half of a 4-byte float, so a check of the starting
  // offset alone would let it through.
  data[kFuelCapacity / 4] = start + span - 2;  // its float would run past the end
  // The record object was made before the word was changed, so this also shows that the slot is
  // read anew on each call.
  EXPECT_EQ(record.FuelCapacity(), 0.0f);
  data[kFuelCapacity / 4] = start - 4;  // before the record
  EXPECT_EQ(record.FuelCapacity(), 0.0f);
  data[kFuelCapacity / 4] = start + span - 4;  // the last word of the data: inside
  EXPECT_NE(record.Block(kFuelCapacity, 4), nullptr);
}

// Texts and the ship type list are read only where the item's file loaded
// them. A raw word naming the arena's far end (reserved, never committed)
// or another block of the arena is refused without being read.
TEST_F(ModuleItemRecordTest, ATextOutsideTheBlocksOfItsFileIsRefused) {
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  // Writes the offset as a plain number, so the loaded word names a place that the file itself
  // never supplied.
  const auto raw = [](uint32_t offset) { return "<U32>" + std::to_string(offset) + "</U32>"; };
  // Within the arena's address range but in pages that were never committed: reading there would
  // crash the test, so the refusal has to come before any access.
  const uint32_t farEnd = static_cast<uint32_t>(arena->CapacityBytes() - 64);
  // This block is readable and holds a proper string. A test for being inside the arena would
  // accept it, and it can be refused only because it does not belong to the item's file.
  auto* elsewhere = static_cast<char*>(arena->Allocate(16));
  ASSERT_NE(elsewhere, nullptr);
  std::memcpy(elsewhere, "Elsewhere", 10);
  const uint32_t other = arena->OffsetOf(elsewhere);

  struct Case {
    const char* item;
    std::string prototype, types;
    const char* wantPrototype;
    const char* wantType;
  };
  // The last two cases keep the list of type names inside the file and spoil just the name it
  // points to. The list and each name taken from it therefore need a check of their own.
  const Case cases[] = {
      {"Loaded", "<Text>Gun</Text>", "<Block><Text>ShipA</Text></Block>", "Gun", "ShipA"},
      {"FarEnd", raw(farEnd), raw(farEnd), nullptr, nullptr},
      {"Other", raw(other), raw(other), nullptr, nullptr},
      {"FarNames", "<Null/>", "<Block>" + raw(farEnd) + "</Block>", nullptr, nullptr},
      {"OtherNames", "<Null/>", "<Block>" + raw(other) + "</Block>", nullptr, nullptr},
  };
  std::string pack;
  for (const Case& c : cases) {
    pack += items_test::Item(c.item, nullptr) +
            Fittable(c.item, {{kPrototypeName, c.prototype}, {kShipTypeNames, c.types}, {kShipTypeCount, raw(1)}});
  }
  WritePack("Win32/Items/Modules_Instance", items_test::Pack(pack));
  ASSERT_NO_FATAL_FAILURE(Build());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const ModuleItemRecord record(database_->FindItem(c.item));
    ASSERT_TRUE(record.IsPresent());
    const char* prototype = record.Text(kPrototypeName);
    const char* type = record.ShipTypeName(0);
    if (c.wantPrototype != nullptr) {
      EXPECT_STREQ(prototype, c.wantPrototype);
    } else {
      EXPECT_EQ(prototype, nullptr);
    }
    if (c.wantType != nullptr) {
      EXPECT_STREQ(type, c.wantType);
    } else {
      EXPECT_EQ(type, nullptr);
    }
  }
  // Freed after the last read, so that the block is still live while the records naming it are
  // tested.
  arena->Free(elsewhere);
}

// A drive record written by member name: every curve parameter carries
// 10 × (curve + 1) + parameter, so a member at the wrong place shows.
std::string DriveRecord(const std::string& extra = "") {
  std::string s =
      "<Block map=\"DriveModuleRecord\"><RunningCost>0.75</RunningCost>"
      "<Contribution1>3</Contribution1><Contribution2>-2</Contribution2>";
  const char* const curves[] = {"FirstTripleCurve", "SpeedPairCurve", "SecondTripleCurve"};
  const char* const parameters[] = {"X0", "X1", "X2", "A", "B", "C"};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 6; ++i) {
      // Members are addressed by dotted name: for c = 1 and i = 5 this writes SpeedPairCurve.C
      // with the value 10 × 2 + 5 = 25.
      const std::string member = std::string(curves[c]) + "." + parameters[i];
      s += "<" + member + ">" + std::to_string(10 * (c + 1) + i) + "</" + member + ">";
    }
  }
  return s + "<FurtherValue>42.5</FurtherValue><FuelRate>0.125</FuelRate>" + extra + "</Block>";
}

TEST_F(ModuleItemRecordTest, ReadsADrivesValuesFromItsDriveRecord) {
  WritePack(
      "Win32/Items/Modules_Instance",
      items_test::Pack(items_test::Item("Drive", nullptr) + Fittable("Drive", {{kFurtherModuleRecord, DriveRecord()}}) +
                       items_test::Item("Sparse", nullptr) +
                       Fittable("Sparse", {{kFurtherModuleRecord,
                                            "<Block map=\"DriveModuleRecord\"><SpeedPairCurve.C>4</SpeedPairCurve.C>"
                                            "</Block>"}}) +
                       items_test::Item("Bare", nullptr) + Fittable("Bare", {})));
  ASSERT_NO_FATAL_FAILURE(Build());

  const ItemHandle item = database_->FindItem("Drive");
  const ModuleItemRecord record(item);
  DriveModuleItemValues values;
  ASSERT_TRUE(record.DriveValues(&values));
  EXPECT_EQ(values.runningCostRate, 0.75f);
  EXPECT_EQ(values.contribution[0], 3.0f);
  EXPECT_EQ(values.contribution[1], -2.0f);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values.curves[c][i], static_cast<float>(10 * (c + 1) + i)) << c << " " << i;
  }
  // The loop above goes by plain index; this line ties the named constant to the second curve,
  // whose last parameter is 25.
  EXPECT_EQ(values.curves[DriveModuleItemValues::kSpeedPairCurve][5], 25.0f);
  EXPECT_EQ(values.furtherValue, 42.5f);
  EXPECT_EQ(values.fuelRate, 0.125f);

  // Members left out read 0.
  ASSERT_TRUE(ModuleItemRecord(database_->FindItem("Sparse")).DriveValues(&values));
  EXPECT_EQ(values.runningCostRate, 0.0f);
  EXPECT_EQ(values.curves[DriveModuleItemValues::kSpeedPairCurve][5], 4.0f);
  EXPECT_EQ(values.curves[DriveModuleItemValues::kFirstTripleCurve][5], 0.0f);

  // No drive record: refused, and the output is left alone.
  values.furtherValue = 9.0f;
  EXPECT_FALSE(ModuleItemRecord(database_->FindItem("Bare")).DriveValues(&values));
  EXPECT_EQ(values.furtherValue, 9.0f);

  // A record that would run past the item's data is refused.
  auto* data = const_cast<uint32_t*>(item.GetData());
  const uint32_t span = item.GetDataWords() * 4;
  const uint32_t start = ResourceArena::Get()->OffsetOf(data);
  const uint32_t placed = data[kFurtherModuleRecord / 4];
  // The record starts inside the data but its last 4 bytes would lie beyond it.
  data[kFurtherModuleRecord / 4] = start + span - (kDriveRecordBytes - 4);
  EXPECT_FALSE(record.DriveValues(&values));
  data[kFurtherModuleRecord / 4] = placed;
  // With the old offset back the record reads again, so the refusal came from the placement alone.
  EXPECT_TRUE(record.DriveValues(&values));
}

TEST_F(ModuleItemRecordTest, ADriveRecordWithAValueThatIsNotFiniteIsRefused) {
  // One bad value each at a different place, covering nan and both infinities, so a check of a
  // single field or kind would not pass.
  const char* const cases[] = {"<FurtherValue>nan</FurtherValue>", "<RunningCost>inf</RunningCost>",
                               "<SecondTripleCurve.B>-inf</SecondTripleCurve.B>", "<FuelRate>nan</FuelRate>"};
  std::string body;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "Drive" + std::to_string(i);
    // The later member overrides the finite one DriveRecord wrote.
    body += items_test::Item(name, nullptr) + Fittable(name, {{kFurtherModuleRecord, DriveRecord(cases[i])}});
  }
  WritePack("Win32/Items/Modules_Instance", items_test::Pack(body));
  ASSERT_NO_FATAL_FAILURE(Build());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i]);
    DriveModuleItemValues values;
    values.runningCostRate = 5.0f;
    EXPECT_FALSE(ModuleItemRecord(database_->FindItem(("Drive" + std::to_string(i)).c_str())).DriveValues(&values));
    // The 5 must survive. Where the bad value is a later member, a reader that copied fields
    // before checking them would have left the record's 0.75 here.
    EXPECT_EQ(values.runningCostRate, 5.0f);
  }
}

// A frame shift drive's jump record: each value at its own place, and
// records that are refused (not finite, running past the item's data).
TEST_F(ModuleItemRecordTest, ReadsAFrameShiftDrivesJumpRecord) {
  // Every word carries 10 + its index, so a field read at the wrong place
  // shows.
  std::string jump = "<Block>";
  for (int i = 0; i < 9; ++i) jump += "<F32>" + std::to_string(10 + i) + "</F32>";
  jump += "</Block>";
  // The nan is the fifth word, the place from which optimalMass is read.
  const std::string broken =
      "<Block><F32>0</F32><F32>15</F32><F32>0</F32><F32>1</F32><F32>nan</F32>"
      "<F32>1</F32><F32>1</F32><F32>0</F32><F32>4</F32></Block>";
  WritePack("Win32/Items/Modules_Instance",
            items_test::Pack(items_test::Item("Drive", nullptr) + Fittable("Drive", {{kJumpRecord, jump}}) +
                             items_test::Item("Broken", nullptr) + Fittable("Broken", {{kJumpRecord, broken}}) +
                             items_test::Item("Bare", nullptr) + Fittable("Bare", {})));
  ASSERT_NO_FATAL_FAILURE(Build());
  const ItemHandle item = database_->FindItem("Drive");
  const ModuleItemRecord record(item);
  JumpRecordValues values;
  ASSERT_TRUE(record.JumpValues(&values));
  // The expected value minus 10 is the word's index: the fields come from words 1, 3, 4, 5, 6 and
  // 8.
  EXPECT_EQ(values.chargeTime, 11.0f);
  EXPECT_EQ(values.heatPerSecond, 13.0f);
  EXPECT_EQ(values.optimalMass, 14.0f);
  EXPECT_EQ(values.fuelMultiplier, 15.0f);
  EXPECT_EQ(values.fuelPower, 16.0f);
  EXPECT_EQ(values.maxFuel, 18.0f);

  values.chargeTime = 99.0f;
  EXPECT_FALSE(ModuleItemRecord(database_->FindItem("Broken")).JumpValues(&values));
  EXPECT_FALSE(ModuleItemRecord(database_->FindItem("Bare")).JumpValues(&values));
  EXPECT_EQ(values.chargeTime, 99.0f);  // left alone

  auto* data = const_cast<uint32_t*>(item.GetData());
  const uint32_t span = item.GetDataWords() * 4;
  const uint32_t start = ResourceArena::Get()->OffsetOf(data);
  const uint32_t placed = data[kJumpRecord / 4];
  // Four bytes too far along, as with the drive record: the jump record begins within the data and
  // ends one word past it.
  data[kJumpRecord / 4] = start + span - (kJumpRecordBytes - 4);
  EXPECT_FALSE(record.JumpValues(&values));
  data[kJumpRecord / 4] = placed;
  // Putting the original offset back makes the same record readable again.
  EXPECT_TRUE(record.JumpValues(&values));
}

}  // namespace
