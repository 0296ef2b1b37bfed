// The rearm store over the live station world: weapon modules with a clip
// and store slots, a drone controller, and the market's drone price. The
// rows' figures (30 of 100 rounds at 12 a round against balances 500, 839
// and 840), an empty ship, a single purchase (clip first, then the slots in
// order, cut to the row's room), the refill of every module (drones left
// out), a refused spend, the drone row from the market's replies, a drone
// purchase and a failed one, and the selections that buy nothing.
#include "game/stationservices/ammo_store_interaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_control.h"
#include "tests/game/ship_modules/module_items.h"
#include "tests/game/stationservices/live_station_fixture.h"

namespace ammo_store_interaction_test {
namespace {

using namespace live_station_test;
using oWeb::test::WaitUntil;

constexpr const char* kSpendPath = "1.5/vantor/commander/spend";

std::string U32(uint32_t v) { return "<U32>" + std::to_string(v) + "</U32>"; }

// An item whose market data's first word is its value figure.
std::string Priced(const char* name, uint32_t value) {
  return items_test::Item(name, nullptr, {}, "<Null/><U32>0</U32><Block>" + U32(value) + "</Block>");
}

// Ammunition worth `value` a box of `rounds`.
std::string Ammunition(const char* name, uint32_t value, uint32_t rounds) {
  std::string record = "<Block>";
  for (uint32_t at = 0; at < ModuleItemLayout::kAmmunitionRecordBytes; at += 4) {
    record += U32(at == ModuleItemLayout::kAmmunitionRounds ? rounds : 0);
  }
  record += "</Block>";
  return Priced(name, value) + module_items_test::Fittable(name, {{ModuleItemLayout::kAmmunitionRecord, record}});
}

// A weapon module: its item and ammunition, a clip and store slots of
// {capacity, rounds}.
class TestWeapon final : public ComponentBase,
                         public IModule,
                         public IAmmoConsumer,
                         public IMagazine,
                         public IAmmoStore {
 public:
  TestWeapon(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IAmmoConsumer>(registry, this, clearing);
    RegisterInterface<IMagazine>(registry, this, clearing);
    RegisterInterface<IAmmoStore>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item; }
  ItemHandle GetAmmunition() const override { return ammunition; }
  void SetAmmunition(const ItemHandle& a) override { ammunition = a; }
  bool UsesAmmunition() const override { return usesAmmunition; }
  int32_t RoundsLoaded() const override { return loaded; }
  int32_t ClipSize() const override { return clip; }
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t rounds) override { loaded = rounds; }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(slots.size()); }
  uint32_t TakeRounds(uint32_t, uint32_t) override { return 0; }
  void AddRounds(uint32_t slot, uint32_t n) override {
    added.push_back(n);
    slots[slot].second = std::min(slots[slot].first, slots[slot].second + n);
  }
  ItemHandle GetAmmoItem(uint32_t) const override { return ammunition; }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t slot) const override { return slot < slots.size() ? slots[slot].second : 0; }
  uint32_t GetCapacity(uint32_t slot) const override { return slot < slots.size() ? slots[slot].first : 0; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t slot) override { slots[slot].second = 0; }
  void FillSlot(uint32_t slot) override { slots[slot].second = slots[slot].first; }
  uint32_t TotalRounds() const override {
    uint32_t total = 0;
    for (const auto& s : slots) total += s.second;
    return total;
  }

  ItemHandle item, ammunition;
  bool usesAmmunition = true;
  int32_t loaded = 0, clip = 0;
  std::vector<std::pair<uint32_t, uint32_t>> slots;
  std::vector<uint32_t> added;
};

class TestDroneBay final : public ComponentBase, public IDroneController {
 public:
  TestDroneBay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDroneController>(registry, this, clearing);
  }
  void DroneFinished(const GameObjectHandle&) override {}
  void ConfigureDrone(const GameObjectHandle&) override {}
  void SetupRemoteDrone(const GameObjectHandle&) override {}
};

class AmmoStoreTest : public LiveStationWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpWorld(items_test::Pack(Ammunition("Slugs", 1200, 100) + Ammunition("Shells", 500, 0) +
                                                        items_test::Item("Cannon", nullptr) +
                                                        items_test::Item("Launcher", nullptr) + Priced("Drones", 101)),
                                       AmmoStoreInteraction::kMovie, UIMethodLists::kStationServicesMenu));
    owner.Add<GenericParamTable>(&params_);
    type_ = std::make_unique<ActivityType<AmmoStoreInteraction>>(AmmoStoreInteraction::kClassName,
                                                                 StationInteraction::kPoolElements);
    const char byte = 0;
    for (const char* name : {"TestWeapon", "TestDroneBay"}) {
      modulePrototypes_.push_back(std::make_unique<ObjectPrototype>(name));
      ASSERT_TRUE(modulePrototypes_.back()->AddComponent(name, &byte, 1));
    }
  }
  void TearDown() override {
    Close();
    type_.reset();
    LiveStationWorld::TearDown();
    modulePrototypes_.clear();
  }
  void Close() {
    if (store_ == nullptr) return;
    store_->StopAll();
    store_->Destroy();
    store_ = nullptr;
    Step();
  }
  GameObjectHandle Fit(size_t prototype) {
    GameObjectHandle module = factory_->CreateFromPrototype(*modulePrototypes_[prototype], true, GameObjectHandle());
    GameObject::FromHandle(module)->GoLive();
    for (int i = 0; i < 20 && !module.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(module.IsLive());
    shipPart_->modules.push_back(module);
    return module;
  }
  // A weapon firing `ammunition` from a clip of `clip` holding `loaded`
  // and the store slots.
  TestWeapon* Weapon(const char* item, const char* ammunition, int32_t clip, int32_t loaded,
                     std::vector<std::pair<uint32_t, uint32_t>> slots) {
    auto* weapon = static_cast<TestWeapon*>(Fit(0).GetInterface<IModule>());
    weapon->item = items->FindItem(item);
    weapon->ammunition = items->FindItem(ammunition);
    weapon->clip = clip;
    weapon->loaded = loaded;
    weapon->slots = std::move(slots);
    return weapon;
  }
  // The module of the worked example: 30 of 100 rounds of Slugs (12 a
  // round), the clip lacking 20.
  TestWeapon* Example() { return Weapon("Cannon", "Slugs", 30, 10, {{20, 20}, {50, 0}}); }
  void Open() {
    store_ = static_cast<AmmoStoreInteraction*>(type_->Create(&owner, data->Block(type_->ClassKey(), {}), 1));
    ASSERT_NE(store_, nullptr);
    ASSERT_TRUE(WaitReady(store_));
    store_->StartAll();
    Settle();
  }
  void Settle() {
    EXPECT_TRUE(WaitUntil([&] {
      Step();
      return !store_->HasPendingRequest();
    }));
    Step();
  }
  // The last "SetMunitionsData" sent.
  std::string Screen() {
    std::string last;
    for (const std::string& call : loader.log.TakeTrees()) {
      if (call.rfind("StationMenu.SetMunitionsData(", 0) == 0) last = call;
    }
    return last;
  }
  void Single(int32_t row, int32_t rounds) {
    UIRef<UIValueArray> arguments = UIValueArray::Create();
    arguments->Append(UIValue::MakeInt(row));
    arguments->Append(UIValue::MakeInt(rounds));
    Event(store_->Movie(), "OnSelectResupplySingle", arguments);
  }
  void Reply(const char* path, const std::string& body) {
    webapi_standin::ScriptedReply reply;
    reply.body = body;
    server_->Script(path, reply);
  }
  static std::string Drones(const std::string& fields) {
    return "<reply><commodities><commodity><name>Gold</name><buyPrice>9</buyPrice><sellPrice>8</sellPrice><id>5</id>"
           "</commodity><commodity><name>drONES</name>" +
           fields + "</commodity></commodities></reply>";
  }

  GenericParamTable params_;
  std::vector<std::unique_ptr<ObjectPrototype>> modulePrototypes_;
  ComponentType<TestWeapon> weaponType_{"TestWeapon", 4};
  ComponentType<TestDroneBay> droneBayType_{"TestDroneBay", 2};
  std::unique_ptr<ActivityType<AmmoStoreInteraction>> type_;
  AmmoStoreInteraction* store_ = nullptr;
};

// 30 of 100 rounds at ceil(1200 / 100) = 12 a round: 70 purchasable, the
// refill 840; the balance reaches 30 + min(70, balance / 12).
TEST_F(AmmoStoreTest, RowsShowTheRoundsThePriceAndHowFarTheBalanceReaches) {
  Example();
  const struct {
    int64_t credits;
    uint32_t affordable;
    bool selectable;
  } cases[] = {{500, 71, false}, {839, 99, false}, {840, 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.credits);
    commander_->credits = c.credits;
    Open();
    EXPECT_EQ(Screen(),
              "StationMenu.SetMunitionsData({items: [{id: 0, label: \"$Cannon_name;\", ammoCurrent: 30u, "
              "ammoMax: 100u, unitCost: 12, maxPurchasable: 70u, maxAffordable: " +
                  std::to_string(c.affordable) + "u, isDrone: false}], resupplyAllSelectable: " +
                  (c.selectable ? "true" : "false") + ", resupplyAllCost: \"$PRICE:#value=840;\"})");
    const std::vector<std::string> opened = Take();
    EXPECT_TRUE(Has(opened, "StationMenu.SwitchPanel(1)"));
    EXPECT_TRUE(
        Has(opened, "StationMenu.SetCredits($STATION_SERVICES_BALANCE:#ammount=" + std::to_string(c.credits) + ";)"));
    Close();
  }
  EXPECT_EQ(sounds_.events.front(), "voice 1 open");
  EXPECT_EQ(sounds_.events.back(), "voice 1 closed");
}

// No ammunition module (one that takes none, and a round count of 0 that
// prices a round at the box): an empty list, the refill not selectable.
TEST_F(AmmoStoreTest, AShipWithoutAmmunitionModulesShowsAnEmptyList) {
  Weapon("Cannon", "Slugs", 30, 0, {})->usesAmmunition = false;
  Open();
  EXPECT_EQ(Screen(),
            "StationMenu.SetMunitionsData({items: [], resupplyAllSelectable: false, resupplyAllCost: "
            "\"$PRICE:#value=0;\"})");
  Close();
  Weapon("Launcher", "Shells", 2, 1, {});
  Open();
  EXPECT_NE(Screen().find("label: \"$Launcher_name;\", ammoCurrent: 1u, ammoMax: 2u, unitCost: 500,"),
            std::string::npos);
}

// 50 rounds: 20 into the clip, none into the full first slot, 30 into the
// second, charged 600 on the reply; 200 rounds are cut to the 70 that fit.
TEST_F(AmmoStoreTest, ASinglePurchaseLoadsTheClipThenTheSlotsOnTheReply) {
  const struct {
    int32_t asked;
    int64_t charged;
    int32_t clip;
    std::vector<uint32_t> added;
    uint32_t second;
  } cases[] = {{50, 600, 30, {30}, 30}, {200, 840, 30, {50}, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    commander_->credits = 1000;
    commander_->changes.clear();
    sounds_.events.clear();
    params_.Remove("AmmoPurchased");
    TestWeapon* weapon = Example();
    Open();
    Reply(kSpendPath, "<reply/>");
    store_->ResupplySingle(0, c.asked);
    EXPECT_EQ(weapon->loaded, 10) << "nothing before the reply";
    Settle();
    const auto spends = Sent(kSpendPath);
    ASSERT_FALSE(spends.empty());
    EXPECT_EQ(spends.back().query.rfind("cmdrId=42&credits=" + std::to_string(1000 - c.charged) +
                                            "&spend=" + std::to_string(c.charged) + "&type=ammo",
                                        0),
              0u)
        << spends.back().query;
    EXPECT_EQ(weapon->loaded, c.clip);
    EXPECT_EQ(weapon->added, c.added);
    EXPECT_EQ(weapon->slots[1].second, c.second);
    EXPECT_EQ(commander_->changes, (std::vector<int64_t>{-c.charged}));
    EXPECT_TRUE(Has(sounds_.events, "rearm done 2"));
    ASSERT_NE(params_.GetOrInsertBool("AmmoPurchased"), nullptr);
    EXPECT_TRUE(*params_.GetOrInsertBool("AmmoPurchased"));
    // The rows are rebuilt from the ship as it is now.
    EXPECT_NE(Screen().find("ammoCurrent: " + std::to_string(30 + c.charged / 12) + "u"), std::string::npos);
    Close();
    shipPart_->modules.clear();
  }
}

// The refill of every module charges the weapon rows alone and fills every
// slot and clip; a refused spend sends the machine to "AmmoStoreError"
// and loads nothing.
TEST_F(AmmoStoreTest, RefillingEverythingChargesTheWeaponRowsOnly) {
  TestWeapon* first = Example();
  TestWeapon* second = Weapon("Launcher", "Slugs", 4, 0, {{6, 6}});
  Fit(1);
  Reply(kListPath, Drones("<buyPrice>101</buyPrice><sellPrice>90</sellPrice><id>7</id>"));
  Open();
  EXPECT_NE(Screen().find("resupplyAllCost: \"$PRICE:#value=888;\""), std::string::npos);

  server_->ScriptOnce(kSpendPath, 404);
  Event(store_->Movie(), "OnSelectResupplyAll", nullptr);
  Settle();
  EXPECT_EQ(machine.named, (std::vector<std::string>{"AmmoStoreError"}));
  EXPECT_EQ(first->loaded, 10);
  EXPECT_TRUE(commander_->changes.empty());

  Reply(kSpendPath, "<reply><credits>100</credits></reply>");
  Event(store_->Movie(), "OnSelectResupplyAll", nullptr);
  Settle();
  EXPECT_EQ(Sent(kSpendPath).back().query.rfind("cmdrId=42&credits=112&spend=888&type=ammo", 0), 0u);
  EXPECT_EQ(first->loaded, 30);
  EXPECT_EQ(first->slots, (std::vector<std::pair<uint32_t, uint32_t>>{{20, 20}, {50, 50}}));
  EXPECT_EQ(second->loaded, 4);
  EXPECT_EQ(commander_->credits, 100) << "the reply's credits win";
  EXPECT_TRUE(Has(sounds_.events, "rearm done 1"));
}

// The drone row comes from the market's "Drones" (any case) with a buy
// price: its id is taken only from a child that also has "sellPrice" and
// "id"; a failed list or no priced child leaves the row out.
TEST_F(AmmoStoreTest, TheDroneRowNeedsTheMarketsPrice) {
  Fit(1);
  shipPart_->hold.Add("drones", player_);
  shipPart_->hold.Add("Drones", player_);
  const struct {
    const char* name;
    int status;
    std::string reply;
    bool row;
    uint64_t id;
  } cases[] = {
      {"complete", 200, Drones("<buyPrice>101</buyPrice><sellPrice>90</sellPrice><id>7</id>"), true, 7},
      {"no id", 200, Drones("<buyPrice>101</buyPrice><sellPrice>90</sellPrice>"), true, AmmoStoreInteraction::kUnknown},
      {"no buy price", 200, Drones("<sellPrice>90</sellPrice><id>7</id>"), false, AmmoStoreInteraction::kUnknown},
      {"failed", 500, "", false, AmmoStoreInteraction::kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    webapi_standin::ScriptedReply reply;
    reply.status = c.status;
    reply.body = c.reply;
    server_->Script(kListPath, reply);
    Open();
    const auto lists = Sent(kListPath);
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back().query.rfind("marketId=" + std::to_string(station_.GetId()) + "&cmdrId=42&", 0), 0u);
    const std::string screen = Screen();
    if (c.row) {
      // 2 held, 14 free; 1000 / 101 = 9 more affordable.
      EXPECT_EQ(screen,
                "StationMenu.SetMunitionsData({items: [{id: 0, label: \"$int_dronecontrol_resourcesiphon_name;\", "
                "ammoCurrent: 2u, ammoMax: 16u, unitCost: 101, maxPurchasable: 14u, maxAffordable: 11u, isDrone: "
                "true}], resupplyAllSelectable: false, resupplyAllCost: \"$PRICE:#value=0;\"})");
    } else {
      EXPECT_EQ(screen.find("isDrone"), std::string::npos) << screen;
    }
    EXPECT_EQ(store_->DroneCommodityId(), c.id);
    EXPECT_TRUE(Has(Take(), "StationMenu.SetWaitState(false)"));
    Close();
  }
}

// Drones are bought with the market trade (final amount: bought + held)
// and added to the hold on the reply; a failed trade is reported and
// changes nothing.
TEST_F(AmmoStoreTest, DronesAreBoughtThroughTheMarket) {
  Fit(1);
  shipPart_->hold.Add("Drones", player_);
  Reply(kListPath, Drones("<buyPrice>101</buyPrice><sellPrice>90</sellPrice><id>7</id>"));
  Open();

  // A server failure, after the transport's retries.
  for (int i = 0; i < 3; ++i) server_->ScriptOnce(kTradePath, 503);
  Single(0, 3);
  Settle();
  EXPECT_EQ(flow_.reports, (std::vector<std::string>{"AmmoStore (5)"}));
  EXPECT_EQ(shipPart_->hold.Count("Drones", true), 1);
  EXPECT_TRUE(commander_->changes.empty());

  Reply(kTradePath, "<reply/>");
  Single(0, 3);
  Settle();
  const auto trades = Sent(kTradePath);
  ASSERT_FALSE(trades.empty());
  EXPECT_EQ(trades.back().query.rfind("cmdrId=42&marketId=" + std::to_string(station_.GetId()) +
                                          "&transactionType=buy&commodityId=7&blackMarket=0&stolen=0&unitPrice=101"
                                          "&qty=3&finalQty=4&",
                                      0),
            0u)
      << trades.back().query;
  EXPECT_EQ(shipPart_->hold.Count("Drones", true), 4);
  EXPECT_EQ(commander_->changes, (std::vector<int64_t>{-303}));
  EXPECT_TRUE(Sent(kSpendPath).empty());
  EXPECT_NE(Screen().find("ammoCurrent: 4u"), std::string::npos);
}

// A row the screen was not sent, no rounds, negative rounds and a second
// purchase while one is pending buy nothing.
TEST_F(AmmoStoreTest, SelectionsTheScreenCannotMeanBuyNothing) {
  Example();
  Open();
  for (const auto& [row, rounds] : std::vector<std::pair<int32_t, int32_t>>{{1, 5}, {-1, 5}, {0, 0}, {0, -5}}) {
    Single(row, rounds);
  }
  EXPECT_FALSE(store_->HasPendingRequest());
  EXPECT_TRUE(Sent(kSpendPath).empty());

  webapi_standin::ScriptedReply slow;
  slow.body = "<reply/>";
  slow.delayMs = 200;
  server_->Script(kSpendPath, slow);
  store_->ResupplySingle(0, 5);
  store_->ResupplySingle(0, 7);
  store_->ResupplyAll();
  Settle();
  const auto spends = Sent(kSpendPath);
  ASSERT_EQ(spends.size(), 1u);
  EXPECT_NE(spends[0].query.find("&spend=60&"), std::string::npos) << spends[0].query;
}

}  // namespace
}  // namespace ammo_store_interaction_test
