// A trade embedded in a screen finds what it needs on the screen's owner:
// the commander's prefix, the station the player's ship is docked at as the
// market, the player's survey client and wallet, and the game flow's web
// error reporter; checked against the stand-in web API's survey store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/galaxyserver/survey_data_trade.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/survey_data.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/market_stats_stub.h"
#include "tests/support/wait_until.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace survey_trade_owner_test {
namespace {

using object_test::ObjectWorld;

constexpr uint64_t kSystem = 1000;

// These handles are globals because the components below are made from prototypes by type name, so
// a test cannot pass values to their constructors. SetUp fills them and TearDown clears them.
GameObjectHandle gShip;
GameObjectHandle gStation;
// One log shared by the wallet and the game flow, in call order. It outlives a single test, so
// SetUp empties it.
std::vector<std::string> gCalls;

// Stands on the player object. It supplies the commander id that the buy request must carry as
// "cmdrId" and leads on to the ship.
class TradeCharacter final : public ComponentBase, public IPlayerCharacter {
 public:
  TradeCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool HasCommanderId() const override { return true; }
  uint64_t GetCommanderId() const override { return 42; }
  GameObjectHandle GetCurrentShip() const override { return gShip; }
};

// Stands on the ship and reports it as landed at gStation, whose object id the trade must use as
// its market id.
class TradeDocking final : public ComponentBase, public IShipDocking {
 public:
  TradeDocking(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipDocking>(registry, this, clearing);
  }
  bool IsLanded() const override { return true; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  GameObjectHandle GetStation() const override { return gStation; }
};

// Stands on the player object and answers for two interfaces at once: the wallet, with
// MarketStatsStub filling in what is not overridden here, and the survey client. Calls that matter
// to the test are written to gCalls instead of changing a balance.
class TradeWallet final : public ComponentBase, public MarketStatsStub, public ISurveyData {
 public:
  TradeWallet(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IMarketStats>(registry, this, clearing);
    RegisterInterface<ISurveyData>(registry, this, clearing);
  }
  // Every amount is affordable, so this answer cannot hold back a purchase.
  bool CanAfford(uint64_t) const override { return true; }
  // Logs the amount, the expected value, the loans flag and then the whole reply text. The flag
  // prints as 0 or 1, so a call with zeros and no loans starts with "purchase 0 0 0 ".
  void ReadBalanceReplyOrAdd(const oStringA& reply, int64_t amount, int64_t expected, bool loans) override {
    gCalls.push_back("purchase " + std::to_string(amount) + " " + std::to_string(expected) + " " +
                     std::to_string(loans) + " " + reply.Text());
  }
  // Logs balance, debt, change and loans in that order, so "sale 0 0 200 0" means a change of 200
  // with balance and debt at zero and no loans.
  void ApplyCheckedBalance(int64_t balance, int64_t debt, int64_t change, bool loans) override {
    gCalls.push_back("sale " + std::to_string(balance) + " " + std::to_string(debt) + " " + std::to_string(change) +
                     " " + std::to_string(loans));
  }
  // ISurveyData: the trade only asks for survey info.
  bool GetCompleteSystem(uint64_t, const SurveySystemRecord**) override { return false; }
  bool GetBodyRecord(uint64_t, const SurveyBodyRecord**) override { return false; }
  bool HasSurveyPresence(uint64_t, bool*) override { return false; }
  bool IsSystemListed(uint64_t) override { return false; }
  bool IsScannableKind(uint32_t) const override { return false; }
  bool CanHoldBit(uint32_t, int32_t) const override { return false; }
  void RecordBit(uint64_t, int32_t) override {}
  void RecordBits(uint64_t, const std::vector<uint64_t>&, const std::vector<int32_t>&) override {}
  // The only survey call that leaves a trace. The other overrides return false or do nothing.
  void RequestSystemInfo(uint64_t system) override { gCalls.push_back("survey info " + std::to_string(system)); }
  void RequestBodyInfo(uint64_t) override {}
  void OnLocationEntered(const GameObjectHandle&) override {}
};

// The screen the trade is embedded in.
class TradeScreen final : public ComponentBase {
 public:
  static constexpr const char* kInterfaceName = "TradeScreen";
  TradeScreen(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The class registers under its own type, which lets SetUp get the component pointer back from
  // the object through QueryInterface.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<TradeScreen>(registry, this, clearing);
  }
};

// The way from the global registry to the player object. SetUp registers it while the handle is
// still empty and fills in player later, which works because the getters read the field on each
// call.
struct Commander final : ICommanderDataService {
  uint32_t GetLocalUserId() const override { return 7; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return player; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {player}; }
  GameObjectHandle player;
};

struct Flow final : IMainGameFlow {
  bool KeepsStartPosition() const override { return false; }
  // Writes the request's name and the status to the log, as in "error SurveySell 400".
  void ReportWebError(const char* name, uint32_t status) override {
    gCalls.push_back(std::string("error ") + name + " " + std::to_string(status));
  }
};

class SurveyTradeOwnerTest : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    gCalls.clear();
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    // The server has to exist before the connection is made, since the connection needs its port.
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    client_ = std::make_unique<oWeb::HttpClient>();
    connection_ = new oWeb::WebApiConnection(client_->Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    // The fixture holds its own reference through a raw pointer, and TearDown gives it back with
    // Release.
    connection_->AddRef();
    login_.connection = connection_;
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commander_));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));

    // The station needs no components, as only its handle and object id are used.
    gStation = Make("Station", {});
    gShip = Make("Ship", {"TradeDocking"});
    // Character and wallet sit on the same object, so the trade can reach both through the one
    // handle the commander service returns.
    commander_.player = Make("Player", {"TradeCharacter", "TradeWallet"});
    const GameObjectHandle screen = Make("Screen", {"TradeScreen"});
    screen_ = static_cast<TradeScreen*>(GameObject::FromHandle(screen)->QueryInterface(InterfaceIdFor<TradeScreen>()));
    // A fatal failure here skips the test body, but googletest still runs TearDown, so the cleanup
    // must cope with a partly finished SetUp.
    ASSERT_NE(screen_, nullptr);
  }
  // The handles are dropped before the world that holds their objects is torn down.
  void TearDown() override {
    gShip = GameObjectHandle();
    gStation = GameObjectHandle();
    commander_.player = GameObjectHandle();
    ObjectWorld::TearDown();
    // The client's connections close before the server stops.
    if (connection_ != nullptr) connection_->Release();
    connection_ = nullptr;
    // Reset by hand because the order matters: server_ is declared after client_, so plain member
    // destruction would end the server first.
    client_.reset();
    server_.reset();
  }

  // Builds an object from the named component types and returns only once it is live. The
  // prototype is kept in prototypes_, and the names must match those given to the ComponentType
  // members below.
  GameObjectHandle Make(const char* name, const std::vector<const char*>& components) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    const char byte = 0;
    for (const char* type : components) EXPECT_TRUE(prototypes_.back()->AddComponent(type, &byte, 1));
    const GameObjectHandle handle = Create(*prototypes_.back());
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // Drives the trade by calling Update until it leaves kBusy. A true result only means that it
  // stopped: kDone and kFailed both count, so a caller that cares must check the state as well.
  bool Settle(SurveyDataTrade& trade) {
    return test_support::WaitUntil([&] {
      trade.Update();
      return trade.GetState() != SurveyDataTrade::kBusy;
    });
  }

  // As fixture members these exist before SetUp names them in prototypes and last until after
  // TearDown.
  ComponentType<TradeCharacter> characterType_{"TradeCharacter", 1};
  ComponentType<TradeDocking> dockingType_{"TradeDocking", 1};
  ComponentType<TradeWallet> walletType_{"TradeWallet", 1};
  ComponentType<TradeScreen> screenType_{"TradeScreen", 1};
  Commander commander_;
  Flow flow_;
  oWeb::test::FakeLogin login_;
  std::unique_ptr<oWeb::HttpClient> client_;
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<webapi_standin::StandIn> server_;
  TradeScreen* screen_ = nullptr;
};

TEST_F(SurveyTradeOwnerTest, TheTradeReachesTheDockedStationTheSurveyClientAndTheWallet) {
  webapi_standin::SurveyOffer offer;
  // The body id keeps the system in its low bits and puts 2 at bit 55 and above, giving
  // 72057594037927936 + 1000 = 72057594037928936.
  offer.bodies = {{(uint64_t{2} << 55) | kSystem, 3}};
  offer.price = 250;
  server_->Survey().SetOffer(kSystem, offer);

  SurveyDataTrade trade(screen_);
  trade.OpenBuy(kSystem);
  // The market is known as soon as OpenBuy returns, before any reply has been waited for.
  EXPECT_EQ(trade.MarketId(), gStation.GetId());
  // Without this check the comparison above would also pass if both ids were zero.
  ASSERT_NE(trade.MarketId(), 0u);
  ASSERT_TRUE(Settle(trade)) << "no galaxy here: no candidates, the list at once";
  trade.Buy(kSystem);
  ASSERT_TRUE(Settle(trade));
  ASSERT_EQ(trade.GetState(), SurveyDataTrade::kDone);
  // The server records every request, so the loop picks out the buy. The flag makes the test fail
  // if none was sent, when the checks inside would simply not run.
  bool sawBuy = false;
  for (const auto& request : server_->Requests()) {
    if (request.path != SurveyDataTrade::kBuyPath) continue;
    sawBuy = true;
    EXPECT_EQ(request.fields.at("cmdrId"), "42");
    EXPECT_EQ(request.fields.at("marketId"), std::to_string(gStation.GetId()));
  }
  EXPECT_TRUE(sawBuy);
  // Fatal on purpose, because the next lines index into the log.
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0], "survey info 1000");
  // rfind with position 0 tests for a prefix, so the rest of the reply may vary. The amount is 0
  // although the offer says 250, because the trade's own list was empty.
  EXPECT_EQ(gCalls[1].rfind("purchase 0 0 0 <survey><newData>", 0), 0u) << gCalls[1] << " (no price was listed)";

  // The store now knows the system: it sells; then nothing is left, so
  // selling again is refused and reported.
  gCalls.clear();
  trade.OpenSell(kSystem);
  ASSERT_TRUE(Settle(trade));
  trade.Sell(kSystem);
  ASSERT_TRUE(Settle(trade));
  // Comparing the whole log also proves that the sale caused no second entry, such as an error or
  // another survey request.
  EXPECT_EQ(gCalls, std::vector<std::string>{"sale 0 0 200 0"});
  // Sold again without a new OpenSell, so the refusal comes from the server's store, which has
  // nothing left for this system.
  trade.Sell(kSystem);
  ASSERT_TRUE(Settle(trade));
  EXPECT_EQ(trade.GetState(), SurveyDataTrade::kFailed);
  EXPECT_EQ(gCalls.back(), "error SurveySell 400");
}

}  // namespace
}  // namespace survey_trade_owner_test
