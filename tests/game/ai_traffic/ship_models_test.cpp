/*
 * Checks how a traffic role turns into a ship model. The role selects a weighted list, the
 * eligibility rules leave out some of its models, and a number within the remaining weight picks
 * one by walking the list. The tests pass that number in themselves, singly or as an even sweep,
 * so their results do not depend on chance. They share no state and can run in any order.
 */
#include "game/ai_traffic/ship_models.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ship_models_test {

// Every model a sweep of draws over the eligible weight can give.
std::set<std::string> Drawable(const std::vector<ShipModelWeight>& models, const ShipModelEligibility& where) {
  std::set<std::string> out;
  const float total = EligibleShipModelWeight(models, where);
  for (int i = 0; i < 1000; ++i) {
    // The sweep goes from 0 up to 0.999 of the eligible weight. It stops short of the total
    // because a draw at the total gives no model. A model with less than a thousandth of the
    // weight could fall between two steps.
    const oStringA model = PickShipModel(models, where, total * static_cast<float>(i) / 1000.0f);
    if (!model.IsEmpty()) out.insert(model.Text());
  }
  return out;
}

TEST(ShipModels, TheFirstMatchingRolePatternGivesTheListAndEveryListSumsToOne) {
  const struct {
    const char* role;
    const char* first;
    size_t rows;
  } cases[] = {
      {"Trader Docked", "Ulmeth", 11},
      {"Smuggler", "Ulmeth", 9},
      {"bounty hunter", "Pirsk", 7},
      {"Miner", "Ulmeth", 8},
      {"Pirate Police Patrol", "Ulmeth", 10},  // "*Pirate*" comes before "*Police*"
      {"Police Patrol Station", "Pirsk", 3},
      {"Military Docked", "Pirsk", 10},
      {"Commuter", "Ulmeth", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    const std::vector<ShipModelWeight> models = ChooseShipModelsForRole(c.role, false);
    // Stops the test on a wrong row count, so that models[0] is not read from an empty list.
    ASSERT_EQ(models.size(), c.rows);
    EXPECT_STREQ(models[0].model.Text(), c.first);
    float sum = 0.0f;
    for (const ShipModelWeight& m : models) sum += m.weight;
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
  }
  // A role no pattern matches: nothing, and no model is drawn.
  const std::vector<ShipModelWeight> none = ChooseShipModelsForRole("Tourist", false);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(DrawShipModel(none, ShipModelEligibility()).IsEmpty());
  // A null role is accepted and matches nothing.
  EXPECT_TRUE(ChooseShipModelsForRole(nullptr, false).empty());
}

TEST(ShipModels, TheDrawWalksTheEligibleModelsInListOrder) {
  const std::vector<ShipModelWeight> police = ChooseShipModelsForRole("Police", false);
  const ShipModelEligibility anywhere;
  const struct {
    float r;
    const char* model;
  } cases[] = {{0.0f, "Pirsk"},    {0.2499f, "Pirsk"},   {0.25f, "Fennric"}, {0.9499f, "Fennric"},
               {0.95f, "Bulvarn"}, {0.9999f, "Bulvarn"}, {1.0f, ""}};
  // Each model owns the range from the weights before it up to, but not including, its own end.
  // Pirsk covers 0 to 0.25, so 0.25 itself is already Fennric, which ends at 0.95. At 1.0 the list
  // is used up and the name is empty.
  for (const auto& c : cases) EXPECT_STREQ(PickShipModel(police, anywhere, c.r).Text(), c.model) << c.r;
}

TEST(ShipModels, AllegianceDataAndSupercruiseDecideWhichModelsMayBeDrawn) {
  const std::vector<ShipModelWeight> military = ChooseShipModelsForRole("Military", false);
  const std::vector<ShipModelWeight> trader = ChooseShipModelsForRole("Trader", false);
  const std::vector<ShipModelWeight> pirate = ChooseShipModelsForRole("Pirate", false);
  const auto has = [](const std::set<std::string>& set, const char* model) { return set.count(model) != 0; };

  // Under the one power the other's models never come.
  ShipModelEligibility vazodo;
  vazodo.allegiance = oStringA("vazodo");
  std::set<std::string> drawn = Drawable(military, vazodo);
  EXPECT_TRUE(has(drawn, "Daskeln"));
  EXPECT_TRUE(has(drawn, "Varrow"));
  EXPECT_FALSE(has(drawn, "Threnic"));
  EXPECT_FALSE(has(drawn, "Wisket"));
  // The other power's models make up 0.15 of the list. Draws are scaled to the 0.85 left, so the
  // excluded weight leaves no gap in which nothing is drawn.
  EXPECT_NEAR(EligibleShipModelWeight(military, vazodo), 0.85f, 1e-5f);

  // Without location data only models of no allegiance.
  ShipModelEligibility noData;
  noData.hasData = false;
  drawn = Drawable(trader, noData);
  EXPECT_FALSE(has(drawn, "Daskeln"));
  EXPECT_FALSE(has(drawn, "Threnic"));
  EXPECT_EQ(drawn.size(), 9u);
  // The pirates' two models of the powers carry none: eligible everywhere.
  for (const ShipModelEligibility& where : {noData, vazodo}) {
    drawn = Drawable(pirate, where);
    EXPECT_TRUE(has(drawn, "Daskeln"));
    EXPECT_TRUE(has(drawn, "Threnic"));
  }

  // In supercruise: the names carry the suffix and no fighter is drawn.
  const std::vector<ShipModelWeight> cruising = ChooseShipModelsForRole("Military", true);
  ShipModelEligibility supercruise;
  supercruise.supercruise = true;
  for (const ShipModelWeight& m : cruising) {
    const std::string name = m.model.Text();
    // The suffix is 12 characters long. A shorter name would make the unsigned subtraction wrap
    // and substr throw.
    EXPECT_EQ(name.substr(name.size() - 12), "_SuperCruise") << name;
  }
  drawn = Drawable(cruising, supercruise);
  EXPECT_FALSE(has(drawn, "Wisket_SuperCruise"));
  EXPECT_FALSE(has(drawn, "Varrow_SuperCruise"));
  // No allegiance is set here but location data is present, so a power's model stays eligible,
  // unlike in the case without data.
  EXPECT_TRUE(has(drawn, "Threnic_SuperCruise"));
  EXPECT_EQ(drawn.size(), 8u);
}

}  // namespace ship_models_test
