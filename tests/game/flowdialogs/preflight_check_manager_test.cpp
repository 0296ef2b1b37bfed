// The pre-flight check object in a small object world over recording
// movies: the "Tutorial" movie's list, its resend when the bindings change,
// the highlight and the control help, the finish a second after the last
// check (reported to the character's tutorial progress, looked up again
// when it was missing at going live) and data blocks that do not lie in the
// resource arena.
#include "game/flowdialogs/preflight_check_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "game/flowdialogs/flow_dialog_types.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/preflight_check.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/cockpit_audio_stub.h"
#include "tests/game/flowdialogs/preflight_fakes.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace preflight_check_manager_test {
namespace {

// Plays the character's tutorial progress. Its getters give fixed answers and its other setters do
// nothing, so what a test can learn from it is how often FinishPreflight() was called and with
// which flag.
class TestCharacter final : public ComponentBase, public IPreflightCheck {
 public:
  TestCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPreflightCheck>(registry, this, clearing);
  }
  bool IsStartComplete() const override { return false; }
  bool HasPreflightObject() const override { return false; }
  GameObjectHandle GetPreflightObject() const override { return GameObjectHandle(); }
  void StartPreflight() override {}
  void FinishPreflight(bool finished) override { finishes.push_back(finished); }
  int32_t GetStage() const override { return 0; }
  void SetStage(int32_t) override {}
  void RaiseStage(int32_t) override {}
  // One entry per finish, oldest first. It lives as long as the character, which outlasts a single
  // check object, so a test that makes several must clear it between rounds.
  std::vector<bool> finishes;
};

// The cockpit sound's pre-flight calls, as "begin", "flags a b", "end".
class TestAudio final : public ComponentBase, public CockpitAudioStub {
 public:
  TestAudio(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioCockpitControl>(registry, this, clearing);
  }
  void BeginPreFlightCheck() override { calls.push_back("begin"); }
  void SetPreFlightCheckFlags(bool a, bool b) override {
    calls.push_back(std::string("flags ") + (a ? "1" : "0") + " " + (b ? "1" : "0"));
  }
  void EndPreFlightCheck() override { calls.push_back("end"); }
  // Kept in call order and compared as a whole, so a repeated, missing or misplaced call fails the
  // test.
  std::vector<std::string> calls;
};

// A plain service, not a component: SetUp() puts it in the global registry. The audio handle stays
// unset unless a test creates a TestAudio, so the other tests run the check without a cockpit
// sound.
class Conditions final : public ITargetedObjectCondition {
 public:
  GameObjectHandle GetCurrentTarget() const override { return GameObjectHandle(); }
  GameObjectHandle GetCockpitAudioObject() const override { return audio; }
  GameObjectHandle audio;
};

// An unset player handle stands for a commander without a character yet. GetPlayerObjects()
// returns one entry even then, holding the unset handle.
class Commanders final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return player; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {player}; }
  GameObjectHandle player;
};

// Builds the movie, the arena, the object system and a live character for each test. A test sets
// up commanders_, bindings_ and conditions_ first, then calls MakeManager(), because the check
// looks for its surroundings while going live. After that Step() moves time on and returns the
// movie calls.
class PreFlightWorld : public frontend_test::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    definitions.Add(PreFlightCheckManager::kMovie);
    loader.log.members = {"Show", "SetChecklistData", "HighlightItem", "SetControlInfoData"};
    loader.log.trees = true;
    ASSERT_NO_FATAL_FAILURE(MakeUi());
    // The arena has to run before ArenaText() or MakeManager() allocate from it.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    // Each object is cast to the very interface whose id it is registered under, so the pointer
    // found by that id is a pointer to that interface.
    global_.Register(InterfaceIdFor<IUserInterface>(), static_cast<IUserInterface*>(ui.get()));
    global_.Register(InterfaceIdFor<IControlBindings>(), static_cast<IControlBindings*>(&bindings_));
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input_));
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commanders_));
    global_.Register(InterfaceIdFor<ITargetedObjectCondition>(), static_cast<ITargetedObjectCondition*>(&conditions_));
    // Only the landing gear is bound: every other category is done at once.
    bindings_.buttons["LandingGearToggle"] = true;
    ASSERT_TRUE(types_.AllRegistered());

    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("TestCharacter"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("TestCharacter", &byte, 1));
    // GoLive() only starts the change; the passes run by Until() below bring the object to the
    // live state.
    character_ = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    GameObject::FromHandle(character_)->GoLive();
    ASSERT_TRUE(Until([&] { return character_.IsLive(); }));
  }
  void TearDown() override {
    // Unset handles are skipped. A test whose check object has already gone must therefore reset
    // manager_ itself, or it would be killed a second time here.
    for (GameObjectHandle* h : {&manager_, &character_, &conditions_.audio}) {
      if (h->IsSet()) h->KillObject(0);
    }
    Until([&] { return system_->ObjectCount() == 0; });
    // The handles, including the copy in commanders_, are dropped while the system and the context
    // they came from still exist.
    commanders_.player = manager_ = character_ = conditions_.audio = GameObjectHandle();
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    // The blocks go back only after the objects and prototypes are gone, because the check's data
    // points at the record and its texts in the arena.
    for (void* block : arena_) ResourceArena::Get()->Free(block);
    ResourceArena::Stop();
    FrontEndTest::TearDown();
  }

  // Copies a text with its terminator into the arena, so "Boost" takes 6 bytes. The check refuses
  // texts that lie elsewhere, which rules out passing string literals directly. The block is noted
  // in arena_ for TearDown() to free.
  char* ArenaText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(static_cast<uint32_t>(n), 1));
    std::memcpy(copy, text, n);
    arena_.push_back(copy);
    return copy;
  }
  // The check object with one digital control "Boost" in its help.
  void MakeManager() {
    // The record itself must lie in the arena too, not only the texts it points to.
    auto* record =
        static_cast<PreFlightControlRecord*>(ResourceArena::Get()->Allocate(sizeof(PreFlightControlRecord), 4));
    arena_.push_back(record);
    record->name = Ptr32<const char>(ArenaText("Boost"));
    record->inputName = Ptr32<const char>(ArenaText("BoostButton"));
    record->kind = 0;
    record->description = Ptr32<const char>(ArenaText("$Help_Boost;"));
    PreFlightCheckManagerData data{1, Ptr32<const PreFlightControlRecord>(record)};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PreFlightCheckManager"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(PreFlightCheckManager::kClassName, &data, sizeof data));
    manager_ = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    // The tutorial progress is first looked up when the object goes live, so commanders_.player
    // counts for that lookup only if it was set before this point.
    GameObject::FromHandle(manager_)->GoLive();
    ASSERT_TRUE(Until([&] { return manager_.IsLive(); }));
    // The object is reached through IShipControl and cast down to the concrete class, giving tests
    // access to its flags and demands. The bare pointer is good only while manager_ lives. A
    // failed ASSERT leaves just this function, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    component_ = static_cast<PreFlightCheckManager*>(manager_.GetInterface<IShipControl>());
    ASSERT_NE(component_, nullptr);
  }
  // Runs up to 40 passes of 0.016 s, about 0.64 s in all, until done() holds; if it holds at the
  // start, no pass runs. Unlike Step() it does not run gFrameUpdateHub itself. Movie calls made
  // meanwhile stay in calls_ and come out with the next Step().
  template <class Done>
  bool Until(Done done) {
    for (int i = 0; i < 40 && !done(); ++i) {
      system_->RunPass(0.016f);
      Take(Frame());
    }
    return done();
  }
  // The argument is ignored; it lets Frame() be run in the call expression. The calls are read
  // from the loader's log instead, where they include the nested arguments that the tests compare
  // as text.
  void Take(const std::vector<std::string>&) {
    for (std::string& call : loader.log.TakeTrees()) calls_.push_back(std::move(call));
  }
  // One frame of the check's pass with dt, then the movie's calls.
  std::vector<std::string> Step(float dt) {
    // The hub runs first and the movie frame last, so calls caused by this update are already in
    // the log when it is read.
    gFrameUpdateHub.Run(&dt);
    system_->RunPass(dt);
    Take(Frame());
    std::vector<std::string> out;
    // Swapping empties calls_, so each call is returned by one Step() only.
    out.swap(calls_);
    return out;
  }
  // Keeps the calls that start with the movie and method name. The opening bracket is part of the
  // prefix, so "Show" would not also match a method called "ShowAll".
  static std::vector<std::string> Named(const std::vector<std::string>& calls, const std::string& method) {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.rfind("Tutorial." + method + "(", 0) == 0) out.push_back(c);
    }
    return out;
  }

  FlowDialogActivityTypes types_;
  ComponentType<TestCharacter> characterType_{"TestCharacter", 2};
  ComponentType<TestAudio> audioType_{"TestAudio", 2};
  Conditions conditions_;
  preflight_test::Bindings bindings_;
  preflight_test::Input input_;
  Commanders commanders_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<void*> arena_;
  // Movie calls collected since the last Step(), including those from Until().
  std::vector<std::string> calls_;
  GameObjectHandle character_, manager_;
  PreFlightCheckManager* component_ = nullptr;
};

// Follows one check object from its first list to its own removal. Each Step() checks one cause
// and its effect, so the order of the steps matters.
TEST_F(PreFlightWorld, TheListGoesOutOnceAgainWhenTheBindingsChangeAndTheLastCheckEndsTheObjectASecondLater) {
  commanders_.player = character_;
  ASSERT_NO_FATAL_FAILURE(MakeManager());
  // This result also holds the calls made while MakeManager() waited, so the single Show and
  // single list below cover the object's whole life so far.
  std::vector<std::string> calls = Step(0.016f);
  EXPECT_EQ(Named(calls, "Show"), std::vector<std::string>{"Tutorial.Show()"});
  const std::vector<std::string> lists = Named(calls, "SetChecklistData");
  ASSERT_EQ(lists.size(), 1u);
  // Type 0 is a category and type 1 a check. Pitch up has no binding, hence state 2, and since
  // unbound checks hold nothing open its category is already done with state 1.
  EXPECT_NE(lists[0].find("[{uid: 0, label: \"$PreflightCheck_Category_ManoeuvreThrusters;\", state: 1, type: 0}, "
                          "{uid: 1, label: \"$PreFlightCheck_Entry_PitchUp;\", bindingLabel: "
                          "\"$PreflightCheck_NoBinding;\", state: 2, type: 1}"),
            std::string::npos)
      << lists[0];
  // Uids run on through categories and checks: 0 with 1-10, 11 with 12-13, then 14 with the
  // landing gear at 15. Being bound and not yet done, it shows state 0.
  EXPECT_NE(lists[0].find("{uid: 15, label: \"$PreFlightCheck_Entry_LandingGear;\", bindingLabel: "
                          "\"$BINDING_input:#value=LandingGearToggle;\", state: 0, type: 1}"),
            std::string::npos)
      << lists[0];
  EXPECT_TRUE(Named(Step(0.016f), "SetChecklistData").empty());

  // Nothing in the list has changed, so the resend can only come from the listener call.
  bindings_.NotifyListeners();
  EXPECT_EQ(Named(Step(0.016f), "SetChecklistData").size(), 1u);

  // The control help: the boost button pressed.
  input_.table.Peek("BoostButton")->down = 1;
  // The earlier steps took the button as up, so this press counts as a change. The shown binding
  // text is built from the record's name "Boost", not from its input name "BoostButton".
  EXPECT_EQ(Named(Step(0.016f), "SetControlInfoData"),
            std::vector<std::string>{"Tutorial.SetControlInfoData({inputName: \"$BINDING_input:#value=Boost;\", "
                                     "inputSemantic: \"$Boost;\", description: \"$Help_Boost;\"})"});

  // The flag completes its check in the same update, without a hold time. It was the last one
  // open, so the highlight and AllDone() come together.
  component_->landingGearDown = true;
  calls = Step(0.25f);
  EXPECT_EQ(Named(calls, "HighlightItem"), std::vector<std::string>{"Tutorial.HighlightItem(15)"});
  EXPECT_TRUE(component_->AllDone());
  auto* character = static_cast<TestCharacter*>(character_.GetInterface<IPreflightCheck>());
  // One second of waiting (1.0 does not exceed it), then the finish.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    calls = Step(0.25f);
    EXPECT_TRUE(Named(calls, "SetChecklistData").empty());
    EXPECT_TRUE(character->finishes.empty());
    EXPECT_TRUE(manager_.IsLive());
  }
  // The fifth wait step brings the time to 1.25 s, past the limit. Steps of 0.25 are exact in
  // binary, so the four before it add up to exactly 1.0 with no rounding that could finish early.
  Step(0.25f);
  EXPECT_EQ(character->finishes, std::vector<bool>{true});
  // The object removes itself after the finish, which takes further passes of the system.
  EXPECT_TRUE(Until([&] { return manager_.GetState() == NetObjectRecord::kNoObject; }));
  manager_ = GameObjectHandle();
}

TEST_F(PreFlightWorld, ATutorialProgressMissingAtGoingLiveIsLookedUpAgainAtTheFinishElseTheObjectStillGoes) {
  // The first round supplies the character after going live, the second never does. Both must end
  // with the object gone.
  for (bool characterLater : {true, false}) {
    SCOPED_TRACE(characterLater);
    // Made anew in each round, so the count below covers that round alone.
    object_test::LogLines log;
    commanders_.player = GameObjectHandle();
    ASSERT_NO_FATAL_FAILURE(MakeManager());
    // Set only after the object went live, so a finish can reach the character only through a
    // second lookup.
    if (characterLater) commanders_.player = character_;
    component_->landingGearDown = true;
    // Six steps are enough: one completes the list and five wait up to 1.25 s. The limit of 8
    // keeps a check that never ends from hanging the test.
    for (int i = 0; i < 8 && manager_.IsLive(); ++i) Step(0.25f);
    EXPECT_TRUE(Until([&] { return manager_.GetState() == NetObjectRecord::kNoObject; }));
    manager_ = GameObjectHandle();
    auto* character = static_cast<TestCharacter*>(character_.GetInterface<IPreflightCheck>());
    EXPECT_EQ(character->finishes.size(), characterLater ? 1u : 0u);
    // The message appears only if the lookup at the finish fails as well; a character that turns
    // up in time leaves no line.
    EXPECT_EQ(log.CountContaining("PreFlightCheckManager: no tutorial progress"), characterLater ? 0u : 1u);
    character->finishes.clear();
  }
}

TEST_F(PreFlightWorld, TheCockpitSoundHearsTheCheckBeginItsProgressAndItsEnd) {
  const char byte = 0;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("TestAudio"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("TestAudio", &byte, 1));
  // The sound object must be live before the check is made, or "begin" would have no receiver.
  conditions_.audio = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
  GameObject::FromHandle(conditions_.audio)->GoLive();
  ASSERT_TRUE(Until([&] { return conditions_.audio.IsLive(); }));
  auto* audio = static_cast<TestAudio*>(conditions_.audio.GetInterface<IAudioCockpitControl>());
  commanders_.player = character_;
  // An axis with a nonzero code binds the pitch checks. They keep the list open after the landing
  // gear is done, so the object does not finish by itself during the test.
  bindings_.axes["PitchAxis"] = 0x101;
  ASSERT_NO_FATAL_FAILURE(MakeManager());
  Step(0.25f);
  // Full pitch up puts its check in progress. The two steps that follow hold it for 0.5 s, short
  // of the more than one second it needs.
  component_->controls[IShipControl::kDemandPitch] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  Step(0.25f);
  component_->landingGearDown = true;
  Step(0.25f);
  // Killed with checks still open, which shows that "end" does not depend on a completed list.
  manager_.KillObject(0);
  ASSERT_TRUE(Until([&] { return manager_.GetState() == NetObjectRecord::kNoObject; }));
  manager_ = GameObjectHandle();
  // One flags call per step: nothing moving gives 0 0, the held pitch gives 1 0, and the landing
  // gear completing during that hold gives 1 1.
  EXPECT_EQ(audio->calls, (std::vector<std::string>{"begin", "flags 0 0", "flags 1 0", "flags 1 1", "end"}));
}

// Builds the check directly on each data block, without an owner or going live, since the data is
// already judged at that stage.
TEST_F(PreFlightWorld, ControlDescriptionsOutsideTheArenaAreRefusedWithTheirReason) {
  auto* records =
      static_cast<PreFlightControlRecord*>(ResourceArena::Get()->Allocate(2 * sizeof(PreFlightControlRecord), 4));
  arena_.push_back(records);
  const Ptr32<const char> name(ArenaText("Boost"));
  // Not null, but 16 bytes below the top of the 32-bit offsets and so outside the arena.
  const Ptr32<const char> wild = Ptr32<const char>::FromOffset(0xFFFFFFF0u);
  // A null input name and a null description are allowed; a null name is not, as the "no name"
  // case shows.
  records[0] = {name, Ptr32<const char>(), 0, Ptr32<const char>()};
  records[1] = {name, Ptr32<const char>(), 1, name};
  const Ptr32<const PreFlightControlRecord> at(records);
  // data goes to the check, second replaces records[1] for the case, and fault is the expected
  // verdict.
  struct Case {
    const char* what;
    PreFlightCheckManagerData data;
    PreFlightControlRecord second;
    bool fault;
  };
  // A null record pointer is fine with a count of 0 and a fault with a count of 1. The offset
  // 0xFFFFFFF8 leaves 8 bytes below the top of the range, so two records starting there run past
  // it. "too many" points at good records, so the count alone is refused.
  const Case cases[] = {
      {"two good records", {2, at}, {name, Ptr32<const char>(), 1, name}, false},
      {"no records", {0, Ptr32<const PreFlightControlRecord>()}, {name, Ptr32<const char>(), 1, name}, false},
      {"records at null", {1, Ptr32<const PreFlightControlRecord>()}, {name, Ptr32<const char>(), 1, name}, true},
      {"records past the arena",
       {2, Ptr32<const PreFlightControlRecord>::FromOffset(0xFFFFFFF8u)},
       {name, Ptr32<const char>(), 1, name},
       true},
      {"too many", {PreFlightCheckManager::kMaxControls + 1, at}, {name, Ptr32<const char>(), 1, name}, true},
      {"no name", {2, at}, {Ptr32<const char>(), Ptr32<const char>(), 1, name}, true},
      {"a wild input name", {2, at}, {name, wild, 1, name}, true},
      {"a wild description", {2, at}, {name, Ptr32<const char>(), 1, wild}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one array through the pointer in their data, so the second record must be in
    // place before the check is built.
    records[1] = c.second;
    PreFlightCheckManager manager(nullptr, &c.data);
    EXPECT_EQ(manager.DataFault(), c.fault);
    ReadinessReporter reporter(true);
    EXPECT_EQ(manager.ReadinessPhase1(reporter), !c.fault);
    EXPECT_EQ(std::string(reporter.Text().Text()).find("do not lie in the resource arena") != std::string::npos,
              c.fault);
    // Refusal is all or nothing: with a wild description in the second record, the good first one
    // is not taken either.
    EXPECT_EQ(manager.Checklist().Controls().size(), c.fault ? 0u : c.data.count);
  }
}

}  // namespace
}  // namespace preflight_check_manager_test
