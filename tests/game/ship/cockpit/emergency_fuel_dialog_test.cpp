// The emergency refuel screen over a live world: the price table (parts
// truncated apart, held in 32 bits), the offer's texts with a 64-bit
// balance and the greyed accept button, a booked refuel (spend body,
// wallet, tank emptied and filled, the done state every frame), a failed
// booking offered again, the decline, a refuel without a commander, picks
// outside the offer, and data too short to start.
#include "game/ship/cockpit/emergency_fuel_dialog.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/ship_module.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/stationservices/live_station_fixture.h"

namespace emergency_fuel_dialog_test {
namespace {

using namespace live_station_test;
using oWeb::test::WaitUntil;

// An item whose market data's first word is its value figure.
std::string Valued(const char* name, uint32_t value) {
  return items_test::Item(name, nullptr, {},
                          "<Null/><U32>0</U32><Block><U32>" + std::to_string(value) + "</U32></Block>");
}

class Module final : public ComponentBase, public IModule {
 public:
  Module(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item; }
  ItemHandle item;
};

// The ship: its item, a fuel manager logging what the dialog does to it,
// and a rack of module objects.
class FuelShip final : public ComponentBase, public ISpaceShip, public IFuelManager, public IModuleProvider {
 public:
  FuelShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IFuelManager>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return item; }
  float FuelAmount() const override { return 0.0f; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return capacity; }
  float FixedFuelAmount() const override { return 0.0f; }
  void SetFuelLevel(float level, float rate) override {
    fuel.push_back("level " + std::to_string(level) + " " + std::to_string(rate));
  }
  void AddFuel(const ItemHandle& kind, float quantity) override {
    fuel.push_back("add " + std::string(kind.IsEmpty() ? "none" : kind.GetName().Text()) + " " +
                   std::to_string(quantity));
  }
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 0 && static_cast<size_t>(index) < modules.size() ? modules[static_cast<size_t>(index)]
                                                                     : GameObjectHandle();
  }
  ItemHandle item;
  float capacity = 3.0f;
  std::vector<GameObjectHandle> modules;
  std::vector<std::string> fuel;
};

class Players final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return player; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  GameObjectHandle player;
};

class EmergencyFuelDialogTest : public LiveStationWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        SetUpWorld(items_test::Pack(Valued("valueFuel", 5) + Valued("TestHull", 1000) + Valued("TestCannon", 300) +
                                    items_test::Item("Bare", nullptr, {}, "<Null/>")),
                   EmergencyFuelDialog::kMovie, UIMethodLists::kListDialog));
    type_ = std::make_unique<ActivityType<EmergencyFuelDialog>>(
        EmergencyFuelDialog::kClassName, EmergencyFuelDialog::kPoolElements, FixedPool::kUnlimitedBlocks,
        EmergencyFuelDialog::kClassKey);
    const char byte = 0;
    for (const char* name : {"FuelShip", "FuelModule"}) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
      ASSERT_TRUE(prototypes_.back()->AddComponent(name, &byte, 1));
    }
    const size_t shipPrototype = prototypes_.size() - 2;
    fuelShip_ = factory_->CreateFromPrototype(*prototypes_[shipPrototype], true, GameObjectHandle());
    // Three modules: the cannon, one without market data, one without an item.
    for (int i = 0; i < 3; ++i) {
      modules_.push_back(factory_->CreateFromPrototype(*prototypes_[shipPrototype + 1], true, GameObjectHandle()));
    }
    GameObject::FromHandle(fuelShip_)->GoLive();
    for (const GameObjectHandle& module : modules_) GameObject::FromHandle(module)->GoLive();
    for (int i = 0; i < 20 && !fuelShip_.IsLive(); ++i) system_->RunPass(0.016f);
    ASSERT_TRUE(fuelShip_.IsLive());
    ship_part_ = static_cast<FuelShip*>(fuelShip_.GetInterface<ISpaceShip>());
    ship_part_->item = items->FindItem("TestHull");
    ship_part_->modules = modules_;
    static_cast<Module*>(modules_[0].GetInterface<IModule>())->item = items->FindItem("TestCannon");
    static_cast<Module*>(modules_[1].GetInterface<IModule>())->item = items->FindItem("Bare");
    commander_->ship = fuelShip_;
    players_.player = player_;
    owner.Add<IPlayerService>(&players_);
    owner.Add<IUserInterface>(static_cast<IUserInterface*>(ui.get()));
  }
  void TearDown() override {
    Close();
    type_.reset();
    if (ship_part_ != nullptr) {
      ship_part_->item = ItemHandle();
      ship_part_->modules.clear();
    }
    for (const GameObjectHandle& module : modules_) {
      if (auto* part = static_cast<Module*>(module.GetInterface<IModule>())) part->item = ItemHandle();
    }
    modules_.clear();
    fuelShip_ = GameObjectHandle();
    players_.player = GameObjectHandle();
    LiveStationWorld::TearDown();
  }
  // The dialog over the factors; the done state is state entry 1.
  void Open(float fuelFactor, float shipFactor, uint32_t words = 6) {
    dialog_ = static_cast<EmergencyFuelDialog*>(type_->Create(
        &owner,
        data->Block(type_->ClassKey(),
                    {data->Text(0, "$EMERGENCY_title;"), data->Text(64, "EMERGENCY_body"), data->StateOffset(1),
                     std::bit_cast<uint32_t>(fuelFactor), std::bit_cast<uint32_t>(shipFactor)}),
        words));
    ASSERT_NE(dialog_, nullptr);
  }
  // The movie loads on the UI's worker: frames until it is ready.
  bool Ready() {
    return WaitUntil([&] {
      Step();
      ReadinessReporter reporter;
      return dialog_->IsReadyToStart(reporter);
    });
  }
  void Start() {
    ASSERT_TRUE(Ready()) << Reason();
    dialog_->StartAll();
    Step();
    Step();
  }
  std::string Reason() {
    ReadinessReporter reporter(true);
    dialog_->IsReadyToStart(reporter);
    return reporter.Text().Text();
  }
  void Close() {
    if (dialog_ == nullptr) return;
    dialog_->StopAll();
    dialog_->Destroy();
    dialog_ = nullptr;
    Step();
  }
  std::vector<std::string> Data() {
    std::vector<std::string> out;
    for (const std::string& call : loader.log.TakeTrees()) {
      if (call.rfind("StationDialogBox.SetData(", 0) == 0) out.push_back(call);
    }
    return out;
  }
  void Pick(int32_t item) {
    UIRef<UIValueArray> arguments = UIValueArray::Create();
    arguments->Append(UIValue::MakeInt(item));
    Event(dialog_->Binding().Interface(), "ItemSelected", arguments);
  }
  void Settle() {
    EXPECT_TRUE(WaitUntil([&] {
      Step();
      return !dialog_->BookingPending();
    }));
    Step();
  }

  std::unique_ptr<ActivityType<EmergencyFuelDialog>> type_;
  ComponentType<FuelShip> fuelShipType_{"FuelShip", 2};
  ComponentType<Module> moduleType_{"FuelModule", 4};
  EmergencyFuelDialog* dialog_ = nullptr;
  GameObjectHandle fuelShip_;
  std::vector<GameObjectHandle> modules_;
  FuelShip* ship_part_ = nullptr;
  Players players_;
};

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Each product is truncated on its own; a part or a sum beyond 32 bits is
// held at the range's end (it wrapped before), not-a-number counts 0.
TEST(EmergencyFuelPrice, PartsAreTruncatedApartAndHeldInThirtyTwoBits) {
  const struct {
    const char* name;
    float fuelFactor, capacity, shipFactor, worth;
    int32_t price;
  } cases[] = {
      {"0.5 x 3 twice", 0.5f, 3.0f, 0.5f, 3.0f, 2},
      {"towards zero", -0.5f, 3.0f, 0.9f, 1.0f, -1},
      {"fuel alone", 10.0f, 16.5f, 0.0f, 0.0f, 165},
      {"a part beyond 32 bits", 1e10f, 1.0f, 0.0f, 0.0f, kMax},
      {"two parts whose sum is beyond", 2e9f, 1.0f, 2e9f, 1.0f, kMax},
      {"below the range", -1e10f, 1.0f, -1e10f, 1.0f, kMin},
      {"infinite worth", 0.0f, 0.0f, 1.0f, std::numeric_limits<float>::infinity(), kMax},
      {"not a number", std::nanf(""), 3.0f, 1.0f, 4.0f, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EmergencyFuelDialog::Price(c.fuelFactor, c.capacity, c.shipFactor, c.worth), c.price);
  }
}

// Opening shows the waiting form; the first frame prices the refuel (fuel
// 0.5 x 3 t, ship 0.01 x (1000 + 300 + 0 + 0)) and offers it with the
// 64-bit balance; the accept button is greyed when the credits fall short.
TEST_F(EmergencyFuelDialogTest, TheOfferShowsThePriceAndTheBalanceAndGreysWhatCannotBePaid) {
  const struct {
    const char* name;
    int64_t credits;
    const char* accept;
  } cases[] = {
      {"beyond 32 bits", 5000000000ll, "true"},
      {"exactly the price", 14, "true"},
      {"one short", 13, "false"},
      {"in debt", -20, "false"},
  };
  commander_->affordAll = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    commander_->credits = c.credits;
    Open(0.5f, 0.01f);
    Start();
    EXPECT_FLOAT_EQ(EmergencyFuelDialog::ShipWorth(fuelShip_), 1300.0f);
    EXPECT_EQ(dialog_->Cost(), 14);
    EXPECT_EQ(dialog_->DialogState(), EmergencyFuelDialog::kOfferShown);
    const std::string balance = std::to_string(c.credits);
    EXPECT_EQ(
        Data(),
        (std::vector<std::string>{
            "StationDialogBox.SetData({title: \"$EMERGENCY_title;\", dialog: "
            "\"$EMERGENCY_body:#cost=0:#balance=0;\", defaultItem: 1, showWaitAnim: 1, items: [], embiggen: "
            "false})",
            "StationDialogBox.SetData({title: \"$EMERGENCY_title;\", dialog: \"$EMERGENCY_body:#cost=14:#balance=" +
                balance +
                ";\", defaultItem: 1, showWaitAnim: 0, items: [{label: "
                "\"$DIALOG_OPTION_EmergencyFuelDialog_death;\", id: 0, selectable: true}, {label: "
                "\"$DIALOG_OPTION_EmergencyFuelDialog_cake;\", id: 1, selectable: " +
                c.accept + "}], embiggen: false})"}));
    Close();
  }
}

// Accepting books the price ("callout"); a failed booking offers again
// with the buttons and refuels nothing; a booked one changes the wallet,
// empties the tank and fills it with its capacity of "valueFuel", and the
// done state is asked for every frame after.
TEST_F(EmergencyFuelDialogTest, AnAcceptedOfferIsBookedThenTheTankIsFilled) {
  commander_->credits = 100;
  Open(0.5f, 0.01f);
  Start();
  Data();
  server_->ScriptOnce(EmergencyFuelDialog::kSpendPath, 404);
  Pick(1);
  Settle();
  EXPECT_EQ(dialog_->DialogState(), EmergencyFuelDialog::kOfferShown);
  EXPECT_TRUE(ship_part_->fuel.empty());
  EXPECT_TRUE(commander_->changes.empty());
  const std::vector<std::string> again = Data();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_NE(again[0].find("showWaitAnim: 1, items: []"), std::string::npos) << again[0];
  EXPECT_NE(again[1].find("showWaitAnim: 0, items: [{"), std::string::npos) << again[1];

  webapi_standin::ScriptedReply spent;
  spent.body = "<reply><credits>86</credits></reply>";
  server_->Script(EmergencyFuelDialog::kSpendPath, spent);
  Pick(1);
  Settle();
  const auto spends = Sent(EmergencyFuelDialog::kSpendPath);
  ASSERT_EQ(spends.size(), 2u);
  EXPECT_EQ(spends.back().query.rfind("cmdrId=42&credits=86&spend=14&type=callout", 0), 0u) << spends.back().query;
  EXPECT_EQ(commander_->changes, (std::vector<int64_t>{-14}));
  EXPECT_EQ(commander_->credits, 86);
  EXPECT_EQ(ship_part_->fuel, (std::vector<std::string>{"level 0.000000 0.010000", "add valueFuel 3.000000"}));
  EXPECT_EQ(dialog_->DialogState(), EmergencyFuelDialog::kDone);
  const size_t asked = machine.went.size();
  EXPECT_GE(asked, 1u);
  Step();
  Step();
  EXPECT_EQ(machine.went.size(), asked + 2);
  for (const StateRecord* state : machine.went) EXPECT_EQ(state, data->State(1));
}

// Declining refuels nothing; without a commander id an accept refuels
// with nothing booked; picks outside the offer (opening, after a choice)
// are ignored.
TEST_F(EmergencyFuelDialogTest, DeclineAndAcceptWithoutACommanderBookNothing) {
  const struct {
    const char* name;
    bool commander;
    int32_t pick;
    std::vector<std::string> fuel;
  } cases[] = {
      {"decline", true, 0, {}},
      {"an unknown id declines", true, 7, {}},
      {"accept without a commander", false, 1, {"level 0.000000 0.010000", "add valueFuel 3.000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    commander_->hasId = c.commander;
    ship_part_->fuel.clear();
    machine.went.clear();
    Open(0.5f, 0.01f);
    ASSERT_TRUE(Ready()) << Reason();
    dialog_->StartAll();
    dialog_->OnItemSelected(1);  // before the offer: ignored
    EXPECT_EQ(dialog_->DialogState(), EmergencyFuelDialog::kNew);
    Step();
    Step();
    Pick(c.pick);
    Pick(1);  // after the choice: ignored
    Step();
    EXPECT_FALSE(dialog_->Accepted() && c.pick != 1);
    EXPECT_EQ(dialog_->DialogState(), EmergencyFuelDialog::kDone);
    EXPECT_EQ(ship_part_->fuel, c.fuel);
    EXPECT_FALSE(machine.went.empty());
    Close();
  }
  EXPECT_TRUE(Sent(EmergencyFuelDialog::kSpendPath).empty());
}

// Data of fewer than five words refuses to start, with the reason.
TEST_F(EmergencyFuelDialogTest, ShortDataRefusesToStart) {
  Open(0.5f, 0.01f, 5);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(dialog_->IsReadyToStart(reporter));
  EXPECT_NE(reporter.Text().Find("EmergencyFuelDialog: instance data of 4 words, 5 needed"), -1)
      << reporter.Text().Text();
}

// The cockpit module registers the screen under its key and removes it.
TEST(EmergencyFuelRegistration, TheModuleRegistersTheScreenUnderItsKey) {
  ShipCockpitModule::StartUp();
  ActivityFactory* factory = FindActivityFactory(0x56299580u);
  ASSERT_NE(factory, nullptr);
  const uint32_t block[1] = {0x56299580u};
  Activity* activity = factory->Create(nullptr, block, 1);
  ASSERT_NE(activity, nullptr);
  EXPECT_STREQ(activity->TypeName(), "EmergencyFuelDialog");
  activity->Destroy();
  ShipCockpitModule::ShutDown();
  EXPECT_EQ(FindActivityFactory(0x56299580u), nullptr);
}

}  // namespace
}  // namespace emergency_fuel_dialog_test
