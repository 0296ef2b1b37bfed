// The kit's engine over the memory output: what the mixer makes of events,
// positions, RTPCs, switches and states, against closed forms, and the
// callbacks and refusals the callers rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/platform/sound/sound_fixture.h"

namespace ssnd_test {
namespace {

using namespace ssnd;

// Posts events on the fixture's object, renders blocks by hand and checks the stereo samples by
// RMS or by counting sign changes. Render returns the samples collected since the output was last
// cleared, so a test that measures again clears it first and then counts frames from zero.
// Callbacks go through Record into one shared list, which a test empties before using it, stamped
// with the block the test says it is on. The last test runs without the fixture, since it needs
// the engine down.
struct Seen {
  CallbackType type;
  PlayingId playing;
  uint32_t marker;
  size_t block;
};
std::vector<Seen> seen;
// Advanced by the test's own render loop, not by the engine. Callbacks made outside such a loop
// are stamped with whatever value it last held.
size_t currentBlock = 0;

void Record(CallbackType type, CallbackInfo* info) {
  EXPECT_EQ(info->cookie, &seen);
  seen.push_back({type, info->playingId, info->markerId, currentBlock});
}

// Counts sign changes on the left channel between frames from and to; a zero sample counts as
// positive. A sine changes sign twice a cycle, so 1024 frames of 1 kHz at 48 kHz (21.3 cycles)
// give about 42.7.
size_t ZeroCrossings(const std::vector<float>& s, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from + 1; i < to; ++i) n += (s[(i - 1) * 2] < 0) != (s[i * 2] < 0) ? 1 : 0;
  return n;
}

using EngineTest = SoundEngineTest;

TEST_F(EngineTest, ACentredToneHasTheRmsOfTheEqualPowerPanLaw) {
  ASSERT_NE(engine::PostEvent("play_tone", kObject), kInvalidPlayingId);
  const auto s = Render(4);
  // Four blocks of 1024 stereo frames. The frame windows and block numbers in the other fixture
  // tests rest on this block size.
  ASSERT_EQ(s.size(), 4u * 1024 * 2);
  // Amplitude 0.5: RMS 0.5 / sqrt(2), times cos(pi / 4) on each side.
  EXPECT_NEAR(Rms(s, 2, 0, 0, 4096), 0.25, 0.002);
  EXPECT_NEAR(Rms(s, 2, 1, 0, 4096), 0.25, 0.002);
}

TEST_F(EngineTest, DistanceAndScaleAttenuateAndSidePansFollowThePanLaw) {
  struct Case {
    Vector3 position;
    float scale;
    // The "far" sound has radius 100 and fades linearly with distance over scale: 50 at scale 2
    // counts as 25, so 0.75 * 0.25 = 0.1875. Fully to one side the pan gain is 1 instead of cos(pi
    // / 4), which leaves 0.5 / sqrt(2) = 0.3535534, times 0.9 for distance 10.
    double left, right;  // expected RMS
  } cases[] = {
      {{0, 0, 0}, 1, 0.25, 0.25},
      {{0, 0, 50}, 1, 0.125, 0.125},         // half the radius
      {{0, 0, 50}, 2, 0.1875, 0.1875},       // the scale halves the distance
      {{0, 0, 150}, 1, 0, 0},                // past the radius
      {{10, 0, 0}, 1, 0, 0.9 * 0.3535534},   // right of the listener
      {{-10, 0, 0}, 1, 0.9 * 0.3535534, 0},  // left of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << "," << c.position.z << " scale " << c.scale);
    ClearMemoryOutput();
    Transform t;
    t.position = c.position;
    ASSERT_EQ(engine::SetPosition(kObject, t), kSuccess);
    ASSERT_EQ(engine::SetAttenuationScalingFactor(kObject, c.scale), kSuccess);
    const PlayingId id = engine::PostEvent("play_far", kObject);
    const auto s = Render(2);
    EXPECT_NEAR(Rms(s, 2, 0, 0, 2048), c.left, 0.003);
    EXPECT_NEAR(Rms(s, 2, 1, 0, 2048), c.right, 0.003);
    // The sound lasts a second and a case renders only 2048 frames, so without the stop it would
    // still be sounding under the next case.
    engine::StopPlayingID(id);
  }
}

TEST_F(EngineTest, RtpcCurvesDriveVolumeAndPitchPerObjectOverGlobal) {
  ASSERT_EQ(engine::SetRTPCValue("level", 100), kSuccess);          // global: 0 dB
  ASSERT_EQ(engine::SetRTPCValue("level", 50, kObject), kSuccess);  // object: -10 dB
  engine::PostEvent("play_tone", kObject);
  auto s = Render(2);
  // The curve runs from -20 dB at 0 to 0 dB at 100, so the object's 50 gives -10 dB, a factor of
  // 10^(-10 / 20) = 0.316. The global 100 would have left the level at 0.25.
  EXPECT_NEAR(Rms(s, 2, 0, 0, 2048), 0.25 * std::pow(10.0, -0.5), 0.002);

  ClearMemoryOutput();
  ASSERT_EQ(engine::SetRTPCValue("level", 100, kObject), kSuccess);
  // The same voice is still playing, so this and the pitch change below also show that new values
  // reach a voice already started. The count taken here is the base for the octave: about 43
  // crossings become about 85.
  s = Render(1);
  const size_t base = ZeroCrossings(s, 0, 1024);
  ASSERT_EQ(engine::SetRTPCValue("speed", 100, kObject), kSuccess);  // one octave up
  ClearMemoryOutput();
  s = Render(1);
  EXPECT_NEAR(static_cast<double>(ZeroCrossings(s, 0, 1024)), 2.0 * base, 2.0);
}

TEST_F(EngineTest, SwitchContainersPlayTheChildOfTheObjectsSwitch) {
  struct Case {
    // Null skips SetSwitch, so the first case plays the container's default, the 1 kHz tone. "low"
    // plays the 500 Hz sound, with half the crossings. "unknown" comes straight after "low" on
    // purpose: 42.7 there means the container went back to its default and did not keep the last
    // child. Setting a value that has no child still succeeds.
    const char* state;
    double crossings;  // in 1024 frames
  } cases[] = {{nullptr, 42.7}, {"high", 42.7}, {"low", 21.3}, {"unknown", 42.7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state ? c.state : "(default)");
    if (c.state) {
      ASSERT_EQ(engine::SetSwitch("thrust", c.state, kObject), kSuccess);
    }
    ClearMemoryOutput();
    const PlayingId id = engine::PostEvent("play_engine", kObject);
    const auto s = Render(1);
    EXPECT_NEAR(static_cast<double>(ZeroCrossings(s, 0, 1024)), c.crossings, 2.0);
    engine::StopPlayingID(id);
  }
}

TEST_F(EngineTest, StatesSetByCallsAndByEventsChangeTheirBusVolume) {
  engine::PostEvent("play_tone", kObject);
  // The state is set after the tone has started, so it must act on a voice already playing.
  // -6.0206 dB is a factor of 0.5, hence 0.125 below.
  engine::PostEvent("Pause_b", kObject);  // state pause=on: Sfx -6 dB
  EXPECT_EQ(engine::GetState(H("pause")), H("on"));
  auto s = Render(1);
  EXPECT_NEAR(Rms(s, 2, 0, 0, 1024), 0.125, 0.002);
  // The bank has no entry for "off", so the bus returns to its full volume.
  ASSERT_EQ(engine::SetState("pause", "off"), kSuccess);
  ClearMemoryOutput();
  s = Render(1);
  EXPECT_NEAR(Rms(s, 2, 0, 0, 1024), 0.25, 0.002);
}

TEST_F(EngineTest, EndOfEventComesOnceWhenTheLastVoiceEndsOrAtOnceForEventsThatPlayNothing) {
  seen.clear();
  const PlayingId shortId = engine::PostEvent("play_short", kObject, kEndOfEvent, Record, &seen);
  const PlayingId stateId = engine::PostEvent("Pause_b", kObject, kEndOfEvent, Record, &seen);
  const PlayingId loopId = engine::PostEvent("loop_b", kObject, kEndOfEvent, Record, &seen);
  for (currentBlock = 0; currentBlock < 4; ++currentBlock) engine::RenderAudio();
  // Two, not three: the looped sound is only 480 frames long, but it must still be running after
  // 4096.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].playing, stateId);
  EXPECT_EQ(seen[0].block, 0u);
  EXPECT_EQ(seen[1].playing, shortId);  // 1500 frames end in the second block
  EXPECT_EQ(seen[1].block, 1u);
  engine::PostEvent("loop_e", kObject);  // stops the loop on the object
  // No block is rendered after the stop, so the loop's end must be reported from within the
  // PostEvent call.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].playing, loopId);
  EXPECT_EQ(seen[2].type, kEndOfEvent);
}

TEST_F(EngineTest, CancelledCallbacksAndForgottenCookiesAreNotCalled) {
  seen.clear();
  const PlayingId a = engine::PostEvent("play_short", kObject, kEndOfEvent, Record, &seen);
  engine::PostEvent("play_short", kObject, kEndOfEvent, Record, &seen);
  // Cancelling by playing id silences only the first post; the second, with the same cookie, still
  // reports. Both sounds last 1500 frames and so end within the two blocks rendered.
  engine::CancelEventCallback(a);
  Render(2);
  EXPECT_EQ(seen.size(), 1u);
  engine::PostEvent("play_short", kObject, kEndOfEvent, Record, &seen);
  // By cookie, every post that carries it is dropped. The count stays at the one call from before.
  engine::CancelEventCallbackCookie(&seen);
  Render(2);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(EngineTest, MusicSegmentsCallEntryMarkersExitCueAndEndInOrder) {
  seen.clear();
  engine::PostEvent("play_segment", kObject,
                    kEndOfEvent | kMusicSyncEntry | kMusicSyncExit | kMusicSyncUserCue | kMarker, Record, &seen);
  for (currentBlock = 0; currentBlock < 6; ++currentBlock) engine::RenderAudio();
  struct Want {
    CallbackType type;
    uint32_t marker;
    size_t block;
  } want[] = {{kMusicSyncEntry, 0, 0},
              {kMarker, 77, 1},
              {kMusicSyncUserCue, 77, 1},
              {kMusicSyncExit, 0, 2},
              {kEndOfEvent, 0, 4}};
  ASSERT_EQ(seen.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].type, want[i].type);
    EXPECT_EQ(seen[i].marker, want[i].marker);
    EXPECT_EQ(seen[i].block, want[i].block);
  }
}

TEST_F(EngineTest, VoicesPastTheLimitOrUnderTheThresholdGoVirtualAndKeepTheirPlace) {
  ASSERT_EQ(engine::SetMaxNumVoicesLimit(2), kSuccess);
  for (int i = 0; i < 3; ++i) engine::PostEvent("play_tone", kObject);
  auto s = Render(1);
  EXPECT_EQ(engine::MaxVoices(), 2u);
  // Each tone gives 0.25 and they started together, so two add up to 0.5. A third one mixed in
  // would make 0.75.
  EXPECT_NEAR(Rms(s, 2, 0, 0, 1024), 0.5, 0.004);  // two tones in phase
  engine::StopAll();

  // Under the threshold the loop is silent but still playing; back over it, it sounds again.
  seen.clear();
  ASSERT_EQ(engine::SetVolumeThreshold(-10), kSuccess);
  ASSERT_EQ(engine::SetRTPCValue("level", 0, kObject), kSuccess);  // -20 dB
  engine::PostEvent("play_tone", kObject, kEndOfEvent, Record, &seen);
  ClearMemoryOutput();
  s = Render(2);
  // Exactly zero, since a voice under the threshold is left out of the mix. Played at -20 dB it
  // would still measure 0.025.
  EXPECT_EQ(Rms(s, 2, 0, 0, 2048), 0.0);
  ASSERT_EQ(engine::SetRTPCValue("level", 100, kObject), kSuccess);
  ClearMemoryOutput();
  s = Render(1);
  EXPECT_NEAR(Rms(s, 2, 0, 0, 1024), 0.25, 0.002);
  EXPECT_TRUE(seen.empty());
}

TEST_F(EngineTest, AuxSendsCarryTheVoiceIntoTheReverb) {
  const engine::AuxSend sends[] = {{H("Reverb"), 1.0f}};
  ASSERT_EQ(engine::SetGameObjectAuxSendValues(kObject, sends, 1), kSuccess);
  const PlayingId id = engine::PostEvent("play_short", kObject);
  Render(2);
  engine::StopPlayingID(id);
  ClearMemoryOutput();
  // The dry sound has ended; the reverb's tail goes on.
  const auto s = Render(2);
  // The 1500 frames of dry sound were over before the output was cleared, so what is measured here
  // comes from the aux bus alone.
  EXPECT_GT(Rms(s, 2, 0, 0, 1024), 0.001);
}

TEST_F(EngineTest, ShareSetsByNameGoIntoTheBusSlotAndClearWithZero) {
  struct Refused {
    uint32_t slot;
    UniqueId shareSet;
  };
  // The bus takes slot 0 below but refuses slot 1, and it refuses a share set name that is not
  // known.
  for (const Refused& r : {Refused{1, H("Reverb")}, Refused{0, H("Chorus")}}) {
    EXPECT_EQ(engine::SetBusEffect(H("Reverb"), r.slot, r.shareSet), kInvalidParameter) << r.slot;
  }
  const engine::AuxSend sends[] = {{H("Reverb"), 1.0f}};
  ASSERT_EQ(engine::SetGameObjectAuxSendValues(kObject, sends, 1), kSuccess);
  // Plays the short sound to its end and returns the level of the block after it, which holds only
  // what the aux bus still gives out. The send set above stays on the object for both calls.
  auto tailAfterShort = [this] {
    const PlayingId id = engine::PostEvent("play_short", kObject);
    Render(2);
    engine::StopPlayingID(id);
    ClearMemoryOutput();
    const double tail = Rms(Render(2), 2, 0, 0, 1024);
    // 200 blocks are a little over four seconds. A tail left over from one call would otherwise be
    // measured in the next.
    Render(200);  // whatever rings dies out
    return tail;
  };
  ASSERT_EQ(engine::SetBusEffect(H("Reverb"), 0, 0u), kSuccess);
  EXPECT_EQ(tailAfterShort(), 0.0) << "cleared: the aux bus is dry";
  // The same name stands for two things here: the bus in the first argument, the share set in the
  // last.
  ASSERT_EQ(engine::SetBusEffect(H("Reverb"), 0, H("Reverb")), kSuccess);
  EXPECT_GT(tailAfterShort(), 0.001) << "the reverb share set rings on";
}

TEST_F(EngineTest, BadValuesAndUnknownNamesAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(engine::SetRTPCValue("level", nan, kObject), kInvalidParameter);
  EXPECT_EQ(engine::SetRTPCValue("level", inf), kInvalidParameter);
  for (float f : {0.0f, -1.0f, nan}) EXPECT_EQ(engine::SetAttenuationScalingFactor(kObject, f), kInvalidParameter) << f;
  const engine::AuxSend five[5];
  EXPECT_EQ(engine::SetGameObjectAuxSendValues(kObject, five, 5), kInvalidParameter);
  EXPECT_EQ(engine::PostEvent("no_such_event", kObject), kInvalidPlayingId);
  EXPECT_EQ(engine::PostEvent("play_tone", 555), kInvalidPlayingId);  // not registered
  EXPECT_EQ(engine::PostEvent(static_cast<const char*>(nullptr), kObject), kInvalidPlayingId);
  // Arms a single failure: the next post is refused though it is valid, and the one after it goes
  // through.
  log::FailNext("PostEvent");
  EXPECT_EQ(engine::PostEvent("play_tone", kObject), kInvalidPlayingId);
  EXPECT_NE(engine::PostEvent("play_tone", kObject), kInvalidPlayingId);
  EXPECT_TRUE(engine::IsKnownId(H("thrust")));
  EXPECT_FALSE(engine::IsKnownId(H("nothing")));
}

TEST_F(EngineTest, UnloadingABankEndsItsVoicesAndForgetsItsEvents) {
  seen.clear();
  const PlayingId id = engine::PostEvent("loop_b", kObject, kEndOfEvent, Record, &seen);
  ASSERT_EQ(engine::UnloadBank(bank_, image_.data()), kSuccess);
  // The end is reported during the unload, without a block being rendered.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].playing, id);
  EXPECT_EQ(engine::PostEvent("loop_b", kObject), kInvalidPlayingId);
  EXPECT_EQ(engine::UnloadBank(bank_, image_.data()), kFail);
}

TEST(SoundEngineDown, CallsDoNothingAndSayWhy) {
  EXPECT_EQ(engine::PostEvent("play_tone", 1), kInvalidPlayingId);
  EXPECT_EQ(engine::SetState("a", "b"), kFail);
  EXPECT_EQ(engine::RenderAudio(), kFail);
  EXPECT_EQ(engine::LoadBank("Init", 0, nullptr), kFail);
  InitSettings init;
  init.manualRender = true;
  EXPECT_EQ(engine::Init(init, PlatformSettings{}), kFail);  // no memory manager
  EXPECT_NE(engine::LastError().find("memory manager"), std::string::npos);
  ASSERT_EQ(memory::Init(4), kSuccess);
  init.output = "speaker";
  EXPECT_EQ(engine::Init(init, PlatformSettings{}), kFail);
  EXPECT_NE(engine::LastError().find("unknown sound output 'speaker'"), std::string::npos);
  // Both Init calls above failed, so the engine is still down although the memory manager is up.
  EXPECT_EQ(music::Init(MusicSettings{}), kFail);  // needs the sound engine
  // A second memory::Init is refused while one is in force, so leaving it up would fail the SetUp
  // of a later test.
  memory::Term();
}

}  // namespace
}  // namespace ssnd_test
