// The survey data trade around Sol in the stand-in galaxy, against the
// stand-in web API (scripted replies): the candidate walk, the price and
// sale lists, the transactions, paging and failures.
#include "game/galaxyserver/survey_data_trade.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/model/sector_star.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_request_cache.h"
#include "game/interfaces/survey_data.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/galaxyserver/standin_galaxy_cells.h"
#include "tests/support/wait_until.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace survey_trade_test {
namespace {

// The walk starts from kSol, and kMarket is the station the host reports as docked. The expected
// queries below spell the market out as 3228342528, so a new value has to be changed there too.
constexpr uint64_t kSol = 10477373803ull;
constexpr uint64_t kMarket = 3228342528ull;

// Answers no to every question and leaves the out pointers untouched. Only requests for system
// info leave a trace.
class RecordingSurvey final : public ISurveyData {
 public:
  bool GetCompleteSystem(uint64_t, const SurveySystemRecord**) override { return false; }
  bool GetBodyRecord(uint64_t, const SurveyBodyRecord**) override { return false; }
  bool HasSurveyPresence(uint64_t, bool*) override { return false; }
  bool IsSystemListed(uint64_t) override { return false; }
  bool IsScannableKind(uint32_t) const override { return false; }
  bool CanHoldBit(uint32_t, int32_t) const override { return false; }
  void RecordBit(uint64_t, int32_t) override {}
  void RecordBits(uint64_t, const std::vector<uint64_t>&, const std::vector<int32_t>&) override {}
  void RequestSystemInfo(uint64_t system) override { asked.push_back(system); }
  void RequestBodyInfo(uint64_t) override {}
  void OnLocationEntered(const GameObjectHandle&) override {}
  // In call order, with repeats kept, so a test can check both which systems were asked for and
  // how often.
  std::vector<uint64_t> asked;
};

// The fixture is itself the trade's host: SurveyDataTrade gets a pointer to it, and the host
// methods below feed it data and record what it hands back.
class SurveyDataTradeTest : public ::testing::Test, public SurveyTradeHost {
 protected:
  static void SetUpTestSuite() { galaxyserver_test::StandInGalaxyCells::StartWorld(); }
  static void TearDownTestSuite() { galaxyserver_test::StandInGalaxyCells::StopWorld(); }

  void SetUp() override {
    // A fatal failure inside Make would only leave Make. This macro makes SetUp stop as well,
    // before galaxy_.requests is dereferenced.
    ASSERT_NO_FATAL_FAILURE(galaxy_.Make());
    access_ = std::make_unique<SystemAccess>(*galaxy_.requests, galaxyserver_test::StandInGalaxyCells::World()->stars,
                                             nullptr, std::vector<int32_t>{}, std::vector<int32_t>{});
    access_->SetReady(true);

    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    // The server comes before the connection, which needs its port number.
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    client_ = std::make_unique<oWeb::HttpClient>();
    // The connection takes the login's address and the login then needs the connection, so login_
    // can be completed only after this line.
    connection_ = new oWeb::WebApiConnection(client_->Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    // The fixture's own reference, given back by the Release in TearDown.
    connection_->AddRef();
    login_.connection = connection_;
    // Made last, when everything the host methods return is in place.
    trade_ = std::make_unique<SurveyDataTrade>(this);
  }

  // Takes things down from user to used: the trade calls back into this fixture and goes first,
  // and the system access works on the galaxy's request cache, so it goes before the galaxy.
  void TearDown() override {
    trade_.reset();
    // The client's connections close before the server stops.
    if (connection_ != nullptr) connection_->Release();
    connection_ = nullptr;
    client_.reset();
    server_.reset();
    access_.reset();
    galaxy_.Reset();
  }

  // SurveyTradeHost.
  WebRequestContext RequestContext() override {
    WebRequestContext context;
    context.login = &login_;
    return context;
  }
  // The start of each query; the tests look for it at position 0.
  oStringA CommanderPrefix() override { return oStringA("cmdrId=42"); }
  SystemAccess* Access() override { return access_.get(); }
  // Normally only Sol has survey data and the other systems return null. With allSurveyed_ set,
  // every system counts as surveyed and the walk finds no candidate.
  const SystemMetaData* FindMetaData(uint64_t system) override {
    if (allSurveyed_) return &surveyed_;
    return system == kSol ? &surveyed_ : nullptr;
  }
  uint64_t DockedStationId() override { return kMarket; }
  ISurveyData* SurveyClient() override { return &survey_; }
  // Kept as category and status, for example "SurveyBuy 403".
  void ReportWebError(const char* category, uint32_t status) override {
    reports_.push_back(std::string(category) + " " + std::to_string(status));
  }
  // Kept as cost and then the unchanged reply text. The cost is negative for money spent, as in
  // "-1200 <reply>...".
  void ApplyPurchase(const oStringA& replyText, int64_t cost) override {
    purchases_.push_back(std::to_string(cost) + " " + replyText.Text());
  }
  // Kept as credits, debt and value, for example "5900 12 900".
  void ApplySale(int64_t credits, int64_t debt, int64_t value) override {
    sales_.push_back(std::to_string(credits) + " " + std::to_string(debt) + " " + std::to_string(value));
  }

  // Updates until the trade is no longer busy.
  bool UpdateUntilSettled() {
    // The trade moves on only through Update, so the wait has to call it. Any state but kBusy ends
    // the wait, kFailed included, so true does not mean success and callers check the state
    // themselves. When no request is running it ends after one update.
    return test_support::WaitUntil([&] {
      trade_->Update();
      return trade_->GetState() != SurveyDataTrade::kBusy;
    });
  }
  // Matches the exact path and keeps the server's order. The server remembers requests for the
  // whole test, so counts add up and callers compare with a count taken before.
  std::vector<webapi_standin::RecordedRequest> Sent(const std::string& path) {
    std::vector<webapi_standin::RecordedRequest> out;
    for (const auto& request : server_->Requests()) {
      if (request.path == path) out.push_back(request);
    }
    return out;
  }
  // One system with two items, the second without a body address. The total is independent of the
  // single system listed, so a short reply can stand for many pages. The address 36028797018964968
  // is (1 << 55) + 1000, which does not contain the system passed in: the parser must file a body
  // under the element it is nested in.
  static std::string SaleList(int32_t total, uint64_t system) {
    return "<reply><totalResults>" + std::to_string(total) + "</totalResults><scanlist><starSystem><systemAddr>" +
           std::to_string(system) +
           "</systemAddr><value>900</value><bodies><item><bodyAddr>36028797018964968</bodyAddr><scanValue>40"
           "</scanValue><bitmask>3</bitmask></item><item><scanValue>1</scanValue></item></bodies></starSystem>"
           "</scanlist></reply>";
  }

  galaxyserver_test::StandInGalaxyCells galaxy_;
  std::unique_ptr<SystemAccess> access_;
  SystemMetaData surveyed_ = [] {
    SystemMetaData meta;
    // The state that makes a system fully surveyed for the trade, so it is left out of the
    // candidates.
    meta.surveyState = 2;
    return meta;
  }();
  bool allSurveyed_ = false;
  RecordingSurvey survey_;
  std::vector<std::string> reports_, purchases_, sales_;
  oWeb::test::FakeLogin login_;
  std::unique_ptr<oWeb::HttpClient> client_;
  // A counted object, held through the reference taken in SetUp, hence a plain pointer.
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<webapi_standin::StandIn> server_;
  std::unique_ptr<SurveyDataTrade> trade_;
};

TEST_F(SurveyDataTradeTest, BuyingWalksTheSystemsAroundTheStationAndBuysOne) {
  trade_->OpenBuy(kSol);
  // OpenBuy only starts the walk; the updates below carry it out.
  EXPECT_EQ(trade_->GetState(), SurveyDataTrade::kBusy);
  EXPECT_EQ(trade_->MarketId(), kMarket);
  // Waits for the walk alone, not for the whole trade, so the candidates are checked before the
  // price list is looked at.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    trade_->Update();
    return !trade_->IsWalking();
  }));
  // A copy, because it is compared with the result of a second walk further down.
  const std::vector<uint64_t> candidates = trade_->Candidates();
  // Two are needed: the test buys the first one with a price and the second one without.
  ASSERT_GE(candidates.size(), 2u) << "the stand-in galaxy has stars within 20 ly of Sol";
  EXPECT_FALSE(trade_->IsCandidate(kSol)) << "fully surveyed";
  const SystemRequestRef sol = access_->GetSystem(SystemAddress(kSol));
  std::string joined;
  for (const uint64_t system : candidates) {
    const SystemRequestRef other = access_->GetSystem(SystemAddress(system));
    const oVector4 d = other.GetPosition() - sol.GetPosition();
    // Compares squares to avoid the root: 20 ly squared is 400.
    EXPECT_LE(d.x() * d.x() + d.y() * d.y() + d.z() * d.z(), 400.0f) << system;
    EXPECT_FALSE(other->Star() != nullptr && other->Star()->HasPrimary()) << system << " is a companion";
    // Builds the expected request body, the addresses in candidate order with commas between them,
    // such as "11,22".
    joined += (joined.empty() ? "" : ",") + std::to_string(system);
  }

  // The list request went out as the walk ended; the stand-in's survey
  // store offers none of them.
  ASSERT_TRUE(UpdateUntilSettled());
  const std::map<uint64_t, int64_t>* none = nullptr;
  // An empty list is a valid answer and ends in kDone, unlike a reply that does not parse.
  ASSERT_EQ(trade_->GetPriceList(&none), SurveyDataTrade::kDone);
  EXPECT_TRUE(none->empty());

  // Again with the prices: the same system twice keeps its first price;
  // an item without an address is skipped.
  const std::string first = std::to_string(candidates[0]);
  server_->Script(SurveyDataTrade::kPriceListPath, {200, "<reply><pricelist><item><systemAddr>" + first +
                                                             "</systemAddr><price>1200</price></item>"
                                                             "<item><systemAddr>" +
                                                             first +
                                                             "</systemAddr><price>5</price></item>"
                                                             "<item><price>7</price></item></pricelist></reply>"});
  trade_->OpenBuy(kSol);
  ASSERT_TRUE(UpdateUntilSettled());
  EXPECT_EQ(trade_->Candidates(), candidates) << "the same walk";
  const auto list = Sent(SurveyDataTrade::kPriceListPath);
  // The first request came from the first OpenBuy, so the second entry is the one to check.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].method, "POST");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the query open.
  EXPECT_EQ(list[1].query.rfind("cmdrId=42&marketId=3228342528", 0), 0u) << list[1].query;
  EXPECT_EQ(list[1].body, joined);
  const std::map<uint64_t, int64_t>* prices = nullptr;
  ASSERT_EQ(trade_->GetPriceList(&prices), SurveyDataTrade::kDone);
  EXPECT_EQ(*prices, (std::map<uint64_t, int64_t>{{candidates[0], 1200}}));

  // The first item has body address 0 and must be passed over. The second puts body number 4 above
  // bit 55 and the system in the low bits, so cutting off the high part gives candidates[0] again,
  // the system that the survey client is asked about.
  const std::string bought = "<reply><newData><item><bodyAddr>0</bodyAddr></item><item><bodyAddr>" +
                             std::to_string((uint64_t{4} << 55) | candidates[0]) +
                             "</bodyAddr></item></newData><credits>8800</credits></reply>";
  server_->Script(SurveyDataTrade::kBuyPath, {200, bought});
  trade_->Buy(candidates[0]);
  ASSERT_TRUE(UpdateUntilSettled());
  const auto buys = Sent(SurveyDataTrade::kBuyPath);
  ASSERT_EQ(buys.size(), 1u);
  EXPECT_EQ(buys[0].method, "PUT");
  EXPECT_EQ(buys[0].query.rfind("cmdrId=42&marketId=3228342528&systemAddr=" + first, 0), 0u) << buys[0].query;
  // The purchase sends the same candidate list as the price request did.
  EXPECT_EQ(buys[0].body, joined);
  const SurveyPurchaseResult* result = nullptr;
  ASSERT_EQ(trade_->GetPurchaseResult(&result), SurveyDataTrade::kDone);
  // The cost is the listed price with its sign turned, 1200 to -1200, while the credits are taken
  // from the reply.
  EXPECT_EQ(result->cost, -1200);
  EXPECT_EQ(result->credits, 8800);
  EXPECT_EQ(survey_.asked, std::vector<uint64_t>{candidates[0]}) << "the first nonzero body's system";
  EXPECT_EQ(purchases_, std::vector<std::string>{"-1200 " + bought});
  // A purchase empties the price list, so the next Buy finds no price and reports a cost of 0.
  ASSERT_EQ(trade_->GetPriceList(&prices), SurveyDataTrade::kDone);
  EXPECT_TRUE(prices->empty());

  // Without a nonzero body the credits still arrive; no survey info.
  server_->Script(SurveyDataTrade::kBuyPath, {200, "<reply><newData/><credits>10</credits></reply>"});
  trade_->Buy(candidates[1]);
  ASSERT_TRUE(UpdateUntilSettled());
  ASSERT_EQ(trade_->GetPurchaseResult(&result), SurveyDataTrade::kDone);
  EXPECT_EQ(result->cost, 0) << "no price";
  EXPECT_EQ(result->credits, 10);
  // Still the one request from the first purchase.
  EXPECT_EQ(survey_.asked.size(), 1u);

  server_->Script(SurveyDataTrade::kBuyPath, {403, ""});
  trade_->Buy(candidates[1]);
  ASSERT_TRUE(UpdateUntilSettled());
  EXPECT_EQ(trade_->GetState(), SurveyDataTrade::kFailed);
  EXPECT_EQ(reports_, std::vector<std::string>{"SurveyBuy 403"});
  // The two successful purchases only; the refused one is reported but never applied.
  EXPECT_EQ(purchases_.size(), 2u);
}

TEST_F(SurveyDataTradeTest, NoCandidatesSendAnEmptyListAndBadListsFail) {
  // The tags are left open, so the reply arrives with status 200 and still cannot be parsed.
  server_->Script(SurveyDataTrade::kPriceListPath, {200, "<reply><pricelist>"});
  struct Case {
    const char* name;
    bool allSurveyed;
    bool restricted;  // with no system open: the access test refuses all
  };
  // Two separate ways to end up without candidates. Both switches are set in each round, so the
  // second case does not inherit the first one's.
  for (const Case& c : {Case{"all surveyed", true, false}, Case{"all locked", false, true}}) {
    SCOPED_TRACE(c.name);
    allSurveyed_ = c.allSurveyed;
    access_->SetRestricted(c.restricted);
    const size_t before = Sent(SurveyDataTrade::kPriceListPath).size();
    trade_->OpenBuy(kSol);
    ASSERT_TRUE(UpdateUntilSettled());
    EXPECT_TRUE(trade_->Candidates().empty());
    const auto list = Sent(SurveyDataTrade::kPriceListPath);
    // An empty walk still sends exactly one request, with an empty body.
    ASSERT_EQ(list.size(), before + 1);
    EXPECT_EQ(list.back().body, "");
    const std::map<uint64_t, int64_t>* prices = nullptr;
    EXPECT_EQ(trade_->GetPriceList(&prices), SurveyDataTrade::kFailed) << "a reply that does not parse";
    // On failure the caller's pointer is left as it was.
    EXPECT_EQ(prices, nullptr);
  }
  EXPECT_TRUE(reports_.empty()) << "list failures are not reported";
}

TEST_F(SurveyDataTradeTest, SellingPagesThroughTheSaleListAndSellsOne) {
  allSurveyed_ = true;  // the walk ends at once
  // The same reply serves each page. Its total of 45 rows sets the limits for the paging below.
  server_->Script(SurveyDataTrade::kSaleListPath, {200, SaleList(45, 777)});
  trade_->OpenSell(kSol);
  ASSERT_TRUE(UpdateUntilSettled());
  ASSERT_EQ(trade_->GetState(), SurveyDataTrade::kDone);
  EXPECT_EQ(trade_->TotalRows(), 45);
  const std::map<uint64_t, SurveySaleEntry>* sales = nullptr;
  ASSERT_EQ(trade_->GetSaleList(&sales), SurveyDataTrade::kDone);
  ASSERT_EQ(sales->count(777), 1u);
  EXPECT_EQ(sales->at(777).value, 900);
  ASSERT_EQ(sales->at(777).bodies.size(), 1u) << "the item without an address is skipped";
  EXPECT_EQ(sales->at(777).bodies.at(36028797018964968ull).scanValue, 40);
  EXPECT_EQ(sales->at(777).bodies.at(36028797018964968ull).mask, 3);

  // Paging over 45 rows, 20 a page.
  struct Step {
    int32_t row;
    bool forward;
    int32_t answer;
    const char* sent;  // the "startrow" sent, or null
  };
  // Forward from 20 gives 40, which is below 45. Forward from 40 would give 60, past the end, so
  // the row stays and nothing is sent. Back from 0 stays at 0, and back from 40 gives 20.
  const Step steps[] = {{20, true, 40, "40"}, {40, true, 40, nullptr}, {0, false, 0, nullptr}, {40, false, 20, "20"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.row);
    const size_t before = Sent(SurveyDataTrade::kSaleListPath).size();
    EXPECT_EQ(trade_->StepPage(s.row, s.forward), s.answer);
    ASSERT_TRUE(UpdateUntilSettled());
    const auto sent = Sent(SurveyDataTrade::kSaleListPath);
    // The difference must be exactly one or zero, so a needless request fails as well as a missing
    // one.
    ASSERT_EQ(sent.size(), before + (s.sent != nullptr ? 1 : 0));
    if (s.sent != nullptr) {
      EXPECT_EQ(sent.back().fields.at("startrow"), s.sent);
      EXPECT_EQ(sent.back().fields.at("rows"), "20");
      EXPECT_EQ(sent.back().fields.at("marketId"), std::to_string(kMarket));
    }
  }
  // A next page exists while row + 20 is below the total: 40 is, 60 is not. A previous page needs
  // row - 20 to be at least 0, so 20 has one and 19 has none.
  EXPECT_TRUE(trade_->HasNextPage(20));
  EXPECT_FALSE(trade_->HasNextPage(40));
  EXPECT_TRUE(trade_->HasPreviousPage(20));
  EXPECT_FALSE(trade_->HasPreviousPage(19));
  // A row equal to the total is still accepted, and it is sent as given, not rounded to a page
  // start. Row 46 below is the first one refused.
  trade_->GotoRow(45);
  ASSERT_TRUE(UpdateUntilSettled());
  EXPECT_EQ(Sent(SurveyDataTrade::kSaleListPath).back().fields.at("startrow"), "45");
  // Taken before GotoRow(46) and compared only after the sale, so it shows that neither of them
  // fetches the list.
  const size_t before = Sent(SurveyDataTrade::kSaleListPath).size();
  trade_->GotoRow(46);
  EXPECT_EQ(trade_->GetState(), SurveyDataTrade::kDone) << "outside the rows: nothing";

  server_->Script(SurveyDataTrade::kSellPath,
                  {200, "<reply><credits>5900</credits><debt>12</debt><totalResults>44</totalResults></reply>"});
  // The reply names no value, so the 900 in the result has to come from the sale list loaded
  // earlier.
  trade_->Sell(777);
  ASSERT_TRUE(UpdateUntilSettled());
  EXPECT_EQ(Sent(SurveyDataTrade::kSaleListPath).size(), before);
  const auto sold = Sent(SurveyDataTrade::kSellPath);
  ASSERT_EQ(sold.size(), 1u);
  EXPECT_EQ(sold[0].query.rfind("cmdrId=42&systemAddr=777&marketId=3228342528", 0), 0u) << sold[0].query;
  const SurveySaleResult* result = nullptr;
  ASSERT_EQ(trade_->GetSaleResult(&result), SurveyDataTrade::kDone);
  EXPECT_EQ(result->value, 900);
  EXPECT_EQ(result->credits, 5900);
  EXPECT_EQ(result->debt, 12);
  // The new total comes from the sale's reply, 45 down to 44, without loading the list again.
  EXPECT_EQ(trade_->TotalRows(), 44);
  EXPECT_EQ(sales_, std::vector<std::string>{"5900 12 900"});
  ASSERT_EQ(trade_->GetSaleList(&sales), SurveyDataTrade::kDone);
  // The sold system is removed from the list already held.
  EXPECT_EQ(sales->count(777), 0u);

  server_->Script(SurveyDataTrade::kSellPath, {404, ""});
  // The system is no longer in the list, yet the request still goes out; the failure comes from
  // the server's 404.
  trade_->Sell(777);
  ASSERT_TRUE(UpdateUntilSettled());
  EXPECT_EQ(trade_->GetState(), SurveyDataTrade::kFailed);
  EXPECT_EQ(reports_, std::vector<std::string>{"SurveySell 404"});
}

}  // namespace
}  // namespace survey_trade_test
