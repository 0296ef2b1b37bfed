/*
 * Checks how a weapon item's records decide the way its impacts sound and the damage values that
 * go with them. The fixture writes a pack of small weapon items and builds the item database from
 * it. Each test then looks an item up, reads it into an ImpactWeapon, hands both to an ImpactAudio
 * through SetItems and compares the mode or damage parameters that come out.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "game/weapons/impacts/impact_audio.h"
#include "game/weapons/impacts/impact_item_data.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/weapons/weapon_items.h"

namespace impact_sound_items_test {

using namespace ModuleItemLayout;
using namespace WeaponLayout;
using namespace weapon_items_test;

// Weapon items whose hardpoint kind and continuous word decide whether
// their impacts' sounds begin and end or play per hit.
class ImpactSoundItems : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // Every weapon made here shares the values at 4, 24 and 44, which the second test expects back
    // as amounts[1], limit and scale. Only the kind and the continuous word differ.
    auto weapon = [](const std::string& name, uint32_t kind, uint32_t continuous) {
      return ItemWith(
          name, {{kHardpointRecord, Record(kHardpointRecordBytes, {{kHardpointKindBits, U32(kind)}})},
                 {kWeaponRecord,
                  WeaponRecord({{4, F32(7.5f)}, {24, F32(900.0f)}, {44, F32(2.0f)}, {kContinuous, U32(continuous)}})}});
    };
    // The items differ by one thing at a time: Burst and Rail only in the word, Burst and Cannon
    // only in the kind. Mixed has kind 10, which is 8 + 2, so a test of single bits would wrongly
    // take it as continuous. Beam's word 3 shows that the word is not simply compared with 1.
    const std::string pack = weapon("Beam", 2, 3) + weapon("Burst", 8, 1) + weapon("Rail", 8, 0) +
                             weapon("Cannon", 1, 1) + weapon("Mixed", 10, 1) +
                             ItemWith("Unkinded", {{kWeaponRecord, WeaponRecord({{kContinuous, U32(1)}})}}) +
                             ItemWith("Bare", {});
    // The pack has to be on disk before Build, which makes the database the tests search.
    WritePack("Win32/Items/Modules_Instance", items_test::Pack(pack));
    ASSERT_NO_FATAL_FAILURE(Build());
  }
};

TEST_F(ImpactSoundItems, TheModeFollowsTheKindAndTheContinuousWord) {
  struct Case {
    const char* item;
    ImpactAudio::Mode mode;
  };
  const Case cases[] = {
      {"Beam", ImpactAudio::kContinuous},      // kind 2, word 3
      {"Burst", ImpactAudio::kContinuous},     // kind 8, word 1
      {"Rail", ImpactAudio::kIndividual},      // kind 8, word 0
      {"Cannon", ImpactAudio::kIndividual},    // kind 1
      {"Mixed", ImpactAudio::kIndividual},     // kind bits 2 and 8 together are neither kind
      {"Unkinded", ImpactAudio::kIndividual},  // no hardpoint record
      {"Bare", ImpactAudio::kIndividual},      // no weapon record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const ItemHandle item = database_->FindItem(c.item);
    // Without this check a name that isn't found would pass unnoticed in the kIndividual rows,
    // because an empty handle also gives that mode.
    ASSERT_FALSE(item.IsEmpty());
    ImpactWeapon values;
    // The result is ignored on purpose: it is false for Bare, and the values then stay at the
    // defaults this row is about.
    ReadImpactWeapon(item, &values);
    ImpactAudio sounds(nullptr, GameObjectHandle(), GameObjectHandle());
    sounds.SetItems(item, ItemHandle(), values);
    EXPECT_EQ(sounds.GetMode(), c.mode);
  }
}

TEST_F(ImpactSoundItems, DamageParametersComeFromTheWeaponRecordOrTheDefaults) {
  ImpactWeapon beam;
  ASSERT_TRUE(ReadImpactWeapon(database_->FindItem("Beam"), &beam));
  ImpactAudio sounds(nullptr, GameObjectHandle(), GameObjectHandle());
  sounds.SetItems(database_->FindItem("Beam"), database_->FindItem("Bare"), beam);
  EXPECT_FLOAT_EQ(sounds.GetDamageParams().amounts[1], 7.5f);
  EXPECT_FLOAT_EQ(sounds.GetDamageParams().limit, 900.0f);
  EXPECT_FLOAT_EQ(sounds.GetDamageParams().scale, 2.0f);
  // An item without a weapon record, and no item at all: the defaults.
  for (const ItemHandle& item : {database_->FindItem("Bare"), ItemHandle()}) {
    ImpactWeapon values;
    EXPECT_FALSE(ReadImpactWeapon(item, &values));
    ImpactAudio none(nullptr, GameObjectHandle(), GameObjectHandle());
    none.SetItems(item, ItemHandle(), values);
    const DamageParams& d = none.GetDamageParams();
    EXPECT_EQ(none.GetMode(), ImpactAudio::kIndividual);
    // EXPECT_EQ demands the exact defaults, where EXPECT_FLOAT_EQ would accept a nearby value.
    for (float a : d.amounts) EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(d.limit, FLT_MAX);
    for (float m : d.modifiers) EXPECT_EQ(m, 0.0f);
    EXPECT_EQ(d.scale, 1.0f);
    EXPECT_EQ(d.mode, 0u);
  }
}

}  // namespace impact_sound_items_test
