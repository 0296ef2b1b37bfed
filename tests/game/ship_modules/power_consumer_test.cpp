/*
 * Builds a ship with a power plant from generated item data and checks how modules register with
 * it, are shed when capacity falls, draw charge from a distributor and feed it as generators. The
 * ship, the module item and the hull are small recording components, while the plant, consumer,
 * distributor, source, generator, health and heat classes are the real ones. The fixture writes
 * the items and starts the object system. A test then calls MakeShip before it adds modules,
 * because they are created as children of the ship. Time moves only when a test calls Update,
 * Frame, Burn or RunPass, so every expected number follows from the steps written in the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/module_item_layout.h"
#include "game/ship_modules/generator_component.h"
#include "game/ship_modules/module_health_component.h"
#include "game/ship_modules/module_heat_component.h"
#include "game/ship_modules/module_power_state.h"
#include "game/ship_modules/power_consumer_component.h"
#include "game/ship_modules/power_distributor_module.h"
#include "game/ship_modules/power_plant_component.h"
#include "game/ship_modules/power_source_component.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/module_items.h"

namespace power_consumer_test {

// The ship: its control block and messages.
class Ship final : public ComponentBase, public IShipControl, public IShipMessages, public IFuelManager {
 public:
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) { owned = false; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<IFuelManager>(registry, this, clearing);
  }
  float FuelAmount() const override { return 100.0f; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 0.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  // The burners are kept as plain pointers that the ship doesn't own. A test uses them to call
  // Burn itself and to see that a destroyed generator has taken itself off the list.
  void AddBurner(IFuelBurner* burner) override { burners.push_back(burner); }
  void RemoveBurner(IFuelBurner* burner) override { std::erase(burners, burner); }
  std::vector<IFuelBurner*> burners;
  bool IsFlownByLocalPlayer() const override { return true; }
  // The text is copied into a std::string, so it can be compared long after the message object is
  // gone.
  void Broadcast(int32_t, const oStringA& message) override { posted.push_back(message.Text()); }
  std::vector<std::string> posted;
};

// A module's item and parameters.
class Item final : public ComponentBase, public IModule {
 public:
  // The component data is the item's name as a C string. The lookup happens during construction,
  // so the static database has to be set before any module is created; SetUp does that.
  Item(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    item_ = database->FindItem(static_cast<const char*>(data));
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &params_, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  // The constructor receives just an owner and the data, so the database reaches it through this
  // static pointer, which the fixture owns and sets again for each test.
  static IItemDatabase* database;

 private:
  ItemHandle item_;
  GenericParamTable params_;
};
IItemDatabase* Item::database = nullptr;

// A generator module's own damage receiver and heat: records the doses
// and the heat.
class Hull final : public ComponentBase, public IDamageable, public IModuleHeat {
 public:
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDamageable>(registry, this, clearing);
    RegisterInterface<IModuleHeat>(registry, this, clearing);
  }
  // Each call adds an entry, even for an amount of zero, so a test can tell "no heat call" from "a
  // call with 0".
  void AddHeat(float amount) override { heat.push_back(amount); }
  std::vector<float> heat;
  void ToLocal(oVector4*, oVector4*) const override {}
  // Returning itself means a dose lands in this recorder whichever point on the module it was
  // aimed at.
  IDamageable* GetSubReceiver(const oVector4&) override { return this; }
  void ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo& dose, uint16_t,
                   HitRecord&) override {
    explosive.push_back(dose.Amount(DamageKind::Explosive));
    // This is a latch: one dose that isn't direct turns it false for the rest of the test, and
    // clearing the explosive list doesn't set it back.
    allDirect = allDirect && dose.isDirect;
  }
  void AddDose(const DamageInfo&, uint16_t) override {}
  bool IsLocalPlayers() const override { return false; }
  std::vector<float> explosive;
  // Every dose was for the module itself, not for the ship through it.
  bool allDirect = true;
};

// std::to_string writes a float with six decimals, so the values used here, such as 0.5 and 1.25,
// come back exactly from the item data.
std::string F32(float value) { return "<F32>" + std::to_string(value) + "</F32>"; }
std::string U32(uint32_t value) { return "<U32>" + std::to_string(value) + "</U32>"; }

// A ship with a plant (channels "Weapons", "Engines", "Systems"), a
// distributor module and consumer modules built from item data.
class PowerRoadTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  // The order matters: the items are written before Build reads them, and the database is
  // published before StartObjects, since components look their item up as they are constructed.
  void SetUp() override {
    ItemWorld::SetUp();
    // The fixture holds the symbol table from here until TearDown releases it, after the objects
    // have stopped.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    using namespace ModuleItemLayout;
    // Writes one power block: draw, priority, channel name or a null entry, then two zero fields.
    // The fields are read by position, so their order here must match the layout.
    auto power = [](float draw, uint32_t priority, const char* channel) {
      return "<Block>" + F32(draw) + U32(priority) +
             (channel != nullptr ? "<Text>" + std::string(channel) + "</Text>" : std::string("<Null/>")) + F32(0.0f) +
             U32(0) + "</Block>";
    };
    // Three channel entries, each an id followed by capacity 10, rate 1 and exponent 1. The ids 0
    // to 2 stand in the same order as the plant's channel names.
    const std::string entries = "<Block>" + U32(0) + F32(10.0f) + F32(1.0f) + F32(1.0f) + U32(1) + F32(10.0f) +
                                F32(1.0f) + F32(1.0f) + U32(2) + F32(10.0f) + F32(1.0f) + F32(1.0f) + "</Block>";
    // The draws are chosen to add up simply: distributor 0, shield 3 and scanner 2. The scanner
    // has the later priority 1 and names a channel that the plant doesn't list, so it tests
    // shedding and the missing channel together.
    WritePack("Win32/Items/Modules_Instance",
              items_test::Pack(
                  items_test::Item("Distributor", nullptr) +
                  module_items_test::Fittable(
                      "Distributor", {{kPowerBlock, power(0.0f, 0, nullptr)},
                                      {kDistributorBlock, "<Block>" + entries + U32(3) + F32(0.0f) + "</Block>"}}) +
                  items_test::Item("Shield", nullptr) +
                  module_items_test::Fittable("Shield", {{kPowerBlock, power(3.0f, 0, "Systems")}}) +
                  items_test::Item("Generator", nullptr) +
                  module_items_test::Fittable(
                      "Generator", {{kOutputBlock, "<Block>" + F32(8.0f) + "</Block>"},
                                    {kGeneratorBlock, "<Block>" + F32(0.5f) + F32(1.25f) + F32(4.0f) + "</Block>"}}) +
                  items_test::Item("Scanner", nullptr) +
                  module_items_test::Fittable("Scanner", {{kPowerBlock, power(2.0f, 1, "Sensors")}})));
    ASSERT_NO_FATAL_FAILURE(Build());
    Item::database = database_.get();
    // The real components find the database as a registered service, whereas the Item stub uses
    // its static pointer, so both have to be set.
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    StartObjects();
  }
  // Undoes the setup from the top down: the objects stop first, because the plant's settings refer
  // to the arena blocks freed after them.
  void TearDown() override {
    StopObjects();
    ResourceArena* arena = ResourceArena::Get();
    for (void* block : arenaBlocks_) arena->Free(block);
    oSymbolTable::ReleaseGlobal();
    ItemWorld::TearDown();
  }
  // Copies the text with its terminator into the resource arena and returns its offset, because
  // the plant's settings refer to names by arena offset and not by pointer. The block is
  // remembered so that TearDown can free it.
  uint32_t Text(const char* text) {
    ResourceArena* arena = ResourceArena::Get();
    void* block = arena->Allocate(std::strlen(text) + 1);
    std::memcpy(block, text, std::strlen(text) + 1);
    arenaBlocks_.push_back(block);
    return arena->OffsetOf(block);
  }
  // Lays out the plant's settings as raw bytes: the offset of the name list, the number of names,
  // and the two raise timings.
  std::string PlantSettings() {
    ResourceArena* arena = ResourceArena::Get();
    // Twelve bytes hold three 32-bit offsets, one for each channel name. A fourth name needs a
    // larger block and a count of 4.
    auto* slots = static_cast<uint32_t*>(arena->Allocate(12));
    arenaBlocks_.push_back(slots);
    slots[0] = Text("Weapons");
    slots[1] = Text("Engines");
    slots[2] = Text("Systems");
    const uint32_t list = arena->OffsetOf(slots), count = 3;
    const float window = 1.0f, interval = 0.0f;
    // The string serves as a byte buffer of the full settings size. Whatever isn't written below
    // stays zero, and std::string carries the zero bytes without cutting the data short.
    std::string s(PowerPlantComponent::kSettingsBytes, '\0');
    std::memcpy(&s[PowerPlantComponent::kSettingsChannelNames], &list, 4);
    std::memcpy(&s[PowerPlantComponent::kSettingsChannelCount], &count, 4);
    std::memcpy(&s[PowerPlantComponent::kSettingsRaiseWindow], &window, 4);
    std::memcpy(&s[PowerPlantComponent::kSettingsRaiseInterval], &interval, 4);
    return s;
  }
  // Must run before Module or any other child is created, since they all take ship_ as parent. The
  // plant gets a pointer to the fixture's source_, so later changes to its output or efficiency
  // act on the plant without another call.
  void MakeShip() {
    ship_ = Live("Ship", {{"Ship", ""}, {PowerPlantComponent::kClassName, PlantSettings()}});
    plant_ = static_cast<PowerPlantComponent*>(ship_.GetInterfacePlain<IPowerPlant>());
    control_ = static_cast<power_consumer_test::Ship*>(ship_.GetInterfacePlain<IShipControl>());
    plant_->AddSource(&source_);
  }
  // The item name serves both as the object's name and as the data from which the Item component
  // finds its entry. Only a distributor gets the extra component, and it is a power consumer like
  // the others.
  GameObjectHandle Module(const char* item, bool distributor = false) {
    std::vector<std::pair<const char*, std::string>> components = {
        {"Item", item}, {ModulePowerStateComponent::kClassName, ""}, {PowerConsumerComponent::kClassName, ""}};
    if (distributor) components.push_back({PowerDistributorModule::kClassName, ""});
    return Live(item, components, ship_);
  }
  // One frame of the plant, then of every module's power state.
  void Frame(const std::vector<GameObjectHandle>& modules, float dt) {
    // Just the plant and the power states are stepped here; generators, burners and the
    // distributor's own Update are left to the tests that need them.
    plant_->Update(dt);
    for (const GameObjectHandle& m : modules) {
      static_cast<ModulePowerStateComponent*>(m.GetInterfacePlain<IModulePowerState>())->Update(dt);
    }
  }
  static int32_t StateOf(const GameObjectHandle& module) {
    return module.GetInterfacePlain<IModulePowerState>()->State();
  }

  std::vector<void*> arenaBlocks_;
  GameObjectHandle ship_;
  PowerPlantComponent* plant_ = nullptr;
  power_consumer_test::Ship* control_ = nullptr;
  // It is a fixture member because the plant keeps its address: it has to stay in place until
  // StopObjects has removed the ship.
  PowerSourceRecord source_;
  // The names registered here are the ones that the component lists passed to Live use, so a
  // stub's name must match its entry in those lists.
  ComponentType<power_consumer_test::Ship> shipType_{"Ship", 2};
  ComponentType<Item> itemType_{"Item", 4};
  ComponentType<PowerPlantComponent> plantType_{PowerPlantComponent::kClassName, 2};
  ComponentType<PowerDistributorModule> distributorType_{PowerDistributorModule::kClassName, 2};
  ComponentType<ModulePowerStateComponent> stateType_{ModulePowerStateComponent::kClassName, 4};
  ComponentType<PowerConsumerComponent> consumerType_{PowerConsumerComponent::kClassName, 4};
  ComponentType<PowerSourceComponent> sourceType_{PowerSourceComponent::kClassName, 2};
  ComponentType<Hull> hullType_{"Hull", 2};
  ComponentType<GeneratorComponent> generatorType_{GeneratorComponent::kClassName, 2};
  ComponentType<ModuleHealthComponent> healthType_{ModuleHealthComponent::kClassName, 4};
  ComponentType<ModuleHeatComponent> heatType_{ModuleHeatComponent::kClassName, 4};
};

TEST_F(PowerRoadTest, ModulesRegisterByTheirItemsPriorityAndAreShedAndPoweredAgainAsTheCapacityChanges) {
  source_.output = 10.0f;
  MakeShip();
  const GameObjectHandle distributor = Module("Distributor", true);
  const GameObjectHandle shield = Module("Shield");
  const GameObjectHandle scanner = Module("Scanner");
  // The distributor counts as a consumer too, although it draws nothing: 0 + 3 + 2 gives the
  // demand of 5 checked below.
  ASSERT_EQ(plant_->ConsumerCount(), 3u);
  EXPECT_EQ(plant_->GetDistributorModule(), distributor);
  EXPECT_FLOAT_EQ(plant_->Demand(), 5.0f);
  auto* shieldPower = static_cast<PowerConsumerComponent*>(shield.GetInterfacePlain<IPowerConsumer>());
  auto* scannerPower = static_cast<PowerConsumerComponent*>(scanner.GetInterfacePlain<IPowerConsumer>());
  // A channel is the index in the plant's name list: "Systems" is the third name, so 2.
  EXPECT_EQ(shieldPower->Channel(), 2);
  EXPECT_EQ(scannerPower->Channel(), -1);  // no channel of that name
  EXPECT_EQ(scanner.GetInterfacePlain<IModulePriority>()->GetPriority(), 1u);

  const std::vector<GameObjectHandle> modules = {distributor, shield, scanner};
  Frame(modules, 0.1f);
  EXPECT_EQ(StateOf(shield), IModulePowerState::kOn);
  EXPECT_EQ(StateOf(scanner), IModulePowerState::kOn);
  // The load is demand over capacity: 5 / 10.
  EXPECT_FLOAT_EQ(source_.load, 0.5f);

  // Capacity 4: the scanner (priority 1, 2 more) is shed and the notice
  // posted once; the distributor, drawing nothing, stays on.
  source_.efficiency = 0.4f;
  // Capacity is now 10 × 0.4 = 4. The priority 0 group needs 3 and fits, and adding the scanner's
  // 2 makes 5, which doesn't. The second frame shows that the shed state holds and that the notice
  // isn't repeated.
  Frame(modules, 0.1f);
  Frame(modules, 0.1f);
  EXPECT_EQ(StateOf(shield), IModulePowerState::kOn);
  EXPECT_EQ(StateOf(scanner), IModulePowerState::kUnpowered);
  EXPECT_EQ(StateOf(distributor), IModulePowerState::kOn);
  EXPECT_EQ(control_->posted, std::vector<std::string>{"$INFO_Power_OverLimit;"});
  // An unpowered module still draws (it is active), so it stays shed.
  Frame(modules, 0.1f);
  EXPECT_EQ(StateOf(scanner), IModulePowerState::kUnpowered);

  // Switched off, the scanner draws nothing and its group fits again.
  scanner.GetInterfacePlain<IModulePowerState>()->SetSwitch(false);
  Frame(modules, 0.1f);
  Frame(modules, 0.1f);
  EXPECT_EQ(StateOf(scanner), IModulePowerState::kOff);
  // The efficiency is still 0.4 here. It is the demand that dropped to 3, under the capacity of 4,
  // and that alone lifts the warning.
  EXPECT_FALSE(plant_->OverLimitWarned());
  // Full capacity again: switched on, it comes back.
  source_.efficiency = 1.0f;
  scanner.GetInterfacePlain<IModulePowerState>()->SetSwitch(true);
  Frame(modules, 0.1f);
  EXPECT_EQ(StateOf(scanner), IModulePowerState::kOn);

  // The pilot's pips reach the distributor; the shield takes from systems.
  control_->powerCommands.Append({2, 2});
  // One frame carries the single queued command through the plant to the distributor.
  Frame(modules, 0.1f);
  IPowerDistributor* d = plant_->GetDistributor();
  ASSERT_NE(d, nullptr);
  // The pips start at 4/4/4. One move up on channel 2 takes a half-pip from each of the other two,
  // giving 3/3/6.
  EXPECT_EQ(d->HalfPips(2), 6u);
  // The systems channel starts full at 10, so 9 can be paid and leaves 1. Paying needs strictly
  // more charge than the amount, which is why the request for exactly 1 is refused.
  EXPECT_TRUE(shieldPower->HasCharge(9.0f));
  EXPECT_TRUE(shieldPower->ConsumeEnergy(9.0f));
  EXPECT_FALSE(shieldPower->ConsumeEnergy(1.0f));  // 1 left: not above 1
  // The scanner has no channel, so even an amount of zero is refused; a consumer can't take a free
  // request as proof that it has power to draw on.
  EXPECT_FALSE(scannerPower->ConsumeEnergy(0.0f));
  EXPECT_FALSE(scannerPower->HasCharge(0.0f));
}

TEST_F(PowerRoadTest, APriorityThePilotSetIsKeptWhenTheItemDataIsAppliedAgain) {
  source_.output = 10.0f;
  MakeShip();
  const GameObjectHandle shield = Module("Shield");
  const GameObjectHandle scanner = Module("Scanner");
  // Shield has priority 0 and scanner 1, so the plant's order starts with the shield.
  EXPECT_EQ(plant_->ConsumerModule(0), shield);
  plant_->DecrementPriority(shield);  // 0 goes one above the highest: 2
  EXPECT_EQ(plant_->ConsumerModule(1), shield);
  auto* power = static_cast<PowerConsumerComponent*>(shield.GetInterfacePlain<IPowerConsumer>());
  // The item data still says priority 0. If applying it overwrote the pilot's choice, the shield
  // would move back in front of the scanner.
  power->ApplyItemData();
  EXPECT_EQ(shield.GetInterfacePlain<IModulePriority>()->GetPriority(), 2u);
  EXPECT_EQ(plant_->ConsumerModule(1), shield);
  EXPECT_EQ(plant_->ConsumerModule(0), scanner);

  EXPECT_EQ(plant_->ConsumerCount(), 2u);
  scanner.KillObject(0);
  // A killed object goes away over the system's passes, not inside KillObject, so a few are run
  // before the count is read.
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  EXPECT_EQ(plant_->ConsumerCount(), 1u);
  EXPECT_EQ(plant_->ConsumerModule(0), shield);
}

TEST_F(PowerRoadTest, AGeneratorFeedsThePlantAndInOverdriveDamagesItselfOnlyAboveItsRating) {
  MakeShip();
  // Takes the fixture's own source away, so the capacity read below comes from the generator
  // alone.
  plant_->RemoveSource(&source_);
  // There is no GeneratorComponent in this module, so nothing burns fuel and the fuel fraction
  // keeps its starting value of 1. The hull stub takes the doses.
  const GameObjectHandle generator =
      Live("Generator", {{"Item", "Generator"}, {"Hull", ""}, {PowerSourceComponent::kClassName, ""}}, ship_);
  auto* source = static_cast<PowerSourceComponent*>(generator.GetInterfacePlain<IPowerSource>());
  auto* hull = static_cast<Hull*>(generator.GetInterfacePlain<IDamageable>());
  ASSERT_NE(source, nullptr);
  EXPECT_FLOAT_EQ(plant_->Capacity(), 8.0f);
  EXPECT_EQ(source->Record().fuelFraction, 1.0f);
  source->SetEfficiency(2.0f);  // clamped
  // An efficiency of 2 is cut to 1, so the output stays at the item's 8 and doesn't become 16.
  EXPECT_FLOAT_EQ(source->Output(), 8.0f);
  source->SetEfficiency(0.5f);
  EXPECT_FLOAT_EQ(plant_->Capacity(), 4.0f);
  control_->overdrive = true;
  // Overdrive multiplies the reduced output: 8 × 0.5 × 1.25 = 5.
  EXPECT_FLOAT_EQ(source->Output(), 5.0f);  // × 1.25

  // Overdrive raises the output by 1.25, so the normal rating is reached at a load of 1 / 1.25 =
  // 0.8. Exactly 0.8 does no harm and 0.81 does. The last case shows that a disabled source isn't
  // damaged even at full load.
  struct Case {
    float load;
    bool enabled;
    bool damaged;
  } cases[] = {{0.8f, true, false}, {0.81f, true, true}, {1.0f, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.load);
    hull->explosive.clear();
    source->Record().load = c.load;
    source->SetEnabled(c.enabled);
    source->Update(0.5f);
    // The dose is the item's 4 times the step of 0.5 seconds, so 2, delivered as one explosive
    // entry.
    EXPECT_EQ(hull->explosive, c.damaged ? std::vector<float>{2.0f} : std::vector<float>{});
  }
  EXPECT_TRUE(hull->allDirect);
  // Full load without overdrive: the damage depends on both conditions, and here only the load is
  // high.
  control_->overdrive = false;
  source->SetEnabled(true);
  source->Record().load = 1.0f;
  hull->explosive.clear();
  source->Update(0.5f);
  EXPECT_TRUE(hull->explosive.empty());
  // ToggleEnabled returns the new state. Once off, the source reports a load of 0 although its
  // record was set to 1 just before.
  EXPECT_FALSE(source->ToggleEnabled());
  EXPECT_EQ(source->Load(), 0.0f);

  generator.KillObject(0);
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  // With the fixture's source removed earlier and the generator gone, no source is left and the
  // capacity is exactly 0.
  EXPECT_EQ(plant_->Capacity(), 0.0f);
}

TEST_F(PowerRoadTest, AGeneratorBurnsFuelForThePowerItProducesAndSaysOnceWhenTheFuelRunsShort) {
  MakeShip();
  plant_->RemoveSource(&source_);
  const GameObjectHandle generator = Live("Generator",
                                          {{"Item", "Generator"},
                                           {"Hull", ""},
                                           {ModulePowerStateComponent::kClassName, ""},
                                           {PowerSourceComponent::kClassName, ""},
                                           {GeneratorComponent::kClassName, ""}},
                                          ship_);
  // The generator has entered itself with the ship's fuel manager. The test needs this entry,
  // since it calls Burn through that pointer.
  ASSERT_EQ(control_->burners.size(), 1u);
  IFuelBurner* burner = control_->burners[0];
  auto* source = static_cast<PowerSourceComponent*>(generator.GetInterfacePlain<IPowerSource>());
  auto* state = static_cast<ModulePowerStateComponent*>(generator.GetInterfacePlain<IModulePowerState>());
  // Output 8: at load 0.5 one second wants 4.
  struct Step {
    // The steps run in order on one generator, and each depends on the state left by those before
    // it, so they can't be moved about freely. The amount taken is the smaller of what is wanted
    // and what is available, and the fraction is the amount taken over the full output: 1 / 8 =
    // 0.125, 4 / 8 = 0.5. Fuel counts as enough only when more than the demand is available.
    const char* name;
    float load;
    float available;
    bool on;
    float taken;
    float fraction;
    // The running total of messages, not the number from this step. A shortage is told only if
    // fuel was enough since the last notice; a step that wants nothing leaves that condition as it
    // was, so the shortage after it is told.
    size_t posted;
  } steps[] = {
      {"never had enough: nothing said", 0.5f, 1.0f, true, 1.0f, 0.125f, 0},
      {"enough", 0.5f, 10.0f, true, 4.0f, 0.5f, 0},
      {"exactly the demand is short: said", 0.5f, 4.0f, true, 4.0f, 0.5f, 1},
      {"still short: not said again", 0.5f, 2.0f, true, 2.0f, 0.25f, 1},
      {"enough again", 0.5f, 10.0f, true, 4.0f, 0.5f, 1},
      {"nothing wanted and no fuel: nothing taken or said", 0.0f, 0.0f, true, 0.0f, 0.0f, 1},
      {"short again after that: said", 0.5f, 1.0f, true, 1.0f, 0.125f, 2},
      {"off: no fuel fraction", 0.5f, 10.0f, false, 0.0f, 0.0f, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    source->Record().load = s.load;
    state->SetSwitch(s.on);
    // The switch takes effect when the power state is updated, so this has to come before Burn, or
    // the generator would burn by the state of the step before.
    state->Update(0.016f);
    EXPECT_FLOAT_EQ(burner->Burn(1.0f, s.available), s.taken);
    EXPECT_FLOAT_EQ(source->Record().fuelFraction, s.fraction);
    EXPECT_EQ(control_->posted.size(), s.posted);
  }
  EXPECT_EQ(control_->posted.back(), "$GeneratorNoFuel;");

  // Heat: 8 × 0.5 × 0.5 per unit × 0.5 s; nothing on a zero step.
  auto* hull = static_cast<Hull*>(generator.GetInterfacePlain<IDamageable>());
  auto* generatorComponent = static_cast<GeneratorComponent*>(static_cast<IFuelBurner*>(burner));
  // The last step left the module switched off, and the heat check needs it running.
  state->SetSwitch(true);
  state->Update(0.016f);
  source->Record().load = 0.5f;
  hull->heat.clear();
  generatorComponent->Update(0.0f);
  generatorComponent->Update(0.5f);
  // The product is 1. A single entry also proves that the zero step made no heat call at all,
  // since the hull would have recorded even a 0.
  EXPECT_EQ(hull->heat, std::vector<float>{1.0f});

  generator.KillObject(0);
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  // The ship holds plain pointers, so a generator that stayed on the list after its death would
  // leave a dangling one.
  EXPECT_TRUE(control_->burners.empty());
}

// The power state reads its module's health and heat as their components
// tell them: each change reaches the next frame, and the components can go
// in either order, or with their ship, while the plant runs on.
TEST_F(PowerRoadTest, AModulesOwnHealthDecidesItsPowerStateFrameByFrameAndEitherMayGoFirst) {
  source_.output = 10.0f;
  MakeShip();
  // Builds the usual consumer module with health and heat placed after the power state. The module
  // further down reverses this, so finding each other can't depend on who was created first.
  auto withHealth = [&](const char* item) {
    return Live(item,
                {{"Item", item},
                 {ModulePowerStateComponent::kClassName, ""},
                 {PowerConsumerComponent::kClassName, ""},
                 {ModuleHealthComponent::kClassName, ""},
                 {ModuleHeatComponent::kClassName, ""}},
                ship_);
  };
  const GameObjectHandle scanner = withHealth("Scanner");
  auto* health = static_cast<ModuleHealthComponent*>(scanner.GetInterfacePlain<IModuleHealth>());
  ASSERT_NE(health, nullptr);
  // Half health still counts as working; zero gives the destroyed state. The last step shows that
  // this state isn't final: repaired health turns the module on again after one frame.
  const struct {
    float health;
    int32_t state;
  } steps[] = {{1.0f, IModulePowerState::kOn},
               {0.5f, IModulePowerState::kOn},
               {0.0f, IModulePowerState::kDestroyed},
               {1.0f, IModulePowerState::kOn}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.health);
    health->SetHealth(step.health);
    // One frame per change is enough, and running more would hide a power state that reacts late.
    Frame({scanner}, 0.1f);
    EXPECT_EQ(StateOf(scanner), step.state);
  }
  // A module whose components come in the other order.
  const GameObjectHandle late = Live("Scanner",
                                     {{"Item", "Scanner"},
                                      {ModuleHeatComponent::kClassName, ""},
                                      {ModuleHealthComponent::kClassName, ""},
                                      {PowerConsumerComponent::kClassName, ""},
                                      {ModulePowerStateComponent::kClassName, ""}},
                                     ship_);
  static_cast<ModuleHealthComponent*>(late.GetInterfacePlain<IModuleHealth>())->SetHealth(0.0f);
  Frame({late}, 0.1f);
  EXPECT_EQ(StateOf(late), IModulePowerState::kDestroyed);
  // Both modules go (their components in their own orders) while the
  // plant's frames run; then the ship with a third.
  GameObject::FromHandle(scanner)->Kill(0);
  GameObject::FromHandle(late)->Kill(0);
  // The third module joins while the first two are killed but not yet gone, so registering and
  // leaving overlap in the plant's list.
  const GameObjectHandle third = withHealth("Scanner");
  for (int i = 0; i < 4; ++i) {
    system_->RunPass(0.016f);
    // The plant runs between the passes on purpose: a consumer that was destroyed but still listed
    // would be reached here.
    plant_->Update(0.016f);
  }
  EXPECT_EQ(plant_->ConsumerCount(), 1u);
  Frame({third}, 0.1f);
  EXPECT_EQ(StateOf(third), IModulePowerState::kOn);
  GameObject::FromHandle(ship_)->Kill(0);
  // The plant is a component of the ship, so plant_ mustn't be used once the ship is killed; from
  // here on only the object system runs. The third module was never killed itself and goes as a
  // child of the ship.
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  EXPECT_FALSE(third.IsLive());
}

}  // namespace power_consumer_test
