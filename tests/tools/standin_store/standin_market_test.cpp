// The stand-in store's market: the market file, the store file keeping the
// market and the holds, and the web API stand-in's market and spend routes
// over them: a run of trades whose statuses, replies, wallet, stock and hold
// follow each other, refusals that change nothing, and spends.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace standin_market_test {
namespace {

using namespace standin_store;

// Joins two sources: the commanders come from the pilot seed and the goods from the market file.
// ReadMarketFile fills the market and the news through separate pointers, and null is passed for
// the part that is not wanted. A file that fails to read is reported, but the function still
// returns what it has.
StoreData SeedWithMarket() {
  std::unique_ptr<Store> store = Store::Load(STANDIN_PILOT_SEED, nullptr);
  EXPECT_NE(store, nullptr);
  StoreData data = store != nullptr ? store->Snapshot() : StoreData();
  std::string error;
  EXPECT_TRUE(ReadMarketFile(STANDIN_MARKET, &data.market, nullptr, &error)) << error;
  return data;
}

// The name has to match exactly, and an unknown name gives null. The result points into the data
// passed in, so it is valid only while that object lives and its market is not resized; do not
// pass a temporary.
const StoredCommodity* Find(const StoreData& data, const char* name) {
  for (const StoredCommodity& c : data.market) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

TEST(StandInMarket, TheMarketFileHasTheGoodsTheStationsTrade) {
  const StoreData data = SeedWithMarket();
  EXPECT_GE(data.market.size(), 12u);
  int illegal = 0, rare = 0, unmarketable = 0;
  for (const StoredCommodity& c : data.market) {
    // A comparison adds 1 when true and 0 when false, so these three sums count the matching
    // goods.
    illegal += c.legality == "I";
    rare += c.rare;
    unmarketable += c.category == "NonMarketable";
  }
  EXPECT_EQ(illegal, 1);
  EXPECT_EQ(rare, 1);
  EXPECT_EQ(unmarketable, 1);
  ASSERT_NE(Find(data, "Drones"), nullptr);
  ASSERT_NE(Find(data, "Gold"), nullptr);
  // The half credit matters to the trade test, where the fence pays 4575 and refuses 4576.
  EXPECT_DOUBLE_EQ(Find(data, "Gold")->fencePrice, 4575.5);
  EXPECT_EQ(Find(data, "Gold")->stockBracket, 2u);

  // A commodity whose number is not whole is refused with its place.
  test_support::TempFolder folder("standin_market_");
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.Path() + "/market.xml";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // ReadMarketFile opens the same path. The write further down works the same way and replaces the
  // contents.
  std::ofstream(path) << "<StandInMarket><commodity><id>1</id><name>Gold</name></commodity>"
                         "<commodity><id>2</id><name>Tin</name><stock>12x</stock></commodity></StandInMarket>";
  std::vector<StoredCommodity> market;
  std::string error;
  // "12x" starts with digits, but it must be refused and not read as 12. The first commodity has
  // no stock at all and is not the one complained of.
  EXPECT_FALSE(ReadMarketFile(path, &market, nullptr, &error));
  EXPECT_NE(error.find("commodity 2 (\"Tin\")"), std::string::npos) << error;
  std::ofstream(path) << "<Other/>";
  EXPECT_FALSE(ReadMarketFile(path, &market, nullptr, &error));
}

TEST(StandInMarket, TheStoreFileKeepsTheMarketAndTheHolds) {
  StoreData data = SeedWithMarket();
  // The ampersand has special meaning in XML, so this name comes back intact only if the writer
  // escapes it and the reader undoes that.
  data.commanders[0].cargo = {{"Gold", 2, 99, 0}, {"Grain & Rice", 3, 42, 630}};
  StoreData again;
  std::string error;
  ASSERT_TRUE(ReadStoreText(WriteStoreText(data), again, &error)) << error;
  // The sizes have to agree before the loop, which uses one index for both lists.
  ASSERT_EQ(again.market.size(), data.market.size());
  for (size_t i = 0; i < data.market.size(); ++i) {
    const StoredCommodity& a = data.market[i];
    const StoredCommodity& b = again.market[i];
    EXPECT_EQ(std::tie(a.id, a.name, a.category, a.legality, a.rare, a.buyPrice, a.sellPrice, a.meanPrice, a.stock,
                       a.stockBracket, a.demand, a.demandBracket, a.consumer, a.producer),
              std::tie(b.id, b.name, b.category, b.legality, b.rare, b.buyPrice, b.sellPrice, b.meanPrice, b.stock,
                       b.stockBracket, b.demand, b.demandBracket, b.consumer, b.producer))
        << a.name;
    // The fence price is a double that has been through text, so it is compared apart from the
    // other fields and with a small tolerance.
    EXPECT_DOUBLE_EQ(a.fencePrice, b.fencePrice) << a.name;
  }
  ASSERT_EQ(again.commanders[0].cargo.size(), 2u);
  EXPECT_EQ(again.commanders[0].cargo[1].commodity, "Grain & Rice");
  EXPECT_EQ(again.commanders[0].cargo[1].value, 630);
  EXPECT_EQ(again.commanders[0].cargo[0].owner, 99u);
}

// Expects a "?" in pathAndQuery already, since the common fields are joined on with "&". The
// statuses under test come from the query alone, as a PUT has an empty body.
httplib::Result MarketCall(webapi_standin::StandIn& server, const std::string& method,
                           const std::string& pathAndQuery) {
  httplib::Client client("127.0.0.1", server.Port());
  const httplib::Headers headers = {{"User-Agent", "VQGame/7.0"}, {"Accept", "application/xml"}, {"Request-Time", "1"}};
  const std::string target = "/1.5/vantor/" + pathAndQuery + "&machineId=m&oTime=1";
  if (method == "PUT") return client.Put(target, headers, std::string(), "application/x-www-form-urlencoded");
  return client.Get(target, headers);
}

// Builds a trade request for commander 42. The final quantity is sent as 0 whatever the trade
// leaves in the hold, and such trades are still accepted; a request that leaves the field out is
// refused.
std::string Trade(const char* type, int commodity, int black, int stolen, int price, int qty) {
  return "market/trade?cmdrId=42&marketId=3228342528&transactionType=" + std::string(type) +
         "&commodityId=" + std::to_string(commodity) + "&blackMarket=" + std::to_string(black) +
         "&stolen=" + std::to_string(stolen) + "&unitPrice=" + std::to_string(price) + "&qty=" + std::to_string(qty) +
         "&finalQty=0";
}

// The commander starts with 1000 credits, two stolen Gold and one of their
// own Narcotics. Grain (id 3) sells at 210 and buys at 190, Gold (id 1) at
// 9401, its fence price 4575.5; Narcotics (id 10) are illegal, fenced at
// 1455.
TEST(StandInMarket, TradesAndSpendsChangeTheStoreOnlyWhenTheyAreAccepted) {
  StoreData seed = SeedWithMarket();
  seed.commanders[0].cargo = {{"Gold", 2, 99, 0}, {"Narcotics", 1, 42, 900}};
  Store store(seed);
  webapi_standin::StandIn::Options options;
  options.sessionFields = false;
  options.store = &store;
  webapi_standin::StandIn server(options);
  // Here the reply is matched by a piece of it, so a case can name just the part it is about, such
  // as the credits.
  struct Case {
    const char* what;
    std::string path;
    int status;
    const char* replyHas;
  };
  // The cases share one store and depend on their order. The wallet starts at 1000; two Grain at
  // 210 leave 580, one sold at 190 gives 770, the fenced Gold at 4575 gives 5345, the fenced
  // Narcotics at 1455 give 6800, and the spend of 100 leaves 6700. Selling one of the two Grain
  // also halves the line's value, from 420 to 210. Each refusal in between has to leave these sums
  // alone, or the next accepted reply would show a different balance.
  const Case cases[] = {
      {"the list for any market", "market/list?marketId=77", 200, "<c><name>Gold</name><legality></legality>"},
      {"a list without a market", "market/list?cmdrId=42", 400, ""},
      {"buying 2 Grain", Trade("buy", 3, 0, 0, 210, 2), 200,
       "<inventory><c commodity=\"Gold\" qty=\"2\" owner=\"99\" value=\"0\"/><c commodity=\"Narcotics\" qty=\"1\" "
       "owner=\"42\" value=\"900\"/><c commodity=\"Grain\" qty=\"2\" owner=\"42\" value=\"420\"/></inventory>"
       "<credits>580</credits><debt>0</debt></reply>"},
      {"at a price the market does not ask", Trade("buy", 3, 0, 0, 200, 1), 400, ""},
      {"more than the wallet holds", Trade("buy", 1, 0, 0, 9401, 1), 400, ""},
      {"more than the stock", Trade("buy", 3, 0, 0, 210, 5000), 400, ""},
      {"goods not sold here", Trade("buy", 5, 0, 0, 0, 1), 400, ""},
      {"buying on the black market", Trade("buy", 3, 1, 0, 210, 1), 400, ""},
      {"none", Trade("buy", 3, 0, 0, 210, 0), 400, ""},
      {"selling more than the hold's own", Trade("sell", 3, 0, 0, 190, 3), 400, ""},
      {"selling one Grain", Trade("sell", 3, 0, 0, 190, 1), 200,
       "<c commodity=\"Grain\" qty=\"1\" owner=\"42\" value=\"210\"/></inventory><credits>770</credits>"},
      {"stolen goods on the open market", Trade("sell", 1, 0, 1, 9150, 1), 400, ""},
      {"illegal goods on the open market", Trade("sell", 10, 0, 0, 1940, 1), 400, ""},
      {"the fence price not rounded down", Trade("sell", 1, 1, 1, 4576, 1), 400, ""},
      {"fencing one stolen Gold", Trade("sell", 1, 1, 1, 4575, 1), 200, "<credits>5345</credits>"},
      {"fencing the own Narcotics", Trade("sell", 10, 1, 0, 1455, 1), 200, "<credits>6800</credits>"},
      {"an unknown commodity", Trade("sell", 99, 0, 0, 1, 1), 404, ""},
      {"an unknown commander",
       "market/trade?cmdrId=41&marketId=1&transactionType=buy&commodityId=3&blackMarket=0"
       "&stolen=0&unitPrice=210&qty=1&finalQty=1",
       404, ""},
      {"no final quantity",
       "market/trade?cmdrId=42&marketId=1&transactionType=buy&commodityId=3&blackMarket=0"
       "&stolen=0&unitPrice=210&qty=1",
       400, ""},
      {"a flag of 2", Trade("buy", 3, 2, 0, 210, 1), 400, ""},
      {"a spend", "commander/spend?cmdrId=42&credits=6700&spend=100&type=fuel", 200,
       "<reply><credits>6700</credits><debt>0</debt></reply>"},
      {"a spend beyond the wallet", "commander/spend?cmdrId=42&credits=-1&spend=6701&type=fuel", 400, ""},
      {"a negative spend", "commander/spend?cmdrId=42&credits=6701&spend=-1&type=fuel", 400, ""},
      {"a spend without a type", "commander/spend?cmdrId=42&credits=6600&spend=100", 400, ""},
      {"a spend of an unknown commander", "commander/spend?cmdrId=41&credits=0&spend=1&type=fuel", 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // rfind from 0 tests for the prefix: the market list is a GET, while trades and spends are
    // PUTs.
    const bool list = c.path.rfind("market/list", 0) == 0;
    const httplib::Result result = MarketCall(server, list ? "GET" : "PUT", c.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    if (c.status == 200) {
      EXPECT_NE(result->body.find(c.replyHas), std::string::npos) << result->body;
    }
  }
  const StoreData after = store.Snapshot();
  const StoredCommander& commander = after.commanders[0];
  // The spend of 6701 is one above the balance and is refused. A spend of -1 would raise the
  // balance if it were subtracted, so it is refused too.
  EXPECT_EQ(commander.credits, 6700);
  ASSERT_EQ(commander.cargo.size(), 2u) << "the Narcotics' line went with its last unit";
  EXPECT_EQ(commander.cargo[0].commodity, "Gold");
  EXPECT_EQ(commander.cargo[0].qty, 1u);
  // Grain was added as the third line and has moved up to the second place because the Narcotics
  // line is gone.
  EXPECT_EQ(commander.cargo[1].commodity, "Grain");
  EXPECT_EQ(commander.cargo[1].qty, 1u);
  // Buying takes units out of the market's stock and selling puts them back, so Grain ends at
  // 3999.
  EXPECT_EQ(Find(after, "Grain")->stock, 4000 - 2 + 1);
  EXPECT_EQ(Find(after, "Gold")->stock, 121);
  EXPECT_EQ(Find(after, "Narcotics")->stock, 1);
}

}  // namespace
}  // namespace standin_market_test

namespace standin_market_test {
namespace {

// The news route: the scopes asked for in file order, "string" values as
// hexadecimal of their bytes, the sticky mark; no system address is a 400.
TEST(StandInMarket, TheNewsRouteAnswersTheScopesAskedFor) {
  // The news comes from the options and not from a store, so this server runs without one.
  webapi_standin::StandIn::Options options;
  options.sessionFields = false;
  std::string error;
  ASSERT_TRUE(standin_store::ReadMarketFile(STANDIN_MARKET, nullptr, &options.news, &error)) << error;
  webapi_standin::StandIn server(options);
  const struct {
    std::string query;
    int status;
    // The expected order is that of the market file, not that of the query: the first case asks
    // for the system scope first and still gets the traffic item before the systems report.
    std::vector<std::string> types;
  } cases[] = {
      {"systemAddr=5&incSystem=1&incGlobal=1&incTraffic=1",
       200,
       {"StandInMarketReport", "StandInTraffic", "StandInSystemsReport"}},
      {"systemAddr=5&incTraffic=1", 200, {"StandInTraffic"}},
      {"systemAddr=5", 200, {}},
      {"incSystem=1", 400, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const httplib::Result result = MarketCall(server, "GET", "starport/news?" + c.query);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    std::vector<std::string> types;
    // Parameters inside an item carry a type tag too, such as "string" or "int", so the search
    // includes "Stand", with which the item types here begin. The 6 is the length of "<type>", and
    // the name runs from there to the next "<": "<type>StandInTraffic</type>" gives
    // "StandInTraffic".
    for (size_t at = result->body.find("<type>Stand"); at != std::string::npos;
         at = result->body.find("<type>Stand", at + 1)) {
      types.push_back(result->body.substr(at + 6, result->body.find('<', at + 6) - at - 6));
    }
    EXPECT_EQ(types, c.types);
  }
  const httplib::Result all = MarketCall(server, "GET", "starport/news?systemAddr=5&incSystem=1");
  ASSERT_TRUE(all);
  // 47, 6F, 6C and 64 are the bytes of "Gold", while the int beside it stays in decimal. The piece
  // runs on to the sticky mark, so it also checks that the mark follows the parameters directly.
  EXPECT_NE(all->body.find("<item><key>commodity</key><value>476F6C64</value><type>string</type></item>"
                           "<item><key>price</key><value>9401</value><type>int</type></item></params><sticky/>"),
            std::string::npos)
      << all->body;
}

// A sale whose proceeds would pass the wallet's range, and a price so high
// that the total itself would: refused, nothing changed.
// The hatch's reports change the commander's hold: a collect takes one
// unit in (a new line when there is none of that commodity and owner), an
// eject gives one, or a merged batch's "qty", out with its share of the
// line's value; what the hold cannot give, or a field that does not read,
// changes nothing.
TEST(StandInMarket, CollectsAndEjectsMoveTheCommandersCargo) {
  using Fields = std::map<std::string, std::string>;
  // A complete request without an owner. The commander's own id then stands in as owner, which is
  // why the plain cases touch the Grain line of 42, and ejecting Tea without naming owner 9 is
  // refused.
  const Fields base = {{"cmdrId", "42"}, {"commodityName", "Grain"}, {"canID", "7"}, {"finalQty", "0"}};
  // Copies the base, replaces or adds the given fields, and only then removes the one named by
  // "without". The base itself is not changed, so the cases stay independent.
  const auto with = [&](std::initializer_list<std::pair<const std::string, std::string>> more,
                        const char* without = nullptr) {
    Fields fields = base;
    for (const auto& field : more) fields[field.first] = field.second;
    if (without != nullptr) fields.erase(without);
    return fields;
  };
  // An ejected unit takes its share of the line's value: one of four units worth 400 leaves 300,
  // and three leave 100. A collected unit adds no value, so five Grain are still worth 400 and the
  // new Gold line is worth 0. A quantity is accepted only for a batch, so 1 is refused on an eject
  // and 2 is refused on a collect. Ejecting the last unit removes the line.
  const struct {
    const char* name;
    bool collect;
    Fields fields;
    int status;
    std::vector<StoredCargo> after;  // the hold, from Grain 4 of 42 worth 400 and Tea 1 of 9
  } cases[] = {
      {"a collect", true, base, 200, {{"Grain", 5, 42, 400}, {"Tea", 1, 9, 10}}},
      {"a collect of another owner's unit",
       true,
       with({{"ownerId", "9"}, {"commodityName", "Gold"}}),
       200,
       {{"Grain", 4, 42, 400}, {"Tea", 1, 9, 10}, {"Gold", 1, 9, 0}}},
      {"an eject", false, base, 200, {{"Grain", 3, 42, 300}, {"Tea", 1, 9, 10}}},
      {"a merged batch", false, with({{"qty", "3"}}), 200, {{"Grain", 1, 42, 100}, {"Tea", 1, 9, 10}}},
      {"the whole line", false, with({{"qty", "4"}}), 200, {{"Tea", 1, 9, 10}}},
      {"the owner's line", false, with({{"commodityName", "Tea"}, {"ownerId", "9"}}), 200, {{"Grain", 4, 42, 400}}},
      {"more than the line holds", false, with({{"qty", "5"}}), 400, {{"Grain", 4, 42, 400}, {"Tea", 1, 9, 10}}},
      {"a line of another owner",
       false,
       with({{"commodityName", "Tea"}}),
       400,
       {{"Grain", 4, 42, 400}, {"Tea", 1, 9, 10}}},
      {"a qty of one", false, with({{"qty", "1"}}), 400, {{"Grain", 4, 42, 400}, {"Tea", 1, 9, 10}}},
      {"a qty on a collect", true, with({{"qty", "2"}}), 400, {{"Grain", 4, 42, 400}, {"Tea", 1, 9, 10}}},
      {"no canister id", true, with({}, "canID"), 400, {{"Grain", 4, 42, 400}, {"Tea", 1, 9, 10}}},
      {"an owner that does not read",
       false,
       with({{"ownerId", "4x"}}),
       400,
       {{"Grain", 4, 42, 400}, {"Tea", 1, 9, 10}}},
      {"an unknown commander", false, with({{"cmdrId", "43"}}), 404, {{"Grain", 4, 42, 400}, {"Tea", 1, 9, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own store with the same two lines, so neither order nor an earlier case
    // can affect the result.
    StoreData data = SeedWithMarket();
    ASSERT_EQ(data.commanders[0].id, 42u);
    data.commanders[0].cargo = {{"Grain", 4, 42, 400}, {"Tea", 1, 9, 10}};
    Store store(data);
    int status = 0;
    std::string reply;
    // The status and reply are captured by reference, because the callback's own result only says
    // whether the request was accepted. The hold is then read from a snapshot, so the check covers
    // what the store kept and not merely what the callback did.
    store.Change([&](StoreData& changed) {
      status = c.collect ? CollectCargo(changed, c.fields, &reply) : EjectCargo(changed, c.fields, &reply);
      return status == 200;
    });
    EXPECT_EQ(status, c.status);
    const std::vector<StoredCargo> held = store.Snapshot().commanders[0].cargo;
    // Stops on a different number of lines, since the loop below reads the expected list at the
    // same index.
    ASSERT_EQ(held.size(), c.after.size());
    for (size_t i = 0; i < held.size(); ++i) {
      EXPECT_EQ(held[i].commodity, c.after[i].commodity) << i;
      EXPECT_EQ(held[i].qty, c.after[i].qty) << i;
      EXPECT_EQ(held[i].owner, c.after[i].owner) << i;
      EXPECT_EQ(held[i].value, c.after[i].value) << i;
    }
    if (c.status == 200) {
      // The expected text is built from the hold after the change, so the reply must show the new
      // state and not the one before it.
      EXPECT_EQ(reply, "<reply><inventory>" + CargoText(held) + "</inventory></reply>");
    }
  }
}

TEST(StandInMarket, TotalsBeyondTheWalletsRangeAreRefused) {
  StoreData data = SeedWithMarket();
  data.commanders[0].cargo = {{"Grain", 2, 42, 380}};
  // The sale brings in 190 and only 100 credits of room are left, so the balance would pass the
  // largest signed 64-bit value by 90.
  data.commanders[0].credits = INT64_MAX - 100;
  std::map<std::string, std::string> sale = {{"cmdrId", "42"},     {"marketId", "1"},    {"transactionType", "sell"},
                                             {"commodityId", "3"}, {"blackMarket", "0"}, {"stolen", "0"},
                                             {"unitPrice", "190"}, {"qty", "1"},         {"finalQty", "1"}};
  std::string reply;
  // TradeCommodity works directly on the data, with no store around it to hold back a change, so
  // the function itself must check the range before it touches the wallet or the hold.
  EXPECT_EQ(TradeCommodity(data, sale, &reply), 400);
  EXPECT_EQ(data.commanders[0].credits, INT64_MAX - 100);
  EXPECT_EQ(data.commanders[0].cargo[0].qty, 2u);

  data.commanders[0].credits = 0;
  // The index relies on Grain, commodity id 3, being the third entry of the market file. The
  // market's price and the request's price have to be the same, or the sale would be refused for
  // its price and not for its total.
  data.market[2].sellPrice = 0xFFFFFFFFll;
  data.commanders[0].cargo[0].qty = 0xFFFFFFFFu;
  sale["unitPrice"] = "4294967295";
  // 4294967295 units at 4294967295 come to 18446744065119617025, about twice what a signed 64-bit
  // number can hold. The wallet is at 0, so here the product itself is out of range and not the
  // sum with the balance.
  sale["qty"] = "4294967295";
  EXPECT_EQ(TradeCommodity(data, sale, &reply), 400);
  EXPECT_EQ(data.commanders[0].credits, 0);
  // Two units come to 8589934590, which is beyond 32 bits but well within 64. That it is accepted
  // shows that the refusal above was due to the total and not to the high price.
  sale["qty"] = "2";
  EXPECT_EQ(TradeCommodity(data, sale, &reply), 200) << "the same price for fewer units";
  EXPECT_EQ(data.commanders[0].credits, 2 * 0xFFFFFFFFll);
}

}  // namespace
}  // namespace standin_market_test

namespace standin_market_test {
namespace {

// Trade route data: the fixture's routes of the system asked for, paid from
// the wallet; a system without a file has none; a refused purchase changes
// nothing.
TEST(StandInMarket, TradeRouteDataIsSoldFromTheFixturesAndPaidFromTheWallet) {
  // The store holds the wallet and the fixtures folder holds the routes, so this server needs both
  // options set.
  Store store(SeedWithMarket());
  webapi_standin::StandIn::Options options;
  options.sessionFields = false;
  options.store = &store;
  options.fixtures = STANDIN_WEBAPI_FIXTURES;
  webapi_standin::StandIn server(options);
  const struct {
    const char* what;
    std::string query;
    int status;
    const char* replyHas;
  } cases[] = {
      {"Sol's data at no cost", "cmdrId=42&systemAddr=10477373803&cost=0&finalBalance=1000", 200,
       "<ToStarID>1310721204</ToStarID><name>Robotics</name>"},
      {"Sirius's data for 100", "cmdrId=42&systemAddr=1310721204&cost=100&finalBalance=900", 200,
       "<credits>900</credits><debt>0</debt></reply>"},
      {"a system without routes", "cmdrId=42&systemAddr=79196850539&cost=100&finalBalance=800", 200,
       "<reply><traderoutes/><credits>800</credits>"},
      {"more than the wallet holds", "cmdrId=42&systemAddr=1310721204&cost=801&finalBalance=-1", 400, ""},
      {"a negative cost", "cmdrId=42&systemAddr=1310721204&cost=-5&finalBalance=805", 400, ""},
      {"no final balance", "cmdrId=42&systemAddr=1310721204&cost=100", 400, ""},
      {"an address that is not a number", "cmdrId=42&systemAddr=../x&cost=0&finalBalance=800", 400, ""},
      {"an unknown commander", "cmdrId=41&systemAddr=1310721204&cost=0&finalBalance=0", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const httplib::Result result = MarketCall(server, "PUT", "starsystem/traderoutes?" + c.query);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    if (c.status == 200) {
      EXPECT_NE(result->body.find(c.replyHas), std::string::npos) << result->body;
    }
  }
  // Only the two purchases of 100 show in the wallet, so the five refusals took nothing.
  EXPECT_EQ(store.Snapshot().commanders[0].credits, 800);
}

}  // namespace
}  // namespace standin_market_test
