// The cockpit's small activities. The headlook target on the real
// condition context: its word while it runs, 0 once it stops. The docking
// assist on real emitters: the approach loop and the square cues (a strict
// 5 m bound), the docking computer's events and RTPCs, the status sounds'
// percentages, values that are not finite numbers, the flag word's creation
// flags and the teardown.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/cockpit_activities.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_status_entries.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/game/launch_pad_stub.h"
#include "tests/support/arena_data_block.h"

namespace {

// Runs the headlook target and the docking assist against hand-written neighbours and real emitter
// objects. An activity finds its neighbours through an owner whose lookup hands out fakes held by
// the test, so a test sets plain fields, runs an update and reads the outcome from an entry's
// state or an RTPC's value. The description is a block of words in the resource arena, placed
// before the activity is built and needed as long as it lives. Entry states are requests that
// stand until the test settles them by hand, so the order of update, check and settle matters.
class ContextOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // The cast to the interface comes before the conversion to void*, because the caller can only
    // cast back to the type the pointer had then. A null context stays null through the cast, so
    // it looks the same as an interface that is not there.
    return id == InterfaceIdFor<IAudioConditionData>() ? static_cast<IAudioConditionData*>(context) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  // Not owned. The test declares the context before the owner and the activity, so it is destroyed
  // after both.
  AudioConditionContext* context = nullptr;
};

using HeadlookTargetTest = ArenaDataTest;

TEST_F(HeadlookTargetTest, TheTargetHoldsWhileTheActivityRunsAndIsZeroAfter) {
  AudioConditionContext context(nullptr, nullptr);
  ContextOwner owner;
  owner.context = &context;
  // The class key is at index 0 and the description's words are counted from the one after it:
  // word 0 is index 1, and word 1, holding 4, is index 2.
  const std::vector<uint32_t> block = {AudioHeadlookTarget::kClassKey, 0, 4};  // word 1: the target
  AudioHeadlookTarget headlook(&owner, Place(block), static_cast<uint32_t>(block.size()));
  EXPECT_STREQ(headlook.TypeName(), "AudioHeadlookTarget");
  headlook.Start();
  EXPECT_EQ(context.CurrentHeadlookTarget(), 4);
  headlook.Stop();
  EXPECT_EQ(context.CurrentHeadlookTarget(), 0);
}

// Four separate emitters, so a test can tell which one an entry was created on. A name outside the
// four, or null, finds an empty pointer even though HasEmitter says yes to every name.
class AssistEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter& reporter) override { return ready || reporter.AddReasonText("banks wait"); }
  bool HasEmitter(const char*) const override { return true; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    // Null is replaced first, because building a std::string from a null pointer is undefined
    // behaviour.
    const std::string n = name != nullptr ? name : "";
    if (n == "MainData") return main;
    if (n == "StatusA") return statusA;
    if (n == "StatusB") return statusB;
    if (n == "StatusC") return statusC;
    return {};
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
  bool ready = true;
  CountedPtr<AudioEmitter> main{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> statusA{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> statusB{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> statusC{new AudioEmitter(nullptr, nullptr)};
};

// Answers with public fields. In these tests clearance 2 is the value that lets the approach loop
// and the computer's cleared loop play, and states 5 to 8 are the docked ones.
class AssistDocking final : public IShipDocking {
 public:
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return state; }
  int32_t GetDockingMode() const override { return clearance; }
  void GetPadPosition(float out[3]) const override {
    for (int i = 0; i < 3; ++i) out[i] = offset[i];
  }
  uint8_t GetAssignedPadIndex() const override { return padNumber; }
  // The interface hands out a mutable pad from a const method, hence the const_cast; the object
  // behind it is a non-const member, so writing through the pointer stays defined. Without hasPad
  // the answer is null, the case in which the pad distance falls to 0.
  ILaunchPad* GetPad() const override { return hasPad ? const_cast<PadAt*>(&pad) : nullptr; }

  class PadAt final : public LaunchPadStub {
   public:
    oMatrix44 GetLandingPointWorld() const override {
      oMatrix44 m = oMatrix44::Identity();
      m.Row(3) = position;
      return m;
    }
    oVector4 position{0.0f, 0.0f, 0.0f, 1.0f};
  };
  int32_t state = 0;
  int32_t clearance = 0;
  // Starts outside the 5 m square on both axes, about 141 m away, so a test that leaves it alone
  // does not enter the square.
  float offset[3] = {100.0f, 0.0f, 100.0f};
  uint8_t padNumber = 7;
  bool hasPad = true;
  PadAt pad;
};

// The docking computer's condition holds while `on` is set.
class AssistConditions final : public audio_test::SwitchConditions {
 public:
  oVector4 GetPlayerPosition() const override { return player; }
  oVector4 NearestForceFieldDistance() const override { return oVector4(field, 1.0f, 1.0f, 1.0f); }
  oVector4 player{0.0f, 0.0f, 0.0f, 1.0f};
  // Beyond the 50 that Make writes as the threshold, so the force-field cue stays quiet until a
  // test brings the field closer.
  float field = 1000.0f;
};

class AssistStatus final : public IShipStatusEntries {
 public:
  struct Entry {
    int32_t count = 0;
    bool active = false;
    float value = 0.0f, maximum = 0.0f;
  };
  int32_t GetCount(uint32_t e) const override { return entries[e].count; }
  bool IsActive(uint32_t e) const override { return entries[e].active; }
  float GetValue(uint32_t e) const override { return entries[e].value; }
  float GetMaximum(uint32_t e) const override { return entries[e].maximum; }
  Entry entries[3];
};

struct AssistFakes {
  AssistEmitters emitters;
  AssistDocking docking;
  AssistConditions conditions;
  AssistStatus status;
  audio_test::RecordingAudio audio;
  bool withStatus = true;
};

// Resolves each interface to a fake and an unknown id to null. GetGameObject is null as well, so
// the activity has to work from the lookups alone.
class AssistOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IAudioEmitterManager>()) return static_cast<IAudioEmitterManager*>(&fakes->emitters);
    if (id == InterfaceIdFor<IShipDocking>()) return static_cast<IShipDocking*>(&fakes->docking);
    if (id == InterfaceIdFor<IAudioConditionManager>()) return static_cast<IAudioConditionManager*>(&fakes->conditions);
    if (id == InterfaceIdFor<IShipStatusEntries>() && fakes->withStatus) {
      return static_cast<IShipStatusEntries*>(&fakes->status);
    }
    if (id == InterfaceIdFor<IAudioService>()) return static_cast<IAudioService*>(&fakes->audio);
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  AssistFakes* fakes = nullptr;
  ActivityDataSpan span;
};

class DockingAssistTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    owner_.fakes = &fakes_;
    owner_.span = Span();
  }
  void TearDown() override {
    // The activity goes first: its description was placed through the base class, whose TearDown
    // comes next.
    assist_.reset();
    ArenaDataTest::TearDown();
  }
  // Builds the description and a fresh activity, not yet started. The returned reference is good
  // until the next Make or TearDown. The new activity is constructed before the old one is
  // released, so a loop stops the old one first; otherwise both would have entries on the same
  // emitters.
  AudioDockingAssist& Make(uint32_t flagWord = 0) {
    std::vector<uint32_t> words(17, 0);
    words[0] = AudioDockingAssist::kClassKey;
    // Maps a description word to its index after the class key, so word(15) is words[16], the last
    // of the 17. Word 0 stays 0.
    auto word = [&words](uint32_t n) -> uint32_t& { return words[n + 1]; };
    word(1) = Text("approach_loop");
    word(2) = Text("square_in");
    word(3) = Text("square_out");
    word(4) = Text("pad_offset");
    word(5) = Text("computer_a");
    word(6) = Text("computer_b");
    word(7) = Text("pad_distance");
    word(8) = Bits(500.0f);
    // Floats are stored as their bit pattern in a 32-bit word. This one becomes the maximum of the
    // pad distance's RTPC: a pad 900 m away reads 500.
    word(9) = Text("cleared_loop");
    word(10) = Text("pad_number");
    word(11) = Text("field_near");
    word(12) = Text("field_distance");
    word(13) = Bits(50.0f);
    word(14) = flagWord;
    // Three groups of emitter name, event and RTPC, in reverse of the status index: the first
    // group serves entry 2, the last entry 0. The block is placed on its own and word 15 holds its
    // arena offset.
    const std::vector<uint32_t> status = {Text("StatusA"), Text("status_a"), Text("status_a_pct"),
                                          Text("StatusB"), Text("status_b"), Text("status_b_pct"),
                                          Text("StatusC"), Text("status_c"), Text("status_c_pct")};
    word(15) = ResourceArena::Get()->OffsetOf(Place(status));
    assist_ = std::make_unique<AudioDockingAssist>(&owner_, Place(words), static_cast<uint32_t>(words.size()));
    return *assist_;
  }
  // The state of an event entry on its emitter (-1 once destroyed).
  static int32_t State(AudioEmitter* emitter, const AudioEmitterHandle& handle) {
    const AudioEmitterEvent* e = emitter->FindEvent(static_cast<uint32_t>(handle.Id()));
    return e != nullptr ? e->state : -1;
  }
  // Moves a requested entry on as the emitter's frame would (a loop plays,
  // a cue is over), so the next look sees only new requests.
  static void Settle(AudioEmitter* emitter, const AudioEmitterHandle& handle,
                     int32_t state = AudioEmitterEvent::kIdle) {
    if (auto* e = const_cast<AudioEmitterEvent*>(emitter->FindEvent(static_cast<uint32_t>(handle.Id())))) {
      e->state = state;
    }
  }
  static float Value(AudioEmitter* emitter, const AudioEmitterHandle& handle) {
    const AudioEmitterRtpc* r = emitter->FindRtpc(static_cast<uint32_t>(handle.Id()));
    // NaN compares unequal to everything, so an RTPC that does not exist fails an expectation; a 0
    // here could pass as a real value.
    return r != nullptr ? r->value : std::numeric_limits<float>::quiet_NaN();
  }
  AudioEmitter* Main() { return fakes_.emitters.main.Get(); }

  AssistFakes fakes_;
  AssistOwner owner_;
  std::unique_ptr<AudioDockingAssist> assist_;
};

constexpr int32_t kIdle = AudioEmitterEvent::kIdle;
constexpr int32_t kStarted = AudioEmitterEvent::kStartRequested;
constexpr int32_t kStopping = AudioEmitterEvent::kStopRequested;
constexpr int32_t kPlaying = AudioEmitterEvent::kPlaying;

TEST_F(DockingAssistTest, TheApproachLoopPlaysWhileClearedAndTheSquareCuesFollowTheStrictBound) {
  AudioDockingAssist& assist = Make();
  EXPECT_STREQ(assist.TypeName(), "AudioDockingAssist");
  assist.Start();
  EXPECT_TRUE(assist.InUpdateList());
  fakes_.docking.clearance = 2;
  struct Step {
    float x, y, z;
    int32_t inside, outside;
    const char* what;
  };
  // The steps build on each other, since a cue marks a crossing. The first point lies in the
  // square though it is 6.93 m away (4.9 on both axes), and the second is 30.5 m away because of
  // its height: the bound looks at x and z separately, the RTPC at the full length.
  const Step steps[] = {
      {4.9f, 0.0f, -4.9f, kStarted, kIdle, "just inside on both axes"},
      {4.0f, 30.0f, 4.0f, kIdle, kIdle, "height does not count; still inside: no cue"},
      {5.0f, 0.0f, 0.0f, kIdle, kStarted, "5 m is outside"},
      {0.0f, 0.0f, -5.0f, kIdle, kIdle, "still outside: no cue"},
      {-4.99f, 0.0f, 0.0f, kStarted, kIdle, "back inside"},
  };
  bool first = true;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    fakes_.docking.offset[0] = step.x;
    fakes_.docking.offset[1] = step.y;
    fakes_.docking.offset[2] = step.z;
    float dt = 0.1f;
    gFrameUpdateHub.Run(&dt);  // the frame reaches it through its subscription
    // The loop is requested in the first frame only. Its entry is settled to idle below and is
    // still not asked for again, so the activity goes by its own record of having started it, not
    // by the entry's state.
    EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kApproach)), first ? kStarted : kIdle);
    EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kInside)), step.inside);
    EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kOutside)), step.outside);
    EXPECT_FLOAT_EQ(Value(Main(), assist.RtpcEntry(AudioDockingAssist::kPadOffset)),
                    std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z));
    for (auto e : {AudioDockingAssist::kApproach, AudioDockingAssist::kInside, AudioDockingAssist::kOutside}) {
      Settle(Main(), assist.Event(e));
    }
    first = false;
  }
  assist.Stop();
  EXPECT_FALSE(assist.InUpdateList());
}

// The loop is first brought to playing with state 0 and clearance 2, then one input changes.
// States 5 to 8 stop it while their neighbours 4 and 9 do not; with state 0, clearance 1 and 3
// both stop it.
TEST_F(DockingAssistTest, DockedStatesAndALostClearanceStopTheApproachLoop) {
  struct Case {
    int32_t state, clearance;
    bool stops;
  };
  const Case cases[] = {{5, 2, true},  {6, 2, true},  {7, 2, true}, {8, 2, true},
                        {4, 2, false}, {9, 2, false}, {0, 1, true}, {0, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << ", clearance " << c.clearance);
    fakes_.docking.state = 0;
    fakes_.docking.clearance = 2;
    AudioDockingAssist& assist = Make();
    assist.Start();
    assist.Update(0.1f);
    Settle(Main(), assist.Event(AudioDockingAssist::kApproach), kPlaying);
    fakes_.docking.state = c.state;
    fakes_.docking.clearance = c.clearance;
    assist.Update(0.1f);
    EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kApproach)), c.stops ? kStopping : kPlaying);
    // Cleared again and out of the docked states: a stopped loop starts anew.
    Settle(Main(), assist.Event(AudioDockingAssist::kApproach));
    fakes_.docking.state = 0;
    fakes_.docking.clearance = 2;
    assist.Update(0.1f);
    // After a stop the activity counts the loop as ended and starts it again. With states 4 and 9
    // it never ended, so the entry that was settled to idle stays idle.
    EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kApproach)), c.stops ? kStarted : kIdle);
    assist.Stop();
  }
}

TEST_F(DockingAssistTest, TheDockingComputerPlaysItsEventsAndFollowsThePadAndTheNearestForceField) {
  AudioDockingAssist& assist = Make();
  assist.Start();
  // The list must hold exactly one name: the condition is asked for once, at the start, and the
  // updates that follow are steered by the fake's switch.
  EXPECT_EQ(fakes_.conditions.asked, std::vector<std::string>{"PlayerUsingDockingComputer"});
  fakes_.docking.pad.position = oVector4(30.0f, 40.0f, 0.0f, 1.0f);
  fakes_.conditions.player = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  assist.Update(0.1f);
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kEngaged1)), kIdle) << "not in use yet";
  EXPECT_TRUE(fakes_.audio.rtpcs.empty());

  fakes_.conditions.on = true;
  assist.Update(0.1f);
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kEngaged1)), kStarted);
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kEngaged2)), kStarted);
  EXPECT_FLOAT_EQ(Value(Main(), assist.RtpcEntry(AudioDockingAssist::kPadNumber)), 7.0f);
  EXPECT_FLOAT_EQ(Value(Main(), assist.RtpcEntry(AudioDockingAssist::kPadDistance)), 50.0f);
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kStateLoop)), kIdle) << "not cleared";
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kThreshold)), kIdle);
  // The field distance goes to the audio service and not to an emitter entry, so it is read from
  // the recorder as name=value text with six decimals.
  EXPECT_EQ(fakes_.audio.rtpcs, std::vector<std::string>{"field_distance=1000.000000"});

  // The pad moves away beyond the RTPC's maximum, the pad number changes,
  // the clearance arrives and the force field comes within the threshold.
  fakes_.docking.pad.position = oVector4(0.0f, 0.0f, 900.0f, 1.0f);
  fakes_.docking.padNumber = 12;
  fakes_.docking.clearance = 2;
  // Exactly on the threshold: the cue starts at 50 and stops at 50.5, so this bound is inclusive,
  // unlike the strict one of the square.
  fakes_.conditions.field = 50.0f;
  fakes_.audio.rtpcs.clear();
  assist.Update(0.1f);
  EXPECT_FLOAT_EQ(Value(Main(), assist.RtpcEntry(AudioDockingAssist::kPadDistance)), 500.0f) << "clamped";
  EXPECT_FLOAT_EQ(Value(Main(), assist.RtpcEntry(AudioDockingAssist::kPadNumber)), 12.0f);
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kStateLoop)), kStarted);
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kThreshold)), kStarted) << "at the threshold";
  EXPECT_EQ(fakes_.audio.rtpcs, std::vector<std::string>{"field_distance=50.000000"});

  // The field moves off, the clearance goes and the pad is gone.
  fakes_.conditions.field = 50.5f;
  fakes_.docking.clearance = 3;
  fakes_.docking.hasPad = false;
  assist.Update(0.1f);
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kThreshold)), kStopping);
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kStateLoop)), kStopping);
  EXPECT_FLOAT_EQ(Value(Main(), assist.RtpcEntry(AudioDockingAssist::kPadDistance)), 0.0f) << "no pad";

  fakes_.conditions.on = false;
  fakes_.audio.rtpcs.clear();
  assist.Update(0.1f);
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kEngaged1)), kStopping);
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kEngaged2)), kStopping);
  EXPECT_TRUE(fakes_.audio.rtpcs.empty()) << "the force field is followed only while the computer is in use";
}

// A neighbour's pad offset, pad or player position or force-field distance
// that is not a finite number leaves the RTPCs and the cues they decide as
// the last real values left them.
TEST_F(DockingAssistTest, ValuesThatAreNotFiniteNumbersChangeNoRtpcAndNoCue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Comparisons with NaN are false, while an infinity compares as very large or very small, so the
  // three values try different ways in which a bound could be crossed by mistake.
  for (const float bad : {nan, inf, -inf}) {
    SCOPED_TRACE(bad);
    fakes_.conditions.on = false;
    AudioDockingAssist& assist = Make();
    assist.Start();
    // Cleared and inside the square, the computer in use, a pad 50 m off
    // and a force field within the threshold.
    fakes_.docking.clearance = 2;
    // 3 and 4 keep the point inside the 5 m square, while the full length is exactly 5, the value
    // the RTPC has to keep through the bad update.
    fakes_.docking.offset[0] = 3.0f;
    fakes_.docking.offset[1] = 0.0f;
    fakes_.docking.offset[2] = 4.0f;
    fakes_.docking.pad.position = oVector4(30.0f, 40.0f, 0.0f, 1.0f);
    fakes_.conditions.on = true;
    fakes_.conditions.field = 20.0f;
    assist.Update(0.1f);
    for (auto e : {AudioDockingAssist::kApproach, AudioDockingAssist::kInside, AudioDockingAssist::kThreshold}) {
      Settle(Main(), assist.Event(e), kPlaying);
    }
    fakes_.audio.rtpcs.clear();

    fakes_.docking.offset[2] = bad;
    fakes_.conditions.player = oVector4(bad, 0.0f, 0.0f, 1.0f);
    fakes_.conditions.field = bad;
    assist.Update(0.1f);
    EXPECT_FLOAT_EQ(Value(Main(), assist.RtpcEntry(AudioDockingAssist::kPadOffset)), 5.0f);
    EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kOutside)), kIdle) << "no cue from the bad offset";
    EXPECT_FLOAT_EQ(Value(Main(), assist.RtpcEntry(AudioDockingAssist::kPadDistance)), 50.0f);
    EXPECT_TRUE(fakes_.audio.rtpcs.empty()) << "the force field's RTPC";
    EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kThreshold)), kPlaying);

    // Real values again: each follows them.
    fakes_.docking.offset[2] = 40.0f;
    fakes_.conditions.player = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    fakes_.conditions.field = 80.0f;
    assist.Update(0.1f);
    // The offset is now (3, 0, 40), so z is past 5 and the outside cue comes. That shows the bad
    // update did not lose the memory of being inside. The field at 80 is past 50 and ends its cue.
    EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kOutside)), kStarted);
    EXPECT_EQ(fakes_.audio.rtpcs, std::vector<std::string>{"field_distance=80.000000"});
    EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kThreshold)), kStopping);
    assist.Stop();
  }
}

// The clearance and the field distance stay the same through both rounds, so disengaging the
// computer is the one cause that can end the two cues. The second round shows that it also cleared
// what the activity remembers: both are requested anew on engaging.
TEST_F(DockingAssistTest, TheComputerDisengagingEndsItsClearedLoopAndForceFieldCue) {
  AudioDockingAssist& assist = Make();
  assist.Start();
  fakes_.docking.clearance = 2;
  fakes_.conditions.field = 10.0f;
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "engaged again" : "first run");
    fakes_.conditions.on = true;
    assist.Update(0.1f);
    for (auto e : {AudioDockingAssist::kStateLoop, AudioDockingAssist::kThreshold}) {
      EXPECT_EQ(State(Main(), assist.Event(e)), kStarted) << e;
      Settle(Main(), assist.Event(e), kPlaying);
    }
    // Disengaged while still cleared and near the field.
    fakes_.conditions.on = false;
    assist.Update(0.1f);
    for (auto e : {AudioDockingAssist::kEngaged1, AudioDockingAssist::kStateLoop, AudioDockingAssist::kThreshold}) {
      EXPECT_EQ(State(Main(), assist.Event(e)), kStopping) << e;
      Settle(Main(), assist.Event(e));
    }
  }
  assist.Stop();
}

// The percentage is value / maximum * 100 held to 0..100: 5 of 10 gives 50, 30 of 10 gives 300 and
// is held at 100, -2 of 10 is held at 0. Without a maximum the entries differ: entry 1 with a
// value above 0 reads 100, entry 2 reads 0. An entry plays only when active and with a count of at
// least 2.
TEST_F(DockingAssistTest, TheStatusSoundsPlayFromACountOfTwoWithTheirPercentages) {
  struct Case {
    uint32_t entry;
    int32_t count;
    bool active;
    float value, maximum;
    int32_t event;
    float percent;
    const char* what;
  };
  const Case cases[] = {
      {2, 2, true, 5.0f, 10.0f, kStarted, 50.0f, "half"},
      {2, 1, true, 5.0f, 10.0f, kIdle, 0.0f, "count 1 is inactive"},
      {2, 5, false, 5.0f, 10.0f, kIdle, 0.0f, "flag clear is inactive"},
      {2, 2, true, 3.0f, 0.0f, kStarted, 0.0f, "entry 2 without a maximum"},
      {1, 2, true, 3.0f, 0.0f, kStarted, 100.0f, "entry 1 with a value and no maximum"},
      {1, 2, true, 0.0f, 10.0f, kStarted, 0.0f, "entry 1 without a value"},
      {0, 3, true, 30.0f, 10.0f, kStarted, 100.0f, "above the maximum"},
      {0, 3, true, -2.0f, 10.0f, kStarted, 0.0f, "a negative value"},
  };
  // The record's first entry (StatusA) serves status entry 2.
  AudioEmitter* emitters[3] = {fakes_.emitters.statusC.Get(), fakes_.emitters.statusB.Get(),
                               fakes_.emitters.statusA.Get()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes_.status = AssistStatus();
    fakes_.status.entries[c.entry] = {c.count, c.active, c.value, c.maximum};
    AudioDockingAssist& assist = Make();
    assist.Start();
    assist.Update(0.1f);
    EXPECT_EQ(State(emitters[c.entry], assist.StatusEvent(c.entry)), c.event);
    EXPECT_FLOAT_EQ(Value(emitters[c.entry], assist.StatusRtpc(c.entry)), c.percent);
    assist.Stop();
  }

  // The same activity now sees an entry drop out: 4 of 8 gives 50, then count 1 makes it inactive,
  // which has to stop the event and also bring the percentage back to 0.
  fakes_.status = AssistStatus();
  fakes_.status.entries[1] = {2, true, 4.0f, 8.0f};
  AudioDockingAssist& assist = Make();
  assist.Start();
  assist.Update(0.1f);
  EXPECT_FLOAT_EQ(Value(emitters[1], assist.StatusRtpc(1)), 50.0f);
  fakes_.status.entries[1].count = 1;
  assist.Update(0.1f);
  EXPECT_EQ(State(emitters[1], assist.StatusEvent(1)), kStopping);
  EXPECT_FLOAT_EQ(Value(emitters[1], assist.StatusRtpc(1)), 0.0f);
  EXPECT_EQ(State(emitters[0], assist.StatusEvent(0)), kIdle) << "the other entries stay quiet";
}

TEST_F(DockingAssistTest, WithoutStatusEntriesOnlyTheDockingSoundsRun) {
  fakes_.withStatus = false;
  // Filled with values that would play, so the silence below comes from the interface not being
  // found and not from idle data.
  fakes_.status.entries[0] = {3, true, 1.0f, 2.0f};
  AudioDockingAssist& assist = Make();
  assist.Start();
  fakes_.docking.clearance = 2;
  EXPECT_FALSE(assist.Update(0.1f)) << "stays subscribed";
  EXPECT_EQ(State(Main(), assist.Event(AudioDockingAssist::kApproach)), kStarted);
  EXPECT_EQ(State(fakes_.emitters.statusC.Get(), assist.StatusEvent(0)), kIdle);
}

// A flag word of 0 adds 0x10 to the flags of each docking event: the approach loop goes from 4 to
// 0x14, the square cues from 0 to 0x10, the computer's events from 6 to 0x16.
TEST_F(DockingAssistTest, TheFlagWordChoosesTheCreationFlagsAndStopDestroysEveryEntry) {
  struct Case {
    uint32_t flagWord;
    uint32_t approach, square, computer;
  };
  for (const Case& c : {Case{0, 0x14, 0x10, 0x16}, Case{1, 4, 0, 6}}) {
    SCOPED_TRACE(testing::Message() << "flag word " << c.flagWord);
    AudioDockingAssist& assist = Make(c.flagWord);
    assist.Start();
    auto flags = [&](AudioDockingAssist::Entry e) {
      const AudioEmitterEvent* event = Main()->FindEvent(static_cast<uint32_t>(assist.Event(e).Id()));
      return event != nullptr ? event->flags : 0xFFFFFFFFu;
    };
    EXPECT_EQ(flags(AudioDockingAssist::kApproach), c.approach);
    EXPECT_EQ(flags(AudioDockingAssist::kInside), c.square);
    EXPECT_EQ(flags(AudioDockingAssist::kOutside), c.square);
    for (auto e : {AudioDockingAssist::kEngaged1, AudioDockingAssist::kEngaged2, AudioDockingAssist::kStateLoop,
                   AudioDockingAssist::kThreshold}) {
      EXPECT_EQ(flags(e), c.computer);
    }
    const AudioEmitterEvent* status =
        fakes_.emitters.statusA.Get()->FindEvent(static_cast<uint32_t>(assist.StatusEvent(2).Id()));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->flags, 0x14u);
    EXPECT_STREQ(status->eventName.Text(), "status_a");
    const AudioEmitterRtpc* distance =
        Main()->FindRtpc(static_cast<uint32_t>(assist.RtpcEntry(AudioDockingAssist::kPadDistance).Id()));
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(distance->flags, static_cast<uint32_t>(AudioEmitterRtpc::kClamp));
    EXPECT_FLOAT_EQ(distance->maximum, 500.0f);

    // The ids are taken while the entries live. After Stop the emitters are asked for them
    // directly, so the check does not depend on what the activity's handles say by then.
    const uint32_t approachId = static_cast<uint32_t>(assist.Event(AudioDockingAssist::kApproach).Id());
    const uint32_t statusId = static_cast<uint32_t>(assist.StatusRtpc(2).Id());
    assist.Stop();
    EXPECT_FALSE(assist.InUpdateList());
    EXPECT_EQ(Main()->FindEvent(approachId), nullptr);
    EXPECT_EQ(fakes_.emitters.statusA.Get()->FindRtpc(statusId), nullptr);
  }
}

// Start is not called here: readiness is asked for before starting, and it follows the emitter
// manager's answer each time, without remembering the earlier no.
TEST_F(DockingAssistTest, ItStartsOnceTheEmittersAreReady) {
  AudioDockingAssist& assist = Make();
  ReadinessReporter reporter;
  fakes_.emitters.ready = false;
  EXPECT_FALSE(assist.IsReadyToStart(reporter));
  fakes_.emitters.ready = true;
  EXPECT_TRUE(assist.IsReadyToStart(reporter));
  EXPECT_FLOAT_EQ(assist.GetFloat(), 0.0f);
  EXPECT_EQ(assist.GetInt(), 0);
}

}  // namespace
