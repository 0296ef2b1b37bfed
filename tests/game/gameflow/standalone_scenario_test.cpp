// Stand-alone scenarios: the progress read from the scenario machine's state
// name, and a scenario's life on a root object: pending by its name, made
// and started by the activity, which holds its state while the machine is
// in "Init", restarted (a new object to come, the same name) and stopped.
#include "game/gameflow/standalone_scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/activities/state_machine_host.h"
#include "engine/replication/object_id.h"
#include "game/gameflow/game_flow_activities.h"
#include "game/interfaces/item_database.h"
#include "tests/game/gameflow/location_world.h"

namespace standalone_scenario_test {
namespace {

// The scenario object's machine host: one machine whose state the test
// sets; what StartMachine was asked.
class ScenarioHost final : public ComponentBase, public IStateMachineHost, public IBoundImplementation {
 public:
  ScenarioHost(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Only the host interface is registered. The bound implementation is reached through the pointer
  // that GetMachine hands out.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  // Nothing is found before StartMachine has run. After that the one machine answers to its exact
  // name.
  bool HasEntry(const char* name) const override { return started && machine == name; }
  // On failure out is left untouched. The key is 0 because there is a single machine, and the
  // bound calls below ignore the key they are given.
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    out.implementation = this;
    out.key = 0;
    return true;
  }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  // Notes the request as "name,definition,start,requested", writing the word null for a null
  // definition or requested state. The name and start are used without a check and must not be
  // null. The started flag and name are set before GetMachine is called, because it fails without
  // them.
  bool StartMachine(BoundInterface& out, const char* name, const char* definition, const char* start,
                    const char* requested) override {
    started = true;
    machine = name;
    asked.push_back(std::string(name) + "," + (definition != nullptr ? definition : "null") + "," + start + "," +
                    (requested != nullptr ? requested : "null"));
    state = start;
    return GetMachine(out, name);
  }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool InvokeBound(int32_t, const char*) override { return false; }
  // This is the state name the progress is read from, so assigning to state moves the scenario on.
  // The returned pointer holds only until state is next changed.
  const char* GetBoundName(int32_t) const override { return state.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return started; }

  bool started = false;
  std::string machine, state;
  // One line for each start, so its size also shows whether a second start reached the machine.
  std::vector<std::string> asked;
};

// An item database that knows one item, "Basics".
class Items final : public IItemDatabase {
 public:
  Items() { entry.name = oStringA("Basics"); }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  // An exact match. Null and unknown names give an empty handle, and that is what makes a scenario
  // start without a definition.
  ItemHandle FindItem(const char* name) const override {
    return name != nullptr && std::string(name) == "Basics" ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {&entry}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // Mutable because the const lookups hand out a handle and a pointer to this entry that are not
  // const.
  mutable ItemEntry entry;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Answers for one interface and gives null for the rest. The void pointer is made from an
  // IScenarioService pointer, so it has to be cast back to that same type and not to the manager
  // class.
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IScenarioService>() ? scenarios : nullptr;
  }
  using IActivityOwner::LookupInterface;
  // Stays null until SetUp has a live root object to take the service from.
  IScenarioService* scenarios = nullptr;
};

TEST(ScenarioStates, TheMachinesStateNameGivesTheProgressByExactName) {
  using M = StandAloneScenarioManager;
  // No name yet, as null or empty text, counts the same as "Init". The two end states need an
  // exact match, so "SUCCESS" and "Failure " with a trailing space are just running, like any
  // other state.
  struct Case {
    const char* name;
    M::State state;
  } cases[] = {{"Init", M::kInitialising}, {"", M::kInitialising},    {nullptr, M::kInitialising},
               {"init", M::kRunning},      {"Approach", M::kRunning}, {"Success", M::kSucceeded},
               {"SUCCESS", M::kRunning},   {"Failure", M::kFailed},   {"Failure ", M::kRunning}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "null");
    EXPECT_EQ(M::StateOfName(c.name), c.state);
  }
}

class ScenarioWorld : public location_test::LocationWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LocationWorld::SetUp());
    // Registered before any scenario is started, since the start looks its definition up by name
    // in this database.
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
    Prototype("Root", {"StandAloneScenarioManager"});
    // The manager builds its scenario object from this prototype, so putting ScenarioHost on it is
    // what places the test's machine under the manager's control.
    Prototype(StandAloneScenarioManager::kPrototype, {"ScenarioHost"});
    root_ = Make("Root");
    GameObject::FromHandle(root_)->GoLive();
    ASSERT_TRUE(PassesUntil([&] { return root_.IsLive(); }));
    manager_ = ComponentOf<StandAloneScenarioManager>(root_);
    ASSERT_NE(manager_, nullptr);
    // Fetched through the root's handle, as a real owner would do, and then compared with the
    // manager to show that the interface leads to the same component.
    owner_.scenarios = root_.GetInterface<IScenarioService>();
    ASSERT_EQ(owner_.scenarios, static_cast<IScenarioService*>(manager_));
  }
  void TearDown() override {
    // The database is a member of this fixture, so the global entry is taken out before the
    // fixture is destroyed.
    global_.Register(InterfaceIdFor<IItemDatabase>(), nullptr);
    LocationWorld::TearDown();
  }
  // A new activity's start.
  std::unique_ptr<InitStandAloneScenario> Start() {
    auto activity = std::make_unique<InitStandAloneScenario>(&owner_, nullptr, 0);
    activity->Start();
    // Passes on whatever the manager now holds, which is an unset handle when no scenario was
    // started.
    Keep(manager_->ScenarioObject());
    return activity;
  }

  GameFlowActivityTypes types_;
  ComponentType<ScenarioHost> hostType_{"ScenarioHost", 2};
  Items items_;
  Owner owner_;
  GameObjectHandle root_;
  StandAloneScenarioManager* manager_ = nullptr;
};

TEST_F(ScenarioWorld, AScenarioIsPendingThenStartedByTheActivityAndLeftByRestartAndStop) {
  // The keys are constants derived from the class names. Renaming a class without updating its key
  // fails here.
  EXPECT_EQ(ClassKeyOf(StandAloneScenarioManager::kClassName), StandAloneScenarioManager::kFactoryKey);
  EXPECT_EQ(ClassKeyOf(InitStandAloneScenario::kClassName), InitStandAloneScenario::kFactoryKey);
  EXPECT_EQ(manager_->GetState(), StandAloneScenarioManager::kNone);
  // No name: the activity starts nothing.
  EXPECT_FALSE(Start()->IsBlocking());
  EXPECT_FALSE(manager_->HasScenarioObject());

  manager_->SetScenarioName(oStringA("Basics"));
  // Setting a name only marks the scenario as wanted. No object is made until an activity starts.
  EXPECT_TRUE(manager_->IsStartPending());
  oStringA running;
  EXPECT_FALSE(manager_->GetCurrentScenarioName(&running)) << "pending is not running";
  // Kept in a variable because its blocking answer is asked for again after the machine has
  // changed state.
  std::unique_ptr<InitStandAloneScenario> init = Start();
  const GameObjectHandle first = manager_->ScenarioObject();
  ASSERT_TRUE(first.IsSet());
  // The scenario object gets an id from the local-only range.
  EXPECT_TRUE(IsLocalOnlyId(first.GetId()));
  auto* host = ComponentOf<ScenarioHost>(first);
  ASSERT_NE(host, nullptr);
  // "Basics" is in the item database, so its name is passed as the definition. The machine begins
  // in Init and no further state is requested.
  EXPECT_EQ(host->asked, std::vector<std::string>{"StandAloneScenarioCSM,Basics,Init,null"});
  EXPECT_FALSE(manager_->IsStartPending());
  EXPECT_TRUE(init->IsBlocking()) << "held while the machine is in Init";
  EXPECT_TRUE(manager_->BlocksRandomEvents());

  host->state = "Approach";
  EXPECT_TRUE(manager_->HasStarted());
  // The activity follows the machine's present state: it was held in "Init" and lets go at the
  // first other name, without being started again.
  EXPECT_FALSE(init->IsBlocking());
  EXPECT_TRUE(manager_->GetCurrentScenarioName(&running));
  EXPECT_STREQ(running.Text(), "Basics");
  // A second start while the object exists makes nothing.
  Start();
  // Same handle and still one recorded request: an existing object keeps the start from being
  // repeated.
  EXPECT_EQ(manager_->ScenarioObject(), first);
  EXPECT_EQ(host->asked.size(), 1u);
  host->state = "Success";
  EXPECT_TRUE(manager_->IsSucceeded());
  EXPECT_FALSE(manager_->IsFailed());

  // Restart: the object is killed, the same scenario pending again.
  manager_->RestartScenario();
  // The manager drops its handle at once, while the object itself dies over later passes. That is
  // why first was saved, to watch for its end.
  EXPECT_FALSE(manager_->HasScenarioObject());
  EXPECT_TRUE(manager_->IsStartPending());
  EXPECT_STREQ(manager_->GetScenarioName().Text(), "Basics");
  EXPECT_TRUE(PassesUntil([&] { return GameObject::FromHandle(first) == nullptr; }));
  // A scenario that is merely pending does not hold back random events; here the name is set but
  // no object exists.
  EXPECT_FALSE(manager_->BlocksRandomEvents());

  // An unknown scenario starts with no definition; stopping forgets it.
  manager_->SetScenarioName(oStringA("NoSuchTutorial"));
  Start();
  ASSERT_TRUE(manager_->HasScenarioObject());
  // The item lookup found nothing, so the definition is null, yet the object is made and the
  // machine started all the same.
  EXPECT_EQ(ComponentOf<ScenarioHost>(manager_->ScenarioObject())->asked,
            std::vector<std::string>{"StandAloneScenarioCSM,null,Init,null"});
  // Unlike a restart this also clears the name, so nothing is pending and a later activity would
  // find nothing to start.
  manager_->StopScenario();
  EXPECT_FALSE(manager_->HasScenarioObject());
  EXPECT_FALSE(manager_->IsStartPending());
  EXPECT_TRUE(manager_->GetScenarioName().IsEmpty());
  // Stopping twice is allowed and leaves the state at kNone.
  manager_->StopScenario();  // nothing to stop
  EXPECT_EQ(manager_->GetState(), StandAloneScenarioManager::kNone);
}

}  // namespace
}  // namespace standalone_scenario_test
