/*
 * Writes a small item pack, builds the item database from it and checks what UIItemResources
 * reports for each item. The items differ in the records they carry: Engine has a physical record
 * and fittable data, Laser has fittable data with a weapon record, and Gold has neither. Class,
 * power draw and mass stay without a value when their source is missing, so absence can be told
 * from 0.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/ui/ui_item_data.h"
#include "game/frontend/ui_item_resources.h"
#include "game/interfaces/module_item_layout.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/module_items.h"

namespace {

using module_items_test::Fittable;
using namespace ModuleItemLayout;

// Only the first float can differ from 0: Floats(2, 2.5f) gives 2.500000 and then 0.000000. A
// count of 0 gives an empty block.
std::string Floats(uint32_t count, float first = 0.0f) {
  std::string s = "<Block>";
  for (uint32_t i = 0; i < count; ++i) s += "<F32>" + std::to_string(i == 0 ? first : 0.0f) + "</F32>";
  return s + "</Block>";
}

class UIItemDescriptionTest : public items_test::ItemWorld {};

// What a movie's "GetDatabaseItemData" learns of stored items: keys for
// every item, class, power draw and the no-weapon mode for fittables, mass
// for items with a physical record.
TEST_F(UIItemDescriptionTest, ItemsAreDescribedFromTheirStoredRecords) {
  // The mass of 40 expected below is the second float; the first is 0, so reading the wrong one
  // would show.
  const std::string physical = "<Block><F32>0</F32><F32>40</F32></Block>";
  // Floats takes a number of values, not bytes, so the weapon record's byte size is divided by 4,
  // the size of one F32. The engine's power draw of 2.5 is the first float of its power block.
  WritePack("Win32/Items/Modules_Instance",
            items_test::Pack(items_test::Item("Engine", nullptr, {}, physical) +
                             Fittable("Engine", {{kClass, "<U32>3</U32>"}, {kPowerBlock, Floats(5, 2.5f)}}) +
                             items_test::Item("Laser", nullptr) +
                             Fittable("Laser", {{kClass, "<U32>1</U32>"},
                                                {kWeaponRecord, Floats(kWeaponDefaultAmmunitionBytes / 4)}}) +
                             items_test::Item("Gold", nullptr)));
  ASSERT_NO_FATAL_FAILURE(Build());
  UIItemResources items(database_.get());

  UIItemData engine;
  ASSERT_TRUE(items.DescribeItem("Engine", &engine));
  EXPECT_EQ(engine.name, "$Engine_name;");
  EXPECT_EQ(engine.info, "$Engine_info;");
  EXPECT_FALSE(engine.longName.empty());
  EXPECT_EQ(engine.moduleClass, 3.0);
  EXPECT_EQ(engine.modulePowerConsumption, 2.5);
  EXPECT_EQ(engine.weaponMode, -1);  // no weapon record
  EXPECT_EQ(engine.mass, 40.0);

  UIItemData laser;
  ASSERT_TRUE(items.DescribeItem("Laser", &laser));
  EXPECT_EQ(laser.moduleClass, 1.0);
  EXPECT_FALSE(laser.modulePowerConsumption.has_value());  // no power block
  EXPECT_FALSE(laser.weaponMode.has_value());              // a weapon record holds no mode
  EXPECT_FALSE(laser.mass.has_value());                    // no physical record

  UIItemData gold;
  ASSERT_TRUE(items.DescribeItem("Gold", &gold));
  EXPECT_EQ(gold.name, "$Gold_name;");
  EXPECT_FALSE(gold.moduleClass.has_value());
  EXPECT_FALSE(gold.weaponMode.has_value());
  EXPECT_TRUE(gold.marketCategory.empty());

  // One record serves all the failing calls, so the last check covers them together: none of them
  // may leave a name in it.
  UIItemData none;
  EXPECT_FALSE(items.DescribeItem("Unobtainium", &none));
  EXPECT_FALSE(items.DescribeItem("", &none));
  EXPECT_FALSE(items.DescribeItem(nullptr, &none));
  EXPECT_FALSE(UIItemResources(nullptr).DescribeItem("Engine", &none));
  EXPECT_TRUE(none.name.empty());
}

}  // namespace
