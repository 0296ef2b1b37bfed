// The damage regions of a ship item's data: read whole from real item
// bytes, refused whole when a part lies outside the resource arena, and
// loaded by the component from its ship's item when it goes live.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/generic_param_table.h"
#include "game/interfaces/space_ship.h"
#include "game/ship_modules/damage_regions_component.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"

namespace damage_regions_definition_test {

// A state's fourteen words: threshold, variant, one-shot effect, a word,
// burst flag and window, repeat flag, window and interval, loop effect, a
// word.
std::string State(const char* threshold, int variant, const char* oneShot, const char* loop) {
  // A null pointer writes an empty word, which the reader gives back as 0, meaning no effect.
  auto text = [](const char* t) {
    return t != nullptr ? std::string("<Text>") + t + "</Text>" : std::string("<Null/>");
  };
  // The fixed middle words give a burst on entry with the window 0.5 to 1.5, no repeats, and a
  // repeat interval of 2 to 4. The field test below checks these numbers, so the two must change
  // together.
  return std::string("<F32>") + threshold + "</F32><U32>" + std::to_string(variant) + "</U32>" + text(oneShot) +
         "<U32>0</U32><U32>1</U32><F32>0.5</F32><F32>1.5</F32><U32>0</U32><F32>0</F32><F32>0</F32>"
         "<F32>2</F32><F32>4</F32>" +
         text(loop) + "<U32>0</U32>";
}

// The record of definition word 13 (words 3 to 12 empty).
std::string Regions(const std::string& regions, uint32_t count, const std::string& tail) {
  // Ten empty words fill places 3 to 12, so that the block lands on word 13. Inside it come the
  // region list, its count, six factors and then the tail with the effect lists; an empty tail
  // makes the record too short.
  std::string more;
  for (int word = 3; word < 13; ++word) more += "<Null/>";
  return more + "<Block>" + regions + "<U32>" + std::to_string(count) + "</U32>" +
         "<F32>0.5</F32><F32>0.6</F32><F32>0.4</F32><F32>0.25</F32><F32>0.75</F32><F32>0.1</F32>" + tail + "</Block>";
}

// Two effect lists in a row, burst then repeat. Each is a block of name and word pairs, the number
// of pairs, and the lower and upper burst count: 2 pairs with 1 and 3, then 1 pair with 0 and 0.
const std::string kEffects =
    "<Block><Text>Sparks</Text><U32>7</U32><Text>Smoke</Text><U32>8</U32></Block><U32>2</U32><U32>1</U32><U32>3</U32>"
    "<Block><Text>Embers</Text><U32>9</U32></Block><U32>1</U32><U32>0</U32><U32>0</U32>";

// Nose: two states, linked to Tail; Tail: no states, no links.
const std::string kTwoRegions = "<Block><Text>Nose</Text><Block>" + State("1", 0, nullptr, nullptr) +
                                State("0.5", 1, "Burst", "Fire") +
                                "</Block><U32>2</U32><Block><Text>Tail</Text></Block><U32>1</U32>"
                                "<Text>Tail</Text><Null/><U32>0</U32><Null/><U32>0</U32></Block>";

// The ship: its item and named parameters.
class Hull final : public ComponentBase, public ISpaceShip {
 public:
  // The component's data is the item's name, looked up on construction. The static database must
  // therefore be set before the first Hull is created.
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    item_ = database->FindItem(static_cast<const char*>(data));
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  ItemHandle GetShipItem() const override { return item_; }
  // Static because the factory calls the constructor, which has no other way to be handed the
  // database.
  static IItemDatabase* database;
  GenericParamTable params;

 private:
  ItemHandle item_;
};
IItemDatabase* Hull::database = nullptr;

// Joins an item database read from written packs with a live object system, so the same items
// serve both the plain reader and the component.
class DamageRegionsDefinitionTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // This is 16 below 2 to the power 32, so it stays past the end of the arena however the arena
    // is filled. Each bad item puts it, or a count that is too large, in one place and keeps the
    // rest sound, so the reason reported shows which check caught it.
    const std::string kOutside = "<U32>4294967280</U32>";  // an offset past the arena
    WritePack(
        "Win32/Items/Ships_Instance",
        items_test::Pack(
            items_test::Item("Whole", nullptr, {}, Regions(kTwoRegions, 2, kEffects)) +
            items_test::Item("None", nullptr) + items_test::Item("Short", nullptr, {}, Regions("<Null/>", 0, "")) +
            items_test::Item("ListOutside", nullptr, {}, Regions(kOutside, 2, kEffects)) +
            items_test::Item(
                "NameOutside", nullptr, {},
                Regions("<Block>" + kOutside + "<Null/><U32>0</U32><Null/><U32>0</U32></Block>", 1, kEffects)) +
            items_test::Item("LinkOutside", nullptr, {},
                             Regions("<Block><Text>Nose</Text><Null/><U32>0</U32><Block>" + kOutside +
                                         "</Block><U32>1</U32></Block>",
                                     1, kEffects)) +
            items_test::Item("EffectsOutside", nullptr, {},
                             Regions(kTwoRegions, 2,
                                     kOutside + "<U32>2</U32><U32>1</U32><U32>3</U32><Null/><U32>0</U32><U32>0</U32>"
                                                "<U32>0</U32>")) +
            items_test::Item("CountPastList", nullptr, {}, Regions(kTwoRegions, 4000000000u, kEffects))));
    // Reads the packs, so all items have to be written before it. The fatal check stops SetUp()
    // from using a database that was not built.
    ASSERT_NO_FATAL_FAILURE(Build());
    Hull::database = database_.get();
    StartObjects();
  }
  void TearDown() override {
    // Objects go first, since each Hull holds an item handle from the database that ItemWorld then
    // takes down.
    StopObjects();
    ItemWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }

  ComponentType<Hull> hullType_{"Hull", 4};
  ComponentType<DamageRegionsComponent> regionsType_{DamageRegionsComponent::kClassName, 4};
};

// Every field of a whole definition, in data order.
TEST_F(DamageRegionsDefinitionTest, AWholeDefinitionIsReadInDataOrder) {
  DamageRegionsDefinition d;
  oStringA why;
  ASSERT_TRUE(ReadDamageRegionsDefinition(database_->FindItem("Whole"), &d, &why)) << why.Text();
  ASSERT_EQ(d.regions.size(), 2u);
  EXPECT_STREQ(d.regions[0].name.Text(), "Nose");
  ASSERT_EQ(d.regions[0].states.size(), 2u);
  const HullRegionState& minor = d.regions[0].states[1];
  EXPECT_EQ(minor.threshold, 0.5f);
  EXPECT_EQ(minor.modelVariant, 1);
  // Effect names are kept as words, not texts, so a named effect shows only as non-zero here and a
  // missing one as 0.
  EXPECT_NE(minor.oneShotEffect, 0u);
  EXPECT_NE(minor.loopEffect, 0u);
  EXPECT_EQ(d.regions[0].states[0].oneShotEffect, 0u);
  EXPECT_EQ(minor.burstOnEnter, 1u);
  EXPECT_EQ(minor.burstWindow[0], 0.5f);
  EXPECT_EQ(minor.burstWindow[1], 1.5f);
  EXPECT_EQ(minor.repeatInterval[0], 2.0f);
  EXPECT_EQ(minor.repeatInterval[1], 4.0f);
  ASSERT_EQ(d.regions[0].links.size(), 1u);
  EXPECT_STREQ(d.regions[0].links[0].Text(), "Tail");
  EXPECT_STREQ(d.regions[1].name.Text(), "Tail");
  EXPECT_TRUE(d.regions[1].states.empty());
  EXPECT_TRUE(d.regions[1].links.empty());
  // Listed in the order of the words in the record, so two factors read in the wrong order would
  // fail by index.
  const float factors[6] = {d.spreadThreshold,   d.keepBelowThreshold,  d.spreadBelowThreshold,
                            d.keepWhenDestroyed, d.spreadWhenDestroyed, d.baseHealth};
  const float expected[6] = {0.5f, 0.6f, 0.4f, 0.25f, 0.75f, 0.1f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(factors[i], expected[i]) << i;
  ASSERT_EQ(d.burstEffects.size(), 2u);
  EXPECT_STREQ(d.burstEffects[1].name.Text(), "Smoke");
  EXPECT_EQ(d.burstEffects[1].word, 8u);
  // The range is read as it stands in the data, 1 and 3, without being turned into a number of
  // bursts.
  EXPECT_EQ(d.burstCount[0], 1);
  EXPECT_EQ(d.burstCount[1], 3);
  ASSERT_EQ(d.repeatEffects.size(), 1u);
  EXPECT_STREQ(d.repeatEffects[0].name.Text(), "Embers");
  EXPECT_EQ(d.repeatCount[1], 0);
}

// A definition any part of which lies outside the arena is refused whole.
TEST_F(DamageRegionsDefinitionTest, ADefinitionWithAPartOutsideTheArenaIsRefusedWhole) {
  // In CountPastList the list starts inside the arena, but 4,000,000,000 regions of five words, 20
  // bytes each, would need 80,000,000,000 bytes. The end of the list has to be checked as well as
  // its start.
  const struct {
    const char* item;
    const char* why;
  } cases[] = {
      {"None", "no damage regions record"},
      {"Short", "the damage regions record is short"},
      {"ListOutside", "a region list lies outside the resource arena"},
      {"NameOutside", "a region name lies outside the resource arena"},
      {"LinkOutside", "a linked name lies outside the resource arena"},
      {"EffectsOutside", "a burst effect list lies outside the resource arena"},
      {"CountPastList", "a region list lies outside the resource arena"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    DamageRegionsDefinition d;
    // The output starts with three regions, so finding it empty afterwards proves that a refusal
    // clears it.
    d.regions.resize(3);
    oStringA why;
    EXPECT_FALSE(ReadDamageRegionsDefinition(database_->FindItem(c.item), &d, &why));
    EXPECT_STREQ(why.Text(), c.why);
    // Matters most for EffectsOutside, whose two regions are sound and are read before the effect
    // list fails; none of them may be left behind.
    EXPECT_TRUE(d.regions.empty());
    EXPECT_TRUE(d.burstEffects.empty());
  }
}

// Going live, the component builds its regions from its ship's item:
// linked both ways, the flags made; a ship whose item has none keeps no
// regions and takes a definition set later.
TEST_F(DamageRegionsDefinitionTest, TheComponentLoadsItsShipsDefinitionWhenItGoesLive) {
  // Each pair is a component's class and its data text; for the Hull that text is the item to look
  // up.
  const GameObjectHandle ship = Live("Ship", {{"Hull", "Whole"}, {DamageRegionsComponent::kClassName, ""}});
  ASSERT_TRUE(ship.IsLive());
  auto* regions = static_cast<DamageRegionsComponent*>(ship.GetInterfacePlain<IDamageRegions>());
  ASSERT_EQ(regions->Regions().size(), 2u);
  // Only Nose names Tail in the data. Index 0 in Tail's links is the way back, which the component
  // adds when it builds its regions.
  EXPECT_EQ(regions->Regions()[0].links, std::vector<uint32_t>{1});
  EXPECT_EQ(regions->Regions()[1].links, std::vector<uint32_t>{0});
  EXPECT_TRUE(regions->HasRegion("Tail"));
  auto* params = ship.GetInterfacePlain<GenericParamTable>();
  EXPECT_TRUE(*params->GetOrInsertBool("NoseNoDamage"));
  EXPECT_FALSE(*params->GetOrInsertBool("TailMajorDamage"));

  // This item's region list is refused, so the ship goes live with no regions rather than failing.
  const GameObjectHandle bare = Live("Ship", {{"Hull", "ListOutside"}, {DamageRegionsComponent::kClassName, ""}});
  auto* none = static_cast<DamageRegionsComponent*>(bare.GetInterfacePlain<IDamageRegions>());
  EXPECT_TRUE(none->Regions().empty());
  // The attempt on going live counts even though it failed; a second call does not read the item
  // again.
  EXPECT_FALSE(none->LoadDefinition()) << "tried once";
  DamageRegionsDefinition later;
  later.regions.resize(1);
  later.regions[0].name = "Hull";
  // A refused load does not shut out a definition given by hand, which builds its regions at once.
  none->SetDefinition(&later);
  EXPECT_EQ(none->Regions().size(), 1u);
}

// The stand-in fighter's two regions, linked both ways, read from the
// stand-in item set.
class StandInRegionsTest : public items_test::ItemWorld {};

TEST_F(StandInRegionsTest, TheStandInFighterHasTwoLinkedRegions) {
  // Points the fixture at another item set on disk. It has to happen before Build(), which reads
  // the items from that root.
  NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
  ASSERT_NO_FATAL_FAILURE(Build());
  DamageRegionsDefinition d;
  oStringA why;
  ASSERT_TRUE(ReadDamageRegionsDefinition(database_->FindItem("StandInFighter"), &d, &why)) << why.Text();
  ASSERT_EQ(d.regions.size(), 2u);
  EXPECT_STREQ(d.regions[0].name.Text(), "Fore");
  EXPECT_STREQ(d.regions[1].name.Text(), "Aft");
  // Aft is named in Fore's own data, so this link is read and not added by a component, which this
  // test does not have.
  ASSERT_EQ(d.regions[0].links.size(), 1u);
  EXPECT_STREQ(d.regions[0].links[0].Text(), "Aft");
  for (const DamageRegionEntry& region : d.regions) {
    ASSERT_EQ(region.states.size(), 3u);
    // Exact equality is meant: the text in the data and the literal here must round to the same
    // float.
    EXPECT_EQ(region.states[1].threshold, 0.6f);
    EXPECT_EQ(region.states[2].modelVariant, 2);
  }
  EXPECT_EQ(d.baseHealth, 0.1f);
  EXPECT_TRUE(d.burstEffects.empty());
}

}  // namespace damage_regions_definition_test
