/*
 * Drives a module's power state through its switch, boot time, faults and replication. Control and
 * Parts are components with fixed or settable answers that supply the inputs, and the fixture puts
 * Parts beside the real ModulePowerStateComponent on a live module under a ship with Control. Item
 * records written in SetUp carry the boot time and the buttoned-up flag. A test changes an input
 * or the switch, calls Update with a time step and reads State; leaving Held and receiving a sent
 * state change it without an Update.
 */
#include <gtest/gtest.h>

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
#include "game/ship_modules/module_power_state.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/module_items.h"

namespace module_power_state_test {

// The ship's control block.
class Control final : public ComponentBase, public IShipControl {
 public:
  Control(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return true; }
};

// The module's other parts: its item, heat, power consumer, health and
// parameters, as the test sets them.
class Parts final : public ComponentBase,
                    public IModule,
                    public IModuleHeat,
                    public IPowerConsumer,
                    public IModuleHealth {
 public:
  Parts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The component's data is the item's name, so `database` must be set before the first module
    // is made; SetUp does that between Build and StartObjects.
    item_ = database->FindItem(static_cast<const char*>(data));
    // Starts as powered, so that a new module comes up On and a test has to take the power away
    // itself.
    link.powered = true;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleHeat>(registry, this, clearing);
    RegisterInterface<IPowerConsumer>(registry, this, clearing);
    RegisterInterface<IModuleHealth>(registry, this, clearing);
    // Registers the member table and not this object, so a lookup of GenericParamTable on the
    // module yields `params`.
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  void AddHeat(float) override {}
  bool IsOverheated() const override { return overheated; }
  float Draw() const override { return 1.0f; }
  float BaseDraw() const override { return 1.0f; }
  PowerConsumerLink& Link() override { return link; }
  float PowerFactor() const override { return factor; }
  bool OffWhenButtonedUp() const override {
    // Reads the flag from the item's record, so the test picks it by item: Sealed holds 1.0 and
    // gives true, Instant holds 0 and gives false.
    return ModuleItemRecord(item_).BlockFloat(ModuleItemLayout::kPowerBlock, ModuleItemLayout::kPowerOffWhenButtonedUp,
                                              ModuleItemLayout::kPowerBlockBytes) != 0.0f;
  }
  float GetRepairNeeded() const override { return 0.0f; }
  void Repair(float) override {}
  void RepairFully() override {}
  float GetHealth() const override { return health; }

  // Static because the factory passes a component nothing but its owner and data.
  static IItemDatabase* database;
  PowerConsumerLink link;
  GenericParamTable params;
  bool overheated = false;
  float factor = 1.0f;
  float health = 1.0f;

 private:
  ItemHandle item_;
};
IItemDatabase* Parts::database = nullptr;

class ModulePowerStateTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // Paired with ReleaseGlobal in TearDown, which comes after StopObjects so that the table
    // outlasts the objects whose parameters are named in it.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the parameter's name
    using namespace ModuleItemLayout;
    // The power block: draw, priority, channel name, boot time, the
    // buttoned-up flag (as a float word: 1.0 is set).
    auto power = [](const char* boot, const char* flag) {
      // One field at the block's offset; Fittable fills the record's other words. Boot2 gets 1, 2,
      // null, 2, 0 and Sealed gets 1, 2, null, 0, 1.
      return std::map<uint32_t, std::string>{{kPowerBlock, std::string("<Block><F32>1</F32><U32>2</U32><Null/><F32>") +
                                                               boot + "</F32><F32>" + flag + "</F32></Block>"}};
    };
    WritePack("Win32/Items/Modules_Instance",
              items_test::Pack(
                  items_test::Item("Boot2", nullptr) + module_items_test::Fittable("Boot2", power("2", "0")) +
                  items_test::Item("Instant", nullptr) + module_items_test::Fittable("Instant", power("0", "0")) +
                  items_test::Item("Sealed", nullptr) + module_items_test::Fittable("Sealed", power("0", "1"))));
    // A fatal failure inside Build returns from Build alone; this wrapper ends SetUp too, before
    // database_ is used.
    ASSERT_NO_FATAL_FAILURE(Build());
    Parts::database = database_.get();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    StartObjects();
  }
  void TearDown() override {
    StopObjects();
    oSymbolTable::ReleaseGlobal();
    ItemWorld::TearDown();
  }
  // A live module of the item on a ship; its state and parts.
  void Module(const char* item) {
    // Each call makes a new ship and module and points control_, state_ and parts_ at them, so a
    // test can call it again for a fresh start. On a failed assertion state_ and parts_ keep their
    // earlier values.
    const GameObjectHandle ship = Live("Ship", {{"Control", ""}});
    // The cast down from the interface holds because Control is the component this ship was given
    // to answer IShipControl; the same goes for the two casts below.
    control_ = static_cast<Control*>(ship.GetInterfacePlain<IShipControl>());
    const GameObjectHandle module =
        Live("Module", {{"Parts", item}, {ModulePowerStateComponent::kClassName, ""}}, ship);
    ASSERT_TRUE(module.IsLive());
    state_ = static_cast<ModulePowerStateComponent*>(module.GetInterfacePlain<IModulePowerState>());
    parts_ = static_cast<Parts*>(module.GetInterfacePlain<IModule>());
  }

  Control* control_ = nullptr;
  ModulePowerStateComponent* state_ = nullptr;
  Parts* parts_ = nullptr;
  ComponentType<Control> controlType_{"Control", 2};
  ComponentType<Parts> partsType_{"Parts", 2};
  ComponentType<ModulePowerStateComponent> stateType_{ModulePowerStateComponent::kClassName, 2};
};

TEST_F(ModulePowerStateTest, AModuleBootsForItsBootTimeAndBootsAgainAfterBeingSwitchedOff) {
  Module("Boot2");
  EXPECT_EQ(state_->State(), IModulePowerState::kOn);  // switched on as it went live
  EXPECT_TRUE(*state_->IsOnParameter());
  state_->SetSwitch(false);
  state_->Update(0.5f);
  EXPECT_EQ(state_->State(), IModulePowerState::kOff);
  EXPECT_FALSE(*state_->IsOnParameter());
  state_->SetSwitch(true);
  // 2 s at 0.5 s steps: Booting for four updates (1.0 does not pass 1).
  for (int i = 1; i <= 4; ++i) {
    state_->Update(0.5f);
    EXPECT_EQ(state_->State(), IModulePowerState::kBooting) << i;
    EXPECT_FLOAT_EQ(state_->BootProgress(), 0.25f * static_cast<float>(i));
  }
  // The fifth step takes progress from 1.0 to 1.25, which passes 1, so a 2 s boot in steps of 0.5
  // s ends 2.5 s after the switch.
  state_->Update(0.5f);
  EXPECT_EQ(state_->State(), IModulePowerState::kOn);
  EXPECT_TRUE(*state_->IsOnParameter());
  // Off and on again while booting starts the boot afresh.
  state_->SetSwitch(false);
  state_->Update(0.5f);
  state_->SetSwitch(true);
  state_->Update(0.5f);
  state_->Update(0.5f);
  state_->SetSwitch(false);
  // This update sees the switch off and is what drops the progress of 0.5 made so far. The next
  // step then reads 0.25; a boot carried on would read 0.75.
  state_->Update(0.1f);
  state_->SetSwitch(true);
  state_->Update(0.5f);
  EXPECT_EQ(state_->State(), IModulePowerState::kBooting);
  EXPECT_FLOAT_EQ(state_->BootProgress(), 0.25f);
}

TEST_F(ModulePowerStateTest, WithoutABootTimeAModuleIsOnOneUpdateAfterBeingSwitchedOn) {
  Module("Instant");
  state_->SetSwitch(false);
  state_->Update(0.016f);
  EXPECT_EQ(state_->State(), IModulePowerState::kOff);
  state_->SetSwitch(true);
  state_->Update(0.016f);
  EXPECT_EQ(state_->State(), IModulePowerState::kOn);
}

// Rows set lower-ranked faults as well, to show the order: destroyed, switched off, buttoned up
// (with the item's flag), overheated, unpowered. The switched-off row is also overheated and
// without power, yet gives kOff; the overheated row also lacks power, yet gives kHeatShutdown.
// Both a plant that sheds the module and a power factor of 0 count as unpowered.
TEST_F(ModulePowerStateTest, TheFirstRuleThatHoldsSetsTheState) {
  struct Case {
    const char* name;
    const char* item;
    float health;
    bool switchedOn, buttonedUp, overheated, powered;
    float factor;
    int32_t expected;
  } cases[] = {
      {"destroyed, even switched off", "Instant", 0.0f, false, false, false, true, 1.0f, IModulePowerState::kDestroyed},
      {"badly damaged still runs", "Instant", 0.3f, true, false, false, true, 1.0f, IModulePowerState::kOn},
      {"switched off", "Instant", 1.0f, false, false, true, false, 1.0f, IModulePowerState::kOff},
      {"buttoned up with the flag", "Sealed", 1.0f, true, true, true, true, 1.0f, IModulePowerState::kOff},
      {"buttoned up without the flag", "Instant", 1.0f, true, true, false, true, 1.0f, IModulePowerState::kOn},
      {"overheated", "Instant", 1.0f, true, false, true, false, 1.0f, IModulePowerState::kHeatShutdown},
      {"shed by the plant", "Instant", 1.0f, true, false, false, false, 1.0f, IModulePowerState::kUnpowered},
      {"no power factor", "Instant", 1.0f, true, false, false, true, 0.0f, IModulePowerState::kUnpowered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new module for each row, so that no state or switch position carries over from the row
    // before.
    Module(c.item);
    parts_->health = c.health;
    parts_->overheated = c.overheated;
    parts_->link.powered = c.powered;
    parts_->factor = c.factor;
    control_->buttonUpHeld = c.buttonedUp;
    state_->SetSwitch(c.switchedOn);
    state_->Update(0.016f);
    EXPECT_EQ(state_->State(), c.expected);
    // The parameter is true for kOn alone; a module that is switched on but overheated or
    // unpowered reads false.
    EXPECT_EQ(*state_->IsOnParameter(), c.expected == IModulePowerState::kOn);
  }
}

TEST_F(ModulePowerStateTest, AnUnpoweredModuleBootsAgainOncePowered) {
  Module("Boot2");
  parts_->link.powered = false;
  state_->Update(0.5f);
  EXPECT_EQ(state_->State(), IModulePowerState::kUnpowered);
  // Losing power does not make the component inactive, though its state is no longer On.
  EXPECT_TRUE(state_->IsActive());
  parts_->link.powered = true;
  state_->Update(0.5f);
  // Power coming back does not lead straight to On: the 2 s boot starts over, and one step of 0.5
  // s is just its beginning.
  EXPECT_EQ(state_->State(), IModulePowerState::kBooting);
}

TEST_F(ModulePowerStateTest, HeldStaysUntilTheSwitchIsSetAndADestroyedModuleLeavesItAsDestroyed) {
  Module("Instant");
  state_->Hold();
  // Hold also clears the switch, which is why the toggle further down turns it on.
  EXPECT_FALSE(state_->IsSwitchedOn());
  state_->Update(0.016f);
  EXPECT_EQ(state_->State(), IModulePowerState::kHeld);
  parts_->health = 0.0f;
  state_->Update(0.016f);
  EXPECT_EQ(state_->State(), IModulePowerState::kHeld);
  state_->SetSwitch(true);
  // No Update comes between: setting the switch leaves Held at once, and with health 0 it goes to
  // Destroyed and not to Off.
  EXPECT_EQ(state_->State(), IModulePowerState::kDestroyed);
  state_->Update(0.016f);
  EXPECT_EQ(state_->State(), IModulePowerState::kDestroyed);

  parts_->health = 1.0f;
  state_->Hold();
  EXPECT_TRUE(state_->ToggleSwitch());
  // With health back at 1 the toggle leaves Held for Off at once; the Update after it then finds
  // the switch on and gives On.
  EXPECT_EQ(state_->State(), IModulePowerState::kOff);
  state_->Update(0.016f);
  EXPECT_EQ(state_->State(), IModulePowerState::kOn);
}

TEST_F(ModulePowerStateTest, OffTheAuthorityTheSwitchIsLeftAndTheStateComesFromTheSender) {
  Module("Instant");
  state_->SetAuthority(false);
  state_->SetSwitch(false);
  state_->Hold();
  // Off the authority the toggle returns false although the switch stays on, so its result is not
  // the switch's position there.
  EXPECT_FALSE(state_->ToggleSwitch());
  EXPECT_TRUE(state_->IsSwitchedOn());
  EXPECT_EQ(state_->State(), IModulePowerState::kOn);
  parts_->link.powered = false;
  state_->Update(0.016f);  // only the authority decides
  EXPECT_EQ(state_->State(), IModulePowerState::kOn);

  // What arrives: a state above 6 is ignored; Unpowered is taken.
  auto receive = [&](uint8_t sent) {
    *state_->SentStateVariable() = sent;
    // The write above puts the value where replication would; this call makes the component take
    // it over.
    state_->OnVariablesReceived();
  };
  receive(7);
  EXPECT_EQ(state_->State(), IModulePowerState::kOn);
  receive(IModulePowerState::kUnpowered);
  EXPECT_EQ(state_->State(), IModulePowerState::kUnpowered);
  // The parameter follows a received state just as it follows one worked out locally.
  EXPECT_FALSE(*state_->IsOnParameter());
}

TEST_F(ModulePowerStateTest, APriorityNeverSetIsReportedAsSuch) {
  Module("Instant");
  EXPECT_FALSE(state_->IsPrioritySet());
  // The item's power block holds priority 2, yet 0 is reported until SetPriority is called, so 0
  // alone does not tell an unset priority from a set one.
  EXPECT_EQ(state_->GetPriority(), 0u);
  state_->SetPriority(3);
  EXPECT_TRUE(state_->IsPrioritySet());
  EXPECT_EQ(state_->GetPriority(), 3u);
}

}  // namespace module_power_state_test
