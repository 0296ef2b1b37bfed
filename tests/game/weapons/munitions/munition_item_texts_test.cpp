// The texts a munition item's records name are read only where the item's
// file loaded them: the munition record's prototype name and a heat sink's
// effect names. A raw word naming the arena's far end (reserved, never
// committed) or another block of the arena is refused without being read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/weapons/munitions/heat_sink_component.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/weapons/weapon_items.h"

namespace munition_item_texts_test {
namespace {

using weapon_items_test::F32;
using weapon_items_test::Record;
using weapon_items_test::U32;

class MunitionItemTexts : public items_test::ItemWorld {};

TEST_F(MunitionItemTexts, ATextOutsideTheBlocksOfItsFileIsRefused) {
  ResourceArena* arena = ResourceArena::Get();
  ASSERT_NE(arena, nullptr);
  const uint32_t farEnd = static_cast<uint32_t>(arena->CapacityBytes() - 64);
  auto* elsewhere = static_cast<char*>(arena->Allocate(16));
  ASSERT_NE(elsewhere, nullptr);
  std::memcpy(elsewhere, "Elsewhere", 10);
  const uint32_t other = arena->OffsetOf(elsewhere);

  struct Case {
    const char* item;
    std::string text;  // the prototype name and the one effect name
    const char* prototype;
    std::vector<std::string> effects;
  };
  const Case cases[] = {
      {"Loaded", "<Text>Rocket</Text>", "Rocket", {"Rocket"}},
      {"FarEnd", U32(farEnd), nullptr, {}},
      {"Other", U32(other), nullptr, {}},
  };
  std::string pack;
  for (const Case& c : cases) {
    const std::string munition = Record(MunitionLayout::kRecordBytes, {{MunitionLayout::kPrototypeName, c.text}});
    const std::string names = Record(4, {{0, c.text}});
    const std::string heatSink =
        Record(HeatSinkData::kBytes, {{4, names}, {8, U32(1)}, {12, F32(40.0f)}, {16, F32(2.0f)}});
    pack += weapon_items_test::ItemWith(
        c.item, {{ModuleItemLayout::kCategoryMask, "<U32>128</U32>"},
                 {ModuleItemLayout::kAmmunitionRecord,
                  Record(36, {{MunitionLayout::kRecordField, munition}, {HeatSinkData::kField, heatSink}})}});
  }
  WritePack("Win32/Items/Modules_Instance", items_test::Pack(pack));
  ASSERT_NO_FATAL_FAILURE(Build());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const ItemHandle item = database_->FindItem(c.item);
    const MunitionItemRecord record(item);
    ASSERT_TRUE(record.IsPresent());
    const char* prototype = record.Text(MunitionLayout::kPrototypeName);
    if (c.prototype != nullptr) {
      EXPECT_STREQ(prototype, c.prototype);
    } else {
      EXPECT_EQ(prototype, nullptr);
    }
    HeatSinkData heatSink;
    ASSERT_TRUE(HeatSinkData::Read(item, &heatSink));
    EXPECT_EQ(std::vector<std::string>(heatSink.effectNames.begin(), heatSink.effectNames.end()), c.effects);
    EXPECT_FLOAT_EQ(heatSink.coolingRate, 2.0f);
  }
  arena->Free(elsewhere);
}

}  // namespace
}  // namespace munition_item_texts_test
