// The ship and scenario choice as its movie gets it: member order, the
// entries in the lists' order, and each index held inside its list.
#include "game/screens/ship_scenario_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/text/symbol.h"
#include "value_text.h"

namespace ship_scenario_choice_test {

using screens_test::Describe;

// Builds a choice by hand, has ScreenPayloads turn it into a value tree and compares that tree as
// text through Describe, so member order counts as much as content. The fixture acquires the
// symbol table and creates a pool of 128 values before each payload test. The index test builds no
// values and so runs without the fixture.
class ShipScenarioChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(128));
  }
  // Live values are counted before the pool is destroyed, so a payload that keeps a value fails
  // the test that built it.
  void TearDown() override {
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
};

TEST(ShipScenarioChoiceIndex, AnIndexIsHeldInsideItsList) {
  struct Case {
    int32_t index;
    size_t count;
    int32_t held;
  };
  // With five entries, 5 is the first index past the end and becomes 4. An empty list gives 0 for
  // any index, since count - 1 would name no entry.
  for (const Case& c :
       std::vector<Case>{{-3, 5, 0}, {9, 5, 4}, {5, 5, 4}, {4, 5, 4}, {2, 5, 2}, {0, 0, 0}, {3, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.count));
    EXPECT_EQ(ScreenPayloads::ChoiceIndex(c.index, c.count), c.held);
  }
}

TEST_F(ShipScenarioChoiceTest, TheChoiceCarriesBothListsTheCommanderAndTheHeldIndices) {
  ShipScenarioChoice choice;
  choice.ships = {{oStringA("Shearwater"), oStringA("$SHIP_shearwater;"), oStringA("icon_sw"), 0},
                  {oStringA("Egret"), oStringA(""), oStringA(""), 7500}};
  choice.scenarios = {{oStringA("Combat"), oStringA("$SCENARIO_combat;"), oStringA("")}};
  choice.name = oStringA("Jarrett");
  // Describe prints with %g, which keeps six significant digits, so the expected text shows 1e+07.
  choice.credits = 9999999;  // 1e7 as a 32-bit float
  // Two ships bring 9 down to 1; one scenario brings -3 up to 0.
  choice.shipIndex = 9;
  choice.scenarioIndex = -3;
  EXPECT_EQ(Describe(ScreenPayloads::ShipScenarioChoicePayload(choice)),
            "{ships: [{label: \"Shearwater\", description: \"$SHIP_shearwater;\", icon: \"icon_sw\", cost: 0}, "
            "{label: \"Egret\", description: \"\", icon: \"\", cost: 7500}], scenarios: [{label: \"Combat\", "
            "description: \"$SCENARIO_combat;\", icon: \"\"}], name: \"Jarrett\", credits: 1e+07, shipsIndex: 1, "
            "scenariosIndex: 0}");
  // With no usable player object: no name and no credits.
  EXPECT_EQ(Describe(ScreenPayloads::ShipScenarioChoicePayload(ShipScenarioChoice())),
            "{ships: [], scenarios: [], name: \"\", credits: 0, shipsIndex: 0, scenariosIndex: 0}");
  EXPECT_FALSE(ScreenPayloads::SendShipScenarioChoice(nullptr, choice));
}

}  // namespace ship_scenario_choice_test
