// The stand-in name generator item the build writes carries checked name
// data that the name generator names pilots from.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "game/ai_groups/npc_name_generator.h"
#include "tests/game/items/item_fixture.h"

namespace standin_npc_names_test {

class StandInNpcNames : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    ASSERT_NO_FATAL_FAILURE(Build());
  }
};

TEST_F(StandInNpcNames, TheItemsRecordNamesPilotsByTheirKey) {
  NpcNameGenerator generator(nullptr, nullptr);
  generator.UseItem(database_->FindItem("NPCNameGeneratorData"));
  ASSERT_NE(generator.Data(), nullptr);
  const std::regex pilot("(Ka|Ren|Vo|Mar|Ti|Sel){2} (Vance|Okoro|Lind|Marsh)(, (Cmdr|Capt))?");
  const std::regex police("Officer (Ka|Ren|Vo|Mar|Ti|Sel){2}");
  for (int i = 0; i < 20; ++i) {
    const std::string name = generator.GenerateName("Pilot").Text();
    EXPECT_TRUE(std::regex_match(name, pilot)) << name;
    const std::string officer = generator.GenerateName("Police").Text();
    EXPECT_TRUE(std::regex_match(officer, police)) << officer;
  }
  EXPECT_STREQ(generator.GenerateName("Trader").Text(), "");
  // An item without the record gives no data.
  generator.UseItem(database_->FindItem("StandInDebris"));
  EXPECT_EQ(generator.Data(), nullptr);
}

}  // namespace standin_npc_names_test
