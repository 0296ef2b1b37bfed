/*
 * Writes a pack of small test items, builds the item database from it and checks what the weapon
 * code reads back: categories, ranges, lead speeds, slot counts, capacities and round counts. The
 * range tests pass kind bits and item records straight to free functions. The store tests bind a
 * module item first, which settles the slots and the multiplier, then put ammunition in a slot and
 * move rounds in and out. The expected figures trace back to values in the fixture's pack, so a
 * change to an item there has to be carried into the case tables.
 */
#include "game/weapons/ammo_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/weapons/weapon_records.h"
#include "tests/game/weapons/weapon_items.h"

namespace ammo_store_test {

using namespace weapon_items_test;
using namespace ModuleItemLayout;
using namespace WeaponLayout;

class WeaponItemsTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    const std::string ammoCategory = "<U32>128</U32>";
    auto ammo = [&](const std::string& name, const std::string& projectile, const std::string& guided) {
      std::map<uint32_t, std::string> fields{
          {kAmmoKindBits, U32(1)}, {kAmmoSecondMask, U32(2)}, {kAmmoCapacity, U32(100)}};
      // An empty string leaves the record out altogether rather than writing a blank one: Slugs
      // has no guided record and Seekers no projectile record. The beam range of 750 goes into all
      // of them, so a beam kind finds a range even with Slugs.
      if (!projectile.empty()) fields[kAmmoProjectileRecord] = projectile;
      if (!guided.empty()) fields[kAmmoGuidedRecord] = guided;
      fields[kAmmoBeamRange] = Record(4, {{0, F32(750)}});
      return ItemWith(name, {{kCategoryMask, ammoCategory}, {kAmmunitionRecord, Record(kAmmoRecordBytes, fields)}});
    };
    // The divisor that can be zero is r: Stuck sets it to 0 and otherwise matches Seekers, while
    // Unguided differs from Seekers in the flag word alone. A changed range can therefore be put
    // down to one field.
    auto guided = [](float q, float r, float s, float t, uint32_t flag) {
      return Record(kGuidedRecordBytes, {{kGuidedFlag, U32(flag)},
                                         {kGuidedFlight + 12, F32(q)},
                                         {kGuidedFlight + 16, F32(r)},
                                         {kGuidedFlight + 20, F32(s)},
                                         {kGuidedFlight + 24, F32(t)}});
    };
    // The odd items each hold one edge: Greedy asks for 1000 slots, Zero for none, Banked has a
    // multiplier in two records (3 and 5), and Dud has the ammunition category without an
    // ammunition record.
    const std::string pack =
        ItemWith("Cannon",
                 {{kHardpointRecord, Record(kHardpointRecordBytes, {{kHardpointKindBits, U32(1)}})},
                  {kWeaponRecord, WeaponRecord({{kStoreSlotCount, U32(2)}, {kStoreCapacityMultiplier, U32(3)}})}}) +
        ItemWith("Lance", {{kHardpointRecord,
                            Record(kHardpointRecordBytes, {{kHardpointKindBits, U32(0x400)},
                                                           {kHardpointRangeRecord, Record(8, {{4, F32(1200)}})}})}}) +
        ItemWith("Plain", {}) +
        ItemWith("Greedy",
                 {{kWeaponRecord, WeaponRecord({{kStoreSlotCount, U32(1000)}, {kStoreCapacityMultiplier, U32(1)}})}}) +
        ItemWith("Zero", {{kWeaponRecord, WeaponRecord({{kStoreSlotCount, U32(0)}})}}) +
        ItemWith("Banked",
                 {{kWeaponRecord, WeaponRecord({{kStoreSlotCount, U32(1)}, {kStoreCapacityMultiplier, U32(3)}})},
                  {kFurtherModuleRecord, Record(16, {{kFurtherStoreMultiplier, U32(5)}})}}) +
        ammo("Slugs", Record(kProjectileRecordBytes, {{0, F32(3000)}, {8, F32(2)}}), "") +
        ammo("Stalled", Record(kProjectileRecordBytes, {{0, F32(3000)}, {8, F32(0)}}), "") +
        ammo("Seekers", "", guided(10, 2, 100, 4, 0)) + ammo("Unguided", "", guided(10, 2, 100, 4, 1)) +
        ammo("Stuck", "", guided(10, 0, 100, 4, 0)) + ItemWith("Dud", {{kCategoryMask, ammoCategory}});
    WritePack("Win32/Items/Modules_Instance", items_test::Pack(pack));
    // A fatal failure inside Build would return from Build alone. The macro passes it on, so SetUp
    // stops too and gtest skips the test body.
    ASSERT_NO_FATAL_FAILURE(Build());
  }
  ItemHandle Item(const char* name) {
    // The check is non-fatal because gtest's ASSERT macros need a function returning void; after a
    // miss the test goes on with the empty handle.
    ItemHandle item = database_->FindItem(name);
    EXPECT_FALSE(item.IsEmpty()) << name;
    return item;
  }
};

TEST(WeaponCategory, TheFirstListedKindBitDecides) {
  struct Case {
    uint32_t bits;
    int32_t category;
  };
  // Mixed bits pin the order of precedence: 0x11 gives 9, so 0x10 beats 0x1; 0x21 gives 3, so 0x1
  // beats 0x20; 0x6 gives 2, so 0x4 beats 0x2. The numerically lowest bit is therefore no guide.
  // No bits, or just the unlisted 0x2000, gives -1.
  const Case cases[] = {{0x10, 9},  {0x11, 9},  {0x1, 3},   {0x21, 3},    {0x20, 4}, {0x40, 5},
                        {0x80, 5},  {0x100, 5}, {0x4, 2},   {0x6, 2},     {0x2, 0},  {0x8, 1},
                        {0x200, 6}, {0x400, 7}, {0x800, 8}, {0x1000, 10}, {0, -1},   {0x2000, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(WeaponCategoryOf(c.bits), c.category);
  }
}

TEST(GuidedRange, FollowsTheFlightRecordAndAZeroDivisorGivesNoRange) {
  EXPECT_FLOAT_EQ(WeaponItemRecord::GuidedRange(10, 2, 100, 4), 262.5f);
  EXPECT_EQ(WeaponItemRecord::GuidedRange(10, 0, 100, 4), 0.0f);
}

// Ranges by kind bits from the hardpoint's own record or its ammunition's,
// and the speed the aim leads with.
TEST_F(WeaponItemsTest, RangesAndLeadSpeedsFollowTheKindBits) {
  struct Case {
    uint32_t kind;
    const char* hardpoint;
    const char* ammunition;
    float range;
    float lead;
  };
  const Case cases[] = {
      {0x400, "Lance", "Slugs", 1200.0f, 1500.0f},  // the hardpoint's own range record
      {0x1, "Cannon", "Slugs", 3000.0f, 1500.0f},   // projectile range, range ÷ divisor
      {0x1, "Cannon", "Stalled", 3000.0f, 0.0f},    // a zero divisor: no lead
      {0x2, "Cannon", "Slugs", 750.0f, 0.0f},       // a beam: straight at the target
      {0x8, "Cannon", "Slugs", 0.0f, 0.0f},
      {0x4, "Cannon", "Seekers", 262.5f, 500.0f},  // guided range, 500 m/s lead
      {0x4, "Cannon", "Unguided", 0.0f, 500.0f},   // the guided flag word set
      {0x4, "Cannon", "Stuck", 0.0f, 500.0f},      // a zero divisor: range 0
      {0x1, "Cannon", "Dud", 0.0f, 0.0f},          // ammunition without its record
      {0x20, "Cannon", "Slugs", 0.0f, 1500.0f},    // none of the range bits
  };
  for (const Case& c : cases) {
    // The kind is printed in decimal, so a failure in the 0x400 row reads 1024.
    SCOPED_TRACE(std::string(c.hardpoint) + " " + c.ammunition + " " + std::to_string(c.kind));
    const WeaponItemRecord hardpoint(Item(c.hardpoint));
    const WeaponItemRecord ammunition(Item(c.ammunition));
    // The kind comes from the table and not from the item, which lets Cannon, whose own record
    // says 0x1, stand in for beams and guided weapons as well.
    const float range = WeaponRangeOf(c.kind, hardpoint, ammunition);
    // A division by a zero field would show up here as infinity or NaN, apart from a merely wrong
    // number.
    EXPECT_TRUE(std::isfinite(range));
    EXPECT_FLOAT_EQ(range, c.range);
    EXPECT_FLOAT_EQ(LeadSpeedOf(c.kind, ammunition), c.lead);
  }
}

// The slot count comes from the weapon record (1 without one), at most 16;
// a store of 0 slots answers empty for slot 0 and changes nothing.
TEST_F(WeaponItemsTest, TheStoreMakesTheWeaponRecordsSlotsWithinItsLimit) {
  struct Case {
    const char* item;
    uint32_t slots;
  };
  const Case cases[] = {{"Cannon", 2}, {"Plain", 1}, {"Greedy", AmmoStore::kMaxSlots}, {"Zero", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    AmmoStore store(nullptr, nullptr);
    store.BindItem(Item(c.item));
    EXPECT_EQ(store.SlotCount(), c.slots);
    // Setting the item also fills the slot, as fill on set is on by default. That is where the 10
    // rounds taken next come from; with Zero there is no slot 0, so the same call has no effect
    // and 0 come back.
    store.SetAmmoItem(0, Item("Slugs"));
    EXPECT_EQ(store.TakeRounds(0, 10), c.slots > 0 ? 10u : 0u);
    // The slot count used as an index is one past the last slot, for example 2 on Cannon. Reads
    // there give an empty item and 0 rounds, and adding 5 rounds leaves nothing behind.
    EXPECT_EQ(store.GetAmmoItem(c.slots).IsEmpty(), true);
    store.AddRounds(c.slots, 5);
    EXPECT_EQ(store.GetRounds(c.slots), 0u);
  }
}

// Capacity = the ammunition's capacity × the module's multiplier (1, the
// weapon record's, the further record's).
TEST_F(WeaponItemsTest, CapacityIsTheAmmunitionsTimesTheModulesMultiplier) {
  struct Case {
    const char* module;
    uint32_t capacity;
  };
  // The multipliers replace one another and do not stack: Banked has 3 in its weapon record and 5
  // in the further one, and 100 × 5 = 500 is expected, not 1500.
  const Case cases[] = {{"Plain", 100}, {"Cannon", 300}, {"Banked", 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    AmmoStore store(nullptr, nullptr);
    store.BindItem(Item(c.module));
    store.SetAmmoItem(0, Item("Slugs"));
    EXPECT_EQ(store.GetAmmoItem(0), Item("Slugs"));
    EXPECT_EQ(store.GetCapacity(0), c.capacity);
    EXPECT_EQ(store.GetRounds(0), c.capacity);
  }
}

TEST_F(WeaponItemsTest, RoundsAreTakenAndAddedWithinTheSlot) {
  AmmoStore store(nullptr, nullptr);
  store.BindItem(Item("Cannon"));
  store.SetAmmoItem(0, Item("Slugs"));
  store.SetAmmoItem(1, Item("Slugs"));
  // Two slots of 100 × 3 rounds each.
  EXPECT_EQ(store.TotalRounds(), 600u);
  EXPECT_EQ(store.TakeRounds(0, 296), 296u);
  EXPECT_EQ(store.TakeRounds(0, 10), 4u);  // what is left
  EXPECT_EQ(store.GetRounds(0), 0u);
  store.AddRounds(0, 1000);
  EXPECT_EQ(store.GetRounds(0), 300u);  // stops at the capacity
  store.EmptySlot(1);
  EXPECT_EQ(store.TotalRounds(), 300u);
  store.FillSlot(1);
  EXPECT_EQ(store.TotalRounds(), 600u);

  // An item without an ammunition record leaves the slot as it was.
  store.TakeRounds(1, 50);
  store.SetAmmoItem(1, Item("Dud"));
  EXPECT_EQ(store.GetAmmoItem(1), Item("Slugs"));
  EXPECT_EQ(store.GetRounds(1), 250u);

  // Without filling on set, a newly set item starts empty.
  store.SetFillOnSet(false);
  // The 250 rounds of the item being replaced are dropped, not carried over, while the capacity is
  // worked out anew as 100 × 3.
  store.SetAmmoItem(1, Item("Stalled"));
  EXPECT_EQ(store.GetAmmoItem(1), Item("Stalled"));
  EXPECT_EQ(store.GetCapacity(1), 300u);
  EXPECT_EQ(store.GetRounds(1), 0u);
}

}  // namespace ammo_store_test
