// The shipyard: the ship list reply (the flown ship left out, the slot
// counts, a slot size with no count skipped, ships the item database does
// not know), the options of each kind of ship with their lines and
// refusals, the comparison of figures and the rank requirement texts, and
// over the live station world the list request and the screen's ship list,
// a stored ship's sale, a purchase storing the flown ship, failed trades
// and denied options.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/input/control_bindings.h"
#include "game/commander/ship_record.h"
#include "game/stationservices/shipyard_interaction.h"
#include "game/stationservices/shipyard_ships.h"
#include "tests/game/stationservices/live_station_fixture.h"

namespace shipyard_test {
namespace {

using namespace live_station_test;

constexpr const char* kShipsListPath = "1.5/vantor/shipyard/ships/list";
constexpr const char* kShipsSellPath = "1.5/vantor/shipyard/ships/sell";
constexpr const char* kShipsBuyPath = "1.5/vantor/shipyard/ships/buy";

std::string Slot(const char* name, int type, int size, const char* module) {
  return std::string("<") + name + "><type>" + std::to_string(type) + "</type><maxsize>" + std::to_string(size) +
         "</maxsize><module><name>" + module + "</name></module></" + name + ">";
}

// Two ships on sale, one the commander may not buy, and three owned: the
// flown one (id 7), one stored here and one the item database lacks.
const std::string kReply =
    "<reply><currentShipBuyoutCost>250</currentShipBuyoutCost><currentShipId>7</currentShipId>"
    "<ships><ship><name>Egret</name><basevalue>1000</basevalue><modules>" +
    Slot("LargeHardpoint1", 6, 3, "Laser") + Slot("MediumHardpoint1", 6, 3, "") + Slot("Slot01", 26, 5, "Rack") +
    Slot("Huge", 6, 9, "") + Slot("Paint", 3, 0, "") +
    "</modules></ship></ships>"
    "<unavailableShips><ship><name>Crane</name><basevalue>5000</basevalue><requiredRank>3</requiredRank>"
    "<modules/></ship></unavailableShips>"
    "<ownedShips><ship><id>7</id><name>Hoopoe</name><value>900</value><saleValue>800</saleValue><modules/></ship>"
    "<ship><id>9</id><name>Egret</name><value>1100</value><saleValue>990</saleValue><lastMarketId>55</lastMarketId>"
    "<modules/></ship>"
    "<ship><id>11</id><name>Unknown</name><value>1</value><saleValue>1</saleValue><modules/></ship>"
    "</ownedShips></reply>";

class ShipyardTest : public LiveStationWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        SetUpWorld(items_test::Pack(items_test::Item("Egret", nullptr) + items_test::Item("Crane", nullptr) +
                                    items_test::Item("Hoopoe", nullptr) + items_test::Item("Drones", nullptr)),
                   ShipPurchaseStoreInteraction::kMovie, UIMethodLists::kShipyard));
    type_ = std::make_unique<ActivityType<ShipPurchaseStoreInteraction>>(ShipPurchaseStoreInteraction::kClassName,
                                                                         StationInteraction::kPoolElements);
  }
  void TearDown() override {
    if (yard_ != nullptr) {
      yard_->StopAll();
      yard_->Destroy();
      yard_ = nullptr;
      Step();
    }
    type_.reset();
    LiveStationWorld::TearDown();
  }
  ShipyardList Read(const std::string& reply) {
    ShipyardList list;
    EXPECT_TRUE(ReadShipyardList(oStringA(reply.c_str()), *items, &list));
    return list;
  }

  std::unique_ptr<ActivityType<ShipPurchaseStoreInteraction>> type_;
  ShipPurchaseStoreInteraction* yard_ = nullptr;
};

TEST_F(ShipyardTest, TheListReplyGivesOneEntryPerKnownShipAndTheFlownShipsFigures) {
  const ShipyardList list = Read(kReply);
  EXPECT_EQ(list.buyoutCost, 250);
  EXPECT_EQ(list.currentShipId, 7u);
  EXPECT_EQ(list.currentSaleValue, 800);
  EXPECT_EQ(std::string(list.currentItemName.Text()), "Hoopoe");
  EXPECT_EQ(std::string(list.currentNameKey.Text()), "$Hoopoe_name;");
  // The stored Egret and the unknown ship count here; the flown one not.
  EXPECT_EQ(list.shipsHere, 2u);
  ASSERT_EQ(list.entries.size(), 3u);
  const ShipyardShipEntry& egret = list.entries[0];
  EXPECT_EQ(std::string(egret.optionText.Text()),
            "$SHIPWRIGHTSTORE_purchase_option:#shipName=$Egret_name;:#shipvalue=1000;");
  EXPECT_EQ(egret.hardpoints[3], 2);
  EXPECT_EQ(egret.internals[5], 1);
  EXPECT_EQ(list.skippedSlots, 1u);  // the size 9 hardpoint
  ASSERT_EQ(egret.modules.size(), 2u);
  EXPECT_EQ(std::string(egret.modules[0].first.Text()), "$LargeHardpoint1;");
  EXPECT_EQ(std::string(egret.modules[0].second.Text()), "$Laser_LongName;");
  EXPECT_EQ(egret.shipId, -1);
  const ShipyardShipEntry& crane = list.entries[1];
  EXPECT_FALSE(crane.available);
  EXPECT_EQ(crane.requiredRank, 3);
  EXPECT_EQ(crane.faction, 4294967295ll);
  const ShipyardShipEntry& stored = list.entries[2];
  EXPECT_EQ(stored.shipId, 9);
  EXPECT_EQ(stored.value, 1100);
  EXPECT_EQ(stored.price, 990);
  EXPECT_EQ(stored.locationMarket, 55u);
  ShipyardList none;
  EXPECT_FALSE(ReadShipyardList(oStringA("<reply"), *items, &none));
  EXPECT_TRUE(none.entries.empty());
}

std::vector<std::string> Texts(const std::vector<oStringA>& keys) {
  std::vector<std::string> out;
  for (const oStringA& k : keys) out.emplace_back(k.Text());
  return out;
}

TEST_F(ShipyardTest, OptionsCarryTheirLinesAndTheRefusalsInOrder) {
  ShipyardList list = Read(kReply);
  ShipyardFacts facts;
  facts.marketId = 55;
  int64_t credits = 10000;
  facts.canAfford = [&](int64_t total) { return total <= credits; };
  std::vector<ShipyardOption> sale = BuildShipyardOptions(list, 0, facts);
  ASSERT_EQ(sale.size(), 2u);
  EXPECT_EQ(std::string(sale[0].text.Text()), "$Shipyard_Option_Text_Buy_and_Sell;");
  EXPECT_EQ(sale[0].Total(), 200);  // 1000 - 800
  EXPECT_EQ(sale[0].icon, 3);
  EXPECT_EQ(sale[1].Total(), 1250);  // 1000 + the buy-out
  EXPECT_EQ(sale[1].icon, 2);
  EXPECT_TRUE(sale[0].denials.empty() && sale[1].denials.empty());

  const struct {
    const char* name;
    uint32_t here;
    uint32_t owned;
    bool cargoEmpty;
    int64_t credits;
    std::vector<std::string> sell, store;
  } cases[] = {
      {"23 here, 499 owned", 23, 499, true, 10000, {}, {}},
      {"24 here", 24, 499, true, 10000, {}, {"$Shipyard_Option_Denied_TooManyShipsHere;"}},
      {"500 owned", 23, 500, true, 10000, {}, {"$Shipyard_Option_Denied_TooManyShipsGlobal;"}},
      {"cargo aboard, short of credits",
       0,
       0,
       false,
       1000,
       {"$Shipyard_Option_Denied_EmptyYourCargo;"},
       {"$Shipyard_Option_Denied_NotEnoughMoney;", "$Shipyard_Option_Denied_EmptyYourCargo;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list.shipsHere = c.here;
    facts.shipsOwned = c.owned;
    facts.cargoEmpty = c.cargoEmpty;
    credits = c.credits;
    sale = BuildShipyardOptions(list, 0, facts);
    EXPECT_EQ(Texts(sale[0].denials), c.sell);
    EXPECT_EQ(Texts(sale[1].denials), c.store);
  }
  // The flown model is refused for buy-and-sell only.
  credits = 10000;
  facts.cargoEmpty = true;
  list.shipsHere = 0;
  list.currentItemName = oStringA("Egret");
  sale = BuildShipyardOptions(list, 0, facts);
  EXPECT_EQ(Texts(sale[0].denials), std::vector<std::string>{"$Shipyard_Option_Denied_AlreadyInThisShip;"});
  EXPECT_TRUE(sale[1].denials.empty());

  // A ship stored here, and no buy-out: retrieve-and-store has no line.
  list.buyoutCost = 0;
  const std::vector<ShipyardOption> stored = BuildShipyardOptions(list, 2, facts);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].Total(), -800);
  EXPECT_TRUE(stored[1].lines.empty());
  EXPECT_EQ(stored[2].action, static_cast<uint32_t>(ShipyardOption::kSell));
  EXPECT_EQ(stored[2].mode, static_cast<uint32_t>(ShipyardOption::kKeepFlown));
  EXPECT_EQ(stored[2].Total(), -990);
  // Stored at another market, or an index past the list: nothing.
  facts.marketId = 56;
  EXPECT_TRUE(BuildShipyardOptions(list, 2, facts).empty());
  EXPECT_TRUE(BuildShipyardOptions(list, 3, facts).empty());
}

TEST(ShipyardFigures, ComparisonsAndRankTexts) {
  const struct {
    float v, c;
    int32_t higher, lower;
  } compare[] = {{100.005f, 100.0f, 0, 0}, {100.02f, 100.0f, 1, 2}, {99.98f, 100.0f, 2, 1}, {100.0f, 100.0f, 0, 0}};
  for (const auto& c : compare) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(ShipyardCompareState(c.v, c.c, true), c.higher);
    EXPECT_EQ(ShipyardCompareState(c.v, c.c, false), c.lower);
  }
  const struct {
    const char* power;
    int32_t required, held;
    const char* text;
  } ranks[] = {
      {"VAZODO", 3, 1, "$STATION_SERVICES_require_rank_vazodo_or_higher:#rank_name=$rank_imp_3;;"},
      {"vazodo", 3, 3, "$STATION_SERVICES_require_rank_vazodo:#rank_name=$rank_imp_3;;"},
      {"rivirerovi", 5, 0, "$STATION_SERVICES_require_rank_rivirerovi_or_higher:#rank_name=$rank_fed_5;;"},
      {"none", 5, 0, ""},
  };
  for (const auto& r : ranks) {
    SCOPED_TRACE(r.power);
    EXPECT_EQ(std::string(ShipyardRankText(oStringA(r.power), r.required, r.held).Text()), r.text);
  }
  EXPECT_EQ(ShipyardRankKind(oStringA("Rivirerovi")), 4);
  EXPECT_EQ(ShipyardRankKind(oStringA("vazodo")), 3);
}

TEST_F(ShipyardTest, TheScreenListsTheShipsOfTheListReply) {
  webapi_standin::ScriptedReply list;
  list.body = kReply;
  server_->Script(kShipsListPath, list);
  yard_ = static_cast<ShipPurchaseStoreInteraction*>(type_->Create(&owner, data->Block(type_->ClassKey(), {}), 1));
  ASSERT_NE(yard_, nullptr);
  ASSERT_TRUE(WaitReady(yard_));
  shipPart_->systemAddress = 0;
  // The stored ship is at this station's market.
  const uint64_t market = station_.GetId();
  yard_->StartAll();
  EXPECT_TRUE(WaitUntil([&] {
    Step();
    return !yard_->HasRequest();
  }));
  Step();
  ASSERT_EQ(Sent(kShipsListPath).size(), 1u);
  EXPECT_EQ(Sent(kShipsListPath)[0].fields["cmdrId"], "42");
  EXPECT_EQ(Sent(kShipsListPath)[0].fields["marketId"], std::to_string(market));
  std::string shipData;
  const std::vector<std::string> trees = loader.log.TakeTrees();
  for (const std::string& call : trees) {
    if (call.rfind("ShipShop.SetShipData(", 0) == 0) shipData = call;
  }
  EXPECT_NE(shipData.find("shipModelName: \"$Egret_name;\""), std::string::npos) << shipData;
  EXPECT_NE(shipData.find("\"$Shipyard_Hardpoint_Size3:#qty=2;\""), std::string::npos) << shipData;
  EXPECT_NE(shipData.find("\"$Shipyard_Module_Stats_NoData;\""), std::string::npos) << shipData;
  EXPECT_NE(shipData.find("rankRequired: \"\""), std::string::npos) << shipData;
  EXPECT_EQ(sounds_.events.front(), "voice 6 open");

  // Selecting a ship past the list shows nothing; the stored Egret (index
  // 2) is at another market here, so it offers nothing either.
  yard_->SelectShip(7);
  EXPECT_TRUE(yard_->Options().empty());
  yard_->SelectShip(2);
  EXPECT_TRUE(yard_->Options().empty());
}

// The toggle states of the bindings, by name; nothing else is bound.
class ToggleBindings final : public IControlBindings {
 public:
  void AddListener(BindingsListener*) override {}
  void RemoveListener(BindingsListener*) override {}
  bool FindButton(const oStringA&, ButtonBinding*) const override { return false; }
  bool FindAxis(const oStringA&, AxisBinding*) const override { return false; }
  bool GetToggleState(const oStringA& name) const override {
    const auto it = toggles.find(name.Text());
    return it != toggles.end() && it->second;
  }
  void SetToggleState(const oStringA& name, bool on) override { toggles[name.Text()] = on; }
  const oStringA& GetTextByKind(uint32_t) const override { return empty_; }
  const oStringA& GetText(const char*) const override { return empty_; }
  float GetFloatByKind(uint32_t) const override { return 0.0f; }
  float GetFloat(const char*) const override { return 0.0f; }
  bool GetBoolByKind(uint32_t) const override { return false; }
  bool GetBool(const char*) const override { return false; }
  int32_t CurrentPresetIndex() const override { return 0; }
  const void* AvailableBindings() const override { return nullptr; }
  void Reload() override {}
  const PresetRecord* GetPreset(int32_t) const override { return nullptr; }
  int32_t PresetCount() const override { return 0; }
  int32_t CurrentPreset() const override { return 0; }
  void SelectPreset(int32_t) override {}
  bool IsUserPreset(int32_t) const override { return false; }
  ControlSchemeSettings* GetEditableSettings(int32_t) override { return nullptr; }
  int32_t CustomPresetIndex() const override { return 0; }
  void SaveCurrentAs(const oStringA&) override {}
  void DeleteCurrent() override {}
  void NotifyListeners() override {}
  std::map<std::string, bool> toggles;

 private:
  oStringA empty_;
};

// The shipyard with its three transitions (the busy state named "Busy"),
// the commander flying the Hoopoe (7) and keeping an Egret (9) here.
class ShipyardTradeTest : public ShipyardTest {
 protected:
  void Open(int64_t buyout) {
    const uint64_t market = station_.GetId();
    commander_->fleet = {{oStringA("Hoopoe"), 1234, 0, 7}, {oStringA("Egret"), market, 0, 9}};
    webapi_standin::ScriptedReply list;
    list.body = "<reply><currentShipBuyoutCost>" + std::to_string(buyout) +
                "</currentShipBuyoutCost><currentShipId>7</currentShipId>"
                "<ships><ship><name>Egret</name><basevalue>1000</basevalue><modules/></ship></ships>"
                "<ownedShips><ship><id>7</id><name>Hoopoe</name><value>900</value><saleValue>800</saleValue>"
                "<modules/></ship><ship><id>9</id><name>Egret</name><value>1100</value><saleValue>990</saleValue>"
                "<lastMarketId>" +
                std::to_string(market) + "</lastMarketId><modules/></ship></ownedShips></reply>";
    server_->Script(kShipsListPath, list);
    const uint32_t busyName = data->Text(128, "Busy");
    std::memcpy(data->memory + station_test::RecordData::kStates + 8 * 2 + 4, &busyName, 4);
    yard_ = static_cast<ShipPurchaseStoreInteraction*>(type_->Create(
        &owner, data->Block(type_->ClassKey(), {data->StateOffset(1), data->StateOffset(2), data->StateOffset(3)}), 4));
    ASSERT_NE(yard_, nullptr);
    ASSERT_TRUE(WaitReady(yard_));
    yard_->StartAll();
    Settle();
    loader.log.TakeTrees();
  }
  void Settle() {
    EXPECT_TRUE(WaitUntil([&] {
      Step();
      return !yard_->HasRequest() && !yard_->WaitingForSave();
    }));
    Step();
  }
  void Reply(const char* path, const std::string& body, int status = 200) {
    webapi_standin::ScriptedReply reply;
    reply.body = body;
    reply.status = status;
    server_->Script(path, reply);
  }
  // The last call of the method, "" when none was made.
  std::string Last(const char* method) {
    Step();
    std::string last;
    for (const std::string& call : loader.log.TakeTrees()) {
      if (call.rfind(std::string("ShipShop.") + method + "(", 0) == 0) last = call;
    }
    return last;
  }
};

TEST_F(ShipyardTradeTest, AStoredShipIsSoldOnTheReply) {
  ASSERT_NO_FATAL_FAILURE(Open(0));
  ASSERT_EQ(yard_->List().entries.size(), 2u);
  yard_->SelectShip(1);
  ASSERT_EQ(yard_->Options().size(), 3u);
  // Retrieve-and-store costs nothing without a buy-out.
  const std::string panel = Last("SetOptionsPanelDataAndShow");
  EXPECT_NE(panel.find("label: \"$Shipyard_Option_Text_Retrieve_and_Store;\", transactions: [{label: \"\", cost: "
                       "\"$Shipyard_Options_Free;\"}], selectable: true, icon: 2"),
            std::string::npos)
      << panel;
  EXPECT_NE(panel.find("currentShipModelName: \"$Hoopoe_name;\", shipModelName: \"$Egret_name;\""), std::string::npos);
  yard_->SelectOption(2);
  EXPECT_EQ(Last("SetDialogueBoxDataAndShow"),
            "ShipShop.SetDialogueBoxDataAndShow({title: \"$Shipyard_Dialogue_Title;\", text: "
            "\"$Shipyard_Option_Text_Sell_and_Keep;\", items: [{id: 0u, label: \"$Shipyard_Dialogue_Cancel;\"}, "
            "{id: 1u, label: \"$Shipyard_Dialogue_Confirm;\"}]})");
  Reply(kShipsSellPath, "<reply><credits>1990</credits></reply>");
  yard_->DialogueOption(1);
  EXPECT_TRUE(yard_->WaitingForSave());
  EXPECT_EQ(commander_->credits, 1000);  // nothing before the reply
  Settle();
  const auto sent = Sent(kShipsSellPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.at("ownedShipId"), "9");
  EXPECT_EQ(sent[0].fields.at("marketId"), std::to_string(station_.GetId()));
  EXPECT_EQ(commander_->credits, 1990);
  EXPECT_EQ(commander_->changes, std::vector<int64_t>{990});
  ASSERT_EQ(commander_->fleet.size(), 1u);
  EXPECT_EQ(commander_->fleet[0].id, 7u);
  EXPECT_EQ(yard_->List().entries.size(), 1u);
  EXPECT_TRUE(yard_->Options().empty());
  EXPECT_NE(Last("SetShipData").find("$Egret_name;"), std::string::npos);
}

TEST_F(ShipyardTradeTest, ABoughtShipStoresTheFlownOneAndWaitsForTheNewShip) {
  ASSERT_NO_FATAL_FAILURE(Open(250));
  commander_->credits = 10000;
  ToggleBindings bindings;
  bindings.toggles["ToggleFlightAssist"] = true;
  owner.Add<IControlBindings>(&bindings);
  yard_->SelectShip(0);
  yard_->SelectOption(1);  // buy and store: 1000 + 250
  Reply(kShipsBuyPath,
        "<reply><credits>8750</credits><ship><id>12</id><name>Egret</name></ship><cargo><line>"
        "<commodity>gold</commodity><qty>2</qty><owner>1</owner><value>100</value></line></cargo></reply>");
  yard_->DialogueOption(1);
  machine.current = "busy";
  Settle();
  const auto sent = Sent(kShipsBuyPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.at("shipName"), "Egret");
  EXPECT_EQ(sent[0].fields.at("replace"), "0");
  EXPECT_EQ(sent[0].fields.at("finalQty"), "3");
  EXPECT_EQ(commander_->credits, 8750);
  ASSERT_EQ(commander_->fleet.size(), 3u);
  EXPECT_EQ(commander_->fleet[0].lastMarketId, station_.GetId());  // the Hoopoe stored here
  EXPECT_EQ(std::string(commander_->fleet[2].name.Text()), "Egret");
  EXPECT_EQ(commander_->fleet[2].id, 12u);
  ASSERT_EQ(commander_->newShips.size(), 1u);
  EXPECT_EQ(commander_->newShips[0]->shipId, 12u);
  EXPECT_EQ(commander_->newShips[0]->cargo.size(), 2u);
  EXPECT_FALSE(bindings.GetToggleState("ToggleFlightAssist"));
  // The menu went busy on the send and again on the reply, then done once
  // the (current) ship is live with its modules.
  ASSERT_GE(machine.went.size(), 3u);
  EXPECT_EQ(machine.went[machine.went.size() - 3], data->State(2));
  EXPECT_EQ(machine.went.back(), data->State(3));
  EXPECT_FALSE(yard_->WaitingForShip());
  owner.extra.erase(InterfaceIdFor<IControlBindings>());
}

// The flown ship's object goes only when the commander takes the new
// ship; a point of focus standing in for the ship is the commander's and
// stays. (The taking case comes last: it kills the world's one ship.)
TEST_F(ShipyardTradeTest, TheFlownShipIsKilledOnlyWhenTheCommanderTakesTheNewShip) {
  const struct {
    const char* name;
    bool takes;
    bool focus;
    bool killed;
  } cases[] = {{"not taken", false, false, false},
               {"the point of focus stands for the ship", true, true, false},
               {"taken", true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Open(0));
    commander_->credits = 10000;
    commander_->takes = c.takes;
    commander_->focus = c.focus ? ship_ : GameObjectHandle();
    yard_->SelectShip(0);
    yard_->SelectOption(1);
    Reply(kShipsBuyPath, "<reply><credits>9000</credits><ship><id>12</id><name>Egret</name></ship></reply>");
    yard_->DialogueOption(1);
    machine.current = "busy";
    shipPart_->cockpitCalls.clear();
    Settle();
    ASSERT_EQ(commander_->newShips.size(), 1u);
    commander_->newShips.clear();
    // The cockpit of the ship about to be killed hears of it first.
    EXPECT_EQ(shipPart_->cockpitCalls,
              c.killed ? std::vector<std::string>{"cockpit replaced true"} : std::vector<std::string>{});
    for (int i = 0; i < 10; ++i) system_->RunPass(0.016f);
    EXPECT_EQ(GameObject::FromHandle(ship_) == nullptr, c.killed);
    if (GameObject::FromHandle(ship_) == nullptr) shipPart_ = nullptr;
    yard_->StopAll();
    yard_->Destroy();
    yard_ = nullptr;
    Step();
  }
}

TEST_F(ShipyardTradeTest, FailedOrUnwantedTradesChangeNothing) {
  const struct {
    const char* name;
    int status;
    const char* busy;
    const char* report;
    bool left;
  } cases[] = {{"server failure", 503, "busy", "Ship (5)", false},
               {"refused", 404, "busy", nullptr, true},
               {"reply outside the busy state", 200, "elsewhere", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Open(0));
    flow_.reports.clear();
    machine.went.clear();
    yard_->SelectShip(0);
    yard_->SelectOption(0);
    Reply(kShipsBuyPath, "<reply><credits>1</credits><ship><id>12</id><name>Egret</name></ship></reply>", c.status);
    yard_->DialogueOption(1);
    machine.current = c.busy;
    Settle();
    EXPECT_EQ(commander_->credits, 1000);
    EXPECT_EQ(commander_->fleet.size(), 2u);
    EXPECT_TRUE(commander_->newShips.empty());
    EXPECT_EQ(flow_.reports.size(), c.report != nullptr ? 1u : 0u);
    if (c.report != nullptr && !flow_.reports.empty()) {
      EXPECT_EQ(flow_.reports[0], c.report);
    }
    EXPECT_EQ(!machine.went.empty() && machine.went.back() == data->State(1), c.left);
    yard_->StopAll();
    yard_->Destroy();
    yard_ = nullptr;
    Step();
  }
}

// A denied option shows its reasons and never trades, whatever button the
// screen sends; an option index the screen was not sent does nothing.
TEST_F(ShipyardTradeTest, ADeniedOptionShowsItsReasonsAndNeverTrades) {
  ASSERT_NO_FATAL_FAILURE(Open(0));
  shipPart_->hold.Add("gold", player_);
  shipPart_->hold.Add("drones", player_);
  commander_->affordAll = false;
  commander_->credits = 100;
  yard_->SelectShip(0);
  yard_->SelectOption(0);
  EXPECT_EQ(Last("SetDialogueBoxDataAndShow"),
            "ShipShop.SetDialogueBoxDataAndShow({title: \"$Shipyard_Option_Denied_Title;\", text: "
            "\"$Shipyard_Option_Denied_NotEnoughMoney;\n$Shipyard_Option_Denied_EmptyYourCargo;\", items: [{id: 0u, "
            "label: \"$Shipyard_Dialogue_Cancel;\"}]})");
  yard_->DialogueOption(1);
  EXPECT_FALSE(yard_->WaitingForSave());
  yard_->SelectOption(5);
  EXPECT_EQ(Last("SetDialogueBoxDataAndShow"), "");
  yard_->DialogueOption(1);
  EXPECT_FALSE(yard_->WaitingForSave());
  Settle();
  EXPECT_TRUE(Sent(kShipsBuyPath).empty());
  // A hold of drones alone counts as empty.
  shipPart_->hold.units.erase(shipPart_->hold.units.begin());
  commander_->affordAll = true;
  yard_->SelectShip(0);
  EXPECT_TRUE(yard_->Options()[0].denials.empty());
}

}  // namespace
}  // namespace shipyard_test
