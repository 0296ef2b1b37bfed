// The repair store over the live station world, with a ship of its own:
// paint wear, hull health, tear and wear, a value, and modules with a
// health (one of fixed integrity). The rows' prices (values 5, 1230 and
// 1234, the single-precision tenth), their order by health, the price
// multipliers by standing, an intact ship, the tear and wear's percent,
// single repairs (the hull's 0.99 rule, the paint in full, a module by the
// amount, cut to its damage), repairing everything, a refused spend and
// the selections that repair nothing.
#include "game/stationservices/module_repair_store_interaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/interfaces/defence_system.h"
#include "game/interfaces/faction_record.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/ship_module.h"
#include "tests/game/stationservices/live_station_fixture.h"

namespace module_repair_store_interaction_test {
namespace {

using namespace live_station_test;
using oWeb::test::WaitUntil;

constexpr const char* kSpendPath = "1.5/vantor/commander/spend";

std::string Priced(const char* name, uint32_t value) {
  return items_test::Item(name, nullptr, {},
                          "<Null/><U32>0</U32><Block><U32>" + std::to_string(value) + "</U32></Block>");
}

// The ship as the repair store reads it; the hull repairs it was given.
class RepairShip final : public ComponentBase,
                         public IModuleProvider,
                         public ISpaceShip,
                         public IDefenceSystem,
                         public IHealth {
 public:
  RepairShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<IHealth>(registry, this, clearing);
  }
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override { return modules[static_cast<size_t>(index)]; }
  ItemHandle GetShipItem() const override { return item; }
  uint64_t GetShipValue() const override { return value; }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void Repair(float health) override {
    hullRepairs.push_back(health);
    hull = health;
  }
  float GetPaintWear() const override { return paintWear; }
  void SetPaintWear(float fraction) override { paintWear = fraction; }
  void Repaint() override {
    ++repaints;
    paintWear = 0.0f;
  }
  void SetWearTotal(float fraction) override { wear = fraction; }
  float GetWearTotalFraction() const override { return wear; }
  float GetHealthFraction() const override { return hull; }

  ItemHandle item;
  uint64_t value = 0;
  float hull = 1.0f, paintWear = 0.0f, wear = 0.0f;
  int repaints = 0;
  std::vector<float> hullRepairs;
  std::vector<GameObjectHandle> modules;
};

// A module with a health; its data byte 'f' gives it fixed integrity.
class RepairModule final : public ComponentBase, public IModule, public IModuleHealth, public IFixedIntegrity {
 public:
  RepairModule(GameObject* owner, const void* data)
      : ComponentBase(owner, data), fixed_(*static_cast<const char*>(data) == 'f') {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleHealth>(registry, this, clearing);
    if (fixed_) RegisterInterface<IFixedIntegrity>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item; }
  // Damage counts in the module's own units: `whole` of them for all of
  // its health.
  float GetRepairNeeded() const override { return (1.0f - health) * whole; }
  void Repair(float amount) override {
    repairs.push_back(amount);
    health = std::min(1.0f, health + amount / whole);
  }
  void RepairFully() override {
    repairs.push_back(-1.0f);
    health = 1.0f;
  }
  float GetHealth() const override { return health; }

  ItemHandle item;
  float health = 1.0f;
  float whole = 1.0f;
  std::vector<float> repairs;

 private:
  bool fixed_;
};

class Location final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  ControllingFactionRecord GetControllingFaction() const override {
    ControllingFactionRecord record;
    record.controlling = faction;
    return record;
  }
  FactionRecordRef faction;
};

class RepairStoreTest : public LiveStationWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpWorld(
        items_test::Pack(Priced("Hull", 1234) + Priced("Small", 5) + Priced("Mid", 1230) + Priced("Big", 1234)),
        ModuleRepairStoreInteraction::kMovie, UIMethodLists::kStationServicesMenu));
    type_ = std::make_unique<ActivityType<ModuleRepairStoreInteraction>>(ModuleRepairStoreInteraction::kClassName,
                                                                         StationInteraction::kPoolElements);
    const char plain = 'p', fixed = 'f';
    for (const auto& [name, component, byte] :
         {std::tuple{"RepairShip", "RepairShip", &plain}, std::tuple{"RepairModule", "RepairModule", &plain},
          std::tuple{"FixedModule", "RepairModule", &fixed}}) {
      ownPrototypes_.push_back(std::make_unique<ObjectPrototype>(name));
      ASSERT_TRUE(ownPrototypes_.back()->AddComponent(component, byte, 1));
    }
    shipObject_ = Live(0);
    ship = static_cast<RepairShip*>(shipObject_.GetInterface<ISpaceShip>());
    ship->item = items->FindItem("Hull");
    commander_->ship = shipObject_;
    owner.Add<ILocationInformation>(&location_);
  }
  void TearDown() override {
    Close();
    type_.reset();
    if (ship != nullptr) ship->modules.clear();
    commander_->ship = GameObjectHandle();
    shipObject_ = GameObjectHandle();
    LiveStationWorld::TearDown();
    ownPrototypes_.clear();
  }
  GameObjectHandle Live(size_t prototype) {
    GameObjectHandle object = factory_->CreateFromPrototype(*ownPrototypes_[prototype], true, GameObjectHandle());
    GameObject::FromHandle(object)->GoLive();
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  RepairModule* Module(const char* item, float health, bool fixed = false) {
    GameObjectHandle module = Live(fixed ? 2 : 1);
    ship->modules.push_back(module);
    auto* part = static_cast<RepairModule*>(module.GetInterface<IModule>());
    part->item = items->FindItem(item);
    part->health = health;
    return part;
  }
  // Opens the store over the price tables ({threshold, multiplier} pairs).
  void Open(const std::vector<float>& repair = {0.0f, 1.0f}, const std::vector<float>& wear = {0.0f, 1.0f}) {
    auto* tables = reinterpret_cast<float*>(data->memory + 128);
    std::copy(repair.begin(), repair.end(), tables);
    std::copy(wear.begin(), wear.end(), tables + 16);
    store_ = static_cast<ModuleRepairStoreInteraction*>(
        type_->Create(&owner,
                      data->Block(type_->ClassKey(),
                                  {data->StateOffset(1), 0, data->Offset(128), static_cast<uint32_t>(repair.size() / 2),
                                   data->Offset(192), static_cast<uint32_t>(wear.size() / 2)}),
                      7));
    ASSERT_NE(store_, nullptr);
    ASSERT_TRUE(WaitReady(store_));
    store_->StartAll();
    Step();
  }
  void Close() {
    if (store_ == nullptr) return;
    store_->StopAll();
    store_->Destroy();
    store_ = nullptr;
    Step();
  }
  void Settle() {
    EXPECT_TRUE(WaitUntil([&] {
      Step();
      return !store_->HasPendingRepair();
    }));
    Step();
  }
  std::string Screen() {
    std::string last;
    for (const std::string& call : loader.log.TakeTrees()) {
      if (call.rfind("StationMenu.SetRepairsData(", 0) == 0) last = call;
    }
    return last;
  }
  void Single(int32_t row, float amount) {
    UIRef<UIValueArray> arguments = UIValueArray::Create();
    arguments->Append(UIValue::MakeInt(row));
    arguments->Append(UIValue::MakeNumber(amount));
    Event(store_->Movie(), "OnSelectRepairSingle", arguments);
  }
  void Reply(const std::string& body) {
    webapi_standin::ScriptedReply reply;
    reply.body = body;
    server_->Script(kSpendPath, reply);
  }
  const RepairRow& Row(size_t i) const { return store_->Rows().rows[i]; }

  ComponentType<RepairShip> shipType2_{"RepairShip", 2};
  ComponentType<RepairModule> moduleType_{"RepairModule", 8};
  std::vector<std::unique_ptr<ObjectPrototype>> ownPrototypes_;
  GameObjectHandle shipObject_;
  RepairShip* ship = nullptr;
  Location location_;
  std::unique_ptr<ActivityType<ModuleRepairStoreInteraction>> type_;
  ModuleRepairStoreInteraction* store_ = nullptr;
};

// With A = 1: value 5 is raised to 10, whose single-precision tenth lies
// just above 1 (unit 2, full 20); 1230 and 1234 both cost 124 a tenth.
// The rows come lowest health first; the module of fixed integrity is
// left out; module health is listed in whole percent, rounded down.
TEST_F(RepairStoreTest, RowsArePricedAtTheSinglePrecisionTenthAndSortedByHealth) {
  ship->hull = 0.5f;
  ship->paintWear = 0.25f;
  Module("Small", 0.997f);
  Module("Mid", 0.25f);
  Module("Big", 0.6f, true);
  Module("Big", 0.9f);
  commander_->credits = 5000;
  Open();
  const struct {
    const char* label;
    float health;
    uint32_t unit;
    uint64_t full;
    uint64_t charge;
  } expected[] = {
      {"$Mid_name;", 0.25f, 124, 1240, 930},
      {"$STATION_SERVICES_HULL_LABEL;", 0.5f, 124, 1240, 620},
      {"$STATION_SERVICES_PAINT_LABEL;", 0.75f, 10, 100, 25},
      {"$Big_name;", 0.9f, 124, 1240, 124},
      {"$Small_name;", 0.99f, 2, 20, 0},
  };
  ASSERT_EQ(store_->Rows().rows.size(), std::size(expected));
  uint64_t total = 0;
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_STREQ(Row(i).label.Text(), expected[i].label);
    EXPECT_FLOAT_EQ(Row(i).figures.health, expected[i].health);
    EXPECT_EQ(Row(i).figures.costUnit, expected[i].unit);
    EXPECT_EQ(Row(i).figures.fullCost, expected[i].full);
    EXPECT_EQ(Row(i).figures.charge, expected[i].charge);
    total += expected[i].charge;
  }
  EXPECT_EQ(store_->Rows().total, total);
  const std::string screen = Screen();
  EXPECT_NE(screen.find("repairAllSelectable: true, repairAllCost: \"$PRICE:#value=1699;\""), std::string::npos)
      << screen;
  EXPECT_NE(
      screen.find("{id: 2, label: \"$STATION_SERVICES_PAINT_LABEL;\", healthCurrent: 0.75, maxAffordable: 200.75, "
                  "unitCost: 10u, forceRepairFull: true}"),
      std::string::npos)
      << screen;
  const std::vector<std::string> opened = Take();
  EXPECT_TRUE(Has(opened, "StationMenu.SwitchPanel(2)"));
  EXPECT_TRUE(Has(opened, "StationMenu.SetCredits($STATION_SERVICES_BALANCE:#ammount=5000;)"));
  EXPECT_EQ(sounds_.events.front(), "voice 2 open");
}

// The multiplier is that of the first threshold above the standing, else
// the last pair's; the standing is asked of the controlling faction and
// its allegiance (all ones without a location record).
TEST_F(RepairStoreTest, PriceMultipliersFollowTheStandingWithTheControllingFaction) {
  const std::vector<float> table = {0.0f, 2.0f, 50.0f, 1.0f, 100.0f, 0.75f, 200.0f, 0.5f};
  const struct {
    float standing;
    float multiplier;
  } cases[] = {{-10.0f, 2.0f}, {0.0f, 1.0f}, {60.0f, 0.75f}, {250.0f, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standing);
    commander_->standing = c.standing;
    Open(table, table);
    EXPECT_FLOAT_EQ(store_->RepairMultiplier(), c.multiplier);
    EXPECT_FLOAT_EQ(store_->WearMultiplier(), c.multiplier);
    Close();
  }
  const std::string none = std::to_string(~uint64_t{0});
  EXPECT_EQ(commander_->askedStanding.back(), none + " " + none);
  location_.faction = std::make_shared<FactionRecord>(FactionID{77}, oStringA("Local"), 0, FactionID{3}, 0.5f, 0,
                                                      oStringA(), 0, oStringA());
  Open(table, table);
  EXPECT_EQ(commander_->askedStanding.back(), "77 3");
}

// An intact ship shows fresh paint and a whole hull at no cost, each
// reaching its own health (not the infinity of a zero cost); wear of
// 0.004 rounds to 0 % (not selectable), 0.006 to 1 %; the wear's price is
// B x the ship's value x the wear, rounded up (0.004 as a float is just
// above it: 41), and beyond the balance of 1000 it is not selectable.
TEST_F(RepairStoreTest, AnIntactShipCostsNothingAndSmallWearRoundsToNothing) {
  ship->value = 10000;
  const struct {
    float wear;
    const char* status;
    bool selectable;
  } cases[] = {{0.004f, "$PERCENT:#value=100; $PRICE:#value=41;", false},
               {0.006f, "$PERCENT:#value=99; $PRICE:#value=61;", true},
               {0.5f, "$PERCENT:#value=50; $PRICE:#value=5000;", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wear);
    ship->wear = c.wear;
    Open();
    EXPECT_EQ(Screen(), std::string("StationMenu.SetRepairsData({items: [{id: 0, label: "
                                    "\"$STATION_SERVICES_PAINT_LABEL;\", healthCurrent: 1, maxAffordable: 1, unitCost: "
                                    "10u, forceRepairFull: true}, {id: 1, label: \"$STATION_SERVICES_HULL_LABEL;\", "
                                    "healthCurrent: 1, maxAffordable: 1, unitCost: 124u, forceRepairFull: false}], "
                                    "repairAllSelectable: false, repairAllCost: \"$PRICE:#value=0;\", "
                                    "repairTearAndWearStatus: \"") +
                            c.status + "\", repairTearAndWearSelectable: " + (c.selectable ? "true" : "false") + "})");
    Close();
  }
}

// Single repairs on the reply: a module by the amount (0.25 x 10 x 124 =
// 310), an amount beyond the damage cut to it, the hull at 0.95 + 0.05 set
// to exactly 1 (0.05 as a float is just above a twentieth: 63 credits) and
// at 0.5 + 0.25 to 0.75, the paint in full.
TEST_F(RepairStoreTest, SingleRepairsApplyTheAmountOnTheReply) {
  RepairModule* mid = Module("Mid", 0.5f);
  Reply("<reply/>");
  const struct {
    const char* name;
    const char* label;
    float hull;
    float amount;
    int64_t spend;
    const char* voice;
    std::vector<float> hullRepairs;
  } cases[] = {
      {"module", "$Mid_name;", 1.0f, 0.25f, 310, "repair done 2", {}},
      {"beyond the damage", "$Mid_name;", 1.0f, 0.9f, 310, "repair done 2", {}},
      {"hull near whole", "$STATION_SERVICES_HULL_LABEL;", 0.95f, 0.05f, 63, "repair done 3", {1.0f}},
      {"hull part", "$STATION_SERVICES_HULL_LABEL;", 0.5f, 0.25f, 310, "repair done 3", {0.75f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ship->hull = c.hull;
    ship->hullRepairs.clear();
    commander_->changes.clear();
    sounds_.events.clear();
    Open();
    int32_t row = -1;
    for (size_t i = 0; i < store_->Rows().rows.size(); ++i) {
      if (std::string(Row(i).label.Text()) == c.label) row = static_cast<int32_t>(i);
    }
    ASSERT_GE(row, 0);
    store_->RepairSingle(row, c.amount);
    EXPECT_TRUE(ship->hullRepairs.empty()) << "nothing before the reply";
    Settle();
    EXPECT_NE(Sent(kSpendPath).back().query.find("&spend=" + std::to_string(c.spend) + "&type=repair"),
              std::string::npos)
        << Sent(kSpendPath).back().query;
    EXPECT_EQ(commander_->changes, (std::vector<int64_t>{-c.spend}));
    EXPECT_TRUE(Has(sounds_.events, c.voice));
    EXPECT_EQ(ship->hullRepairs, c.hullRepairs);
    Close();
  }
  EXPECT_EQ(mid->repairs, (std::vector<float>{0.25f, 0.25f}));
  EXPECT_EQ(mid->health, 1.0f);

  ship->paintWear = 0.4f;
  sounds_.events.clear();
  Open();
  ASSERT_TRUE(Row(0).isPaint);
  Single(0, 0.4f);
  Settle();
  EXPECT_EQ(ship->repaints, 1);
  EXPECT_NE(Sent(kSpendPath).back().query.find("&spend=40&type=repair"), std::string::npos);
  EXPECT_EQ(std::count_if(sounds_.events.begin(), sounds_.events.end(),
                          [](const std::string& e) { return e.rfind("repair done", 0) == 0; }),
            0);
}

// A single repair adds the health paid for whatever units the module counts
// its damage in: a module of 100 (as the ship's modules hold) regains 0.25
// of its health for 0.25 bought, not 0.25 of its 100.
TEST_F(RepairStoreTest, ASingleRepairAddsTheHealthPaidForInTheModulesOwnUnits) {
  Reply("<reply/>");
  const struct {
    float whole;
    float bought;
    float health;
    float damageRepaired;
  } cases[] = {
      {1.0f, 0.25f, 0.75f, 0.25f},
      {100.0f, 0.25f, 0.75f, 25.0f},
      {250.0f, 0.5f, 1.0f, 125.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.whole);
    RepairModule* module = Module("Mid", 0.5f);
    module->whole = c.whole;
    Open();
    ASSERT_EQ(Row(0).object, ship->modules.back());
    Single(0, c.bought);
    Settle();
    EXPECT_FLOAT_EQ(module->health, c.health);
    ASSERT_EQ(module->repairs.size(), 1u);
    EXPECT_FLOAT_EQ(module->repairs[0], c.damageRepaired);
    Close();
    ship->modules.clear();
  }
}

// Repairing everything charges the total and repairs every row; the tear
// and wear its own price; a refused spend repairs and charges nothing.
TEST_F(RepairStoreTest, RepairAllAndTearAndWearWaitForTheServer) {
  ship->hull = 0.5f;
  ship->paintWear = 0.25f;
  ship->wear = 0.5f;
  ship->value = 1000;
  RepairModule* mid = Module("Mid", 0.25f);
  commander_->credits = 5000;
  Open();
  server_->ScriptOnce(kSpendPath, 404);
  Event(store_->Movie(), "OnSelectRepairAll", nullptr);
  Settle();
  EXPECT_TRUE(ship->hullRepairs.empty());
  EXPECT_TRUE(mid->repairs.empty());
  EXPECT_TRUE(commander_->changes.empty());
  EXPECT_TRUE(Has(Take(), "StationMenu.SetWaitState(false)"));

  Reply("<reply/>");
  Event(store_->Movie(), "OnSelectRepairAll", nullptr);
  Settle();
  EXPECT_EQ(Sent(kSpendPath).back().query.rfind("cmdrId=42&credits=3425&spend=1575&type=repair", 0), 0u)
      << Sent(kSpendPath).back().query;
  EXPECT_EQ(ship->hullRepairs, (std::vector<float>{1.0f}));
  EXPECT_EQ(ship->paintWear, 0.0f);
  EXPECT_EQ(mid->repairs, (std::vector<float>{-1.0f}));
  EXPECT_TRUE(Has(sounds_.events, "repair done 1"));
  EXPECT_NE(Screen().find("repairAllCost: \"$PRICE:#value=0;\""), std::string::npos);

  Event(store_->Movie(), "OnSelectRepairTearAndWear", nullptr);
  Settle();
  EXPECT_NE(Sent(kSpendPath).back().query.find("&spend=500&type=repair"), std::string::npos);
  EXPECT_EQ(ship->wear, 0.0f);
  EXPECT_TRUE(Has(sounds_.events, "repair done 4"));
  EXPECT_EQ(commander_->changes, (std::vector<int64_t>{-1575, -500}));
}

// A row the screen was not sent, amounts that are not above 0, an
// undamaged row and a second repair while one is pending repair nothing.
TEST_F(RepairStoreTest, SelectionsTheScreenCannotMeanRepairNothing) {
  Module("Mid", 0.5f);
  Open();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const auto& [row, amount] :
       std::vector<std::pair<int32_t, float>>{{3, 0.1f}, {-1, 0.1f}, {0, 0.0f}, {0, -0.5f}, {0, nan}, {2, 0.1f}}) {
    store_->RepairSingle(row, amount);
  }
  EXPECT_FALSE(store_->HasPendingRepair());
  EXPECT_TRUE(Sent(kSpendPath).empty());

  webapi_standin::ScriptedReply slow;
  slow.body = "<reply/>";
  slow.delayMs = 200;
  server_->Script(kSpendPath, slow);
  store_->RepairSingle(0, 0.25f);
  store_->RepairAll();
  store_->RepairTearAndWear();
  Settle();
  ASSERT_EQ(Sent(kSpendPath).size(), 1u);
  EXPECT_NE(Sent(kSpendPath)[0].query.find("&spend=310&"), std::string::npos) << Sent(kSpendPath)[0].query;
}

}  // namespace
}  // namespace module_repair_store_interaction_test
