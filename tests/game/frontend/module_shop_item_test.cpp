// The outfitting shop's module item object and the slot object that holds
// it, from stored items: every field in order with its value kind, the
// fields whose records an item lacks sent undefined, the record's text
// after the long name, the livery record's names, a sell price past 2^31
// as a Number.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/ui/ui_value.h"
#include "frontend_fixture.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/weapon_item_fields.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/module_items.h"

namespace {

using frontend_test::DescribeValue;
using module_items_test::Fittable;

// A block of `words` words, word i holding values.at(i) when given, else 0.
std::string Words(uint32_t words, const std::map<uint32_t, uint32_t>& values) {
  std::string s = "<Block>";
  for (uint32_t i = 0; i < words; ++i) {
    const auto it = values.find(i);
    s += "<U32>" + std::to_string(it != values.end() ? it->second : 0u) + "</U32>";
  }
  return s + "</Block>";
}

class ModuleShopItemTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(128));
    // The definition's words 3 (the physical record: mass 12.5) and 5 (the
    // value figure and the market category's name).
    const std::string physical = "<Block><F32>0</F32><F32>12.5</F32></Block>";
    const std::string valued = "<Block><U32>4294967196</U32><Text>$MARKET_weapons;</Text></Block>";
    const std::string laser =
        items_test::Item("Laser", nullptr, {}, physical + "<Null/>" + valued) +
        Fittable("Laser",
                 {{ModuleItemLayout::kCategoryMask, "<U32>64</U32>"},
                  {ModuleItemLayout::kCategoryMask + 4, "<U32>3</U32>"},
                  {ModuleItemLayout::kClass, "<U32>2</U32>"},
                  {ModuleItemLayout::kSize, "<U32>5</U32>"},
                  {ModuleItemLayout::kHardpointRecord, Words(WeaponLayout::kHardpointRecordBytes / 4, {{0, 7}})},
                  {ModuleItemLayout::kWeaponRecord,
                   Words(WeaponLayout::kWeaponRecordBytes / 4, {{WeaponLayout::kDefaultWeaponMode / 4, 2}})}});
    // A fittable whose weapon record is too short to hold the mode, and no
    // hardpoint record.
    const std::string stub =
        items_test::Item("Stub", nullptr) + Fittable("Stub", {{ModuleItemLayout::kWeaponRecord, Words(20, {})}});
    // Paint jobs with a livery record: the scheme's own name, the livery
    // item's, the product's; the second without a product text.
    const std::string paint =
        items_test::Item("Paint", nullptr) +
        Fittable("Paint",
                 {{ModuleItemLayout::kCategoryMask, "<U32>134217728</U32>"},
                  {ModuleItemLayout::kLiveryRecord,
                   "<Block><Text>Police</Text><Text>PaintJob_StandInShip</Text><Text>SKU_Police</Text></Block>"}});
    const std::string plain = items_test::Item("Plain", nullptr) +
                              Fittable("Plain", {{ModuleItemLayout::kLiveryRecord,
                                                  "<Block><Text>Plain</Text><Text>PaintJob_X</Text><Null/></Block>"}});
    WritePack("Win32/Items/Modules_Instance",
              items_test::Pack(laser + stub + paint + plain + items_test::Item("Rock", nullptr)));
    ASSERT_NO_FATAL_FAILURE(Build());
  }
  void TearDown() override {
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
    ItemWorld::TearDown();
  }
};

TEST_F(ModuleShopItemTest, FieldsComeFromTheItemsRecordsAndAreUndefinedWhereARecordIsMissing) {
  struct Case {
    const char* item;
    const char* recordText;
    const char* expected;
  };
  const Case cases[] = {
      {"Laser", "&(loaned)",
       "{longName: \"$Laser_longname;&(loaned)\", info: \"$Laser_info;\", moduleSize: 2u, basePrice: -100, "
       "marketCategoryName: \"$MARKET_weapons;\", type: {}, moduleClass: 5u, weaponType: 7u, weaponMode: 2, "
       "liverySchemeItemName: undefined, liverySKUName: undefined, mass: 12.5}"},
      {"Stub", "",
       "{longName: \"$Stub_longname;\", info: \"$Stub_info;\", moduleSize: 0u, basePrice: undefined, "
       "marketCategoryName: undefined, type: {}, moduleClass: 0u, weaponType: undefined, weaponMode: undefined, "
       "liverySchemeItemName: undefined, liverySKUName: undefined, mass: undefined}"},
      // The livery item's name, "_", the scheme's; the product as it is.
      {"Paint", "",
       "{longName: \"$Paint_longname;\", info: \"$Paint_info;\", moduleSize: 0u, basePrice: undefined, "
       "marketCategoryName: undefined, type: {}, moduleClass: 0u, weaponType: undefined, weaponMode: undefined, "
       "liverySchemeItemName: \"PaintJob_StandInShip_Police\", liverySKUName: \"SKU_Police\", mass: undefined}"},
      {"Plain", "",
       "{longName: \"$Plain_longname;\", info: \"$Plain_info;\", moduleSize: 0u, basePrice: undefined, "
       "marketCategoryName: undefined, type: {}, moduleClass: 0u, weaponType: undefined, weaponMode: undefined, "
       "liverySchemeItemName: \"PaintJob_X_Plain\", liverySKUName: \"\", mass: undefined}"},
      // No fitting record: none of its fields, and no size read from it.
      {"Rock", "",
       "{longName: \"$Rock_longname;\", info: \"$Rock_info;\", moduleSize: undefined, basePrice: undefined, "
       "marketCategoryName: undefined, type: undefined, moduleClass: undefined, weaponType: undefined, "
       "weaponMode: undefined, liverySchemeItemName: undefined, liverySKUName: undefined, mass: undefined}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const ItemHandle item = database_->FindItem(c.item);
    ASSERT_FALSE(item.IsEmpty());
    EXPECT_EQ(DescribeValue(UIData::MakeModuleShopItem(item, oStringA(c.recordText))), c.expected);
  }
  // The empty handle: texts empty, every record's field undefined.
  EXPECT_EQ(DescribeValue(UIData::MakeModuleShopItem(ItemHandle(), oStringA())),
            "{longName: \"\", info: \"\", moduleSize: undefined, basePrice: undefined, marketCategoryName: undefined, "
            "type: undefined, moduleClass: undefined, weaponType: undefined, weaponMode: undefined, "
            "liverySchemeItemName: undefined, liverySKUName: undefined, mass: undefined}");
}

TEST_F(ModuleShopItemTest, AnInstalledSlotHoldsTheItemsKeyItsShopObjectAndAWholeSellPrice) {
  const ItemHandle laser = database_->FindItem("Laser");
  ASSERT_FALSE(laser.IsEmpty());
  const UIValueRef slot =
      UIData::MakeInstalledModuleSlot(4, oStringA("$Slot_Medium;"), 2, true, laser, 3000000000ll, oStringA(), true);
  const std::string shown = DescribeValue(slot);
  EXPECT_EQ(shown.rfind("{moduleSlotId: 4u, moduleSlotName: \"$Slot_Medium;\", moduleSlotSize: 2u, hasInstalled: true, "
                        "itemId: " +
                            std::to_string(laser.GetNameHash()) +
                            "u, sellPrice: 3e+09, item: {longName: \"$Laser_longname;\", ",
                        0),
            0u)
      << shown;
  EXPECT_NE(shown.find("weaponType: 7u"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 22), "}, shopHasItems: true}");
  const auto* object = dynamic_cast<const UIDataObject*>(slot.Get());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->FieldValue(5)->Type(), kUIValueNumber);
  EXPECT_EQ(object->FieldValue(5)->AsDouble(), 3000000000.0);
  // Without an item: no key, and a shop object of empty texts.
  const UIValueRef none =
      UIData::MakeInstalledModuleSlot(1, oStringA("$Slot_Small;"), 1, false, ItemHandle(), 0, oStringA(), false);
  EXPECT_NE(DescribeValue(none).find("itemId: 4294967295u, sellPrice: 0, item: {longName: \"\""), std::string::npos);
}

}  // namespace
