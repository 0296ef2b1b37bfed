// The ship voice: the queue (priorities and delays, replacement, expiry,
// interrupts and cancels), suppression, force and enable words, the ship
// audio's callouts, registration at activation and release at
// deactivation; each built-in trigger rule on its own example; and the
// alert reporter's growing waits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "game/audio/audio_module.h"
#include "game/audio/audio_object.h"
#include "game/audio/audio_settings_component.h"
#include "game/audio/ship_voice_component.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_module.h"
#include "src/core/platform/time.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/audio/ship_voice_data.h"
#include "tests/game/hud/cargo_hold_fake.h"

namespace {

using namespace ship_voice_test;
using audio_test::H;

// --- Fakes of the ship's services -----------------------------------------------------------------

class FakeModule final : public IModule {
 public:
  ItemHandle GetItem() const override { return ItemHandle(); }
  bool IsItemDataReady() const override { return ready; }
  // Set to false to hold the component back in readiness phase 2.
  bool ready = true;
};

// One damage fraction drives both getters, so they cannot disagree: damage 0.95 is health 0.05. In
// the pair the damage is the second value and the first stays 0.
class FakeHealth final : public IHealth {
 public:
  float GetHealthFraction() const override { return 1.0f - damage; }
  HealthPair GetDamageFraction() const override { return {0.0f, damage}; }
  float damage = 0.0f;
};

// With a capacity of 1 the heat and the heat level are the same number, so a test sets one field
// and both getters agree.
class FakeHeat final : public ShipHeatState {
 public:
  float GetHeat() const override { return level; }
  float GetHeatLevel() const override { return level; }
  float GetHeatCapacity() const override { return 1.0f; }
  float level = 0.0f;
};

// With a capacity of 1 the fill serves as the amount and as the main tank's fraction.
class FakeFuel final : public IFuelManager {
 public:
  float FuelAmount() const override { return fill; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 1.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  GameObjectHandle GetFuelTank() const override { return tank; }
  float GetMainTankFraction() const override { return fill; }
  float fill = 0.5f;
  // No test assigns it, so GetFuelTank answers with a default-constructed handle.
  GameObjectHandle tank;
};

class FakeCargo final : public hud_test::CargoHoldFake {
 public:
  float GetCapacityValue() const override { return value; }
  float value = 0.0f;
};

// Stands on both sides of the ship audio: it keeps the listener the voice attaches, through which
// a test sends callouts, and it records the alerts the reporter raises as 0, 1 and 2 in the order
// of the three report methods.
class FakeShipAudio final : public IShipAudio {
 public:
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void SetListener(IShipAudioListener* l) override { listener = l; }
  void ClearListener(uint32_t) override { listener = nullptr; }
  void ReportCallout18() override { alerts.push_back(0); }
  void ReportCallout19() override { alerts.push_back(1); }
  void ReportCallout20() override { alerts.push_back(2); }
  IShipAudioListener* listener = nullptr;
  std::vector<int> alerts;
};

class FakeSettings final : public IAudioSettings {
 public:
  bool IsReady() const override { return true; }
  void GetCustom(AudioSettingsValues& values) override {
    values = AudioSettingsValues();
    // The reset comes first and the words are set after it, so each callout is enabled and silence
    // in a test has some other cause than the settings.
    for (uint32_t& w : values.calloutsEnabled) w = 1;
  }
  void SetCustom(const AudioSettingsValues&) override {}
  void ApplyCustom() override {}
  void Reload() override {}
  void ReloadAndApply() override {}
  void Save() override {}
  void AttachVoiceListener(IShipVoiceSettingsListener* l) override { listener = l; }
  // Answers with the listener attached before the call, whether or not it was the one named, and
  // clears it only when they match. A voice that detaches late cannot remove its successor.
  IShipVoiceSettingsListener* DetachVoiceListener(IShipVoiceSettingsListener* l) override {
    IShipVoiceSettingsListener* was = listener;
    if (listener == l) listener = nullptr;
    return was;
  }
  IShipVoiceSettingsListener* listener = nullptr;
};

// Whole seconds of a stepped performance counter.
int64_t gTicks = 0;
// The component takes its clock as a plain function, which cannot carry state, so the time lives
// in a global that the tests step.
int64_t SteppedClock() { return gTicks; }
// Divides by the length of one tick, so the tests need not know the counter's frequency. The cast
// drops any fraction of a tick.
int64_t TicksOf(double seconds) { return static_cast<int64_t>(seconds / static_cast<double>(TicksToSeconds(1))); }

// --- The component --------------------------------------------------------------------------------

class ShipVoiceComponentTest : public audio_test::AudioServiceTest {
 public:
  void SetUp() override {
    AudioServiceTest::SetUp();
    symbols_ = oSymbolTable::Acquire();
    // The arena must run before the block is made in it, and the audio module is registered before
    // the service starts. The services come last because they are registered as pointers to things
    // that must already exist.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(16384);
    layout_ = std::make_unique<VoiceLayout>(block_.get());
    RegisterAudioModule();
    StartAndActivate();
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
    services_.Register(InterfaceIdFor<IModule>(), static_cast<IModule*>(&module_));
    services_.Register(InterfaceIdFor<IShipAudio>(), static_cast<IShipAudio*>(&shipAudio_));
    services_.Register(InterfaceIdFor<IAudioSettings>(), static_cast<IAudioSettings*>(&settings_));
    voiceConditions_ = std::make_unique<VoiceConditions>();
    // The clock is a global and would keep the time of the test before, so each test sets it back
    // to the same 1000 s.
    gTicks = TicksOf(1000.0);
  }
  void TearDown() override {
    // The voice goes first because it was bound to the fakes, the condition context and the audio
    // service. The rest follows in reverse order of SetUp, with the base class last.
    voice_.reset();
    layout_.reset();
    block_.reset();
    UnregisterAudioModule();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
    AudioServiceTest::TearDown();
  }
  // A voice over the resource, through phase 2 and activation.
  void MakeVoice(const VoiceSpec& resource) {
    const uint32_t root = layout_->Build(resource);
    // The description holds 32-bit arena offsets and not pointers, so its names must be written
    // into the block as well.
    description_.objectName = Ptr32<const char>::FromOffset(layout_->Text("Voice"));
    description_.voice = Ptr32<const char>::FromOffset(layout_->Text("StandInVoice"));
    // On a repeated call the new voice is constructed first and the assignment then destroys the
    // old one. The new one binds and activates after that, so nothing the old one does on its way
    // out can undo the new one's registrations.
    voice_ = std::make_unique<ShipVoiceComponent>(nullptr, &description_);
    voice_->SetDataBytes(sizeof(description_));
    // The condition manager comes from a registry of its own and the other services from a second
    // bind, so the component has to keep what the first call gave it. Phase 2 below succeeds only
    // with both.
    ServiceRegistry finder;
    finder.Register(InterfaceIdFor<IAudioConditionManager>(),
                    static_cast<IAudioConditionManager*>(voiceConditions_.get()));
    voice_->BindServices(finder);
    voice_->BindServices(services_);
    voice_->SetClock(SteppedClock);
    ReadinessReporter reporter(true);
    ASSERT_TRUE(voice_->ReadinessPhase2(reporter)) << reporter.Text().Text();
    // The resource comes before activation, so the words are there when the voice starts to run.
    voice_->OnResourceLoaded(AudioShipVoiceType(), RootAt(root));
    voice_->OnActivated();
  }
  // The events posted on the voice's object during `frames` frames of dt.
  std::vector<std::string> Run(int frames, float dt, const std::vector<const char*>& known) {
    // Each entry is the frame index and the event, such as "4:c" for event c posted in the fifth
    // frame. The events to look for are passed in because the log holds hashes, not names; a post
    // that is not in `known` is not reported.
    std::vector<std::string> heard;
    for (int i = 0; i < frames; ++i) {
      // A new mark in each frame limits the search to the lines of that frame, so a post is not
      // counted again in later ones.
      ssnd::log::Mark("frame");
      // The clock moves by the same dt that Update receives, and before it, so times read from the
      // clock and times summed from dt agree.
      gTicks += TicksOf(dt);
      voice_->Update(dt);
      for (const std::string& line : ssnd::log::LinesSince("frame")) {
        for (const char* event : known) {
          // The space at the end closes the object id. Without it a prefix for id 1 would also
          // match a line for id 12.
          const std::string post = audio_test::Line("PostEvent", {H(event), voice_->Object()->EngineId()}) + " ";
          if (line.rfind(post, 0) == 0) heard.push_back(std::to_string(i) + ":" + event);
        }
      }
    }
    return heard;
  }
  // Asks without a trigger, so no enable word applies. The name must be a simple callout of the
  // current resource: the lookup's result is passed on unchecked.
  void Say(const char* callout, bool force = false) {
    voice_->PlayCallout(nullptr, voice_->Catalogue().FindSimpleCallout(callout), force);
  }

  oSymbolTable* symbols_ = nullptr;
  std::unique_ptr<ArenaDataBlock> block_;
  std::unique_ptr<VoiceLayout> layout_;
  std::unique_ptr<VoiceConditions> voiceConditions_;
  FakeModule module_;
  FakeShipAudio shipAudio_;
  FakeSettings settings_;
  ShipVoiceDescription description_{};
  std::unique_ptr<ShipVoiceComponent> voice_;
};

// The values of a line are its list, delay, priority, expiry in seconds, whether it persists, the
// lists that interrupt it and the lists it cancels. Each list has a single entry, so the weighted
// pick cannot vary and a posted event tells which list spoke.
VoiceSpec ThreeLines() {
  VoiceSpec v;
  v.lists = {{"A", {{1.0f, "a"}}}, {"B", {{1.0f, "b"}}}, {"C", {{1.0f, "c"}}}, {"D", {{1.0f, "d"}}}};
  v.callouts = {{"Three", {{"A", 0.25f, 1.0f}, {"B", 0.0f, 3.0f}, {"C", 0.125f, 2.0f}}},
                {"JustA", {{"A", 0.0f, 1.0f}}},
                {"JustD", {{"D", 0.0f, 0.5f}}},
                {"Short", {{"B", 0.0f, 1.0f, 1.0f}}},
                {"Lasting", {{"C", 0.0f, 0.0f, 1.0f, true}}},
                {"Interrupts", {{"D", 0.0f, 5.0f, 100.0f, false, {}, {"A"}}}},
                {"Interruptible", {{"B", 0.0f, 1.0f, 100.0f, false, {"C"}}}}};
  return v;
}

TEST_F(ShipVoiceComponentTest, LinesPlayOneAfterAnotherByPriorityEachAfterItsDelay) {
  MakeVoice(ThreeLines());
  Say("Three");
  EXPECT_EQ(voice_->Queue().size(), 3u);
  // Frame 0 takes B (no delay, posted at frame 1), frame 2 takes C (1/8 s
  // at 1/16 s a frame: posted at frame 4), frame 5 takes A (posted at 9).
  const auto heard = Run(12, 0.0625f, {"a", "b", "c"});
  // The frame time of 1/16 s and the delays of 1/8 s and 1/4 s are exact binary fractions. Their
  // sums carry no rounding error, so the frame numbers can be compared exactly.
  EXPECT_EQ(heard, (std::vector<std::string>{"1:b", "4:c", "9:a"}));
  EXPECT_TRUE(voice_->Queue().empty());
}

TEST_F(ShipVoiceComponentTest, RequestsReplaceInterruptAndCancelWaitingOnes) {
  MakeVoice(ThreeLines());
  // No frame runs between the requests, so the queue shows the effect of the requests alone. In
  // "cancels" a single "d" is left because Interrupts speaks from list D itself: it replaces the
  // waiting JustD as well as cancelling A.
  const struct {
    const char* what;
    std::vector<const char*> said;
    std::vector<const char*> queue;  // first line of each request's callout, in queue order
  } cases[] = {
      // A newer request for the same list replaces the older and goes last.
      {"same list", {"JustA", "JustD", "JustA"}, {"d", "a"}},
      // Interrupts cancels the waiting A.
      {"cancels", {"JustA", "JustD", "Interrupts"}, {"d"}},
      // Interruptible (B) is interrupted by C's list.
      {"interrupted by", {"Interruptible", "JustD", "Lasting"}, {"d", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new voice starts each case with an empty queue.
    MakeVoice(ThreeLines());
    for (const char* name : c.said) Say(name);
    std::vector<std::string> queue;
    for (const VoiceRequest& r : voice_->Queue()) queue.push_back(r.line->list->entries[0].event.Text());
    std::vector<std::string> expected(c.queue.begin(), c.queue.end());
    EXPECT_EQ(queue, expected);
  }
}

TEST_F(ShipVoiceComponentTest, WaitingLinesExpireWhileAnotherPlaysUnlessPersistent) {
  MakeVoice(ThreeLines());
  // A sound that plays until stopped holds the voice.
  ASSERT_NE(voice_->Object()->PostEvent("loop_play"), 0u);
  Say("Short");
  Say("Lasting");
  // Ten frames of 0.5 s make 5 s, well past the 1 s expiry of both lines. Only the persistent flag
  // of Lasting keeps it waiting.
  EXPECT_TRUE(Run(10, 0.5f, {"b", "c"}).empty());
  voice_->Object()->StopAll();
  // The stop takes effect when the audio service runs its frames, so a few are run here, with a
  // limit so that a sound that does not end fails the test and does not hang it.
  for (int i = 0; i < 10 && voice_->Object()->IsPlaying(); ++i) Frame();
  ASSERT_FALSE(voice_->Object()->IsPlaying());
  // Short (expiry 1 s) went unheard; Lasting waited.
  EXPECT_EQ(Run(3, 0.05f, {"b", "c"}), (std::vector<std::string>{"1:c"}));
}

// Carries an enable word to PlayCallout and does nothing else. Its Check is empty because these
// tests ask for the callout themselves.
class StubTrigger final : public CalloutTrigger {
 public:
  explicit StubTrigger(const uint32_t* enable) : CalloutTrigger(nullptr, nullptr, enable) {}
  void Check(const CalloutContext&) override {}
};

TEST_F(ShipVoiceComponentTest, SuppressionDropsAtOnceForceSpeaksAndAnEnableWordOfZeroSilencesBoth) {
  // Reasons 1 and 2 drop a request, while 0 and 3 let it through. Force passes a suppression but
  // not an enable word of 0, so the two gates are independent and the enable word is the stronger.
  const struct {
    const char* what;
    int32_t suppress;
    bool force;
    uint32_t enable;
    size_t queued;
  } cases[] = {
      {"free", 0, false, 1, 1},
      {"reason 1", 1, false, 1, 0},
      {"reason 2", 2, false, 1, 0},
      {"reason 3 changes nothing", 3, false, 1, 1},
      {"forced through reason 1", 1, true, 1, 1},
      {"switched off, forced", 0, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeVoice(ThreeLines());
    voice_->SuppressVoice(c.suppress);
    // The trigger gets the address of the word and not its value, so the word must outlive the
    // trigger. Here it lies in the case table.
    StubTrigger trigger(&c.enable);
    voice_->PlayCallout(&trigger, voice_->Catalogue().FindSimpleCallout("JustA"), c.force);
    EXPECT_EQ(voice_->Queue().size(), c.queued);
    // Dropped, not delayed: resuming brings nothing back.
    voice_->ResumeVoice(c.suppress);
    EXPECT_EQ(voice_->Queue().size(), c.queued);
  }
  // A trigger without an enable word is always enabled.
  voice_->PlayCallout(nullptr, voice_->Catalogue().FindSimpleCallout("JustD"), false);
  // The last case left the queue empty, so anything in it now comes from this request.
  EXPECT_FALSE(voice_->Queue().empty());
}

TEST_F(ShipVoiceComponentTest, TheShipAudiosCalloutsSetFlagsSuppressAndResume) {
  MakeVoice(ThreeLines());
  // The cast matters: the listener is a base of the component and may lie at another address than
  // the component itself, so the same base pointers are compared.
  ASSERT_EQ(shipAudio_.listener, static_cast<IShipAudioListener*>(voice_.get()));
  ASSERT_EQ(settings_.listener, static_cast<IShipVoiceSettingsListener*>(voice_.get()));
  // The first argument is the callout's code. After these five, the three flags checked below are
  // up and kDocked is still clear.
  shipAudio_.listener->Callout(1, 0);
  shipAudio_.listener->Callout(14, 0);
  shipAudio_.listener->Callout(29, 0);
  shipAudio_.listener->Callout(0, 0);
  shipAudio_.listener->Callout(32, 0);
  EXPECT_TRUE(voice_->IsFlagSet(ShipVoiceNotice::kDockingGranted));
  EXPECT_TRUE(voice_->IsFlagSet(ShipVoiceNotice::kUnderAttack));
  EXPECT_TRUE(voice_->IsFlagSet(ShipVoiceNotice::kCannotComply));
  EXPECT_FALSE(voice_->IsFlagSet(ShipVoiceNotice::kDocked));
  // For codes 30 and 31 the second argument is the suppression reason: 30 suppresses for reason 2
  // and 31 lifts the same reason again.
  shipAudio_.listener->Callout(30, 2);
  EXPECT_TRUE(voice_->IsSuppressed(2));
  shipAudio_.listener->Callout(31, 2);
  EXPECT_FALSE(voice_->IsSuppressed(2));
  voice_->ReportDriveDenied();
  voice_->RaiseBigShipArrivalCallout();
  EXPECT_TRUE(voice_->IsFlagSet(ShipVoiceNotice::kCapitalShip1));

  // Deactivation lets go of both, so neither calls a voice that went.
  voice_->OnDeactivated();
  EXPECT_EQ(shipAudio_.listener, nullptr);
  EXPECT_EQ(settings_.listener, nullptr);
  EXPECT_FALSE(voice_->InUpdateList());
  EXPECT_EQ(voice_->SimpleTriggerCount(), 0u);
}

// The frame list runs the active voice every frame: a line asked for is
// taken in one frame and posted in the next, and the voice stays listed.
TEST_F(ShipVoiceComponentTest, TheFrameListRunsTheActiveVoiceFrameAfterFrame) {
  MakeVoice(ThreeLines());
  ASSERT_TRUE(voice_->InUpdateList());
  float dt = 0.1f;
  // This first frame runs with an empty queue. The request that follows is moved to the pending
  // event by the second run and posted by the third, so the steps can be told apart from outside.
  gFrameUpdateHub.Run(&dt);
  Say("JustA");
  gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(voice_->Queue().empty());
  EXPECT_STREQ(voice_->PendingEvent().Text(), "a");
  gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(voice_->PendingEvent().IsEmpty()) << "posted on the second frame";
  EXPECT_TRUE(voice_->InUpdateList());
}

TEST_F(ShipVoiceComponentTest, PhaseTwoWaitsForTheModuleAndTheConditionContext) {
  // Each case holds back one of the two things phase 2 waits for. The text in `wait` must appear
  // in the reporter's words, so a stalled load names what it waits for; null means phase 2 must
  // succeed.
  const struct {
    bool module, conditions;
    const char* wait;
  } cases[] = {{false, true, "IModule"}, {true, false, "IAudioConditionManager"}, {true, true, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait != nullptr ? c.wait : "ready");
    module_.ready = c.module;
    voiceConditions_->ready = c.conditions;
    ShipVoiceComponent voice(nullptr, &description_);
    ServiceRegistry finder;
    finder.Register(InterfaceIdFor<IAudioConditionManager>(),
                    static_cast<IAudioConditionManager*>(voiceConditions_.get()));
    voice.BindServices(finder);
    voice.BindServices(services_);
    ReadinessReporter reporter(true);
    EXPECT_EQ(voice.ReadinessPhase2(reporter), c.wait == nullptr);
    if (c.wait != nullptr) {
      EXPECT_NE(std::string(reporter.Text().Text()).find(c.wait), std::string::npos);
    }
  }
}

TEST_F(ShipVoiceComponentTest, ARefusedResourceLeavesTheVoiceWithoutWords) {
  VoiceSpec v = ThreeLines();
  const uint32_t root = layout_->Build(v);
  // The sound record points outside.
  Ptr32<uint32_t>::FromOffset(root).Get()[3] = 0x7FFFFFF0u;
  // This voice is bound to no services at all and its resource is refused, yet activation and
  // deactivation must both go through.
  ShipVoiceComponent voice(nullptr, &description_);
  voice.OnResourceLoaded(AudioShipVoiceType(), RootAt(root));
  voice.OnActivated();
  EXPECT_EQ(voice.Catalogue().SoundListCount(), 0u);
  voice.OnDeactivated();
}

// --- The triggers ---------------------------------------------------------------------------------

class RecordingVoice final : public IShipVoice {
 public:
  void ReportDriveDenied() override {}
  void PlayCallout(const CalloutTrigger*, const ShipVoiceSimpleCallout*, bool force) override {
    plays.push_back(force ? "forced" : "played");
  }
  void PlayThresholdCallout(const CalloutTrigger*, const VoiceLine*, float value, bool) override {
    // to_string rounds to six decimals and the cut keeps four characters, so 0.45f, stored
    // slightly below 0.45, still reads "value 0.45".
    plays.push_back("value " + std::to_string(value).substr(0, 4));
  }
  std::vector<std::string> plays;
};

class ShipVoiceTriggerTest : public testing::Test {
 public:
  void SetUp() override {
    symbols_ = oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(8192);
    // One shared byte for each notice. The triggers are given the same bytes, so a test can raise
    // a flag and see whether the rule took it down.
    for (uint32_t i = 0; i < kShipVoiceNotices; ++i) flags_.push_back(std::make_shared<uint8_t>(0));
    // Each enable word starts at 1, so a trigger that stays silent does so by its own rule.
    std::fill(enables_, enables_ + 42, 1u);
  }
  void TearDown() override {
    simple_.clear();
    threshold_.clear();
    block_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  // One binding slot bound to a simple callout (or a banded one).
  void Bind(uint32_t group, uint32_t slot) {
    // Each call builds a new trigger with fresh timers, but the flags, conditions and fakes keep
    // their values. A test that binds again has to reset whatever the next rule should not see.
    VoiceSpec v;
    v.lists = {{"Say", {{1.0f, "say"}}}};
    v.tables = {{"Bands", 0, {{0.25f, {"Low", {}}}, {0.5f, {"Mid", {}}}, {1.0f, {"High", {}}}}}};
    v.callouts = {{"Simple", {{"Say"}}}, {"Banded", {{"Bands"}}}};
    v.bindings = {{{group, slot}, "Simple"}};
    // These are the slots whose rules speak in bands. They need a threshold callout, so they are
    // bound to "Banded" and the others to "Simple".
    const bool banded =
        (group == 0 && (slot == 7 || slot == 8 || slot == 9 || slot == 12)) || (group == 1 && slot == 0);
    if (banded) v.bindings = {{{group, slot}, "Banded"}};
    // Only the layout object ends with this function. The records it wrote stay in block_, which
    // belongs to the fixture.
    VoiceLayout layout(block_.get());
    const ShipVoiceRoot* root = RootAt(layout.Build(v));
    catalogue_.Build(root);
    ShipVoiceServices services{&conditions_, &health_, &heat_, &fuel_, &cargo_, &params_};
    simple_.clear();
    threshold_.clear();
    BuildShipVoiceTriggers(catalogue_, Ptr32<const ShipVoiceBindingRecord>::FromOffset(root->bindings).Get(), services,
                           flags_, enables_, &simple_, &threshold_);
    // With one trigger in the two lists together, whatever a frame plays comes from the rule under
    // test. It also catches a slot bound to the wrong kind of callout.
    ASSERT_EQ(simple_.size() + threshold_.size(), 1u);
  }
  // One frame: the triggers' checks; answers what they played.
  std::vector<std::string> Frame(float dt) {
    // Cleared in each frame, so a step is compared with its own plays and not with those before
    // it.
    voice_.plays.clear();
    const CalloutContext context{dt, &voice_, &conditions_};
    for (const auto& t : simple_) t->Check(context);
    for (const auto& t : threshold_) t->Check(context);
    return voice_.plays;
  }
  void Set(ShipVoiceNotice notice) { *flags_[static_cast<uint32_t>(notice)] = 1; }
  bool IsSet(ShipVoiceNotice notice) const { return *flags_[static_cast<uint32_t>(notice)] != 0; }

  // A timeline: each step changes the world, runs one frame of dt and
  // expects what played.
  struct Step {
    // The seconds are counted from the step before, not from the start. A step without a change
    // runs the frame with the world as it was.
    float dt;
    std::function<void(ShipVoiceTriggerTest&)> change;
    std::vector<std::string> played;
  };
  void RunSteps(const std::vector<Step>& steps) {
    float t = 0.0f;
    for (const Step& s : steps) {
      t += s.dt;
      SCOPED_TRACE(testing::Message() << "t = " << t);
      // The change is made before the frame, so the rule sees it with the full dt of the same
      // step.
      if (s.change) s.change(*this);
      EXPECT_EQ(Frame(s.dt), s.played);
    }
  }

  oSymbolTable* symbols_ = nullptr;
  std::unique_ptr<ArenaDataBlock> block_;
  ShipVoiceCatalogue catalogue_;
  VoiceConditions conditions_;
  FakeHealth health_;
  FakeHeat heat_;
  FakeFuel fuel_;
  FakeCargo cargo_;
  GenericParamTable params_;
  RecordingVoice voice_;
  std::vector<ShipVoiceFlag> flags_;
  uint32_t enables_[42];
  CalloutTriggerList simple_;
  CalloutTriggerList threshold_;
};

const std::vector<std::string> kNone;
const std::vector<std::string> kPlayed{"played"};

TEST_F(ShipVoiceTriggerTest, ShieldsDownThenHitSpeaksOncePerLoss) {
  // Set before the trigger is built, so the first step below is a real loss of the shields and not
  // the state it started with.
  conditions_.holds["PlayerShieldOnline"] = true;
  Bind(0, 0);
  auto shield = [](bool on) {
    return [on](ShipVoiceTriggerTest& t) { t.conditions_.holds["PlayerShieldOnline"] = on; };
  };
  auto hit = [](bool on) {
    // The key is the condition's name together with its argument, here a window of 2.0 seconds,
    // and must be spelled just so to match.
    return [on](ShipVoiceTriggerTest& t) { t.conditions_.holds["PlayerShipHitByShot 2.0"] = on; };
  };
  // The loss alone is silent and the first hit after it speaks. The second hit is silent because
  // this loss has been spoken for. The hit condition still holds when the shields fall again, so
  // the second loss speaks in its first frame.
  RunSteps({{0.1f, shield(false), kNone},
            {0.1f, hit(true), kPlayed},
            {0.1f, hit(false), kNone},
            {0.1f, hit(true), kNone},
            {0.1f, shield(true), kNone},
            {0.1f, shield(false), kPlayed}});
}

TEST_F(ShipVoiceTriggerTest, UnderAttackWaitsThirtySecondsBetweenCallouts) {
  Bind(0, 1);
  auto attacked = [](ShipVoiceTriggerTest& t) { t.Set(ShipVoiceNotice::kUnderAttack); };
  // The call at 0 s starts the wait. The flag raised at 10 s is kept and not dropped: it is silent
  // at 29.5 s and speaks at 30 s without being raised again, and only then is it cleared.
  RunSteps({{0.0f, attacked, kPlayed}, {10.0f, attacked, kNone}, {19.5f, nullptr, kNone}, {0.5f, nullptr, kPlayed}});
  EXPECT_FALSE(IsSet(ShipVoiceNotice::kUnderAttack));
}

TEST_F(ShipVoiceTriggerTest, FlagRulesPlayClearThrottleAndGuard) {
  // The steps of "cannot comply" add up to 4, 4.75 and 5 s, exact in binary, so the last lands
  // right on the 5 s limit and speaks. "forced" in the jump case means the rule asks with force,
  // which also passes a suppressed voice. The jump's second frame is silent because the first one
  // used up the flag.
  const struct {
    const char* what;
    uint32_t group, slot;
    ShipVoiceNotice notice;
    std::vector<Step> steps;
  } cases[] = {
      {"cannot comply twice within 5 s",
       6,
       7,
       ShipVoiceNotice::kCannotComply,
       {{0.0f, [](ShipVoiceTriggerTest& t) { t.Set(ShipVoiceNotice::kCannotComply); }, kPlayed},
        {4.0f, [](ShipVoiceTriggerTest& t) { t.Set(ShipVoiceNotice::kCannotComply); }, kNone},
        {0.75f, [](ShipVoiceTriggerTest& t) { t.Set(ShipVoiceNotice::kCannotComply); }, kNone},
        {0.25f, [](ShipVoiceTriggerTest& t) { t.Set(ShipVoiceNotice::kCannotComply); }, kPlayed}}},
      {"gear not deployed, while deploying",
       3,
       2,
       ShipVoiceNotice::kLandingGearNotDeployed,
       {{0.1f,
         [](ShipVoiceTriggerTest& t) {
           t.conditions_.holds["PlayerLandingGearDeploying"] = true;
           t.Set(ShipVoiceNotice::kLandingGearNotDeployed);
         },
         kNone},
        {0.1f,
         [](ShipVoiceTriggerTest& t) {
           t.conditions_.holds["PlayerLandingGearDeploying"] = false;
           t.Set(ShipVoiceNotice::kLandingGearNotDeployed);
         },
         kPlayed}}},
      {"hyperspace jump forced",
       6,
       4,
       ShipVoiceNotice::kHyperspaceJumpInitiated,
       {{0.1f, [](ShipVoiceTriggerTest& t) { t.Set(ShipVoiceNotice::kHyperspaceJumpInitiated); }, {"forced"}},
        {0.1f, nullptr, kNone}}},
      {"capital ship 4",
       7,
       3,
       ShipVoiceNotice::kCapitalShip4,
       {{0.1f, [](ShipVoiceTriggerTest& t) { t.Set(ShipVoiceNotice::kCapitalShip4); }, kPlayed}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bind(c.group, c.slot);
    RunSteps(c.steps);
    // Holds after the silent steps too: whichever way a case ends, its notice must not be left to
    // speak later.
    EXPECT_FALSE(IsSet(c.notice));
  }
}

TEST_F(ShipVoiceTriggerTest, EdgeRulesKeepTheirGraceAndTransitionGates) {
  // Sets the state and the transition in one step, since the rule looks at both on the same edge.
  // Without a second argument no transition is under way.
  auto assist = [](bool on, int32_t transition = 0) {
    return [on, transition](ShipVoiceTriggerTest& t) {
      t.conditions_.holds["PlayerFlightAssistState"] = on;
      t.conditions_.transition = transition;
    };
  };
  auto rotation = [](bool on) {
    return [on](ShipVoiceTriggerTest& t) { t.conditions_.holds["PlayerRotationalCorrectionState"] = on; };
  };
  auto gear = [](bool on) {
    return [on](ShipVoiceTriggerTest& t) { t.conditions_.holds["PlayerLandingGearDeployed"] = on; };
  };
  // In the flight assist case the state goes off at 1 s, inside the grace, and at 3.5 s, during a
  // transition. The transition is over at 4 s, but the edge has passed and stays silent; the one
  // at 5 s speaks. Rotational correction speaks at 3 s, is silent at 5 s, 2 s later, and speaks
  // again at 6.5 s.
  const struct {
    const char* what;
    uint32_t group, slot;
    std::vector<Step> steps;
  } cases[] = {
      // Flight assist off (slot 14): not in the first 2.5 s; not in a
      // transition, and that edge never speaks later.
      {"flight assist",
       0,
       14,
       {{0.0f, assist(true), kNone},
        {1.0f, assist(false), kNone},
        {2.0f, assist(true), kNone},
        {0.5f, assist(false, 1), kNone},
        {0.5f, assist(false, 0), kNone},
        {0.5f, assist(true), kNone},
        {0.5f, assist(false), kPlayed}}},
      // Rotational correction on (slot 15): two edges within 2.5 s.
      {"rotational correction",
       0,
       15,
       {{3.0f, rotation(true), kPlayed},
        {1.0f, rotation(false), kNone},
        {1.0f, rotation(true), kNone},
        {1.0f, rotation(false), kNone},
        {0.5f, rotation(true), kPlayed}}},
      // Landing gear deployed (slot 20): starts from false, 10 s grace.
      {"landing gear", 0, 20, {{5.0f, gear(true), kNone}, {1.0f, gear(false), kNone}, {5.0f, gear(true), kPlayed}}},
      {"target shields rise only with a target",
       4,
       1,
       {{0.1f, [](ShipVoiceTriggerTest& t) { t.conditions_.holds["TargetShieldOnline"] = true; }, kNone},
        {0.1f, [](ShipVoiceTriggerTest& t) { t.conditions_.holds["TargetShieldOnline"] = false; }, kNone},
        {0.1f,
         [](ShipVoiceTriggerTest& t) {
           // The target and its shield appear in the same frame and the rule speaks. The same rise
           // without a target, two steps earlier, was silent.
           t.conditions_.holds["PlayerHasTarget"] = true;
           t.conditions_.holds["TargetShieldOnline"] = true;
         },
         kPlayed}}},
      {"scan detected",
       6,
       6,
       {{0.1f, [](ShipVoiceTriggerTest& t) { t.conditions_.holds["PlayerBeingScanned"] = true; }, kPlayed},
        {0.1f, [](ShipVoiceTriggerTest& t) { t.conditions_.holds["PlayerBeingScanned"] = false; }, kNone}}},
      {"cargo scoop deployed",
       1,
       1,
       {{0.1f, [](ShipVoiceTriggerTest& t) { *t.params_.GetOrInsertFloat("CargoScoopDeployed") = 1.0f; }, kPlayed},
        {0.1f, [](ShipVoiceTriggerTest& t) { *t.params_.GetOrInsertFloat("CargoScoopDeployed") = 0.0f; }, kNone}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Done before Bind, so the new trigger is built in a world where none of the earlier case's
    // conditions hold and sees its first edge afresh.
    conditions_.holds.clear();
    conditions_.transition = 0;
    Bind(c.group, c.slot);
    RunSteps(c.steps);
  }
}

TEST_F(ShipVoiceTriggerTest, HullRulesSpeakOnTheFirstDamageAndOnEachCriticalCrossing) {
  auto damage = [](float d) { return [d](ShipVoiceTriggerTest& t) { t.health_.damage = d; }; };
  Bind(0, 3);
  // The rule speaks when damage leaves zero: 0 to 0.05 speaks, 0.05 to 0.2 does not. Repair to 0
  // makes the next damage a first one again, so the last step is silent only because of the shot.
  RunSteps({{5.0f, nullptr, kNone},
            {0.1f, damage(0.05f), kPlayed},
            {0.1f, damage(0.2f), kNone},
            {0.1f, damage(0.0f), kNone},
            // A shot in the last 2 s is not a collision.
            {0.1f,
             [](ShipVoiceTriggerTest& t) {
               t.conditions_.holds["PlayerShipHitByShot 2.0"] = true;
               t.health_.damage = 0.1f;
             },
             kNone}});
  // The shot condition and the damage are left over from the hull rule above and would otherwise
  // be the starting state of the next one.
  conditions_.holds.clear();
  health_.damage = 0.0f;
  Bind(0, 4);
  // The critical point lies between 0.5 and 0.92 damage. Going from 0.95 to 0.97 stays beyond it
  // and is silent; falling back to 0.5 arms the rule again, so 0.92 speaks.
  RunSteps({{5.0f, damage(0.5f), kNone},
            {0.1f, damage(0.95f), kPlayed},
            {0.1f, damage(0.97f), kNone},
            {0.1f, damage(0.5f), kNone},
            {0.1f, damage(0.92f), kPlayed}});
}

TEST_F(ShipVoiceTriggerTest, BandRulesSpeakOnANewBandAndRemindOfHeat) {
  // Cargo: quiet for 10 s and in stations, but the band is remembered.
  auto cargo = [](float v) { return [v](ShipVoiceTriggerTest& t) { t.cargo_.value = v; }; };
  Bind(1, 0);
  // The thresholds are 0.25, 0.5 and 1. A load of 0.3 falls in "Mid" within the quiet time and is
  // remembered, so 0.4 at 11 s is no news. 0.6 is the first value in "High" and speaks; 0.9 and
  // 0.95 stay in that band.
  RunSteps({{1.0f, cargo(0.3f), kNone},
            {10.0f, cargo(0.4f), kNone},
            {0.1f, cargo(0.6f), {"value 0.60"}},
            {0.1f,
             [](ShipVoiceTriggerTest& t) {
               t.conditions_.holds["PlayerIsInStation"] = true;
               t.cargo_.value = 0.9f;
             },
             kNone},
            {0.1f, [](ShipVoiceTriggerTest& t) { t.conditions_.holds["PlayerIsInStation"] = false; }, kNone},
            {0.1f, cargo(0.95f), kNone}});
  // Heat reminder: every 15 s, the first 5 s after activation.
  conditions_.holds.clear();
  heat_.level = 0.6f;
  Bind(0, 9);
  // The reminder speaks at 5 s and at 20 s with the heat unchanged at 0.6, so it goes by time and
  // not by a new band.
  RunSteps({{4.9f, nullptr, kNone},
            {0.1f, nullptr, {"value 0.60"}},
            {14.9f, nullptr, kNone},
            {0.1f, nullptr, {"value 0.60"}}});
  // Temperature: only when flagged and the heat moved.
  Bind(0, 8);
  // The first step is flagged but the heat still stands at 0.6, the second is flagged and has
  // moved, and the third has moved without a flag. Only the second meets both conditions.
  RunSteps({{0.1f, [](ShipVoiceTriggerTest& t) { t.Set(ShipVoiceNotice::kTemperature); }, kNone},
            {0.1f,
             [](ShipVoiceTriggerTest& t) {
               t.heat_.level = 0.3f;
               t.Set(ShipVoiceNotice::kTemperature);
             },
             {"value 0.30"}},
            {0.1f, [](ShipVoiceTriggerTest& t) { t.heat_.level = 0.8f; }, kNone}});
  // Canopy: a new band speaks; the same band again or no band does not.
  auto canopy = [](float v) { return [v](ShipVoiceTriggerTest& t) { t.conditions_.canopy = v; }; };
  Bind(0, 7);
  // 0.3 and 0.4 are both in "Mid", so the second is silent. 0.1 lies below the first threshold and
  // has no band, which clears the memory: 0.45 is "Mid" again and speaks.
  RunSteps({{0.1f, canopy(0.3f), {"value 0.30"}},
            {0.1f, canopy(0.4f), kNone},
            {0.1f, canopy(0.1f), kNone},
            {0.1f, canopy(0.45f), {"value 0.45"}},
            {0.1f, canopy(0.7f), {"value 0.70"}}});
  // Fuel: nothing without a live tank.
  Bind(0, 12);
  RunSteps({{0.1f, [](ShipVoiceTriggerTest& t) { t.fuel_.fill = 0.2f; }, kNone}});
}

TEST_F(ShipVoiceTriggerTest, ScoopingToAFullTankSpeaksOnceUntilTheFillDrops) {
  conditions_.holds["PlayerFuelScoopActive"] = true;
  auto fill = [](float f) { return [f](ShipVoiceTriggerTest& t) { t.fuel_.fill = f; }; };
  Bind(2, 2);
  // The fill of 0.5 with the scoop off does not arm the rule again, so the full tank in the step
  // after it is silent. The drop to 0.9 happens while scooping and does count, so the next full
  // tank speaks.
  RunSteps({{0.1f, fill(0.99f), kNone},
            {0.1f, fill(1.0f), kPlayed},
            {0.1f, fill(1.0f), kNone},
            {0.1f,
             [](ShipVoiceTriggerTest& t) {
               t.conditions_.holds["PlayerFuelScoopActive"] = false;
               t.fuel_.fill = 0.5f;
             },
             kNone},
            {0.1f,
             [](ShipVoiceTriggerTest& t) {
               t.conditions_.holds["PlayerFuelScoopActive"] = true;
               t.fuel_.fill = 1.0f;
             },
             kNone},
            {0.1f, fill(0.9f), kNone},
            {0.1f, fill(1.0f), kPlayed}});
}

TEST_F(ShipVoiceTriggerTest, MissingServicesAndNamesMakeNoTrigger) {
  VoiceSpec v;
  v.lists = {{"Say", {{1.0f, "say"}}}};
  v.callouts = {{"Simple", {{"Say"}}}};
  v.bindings = {{{0, 3}, "Simple"},  {{0, 4}, "Simple"}, {{2, 2}, "Simple"}, {{1, 1}, "Simple"},
                {{3, 0}, "Missing"}, {{3, 1}, "Simple"}, {{0, 2}, "Simple"}};
  VoiceLayout layout(block_.get());
  const ShipVoiceRoot* root = RootAt(layout.Build(v));
  catalogue_.Build(root);
  // Only the conditions are given. The remaining members of the aggregate are left out, which
  // makes their pointers null.
  ShipVoiceServices none{&conditions_};
  BuildShipVoiceTriggers(catalogue_, Ptr32<const ShipVoiceBindingRecord>::FromOffset(root->bindings).Get(), none,
                         flags_, enables_, &simple_, &threshold_);
  // Only docking denied: hull, scoop and cargo scoop lack their services,
  // "Missing" is no callout and slot 0.2 is never read.
  EXPECT_EQ(simple_.size(), 1u);
  EXPECT_TRUE(threshold_.empty());
}

// --- The alert reporter ---------------------------------------------------------------------------

class ReporterOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // The cast to the interface comes before the conversion to void*, because the caller turns the
    // pointer straight back into an IShipAudio and needs that base's address.
    return id == InterfaceIdFor<IShipAudio>() ? static_cast<IShipAudio*>(audio) : nullptr;
  }
  FakeShipAudio* audio = nullptr;
};

TEST(ShipVoiceReporter, RepeatsAtGrowingIntervalsOrSpeaksOnce) {
  FakeShipAudio audio;
  ReporterOwner owner;
  owner.audio = &audio;
  // Word 1 is the kind of alert, word 2 makes it repeat, word 3 is the first wait in seconds and
  // word 4 its growth. The floats are passed as their bits because the block is made of plain
  // words.
  const uint32_t repeating[] = {0, 1, 1, ship_voice_test::Bits(10.0f), ship_voice_test::Bits(0.5f)};
  ShipVoiceReporter reporter(&owner, repeating, 5);
  reporter.Start();
  // A repeating reporter says nothing at the start; its first alert comes after the first wait.
  EXPECT_TRUE(audio.alerts.empty());
  std::vector<float> at;
  // Through its frame list, which it never leaves by itself.
  for (int i = 1; i <= 120; ++i) {
    const size_t before = audio.alerts.size();
    float dt = 0.5f;
    gFrameUpdateHub.Run(&dt);
    if (audio.alerts.size() != before) at.push_back(i * 0.5f);
  }
  // The waits are 10, 10, 15 and 20 s: after the second, each grows by 0.5 x 10 = 5 s. The next
  // would be 25 s and fall at 80 s, beyond the 60 s that the 120 frames cover.
  EXPECT_EQ(at, (std::vector<float>{10.0f, 20.0f, 35.0f, 55.0f}));
  EXPECT_EQ(audio.alerts, (std::vector<int>{1, 1, 1, 1}));
  reporter.Stop();

  // With word 2 at 0 the alert comes within Start itself, once and without a frame being run,
  // although word 3 still holds 10 s. Kind 3 has no alert and is passed over in silence.
  const struct {
    uint32_t kind;
    std::vector<int> alerts;
  } once[] = {{0, {0}}, {2, {2}}, {3, {}}};
  for (const auto& c : once) {
    SCOPED_TRACE(c.kind);
    FakeShipAudio a;
    // The owner is pointed at the new recorder before the reporter is made, so each case sees its
    // own alerts and none from the case before.
    owner.audio = &a;
    const uint32_t block[] = {0, c.kind, 0, ship_voice_test::Bits(10.0f), 0};
    ShipVoiceReporter single(&owner, block, 5);
    single.Start();
    EXPECT_EQ(a.alerts, c.alerts);
  }
}

}  // namespace
