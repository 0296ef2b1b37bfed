// The scenario director: its named objects and its driving of the
// "Scenario" machine from the controls, with the capture it starts.
#include "game/devtools/scenario_director.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "game/interfaces/location_manager.h"
#include "src/core/app/video_capture.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/quiet_application.h"

namespace scenario_director_test {

// A machine that heads for the state it is sent to and reaches it when the
// test says so.
class FakeScenarioMachine final : public IBoundImplementation {
 public:
  // Moves only the target and leaves current behind, so until Arrive runs the director faces a
  // machine that is still heading for its state. The bound id is ignored, because a test drives
  // one machine.
  bool InvokeBound(int32_t, const char* text) override {
    invoked.emplace_back(text);
    target = text;
    return true;
  }
  // Both getters hand out a pointer into the strings below, which holds only until the next
  // InvokeBound, Arrive or Finish assigns them.
  const char* GetBoundName(int32_t) const override { return current.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return target.c_str(); }
  bool IsBoundRunning(int32_t) const override { return true; }

  // Ends the transition. From here current and target name the same state, which is what sets a
  // running scenario apart from one still being headed for.
  void Arrive() { current = target; }
  // The scenario finished: back at idle.
  void Finish() { current = target = "Idle"; }

  // Both names start at the idle state the fixture gives the director, so every test begins with a
  // machine that is idle and going nowhere.
  std::string current = "Idle";
  std::string target = "Idle";
  // Each name sent, in order, with the idle state included: a kill shows up here as "Idle".
  std::vector<std::string> invoked;
};

class RecordingCapture final : public IVideoCapture {
 public:
  bool StartCapture() override {
    // The name is copied at the moment of the start, so the lists checked below also prove that
    // the director sets the name before it calls StartCapture. A name set afterwards would be
    // recorded as the old one.
    started.emplace_back(name.Text());
    return true;
  }
  std::vector<std::string> started;
};

class RateApplication final : public QuietApplication {
 public:
  // Rate and switch are kept as one pair, so a check covers both: {60, 1} when a capture starts
  // and {60, 0} when it ends.
  void SetFixedFrameRate(float rate, int32_t enabled) override { rates.emplace_back(rate, enabled); }
  std::vector<std::pair<float, int32_t>> rates;
};

class ScenarioDirectorDriving : public testing::Test {
 protected:
  // Three scenarios at indexes 0 to 2. Three is enough to tell the first, a middle one and the
  // last apart in the batch tests.
  void SetUp() override {
    director_.SetScenarios("Idle", {"Dogfight", "Convoy", "Ambush"});
    director_.Bind(BoundInterface{&machine_, 0}, &application_, &capture_);
  }
  // Takes a pointer to member so that one helper can press any single control. The other controls
  // keep their default values.
  static ScenarioDirectorPresses Press(bool ScenarioDirectorPresses::*control) {
    ScenarioDirectorPresses pressed;
    pressed.*control = true;
    return pressed;
  }
  // An update with no control pressed, in which only the batch can make the director act.
  void Frame() { director_.Update(ScenarioDirectorPresses{}); }

  // The director is given the addresses of the three fakes, so they are declared before it.
  // Members are destroyed in reverse order, and the fakes therefore outlast it.
  FakeScenarioMachine machine_;
  RecordingCapture capture_;
  RateApplication application_;
  ScenarioDirector director_;
};

TEST_F(ScenarioDirectorDriving, SelectingNextCyclesTheIndexAndLoadStartsTheSelectedScenario) {
  // Seeded with the index before any press, so the list shows the start at 0, the steps to 1 and
  // 2, and the wrap from 2 back to 0.
  std::vector<uint32_t> seen{director_.CurrentIndex()};
  for (int i = 0; i < 3; ++i) {
    director_.Update(Press(&ScenarioDirectorPresses::selectNext));
    seen.push_back(director_.CurrentIndex());
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 0}));
  EXPECT_TRUE(machine_.invoked.empty()) << "selecting the next scenario saves and loads nothing";

  // The three presses above ended at index 0, so this one selects index 1 and the load after it
  // must send "Convoy".
  director_.Update(Press(&ScenarioDirectorPresses::selectNext));
  director_.Update(Press(&ScenarioDirectorPresses::load));
  EXPECT_EQ(machine_.invoked, (std::vector<std::string>{"Convoy"}));
  EXPECT_TRUE(capture_.started.empty()) << "no capture was asked for";
}

TEST_F(ScenarioDirectorDriving, CaptureAskedForWhileIdleStartsWithTheNextLoadedScenario) {
  // With the machine idle there is nothing to record, so the press only sets the flag. Neither the
  // capture nor the fixed frame rate is touched until a scenario is loaded.
  director_.Update(Press(&ScenarioDirectorPresses::startCapture));
  EXPECT_TRUE(director_.Capturing());
  EXPECT_TRUE(capture_.started.empty());
  EXPECT_TRUE(application_.rates.empty());

  // This one press sends the scenario at index 0, names the capture after it, fills in the
  // capture's settings and turns the fixed rate on.
  director_.Update(Press(&ScenarioDirectorPresses::load));
  EXPECT_EQ(capture_.started, (std::vector<std::string>{"Dogfight"}));
  EXPECT_EQ(capture_.active, 1);
  EXPECT_EQ(capture_.mode, 3u);
  EXPECT_EQ(capture_.kind, 0u);
  // Asserted rather than expected, because the next line reads element 0.
  ASSERT_EQ(application_.rates.size(), 1u);
  EXPECT_EQ(application_.rates[0], (std::pair<float, int32_t>{60.0f, 1}));

  // Arrive has not been called, so current is still "Idle" and only the target says "Dogfight".
  // The kill must therefore work on a scenario that is still being headed for.
  director_.Update(Press(&ScenarioDirectorPresses::kill));
  EXPECT_EQ(machine_.target, "Idle");
  EXPECT_TRUE(director_.IsScenarioKilled());
  EXPECT_EQ(capture_.active, 0);
  EXPECT_TRUE(capture_.name.IsEmpty());
  // The rate stays at 60 and only the switch goes to 0.
  EXPECT_EQ(application_.rates.back(), (std::pair<float, int32_t>{60.0f, 0}));
  EXPECT_TRUE(director_.Capturing()) << "killing keeps the capture asked for";

  // No new startCapture press is needed: the flag survived the kill, so the load starts a second
  // capture and clears the killed state as well.
  director_.Update(Press(&ScenarioDirectorPresses::load));
  EXPECT_FALSE(director_.IsScenarioKilled());
  EXPECT_EQ(capture_.started.size(), 2u);
}

TEST_F(ScenarioDirectorDriving, StartingACaptureWhileAScenarioRunsRecordsIt) {
  director_.Update(Press(&ScenarioDirectorPresses::selectNext));
  director_.Update(Press(&ScenarioDirectorPresses::load));
  // Brings the machine to "Convoy" with no capture asked for, so the capture can only come from
  // the press that follows.
  machine_.Arrive();
  // Unlike the press made while idle, this one starts the capture in the same update and takes its
  // name from the scenario already running.
  director_.Update(Press(&ScenarioDirectorPresses::startCapture));
  EXPECT_EQ(capture_.started, (std::vector<std::string>{"Convoy"}));
  // Stopping clears the request together with the running capture, whereas a kill leaves the
  // request set.
  director_.Update(Press(&ScenarioDirectorPresses::stopCapture));
  EXPECT_FALSE(director_.Capturing());
  EXPECT_EQ(capture_.active, 0);
}

TEST_F(ScenarioDirectorDriving, BatchPlaysSecondToLastEachOnceIdleAndContinuesAfterAKill) {
  // The batch starts in the update that toggles it and begins at index 1, so "Dogfight" at index 0
  // is not played. It also sets the capture flag without a startCapture press.
  director_.Update(Press(&ScenarioDirectorPresses::toggleBatch));
  EXPECT_TRUE(director_.Batching());
  EXPECT_TRUE(director_.Capturing()) << "a batch records its runs";
  EXPECT_EQ(machine_.invoked, (std::vector<std::string>{"Convoy"}));
  EXPECT_EQ(capture_.started, (std::vector<std::string>{"Convoy"}));

  // Heading for the scenario, then running it: nothing more starts.
  Frame();
  // Up to here current is still "Idle" and only the target says "Convoy". A director that judged
  // by current alone would have taken the machine for idle in the frame above and started "Ambush"
  // too early.
  machine_.Arrive();
  Frame();
  EXPECT_EQ(machine_.invoked.size(), 1u);

  // Killed during the batch: the next one starts once the machine is idle.
  director_.Update(Press(&ScenarioDirectorPresses::kill));
  EXPECT_TRUE(director_.IsScenarioKilled());
  // The kill goes through the same machine as a load, by sending the idle state. Current stays at
  // "Convoy" until Arrive, so the batch has to wait.
  EXPECT_EQ(machine_.invoked, (std::vector<std::string>{"Convoy", "Idle"}));
  machine_.Arrive();
  Frame();
  // With both names back at "Idle" the batch moves from index 1 to 2 and sends "Ambush" in this
  // one frame.
  EXPECT_EQ(machine_.invoked, (std::vector<std::string>{"Convoy", "Idle", "Ambush"}));
  EXPECT_EQ(director_.CurrentIndex(), 2u);
  EXPECT_FALSE(director_.IsScenarioKilled()) << "the next scenario clears the killed flag";
  EXPECT_EQ(capture_.started, (std::vector<std::string>{"Convoy", "Ambush"}));

  // The last one finished: the batch ends, and the other controls wait for
  // the next frame.
  machine_.Finish();
  // Index 2 is the last of three, so this update ends the batch. If the selectNext press were
  // handled in the same update, the index would wrap to 0 and the check below would fail.
  director_.Update(Press(&ScenarioDirectorPresses::selectNext));
  EXPECT_FALSE(director_.Batching());
  EXPECT_EQ(director_.CurrentIndex(), 2u);
  // Still the three names from before: ending the batch sends nothing to the machine.
  EXPECT_EQ(machine_.invoked.size(), 3u);
  EXPECT_EQ(capture_.active, 0);
}

TEST_F(ScenarioDirectorDriving, BatchToggledTwiceStopsAfterTheRunningScenarioAndKeepsTheCaptureFlag) {
  director_.Update(Press(&ScenarioDirectorPresses::toggleBatch));
  // The second toggle clears the batch flag but sends no "Idle", so the scenario already started
  // goes on to its end.
  director_.Update(Press(&ScenarioDirectorPresses::toggleBatch));
  EXPECT_FALSE(director_.Batching());
  EXPECT_TRUE(director_.Capturing());
  // An idle machine is what makes a batch go on. A batch still active would send "Ambush" in the
  // next frame, and the list would hold two names.
  machine_.Finish();
  Frame();
  EXPECT_EQ(machine_.invoked, (std::vector<std::string>{"Convoy"}));
}

TEST(ScenarioDirectorEmpty, NoScenariosLeavesLoadAndSelectWithoutEffect) {
  FakeScenarioMachine machine;
  ScenarioDirector director;
  director.SetScenarios("Idle", {});
  // No application and no capture are bound, so the startCapture press below also runs without
  // either of them.
  director.Bind(BoundInterface{&machine, 0}, nullptr, nullptr);
  ScenarioDirectorPresses pressed;
  // Several controls can be pressed in one frame. With an empty list, none of these may move the
  // index or send a name.
  pressed.load = pressed.selectNext = pressed.startCapture = true;
  director.Update(pressed);
  EXPECT_EQ(director.CurrentIndex(), 0u);
  EXPECT_TRUE(machine.invoked.empty());

  ScenarioDirectorPresses batch;
  batch.toggleBatch = true;
  // The batch is switched on and ended within this update, before any name is looked up in the
  // empty list.
  director.Update(batch);
  EXPECT_FALSE(director.Batching()) << "an empty batch ends at once";
  EXPECT_TRUE(machine.invoked.empty());
}

TEST(ScenarioDirectorCounts, DebugRenderFlipsAndPlayingAnimationsCount) {
  // Never bound to a machine: the debug-render switch and the animation count work without one.
  ScenarioDirector director;
  EXPECT_TRUE(director.DebugRender());
  ScenarioDirectorPresses pressed;
  pressed.toggleDebugRender = true;
  director.Update(pressed);
  EXPECT_FALSE(director.DebugRender());
  // A plain counter that identifies no animation: two added and one removed leave 1.
  director.AddPlayingAnimation();
  director.AddPlayingAnimation();
  director.RemovePlayingAnimation();
  EXPECT_EQ(director.GetPlayingAnimationCount(), 1);
}

class ScenarioDirectorObjects : public object_test::ObjectWorld {
 protected:
  // A ship with a single probe component, which is enough to be created, counted and killed.
  GameObjectHandle MakeShip() {
    object_test::ProbeData probe{};
    return Create(Prototype("ScenarioTestShip", {probe}));
  }
  ScenarioDirector director_;
};

TEST_F(ScenarioDirectorObjects, NamesDifferingInCaseAddressOneObjectAndKillingForgetsIt) {
  const GameObjectHandle first = MakeShip();
  const GameObjectHandle second = MakeShip();
  director_.SetObject("Wingman", first);
  // Replaces the handle kept for the name. The first ship is not killed by this; it merely loses
  // its name, which is why one object is left further down.
  director_.SetObject("WINGMAN", second);
  EXPECT_EQ(director_.ObjectCount(), 1u);
  EXPECT_TRUE(director_.FindObject("wingman") == second) << "an existing entry's handle is replaced";
  EXPECT_FALSE(director_.FindObject("Leader").IsSet());

  // A name that was never set is ignored, and the entry for the wingman stays.
  director_.KillObject("Leader");
  EXPECT_EQ(director_.ObjectCount(), 1u);
  director_.KillObject("wINGMAN");
  EXPECT_EQ(director_.ObjectCount(), 0u);
  EXPECT_FALSE(director_.FindObject("Wingman").IsSet());
  // A killed object goes in a later object pass and not during the call, so the count is polled
  // for at most 50 passes. The check after it fails if that was not enough.
  PassUntil([&] { return system_->ObjectCount() == 1; }, 50);
  EXPECT_EQ(system_->ObjectCount(), 1u) << "only the named object dies";

  // The first ship's handle is still good, so it can be given a name again and be killed through
  // it.
  director_.SetObject("Leader", first);
  director_.KillAllObjects();
  EXPECT_EQ(director_.ObjectCount(), 0u);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
  EXPECT_EQ(system_->ObjectCount(), 0u);
}

class SlotZeroLocations final : public ILocationManager {
 public:
  void PrepareLocation(uint32_t, const char*, bool, ILocationPreparedListener* const*, uint32_t, uint32_t) override {}
  void ClearLocation(uint32_t) override {}
  void StartLocation(uint32_t) override {}
  bool IsLocationReady(uint32_t, const char*, oStringA*) override { return true; }
  void GotoLocation(uint32_t, bool, GameObjectHandle*) override {}
  void CancelTransition() override {}
  void AddDelay(LocationDelay*, uint32_t, const char*) override {}
  // Slots other than 0 give an empty handle, so a director that asked for the wrong slot would not
  // get the ship the test compares with.
  void GetLocation(GameObjectHandle* out, uint32_t slot) const override {
    *out = slot == 0 ? slotZero : GameObjectHandle();
  }
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }
  GameObjectHandle slotZero;
};

// The director as a component, over a definition laid out in the arena:
// the words, then the name tables and the texts.
class ScenarioDirectorComponentObject : public object_test::ObjectWorld {
 protected:
  static constexpr size_t kBytes = 1024;
  // The base class comes first, because it brings up the arena that the definition is allocated
  // from.
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    ASSERT_NE(data_, nullptr);
    std::memset(data_, 0, kBytes);
    // The first seven words, 28 bytes, are the definition itself. Tables and texts are appended
    // behind them.
    used_ = 7 * 4;
  }
  // Runs while the arena still exists, as the block has to go back to it. The null check covers a
  // SetUp that failed to allocate, and the reset prevents a second free.
  void BeforeArenaStops() override {
    if (data_ != nullptr) ResourceArena::Get()->Free(data_);
    data_ = nullptr;
  }
  uint32_t* Words() { return reinterpret_cast<uint32_t*>(data_); }
  // Copies the stored bits of a Ptr32, so the word written into the definition is just what a
  // Ptr32 field at that place would hold.
  template <class T>
  uint32_t SlotOf(T* at) {
    const Ptr32<T> slot(at);
    uint32_t word = 0;
    std::memcpy(&word, &slot, sizeof word);
    return word;
  }
  // Appends the text with its terminator and moves used_ past both. All tables and texts of one
  // test must fit in kBytes; the longest text used takes 301 bytes.
  uint32_t Text(const char* text) {
    char* at = reinterpret_cast<char*>(data_ + used_);
    std::memcpy(at, text, std::strlen(text) + 1);
    used_ += std::strlen(text) + 1;
    return SlotOf(at);
  }
  uint32_t Table(const std::vector<const char*>& texts) {
    // Rounds up to a whole word, since a text can end anywhere. After the 28 bytes of words and
    // the 5 of "Idle", used_ is 33 and the table starts at 36.
    used_ = (used_ + 3) & ~size_t{3};
    auto* table = reinterpret_cast<uint32_t*>(data_ + used_);
    // The table's own words are reserved before the texts are written, as Text appends at used_.
    // With two names the table takes bytes 36 to 43 and the first text starts at 44; without this
    // step it would overwrite the table.
    used_ += texts.size() * 4;
    for (size_t i = 0; i < texts.size(); ++i) table[i] = Text(texts[i]);
    return SlotOf(table);
  }
  GameObjectHandle Make(uint32_t bytes) {
    // The prototype is kept in the fixture and not on the stack, as the object made from it is
    // used after Make returns.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ScenarioDirectorTestObject"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(ScenarioDirectorComponent::kFactoryKey, data_, bytes));
    return Create(*prototypes_.back());
  }

  // Makes the component type known under its factory key for as long as the fixture lives.
  // AddComponentByKey in Make finds it by that key.
  ComponentType<ScenarioDirectorComponent> directorType_{
      ScenarioDirectorComponent::kClassName, 4, FixedPool::kUnlimitedBlocks, ScenarioDirectorComponent::kFactoryKey};
  SlotZeroLocations locations_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
};

TEST_F(ScenarioDirectorComponentObject, ReadsItsDefinitionAndKillsItsObjectsWhenItLeavesLive) {
  // Word 2 is the idle state's name, words 3 and 4 the scenario names and their count, words 5 and
  // 6 the preloaded items and theirs.
  Words()[2] = Text("Idle");
  Words()[3] = Table({"Dogfight", "Convoy"});
  Words()[4] = 2;
  Words()[5] = Table({"NoSuchItem"});
  Words()[6] = 1;
  const GameObjectHandle handle = Make(kBytes);
  GameObject::FromHandle(handle)->GoLive();
  ASSERT_LT(PassUntil([&] { return handle.IsLive(); }), 20);
  // The lookup returns a void pointer to the interface, so it is cast back to that interface first
  // and only then down to the component. Casting straight to the component would skip the pointer
  // adjustment between the two.
  auto* director = static_cast<ScenarioDirectorComponent*>(
      static_cast<IScenarioDirector*>(handle.LookupInterface(InterfaceIdOf<IScenarioDirector>())));
  ASSERT_NE(director, nullptr);
  EXPECT_EQ(director->IdleState(), oStringA("Idle"));
  ASSERT_EQ(director->Scenarios().size(), 2u);
  EXPECT_EQ(director->Scenarios()[1], oStringA("Convoy"));
  EXPECT_EQ(director->PreloadedItemCount(), 1u) << "an unknown item keeps an empty entry";
  EXPECT_TRUE(director->Subscribed());

  object_test::ProbeData probe{};
  const GameObjectHandle ship = Create(Prototype("ScenarioTestShip", {probe}));
  locations_.slotZero = ship;
  // Registered after the director went live, so the director has to find the location system when
  // it is asked for the location. The cast makes the stored address that of the interface.
  global_.Register(InterfaceIdFor<ILocationManager>(), static_cast<ILocationManager*>(&locations_));
  auto* place = static_cast<IActiveLocation*>(handle.LookupInterface(InterfaceIdOf<IActiveLocation>()));
  ASSERT_NE(place, nullptr);
  GameObjectHandle where;
  place->GetActiveLocation(&where);
  EXPECT_TRUE(where == ship) << "the location system's slot 0";

  director->SetObject("Wingman", ship);
  // Only the director is killed. The count can reach 0 only if it takes the ship named just before
  // along with it.
  handle.KillObject(0);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
  EXPECT_EQ(system_->ObjectCount(), 0u) << "the scenario's ship died with its director";
}

TEST_F(ScenarioDirectorComponentObject, UnreadableNamesReadAsNoScenarios) {
  // 300 characters, past the 256 at which a name is no longer read.
  const std::string longName(300, 'x');
  Words()[2] = Text(longName.c_str());
  // The count stays at 2 although the table is null, so the count alone must not lead to a read.
  Words()[3] = 0;  // a null table of two names
  Words()[4] = 2;
  // Tables start on a multiple of four, so adding 2 puts the address in the middle of a word. The
  // count of 1 is valid, which leaves the address as the only reason for reading no items.
  Words()[5] = Table({"Item"}) + 2;  // not on a word
  Words()[6] = 1;
  const GameObjectHandle handle = Make(kBytes);
  GameObject::FromHandle(handle)->GoLive();
  ASSERT_LT(PassUntil([&] { return handle.IsLive(); }), 20);
  auto* director = static_cast<ScenarioDirectorComponent*>(
      static_cast<IScenarioDirector*>(handle.LookupInterface(InterfaceIdOf<IScenarioDirector>())));
  ASSERT_NE(director, nullptr);
  EXPECT_TRUE(director->IdleState().IsEmpty()) << "a name past 256 characters";
  EXPECT_TRUE(director->Scenarios().empty());
  EXPECT_EQ(director->PreloadedItemCount(), 0u);
  ScenarioDirectorPresses pressed;
  pressed.load = pressed.selectNext = true;
  // The base class is named so that the update taking the presses is the one called on the
  // component.
  director->ScenarioDirector::Update(pressed);
  EXPECT_EQ(director->CurrentIndex(), 0u);
  handle.KillObject(0);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
}

}  // namespace scenario_director_test
