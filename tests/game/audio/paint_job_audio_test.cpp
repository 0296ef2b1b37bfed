// The ship's paint job entries (made only once the emitter manager is ready,
// a missing stage group leaving its handles without id) and the three-band
// crossfade record (the band weights across the range, a range of 0, reset
// and shutdown).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "game/audio/audio_emitter.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/crossfade_audio.h"
#include "game/audio/paint_job_audio.h"

namespace {

// Groups by name, each with one member emitter; ready when told.
class StageEmitters final : public IAudioEmitterManager {
 public:
  // Reads a flag the test flips, so one manager can be asked first while unready and again once
  // ready.
  bool IsReady(ReadinessReporter&) override { return ready; }
  bool HasEmitter(const char*) const override { return false; }
  bool HasGroup(const char* name) const override { return groups.count(name) != 0; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char*) const override { return {}; }
  CountedPtr<AudioEmitterGroup> FindGroup(const char* name) const override {
    auto it = groups.find(name);
    return it != groups.end() ? it->second : CountedPtr<AudioEmitterGroup>();
  }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }

  // A group of one new emitter; the emitter.
  AudioEmitter* AddGroup(const char* name) {
    // The local counted pointers end with this method, so the raw pointer handed back relies on
    // the group in the map, and its membership, to keep the emitter alive.
    CountedPtr<AudioEmitterGroup> group(new AudioEmitterGroup);
    CountedPtr<AudioEmitter> emitter(new AudioEmitter(nullptr, nullptr));
    group->AddMember(emitter.Get());
    groups[name] = group;
    return emitter.Get();
  }

  bool ready = false;
  std::map<std::string, CountedPtr<AudioEmitterGroup>> groups;
};

// Finds an event by its name by trying the ids 0 to 31, because the emitter looks entries up by
// id. Ids without an entry are skipped, the lowest id wins if a name occurs twice, and an entry
// with an id of 32 or more would go unnoticed.
const AudioEmitterEvent* PaintEventNamed(const AudioEmitter* emitter, const char* name) {
  for (uint32_t id = 0; id < 32; ++id) {
    const AudioEmitterEvent* e = emitter->FindEvent(id);
    if (e != nullptr && std::strcmp(e->eventName.Text(), name) == 0) return e;
  }
  return nullptr;
}

// The same search over the ids 0 to 31 for a parameter; nullptr when none has the name.
const AudioEmitterRtpc* PaintRtpcNamed(const AudioEmitter* emitter, const char* name) {
  for (uint32_t id = 0; id < 32; ++id) {
    const AudioEmitterRtpc* r = emitter->FindRtpc(id);
    if (r != nullptr && std::strcmp(r->name.Text(), name) == 0) return r;
  }
  return nullptr;
}

// False both for an event that does not exist and for one in another state, so a test that expects
// false cannot tell the two apart.
bool StartRequested(const AudioEmitter* emitter, const char* name) {
  const AudioEmitterEvent* e = PaintEventNamed(emitter, name);
  return e != nullptr && e->state == AudioEmitterEvent::kStartRequested;
}

// The groups exist from the start, so readiness alone decides between the first Create, which must
// leave no entry behind, and the second, which must succeed on the same record.
TEST(PaintJobAudioTest, NothingIsMadeBeforeTheManagerIsReadyThenEveryStageGetsItsEntries) {
  StageEmitters emitters;
  AudioEmitter* stage1 = emitters.AddGroup("PaintStage_1");
  AudioEmitter* stage2 = emitters.AddGroup("PaintStage_2");
  AudioEmitter* stage3 = emitters.AddGroup("PaintStage_3");
  PaintJobAudio paint;
  paint.emitters = paint.readiness = &emitters;
  EXPECT_FALSE(paint.Create());
  EXPECT_EQ(stage1->FindEvent(0), nullptr);
  EXPECT_FALSE(paint.start.IsValid());

  emitters.ready = true;
  ASSERT_TRUE(paint.Create());
  struct Expected {
    const AudioEmitter* stage;
    const char* event;
    uint32_t flags;  // 0: not on this stage
  };
  // Start belongs to the first stage and end to the last, while progress is on all three. A row
  // with flags of 0 expects the event to be absent, so {stage2, "PaintJobStart", 0} fails if the
  // event turns up there.
  const Expected events[] = {
      {stage1, "PaintJobStart", 26}, {stage1, "PaintJobProgress", 22}, {stage1, "PaintJobEnd", 0},
      {stage2, "PaintJobStart", 0},  {stage2, "PaintJobProgress", 22}, {stage2, "PaintJobEnd", 0},
      {stage3, "PaintJobStart", 0},  {stage3, "PaintJobProgress", 22}, {stage3, "PaintJobEnd", 26},
  };
  for (const Expected& e : events) {
    SCOPED_TRACE(e.event);
    const AudioEmitterEvent* found = PaintEventNamed(e.stage, e.event);
    // Compares presence with expectation in both directions: an event that is lacking and one too
    // many both end the test here, before the flags are read.
    ASSERT_EQ(found != nullptr, e.flags != 0);
    if (found != nullptr) {
      EXPECT_EQ(found->flags, e.flags);
    }
  }
  // Both parameters are expected on all three stages, and the level alone is rate limited, with a
  // rate of 4.
  for (const AudioEmitter* stage : {stage1, stage2, stage3}) {
    const AudioEmitterRtpc* progress = PaintRtpcNamed(stage, "paint_job_progress");
    const AudioEmitterRtpc* level = PaintRtpcNamed(stage, "paint_job_level");
    ASSERT_NE(progress, nullptr);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(progress->flags, 0u);
    EXPECT_EQ(level->flags, static_cast<uint32_t>(AudioEmitterRtpc::kRateLimited));
    EXPECT_FLOAT_EQ(level->rate, 4.0f);
  }
}

// With PaintStage_2 absent, Create still succeeds. The handle arrays count from 0, so the second
// stage is index 1 and index 0 still drives stage 1.
TEST(PaintJobAudioTest, AMissingStageGroupLeavesItsHandlesWithoutIdAndTheOthersWork) {
  StageEmitters emitters;
  emitters.ready = true;
  AudioEmitter* stage1 = emitters.AddGroup("PaintStage_1");
  emitters.AddGroup("PaintStage_3");
  PaintJobAudio paint;
  paint.emitters = paint.readiness = &emitters;
  ASSERT_TRUE(paint.Create());
  EXPECT_FALSE(paint.progress[1].IsValid());
  EXPECT_FALSE(paint.progressRtpc[1].IsValid());
  EXPECT_FALSE(paint.levelRtpc[1].IsValid());
  // Starting a handle without id has to do nothing. No check follows it directly; the test shows
  // it by going on to the start event, which must still work.
  paint.progress[1].StartEvent();
  paint.start.StartEvent();
  EXPECT_TRUE(StartRequested(stage1, "PaintJobStart"));
  paint.progressRtpc[0].SetRtpc(0.5f);
  EXPECT_FLOAT_EQ(PaintRtpcNamed(stage1, "paint_job_progress")->value, 0.5f);
  // The end event sits on PaintStage_3, so this shows that the stage after the gap was still set
  // up.
  EXPECT_TRUE(paint.end.IsValid());
}

// Builds the crossfade's entries on one group with one emitter, so what the record sends through
// its handles can be read back from that emitter by name.
class CrossfadeAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The emitter joins before the entries are created through the group, since the tests look for
    // those entries on this emitter.
    group_->AddMember(emitter_.Get());
    CrossfadeAudio::Entries entries;
    entries.held[0] = group_;
    for (uint32_t i = 0; i < CrossfadeAudio::kEventCount; ++i) {
      // The loop index doubles as the enum value, so the order of the names must match the order
      // of CrossfadeAudio::Event, and below that of CrossfadeAudio::Rtpc. A swapped name would
      // make Started and Weight read the wrong entry.
      entries.events[i] = AudioEmitterGroup::CreateEvent(group_.Get(), kEvents[i], 4);
    }
    for (uint32_t i = 0; i < CrossfadeAudio::kRtpcCount; ++i) {
      AudioRtpcDesc desc;
      desc.name = kRtpcs[i];
      entries.rtpcs[i] = AudioEmitterGroup::CreateRtpc(group_.Get(), desc);
    }
    crossfade_.Create(entries);
  }
  static constexpr const char* kEvents[CrossfadeAudio::kEventCount] = {"cf_start", "cf_low", "cf_middle", "cf_high",
                                                                       "cf_reset"};
  static constexpr const char* kRtpcs[CrossfadeAudio::kRtpcCount] = {"cf_pos_1", "cf_pos_2",  "cf_pos_3",
                                                                     "cf_low",   "cf_middle", "cf_high"};
  // Gives NaN when the parameter does not exist. NaN fails the equality and the near checks alike,
  // so a lost entry cannot pass for a weight of 0.
  float Weight(CrossfadeAudio::Rtpc rtpc) const {
    const AudioEmitterRtpc* r = PaintRtpcNamed(emitter_.Get(), kRtpcs[rtpc]);
    return r != nullptr ? r->value : std::nanf("");
  }
  bool Started(CrossfadeAudio::Event event) const { return StartRequested(emitter_.Get(), kEvents[event]); }
  // Sets the events back to idle by hand, so a start request seen afterwards must come from a
  // later call. FindEvent hands out const entries, hence the cast.
  void ClearStarts() {
    for (uint32_t id = 0; id < 16; ++id) {
      if (auto* e = const_cast<AudioEmitterEvent*>(emitter_->FindEvent(id))) e->state = AudioEmitterEvent::kIdle;
    }
  }

  // Members are destroyed in reverse order, so the crossfade goes first, while the fixture still
  // holds the group and the emitter.
  CountedPtr<AudioEmitter> emitter_{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitterGroup> group_{new AudioEmitterGroup};
  CrossfadeAudio crossfade_{nullptr, nullptr};
};

// Begin requests the start event and all three bands at once; from then on the weights decide how
// much of each band is wanted.
TEST_F(CrossfadeAudioTest, TheBandWeightsFollowTheValuesPlaceInTheRange) {
  crossfade_.Begin(200.0f);
  EXPECT_TRUE(crossfade_.IsActive());
  for (CrossfadeAudio::Event e :
       {CrossfadeAudio::kStart, CrossfadeAudio::kBandLow, CrossfadeAudio::kBandMiddle, CrossfadeAudio::kBandHigh}) {
    EXPECT_TRUE(Started(e)) << e;
  }
  EXPECT_FALSE(Started(CrossfadeAudio::kReset));
  struct Case {
    float value;
    float n, low, middle, high;
  };
  // The position n fits (value + range) / (2 * range): with a range of 200, -100 gives 100 / 400 =
  // 0.25 and 100 gives 300 / 400 = 0.75. At 0 the low and middle bands share the weight by halves,
  // at the top the high band has it alone, and at the very bottom no band has any.
  const Case cases[] = {{-200.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                        {0.0f, 0.5f, 0.5f, 0.5f, 0.0f},
                        {200.0f, 1.0f, 0.0f, 0.0f, 1.0f},
                        {100.0f, 0.75f, 0.0f, 0.75f, 0.25f},
                        {-100.0f, 0.25f, 0.75f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    crossfade_.Update(0.1f, c.value);
    for (CrossfadeAudio::Rtpc p :
         {CrossfadeAudio::kPosition1, CrossfadeAudio::kPosition2, CrossfadeAudio::kPosition3}) {
      EXPECT_FLOAT_EQ(Weight(p), c.n);
    }
    // An absolute tolerance is used for the weights because several are expected to be 0, where a
    // comparison in units of the last place allows almost no rounding error.
    EXPECT_NEAR(Weight(CrossfadeAudio::kLowWeight), c.low, 1e-6f);
    EXPECT_NEAR(Weight(CrossfadeAudio::kMiddleWeight), c.middle, 1e-6f);
    EXPECT_NEAR(Weight(CrossfadeAudio::kHighWeight), c.high, 1e-6f);
  }
}

// With a range of 0 the position would be a division by zero, so neither 0 nor 5 may move any of
// the six parameters from 0.
TEST_F(CrossfadeAudioTest, ARangeOfZeroOrAValueThatIsNoNumberChangesNothing) {
  crossfade_.Begin(0.0f);
  crossfade_.Update(0.1f, 0.0f);
  crossfade_.Update(0.1f, 5.0f);
  for (uint32_t i = 0; i < CrossfadeAudio::kRtpcCount; ++i) {
    EXPECT_EQ(Weight(static_cast<CrossfadeAudio::Rtpc>(i)), 0.0f) << i;
  }
  // A full range of 10 first brings the high weight and the position to 1. Only from values other
  // than 0 can one see that the NaN update keeps them instead of clearing them.
  crossfade_.Begin(10.0f);
  crossfade_.Update(0.1f, 10.0f);
  crossfade_.Update(0.1f, std::nanf(""));
  EXPECT_FLOAT_EQ(Weight(CrossfadeAudio::kHighWeight), 1.0f);
  EXPECT_FLOAT_EQ(Weight(CrossfadeAudio::kPosition1), 1.0f);
}

TEST_F(CrossfadeAudioTest, ResetLeavesTheHighBandAndShutdownDestroysTheEntries) {
  crossfade_.Begin(10.0f);
  // With a range of 10, -5 lies at 5 / 20 = 0.25, where the low band has weight. The 0 expected
  // after Reset is therefore a real change, as is the high band's 1.
  crossfade_.Update(0.1f, -5.0f);
  // Begin left its start requests standing. Clearing them makes the later checks tell what Reset
  // itself asked for: the reset event, and no new start of the low band.
  ClearStarts();
  crossfade_.Reset();
  EXPECT_FALSE(crossfade_.IsActive());
  EXPECT_EQ(crossfade_.Range(), 0.0f);
  EXPECT_FLOAT_EQ(Weight(CrossfadeAudio::kLowWeight), 0.0f);
  EXPECT_FLOAT_EQ(Weight(CrossfadeAudio::kMiddleWeight), 0.0f);
  EXPECT_FLOAT_EQ(Weight(CrossfadeAudio::kHighWeight), 1.0f);
  EXPECT_TRUE(Started(CrossfadeAudio::kReset));
  EXPECT_EQ(PaintEventNamed(emitter_.Get(), "cf_low")->state, AudioEmitterEvent::kIdle) << "a stopped band";

  // The fixture's own pointer keeps the emitter alive past Shutdown, so the emitter can still be
  // asked and must no longer know the entries.
  crossfade_.Shutdown();
  EXPECT_FALSE(crossfade_.IsCreated());
  EXPECT_EQ(PaintEventNamed(emitter_.Get(), "cf_reset"), nullptr) << "the entries are destroyed";
  EXPECT_EQ(emitter_->FindRtpc(0), nullptr);
}

}  // namespace
