// The station services menu over the live station world: the fuel item
// chosen by the ship's type, the quick actions' costs (the fuel factor by
// standing, the partial refuel's tenth or all that is missing, the
// station's flags, affordability), the refuels, the rearm and the repair
// applied on the server's reply, a refused spend, and the news requests
// of the ship's star system (at once, then every 60 seconds).
#include "game/stationservices/services_interaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_module.h"
#include "tests/game/ship_modules/module_items.h"
#include "tests/game/stationservices/station_galaxy_fixture.h"

namespace services_interaction_test {
namespace {

using namespace live_station_test;
using oWeb::test::WaitUntil;

constexpr const char* kSpendPath = "1.5/vantor/commander/spend";
constexpr const char* kNewsPath = "1.5/vantor/starport/news";

std::string Priced(const char* name, uint32_t value) {
  return items_test::Item(name, nullptr, {},
                          "<Null/><U32>0</U32><Block><U32>" + std::to_string(value) + "</U32></Block>");
}

// A fuel for the ship types named (none: every ship).
std::string Fuel(const char* name, uint32_t value, const char* shipType) {
  if (shipType == nullptr) return Priced(name, value);
  return Priced(name, value) +
         module_items_test::Fittable(
             name, {{ModuleItemLayout::kShipTypeNames, std::string("<Block><Text>") + shipType + "</Text></Block>"},
                    {ModuleItemLayout::kShipTypeCount, "<U32>1</U32>"}});
}

std::string Ammunition(const char* name, uint32_t value, uint32_t rounds) {
  std::string record = "<Block>";
  for (uint32_t at = 0; at < ModuleItemLayout::kAmmunitionRecordBytes; at += 4) {
    record += "<U32>" + std::to_string(at == ModuleItemLayout::kAmmunitionRounds ? rounds : 0) + "</U32>";
  }
  return Priced(name, value) +
         module_items_test::Fittable(name, {{ModuleItemLayout::kAmmunitionRecord, record + "</Block>"}});
}

// A module that can be repaired and rearmed: one store slot.
class ShopModule final : public ComponentBase,
                         public IModule,
                         public IModuleHealth,
                         public IAmmoConsumer,
                         public IAmmoStore {
 public:
  ShopModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleHealth>(registry, this, clearing);
    RegisterInterface<IAmmoConsumer>(registry, this, clearing);
    RegisterInterface<IAmmoStore>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item; }
  float GetRepairNeeded() const override { return 1.0f - health; }
  void Repair(float) override {}
  void RepairFully() override { health = 1.0f; }
  float GetHealth() const override { return health; }
  ItemHandle GetAmmunition() const override { return ammunition; }
  void SetAmmunition(const ItemHandle&) override {}
  bool UsesAmmunition() const override { return true; }
  uint32_t SlotCount() const override { return 1; }
  uint32_t TakeRounds(uint32_t, uint32_t) override { return 0; }
  void AddRounds(uint32_t, uint32_t) override {}
  ItemHandle GetAmmoItem(uint32_t) const override { return ammunition; }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t) const override { return rounds; }
  uint32_t GetCapacity(uint32_t) const override { return 10; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t) override {}
  void FillSlot(uint32_t) override { rounds = 10; }
  uint32_t TotalRounds() const override { return rounds; }

  ItemHandle item, ammunition;
  float health = 1.0f;
  uint32_t rounds = 10;
};

class ServicesTest : public GalaxyStationWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpWorld(items_test::Pack(Fuel("Restricted", 50, "Egret") + Fuel("Tritium", 10, nullptr) +
                                                        Priced("Mid", 1230) + Ammunition("Slugs", 300, 10)),
                                       ServicesInteraction::kMovie, UIMethodLists::kStationServicesMenu));
    owner.Add<GenericParamTable>(&params_);
    *params_.GetOrInsertBool("HasRefuel") = true;
    *params_.GetOrInsertBool("HasRepair") = true;
    type_ = std::make_unique<ActivityType<ServicesInteraction>>(ServicesInteraction::kClassName,
                                                                StationInteraction::kPoolElements);
    const char byte = 0;
    modulePrototype_ = std::make_unique<ObjectPrototype>("ShopModule");
    ASSERT_TRUE(modulePrototype_->AddComponent("ShopModule", &byte, 1));
  }
  void TearDown() override {
    Close();
    type_.reset();
    GalaxyStationWorld::TearDown();
    modulePrototype_.reset();
  }
  ShopModule* Module(float health, uint32_t rounds) {
    GameObjectHandle module = factory_->CreateFromPrototype(*modulePrototype_, true, GameObjectHandle());
    GameObject::FromHandle(module)->GoLive();
    for (int i = 0; i < 20 && !module.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(module.IsLive());
    shipPart_->modules.push_back(module);
    auto* part = static_cast<ShopModule*>(module.GetInterface<IModule>());
    part->item = items->FindItem("Mid");
    part->ammunition = items->FindItem("Slugs");
    part->health = health;
    part->rounds = rounds;
    return part;
  }
  // Opens the menu over the fuel names and the fuel price table (the
  // repair table is {0: 1}).
  void Open(const std::vector<const char*>& fuels = {"Nothing", "Restricted", "Tritium"},
            const std::vector<float>& fuelTable = {0.0f, 1.0f}) {
    // The names' texts 16 bytes apart before the table of their slots.
    auto* names = reinterpret_cast<uint32_t*>(data->memory + 128);
    for (size_t i = 0; i < fuels.size(); ++i) names[i] = data->Text(16 * static_cast<uint32_t>(i), fuels[i]);
    auto* tables = reinterpret_cast<float*>(data->memory + 160);
    std::copy(fuelTable.begin(), fuelTable.end(), tables);
    tables[16] = 0.0f;
    tables[17] = 1.0f;
    menu_ = static_cast<ServicesInteraction*>(type_->Create(
        &owner,
        data->Block(type_->ClassKey(),
                    {data->StateOffset(1), data->Offset(128), static_cast<uint32_t>(fuels.size()), data->Offset(160),
                     static_cast<uint32_t>(fuelTable.size() / 2), data->Offset(224), 1}),
        8));
    ASSERT_NE(menu_, nullptr);
    ASSERT_TRUE(WaitReady(menu_));
    menu_->StartAll();
    Step();
  }
  void Close() {
    if (menu_ == nullptr) return;
    menu_->StopAll();
    menu_->Destroy();
    menu_ = nullptr;
    Step();
  }
  void Settle() {
    EXPECT_TRUE(WaitUntil([&] {
      Step();
      return !menu_->HasPendingPurchase();
    }));
    Step();
  }
  std::string Actions() {
    std::string last;
    for (const std::string& call : loader.log.TakeTrees()) {
      if (call.rfind("StationMenu.SetQuickActionData(", 0) == 0) last = call;
    }
    return last;
  }

  GenericParamTable params_;
  ComponentType<ShopModule> moduleType_{"ShopModule", 4};
  std::unique_ptr<ObjectPrototype> modulePrototype_;
  std::unique_ptr<ActivityType<ServicesInteraction>> type_;
  ServicesInteraction* menu_ = nullptr;
};

// The first listed fuel that exists and fits the ship's type (any case),
// else one for every ship.
TEST_F(ServicesTest, TheFuelItemIsTheFirstThatFitsTheShipsType) {
  const struct {
    const char* shipType;
    const char* fuel;
  } cases[] = {{"Crane", "Tritium"}, {"eGRET", "Restricted"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shipType);
    shipPart_->shipType = c.shipType;
    Open();
    EXPECT_STREQ(menu_->FuelItem().GetName().Text(), c.fuel);
    Close();
  }
}

// 4.25 t missing at 10 a ton x the fuel factor; a partial refuel buys a
// tenth of both tanks (1.65 t) unless that covers what is missing.
TEST_F(ServicesTest, QuickActionsPriceTheFuelRepairAndRearm) {
  const struct {
    const char* name;
    float main;
    float reservoir;
    std::vector<float> table;
    int64_t all;
    int64_t partial;
    bool covers;
  } cases[] = {
      {"factor 1", 0.75f, 0.5f, {0.0f, 1.0f}, 43, 17, false},
      {"factor 2 below the first threshold", 0.75f, 0.5f, {100.0f, 2.0f, 200.0f, 3.0f}, 85, 33, false},
      {"less than a tenth missing", 0.95f, 0.5f, {0.0f, 1.0f}, 11, 11, true},
      {"full tanks", 1.0f, 1.0f, {0.0f, 1.0f}, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shipPart_->mainLevel = c.main;
    shipPart_->reservoirLevel = c.reservoir;
    Open({"Tritium"}, c.table);
    EXPECT_EQ(menu_->Cost(ServicesInteraction::kRefuelAll), c.all);
    EXPECT_EQ(menu_->Cost(ServicesInteraction::kRefuelPartial), c.partial);
    EXPECT_EQ(menu_->PartialCoversAll(), c.covers);
    Close();
  }

  // A module at half health (620 to repair) and 4 of 10 rounds at 30 a
  // round (180); no "HasRefuel"; 600 credits cover all but the repair.
  Module(0.5f, 4);
  *params_.GetOrInsertBool("HasRefuel") = false;
  commander_->credits = 600;
  shipPart_->mainLevel = 0.75f;
  shipPart_->reservoirLevel = 0.5f;
  Open({"Tritium"});
  EXPECT_EQ(Actions(),
            "StationMenu.SetQuickActionData({refuelPartialAvailable: false, refuelPartialAffordable: true, "
            "refuelPartialCost: \"$PRICE:#value=17;\", refuelAllAvailable: false, refuelAllAffordable: true, "
            "refuelAllCost: \"$PRICE:#value=43;\", repairAllAvailable: true, repairAllAffordable: false, "
            "repairAllCost: \"$PRICE:#value=620;\", resupplyAllAvailable: true, resupplyAllAffordable: true, "
            "resupplyAllCost: \"$PRICE:#value=180;\"})");
  const std::vector<std::string> drawn = Take();
  EXPECT_TRUE(Has(drawn, "StationMenu.SwitchPanel(0)"));
  EXPECT_TRUE(Has(drawn, "StationMenu.SetCredits($STATION_SERVICES_BALANCE:#ammount=600;)"));
  EXPECT_TRUE(Has(drawn, "StationMenu.SetFuelLevels(0.5,0.75)"));
  EXPECT_TRUE(Has(drawn, "StationMenu.SetHull(1)"));
  EXPECT_EQ(sounds_.events.back(), "voice 0 open");
}

// Each quick action is charged, then applied on the reply with the voice;
// a refused spend changes nothing.
TEST_F(ServicesTest, QuickActionsApplyOnlyOnTheReply) {
  ShopModule* module = Module(0.5f, 4);
  shipPart_->mainLevel = 0.75f;
  shipPart_->reservoirLevel = 0.5f;
  commander_->credits = 5000;
  Open({"Tritium"});
  server_->ScriptOnce(kSpendPath, 404);
  Event(menu_->Movie(), "OnSelectRefuelAll", nullptr);
  Settle();
  EXPECT_TRUE(shipPart_->refuelled.empty());
  EXPECT_TRUE(commander_->changes.empty());

  webapi_standin::ScriptedReply ok;
  ok.body = "<reply/>";
  server_->Script(kSpendPath, ok);
  const struct {
    const char* event;
    const char* type;
    int64_t cost;
    const char* voice;
  } cases[] = {
      {"OnSelectRefuelPartial", "fuel", 17, "purchase 2"},
      {"OnSelectResupplyAll", "ammo", 180, "purchase 3"},
      {"OnSelectRepairAll", "repair", 620, "purchase 4"},
      {"OnSelectRefuelAll", "fuel", 43, "purchase 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    Event(menu_->Movie(), c.event, nullptr);
    Settle();
    EXPECT_NE(Sent(kSpendPath).back().query.find("&spend=" + std::to_string(c.cost) + "&type=" + c.type),
              std::string::npos)
        << Sent(kSpendPath).back().query;
    EXPECT_EQ(commander_->changes.back(), -c.cost);
    EXPECT_EQ(sounds_.events.back(), c.voice);
  }
  EXPECT_EQ(shipPart_->refuelled, (std::vector<std::string>{"Tritium 1.650000", "Tritium"}));
  EXPECT_EQ(module->rounds, 10u);
  EXPECT_EQ(module->health, 1.0f);
  ASSERT_NE(params_.GetOrInsertBool("AmmoPurchased"), nullptr);
  EXPECT_TRUE(*params_.GetOrInsertBool("AmmoPurchased"));
}

// With the ship in a system of the stand-in galaxy the news is asked for
// in the first frame and again once 60 seconds have passed; without a
// galaxy, never.
TEST_F(ServicesTest, NewsIsAskedForEveryMinuteOnceTheSystemIsKnown) {
  Open();
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_TRUE(Sent(kNewsPath).empty());
  Close();

  ASSERT_NO_FATAL_FAILURE(MakeGalaxy());
  const SystemAddress sol = galaxy_->stars->FindByName("Sol", false);
  ASSERT_NE(sol.Value(), 0u);
  shipPart_->systemAddress = sol.Value();
  webapi_standin::ScriptedReply news;
  news.body = "<reply><news/></reply>";
  server_->Script(kNewsPath, news);
  Open();
  // The first request goes out once the system's request has resolved;
  // frames of no time then wait for its reply.
  EXPECT_TRUE(WaitUntil([&] {
    if (menu_->HasNewsRequest() || !Sent(kNewsPath).empty()) return true;
    Step();
    return false;
  }));
  EXPECT_TRUE(WaitUntil([&] {
    Step(0.0f);
    return !menu_->HasNewsRequest();
  }));
  ASSERT_EQ(Sent(kNewsPath).size(), 1u);
  EXPECT_EQ(Sent(kNewsPath)[0].query.rfind(
                "systemAddr=" + std::to_string(sol.Value()) + "&incSystem=1&incGlobal=1&incTraffic=1", 0),
            0u)
      << Sent(kNewsPath)[0].query;
  Step(59.9f);
  EXPECT_FALSE(menu_->HasNewsRequest());
  Step(0.2f);
  // The minute is up: the next request is out (on a fast loopback it may
  // have been answered within the frame already).
  EXPECT_TRUE(menu_->HasNewsRequest() || Sent(kNewsPath).size() == 2u);
  EXPECT_TRUE(WaitUntil([&] {
    Step(0.0f);
    return Sent(kNewsPath).size() == 2u;
  }));
  EXPECT_TRUE(menu_->News().empty());
}

}  // namespace
}  // namespace services_interaction_test
