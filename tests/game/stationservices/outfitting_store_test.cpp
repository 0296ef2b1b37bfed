// The outfitting store list: a module list reply joined with the ship's
// fitted modules (buy-back and loaned marks, a duplicate entry, an item
// without item data, a fitted module the station does not sell), the
// permission mask, a slot's two item lists (price order, the fitted
// candidate marked and still listed, a paint slot without buy-back list)
// and the slot lists of the three pages.
#include "game/stationservices/outfitting_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "tests/game/ship_modules/module_items.h"
#include "tests/game/stationservices/station_test_fixture.h"

namespace outfitting_store_test {
namespace {

// Slots by index: name, category mask, the fitted item, the items it takes.
class TestRack final : public IModuleProvider {
 public:
  struct Slot {
    std::string name;
    uint64_t mask = 0;
    ItemHandle fitted;
    std::vector<std::string> takes;
    bool listed = true;
  };
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(slots.size()) - 1; }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(slots.size()); }
  uint64_t SlotCategoryMask(uint32_t i) const override { return slots[i].mask; }
  oStringA SlotName(uint32_t i) const override { return oStringA(slots[i].name.c_str()); }
  bool IsSlotListed(uint32_t i) const override { return slots[i].listed; }
  bool CanFitItem(const ItemHandle& item, const char* slot) override {
    for (const Slot& s : slots) {
      if (s.name != slot) continue;
      for (const std::string& t : s.takes) {
        if (t == item.GetName().Text()) return true;
      }
    }
    return false;
  }
  bool ItemInSlot(uint32_t i, ItemHandle* item) const override {
    *item = slots[i].fitted;
    return !slots[i].fitted.IsEmpty();
  }
  std::vector<Slot> slots;
};

UIValueRef Field(const UIValueRef& object, const char* name) {
  const auto* o = dynamic_cast<const UIDataObject*>(object.Get());
  if (o == nullptr) return nullptr;
  for (uint32_t i = 0; i < o->FieldCount(); ++i) {
    if (std::string(o->FieldName(i)) == name) return o->FieldValue(i);
  }
  return nullptr;
}
const UIValueArray* Array(const UIValueRef& value) { return dynamic_cast<const UIValueArray*>(value.Get()); }
std::string Names(const UIValueRef& list) {
  std::string out;
  const UIValueArray* a = Array(list);
  for (uint32_t i = 0; a != nullptr && i < a->Count(); ++i) {
    const UIValueRef name = Field(a->At(i), "longName");
    out += (out.empty() ? "" : " ") + std::string(name ? name->AsStringA().Text() : "?") + "/" +
           std::to_string(Field(a->At(i), "purchaseAllowed")->AsUInt());
  }
  return out;
}

std::string Module(const char* name, uint32_t size) {
  return items_test::Item(name, nullptr) +
         module_items_test::Fittable(name, {{ModuleItemLayout::kSize, "<U32>" + std::to_string(size) + "</U32>"}});
}

// A paint job with its livery record: the scheme's own name, the livery
// item's, the product's.
std::string Paint(const char* name) {
  return items_test::Item(name, nullptr) +
         module_items_test::Fittable(
             name, {{ModuleItemLayout::kLiveryRecord,
                     "<Block><Text>Police</Text><Text>PaintJob_StandInShip</Text><Text>SKU_Police</Text></Block>"}});
}

constexpr uint64_t kHardpoint = 1ull << 6;
constexpr uint64_t kPaint = 1ull << 27;

class OutfittingStoreTest : public station_test::StationWorld {
 protected:
  void SetUp() override {
    StationWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildItems(items_test::Pack(Module("Laser", 2) + Module("Cannon", 3) + Module("Rail", 1) +
                                                        Paint("Blue") + items_test::Item("Rock", nullptr))));
  }
  ItemHandle Item(const char* name) { return items->FindItem(name); }
  OutfittingStoreList store_;
  TestRack rack_;
};

const char* const kReply =
    "<reply><modules>"
    "<module><name>Cannon</name><id>21</id><cost>1500</cost></module>"
    "<module bb=\"1\"><name>Laser</name><id>20</id><cost>900</cost><free>1</free></module>"
    "<module><name>Laser</name><id>20</id><cost>1000</cost><free>0</free></module>"
    "<module><name>Rock</name><id>5</id><cost>1</cost></module>"
    "<module><name>Blue</name><id>30</id><cost>50</cost></module>"
    "<module><name>Rail</name><id>9</id></module>"
    "</modules><ship><modules>"
    "<Hardpoint1><module><name>Laser</name><id>70</id><value>1000</value><free>1</free></module></Hardpoint1>"
    "<Hardpoint2><module><name>Rail</name><id>71</id><value>300</value></module></Hardpoint2>"
    "<Hardpoint3/>"
    "</modules></ship></reply>";

TEST_F(OutfittingStoreTest, TheListJoinsTheStationsModulesWithTheFittedOnes) {
  store_.Read(oStringA(kReply), *items);
  ASSERT_EQ(store_.Entries().size(), 4u);  // Cannon, Laser, Blue, Rail
  const OutfittingStoreEntry* laser = store_.Find(Item("Laser"));
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->id, 20u);
  EXPECT_EQ(laser->price, 1000u);  // the second listing's cost
  EXPECT_TRUE(laser->buyBack);     // kept from the first
  EXPECT_FALSE(laser->loaned);     // the second listing's mark
  EXPECT_EQ(laser->flags, OutfittingStoreEntry::kOnSale | OutfittingStoreEntry::kFitted);
  EXPECT_EQ(store_.SalePrice(Item("Laser"), oStringA("Hardpoint1")), 1000u);
  EXPECT_TRUE(store_.LoanedAt(Item("Laser"), oStringA("Hardpoint1")));
  EXPECT_EQ(store_.SalePrice(Item("Laser"), oStringA("Hardpoint2")), 0u);
  // Listed without a cost, the rail gun is only fitted here.
  const OutfittingStoreEntry* rail = store_.Find(Item("Rail"));
  ASSERT_NE(rail, nullptr);
  EXPECT_EQ(rail->id, 71u);
  EXPECT_EQ(rail->price, OutfittingStoreEntry::kNoPrice);
  EXPECT_EQ(rail->flags, OutfittingStoreEntry::kFitted);
  EXPECT_EQ(store_.Find(Item("Rock")), nullptr);  // no item data
  store_.Read(oStringA("<reply"), *items);
  EXPECT_TRUE(store_.Entries().empty());
}

TEST_F(OutfittingStoreTest, ThePermissionMask) {
  const struct {
    int64_t balance;
    uint32_t sale, price;
    bool fitted;
    uint32_t problems, mask;
  } cases[] = {{400, 1000, 1500, false, 0, 1}, {500, 1000, 1500, false, 0, 0}, {0, 0, 0, true, 0, 4},
               {0, 0, 1, true, 0x40, 0x45},    {-1, 0, 0, false, 0, 1},        {0, 0, 0xFFFFFFFFu, false, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance);
    EXPECT_EQ(OutfittingStoreList::Permission(c.balance, c.sale, c.price, c.fitted, c.problems), c.mask);
  }
}

TEST_F(OutfittingStoreTest, ASlotsListsHoldWhatFitsByPrice) {
  store_.Read(oStringA(kReply), *items);
  rack_.slots = {{"Hardpoint1", kHardpoint, Item("Laser"), {"Laser", "Cannon", "Rail"}},
                 {"Paint", kPaint, ItemHandle(), {"Blue", "Laser"}}};
  // The laser sells back for 1000: the cannon (1500) is affordable at 500,
  // not at 400; the fitted laser is marked and listed; the buy-back list
  // holds the laser alone.
  EXPECT_EQ(Names(store_.BuildInventory(rack_, GameObjectHandle(), 0, false, 400)), "$Cannon_longname;/1");
  EXPECT_EQ(Names(store_.BuildInventory(rack_, GameObjectHandle(), 0, false, 500)), "$Cannon_longname;/0");
  EXPECT_EQ(Names(store_.BuildInventory(rack_, GameObjectHandle(), 0, true, 500)), "$Laser_longname;/4");
  // A paint slot lists everything on sale that fits and has no buy-back
  // list.
  EXPECT_EQ(Names(store_.BuildInventory(rack_, GameObjectHandle(), 1, false, 50)),
            "$Blue_longname;/0 $Laser_longname;/1");
  const UIValueRef noBuyBack = store_.BuildInventory(rack_, GameObjectHandle(), 1, true, 1000);
  EXPECT_EQ(Array(noBuyBack)->Count(), 0u);
  const UIValueRef cannons = store_.BuildInventory(rack_, GameObjectHandle(), 0, false, 500);
  const UIValueRef cannon = Array(cannons)->At(0);
  EXPECT_EQ(Field(cannon, "itemId")->AsUInt(), Item("Cannon").GetNameHash());
  EXPECT_EQ(Field(cannon, "basePrice")->AsUInt(), 1500u);
  EXPECT_EQ(Field(cannon, "moduleSize")->AsUInt(), 3u);
  EXPECT_EQ(Field(cannon, "weaponType")->Type(), kUIValueUndefined);
  // Only an item with a livery record names its scheme and product.
  EXPECT_EQ(Field(cannon, "liverySchemeItemName")->Type(), kUIValueUndefined);
  EXPECT_EQ(std::string(Field(cannon, "liverySKUName")->AsStringA().Text()), "");
  const UIValueRef paints = store_.BuildInventory(rack_, GameObjectHandle(), 1, false, 50);
  const UIValueRef blue = Array(paints)->At(0);
  EXPECT_EQ(std::string(Field(blue, "liverySchemeItemName")->AsStringA().Text()), "PaintJob_StandInShip_Police");
  EXPECT_EQ(std::string(Field(blue, "liverySKUName")->AsStringA().Text()), "SKU_Police");
}

TEST_F(OutfittingStoreTest, TheLoadoutPagesListTheirSlotsWithTheFittedModulesSaleAndLoan) {
  store_.Read(oStringA(kReply), *items);
  rack_.slots = {{"Hardpoint1", kHardpoint, Item("Laser"), {"Laser"}},
                 {"Slot1", 0, ItemHandle(), {}},
                 {"Paint", kPaint, Item("Blue"), {"Blue"}},
                 {"Hidden", kHardpoint, ItemHandle(), {}, false},
                 {"Hardpoint2", kHardpoint, Item("Rail"), {}},
                 {"Hardpoint3", kHardpoint | kPaint, ItemHandle(), {"Laser"}}};
  const auto text = [](const std::vector<UIData::OutfittingSlotEntry>& slots) {
    std::string out;
    for (const UIData::OutfittingSlotEntry& s : slots) {
      out += (out.empty() ? "" : " ") + std::to_string(s.slotId) + ":" + std::to_string(s.value) + "/" +
             std::to_string(s.loaned) + "/" + std::to_string(s.shopHasItems);
    }
    return out;
  };
  // The loaned laser sells back for 1000 where it is fitted; the rail gun
  // for 300; a hidden slot and a hardpoint that takes paint stay off the
  // hardpoint page.
  EXPECT_EQ(text(store_.LoadoutSlots(rack_, 0)), "0:1000/1/1 4:300/0/0");
  EXPECT_EQ(text(store_.LoadoutSlots(rack_, 1)), "1:0/0/0");
  // The paint slot's job is not fitted in the reply's ship: no sale price.
  EXPECT_EQ(text(store_.LoadoutSlots(rack_, 2)), "2:0/0/1 5:0/0/1");
  EXPECT_EQ(text(store_.LoadoutSlots(rack_, 3)), "");
}

}  // namespace
}  // namespace outfitting_store_test
