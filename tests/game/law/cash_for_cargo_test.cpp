// The collection point over the live station world with scripted market
// replies: the commodity's id and fence price from the list, a sale of the
// unowned units of a ship within the radius (trade body, wallet, canister
// count, hold, message), ships it does not buy from (hostile to the owner,
// without a pilot, carrying none or only owned units), a failed sale that
// pays nothing and keeps the cargo, and a list without the commodity.
#include "game/law/reward_activities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/location_interface.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/physics/loose_octree_interface.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/game/stationservices/live_station_fixture.h"

namespace cash_for_cargo_test {
namespace {

using namespace live_station_test;
using oWeb::test::WaitUntil;

constexpr const char* kMarketListPath = "1.5/vantor/market/list";
constexpr const char* kMarketTradePath = "1.5/vantor/market/trade";

std::string Commodity(const char* name, int id, int sell, const char* fence) {
  return std::string("<c><name>") + name + "</name><legality></legality><fencePrice>" + fence +
         "</fencePrice><categoryname>Goods</categoryname><id>" + std::to_string(id) +
         "</id><buyPrice>120</buyPrice><sellPrice>" + std::to_string(sell) +
         "</sellPrice><meanPrice>90</meanPrice><stock>4</stock><stockBracket>2</stockBracket><demand>4</demand>"
         "<demandBracket>1</demandBracket><consumer>0</consumer><producer>0</producer><rare>0</rare></c>";
}

// A ship near the collection point: its pilot, its hold and its messages.
class CargoShip final : public ComponentBase, public IShipControl, public ICockpitMessages {
 public:
  CargoShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    RegisterInterface<ICargoContainer>(registry, &hold, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return true; }
  void ShowMessage(int32_t kind, const oStringA& text) override {
    messages.push_back(std::to_string(kind) + " " + text.Text());
  }
  TestHold hold;
  std::vector<std::string> messages;
};

// The collection point's place and scene index: the query's sphere and the
// items it finds.
class Point final : public ILocation, public ILooseOctree, public RecordingFactionMember {
 public:
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  int32_t GetInterfaceId() const override { return 0; }
  OctreeSceneItem* CreateItem(oVector4, oVector4, OctreeItemArgs&) override { return nullptr; }
  void QuerySphere(oVector4 centre, oVector4 radius, IOctreeSceneVisitor* visitor) override {
    queries.push_back(std::to_string(static_cast<int>(centre.x())) + " r" +
                      std::to_string(static_cast<int>(radius.x())));
    for (OctreeSceneItem* item : found) visitor->Visit(item);
  }
  bool IsHostileTo(const GameObjectHandle& object) const override { return object == hostile; }

  std::vector<std::string> queries;
  std::vector<OctreeSceneItem*> found;
  GameObjectHandle hostile;
};

class CashForCargoTest : public LiveStationWorld {
 protected:
  void SetUp() override {
    std::string pack;
    for (const char* name : {"Gold", "Grain"}) {
      pack += items_test::Item(name, nullptr, {}, "<Null/><U32>0</U32><Block><U32>100</U32></Block>");
    }
    ASSERT_NO_FATAL_FAILURE(SetUpWorld(items_test::Pack(pack), "StationMenu", UIMethodLists::kStationServicesMenu));
    Script(kMarketListPath, 200,
           "<reply><commodities>" + Commodity("Grain", 7, 8, "4") + Commodity("Gold", 5, 100, "60.7") +
               "</commodities></reply>");
    Script(kMarketTradePath, 200, "<reply><credits>1180</credits></reply>");
    owner.Add<ILocation>(&point_);
    owner.Add<ILooseOctree>(&point_);
    owner.Add<IFactionMember>(&point_);
    shipProto_ = std::make_unique<ObjectPrototype>("CargoShip");
    const char byte = 0;
    ASSERT_TRUE(shipProto_->AddComponent("CargoShip", &byte, 1));
    gold_ = oSymbol(oStringA("Gold"));
  }
  void TearDown() override {
    activity_.reset();
    for (auto& item : items_) item->handles[0] = GameObjectHandle();
    items_.clear();
    for (const GameObjectHandle& h : ships_) h.KillObject(0);
    for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
    ships_.clear();
    shipProto_.reset();
    LiveStationWorld::TearDown();
  }
  void Script(const char* path, int status, const std::string& body) {
    webapi_standin::ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    server_->Script(path, reply);
  }
  // A live ship piloted by the commander (or by nobody), found by the query.
  CargoShip* AddShip(bool piloted, GameObjectHandle* out = nullptr) {
    const GameObjectHandle handle = factory_->CreateFromPrototype(*shipProto_, true, GameObjectHandle());
    GameObject::FromHandle(handle)->GoLive();
    for (int i = 0; i < 20 && !handle.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(handle.IsLive());
    ships_.push_back(handle);
    auto* ship = static_cast<CargoShip*>(handle.GetInterface<IShipControl>());
    if (piloted) ship->pilot = player_;
    items_.push_back(std::make_unique<OctreeSceneItem>());
    items_.back()->handles[0] = handle;
    point_.found.push_back(items_.back().get());
    if (out != nullptr) *out = handle;
    return ship;
  }
  // Gold, 500 m, every 2 s, market 3; started, with the list read.
  void Start() {
    float radius = 500.0f, interval = 2.0f;
    uint32_t words[6] = {CashForCargoActivity::kClassKey, gold_.Handle(), 0, 0, 3, 0};
    std::memcpy(&words[2], &radius, 4);
    std::memcpy(&words[3], &interval, 4);
    std::memcpy(block_, words, sizeof words);
    activity_ = std::make_unique<CashForCargoActivity>(&owner, block_, 6);
    activity_->StartAll();
    ASSERT_TRUE(WaitUntil([&] {
      activity_->Update(0.0f);
      return !Sent(kMarketListPath).empty() && activity_->CommodityId() != CashForCargoActivity::kUnknownCommodity;
    }));
  }
  // Frames of 1 s until the sale has finished.
  void SellAndSettle() {
    activity_->Update(1.0f);
    activity_->Update(1.5f);
    ASSERT_TRUE(activity_->IsSelling());
    ASSERT_TRUE(WaitUntil([&] {
      activity_->Update(0.0f);
      return !activity_->IsSelling();
    }));
  }

  Point point_;
  oSymbol gold_;
  uint32_t block_[6] = {};
  std::unique_ptr<CashForCargoActivity> activity_;
  std::unique_ptr<ObjectPrototype> shipProto_;
  std::vector<std::unique_ptr<OctreeSceneItem>> items_;
  std::vector<GameObjectHandle> ships_;
  ComponentType<CargoShip> cargoShipType_{"CargoShip", 8};
};

// The list gives Gold's id 5 and its fence price 60; after the interval the
// sphere of 500 m round the point is searched and the three unowned Gold
// units are sold on the black market: 180 credits (the reply's balance
// wins), three canister rewards, the units gone, the message shown.
TEST_F(CashForCargoTest, UnownedUnitsWithinTheRadiusAreSoldAndThePilotIsPaid) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(activity_->CommodityId(), 5u);
  EXPECT_EQ(activity_->Price(), 60u);
  EXPECT_EQ(Sent(kMarketListPath)[0].query.rfind("marketId=3&cmdrId=42&", 0), 0u) << Sent(kMarketListPath)[0].query;
  CargoShip* ship = AddShip(true);
  for (int i = 0; i < 3; ++i) ship->hold.Add("Gold", GameObjectHandle());
  ship->hold.Add("Gold", player_);
  ship->hold.Add("Grain", GameObjectHandle());
  activity_->Update(1.0f);
  EXPECT_TRUE(point_.queries.empty());  // 1 s of 2
  ASSERT_NO_FATAL_FAILURE(SellAndSettle());
  EXPECT_EQ(point_.queries, std::vector<std::string>({"100 r500"}));
  const auto trades = Sent(kMarketTradePath);
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_NE(trades[0].query.find("marketId=3&transactionType=sell&commodityId=5&blackMarket=1&stolen=0&unitPrice=60"),
            std::string::npos)
      << trades[0].query;
  EXPECT_EQ(commander_->changes, std::vector<int64_t>({180}));
  EXPECT_EQ(commander_->credits, 1180);
  EXPECT_EQ(commander_->canisterRewards, 3);
  EXPECT_EQ(ship->hold.units.size(), 2u);
  EXPECT_EQ(ship->messages, std::vector<std::string>({"3 $INFO_earned_money_for_cargo:#amount=180:#quantity=3;"}));
  EXPECT_FALSE(activity_->RewardedShip().IsSet());
  EXPECT_EQ(activity_->Quantity(), 0u);
}

// Ships the point never buys from: hostile to it, without a pilot,
// carrying only owned units or none of the commodity.
TEST_F(CashForCargoTest, HostilePilotlessAndShipsWithoutUnownedUnitsSellNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  GameObjectHandle hostile;
  AddShip(true, &hostile)->hold.Add("Gold", GameObjectHandle());
  point_.hostile = hostile;
  AddShip(false)->hold.Add("Gold", GameObjectHandle());
  AddShip(true)->hold.Add("Gold", player_);
  AddShip(true)->hold.Add("Grain", GameObjectHandle());
  activity_->Update(2.5f);
  EXPECT_EQ(point_.queries.size(), 1u);
  EXPECT_FALSE(activity_->IsSelling());
  EXPECT_TRUE(Sent(kMarketTradePath).empty());
}

// A refused sale pays nothing and leaves the cargo; the ship and count stay
// until the next sale.
TEST_F(CashForCargoTest, AFailedSalePaysNothingAndKeepsTheCargo) {
  Script(kMarketTradePath, 404, "");
  ASSERT_NO_FATAL_FAILURE(Start());
  GameObjectHandle handle;
  CargoShip* ship = AddShip(true, &handle);
  ship->hold.Add("Gold", GameObjectHandle());
  ASSERT_NO_FATAL_FAILURE(SellAndSettle());
  EXPECT_TRUE(commander_->changes.empty());
  EXPECT_EQ(ship->hold.units.size(), 1u);
  EXPECT_TRUE(ship->messages.empty());
  EXPECT_TRUE(activity_->RewardedShip() == handle);
  EXPECT_EQ(activity_->Quantity(), 1u);
}

// The reward filter counts the commodity's unowned units, its name in any
// case, and nothing owned or of another commodity.
TEST_F(CashForCargoTest, TheRewardFilterAcceptsTheCommoditysUnownedUnitsInAnyCase) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const struct {
    const char* name;
    bool owned;
    bool accepted;
  } cases[] = {
      {"Gold", false, true},   {"gOLD", false, true},   {"Gold", true, false},
      {"Grain", false, false}, {"Gold ", false, false},
  };
  const CargoRewardFilter filter(*activity_);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.owned ? ", owned" : ""));
    CargoEntry entry;
    entry.line.commodityName = oStringA(c.name);
    if (c.owned) entry.ownerObject = player_;
    EXPECT_EQ(filter.Accept(entry), c.accepted);
  }
}

// A sale the market refused leaves its ship pending until the next ship
// is rewarded: then the pending sale is that ship and its count.
TEST_F(CashForCargoTest, ASecondRewardedShipReplacesThePendingSale) {
  Script(kMarketTradePath, 404, "");
  ASSERT_NO_FATAL_FAILURE(Start());
  GameObjectHandle first, second;
  AddShip(true, &first)->hold.Add("Gold", GameObjectHandle());
  ASSERT_NO_FATAL_FAILURE(SellAndSettle());
  EXPECT_TRUE(activity_->RewardedShip() == first);
  point_.found.clear();
  CargoShip* ship = AddShip(true, &second);
  ship->hold.Add("Gold", GameObjectHandle());
  ship->hold.Add("gold", GameObjectHandle());
  ASSERT_NO_FATAL_FAILURE(SellAndSettle());
  EXPECT_TRUE(activity_->RewardedShip() == second);
  EXPECT_EQ(activity_->Quantity(), 2u);
  const auto trades = Sent(kMarketTradePath);
  ASSERT_FALSE(trades.empty());
  EXPECT_NE(trades.back().query.find("&qty=2"), std::string::npos) << trades.back().query;
}

// A list without the commodity leaves its id unknown: no search, no sale.
TEST_F(CashForCargoTest, AListWithoutTheCommodityCollectsNothing) {
  Script(kMarketListPath, 200, "<reply><commodities>" + Commodity("Grain", 7, 8, "4") + "</commodities></reply>");
  float radius = 500.0f, interval = 2.0f;
  uint32_t words[6] = {CashForCargoActivity::kClassKey, gold_.Handle(), 0, 0, 3, 0};
  std::memcpy(&words[2], &radius, 4);
  std::memcpy(&words[3], &interval, 4);
  std::memcpy(block_, words, sizeof words);
  activity_ = std::make_unique<CashForCargoActivity>(&owner, block_, 6);
  activity_->StartAll();
  AddShip(true)->hold.Add("Gold", GameObjectHandle());
  ASSERT_TRUE(WaitUntil([&] {
    activity_->Update(0.0f);
    return !activity_->IsListing();
  }));
  activity_->Update(5.0f);
  EXPECT_EQ(activity_->CommodityId(), CashForCargoActivity::kUnknownCommodity);
  EXPECT_TRUE(point_.queries.empty());
}

}  // namespace
}  // namespace cash_for_cargo_test
