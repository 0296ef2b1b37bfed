// The market listing read from a market reply over a small item set (three
// commodities with market data, one item without): required elements,
// the nonmarketable category in any case, the fence price rounded down,
// the legality, rare, consumer and producer flags, unknown items, a later
// duplicate id, an unparsable reply that still clears the map; the cargo
// filters' name, mission and owner tests; the date token; the stand-in
// market's reply over the stand-in item set.
#include "game/stationservices/market_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "tests/game/items/item_fixture.h"
#include "tools/standin_store/standin_market.h"

namespace market_listing_test {
namespace {

// An item with market data (word 5 names a record) or without.
std::string Commodity(const std::string& name, bool marketData = true) {
  return items_test::Item(
      name, nullptr, {},
      marketData ? "<Null/><U32>0</U32><Block><U32>100</U32></Block>" : "<Null/><U32>0</U32><Null/>");
}

// One commodity element; fields named in `drop` are left out.
std::string Element(const std::string& name, int id, const std::string& fence = "10", const std::string& legality = "",
                    const std::string& category = "Metals", int rare = 0, int consumer = 1, int producer = 0,
                    const std::vector<std::string>& drop = {}) {
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"name", name},
      {"legality", legality},
      {"fencePrice", fence},
      {"categoryname", category},
      {"id", std::to_string(id)},
      {"buyPrice", "120"},
      {"sellPrice", "100"},
      {"meanPrice", "110"},
      {"stock", "40"},
      {"stockBracket", "2"},
      {"demand", "7"},
      {"demandBracket", "1"},
      {"consumer", std::to_string(consumer)},
      {"producer", std::to_string(producer)},
      {"rare", std::to_string(rare)},
  };
  std::string s = "<c>";
  for (const auto& [field, value] : fields) {
    if (std::find(drop.begin(), drop.end(), field) != drop.end()) continue;
    s += "<" + field + ">" + value + "</" + field + ">";
  }
  return s + "</c>";
}

std::string Reply(const std::string& commodities) {
  return "<reply><commodities>" + commodities + "</commodities></reply>";
}

class MarketListingTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    WritePack("Win32/Items/Market_Instance", items_test::Pack(Commodity("Gold") + Commodity("Grain") +
                                                              Commodity("Narcotics") + Commodity("Hull", false)));
    ASSERT_NO_FATAL_FAILURE(Build());
  }
  CommodityListingMap Read(const std::string& reply) {
    CommodityListingMap map;
    ReadMarketCommodities(oStringA(reply.c_str()), *database_, map);
    return map;
  }
};

TEST_F(MarketListingTest, ACompleteCommodityIsListedWithEveryField) {
  const CommodityListingMap map = Read(Reply(Element("gold", 5, "12.9", "", "Metals", 1, 1, 2)));
  ASSERT_EQ(map.size(), 1u);
  const CommodityListing& gold = map.at(5);
  EXPECT_STREQ(gold.item.GetName().Text(), "Gold");
  EXPECT_EQ(gold.id, 5);
  EXPECT_EQ(gold.buyPrice, 120);
  EXPECT_EQ(gold.sellPrice, 100);
  EXPECT_EQ(gold.fencePrice, 12);
  EXPECT_EQ(gold.meanPrice, 110);
  EXPECT_EQ(gold.stock, 40);
  EXPECT_EQ(gold.stockBracket, 2);
  EXPECT_EQ(gold.demand, 7);
  EXPECT_EQ(gold.demandBracket, 1);
  EXPECT_TRUE(gold.consumer);
  EXPECT_TRUE(gold.producer);
  EXPECT_FALSE(gold.illegal);
  EXPECT_TRUE(gold.rare);
  EXPECT_STREQ(gold.category.Text(), "Metals");
}

TEST_F(MarketListingTest, EachRuleOfTheReplyDecidesItsCommodity) {
  struct Case {
    const char* name;
    std::string element;
    bool listed;
    std::function<bool(const CommodityListing&)> check;
  };
  const std::vector<Case> cases = {
      {"nonmarketable in any case", Element("Gold", 1, "10", "", "nonMARKETABLE"), false, nullptr},
      {"another category", Element("Gold", 1, "10", "", "NonMarketables"), true, nullptr},
      {"fence 12.9 rounds down", Element("Gold", 1, "12.9"), true, [](auto& l) { return l.fencePrice == 12; }},
      {"fence -1.5 rounds down", Element("Gold", 1, "-1.5"), true, [](auto& l) { return l.fencePrice == -2; }},
      {"fence not a number", Element("Gold", 1, "many"), true, [](auto& l) { return l.fencePrice == 0; }},
      {"fence beyond the range", Element("Gold", 1, "1e12"), true, [](auto& l) { return l.fencePrice == INT32_MAX; }},
      {"legality i", Element("Narcotics", 1, "10", "i"), true, [](auto& l) { return l.illegal; }},
      {"legality I", Element("Narcotics", 1, "10", "I"), true, [](auto& l) { return l.illegal; }},
      {"legality empty", Element("Narcotics", 1, "10", ""), true, [](auto& l) { return !l.illegal; }},
      {"legality another word", Element("Narcotics", 1, "10", "Illegal"), true, [](auto& l) { return !l.illegal; }},
      {"rare 2 is not rare", Element("Gold", 1, "10", "", "Metals", 2), true, [](auto& l) { return !l.rare; }},
      {"consumer -1 is not", Element("Gold", 1, "10", "", "Metals", 0, -1), true,
       [](auto& l) { return !l.consumer && !l.producer; }},
      {"unknown item", Element("Tea", 1), false, nullptr},
      {"item without market data", Element("Hull", 1), false, nullptr},
      {"no name", Element("Gold", 1, "10", "", "Metals", 0, 1, 0, {"name"}), false, nullptr},
      {"no legality", Element("Gold", 1, "10", "", "Metals", 0, 1, 0, {"legality"}), false, nullptr},
      {"no category", Element("Gold", 1, "10", "", "Metals", 0, 1, 0, {"categoryname"}), false, nullptr},
      {"no fence price", Element("Gold", 1, "10", "", "Metals", 0, 1, 0, {"fencePrice"}), false, nullptr},
      {"no demand bracket", Element("Gold", 1, "10", "", "Metals", 0, 1, 0, {"demandBracket"}), false, nullptr},
      {"no rare", Element("Gold", 1, "10", "", "Metals", 0, 1, 0, {"rare"}), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommodityListingMap map = Read(Reply(c.element));
    ASSERT_EQ(map.size(), c.listed ? 1u : 0u);
    if (c.check) {
      EXPECT_TRUE(c.check(map.begin()->second));
    }
  }
}

// The map is ordered by id, a later duplicate wins, and every read starts
// from an empty map, also when the reply does not parse.
TEST_F(MarketListingTest, TheMapIsRefilledFromEveryReply) {
  CommodityListingMap map;
  ReadMarketCommodities(oStringA(Reply(Element("Grain", 9) + Element("Gold", 3) + Element("Narcotics", 9)).c_str()),
                        *database_, map);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.begin()->first, 3);
  EXPECT_STREQ(map.at(9).item.GetName().Text(), "Narcotics");
  ReadMarketCommodities(oStringA("<reply><commodities>"), *database_, map);
  EXPECT_TRUE(map.empty());
  ReadMarketCommodities(oStringA(Reply(Element("Gold", 3)).c_str()), *database_, map);
  ReadMarketCommodities(oStringA("<reply><inventory/></reply>"), *database_, map);
  EXPECT_TRUE(map.empty());
}

// The filters: the commodity name without regard to case, mission cargo
// never, and the owner: an own unit has the commander's object, a stolen
// one another object or none.
TEST_F(MarketListingTest, FiltersSelectUnitsByNameMissionAndOwner) {
  const ItemHandle gold = database_->FindItem("Gold");
  const GameObjectHandle nobody;
  CargoEntry unit;
  unit.line.commodityName = oStringA("gOLD");
  EXPECT_TRUE(AnyOwnerCargoFilter(gold).Accept(unit));
  EXPECT_TRUE(StolenCargoFilter(gold, nobody).Accept(unit)) << "owned by nobody";
  EXPECT_FALSE(OwnCargoFilter(gold, nobody).Accept(unit)) << "no commander owns it";
  unit.line.missionId = 7;
  EXPECT_FALSE(AnyOwnerCargoFilter(gold).Accept(unit));
  EXPECT_FALSE(StolenCargoFilter(gold, nobody).Accept(unit));
  unit.line.missionId = 0;
  unit.line.commodityName = oStringA("Golden");
  EXPECT_FALSE(AnyOwnerCargoFilter(gold).Accept(unit)) << "the whole name";
}

TEST(MarketDateTokenTest, TheDateCountsDaysFromOneAndYearsInTheGamesEra) {
  EXPECT_STREQ(MarketDateToken(5, 0, 2014).Text(), "$DATE:#month=$MONTH_SHORT_5;:#day=&1:#year=&3300;");
  EXPECT_STREQ(MarketDateToken(12, 30, 2015).Text(), "$DATE:#month=$MONTH_SHORT_12;:#day=&31:#year=&3301;");
}

}  // namespace
}  // namespace market_listing_test

namespace market_listing_standin_test {
namespace {

// The stand-in market's list reply over the stand-in item set the build
// writes: every commodity of the market file is an item with market data,
// so each is listed but the nonmarketable one, with its flags and the fence
// price rounded down.
class StandInMarketListing : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    ASSERT_NO_FATAL_FAILURE(Build());
  }
};

TEST_F(StandInMarketListing, TheStandInMarketListsEveryMarketableCommodity) {
  std::vector<standin_store::StoredCommodity> market;
  std::string error;
  ASSERT_TRUE(standin_store::ReadMarketFile(STANDIN_MARKET, &market, nullptr, &error)) << error;
  CommodityListingMap map;
  ReadMarketCommodities(oStringA(standin_store::MarketListReply(market).c_str()), *database_, map);
  for (const standin_store::StoredCommodity& c : market) {
    SCOPED_TRACE(c.name);
    const auto found = map.find(static_cast<int32_t>(c.id));
    if (c.category == "NonMarketable") {
      EXPECT_EQ(found, map.end());
      continue;
    }
    ASSERT_NE(found, map.end()) << "no item with market data of that name";
    EXPECT_STREQ(found->second.item.GetName().Text(), c.name.c_str());
    EXPECT_EQ(found->second.illegal, c.legality == "I");
    EXPECT_EQ(found->second.rare, c.rare);
    EXPECT_EQ(found->second.fencePrice, static_cast<int32_t>(c.fencePrice));
    EXPECT_EQ(found->second.stock, c.stock);
  }
  EXPECT_EQ(map.size(), market.size() - 1);
}

}  // namespace
}  // namespace market_listing_standin_test
