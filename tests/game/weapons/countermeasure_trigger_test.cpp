/*
 * Checks that a countermeasure trigger on a ship turns a held button into one launch request, sent
 * to the able launcher with the most rounds. Fake ship and launcher components live in a real
 * object system: the fixture builds prototypes, creates objects from them and runs passes until
 * they are live. The tests then set the held flags on the ship, call the trigger's Update by hand
 * and read the request counters on the launchers. Teardown takes the system apart in the reverse
 * order of setup.
 */
#include "game/weapons/countermeasure_trigger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/countermeasures.h"
#include "src/core/memory/resource_arena.h"

namespace countermeasure_trigger_test {

// The ship's modules by slot and its control block.
class Ship final : public ComponentBase, public IModuleProvider, public IShipControl {
 public:
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The same list serves for registering and for clearing, as the flag is simply passed on; an
  // interface added here is covered in both directions.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()); }
  // A negative index turns into a huge unsigned one, -1 into 4294967295, and so fails the range
  // check and yields an empty handle.
  GameObjectHandle GetModuleHandle(int32_t index) const override { return ModuleInSlot(index); }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(modules.size()); }
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    return index < modules.size() ? modules[index] : GameObjectHandle();
  }
  bool IsFlownByLocalPlayer() const override { return true; }

  // The position in this list is the slot number, so the order of adding decides which module
  // counts as the later one.
  std::vector<GameObjectHandle> modules;
};

// A launcher module of both kinds, with a store total and a count of the
// launches asked of it.
class Launcher final : public ComponentBase, public IHeatsinkLauncher, public IChaffLauncher, public IAmmoStore {
 public:
  Launcher(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHeatsinkLauncher>(registry, this, clearing);
    RegisterInterface<IChaffLauncher>(registry, this, clearing);
    RegisterInterface<IAmmoStore>(registry, this, clearing);
  }
  // Left without a counter: a launch shows up in the tests solely through RequestLaunch.
  void LaunchHeatsink() override {}
  bool CanLaunch() const override { return able; }
  void RequestLaunch() override { ++heatSinks; }
  bool IsBusyOrLoaded() const override { return true; }
  bool IsDeploying() const override { return false; }
  float GetDeployTime() const override { return 0.0f; }
  bool CanDeploy() const override { return able; }
  void RequestDeploy() override { ++chaffs; }
  uint32_t SlotCount() const override { return 1; }
  uint32_t TakeRounds(uint32_t, uint32_t) override { return 0; }
  void AddRounds(uint32_t, uint32_t) override {}
  ItemHandle GetAmmoItem(uint32_t) const override { return ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t) const override { return rounds; }
  uint32_t GetCapacity(uint32_t) const override { return rounds; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t) override {}
  void FillSlot(uint32_t) override {}
  uint32_t TotalRounds() const override { return rounds; }

  uint32_t rounds = 0;
  // One flag answers for both kinds, heat sinks and chaff.
  bool able = true;
  int heatSinks = 0;
  int chaffs = 0;
};

class CountermeasureTriggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);  // the prototypes' data
    context_ = std::make_unique<oNetObjectContext>();
    // The context is handed the address of a fixture member, which outlives it because the context
    // is reset in TearDown.
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  void TearDown() override {
    objects_.clear();
    // The passes run while the prototypes, the factory and the system still exist, so work left
    // over from the objects can finish. The arena stops last, since the prototypes keep their data
    // in it.
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
  }
  GameObjectHandle Live(const char* name, const char* component, const GameObjectHandle& parent) {
    // Prototypes are held by pointer until TearDown, so their addresses stay put when the vector
    // grows with later objects.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent(component, "", 1));
    // An empty parent marks the ship itself, which alone gets the trigger; launchers are created
    // with the ship as parent.
    if (parent == GameObjectHandle()) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(CountermeasureTriggerComponent::kClassName, "", 1));
    }
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    // Going live can take several passes; the limit of 20 keeps an object that never gets there
    // from hanging the test.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    objects_.push_back(object);
    return object;
  }
  // A ship with launchers holding these rounds.
  void Ship(std::vector<uint32_t> rounds) {
    ship_ = Live("Ship", "Ship", GameObjectHandle());
    // The downcast holds because the fake is the class that registers this interface on the
    // object; the launcher cast below rests on the same ground.
    shipParts_ = static_cast<class Ship*>(ship_.GetInterfacePlain<IModuleProvider>());
    launchers_.clear();
    for (uint32_t r : rounds) {
      const GameObjectHandle module = Live("Launcher", "Launcher", ship_);
      // The ship is live before its first module is added, so launchers are joined to it after the
      // trigger already exists. Slot order and the order of launchers_ stay equal, which lets the
      // tests compare counts by index.
      shipParts_->modules.push_back(module);
      launchers_.push_back(static_cast<Launcher*>(module.GetInterfacePlain<IHeatsinkLauncher>()));
      launchers_.back()->rounds = r;
    }
    trigger_ = nullptr;
    for (ComponentBase* component : GameObject::FromHandle(ship_)->Components()) {
      if (auto* trigger = dynamic_cast<CountermeasureTriggerComponent*>(component)) trigger_ = trigger;
    }
  }
  std::vector<int> HeatSinks() const {
    std::vector<int> counts;
    for (const Launcher* l : launchers_) counts.push_back(l->heatSinks);
    return counts;
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  GameObjectHandle ship_;
  class Ship* shipParts_ = nullptr;
  std::vector<Launcher*> launchers_;
  CountermeasureTriggerComponent* trigger_ = nullptr;
  // The names must match the strings given to Live, as prototypes ask for components by name.
  ComponentType<class Ship> shipType_{"Ship", 2};
  ComponentType<Launcher> launcherType_{"Launcher", 8};
  ComponentType<CountermeasureTriggerComponent> triggerType_{CountermeasureTriggerComponent::kClassName, 2};
};

TEST_F(CountermeasureTriggerTest, APressLaunchesTheAbleLauncherWithTheMostRounds) {
  struct Case {
    const char* name;
    std::vector<uint32_t> rounds;
    std::vector<bool> able;
    std::vector<int> launched;
  };
  // Being able comes before the number of rounds: with 9 and 1 rounds the second launches because
  // the first is not able, and a lone able launcher with 0 rounds is still asked.
  const Case cases[] = {
      {"the most rounds", {3, 5}, {true, true}, {0, 1}},    {"equal: the later module", {4, 4}, {true, true}, {0, 1}},
      {"only the able one", {9, 1}, {false, true}, {0, 1}}, {"an able one with none", {0}, {true}, {1}},
      {"none able", {2, 2}, {false, false}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh ship, trigger and launchers, so the counters start at 0 and the first
    // Update sees the flag as a new press.
    Ship(c.rounds);
    ASSERT_NE(trigger_, nullptr);
    for (size_t i = 0; i < launchers_.size(); ++i) launchers_[i]->able = c.able[i];
    shipParts_->heatSinkHeld = true;
    trigger_->Update();
    EXPECT_EQ(HeatSinks(), c.launched);
  }
}

TEST_F(CountermeasureTriggerTest, HoldingLaunchesOnceAndEachPressAgain) {
  Ship({2, 1});
  ASSERT_NE(trigger_, nullptr);
  // Already held at the start: a press.
  shipParts_->chaffHeld = true;
  for (int frame = 0; frame < 5; ++frame) trigger_->Update();
  EXPECT_EQ(launchers_[0]->chaffs, 1);
  shipParts_->chaffHeld = false;
  // The trigger has to see the release in an Update of its own; without this call the flag would
  // look held throughout and the second press would go unnoticed.
  trigger_->Update();
  shipParts_->chaffHeld = true;
  trigger_->Update();
  EXPECT_EQ(launchers_[0]->chaffs, 2);
  EXPECT_EQ(launchers_[1]->chaffs, 0);
  EXPECT_EQ(HeatSinks(), std::vector<int>({0, 0}));
}

}  // namespace countermeasure_trigger_test
