// The commodity market against the stand-in web API with scripted market
// replies, over live commander, ship and station objects and a recording
// hold: the opening calls, the first list request and its rows (an
// ordinary market hides illegal goods; a black market shows illegal goods
// and stolen rows at the fence price, and leaves when it has nothing to
// show), a sale's request body and its applied reply (units, wallet change,
// sound, the reply's inventory and listing), a purchase, the failure paths
// (a server failure reported as "MarketTrade", any other shown with its
// sound, nothing applied), a sale of a row the screen was not sent and an
// amount of 0, and the clock. The trade data systems come from the
// commander's trade route cache and are named by the stand-in galaxy's
// system requests.
#include "game/stationservices/market_interaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/stationservices/station_galaxy_fixture.h"

namespace market_interaction_test {
namespace {

using namespace live_station_test;
using oWeb::test::WaitUntil;

std::string Element(const char* name, int id, int buy, int sell, const char* fence, const char* legality, int stock,
                    int consumer) {
  return std::string("<c><name>") + name + "</name><legality>" + legality + "</legality><fencePrice>" + fence +
         "</fencePrice><categoryname>Goods</categoryname><id>" + std::to_string(id) + "</id><buyPrice>" +
         std::to_string(buy) + "</buyPrice><sellPrice>" + std::to_string(sell) +
         "</sellPrice><meanPrice>90</meanPrice><stock>" + std::to_string(stock) +
         "</stock><stockBracket>2</stockBracket><demand>4</demand><demandBracket>1</demandBracket><consumer>" +
         std::to_string(consumer) + "</consumer><producer>0</producer><rare>0</rare></c>";
}

// Gold (id 5: buy 120, sell 100, fence 60.7, stock 40), Grain (id 7,
// produced here only: no stock, not consumed) and Narcotics (id 9,
// illegal, consumed).
std::string Listing(const std::string& extra = "") {
  return "<reply><commodities>" + Element("Gold", 5, 120, 100, "60.7", "", 40, 0) +
         Element("Grain", 7, 10, 8, "4", "", 0, 0) + Element("Narcotics", 9, 300, 250, "150", "I", 0, 1) +
         "</commodities>" + extra + "</reply>";
}

class MarketInteractionTest : public GalaxyStationWorld {
 protected:
  void SetUp() override {
    std::string pack;
    for (const char* name : {"Gold", "Grain", "Narcotics"}) {
      pack += items_test::Item(name, nullptr, {}, "<Null/><U32>0</U32><Block><U32>100</U32></Block>");
    }
    ASSERT_NO_FATAL_FAILURE(
        SetUpWorld(items_test::Pack(pack), MarketInteraction::kMovie, UIMethodLists::kMarket, store_.get()));
    if (store_ == nullptr) {
      webapi_standin::ScriptedReply list;
      list.body = Listing();
      server_->Script(kListPath, list);
    }
    type_ = std::make_unique<ActivityType<MarketInteraction>>(MarketInteraction::kClassName,
                                                              StationInteraction::kPoolElements);
  }
  void TearDown() override {
    if (market_ != nullptr) {
      market_->StopAll();
      market_->Destroy();
      market_ = nullptr;
    }
    type_.reset();
    GalaxyStationWorld::TearDown();
  }
  // The ship in system `here`, whose trade data has Gold come from `from`
  // (0.5 of the most, against 0.2 the other way) and go to `to` (0.3).
  void GiveTradeData(uint64_t here, uint64_t from, uint64_t to) {
    shipPart_->systemAddress = here;
    commander_->routeSystem = here;
    commander_->AddRoute(from, here, "Gold", 0.5f);
    commander_->AddRoute(here, from, "Gold", 0.2f);
    commander_->AddRoute(here, to, "Gold", 0.3f);
  }
  // Opens a market (black or not) whose leave and empty transitions are
  // state entries 1 and 2, with a re-list period of 60 s.
  void Open(bool blackMarket) {
    market_ = static_cast<MarketInteraction*>(type_->Create(
        &owner, data->Block(type_->ClassKey(), {data->StateOffset(1), data->StateOffset(2), 60, blackMarket ? 1u : 0u}),
        5));
    ASSERT_NE(market_, nullptr);
    ASSERT_TRUE(WaitReady(market_));
    market_->StartAll();
  }
  // Frames until no request is in flight.
  void Settle() {
    EXPECT_TRUE(WaitUntil([&] {
      Step();
      return !market_->HasRequest();
    }));
    Step();
  }
  // The tree calls of one method since the last look.
  std::vector<std::string> Trees(const std::string& method) {
    std::vector<std::string> out;
    for (const std::string& call : loader.log.TakeTrees()) {
      if (call.rfind("TradeCargoMenu." + method + "(", 0) == 0) out.push_back(call);
    }
    return out;
  }
  // The rows of the last "SetData" as (item name, stolen, sell price).
  std::vector<std::string> RowSummary() {
    std::vector<std::string> out;
    for (const MarketInteraction::RowKey& key : market_->Rows()) {
      const CommodityListing& listing = market_->Listing().at(key.commodityId);
      out.push_back(std::string(listing.item.GetName().Text()) + (key.stolen ? " stolen" : ""));
    }
    return out;
  }
  int32_t RowOf(const char* name, bool stolen) {
    const auto& rows = market_->Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].stolen == stolen &&
          std::string(market_->Listing().at(rows[i].commodityId).item.GetName().Text()) == name) {
        return static_cast<int32_t>(i);
      }
    }
    return -1;
  }
  void Sale(uint32_t uid, int32_t amount) {
    UIRef<UIValueArray> arguments = UIValueArray::Create();
    UIRef<UIValueObject> sale = UIValueObject::Create();
    sale->Set(oStringA("uid"), UIValue::MakeUInt(uid));
    sale->Set(oStringA("amount"), UIValue::MakeInt(amount));
    arguments->Append(sale);
    // Handed over at once, with no frame between: whatever the market does
    // before its reply is seen as it is.
    market_->Movie()->QueueGameEvent(oSymbol(oStringA("ConfirmSale")), UIValueRef(arguments));
    market_->Movie()->DeliverGameEvents();
  }

  std::unique_ptr<ActivityType<MarketInteraction>> type_;
  MarketInteraction* market_ = nullptr;
  std::unique_ptr<standin_store::Store> store_;  // null: scripted replies
};

// The market docked in Sol of the stand-in galaxy, whose trade data links
// it with Sirius and Procyon: Gold comes from the first of them the cache's
// route stars walk and goes to the second.
class MarketWithTradeDataTest : public MarketInteractionTest {
 protected:
  static constexpr uint64_t kSol = 10477373803ull;

  void SetUp() override {
    MarketInteractionTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(MakeGalaxy());
    TradeRouteStarSet order;
    std::map<uint64_t, std::string> names;
    for (const char* name : {"Sirius", "Procyon"}) {
      const SystemAddress star = galaxy_->stars->FindByName(name, false);
      ASSERT_NE(star.Value(), 0u) << name;
      order.FindOrInsert(star.Value());
      names[star.Value()] = name;
    }
    from_ = order.First()->key;
    to_ = order.Next(order.First())->key;
    fromName_ = names[from_];
    toName_ = names[to_];
    GiveTradeData(kSol, from_, to_);
    ASSERT_EQ(commander_->routeStars.First()->key, from_) << "the cache walks its stars as the scratch set did";
  }

  uint64_t from_ = 0;
  uint64_t to_ = 0;
  std::string fromName_;
  std::string toName_;
};

// Opening: location, black-market flag, "Show", the market voice; the
// first frame lists the market of the docked station for the commander;
// an ordinary market hides illegal goods (even aboard) and a commodity
// with no stock that is not consumed here; the clock is sent; the trade
// data systems are named after their systems, and Gold's row says where it
// comes from and goes to.
TEST_F(MarketWithTradeDataTest, TheOrdinaryMarketListsItsLegalCommoditiesWithTheHold) {
  shipPart_->hold.Add("Narcotics", player_);
  shipPart_->hold.Add("gold", player_, 80);
  shipPart_->hold.Add("Gold", player_, 100);
  shipPart_->hold.Add("Gold", GameObjectHandle(), 10);  // stolen: not on an ordinary market's row
  Open(false);
  EXPECT_EQ(market_->MarketId(), station_.GetId());
  Step();
  const std::vector<std::string> opening = Take();
  EXPECT_TRUE(Has(opening, "TradeCargoMenu.SetLocation($LOCATION_deep_space;,Sol)"));
  EXPECT_TRUE(Has(opening, "TradeCargoMenu.SetBlackMarket(false)"));
  EXPECT_TRUE(Has(opening, "TradeCargoMenu.Show()"));
  EXPECT_TRUE(Has(opening, "TradeCargoMenu.SetTime(43205)"));
  EXPECT_TRUE(Has(opening, "TradeCargoMenu.SetDate($DATE:#month=$MONTH_SHORT_6;:#day=&1:#year=&3300;)"));
  EXPECT_EQ(sounds_.events, (std::vector<std::string>{"voice 7 open"}));
  Settle();
  const auto lists = Sent(kListPath);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].query.rfind("marketId=" + std::to_string(station_.GetId()) + "&cmdrId=42&", 0), 0u)
      << lists[0].query;
  EXPECT_EQ(RowSummary(), (std::vector<std::string>{"Gold"}));
  const std::vector<std::string> drawn = Trees("SetData");
  ASSERT_FALSE(drawn.empty());
  const std::string& last = drawn.back();
  EXPECT_NE(last.find("balance: 1000, cargoOccupied: 4, cargoCapacity: 16"), std::string::npos) << last;
  EXPECT_NE(last.find("{uid: 0, itemDatabaseID: " + std::to_string(ItemKeyOfName("Gold")) +
                      "u, buyPrice: 120, sellPrice: 100, demandLevel: 1, demand: 4, cargoStock: 2, "
                      "cargoItemBoughtFor: 90, stationStock: 40, stationStockLevel: 2, categoryName: \"Goods\", "
                      "itemName: \"$Gold_name;\", itemInfo: \"$Gold_info;\", additionalField: \"$PRICE:#value=90;\", "
                      "illegal: false, stolen: false, rare: false, importedFrom: \"" +
                      fromName_ + "\", exportedTo: \"" + toName_ + "\"}"),
            std::string::npos)
      << last;
  EXPECT_NE(last.find("tradeDataSystems: [{uid: 0, label: \"" + fromName_ + "\", selected: false}, {uid: 1, label: \"" +
                      toName_ + "\", selected: false}]"),
            std::string::npos)
      << last;
  // Choosing a trade system names the direction in the extra column.
  UIRef<UIValueArray> select = UIValueArray::Create();
  select->Append(UIValue::MakeInt(0));
  Event(market_->Movie(), "TradeDataSelect", select);
  const std::vector<std::string> selected = Trees("SetData");
  ASSERT_FALSE(selected.empty());
  EXPECT_NE(selected.back().find("additionalField: \"$MARKET_imported_from;\""), std::string::npos);
  EXPECT_NE(selected.back().find("{uid: 0, label: \"" + fromName_ + "\", selected: true}"), std::string::npos);
  // The screen holds the galaxy's requests of the systems it lists.
  ASSERT_EQ(market_->TradeSystems().size(), 2u);
  EXPECT_EQ(market_->TradeSystems()[0].request, access_->GetSystem(SystemAddress(from_)));
  EXPECT_EQ(market_->TradeSystems()[1].request, access_->GetSystem(SystemAddress(to_)));
  // The list is not asked for again before the period is over.
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(Sent(kListPath).size(), 1u);
}

// Trade data without the galaxy to name its systems lists them unnamed
// (the rows still tell Gold's way by the selected system); a ship in a
// system the data does not cover lists none, and its rows show the mean
// price.
TEST_F(MarketInteractionTest, TradeDataSystemsWithoutNamesOrWithoutData) {
  struct Case {
    const char* name;
    uint64_t shipSystem;
    const char* systems;
    const char* selectedField;
  };
  const Case cases[] = {
      {"no galaxy", 5,
       "tradeDataSystems: [{uid: 0, label: \"\", selected: false}, {uid: 1, label: \"\", selected: false}]",
       "additionalField: \"$MARKET_imported_from;\""},
      {"no data for the ship's system", 6, "tradeDataSystems: []", "additionalField: \"$PRICE:#value=90;\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GiveTradeData(5, 11, 12);
    shipPart_->systemAddress = c.shipSystem;
    Open(false);
    Settle();
    std::vector<std::string> drawn = Trees("SetData");
    ASSERT_FALSE(drawn.empty());
    EXPECT_NE(drawn.back().find(c.systems), std::string::npos) << drawn.back();
    EXPECT_NE(drawn.back().find("importedFrom: \"\", exportedTo: \"\"}"), std::string::npos) << drawn.back();
    // Select the system Gold comes from (when there is one).
    const auto& systems = market_->TradeSystems();
    const auto from = std::find_if(systems.begin(), systems.end(),
                                   [](const MarketInteraction::TradeSystem& system) { return system.address == 11; });
    for (const MarketInteraction::TradeSystem& system : systems) EXPECT_FALSE(system.request);
    UIRef<UIValueArray> select = UIValueArray::Create();
    select->Append(UIValue::MakeInt(static_cast<int32_t>(from - systems.begin())));
    Event(market_->Movie(), "TradeDataSelect", select);
    drawn = Trees("SetData");
    ASSERT_FALSE(drawn.empty());
    EXPECT_NE(drawn.back().find(c.selectedField), std::string::npos) << drawn.back();
    market_->StopAll();
    market_->Destroy();
    market_ = nullptr;
    Step();
  }
}

// Selling 3 of 5 own units at 100: the body, then on the reply the units
// go, the wallet gains 300, the sale sound plays and the reply's inventory
// reaches the hold; a reply with "credits" sets the balance whatever the
// change; a purchase adds units owned by the commander at the buy price.
TEST_F(MarketInteractionTest, ASaleAndAPurchaseChangeHoldAndWalletOnlyOnTheReply) {
  for (int i = 0; i < 5; ++i) shipPart_->hold.Add("Gold", player_);
  Open(false);
  Settle();
  webapi_standin::ScriptedReply traded;
  traded.body = Listing("<inventory/>");
  server_->Script(kTradePath, traded);
  const int32_t gold = RowOf("Gold", false);
  ASSERT_GE(gold, 0);
  Sale(static_cast<uint32_t>(gold), -3);
  EXPECT_TRUE(market_->HasPendingTrade());
  EXPECT_EQ(shipPart_->hold.Count("Gold", true), 5) << "nothing changes before the reply";
  Settle();
  const auto trades = Sent(kTradePath);
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].query.rfind("cmdrId=42&marketId=" + std::to_string(station_.GetId()) +
                                      "&transactionType=sell&commodityId=5&blackMarket=0&stolen=0&unitPrice=100"
                                      "&qty=3&finalQty=2&",
                                  0),
            0u)
      << trades[0].query;
  EXPECT_EQ(shipPart_->hold.Count("Gold", true), 2);
  EXPECT_EQ(commander_->changes, (std::vector<int64_t>{300}));
  EXPECT_EQ(commander_->credits, 1300);
  EXPECT_EQ(sounds_.events.back(), "Sell_b_TradeCargo");
  EXPECT_FALSE(shipPart_->hold.inventories.empty());
  EXPECT_FALSE(market_->HasPendingTrade());

  traded.body = Listing("<credits>777</credits>");
  server_->Script(kTradePath, traded);
  Sale(static_cast<uint32_t>(RowOf("Gold", false)), 4);
  Settle();
  EXPECT_NE(Sent(kTradePath)
                .back()
                .query.find("&transactionType=buy&commodityId=5&blackMarket=0&stolen=0"
                            "&unitPrice=120&qty=4&finalQty=6"),
            std::string::npos);
  EXPECT_EQ(shipPart_->hold.Count("Gold", true), 6);
  EXPECT_EQ(commander_->changes.back(), -480);
  EXPECT_EQ(commander_->credits, 777) << "the reply's credits win";
  EXPECT_EQ(sounds_.events.back(), "Buy_b_TradeCargo");
}

// A black market: an own row for illegal goods, a stolen row for goods
// aboard that are not the player's, sold at the fence price (rounded
// down) with the stolen flag; legal goods of the player's own are not
// shown.
TEST_F(MarketInteractionTest, TheBlackMarketFencesStolenGoods) {
  shipPart_->hold.Add("Gold", player_);
  shipPart_->hold.Add("Gold", GameObjectHandle());
  shipPart_->hold.Add("Gold", GameObjectHandle());
  shipPart_->hold.Add("Narcotics", player_);
  Open(true);
  Settle();
  // No stolen narcotics aboard: no stolen row of them.
  EXPECT_EQ(RowSummary(), (std::vector<std::string>{"Gold stolen", "Narcotics"}));
  EXPECT_TRUE(machine.went.empty());
  const std::vector<std::string> drawn = Trees("SetData");
  ASSERT_FALSE(drawn.empty());
  EXPECT_NE(drawn.back().find("sellPrice: 60, demandLevel: 1, demand: 4, cargoStock: 2, cargoItemBoughtFor: 50, "
                              "stationStock: 0"),
            std::string::npos)
      << drawn.back();
  webapi_standin::ScriptedReply traded;
  traded.body = Listing();
  server_->Script(kTradePath, traded);
  Sale(static_cast<uint32_t>(RowOf("Gold", true)), -2);
  Settle();
  EXPECT_NE(Sent(kTradePath)
                .back()
                .query.find("&transactionType=sell&commodityId=5&blackMarket=1&stolen=1"
                            "&unitPrice=60&qty=2&finalQty=1"),
            std::string::npos);
  EXPECT_EQ(shipPart_->hold.Count("Gold", false), 0);
  EXPECT_EQ(shipPart_->hold.Count("Gold", true), 1) << "the player's own unit stays";
  EXPECT_EQ(commander_->changes, (std::vector<int64_t>{120}));
  // Illegal goods go whoever owns them.
  shipPart_->hold.Add("Narcotics", GameObjectHandle());
  Sale(static_cast<uint32_t>(RowOf("Narcotics", false)), -2);
  Settle();
  EXPECT_EQ(shipPart_->hold.Count("Narcotics", true) + shipPart_->hold.Count("Narcotics", false), 0);
}

// A black market with nothing to show leaves by its empty transition on
// the first drawing only.
TEST_F(MarketInteractionTest, AnEmptyBlackMarketLeavesOnItsFirstDrawing) {
  webapi_standin::ScriptedReply legal;
  legal.body = "<reply><commodities>" + Element("Gold", 5, 120, 100, "60", "", 40, 1) + "</commodities></reply>";
  server_->Script(kListPath, legal);
  Open(true);
  Settle();
  EXPECT_TRUE(market_->Rows().empty());
  EXPECT_EQ(machine.went, (std::vector<const StateRecord*>{data->State(2)}));
  market_->Redraw();
  EXPECT_EQ(machine.went.size(), 1u);
  // "Exit" leaves by the leave transition.
  Event(market_->Movie(), "Exit", nullptr);
  EXPECT_EQ(machine.went.back(), data->State(1));
}

// A server failure (503 after the retries) is reported as a lost link and
// applies nothing; a refusal (404) shows the transaction failure with the
// failure sound; a failed list shows the listing failure.
TEST_F(MarketInteractionTest, FailedTradesApplyNothingAndSayWhy) {
  for (int i = 0; i < 3; ++i) shipPart_->hold.Add("Gold", player_);
  Open(false);
  Settle();
  Take();
  loader.log.TakeTrees();
  const int32_t gold = RowOf("Gold", false);
  for (int i = 0; i < 3; ++i) server_->ScriptOnce(kTradePath, 503);
  Sale(static_cast<uint32_t>(gold), -1);
  Settle();
  EXPECT_EQ(flow_.reports, (std::vector<std::string>{"MarketTrade (5)"}));
  EXPECT_EQ(shipPart_->hold.Count("Gold", true), 3);
  EXPECT_TRUE(commander_->changes.empty());
  EXPECT_FALSE(market_->HasPendingTrade());

  server_->ScriptOnce(kTradePath, 404);
  Sale(static_cast<uint32_t>(gold), -1);
  Settle();
  EXPECT_TRUE(Has(Take(), "TradeCargoMenu.SetMessage($STATION_SERVICES_MARKET_TRANSACTION_FAILURE;)"));
  EXPECT_EQ(sounds_.events.back(), "Fail_b_TradeCargo");
  EXPECT_EQ(shipPart_->hold.Count("Gold", true), 3);
  EXPECT_TRUE(commander_->changes.empty());
  EXPECT_EQ(flow_.reports.size(), 1u);

  // The next list (after the period) is refused: the listing failure.
  server_->ScriptOnce(kListPath, 404);
  Step(61.0f);
  Settle();
  EXPECT_TRUE(Has(Take(), "TradeCargoMenu.SetMessage($STATION_SERVICES_MARKET_LISTING_FAILURE;)"));
}

// A sale of a row the screen was not sent trades nothing (and is reported
// once), as does an amount of 0; without a commander id nothing is sent.
TEST_F(MarketInteractionTest, ASaleOfAnUnknownRowOrOfNothingSendsNothing) {
  shipPart_->hold.Add("Gold", player_);
  Open(false);
  Settle();
  ASSERT_EQ(market_->Rows().size(), 1u);
  Sale(1, -1);
  Sale(99, 2);
  Sale(0, 0);
  EXPECT_FALSE(market_->HasRequest());
  EXPECT_EQ(market_->RefusedUids(), 2u);
  EXPECT_TRUE(Sent(kTradePath).empty());
  commander_->hasId = false;
  Sale(0, -1);
  EXPECT_FALSE(market_->HasRequest());
  EXPECT_EQ(shipPart_->hold.Count("Gold", true), 1);
}

// The market over the stand-in store and its market (Grain sold at 210 and
// bought at 190, Gold at 9401 and fenced at 4575): the commander starts
// with 1000 credits, 5 Grain of their own and one stolen Gold, in the
// store's hold as in the ship's.
class MarketOnTheStandInStoreTest : public MarketInteractionTest {
 protected:
  MarketOnTheStandInStoreTest() {
    std::unique_ptr<standin_store::Store> seed = standin_store::Store::Load(STANDIN_PILOT_SEED, nullptr);
    if (seed == nullptr) return;
    standin_store::StoreData start = seed->Snapshot();
    if (!standin_store::ReadMarketFile(STANDIN_MARKET, &start.market, nullptr, nullptr)) return;
    start.commanders[0].cargo = {{"Grain", 5, 42, 950}, {"Gold", 1, 99, 0}};
    store_ = std::make_unique<standin_store::Store>(start);
  }
  void SetUp() override {
    ASSERT_NE(store_, nullptr);
    MarketInteractionTest::SetUp();
    for (int i = 0; i < 5; ++i) shipPart_->hold.Add("Grain", player_, 190);
    shipPart_->hold.Add("Gold", GameObjectHandle(), 0);
  }
  // The store's units of a commodity, the commander's own or the stolen.
  int StoreUnits(const char* name, bool own) {
    const standin_store::StoreData now = store_->Snapshot();
    int units = 0;
    for (const standin_store::StoredCargo& line : now.commanders[0].cargo) {
      if (line.commodity == name && (line.owner == 42) == own) units += static_cast<int>(line.qty);
    }
    return units;
  }
  // Wallet and hold as the client and the store see them.
  void ExpectAgreement(int64_t credits, int grain, int stolenGold) {
    EXPECT_EQ(commander_->credits, credits);
    EXPECT_EQ(store_->Snapshot().commanders[0].credits, credits);
    EXPECT_EQ(shipPart_->hold.Count("Grain", true), grain);
    EXPECT_EQ(StoreUnits("Grain", true), grain);
    EXPECT_EQ(shipPart_->hold.Count("Gold", false), stolenGold);
    EXPECT_EQ(StoreUnits("Gold", false), stolenGold);
  }
};

// Buying 4 and selling 3 Grain, a purchase the wallet cannot pay (refused,
// said, nothing changed), then fencing the stolen Gold on the black market:
// client and store agree after each step.
TEST_F(MarketOnTheStandInStoreTest, ClientAndStoreAgreeOnWalletAndHoldAfterEachTrade) {
  Open(false);
  Settle();
  ASSERT_GE(RowOf("Grain", false), 0);
  Sale(static_cast<uint32_t>(RowOf("Grain", false)), 4);
  Settle();
  ExpectAgreement(1000 - 840, 9, 1);
  Sale(static_cast<uint32_t>(RowOf("Grain", false)), -3);
  Settle();
  ExpectAgreement(160 + 570, 6, 1);
  Take();
  Sale(static_cast<uint32_t>(RowOf("Gold", false)), 1);
  Settle();
  EXPECT_TRUE(Has(Take(), "TradeCargoMenu.SetMessage($STATION_SERVICES_MARKET_TRANSACTION_FAILURE;)"));
  EXPECT_EQ(sounds_.events.back(), "Fail_b_TradeCargo");
  ExpectAgreement(730, 6, 1);

  market_->StopAll();
  market_->Destroy();
  market_ = nullptr;
  Open(true);
  Settle();
  ASSERT_GE(RowOf("Gold", true), 0);
  Sale(static_cast<uint32_t>(RowOf("Gold", true)), -1);
  Settle();
  ExpectAgreement(730 + 4575, 6, 0);
  EXPECT_TRUE(flow_.reports.empty());
}

}  // namespace
}  // namespace market_interaction_test
