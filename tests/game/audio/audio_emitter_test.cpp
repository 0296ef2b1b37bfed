// Emitters, their entries and groups: the event names, the entry tables'
// running ids, the start and stop rules, RTPC clamping, thresholds, rates
// and smoothing, switches sent once, activation by range, the resumption
// after a deactivation, soundbank waits, and the end-of-event path through
// the real audio service over the sound engine stand-in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/audio/audio_emitter.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/audio/recording_audio.h"

namespace {

using audio_test::H;
using audio_test::Line;

// A data unit whose loading the test decides.
class BankUnit final : public ItemDataUnit {
 public:
  // Only counts, never deletes, so a test can keep the unit on its stack and read `uses`
  // afterwards to see whether every reference was given back.
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path_; }
  int uses = 0;
  bool loaded = false;

 private:
  oStringA path_{"Win32/Items/Bank/Data"};
};

// A null `audio` is enough for tests that check only entries and states. The radius is 10, and the
// description is applied before the emitter is handed out, so its base name is in place when
// events are created.
CountedPtr<AudioEmitter> MakeEmitter(IAudioService* audio, const char* base = "B", bool self = false) {
  CountedPtr<AudioEmitter> emitter(new AudioEmitter(nullptr, audio));
  AudioEmitterDesc desc;
  desc.emitterName = "Engine";
  desc.baseName = base;
  desc.self = self;
  desc.radius = 10.0f;
  emitter->ApplyDesc(desc);
  return emitter;
}

TEST(AudioEmitterNames, StartAndStopNamesFollowTheFlagsTheOwnerAndTheBaseName) {
  struct Case {
    uint32_t flags;
    bool self;
    const char* base;
    const char* start;
    const char* stop;
  };
  // Each name is built in order: event name, then `_` with the pair letter and the owner letter,
  // then `_` and the base name. 0x4 makes a pair with `b` and `e`, 0x2 adds `s` or `o` from
  // `self`, and 0x10 drops the base name. So 0x6 with self and base B gives `E_bs_B` and `E_es_B`.
  // Without 0x4 both names are the same, and an empty base leaves no trailing underscore.
  const Case cases[] = {
      {0x4, false, "B", "E_b_B", "E_e_B"},  {0x14, false, "B", "E_b", "E_e"},      {0x4, false, "", "E_b", "E_e"},
      {0x6, true, "B", "E_bs_B", "E_es_B"}, {0x6, false, "B", "E_bo_B", "E_eo_B"}, {0x2, false, "B", "E_o_B", "E_o_B"},
      {0x2, true, "", "E_s", "E_s"},        {0x10, false, "B", "E", "E"},          {0x0, false, "B", "E_B", "E_B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " self " << c.self << " base '" << c.base << "'");
    CountedPtr<AudioEmitter> emitter = MakeEmitter(nullptr, c.base, c.self);
    const AudioEmitterHandle handle = AudioEmitter::CreateEvent(emitter.Get(), "E", c.flags);
    const AudioEmitterEvent* entry = emitter->FindEvent(handle.Id());
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->startName.Text(), c.start);
    EXPECT_STREQ(entry->stopName.Text(), c.stop);
    EXPECT_EQ(entry->state, AudioEmitterEvent::kIdle);
  }
}

TEST(AudioEmitterDescription, ObjectNameAndCreationFlagsComeFromTheDescription) {
  CountedPtr<AudioEmitter> emitter(new AudioEmitter(nullptr, nullptr));
  AudioEmitterDesc desc;
  desc.emitterName = "Thruster";
  desc.baseName = "Crane";
  // Option 0 maps to 0x8 and option 3 to 0x40, while 0x2 is present in both checks here. Clearing
  // option 0 below must therefore leave 0x2 | 0x40.
  desc.options[0] = true;
  desc.options[3] = true;
  emitter->ApplyDesc(desc);
  EXPECT_STREQ(emitter->ObjectName().Text(), "Crane_Thruster");
  EXPECT_EQ(emitter->CreationFlags(), 0x2u | 0x8u | 0x40u);
  desc.self = true;
  desc.options[0] = false;
  emitter->ApplyDesc(desc);
  EXPECT_STREQ(emitter->ObjectName().Text(), "Crane_Thruster_self");
  EXPECT_EQ(emitter->CreationFlags(), 0x2u | 0x40u) << "built afresh, not accumulated";
}

// Ids are counted separately for events, RTPCs and switches, so an id means something only
// together with its table. After event 0 is destroyed the next event gets 2, not 0, which keeps an
// old id from landing on a newer entry.
TEST(AudioEmitterEntries, EachTableCountsItsOwnIdsAndNeverReusesThem) {
  CountedPtr<AudioEmitter> emitter = MakeEmitter(nullptr);
  AudioEmitterHandle first = AudioEmitter::CreateEvent(emitter.Get(), "A", 0);
  const AudioEmitterHandle second = AudioEmitter::CreateEvent(emitter.Get(), "B", 0);
  const AudioEmitterHandle rtpc = AudioEmitter::CreateRtpc(emitter.Get(), AudioRtpcDesc{});
  const AudioEmitterHandle sw = AudioEmitter::CreateSwitch(emitter.Get(), "gear");
  EXPECT_EQ(first.Id(), 0);
  EXPECT_EQ(second.Id(), 1);
  EXPECT_EQ(rtpc.Id(), 0);
  EXPECT_EQ(sw.Id(), 0);
  // One reference belongs to the test's pointer and four to the handles for two events, an RTPC
  // and a switch.
  EXPECT_EQ(emitter->References(), 5u) << "every handle holds the emitter";
  first.DestroyEvent();
  EXPECT_FALSE(first.IsValid());
  EXPECT_EQ(emitter->FindEvent(0), nullptr);
  EXPECT_EQ(AudioEmitter::CreateEvent(emitter.Get(), "C", 0).Id(), 2);

  // No emitter: inert handles.
  AudioEmitterHandle none = AudioEmitter::CreateEvent(nullptr, "A", 0);
  EXPECT_FALSE(none.IsValid());
  // The return value tells the cases apart: -1 means the handle has no emitter, 0 that the emitter
  // took no action, as with an unknown id below, and 1 that the request was accepted.
  EXPECT_EQ(none.StartEvent(), -1);
  EXPECT_EQ(none.SetRtpc(1.0f), -1);
  EXPECT_FALSE(none.IsEventActive());
  none.DestroyEvent();
  // Unknown ids.
  EXPECT_EQ(emitter->StartEvent(99), 0);
  EXPECT_EQ(emitter->StopEvent(99), 0);
  EXPECT_EQ(emitter->SetRtpc(1.0f, 99), 0);
  EXPECT_EQ(emitter->SetSwitch(99, "x"), 0);
  EXPECT_FALSE(emitter->IsEventActive(99));
}

TEST(AudioEmitterEntries, ASecondStartBeforeTheFlushIsRefusedUnlessTheEntryRetriggers) {
  struct Case {
    uint32_t flags;
    int32_t second;
  };
  // 0x8 allows a second start before any flush, but only on an event that is not a pair: with 0x4
  // added the second start is refused again, since a pair would otherwise get two begins for one
  // end.
  const Case cases[] = {{0x0, 0}, {0x8, 1}, {0x8 | 0x4, 0}, {0x4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    CountedPtr<AudioEmitter> emitter = MakeEmitter(nullptr);
    const AudioEmitterHandle handle = AudioEmitter::CreateEvent(emitter.Get(), "E", c.flags);
    EXPECT_EQ(handle.StartEvent(), 1);
    EXPECT_EQ(handle.StartEvent(), c.second);
    EXPECT_TRUE(handle.IsEventActive());
    // No Update has run, so the start was never posted. The stop is still accepted and replaces
    // the requested start in the entry's state.
    EXPECT_EQ(handle.StopEvent(), 1);
    EXPECT_EQ(emitter->FindEvent(handle.Id())->state, AudioEmitterEvent::kStopRequested);
  }
}

TEST(AudioEmitterEntries, EndOfEventIdlesTheEntryButKeepsRestartsAndRetriggers) {
  struct Case {
    uint32_t flags;
    int32_t state;
    uint32_t types;
    int32_t after;
  };
  // Bit 1 in `types` is the end of the event. It idles an entry unless a new start is already
  // owed: a pending restart survives with no flags at all, but a requested start survives only on
  // a retriggering entry (0x8). There the end belongs to the earlier sound, and idling would lose
  // the new one.
  const Case cases[] = {
      {0x0, AudioEmitterEvent::kPlaying, 1, AudioEmitterEvent::kIdle},
      {0x0, AudioEmitterEvent::kStopped, 1, AudioEmitterEvent::kIdle},
      {0x0, AudioEmitterEvent::kRestartPending, 1, AudioEmitterEvent::kRestartPending},
      {0x8, AudioEmitterEvent::kStartRequested, 1, AudioEmitterEvent::kStartRequested},
      {0x0, AudioEmitterEvent::kStartRequested, 1, AudioEmitterEvent::kIdle},
      {0x0, AudioEmitterEvent::kPlaying, 4, AudioEmitterEvent::kPlaying},  // a marker, not the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " state " << c.state << " types " << c.types);
    AudioEmitterEvent entry;
    entry.flags = c.flags;
    entry.state = c.state;
    // The callback receives the address of the cookie rather than the cookie itself, hence the
    // extra level of indirection. The cookie is the entry, so the entry must stay at its address
    // for as long as a notification can arrive.
    void* cookie = &entry;
    AudioEmitterEvent::OnEndOfEvent(c.types, &cookie);
    EXPECT_EQ(entry.state, c.after);
  }
}

TEST(AudioEmitterEntries, RtpcValuesAreClampedThresholdedRateLimitedAndSmoothed) {
  CountedPtr<AudioEmitter> emitter = MakeEmitter(nullptr);
  AudioRtpcDesc clamp;
  clamp.name = "rpm";
  clamp.flags = AudioEmitterRtpc::kClamp;
  clamp.maximum = 100.0f;
  clamp.threshold = 5.0f;
  const AudioEmitterHandle clamped = AudioEmitter::CreateRtpc(emitter.Get(), clamp);
  // Clamping comes before the threshold test: 150 becomes 100, and the move from the initial 0 is
  // 100, well over the threshold of 5.
  EXPECT_EQ(clamped.SetRtpc(150.0f), 1);
  EXPECT_FLOAT_EQ(emitter->FindRtpc(clamped.Id())->value, 100.0f);
  EXPECT_TRUE(emitter->FindRtpc(clamped.Id())->dirty);
  clamped.SetRtpc(97.0f);
  EXPECT_FLOAT_EQ(emitter->FindRtpc(clamped.Id())->value, 100.0f) << "a move of 3 is below the threshold";
  // The minimum is left at its default, so -20 is clamped to 0. The move from 100 to 0 passes the
  // threshold and is stored.
  clamped.SetRtpc(-20.0f);
  EXPECT_FLOAT_EQ(emitter->FindRtpc(clamped.Id())->value, 0.0f);

  AudioRtpcDesc rate;
  rate.flags = AudioEmitterRtpc::kRateLimited;
  rate.rate = 1.0f;
  const AudioEmitterHandle limited = AudioEmitter::CreateRtpc(emitter.Get(), rate);
  // The step is the square root of the remaining distance, times the rate, times dt, so it shrinks
  // as the value nears its target. Starting from 0 this call moves by 5 and leaves 95 to go.
  limited.SetRtpcOverTime(100.0f, 0.5f);
  EXPECT_FLOAT_EQ(emitter->FindRtpc(limited.Id())->value, 5.0f) << "sqrt(100) x 1 x 0.5";
  limited.SetRtpcOverTime(5.0f, 0.5f);
  EXPECT_FLOAT_EQ(emitter->FindRtpc(limited.Id())->value, 5.0f);
  // The distance is 1, so the raw step would be sqrt(1) x 1 x 10 = 10. It is cut to the distance,
  // otherwise the value would shoot past 4.
  limited.SetRtpcOverTime(4.0f, 10.0f);
  EXPECT_FLOAT_EQ(emitter->FindRtpc(limited.Id())->value, 4.0f) << "a large step stops at the target";
  // Without the rate flag the target is taken at once.
  const AudioEmitterHandle plain = AudioEmitter::CreateRtpc(emitter.Get(), AudioRtpcDesc{});
  plain.SetRtpcOverTime(100.0f, 0.5f);
  EXPECT_FLOAT_EQ(emitter->FindRtpc(plain.Id())->value, 100.0f);

  AudioRtpcDesc smooth;
  smooth.flags = AudioEmitterRtpc::kSmoothed;
  smooth.smoothing = 0.2f;
  const AudioEmitterHandle smoothed = AudioEmitter::CreateRtpc(emitter.Get(), smooth);
  // Each call moves the value by the smoothing share of the remaining distance: 0 + 0.2 x 1 = 0.2,
  // then 0.2 + 0.2 x 0.8 = 0.36. The result depends on the number of calls, not on elapsed time.
  smoothed.SetRtpc(1.0f);
  EXPECT_FLOAT_EQ(emitter->FindRtpc(smoothed.Id())->value, 0.2f);
  smoothed.SetRtpc(1.0f);
  EXPECT_FLOAT_EQ(emitter->FindRtpc(smoothed.Id())->value, 0.36f);
}

TEST(AudioEmitterRange, TheRadiusIsInclusiveAndTheStateSwitchesOnlyOnChange) {
  struct Case {
    float radius;
    float listenerX;
    bool active;
  };
  // The emitter stays at the origin, so `listenerX` is the distance. A listener exactly at the
  // radius counts as inside, which is also why a radius of 0 still activates when both share one
  // position.
  const Case cases[] = {{10.0f, 10.0f, true}, {10.0f, 10.01f, false}, {0.0f, 0.0f, true}, {0.0f, 0.01f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " listener " << c.listenerX);
    CountedPtr<AudioEmitter> emitter(new AudioEmitter(nullptr, nullptr));
    AudioEmitterDesc desc;
    desc.radius = c.radius;
    emitter->ApplyDesc(desc);
    const oVector4 listener(c.listenerX, 0.0f, 0.0f, 1.0f);
    // The result reports a change, not the range itself. A new emitter is inactive, so a listener
    // out of range changes nothing and gives false, just as the repeated call does for one in
    // range.
    EXPECT_EQ(emitter->UpdateRange(listener), c.active);
    EXPECT_EQ(emitter->GetState() != AudioEmitter::kInactive, c.active);
    EXPECT_FALSE(emitter->UpdateRange(listener)) << "the state already matches";
  }
}

TEST(AudioEmitterPlacement, TrackedMovesGiveTheVelocity) {
  CountedPtr<AudioEmitter> emitter(new AudioEmitter(nullptr, nullptr));
  // Velocity is the move divided by dt: 1 unit in 0.5 gives 2.
  emitter->SetWorldPosition(oVector4(1.0f, 0.0f, 0.0f, 1.0f), 0.5f, true);
  EXPECT_FLOAT_EQ(emitter->Velocity().x(), 2.0f);
  // The emitter moves 4 units here, but no speed can be derived without elapsed time, so the last
  // velocity stands and a division by zero is avoided.
  emitter->SetWorldPosition(oVector4(5.0f, 0.0f, 0.0f, 1.0f), 0.0f, true);
  EXPECT_FLOAT_EQ(emitter->Velocity().x(), 2.0f) << "dt 0 keeps the velocity";
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(5.0f, 3.0f, 0.0f, 1.0f);
  // The y move of 3 in 1 second would give a velocity of 3 if it were tracked. With tracking off
  // the new placement is taken and the velocity is left alone, which suits jumps that should not
  // sound like motion.
  emitter->SetWorldTransform(m, 1.0f, false);
  EXPECT_FLOAT_EQ(emitter->Velocity().y(), 0.0f) << "untracked";
  EXPECT_FLOAT_EQ(emitter->WorldTransform().translation.y(), 3.0f);
}

// --- Groups ----------------------------------------------------------------------

TEST(AudioEmitterGroups, AGroupEntryReachesEveryMemberAndSkipsEmptyOnes) {
  CountedPtr<AudioEmitter> a = MakeEmitter(nullptr);
  CountedPtr<AudioEmitter> b = MakeEmitter(nullptr);
  CountedPtr<AudioEmitterGroup> group(new AudioEmitterGroup);
  group->AddMember(a.Get());
  // A null member is accepted and must be passed over by each group call below. It also must not
  // count against `AllActivated`.
  group->AddMember(nullptr);
  group->AddMember(b.Get());

  // Creating on the group creates an entry in each real member. Both members are new, so their own
  // ids start at 0 like the group's, and the checks below can look up id 0 in the members
  // directly.
  AudioEmitterGroupHandle event = AudioEmitterGroup::CreateEvent(group.Get(), "Hum", 0x4);
  AudioEmitterGroupHandle rtpc = AudioEmitterGroup::CreateRtpc(group.Get(), AudioRtpcDesc{"rpm"});
  AudioEmitterGroupHandle sw = AudioEmitterGroup::CreateSwitch(group.Get(), "gear");
  EXPECT_EQ(event.Id(), 0);
  EXPECT_EQ(rtpc.Id(), 0);
  EXPECT_FALSE(event.IsEventActive());
  event.StartEvent();
  EXPECT_TRUE(event.IsEventActive());
  EXPECT_TRUE(a->IsEventActive(0));
  EXPECT_TRUE(b->IsEventActive(0));
  rtpc.SetRtpc(7.0f);
  EXPECT_FLOAT_EQ(a->FindRtpc(0)->value, 7.0f);
  EXPECT_FLOAT_EQ(b->FindRtpc(0)->value, 7.0f);
  sw.SetSwitch("low");
  EXPECT_STREQ(b->FindSwitch(0)->state.Text(), "low");

  // Activation: every real member must be out of Inactive.
  EXPECT_FALSE(group->AllActivated());
  // `Activate` alone is enough to leave the inactive state; the members need no Update and no
  // sound object for `AllActivated` to count them.
  a->Activate();
  EXPECT_FALSE(group->AllActivated());
  b->Activate();
  EXPECT_TRUE(group->AllActivated());

  event.DestroyEvent();
  EXPECT_FALSE(event.IsValid());
  EXPECT_EQ(a->FindEvent(0), nullptr);
  EXPECT_EQ(b->FindEvent(0), nullptr);
  EXPECT_EQ(group->Find(AudioEmitterGroup::kEvents, 0), nullptr);
  rtpc.DestroyRtpc();
  sw.DestroySwitch();
  EXPECT_EQ(a->FindRtpc(0), nullptr);
  EXPECT_EQ(b->FindSwitch(0), nullptr);
  // With the event, RTPC and switch destroyed, nothing made for them may still hold the member. A
  // handle left behind in the group would push this count above 2.
  EXPECT_EQ(a->References(), 2u) << "the test's and the group's";

  // No group: inert.
  AudioEmitterGroupHandle none = AudioEmitterGroup::CreateEvent(nullptr, "Hum", 0);
  EXPECT_FALSE(none.IsValid());
  none.StartEvent();
  EXPECT_FALSE(none.IsEventActive());
  none.DestroyEvent();
}

// --- Over the audio service and the stand-in kit -----------------------------------

// Events: "Hum_b" starts a loop that "Hum_e" stops, "Beep_o" a short
// sound, "Loop" the loop.
std::vector<uint8_t> EmitterBank() {
  ssnd::BankContent c;
  c.id = H("EmitterTest");
  ssnd::BankSound beep;
  beep.id = H("beep");
  beep.frames = 480;
  ssnd::BankSound loop = beep;
  loop.id = H("loop");
  loop.flags = ssnd::kSoundLoop;
  c.sounds = {beep, loop};
  c.samples.assign(480, 1000);
  // Events refer to actions by position: each event names its first action and how many follow.
  // `Hum_b` and `Loop` share action 0, `Hum_e` is action 1 and `Beep_o` action 2, so reordering
  // this list changes what the events do.
  c.actions = {{ssnd::kActionPlay, loop.id, 0}, {ssnd::kActionStop, loop.id, 0}, {ssnd::kActionPlay, beep.id, 0}};
  c.events = {{H("Hum_b"), 0, 1}, {H("Hum_e"), 1, 1}, {H("Beep_o"), 2, 1}, {H("Loop"), 0, 1}};
  return ssnd::WriteBank(c);
}

class AudioEmitterServiceTest : public audio_test::AudioServiceTest {
 protected:
  void SetUp() override {
    AudioServiceTest::SetUp();
    // The base set-up fills `bank_` with its own bank, so the replacement has to come after it and
    // before `StartAndActivate`, which loads whatever `bank_` holds.
    bank_ = EmitterBank();
    StartAndActivate();
    // The empty base name keeps the event names at `Hum_b` or `Beep_o`, as the bank spells them.
    // With base B they would be `Hum_b_B` and match nothing.
    emitter_ = MakeEmitter(service_.get(), "");
  }
  void TearDown() override {
    // The emitter keeps a plain pointer to the service and cancels its notifications when it goes,
    // so it must be released before the base class destroys the service and the registry.
    emitter_ = CountedPtr<AudioEmitter>();
    AudioServiceTest::TearDown();
  }
  // Activates and flushes once; the engine id of the new object.
  uint64_t ActivateAndFlush() {
    emitter_->Activate();
    emitter_->Update(1.0f / 60.0f);
    EXPECT_EQ(emitter_->GetState(), AudioEmitter::kActive);
    return emitter_->Object() != nullptr ? emitter_->Object()->EngineId() : AudioObject::kNoEngineId;
  }
  // Looks the entry up without a null check, so use it only for an entry that has not been
  // destroyed.
  int32_t State(const AudioEmitterHandle& handle) const { return emitter_->FindEvent(handle.Id())->state; }

  CountedPtr<AudioEmitter> emitter_;
};

TEST_F(AudioEmitterServiceTest, APairStartedStoppedAndFlushedTwiceEndsIdleWithOneBeginAndOneEnd) {
  const AudioEmitterHandle hum = AudioEmitter::CreateEvent(emitter_.Get(), "Hum", 0x4);
  const uint64_t id = ActivateAndFlush();
  // The first flush sets up the new object before any event: the owner switch says `other` because
  // `self` is false. A `Line` with fewer arguments counts calls that begin with them, so the id
  // can be left out.
  EXPECT_EQ(ssnd::log::CountOf(Line("SetSwitch", {H("owner"), H("other"), id})), 1u);
  EXPECT_EQ(ssnd::log::CountOf(Line("SetAttenuationScalingFactor", {id})), 1u);
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("Hum_b")})), 0u) << "nothing asked yet";

  hum.StartEvent();
  emitter_->Update(0.0f);
  EXPECT_EQ(State(hum), AudioEmitterEvent::kPlaying);
  hum.StopEvent();
  emitter_->Update(0.0f);
  EXPECT_EQ(State(hum), AudioEmitterEvent::kStopped);
  // Stopped lasts for one flush and then becomes idle without another post. No `Frame` runs in
  // this test, so the step comes from Update and not from an end-of-event callback.
  emitter_->Update(0.0f);
  EXPECT_EQ(State(hum), AudioEmitterEvent::kIdle);
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("Hum_b"), id})), 1u);
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("Hum_e"), id})), 1u);
}

TEST_F(AudioEmitterServiceTest, AReactivatedEmitterRestartsItsEventsAndResendsEveryRtpcAndSwitch) {
  const AudioEmitterHandle loop = AudioEmitter::CreateEvent(emitter_.Get(), "Loop", 0x10);
  const AudioEmitterHandle rpm = AudioEmitter::CreateRtpc(emitter_.Get(), AudioRtpcDesc{"rpm"});
  const AudioEmitterHandle gear = AudioEmitter::CreateSwitch(emitter_.Get(), "gear");
  const AudioEmitterHandle heat = AudioEmitter::CreateRtpc(emitter_.Get(), AudioRtpcDesc{"heat"});
  const uint64_t first = ActivateAndFlush();
  loop.StartEvent();
  heat.SetRtpc(3.0f);
  emitter_->Update(0.0f);
  EXPECT_EQ(State(loop), AudioEmitterEvent::kPlaying);
  EXPECT_EQ(ssnd::log::CountOf(Line("SetRTPCValue", {H("rpm")})), 0u) << "never set: not dirty";
  EXPECT_EQ(ssnd::log::CountOf(Line("SetRTPCValue", {H("heat"), first})), 1u);
  emitter_->Update(0.0f);
  EXPECT_EQ(ssnd::log::CountOf(Line("SetRTPCValue", {H("heat"), first})), 1u) << "only changes are sent";

  // Losing the object turns a playing entry into a pending restart. The next activation can then
  // post it again without a new `StartEvent` from the owner.
  emitter_->Deactivate();
  EXPECT_EQ(emitter_->Object(), nullptr);
  EXPECT_EQ(State(loop), AudioEmitterEvent::kRestartPending);
  // Held while inactive, sent once active again.
  gear.SetSwitch("high");
  gear.SetSwitch("high");
  ssnd::log::Clear();  // the new object may take the old one's address
  const uint64_t second = ActivateAndFlush();
  EXPECT_EQ(State(loop), AudioEmitterEvent::kPlaying);
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("Loop"), second})), 1u);
  // A new object knows none of the earlier values, so reactivation sends every RTPC, even one that
  // was never set and was skipped for the first object.
  EXPECT_EQ(ssnd::log::CountOf(Line("SetRTPCValue", {H("rpm"), second})), 1u) << "re-sent at 0";
  EXPECT_EQ(ssnd::log::CountOf(Line("SetRTPCValue", {H("heat"), second})), 1u);
  EXPECT_EQ(ssnd::log::CountOf(Line("SetSwitch", {H("gear"), H("high"), second})), 1u);
  emitter_->Update(0.0f);
  EXPECT_EQ(ssnd::log::CountOf(Line("SetSwitch", {H("gear")})), 1u) << "an equal state is not sent again";

  // A switch never set goes with its empty state.
  const AudioEmitterHandle fresh = AudioEmitter::CreateSwitch(emitter_.Get(), "mode");
  // Suspending drops the object as a deactivation does, and lifting it activates the emitter again
  // without a call to `Activate`. The switch was created after the last Update, so the next one is
  // its first chance to be sent.
  emitter_->SetSuspended(true);
  EXPECT_EQ(emitter_->GetState(), AudioEmitter::kInactive);
  ssnd::log::Clear();
  emitter_->SetSuspended(false);
  emitter_->Update(0.0f);
  const uint64_t third = emitter_->Object()->EngineId();
  EXPECT_EQ(ssnd::log::CountOf(Line("SetSwitch", {H("mode"), H(""), third})), 1u);
}

TEST_F(AudioEmitterServiceTest, TheEndOfASingleEventIdlesItsEntry) {
  const AudioEmitterHandle beep = AudioEmitter::CreateEvent(emitter_.Get(), "Beep", 0x2);
  ActivateAndFlush();
  beep.StartEvent();
  emitter_->Update(0.0f);
  ASSERT_EQ(State(beep), AudioEmitterEvent::kPlaying);
  // The loop never updates the emitter itself: `Frame` mixes a block and delivers the callbacks,
  // and the end-of-event callback idles the entry. The limit of 100 frames turns a lost callback
  // into a failure instead of a hang.
  for (int frame = 0; frame < 100 && State(beep) != AudioEmitterEvent::kIdle; ++frame) Frame();
  EXPECT_EQ(State(beep), AudioEmitterEvent::kIdle);
  EXPECT_EQ(beep.StartEvent(), 1) << "an ended event starts again";
}

TEST_F(AudioEmitterServiceTest, DestroyingEntriesOrTheEmitterCancelsTheirNotifications) {
  // Every post holds one callback record while its id is known.
  AudioEmitterHandle beep = AudioEmitter::CreateEvent(emitter_.Get(), "Beep", 0x2);
  AudioEmitterHandle hum = AudioEmitter::CreateEvent(emitter_.Get(), "Hum", 0x4);
  const uint64_t id = ActivateAndFlush();
  // Counts are compared with one taken just before, so records already held for other posts do not
  // disturb the test.
  const size_t before = registry_->LiveCount();
  beep.StartEvent();
  emitter_->Update(0.0f);
  EXPECT_EQ(registry_->LiveCount(), before + 1);
  // No frame has run since the post, so the sound cannot have ended by itself. The drop in the
  // count comes from the entry cancelling its own notification.
  beep.DestroyEvent();
  EXPECT_EQ(registry_->LiveCount(), before);
  hum.StartEvent();
  emitter_->Update(0.0f);
  hum.DestroyEvent();
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("Hum_e"), id})), 1u) << "an active pair ends at once";

  // The emitter goes while its event plays: the object lives on until its
  // sounds end, but no notification may reach the freed entry.
  AudioEmitterHandle again = AudioEmitter::CreateEvent(emitter_.Get(), "Beep", 0x2);
  const size_t beforeAgain = registry_->LiveCount();
  again.StartEvent();
  emitter_->Update(0.0f);
  EXPECT_EQ(registry_->LiveCount(), beforeAgain + 1);
  // The handle also holds the emitter. Unless it is cleared first, resetting `emitter_` would not
  // free the emitter and the test would prove nothing.
  again = AudioEmitterHandle();
  emitter_ = CountedPtr<AudioEmitter>();
  EXPECT_EQ(registry_->LiveCount(), beforeAgain);
  // These frames mix sound and deliver callbacks after the entry's memory is gone, which is when a
  // record left behind would write to it.
  for (int frame = 0; frame < 4; ++frame) Frame();
}

TEST_F(AudioEmitterServiceTest, ShutdownEndsPlayingPairsAndKeepsTheEntries) {
  const AudioEmitterHandle hum = AudioEmitter::CreateEvent(emitter_.Get(), "Hum", 0x4);
  const AudioEmitterHandle idle = AudioEmitter::CreateEvent(emitter_.Get(), "Other", 0x4);
  const uint64_t id = ActivateAndFlush();
  hum.StartEvent();
  emitter_->Update(0.0f);
  // Shutdown posts the end name at once for the pair that is playing and nothing for the one never
  // started. Both entries remain, so handles still find them afterwards.
  emitter_->Shutdown();
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("Hum_e"), id})), 1u);
  EXPECT_EQ(ssnd::log::CountOf(Line("PostEvent", {H("Other_e")})), 0u);
  EXPECT_NE(emitter_->FindEvent(hum.Id()), nullptr);
  EXPECT_NE(emitter_->FindEvent(idle.Id()), nullptr);
}

TEST_F(AudioEmitterServiceTest, TheEmitterWaitsForItsSoundbanksOnce) {
  BankUnit unit;
  ItemEntry entry;
  entry.name = "ShipBank";
  entry.dataUnit = &unit;
  {
    AudioEmitterDesc desc;
    desc.emitterName = "Engine";
    desc.radius = 10.0f;
    desc.AddSoundbank(ItemHandle::FromEntry(&entry));
    // An empty handle in the list must not hold the emitter back: only the real bank decides when
    // the wait ends.
    desc.AddSoundbank(ItemHandle());
    emitter_->ApplyDesc(desc);
  }
  EXPECT_EQ(unit.uses, 1) << "the description's data reference";
  emitter_->Activate();
  for (int frame = 0; frame < 3; ++frame) emitter_->Update(0.0f);
  EXPECT_EQ(emitter_->GetState(), AudioEmitter::kWaitingForBanks);
  EXPECT_FALSE(emitter_->BanksReady());
  unit.loaded = true;
  emitter_->Update(0.0f);
  EXPECT_EQ(emitter_->GetState(), AudioEmitter::kActive);
  EXPECT_TRUE(emitter_->BanksReady());
  unit.loaded = false;
  emitter_->Deactivate();
  emitter_->Activate();
  emitter_->Update(0.0f);
  EXPECT_EQ(emitter_->GetState(), AudioEmitter::kActive) << "banks ready is never cleared";
  // `unit` is local to this test while the emitter lives until `TearDown`. Shutdown has to give
  // the data reference back here, or the emitter would later release a unit that no longer exists.
  emitter_->Shutdown();
  EXPECT_EQ(unit.uses, 0);
}

TEST(AudioEmitterWithoutObject, AnEmitterWhoseObjectIsRefusedWaitsAndTriesAgain) {
  // Declared before the emitter so that it is destroyed after it, since the emitter keeps a plain
  // pointer to it.
  audio_test::RecordingAudio audio;  // makes no objects
  CountedPtr<AudioEmitter> emitter = MakeEmitter(&audio);
  const AudioEmitterHandle hum = AudioEmitter::CreateEvent(emitter.Get(), "Hum", 0x4);
  hum.StartEvent();
  emitter->Activate();
  // There are no soundbanks to wait for, yet the emitter stays in the waiting state, because
  // becoming active also needs a sound object. The requested start is not used up by this flush.
  emitter->Update(0.0f);
  EXPECT_EQ(emitter->GetState(), AudioEmitter::kWaitingForBanks);
  EXPECT_EQ(emitter->FindEvent(hum.Id())->state, AudioEmitterEvent::kStartRequested) << "kept for later";
  emitter->Deactivate();
  EXPECT_EQ(emitter->GetState(), AudioEmitter::kInactive);
}

}  // namespace
