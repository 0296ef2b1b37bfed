/*
 * Drives the button and hat activities one update at a time and compares phase, playing
 * sub-activity and overlay weight with hand-computed tables. The fixture builds the definitions in
 * a graph block and overrides the factory slot, so starting an activity under test fills its
 * entries with scripted sub-activities. These log the calls that drive them and read their
 * completion from a map. Log and map belong to the fixture, so a test steers through the map and
 * the input variable and reads the outcome from the log. Start has to come before Advance, because
 * it makes the entries that Stop later empties. The last test needs no fixture and checks
 * factories and record rules.
 */
#include "engine/motiongraph/joystick_activities.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"

namespace {

// A sub-activity that logs what it is asked and is complete when the test
// says so (by display name).
class ScriptedActivity : public MotionGraphActivity {
 public:
  ScriptedActivity(const ActivityDefinition* definition, std::vector<std::string>* log,
                   const std::map<std::string, bool>* complete)
      : MotionGraphActivity(definition), log_(log), complete_(complete) {}
  void Start(const MotionGraphStartContext&, MotionGraphDecisionFrame&) override { Note("start"); }
  void DecideUpdate(MotionGraphVariableWriter*, float, MotionGraphDecisionFrame&) override { Note("decide"); }
  void ApplyUpdate(MotionGraphVariableWriter*, float, MotionGraphDecisionFrame&) override { Note("apply"); }
  void ApplyWeight(DataStreamHub*, float factor, omAnimNode**) override {
    // Weights are logged as whole percentages. Adding 0.5 before the cast rounds to nearest, so
    // 0.25 gives 25.5 and is logged as 25, and a small float error just below a whole number does
    // not lose a percent.
    Note("weight " + std::to_string(static_cast<int>(factor * 100.0f + 0.5f)));
  }
  void Advance(float, MotionGraphDecisionFrame&, float weight) override {
    Note("advance " + std::to_string(static_cast<int>(weight * 100.0f + 0.5f)));
  }
  void Stop(MotionGraphActivityHost*) override { Note("stop"); }
  bool IsComplete() const override {
    // The map is looked up on each call through a pointer, so a change made by the test between
    // two updates counts at the next one. A name that is not in the map is not complete.
    auto found = complete_->find(Name());
    return found != complete_->end() && found->second;
  }
  oStringA Describe() const override { return oStringA(Name().c_str()); }
  uint32_t GetTypeId() const override { return 0x53637241u; }
  std::string Name() const { return ActivityDisplayName(definition_); }

 private:
  // The entry is the call, a space and the display name, such as "advance 50 press". The tests
  // compare whole strings, so a change of this format breaks their expected lists.
  void Note(const std::string& what) { log_->push_back(what + " " + Name()); }
  std::vector<std::string>* log_;
  const std::map<std::string, bool>* complete_;
};

// Makes the scripted sub-activities and passes each the log and map of the fixture, which have to
// outlive them. The caller gets a raw pointer to a new object.
class ScriptedCreator : public ActivityCreator {
 public:
  ScriptedCreator(std::vector<std::string>* log, const std::map<std::string, bool>* complete)
      : log_(log), complete_(complete) {}
  MotionGraphActivity* CreateActivity(const ActivityDefinition* definition) override {
    // A null definition gives no activity and leaves made unchanged, so made counts only real
    // sub-activities.
    if (definition == nullptr) return nullptr;
    ++made;
    return new ScriptedActivity(definition, log_, complete_);
  }
  int made = 0;

 private:
  std::vector<std::string>* log_;
  const std::map<std::string, bool>* complete_;
};

// Counts rebuild requests, which lets a test see that a switch of sub-activity asked its host for
// one.
class CountingHost : public MotionGraphActivityHost {
 public:
  void RequestRebuild() override { ++rebuilds; }
  int rebuilds = 0;
};

class JoystickActivityTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    block = std::make_unique<GraphBlock>(4096);
    set.AddStandardVariables();
    // The input of the activities under test. Its range of -10 to 10 admits the negative values in
    // the button sequences, and it starts at 0, which counts as not pressed.
    set.AddVariable(oStringA("Button"), kMotionGraphFloat, MotionGraphFloatWord(-10), MotionGraphFloatWord(10),
                    MotionGraphFloatWord(0));
    // The store is built from the set, so the variables are added first.
    store = std::make_unique<MotionGraphVariableStore>(&set);
    frame.store = store.get();
    // From here on, sub-activities requested through the context's factory come from creator.
    factory.override_ = &creator;
    context.factory = &factory;
    context.host = &host;
  }
  void TearDown() override {
    // Released in the opposite order to SetUp, with the base fixture last.
    store.reset();
    block.reset();
    ArenaTest::TearDown();
  }
  // A definition of a sub-activity named name.
  Ptr32<const ActivityDefinition> Sub(const char* name) {
    const uint32_t definition = block->New<ActivityDefinition>();
    block->At<ActivityDefinition>(definition)->displayName = Slot<const char>(block->Text(name));
    return Slot<const ActivityDefinition>(definition);
  }
  // Puts an activity's own record behind a definition that carries its type name. The record is
  // passed as its offset in the block, and the result is a plain pointer that stays usable only
  // while the block lives, that is until TearDown.
  const ActivityDefinition* Wrap(const char* type, uint32_t record) {
    const uint32_t definition = block->New<ActivityDefinition>();
    auto* d = block->At<ActivityDefinition>(definition);
    d->typeName = Slot<const char>(block->Text(type));
    d->typeRecord = Slot<const uint8_t>(record);
    return block->At<const ActivityDefinition>(definition);
  }
  const ActivityDefinition* Button() {
    const uint32_t record = block->New<JoystickButtonActivityData>();
    // The sub-definitions and the input name are allocated before r is taken, so no allocation
    // happens while the record is being filled through a pointer.
    const auto press = Sub("press"), hold = Sub("hold"), release = Sub("release");
    const uint32_t input = block->Text("Button");
    auto* r = block->At<JoystickButtonActivityData>(record);
    r->press = press;
    r->hold = hold;
    r->release = release;
    r->input = Slot<const char>(input);
    return Wrap("JoystickButtonActivity", record);
  }
  const ActivityDefinition* Hat(float fadeTime) {
    const uint32_t record = block->New<JoystickHatActivityData>();
    const auto enter = Sub("enter"), overlay = Sub("overlay"), hold = Sub("hold"), exit = Sub("exit");
    const uint32_t input = block->Text("Button");
    auto* r = block->At<JoystickHatActivityData>(record);
    r->enter = enter;
    r->overlay = overlay;
    r->hold = hold;
    r->exit = exit;
    r->input = Slot<const char>(input);
    r->fadeTime = fadeTime;
    return Wrap("JoystickHatActivity", record);
  }
  // Writes the variable "Button" whatever input name the activity's record holds. The missing
  // input test relies on this.
  void Set(float v) { store->SetFloat(store->Find("Button"), v); }
  std::string CurrentName(const JoystickActivity& activity) const {
    // A negative index means that nothing is playing and must not reach Entries.
    if (activity.Current() < 0) return "none";
    // The cast holds only for entries made by creator. Entries that hold the placeholder activity
    // must not be named this way.
    return static_cast<const ScriptedActivity*>(activity.Entries()[static_cast<uint32_t>(activity.Current())].activity)
        ->Name();
  }

  std::unique_ptr<GraphBlock> block;
  MotionGraphVariableSet set;
  std::unique_ptr<MotionGraphVariableStore> store;
  MotionGraphDecisionFrame frame;
  std::vector<std::string> log;
  std::map<std::string, bool> complete;
  ScriptedCreator creator{&log, &complete};
  ActivityFactorySlot factory;
  CountingHost host;
  MotionGraphStartContext context;
};

// One update: the input's value, which sub-activities report complete
// before it, and the phase and playing sub-activity after it.
struct JoystickStep {
  // Phases in the table are plain numbers: 0 idle, 1 entering, 2 holding, 3 releasing.
  float value;
  std::vector<std::string> complete;
  int32_t phase;
  const char* current;
};

struct JoystickSequence {
  const char* what;
  std::vector<JoystickStep> steps;
};

// Entering needs a value above 0, but once holding only a return to 0 leads to the release, which
// is why -1 does not press and yet keeps a hold going. Press always runs to its end: in the first
// sequence the value is back at 0 on the second update, but phase 1 stays until press is complete
// and then goes straight to 3.
TEST_F(JoystickActivityTest, AButtonPlaysPressThenHoldOrReleaseAndReturnsToIdle) {
  const JoystickSequence sequences[] = {
      {"one frame at 1: press to its end, then release, never hold",
       {{1.0f, {}, 1, "press"},
        {0.0f, {}, 1, "press"},
        {0.0f, {"press"}, 3, "release"},
        {0.0f, {}, 3, "release"},
        {0.0f, {"release"}, 0, "none"},
        {0.0f, {}, 0, "none"}}},
      {"held at 0.5: press, then hold for good; -1 keeps holding",
       {{0.5f, {}, 1, "press"},
        {0.5f, {"press"}, 2, "hold"},
        {0.5f, {"hold"}, 2, "hold"},
        {-1.0f, {}, 2, "hold"},
        {0.0f, {}, 3, "release"},
        {0.0f, {"release"}, 0, "none"}}},
      {"a negative value never presses", {{-1.0f, {}, 0, "none"}, {0.0f, {}, 0, "none"}}},
  };
  for (const JoystickSequence& sequence : sequences) {
    SCOPED_TRACE(sequence.what);
    JoystickButtonActivity button(Button());
    // The store is shared by the sequences, so the input is put back to 0 before each start.
    Set(0.0f);
    button.Start(context, frame);
    ASSERT_EQ(button.Entries().Count(), 3u);
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const JoystickStep& step = sequence.steps[i];
      // Completion lasts for one step only. In the second sequence press is complete in step 1 and
      // no longer in step 2.
      complete.clear();
      for (const std::string& name : step.complete) complete[name] = true;
      Set(step.value);
      button.Advance(0.1f, frame, 1.0f);
      EXPECT_EQ(button.GetPhase(), step.phase);
      EXPECT_EQ(CurrentName(button), step.current);
    }
    button.Stop(&host);
  }
}

// Apply reaches the entries in the order press, release, hold, including the two that never
// started. Advance, decide, weight and stop reach press alone. The complete map stays empty, so
// press is still playing at the end.
TEST_F(JoystickActivityTest, OnlyTheActiveEntriesAreAdvancedDecidedAndWeightedButEveryEntryIsApplied) {
  JoystickButtonActivity button(Button());
  button.Start(context, frame);
  EXPECT_TRUE(log.empty());  // the sub-activities are made, none started
  Set(1.0f);
  button.Advance(0.1f, frame, 0.5f);  // press starts; nothing was active yet
  EXPECT_EQ(host.rebuilds, 1);        // the switch reset the playback context
  log.clear();
  button.Advance(0.1f, frame, 0.5f);
  button.DecideUpdate(store.get(), 0.1f, frame);
  button.ApplyUpdate(store.get(), 0.1f, frame);
  button.ApplyWeight(nullptr, 0.25f, nullptr);
  const std::vector<std::string> expected = {"advance 50 press", "decide press", "apply press",
                                             "apply release",    "apply hold",   "weight 25 press"};
  EXPECT_EQ(log, expected);
  log.clear();
  button.Stop(&host);
  EXPECT_EQ(log, std::vector<std::string>{"stop press"});
}

// Fade 0.5 s in updates of 0.1 s: 0.2 a step while held, back down after
// the value drops; fade 0 jumps at once.
TEST_F(JoystickActivityTest, AHatFadesItsOverlayInWhileHeldAndOutWhileReleased) {
  struct Case {
    float fade;
    // Expected overlay weight after each update. The last value is repeated to show that the
    // weight stops at 1 or 0 instead of running past it.
    std::vector<float> holding;
    std::vector<float> releasing;
  };
  const Case cases[] = {
      {0.5f, {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f}, {0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f}},
      {0.0f, {1.0f, 1.0f}, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fade);
    JoystickHatActivity hat(Hat(c.fade));
    // Both are shared by the cases. Old log lines would spoil the comparison after Start, and an
    // "exit" still marked complete would end the next release on its first update.
    log.clear();
    complete.clear();
    hat.Start(context, frame);
    // The overlay runs from the start, at weight 0.
    EXPECT_EQ(log, std::vector<std::string>{"start overlay"});
    EXPECT_EQ(hat.OverlayWeight(), 0.0f);
    Set(1.0f);
    hat.Advance(0.1f, frame, 1.0f);
    EXPECT_EQ(hat.GetPhase(), JoystickActivity::kEntering);
    complete["enter"] = true;
    // This update only switches from enter to hold. The overlay weight starts to rise with the
    // next one, so the first expected value is 0.2 and not 0.4.
    hat.Advance(0.1f, frame, 1.0f);
    EXPECT_EQ(hat.GetPhase(), JoystickActivity::kHolding);
    EXPECT_EQ(CurrentName(hat), "hold");
    for (float expected : c.holding) {
      log.clear();
      hat.Advance(0.1f, frame, 0.5f);
      EXPECT_NEAR(hat.OverlayWeight(), expected, 1e-5f);
      // Advanced once at the old weight with the others, then at the new one.
      ASSERT_EQ(log.size(), 3u);
      // The overlay is advanced at its own weight times the weight passed in, which is 0.5 here.
      // An overlay weight of 0.2 gives 0.1 and is logged as 10, hence the factor 50.
      EXPECT_EQ(log[2], "advance " + std::to_string(static_cast<int>(expected * 50.0f + 0.5f)) + " overlay");
    }
    Set(0.0f);
    hat.Advance(0.1f, frame, 1.0f);  // holding: one more step up (or at 1), then the exit
    EXPECT_EQ(hat.GetPhase(), JoystickActivity::kReleasing);
    EXPECT_EQ(CurrentName(hat), "exit");
    // The exit is not marked complete yet, so the fade can be followed down to 0 while the phase
    // stays at releasing.
    for (float expected : c.releasing) {
      hat.Advance(0.1f, frame, 1.0f);
      EXPECT_NEAR(hat.OverlayWeight(), expected, 1e-5f);
    }
    complete["exit"] = true;
    hat.Advance(0.1f, frame, 1.0f);
    EXPECT_EQ(hat.GetPhase(), JoystickActivity::kIdle);
    EXPECT_EQ(CurrentName(hat), "none");
    EXPECT_EQ(hat.OverlayWeight(), 0.0f);
    hat.Stop(&host);
  }
}

// Start, not Stop, puts the phase back to idle, so a stopped activity still reports its last
// phase. Each Start makes all three sub-activities anew, which takes the count from 3 to 6.
TEST_F(JoystickActivityTest, ARestartBeginsInIdleWithNewSubActivities) {
  JoystickButtonActivity button(Button());
  button.Start(context, frame);
  Set(1.0f);
  button.Advance(0.1f, frame, 1.0f);
  ASSERT_EQ(button.GetPhase(), JoystickActivity::kEntering);
  button.Stop(&host);
  EXPECT_EQ(button.GetPhase(), JoystickActivity::kEntering);  // Stop leaves the phase
  EXPECT_TRUE(button.Entries().IsEmpty());
  EXPECT_EQ(creator.made, 3);

  Set(0.0f);
  button.Start(context, frame);
  EXPECT_EQ(button.GetPhase(), JoystickActivity::kIdle);
  EXPECT_EQ(creator.made, 6);
  EXPECT_EQ(button.Current(), -1);
  button.Stop(&host);
}

// The record leaves press, hold and release unset. The entries are there all the same and hold a
// placeholder, so code that walks them need not expect null.
TEST_F(JoystickActivityTest, NamesTheGraphDoesNotDefineRunAsThePlaceholderAndAMissingInputReadsZero) {
  const uint32_t record = block->New<JoystickButtonActivityData>();
  block->At<JoystickButtonActivityData>(record)->input = Slot<const char>(block->Text("Missing"));
  JoystickButtonActivity button(Wrap("JoystickButtonActivity", record));
  button.Start(context, frame);
  ASSERT_EQ(button.Entries().Count(), 3u);
  ASSERT_NE(button.Entries()[0].activity, nullptr);
  EXPECT_EQ(button.Entries()[0].activity->GetTypeId(), TestActivity::kTypeId);
  Set(1.0f);  // an input the store lacks reads 0
  button.Advance(0.1f, frame, 1.0f);
  EXPECT_EQ(button.GetPhase(), JoystickActivity::kIdle);
  button.Stop(&host);
}

TEST(JoystickActivityTypes, TheComponentRegistryHasTheStandardTypesThenTheJoystickTypes) {
  ActivityFactoryRegistry registry;
  RegisterMotionGraphComponentActivities(registry);
  const char* standard[] = {"AnimationActivity",
                            "GroupedActivityActivity",
                            "TriggeredActivityActivity",
                            "SelectActivityActivity",
                            "SetVisValuesActivity",
                            "SynchronisedAnimationActivity",
                            "VariableBlendedAnimationActivity",
                            "DataStreamProducerActivity",
                            "SelectAnimationActivity",
                            "RandomAnimationActivity"};
  for (const char* name : standard) EXPECT_NE(registry.Find(name), nullptr) << name;
  // The record sizes follow from the fields: four 32-bit slots make 16 bytes for the button, and
  // five slots and a float make 24 for the hat.
  struct Case {
    const char* name;
    uint32_t typeId;
    uint32_t recordSize;
  };
  const Case cases[] = {{"JoystickButtonActivity", JoystickButtonActivity::kTypeId, 16},
                        {"JoystickHatActivity", JoystickHatActivity::kTypeId, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionGraphActivityFactory* factory = registry.Find(c.name);
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ(factory->DefaultTransition().Text(), "CrossFade");
    EXPECT_FALSE(factory->CanSmooth(nullptr, nullptr));
    EXPECT_TRUE(factory->CanContinue(nullptr));
    // Create also works without a definition, and the caller owns the result. With no definition
    // to take a name from, the description is empty.
    std::unique_ptr<MotionGraphActivity> made(factory->Create(nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeId(), c.typeId);
    EXPECT_TRUE(made->Describe().IsEmpty());
    const MotionGraphRecordRule rule = MotionGraphComponentRecordRule(c.name);
    EXPECT_EQ(rule.size, c.recordSize);
    EXPECT_TRUE(rule.needed);
  }
  // A type that is not a joystick type gets the same record size as from the standard rule.
  EXPECT_EQ(MotionGraphComponentRecordRule("AnimationActivity").size,
            StandardActivityRecordRule("AnimationActivity").size);
}

}  // namespace
