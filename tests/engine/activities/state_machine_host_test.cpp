#include <gtest/gtest.h>

#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "tests/engine/activities/activity_fixture.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

using activity_test::World;

// An object world with the host component, a definition source in the
// global registry and the probe activity of the activity tests.
class HostTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    activity_test::TheWorld() = &world_;
    probeType_ = std::make_unique<ActivityType<activity_test::Probe>>("Probe", 4);
    // LandingGear: Up <-> Down, each with one probe ('u', 'd').
    StateMachineBuilder builder;
    builder.AddState("Up");
    const uint32_t up[] = {'u'};
    builder.AddActivity(ClassKeyOf("Probe"), up, 1);
    builder.AddState("Down");
    const uint32_t down[] = {'d'};
    builder.AddActivity(ClassKeyOf("Probe"), down, 1);
    oStringA error;
    definition_ = builder.Build(&bytes_, &error);
    ASSERT_NE(definition_, nullptr) << error.Text();
    source_.Add("LandingGear", nullptr, definition_, bytes_);
    global_.Register(InterfaceIdFor<IStateMachineDefinitionSource>(),
                     static_cast<IStateMachineDefinitionSource*>(&source_));
  }
  void TearDown() override {
    prototypes_.clear();
    factory_.reset();
    system_.reset();  // objects (and their machines) go first
    StateMachineBuilder::FreeDefinition(definition_);
    for (void* block : arenaBlocks_) ResourceArena::Get()->Free(block);
    probeType_.reset();
    activity_test::TheWorld() = nullptr;
    ObjectWorld::TearDown();
  }
  char* ArenaText(const char* text) {
    auto* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1, 4));
    std::memcpy(copy, text, std::strlen(text) + 1);
    arenaBlocks_.push_back(copy);
    return copy;
  }
  // An object whose host has the entry "Gear" on "LandingGear", starting
  // in initial (null: no initial state).
  GameObjectHandle MakeObject(const char* initial) {
    auto* entry =
        static_cast<StateMachineHostEntryData*>(ResourceArena::Get()->Allocate(sizeof(StateMachineHostEntryData), 4));
    arenaBlocks_.push_back(entry);
    new (entry) StateMachineHostEntryData();
    entry->name = ArenaText("Gear");
    entry->definitionName = ArenaText("LandingGear");
    if (initial != nullptr) entry->initialState = ArenaText(initial);
    StateMachineHostData data{1, Ptr32<StateMachineHostEntryData>(entry)};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("StateMachineHost", &data, sizeof(data)));
    return Create(*prototypes_.back());
  }
  StateMachineHost* HostOf(const GameObjectHandle& handle) {
    return static_cast<StateMachineHost*>(GameObject::FromHandle(handle)->Components()[0]);
  }
  void GoLive(const GameObjectHandle& handle) {
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    ASSERT_TRUE(handle.IsLive());
  }

  World world_;
  std::unique_ptr<ActivityType<activity_test::Probe>> probeType_;
  ComponentType<StateMachineHost> hostType_{"StateMachineHost", 2};
  CodeDefinitionSource source_;
  StateMachineDefinition* definition_ = nullptr;
  uint32_t bytes_ = 0;
  std::vector<void*> arenaBlocks_;
};

TEST_F(HostTest, EntriesFromDataStartAtActivationAndAnswerThroughBindings) {
  GameObjectHandle handle = MakeObject("Up");
  StateMachineHost* host = HostOf(handle);
  BoundInterface gear;
  EXPECT_FALSE(host->GetMachine(gear, "Nope"));
  EXPECT_FALSE(gear.IsBound());
  EXPECT_STREQ(gear.GetName(), "");
  ASSERT_TRUE(host->GetMachine(gear, "gear"));
  EXPECT_TRUE(host->HasEntry("GEAR"));
  EXPECT_FALSE(gear.IsRunning());
  EXPECT_STREQ(gear.GetName(), "");
  // Asked before it runs: kept and sent once it runs.
  EXPECT_TRUE(gear.Invoke("Down"));
  EXPECT_STREQ(gear.GetTargetState(), "Down");

  GoLive(handle);
  float dt = 0.016f;
  gFrameUpdateHub.Run(&dt);  // active: the host steps in the frame hub; Up entered
  EXPECT_TRUE(gear.IsRunning());
  EXPECT_EQ(gear.GetName(), definition_->FindState("Up")->name.Get());  // the definition's own text
  gFrameUpdateHub.Run(&dt);                                             // the stored request goes out
  EXPECT_STREQ(gear.GetName(), "Down");
  // Settled as the machine's state is: a blocking probe holds it back
  // until it reports a completion.
  EXPECT_TRUE(gear.HasSettled());
  world_.scripts['d'].blocking = true;
  EXPECT_FALSE(gear.HasSettled());
  world_.scripts['d'].completions = 1;
  EXPECT_TRUE(gear.HasSettled());
  world_.scripts['d'] = {};
  EXPECT_TRUE(gear.MatchesName("D*n"));
  EXPECT_FALSE(gear.MatchesName("d*"));  // case-sensitive
  EXPECT_EQ(world_.events, (std::vector<std::string>{"u:Start", "u:4", "u:5", "u:9", "d:Start", "d:4", "u:10", "u:Stop",
                                                     "d:5", "u:destroy"}));
  EXPECT_FALSE(gear.Invoke("Sideways"));
  EXPECT_STREQ(gear.GetName(), "Down");

  // A kill waits in phase 4 until the machine is quiescent.
  world_.events.clear();
  world_.scripts['d'].notDestroyPolls = 2;
  handle.KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(handle) == nullptr; });
  EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
  EXPECT_EQ(world_.events, (std::vector<std::string>{"d:9", "d:10", "d:Stop", "d:destroy"}));
  EXPECT_EQ(probeType_->Pool()->LiveCount(), 0u);
  gFrameUpdateHub.Run(&dt);  // the host left the hub: nothing runs on freed memory
}

TEST_F(HostTest, NamedOperationsKeepStoredNamesAndTexts) {
  GameObjectHandle handle = MakeObject(nullptr);
  StateMachineHost* host = HostOf(handle);
  BoundInterface bound;
  // A null name keeps the stored one; a new entry's null request takes the
  // initial state.
  ASSERT_TRUE(host->DefineFromNames(bound, "Hatch", "LandingGear", nullptr, "Down", nullptr));
  EXPECT_STREQ(bound.GetTargetState(), "Down");
  ASSERT_TRUE(host->DefineFromNames(bound, "Hatch", nullptr, nullptr, nullptr, "Up"));
  EXPECT_STREQ(bound.GetTargetState(), "Up");
  EXPECT_FALSE(host->DefineFromNames(bound, nullptr, "LandingGear", nullptr, "Up", nullptr));

  ASSERT_TRUE(host->RecordTexts(bound, "Gear", "one", nullptr, "three", nullptr));
  ASSERT_TRUE(host->RecordTexts(bound, "Gear", nullptr, "two", nullptr, nullptr));
  EXPECT_STREQ(host->Text("Gear", 0)->Text(), "one");
  EXPECT_STREQ(host->Text("Gear", 1)->Text(), "two");
  EXPECT_STREQ(host->Text("Gear", 2)->Text(), "three");

  BoundInterface variable;
  ASSERT_TRUE(host->BindVariable(variable, "Thruster", "Drive", "Off", nullptr));
  EXPECT_STREQ(variable.GetName(), "Off");
  EXPECT_TRUE(variable.Invoke("Active"));
  EXPECT_STREQ(variable.GetName(), "Active");

  // Started before the object is live, a machine stands in its start
  // state at once (an object may wait for that state to get ready), and
  // activation leaves it running there.
  BoundInterface early;
  ASSERT_TRUE(host->StartMachine(early, "Early", "LandingGear", "Up", nullptr));
  EXPECT_TRUE(early.IsRunning());
  EXPECT_STREQ(early.GetName(), "Up");

  // Started explicitly once live; an unknown definition answers false.
  GoLive(handle);
  EXPECT_STREQ(early.GetName(), "Up");
  BoundInterface started;
  ASSERT_TRUE(host->StartMachine(started, "Other", "LandingGear", "Down", nullptr));
  host->Update(0.016f);
  EXPECT_STREQ(started.GetName(), "Down");
  EXPECT_STREQ(early.GetName(), "Up");
  EXPECT_FALSE(host->StartMachine(started, "Broken", "NoSuchMachine", "Up", nullptr));
  // The host is the object's IStateMachineHost.
  EXPECT_EQ(GameObject::FromHandle(handle)->LookupInterface(InterfaceIdFor<IStateMachineHost>()),
            static_cast<IStateMachineHost*>(host));
}

}  // namespace
