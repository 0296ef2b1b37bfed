#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/module_item_layout.h"
#include "game/ship_modules/module_heat_component.h"
#include "game/ship_modules/module_power_state.h"
#include "src/core/serialisation/random.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/module_items.h"

namespace module_heat_test {

// The ship's heat model as the test sets its level; it keeps what the
// modules hand it.
class ShipHeat final : public ComponentBase, public ShipHeatState, public ShipHeatControl {
 public:
  ShipHeat(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ShipHeatState>(registry, this, clearing);
    RegisterInterface<ShipHeatControl>(registry, this, clearing);
  }
  // Heat is derived from the level and the fixed capacity of 50, so the three getters agree: level
  // 0.4 gives 0.4 × 50 = 20.
  float GetHeat() const override { return level * 50.0f; }
  float GetHeatLevel() const override { return level; }
  float GetHeatCapacity() const override { return 50.0f; }
  // The source name is copied into a std::string, so the entry stays readable whatever becomes of
  // the caller's text.
  void AddHeat(float amount, const char* source) override { added.emplace_back(amount, source); }
  bool AddStore(IModuleHeatStore* store) override {
    // Nothing is filtered here: a store handed over twice would be listed twice, and the size
    // checks in the tests would show it.
    stores.push_back(store);
    return true;
  }
  bool RemoveStore(IModuleHeatStore* store) override {
    // Removes each entry equal to the pointer. A pointer that was never added changes nothing, and
    // the answer is still true.
    std::erase(stores, store);
    return true;
  }
  bool AddSource(IModuleHeatSource* source) override {
    sources.push_back(source);
    return true;
  }
  bool RemoveSource(IModuleHeatSource* source) override {
    std::erase(sources, source);
    return true;
  }

  float level = 0.0f;
  std::vector<std::pair<float, std::string>> added;
  // These pointers are not owned. The lists empty through RemoveStore and RemoveSource, which is
  // how the shutdown test sees that the module took its parts back.
  std::vector<IModuleHeatStore*> stores;
  std::vector<IModuleHeatSource*> sources;
};

// The arguments of one RollMalfunctions call, kept in call order.
struct Roll {
  uint32_t kind;
  float factor;
  bool forced;
};

// The module's item and its malfunctions, which keep the rolls asked of
// them.
class Parts final : public ComponentBase, public IModule, public IMalfunctions {
 public:
  Parts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The component's data is the item's name as text. The lookup happens during construction, so
    // the database pointer must already be set when the object is created.
    item_ = database->FindItem(static_cast<const char*>(data));
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IMalfunctions>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  bool RollMalfunctions(uint32_t kind, float factor, bool forced) override {
    rolls.push_back({kind, factor, forced});
    // The answer is the same for each roll; the tests look at how often a roll was asked for and
    // with which arguments.
    return false;
  }

  // Static because the constructor receives just the owner and the data text, which leaves no way
  // to pass a database in. SetUp points it at the current test's database.
  static IItemDatabase* database;
  std::vector<Roll> rolls;

 private:
  ItemHandle item_;
};
IItemDatabase* Parts::database = nullptr;

class ModuleHeatTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    using namespace ModuleItemLayout;
    // Constant output, store capacity, off, on, store value, malfunction
    // levels low and high, their chances, the roll interval.
    auto heat = [](std::vector<const char*> values) {
      // The values are placed by position alone, so adding or dropping one shifts the meaning of
      // those after it. The interval takes the last two numbers, equal in each item, which keeps
      // the expected timer exact: 2 s for Hot, 1 s for Cool.
      std::string block = "<Block>";
      for (const char* v : values) block += std::string("<F32>") + v + "</F32>";
      // The block is filed under the heat record's offset, the one entry these items give. Plain
      // passes an empty map instead and so has no heat record.
      return std::map<uint32_t, std::string>{{kHeatRecord, block + "</Block>"}};
    };
    WritePack(
        "Win32/Items/Modules_Instance",
        items_test::Pack(
            items_test::Item("Hot", nullptr) +
            module_items_test::Fittable("Hot", heat({"3", "10", "0.5", "0.8", "7", "0.6", "1", "0.2", "1", "2", "2"})) +
            items_test::Item("Cool", nullptr) +
            module_items_test::Fittable("Cool", heat({"0", "10", "-1", "-1", "0", "0.6", "0.9", "0", "0", "1", "1"})) +
            items_test::Item("Step", nullptr) +
            module_items_test::Fittable("Step", heat({"0", "0", "0", "0", "0", "0.6", "0.6", "0.1", "0.9", "1", "1"})) +
            items_test::Item("Plain", nullptr) + module_items_test::Fittable("Plain", {})));
    // The pack must be written before this call, and the database pointer is taken after it. The
    // macro ends SetUp when a fatal check inside Build fails, which a plain call would not do.
    ASSERT_NO_FATAL_FAILURE(Build());
    Parts::database = database_.get();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    StartObjects();
    // A fixed seed makes anything drawn from the global generator repeat from run to run.
    SeedGlobalRandom(7);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the objects go first, while the database their item handles came
    // from still exists.
    StopObjects();
    ItemWorld::TearDown();
  }
  // A live module of the item on a ship with a heat model.
  void Module(const char* item) {
    // The ship is live before its module, so the module finds a heat model when it goes live
    // itself. A second call in one test makes a new ship as well, with level 0 and empty lists.
    ship_ = Live("Ship", {{"ShipHeat", ""}});
    // The downcast starts from an interface that ShipHeat derives from, which lets the compiler
    // adjust the address for its several bases. It holds because ShipHeat is the component
    // registering that interface on this ship.
    shipHeat_ = static_cast<ShipHeat*>(ship_.GetInterfacePlain<ShipHeatControl>());
    module_ = Live("Module", {{"Parts", item}, {ModuleHeatComponent::kClassName, ""}}, ship_);
    ASSERT_TRUE(module_.IsLive());
    heat_ = static_cast<ModuleHeatComponent*>(module_.GetInterfacePlain<IModuleHeat>());
    parts_ = static_cast<Parts*>(module_.GetInterfacePlain<IModule>());
    ASSERT_NE(heat_, nullptr);
  }

  GameObjectHandle ship_;
  GameObjectHandle module_;
  ShipHeat* shipHeat_ = nullptr;
  ModuleHeatComponent* heat_ = nullptr;
  Parts* parts_ = nullptr;
  // The names given here are the ones the component lists passed to Live refer to.
  ComponentType<ShipHeat> shipHeatType_{"ShipHeat", 2};
  ComponentType<Parts> partsType_{"Parts", 2};
  ComponentType<ModuleHeatComponent> heatType_{ModuleHeatComponent::kClassName, 2};
  ComponentType<ModulePowerStateComponent> stateType_{ModulePowerStateComponent::kClassName, 2};
};

TEST_F(ModuleHeatTest, GoingLiveHandsTheShipTheStoreAndSourceAndShutdownTakesThemBack) {
  Module("Hot");
  ASSERT_EQ(shipHeat_->stores.size(), 1u);
  EXPECT_EQ(shipHeat_->stores[0], static_cast<IModuleHeatStore*>(heat_));
  ASSERT_EQ(shipHeat_->sources.size(), 1u);
  EXPECT_FLOAT_EQ(shipHeat_->sources[0]->ConstantHeatOutput(), 3.0f);
  EXPECT_FLOAT_EQ(heat_->StoreValue(), 7.0f);
  EXPECT_FLOAT_EQ(heat_->OverheatOnLevel(), 0.8f);
  EXPECT_FLOAT_EQ(heat_->OverheatOffLevel(), 0.5f);
  // The module's heat goes into the ship's pool, named.
  heat_->AddHeat(2.5f);
  ASSERT_EQ(shipHeat_->added.size(), 1u);
  EXPECT_FLOAT_EQ(shipHeat_->added[0].first, 2.5f);
  EXPECT_EQ(shipHeat_->added[0].second, "Module");
  // The ship's level, offered again on the module object.
  shipHeat_->level = 0.4f;
  const ShipHeatState* proxy = module_.GetInterfacePlain<ShipHeatState>();
  ASSERT_NE(proxy, nullptr);
  // The module object offers a state of its own instead of the ship's pointer, yet the values read
  // through it below are the ship's: 0.4 × 50 = 20.
  EXPECT_NE(proxy, static_cast<const ShipHeatState*>(shipHeat_));
  EXPECT_FLOAT_EQ(proxy->GetHeatLevel(), 0.4f);
  EXPECT_FLOAT_EQ(proxy->GetHeat(), 20.0f);
  EXPECT_FLOAT_EQ(proxy->GetHeatCapacity(), 50.0f);

  module_.KillObject(0);
  // The shutdown is finished by later passes of the system, so passes are run until both lists are
  // empty. The bound of 8 turns a module that never lets go into a failed check instead of an
  // endless loop.
  for (int i = 0; i < 8 && (!shipHeat_->stores.empty() || !shipHeat_->sources.empty()); ++i) system_->RunPass(0.016f);
  EXPECT_TRUE(shipHeat_->stores.empty());
  EXPECT_TRUE(shipHeat_->sources.empty());
}

TEST_F(ModuleHeatTest, OnlyAHeatRecordWithAnOutputMakesASourceAndWithoutARecordNothingIsHanded) {
  Module("Cool");
  // Cool has a constant output of 0 and a capacity of 10, so it is handed over as a store but not
  // as a source.
  EXPECT_EQ(shipHeat_->stores.size(), 1u);
  EXPECT_TRUE(shipHeat_->sources.empty());

  Module("Plain");
  EXPECT_FALSE(heat_->HasRecord());
  EXPECT_EQ(shipHeat_->stores.size(), 0u);
  // Its heat still reaches the ship; it never overheats or rolls.
  heat_->AddHeat(1.0f);
  EXPECT_EQ(shipHeat_->added.size(), 1u);
  shipHeat_->level = 5.0f;
  // Level 5 lies above each level used in the pack and 10 s is longer than its longest interval,
  // so a component that ignored the missing record would show up here.
  heat_->Update(10.0f);
  EXPECT_FALSE(heat_->IsOverheated());
  EXPECT_TRUE(parts_->rolls.empty());
}

TEST_F(ModuleHeatTest, TheStoreAbsorbsWithinItsCapacityAndTheRemainderFollows) {
  Module("Hot");  // capacity 10, off level 0.5
  struct Step {
    float amount, stored, remainingAfter;
  };
  // Each step starts with 100 remaining.
  const Step steps[] = {
      {4.0f, 4.0f, 96.0f},     // all taken in
      {10.0f, 10.0f, 94.0f},   // only up to the capacity
      {0.0f, 10.0f, 100.0f},   // nothing
      {-3.0f, 7.0f, 103.0f},   // released: the remainder rises by it
      {-20.0f, 0.0f, 107.0f},  // never below empty: only what was stored
      {-1.0f, 0.0f, 100.0f},
  };
  // The stored heat carries over from step to step while the remainder is reset, so the order of
  // the steps matters. After 4 are stored, 10 more find room for 6: the store is full at 10 and
  // 100 - 6 = 94 remain. Releasing 20 from a store of 7 gives back 7, hence 107.
  for (const Step& s : steps) {
    float remaining = 100.0f;
    heat_->Absorb(s.amount, remaining);
    EXPECT_FLOAT_EQ(heat_->StoredHeat(), s.stored) << s.amount;
    EXPECT_FLOAT_EQ(remaining, s.remainingAfter) << s.amount;
  }
  EXPECT_FLOAT_EQ(heat_->StoreCapacity(), 10.0f);
  // Capacity times off level: 10 × 0.5 = 5. For Cool below, the same product would be -10, so a
  // negative off level is a case of its own.
  EXPECT_FLOAT_EQ(heat_->StoreThreshold(), 5.0f);
  Module("Cool");  // off level -1: the whole capacity
  EXPECT_FLOAT_EQ(heat_->StoreThreshold(), 10.0f);
}

TEST_F(ModuleHeatTest, OverheatingFollowsTheLevelWithHysteresisWhileEnabled) {
  Module("Hot");  // on above 0.8, off below 0.5
  struct Step {
    float level;
    bool enabled;
    bool overheated;
  };
  const Step steps[] = {
      {0.7f, true, false},  {0.8f, true, false},   // on only above the on level
      {0.81f, true, true},  {0.6f, true, true},    // between the levels: kept
      {0.5f, true, true},   {0.49f, true, false},  // off only below the off level
      {0.6f, true, false},                         // between: kept off
      {0.9f, false, false},                        // disabled: no flag ...
      {0.6f, false, false}, {0.6f, true, true},    // ... but the state was kept
  };
  // The steps form one sequence, as each result depends on the state before it. The last step is
  // at 0.6, between the levels, so its flag can come only from the 0.9 reached while heat was
  // disabled: Update keeps tracking the state and disabling merely hides it.
  for (const Step& s : steps) {
    shipHeat_->level = s.level;
    heat_->SetHeatEnabled(s.enabled);
    heat_->Update(0.016f);
    EXPECT_EQ(heat_->IsOverheated(), s.overheated) << s.level << " enabled " << s.enabled;
  }
  Module("Cool");  // a negative on level: never overheated
  // A plain comparison of 100 with the on level of -1 would report overheating, so a negative
  // level has to be told apart first.
  shipHeat_->level = 100.0f;
  heat_->Update(0.016f);
  EXPECT_FALSE(heat_->IsOverheated());
}

TEST_F(ModuleHeatTest, TheMalfunctionChanceRisesFromTheLowerToTheUpperLevel) {
  struct Case {
    const char* item;
    float level, chance;
  };
  // Between the levels the chance is interpolated, and outside them it is held at the nearer end.
  // Hot at 0.8 is halfway from 0.6 to 1.0, giving 0.2 + 0.5 × (1.0 - 0.2) = 0.6.
  const Case cases[] = {
      {"Hot", 0.5f, 0.2f},
      {"Hot", 0.6f, 0.2f},
      {"Hot", 0.8f, 0.6f},
      {"Hot", 1.0f, 1.0f},
      {"Hot", 1.5f, 1.0f},
      // Equal levels: the lower chance below, the upper from the level on.
      {"Step", 0.59f, 0.1f},
      {"Step", 0.6f, 0.9f},
      {"Step", 2.0f, 0.9f},
  };
  for (const Case& c : cases) {
    Module(c.item);
    const float chance = heat_->MalfunctionChance(c.level);
    // Step has no distance between its levels, so interpolating at exactly 0.6 would divide 0 by
    // 0. This check names that case more clearly than the comparison after it.
    EXPECT_TRUE(std::isfinite(chance)) << c.item << " " << c.level;
    EXPECT_NEAR(chance, c.chance, 1e-6f) << c.item << " " << c.level;
  }
}

TEST_F(ModuleHeatTest, HeatMalfunctionsAreRolledWhenTheTimerRunsOutAtOrAboveTheLevel) {
  Module("Hot");  // from 0.6, chance 1 at 1.0, every 2 s
  EXPECT_FLOAT_EQ(heat_->RollTimer(), 2.0f);
  // Below the level the timer stands.
  shipHeat_->level = 0.59f;
  heat_->Update(5.0f);
  EXPECT_FLOAT_EQ(heat_->RollTimer(), 2.0f);
  // At the level exactly it runs.
  shipHeat_->level = 0.6f;
  heat_->Update(0.5f);
  EXPECT_FLOAT_EQ(heat_->RollTimer(), 1.5f);
  EXPECT_TRUE(parts_->rolls.empty());
  // At the upper level the roll is certain when the timer runs out.
  shipHeat_->level = 1.0f;
  // The timer goes from 1.5 to exactly 0, which already counts as run out. These times are exact
  // in binary, so no rounding decides the outcome.
  heat_->Update(1.5f);
  ASSERT_EQ(parts_->rolls.size(), 1u);
  EXPECT_EQ(parts_->rolls[0].kind, IMalfunctions::kHeat);
  EXPECT_FLOAT_EQ(parts_->rolls[0].factor, 1.0f);
  EXPECT_FALSE(parts_->rolls[0].forced);
  EXPECT_FLOAT_EQ(heat_->RollTimer(), 2.0f);
  heat_->Update(1.0f);
  EXPECT_EQ(parts_->rolls.size(), 1u);
  // The second half of the restarted 2 s interval; the update before it left 1 s on the timer and
  // asked for no roll.
  heat_->Update(1.0f);
  EXPECT_EQ(parts_->rolls.size(), 2u);

  // No chance: the timer runs and restarts, nothing is rolled.
  Module("Cool");
  shipHeat_->level = 0.7f;
  // Level 0.7 lies between Cool's 0.6 and 0.9, where both chances are 0. With an interval of 1 s,
  // each of the ten updates runs the timer out.
  for (int i = 0; i < 10; ++i) heat_->Update(1.0f);
  EXPECT_TRUE(parts_->rolls.empty());
  EXPECT_FLOAT_EQ(heat_->RollTimer(), 1.0f);
}

TEST_F(ModuleHeatTest, AnOverheatedModuleIsShutDownByItsHeatUntilItHasCooled) {
  ship_ = Live("Ship", {{"ShipHeat", ""}});
  shipHeat_ = static_cast<ShipHeat*>(ship_.GetInterfacePlain<ShipHeatControl>());
  // Built by hand instead of through Module(), because this module also needs the power state
  // component beside the heat component.
  module_ = Live("Module",
                 {{"Parts", "Hot"}, {ModuleHeatComponent::kClassName, ""}, {ModulePowerStateComponent::kClassName, ""}},
                 ship_);
  ASSERT_TRUE(module_.IsLive());
  heat_ = static_cast<ModuleHeatComponent*>(module_.GetInterfacePlain<IModuleHeat>());
  auto* state = static_cast<ModulePowerStateComponent*>(module_.GetInterfacePlain<IModulePowerState>());
  ASSERT_NE(state, nullptr);
  const struct {
    float level;
    int32_t state;
  } steps[] = {{0.4f, IModulePowerState::kOn},
               {0.9f, IModulePowerState::kHeatShutdown},
               {0.6f, IModulePowerState::kHeatShutdown},
               {0.4f, IModulePowerState::kOn}};
  for (const auto& s : steps) {
    shipHeat_->level = s.level;
    // The heat component is updated first so that the power state sees this step's overheating and
    // not the last one's. At 0.6 the module stays shut down because that is still above the off
    // level of 0.5.
    heat_->Update(0.016f);
    state->Update(0.016f);
    EXPECT_EQ(state->State(), s.state) << s.level;
  }
}

}  // namespace module_heat_test
