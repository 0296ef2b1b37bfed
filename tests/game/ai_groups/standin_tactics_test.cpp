// The stand-in tactic items the build writes, on their real bytes:
// "StandInShip"'s AI record lists "StandInTacticSet_Fighter", whose data
// and the shared "TacticSets" data load and fill a ship's catalogue as its
// tactic sets component reads them (listed items first): five tactics, the
// listed set with its two tactics and its extra one.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_groups/tactic_resources.h"
#include "game/ai_groups/tactic_sets.h"
#include "tests/game/items/item_fixture.h"

namespace standin_tactics_test {

class StandInTactics : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    AIGroupsModule::Startup();  // the tactic kinds, before any data loads
    ItemWorld::SetUp();
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    ASSERT_NO_FATAL_FAILURE(Build());
  }
  void TearDown() override {
    ItemWorld::TearDown();
    AIGroupsModule::Shutdown();
  }
};

TEST_F(StandInTactics, TheShipsListedSetAndTheSharedItemFillItsCatalogue) {
  ShipAIRecord record;
  ASSERT_TRUE(ShipAIRecord::Read(database_->FindItem("StandInShip"), &record));
  EXPECT_EQ(record.classValue, 0u);
  ASSERT_EQ(record.tacticSets.Count(), 1u);
  EXPECT_STREQ(record.tacticSets[0].Text(), "StandInTacticSet_Fighter");
  EXPECT_EQ(record.combatStyle, 0);  // "Fighter"
  EXPECT_EQ(record.baseThreat, 10u);
  EXPECT_EQ(record.secondRating, 3u);
  // Items without the record have none.
  EXPECT_FALSE(ShipAIRecord::Read(database_->FindItem("StandInShipHeavy"), &record));

  const ItemHandle listed = database_->FindItem("StandInTacticSet_Fighter");
  const ItemHandle shared = database_->FindItem(TacticSets::kSharedItemName);
  ASSERT_FALSE(listed.IsEmpty());
  ASSERT_FALSE(shared.IsEmpty());
  ItemDataRef listedData(listed.Entry()->dataUnit);
  ItemDataRef sharedData(shared.Entry()->dataUnit);
  for (int frame = 0; frame < 200 && !(listedData.IsLoaded() && sharedData.IsLoaded()); ++frame) Frames(1);
  ASSERT_TRUE(listedData.IsLoaded());
  ASSERT_TRUE(sharedData.IsLoaded());

  TacticCatalogue catalogue;
  ShipAIRecord ship;
  ASSERT_TRUE(ShipAIRecord::Read(database_->FindItem("StandInShip"), &ship));
  catalogue.SetListedNames(ship.tacticSets);
  listedData.DeliverResources(&catalogue);
  sharedData.DeliverResources(&catalogue);
  ASSERT_EQ(catalogue.TacticCount(), 5u);
  // The listed item's four (in the package's own order), then the shared one.
  std::set<std::string> listedNames;
  for (uint32_t i = 0; i < 4; ++i) listedNames.insert(catalogue.TacticNameAt(i).Text());
  EXPECT_EQ(listedNames,
            (std::set<std::string>{"StandInBreakAway", "StandInJoust", "StandInStrafe", "StandInTurnFight"}));
  EXPECT_STREQ(catalogue.TacticNameAt(4).Text(), "StandInDisengage");
  const TacticData* joust = catalogue.FindTactic("StandInJoust");
  ASSERT_NE(joust, nullptr);
  EXPECT_FLOAT_EQ(joust->weight[1], 2.0f);
  EXPECT_EQ(joust->usesAllowed, 3);
  ASSERT_EQ(joust->manoeuvreCount, 1u);
  EXPECT_STREQ(joust->manoeuvres.Get()[0].name.Get(), "Manoeuvre_Joust");
  // Only the set the ship names becomes a record.
  ASSERT_EQ(catalogue.SetCount(), 1u);
  EXPECT_STREQ(catalogue.SetNameAt(0).Text(), "StandInTacticSet_Fighter");
  ASSERT_EQ(catalogue.SetTacticsAt(0).Count(), 2u);
  EXPECT_EQ(catalogue.SetTacticsAt(0)[0], joust);
  EXPECT_EQ(catalogue.SetTacticsAt(0)[1], catalogue.FindTactic("StandInTurnFight"));
  EXPECT_EQ(catalogue.SetExtraTacticAt(0), catalogue.FindTactic("StandInStrafe"));
}

}  // namespace standin_tactics_test
