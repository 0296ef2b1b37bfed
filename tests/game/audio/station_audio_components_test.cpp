// The station menu sounds' event names by operation, variant and module
// category; the condition list members' entries in the force-field and
// comms-tower lists; the approach parameters from the player's motion.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/listener_focus.h"
#include "game/audio/station_audio_components.h"
#include "platform/sound/ssnd_engine.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/game/audio/two_emitters.h"
#include "tests/support/arena_data_block.h"

namespace {

using audio_test::H;

// Every slot of the menu data from offset 8 names itself: "S<offset>".
class StationMenuSoundsTest : public audio_test::AudioServiceTest {
 public:
  // The order matters: the block needs a running arena, the names need the block, and the sounds
  // are bound once the service they use is active and registered.
  void SetUp() override {
    AudioServiceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(2048);
    // The slots are four bytes apart, so offset 56 is slots_[14] and holds "S56". The words at 0
    // and 4 stay empty.
    for (uint32_t offset = 8; offset < StationMenuSounds::kDataBytes; offset += 4) {
      const std::string name = "S" + std::to_string(offset);
      slots_[offset / 4] = Ptr32<const char>::FromOffset(block_->Text(name.c_str()));
    }
    StartAndActivate();
    // Cast to the interface before registering, so that the pointer stored under this id is the
    // one a lookup by the id expects.
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
    sounds_ = std::make_unique<StationMenuSounds>(nullptr, slots_);
    // Tells the component how much of the data it may read; ShortDataPostsOnlyTheSuffix lowers
    // this length.
    sounds_->SetDataBytes(sizeof(slots_));
    sounds_->BindServices(services_);
  }
  // Undoes SetUp from the user down to the storage: the sounds read names in the block, and the
  // block lies in the arena.
  void TearDown() override {
    sounds_.reset();
    block_.reset();
    ResourceArena::Stop();
    AudioServiceTest::TearDown();
  }
  // The candidates posted on the global object since the mark, in order.
  std::vector<std::string> Posted(const char* mark, const std::vector<std::string>& candidates) {
    AudioObject* global = service_->GetGlobalAudioObject();
    const uint64_t id = global->EngineId();
    // GetGlobalAudioObject hands out a reference; once the id is read it is given back.
    global->Release();
    std::vector<std::string> posted;
    for (const std::string& line : ssnd::log::LinesSince(mark)) {
      for (const std::string& name : candidates) {
        // rfind from position 0 tests for a prefix, and the added space keeps an id from matching
        // a longer one that starts with the same digits. The log holds hashes, so a posted name
        // can be recognised only if it is among the candidates, and a name listed twice there
        // would be counted twice.
        if (line.rfind(audio_test::Line("PostEvent", {H(name.c_str()), id}) + " ", 0) == 0) posted.push_back(name);
      }
    }
    return posted;
  }

  std::unique_ptr<ArenaDataBlock> block_;
  // One word for each four bytes of the menu data, all empty until SetUp fills them.
  Ptr32<const char> slots_[StationMenuSounds::kDataBytes / 4]{};
  std::unique_ptr<StationMenuSounds> sounds_;
};

TEST_F(StationMenuSoundsTest, EachOperationPostsTheNameAtItsOffset) {
  // Holds names that no case expects, such as "S100_Hardpoint" and "S100_None", so that a wrong
  // post shows up as an extra entry instead of going unseen.
  std::vector<std::string> candidates = {
      "_b",        "_e",    "S100_ShieldEmitter|ShieldGenerator", "S100_Drive|Hardpoint", "S100_Hardpoint",
      "S100_None", "S100_", StationMenuSounds::kDecalSelect};
  for (uint32_t offset = 8; offset < StationMenuSounds::kDataBytes; offset += 4) {
    const std::string name = "S" + std::to_string(offset);
    // Each slot is listed plain and with both suffixes, which catches a begin sound posted as an
    // end sound or without its suffix.
    candidates.insert(candidates.end(), {name, name + "_b", name + "_e"});
  }
  using Posts = std::vector<std::string>;
  // Each row gives a call and the exact posts it must cause, an empty list meaning silence.
  // Variants count from 1: A 1 is at 12 and A 4 at 24, four bytes a step, while A 5 posts nothing.
  // F is stored the other way round, with 1 at 92 and 2 at 88, and C 4 falls back to C 3. Module
  // categories are bits whose names are joined to the text at 100: bits 2 and 3 give
  // "S100_ShieldEmitter|ShieldGenerator". Bit 6 alone is silent but is named when bit 0 is set
  // with it.
  const struct {
    const char* what;
    std::function<void(IStationMenuSounds&)> call;
    Posts posted;
  } cases[] = {
      {"sound 3 begins", [](IStationMenuSounds& s) { s.PlayBeginEndSound(3, true); }, {"S56_b"}},
      {"sound 3 ends", [](IStationMenuSounds& s) { s.PlayBeginEndSound(3, false); }, {"S56_e"}},
      {"sound 0", [](IStationMenuSounds& s) { s.PlayBeginEndSound(0, true); }, {"S8_b"}},
      {"sound 8", [](IStationMenuSounds& s) { s.PlayBeginEndSound(8, false); }, {"S116_e"}},
      {"sound 9 is the bare suffix", [](IStationMenuSounds& s) { s.PlayBeginEndSound(9, true); }, {"_b"}},
      {"A 1", [](IStationMenuSounds& s) { s.PlayVariantSoundA(1); }, {"S12"}},
      {"A 4", [](IStationMenuSounds& s) { s.PlayVariantSoundA(4); }, {"S24"}},
      {"A 5", [](IStationMenuSounds& s) { s.PlayVariantSoundA(5); }, {}},
      {"B 2", [](IStationMenuSounds& s) { s.PlayVariantSoundB(2); }, {"S36"}},
      {"C 3", [](IStationMenuSounds& s) { s.PlayVariantSoundC(3); }, {"S52"}},
      {"C 4 as 3", [](IStationMenuSounds& s) { s.PlayVariantSoundC(4); }, {"S52"}},
      {"C 0", [](IStationMenuSounds& s) { s.PlayVariantSoundC(0); }, {}},
      {"D 3", [](IStationMenuSounds& s) { s.PlayVariantSoundD(3); }, {"S68"}},
      {"E 1", [](IStationMenuSounds& s) { s.PlayVariantSoundE(1); }, {"S72"}},
      {"F 1 before 2", [](IStationMenuSounds& s) { s.PlayVariantSoundF(1); }, {"S92"}},
      {"F 2", [](IStationMenuSounds& s) { s.PlayVariantSoundF(2); }, {"S88"}},
      {"G 1", [](IStationMenuSounds& s) { s.PlayVariantSoundG(1); }, {"S108"}},
      {"G 2", [](IStationMenuSounds& s) { s.PlayVariantSoundG(2); }, {}},
      {"H 3", [](IStationMenuSounds& s) { s.PlayVariantSoundH(3); }, {"S128"}},
      {"shield categories",
       [](IStationMenuSounds& s) { s.PlayModuleCategorySound((1u << 2) | (1u << 3)); },
       {"S100_ShieldEmitter|ShieldGenerator"}},
      {"hardpoint with a drive",
       [](IStationMenuSounds& s) { s.PlayModuleCategorySound((1u << 6) | 1u); },
       {"S100_Drive|Hardpoint"}},
      {"hardpoint alone", [](IStationMenuSounds& s) { s.PlayModuleCategorySound(1u << 6); }, {}},
      {"no category", [](IStationMenuSounds& s) { s.PlayModuleCategorySound(0); }, {}},
      {"decal", [](IStationMenuSounds& s) { s.PlayDecalSelectSound(); }, {StationMenuSounds::kDecalSelect}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Marked anew for each row, so that the posts of earlier rows are not counted again.
    ssnd::log::Mark("menu");
    c.call(*sounds_);
    EXPECT_EQ(Posted("menu", candidates), c.posted);
  }
}

// The slots still hold all their names, so the given length alone decides. Sound 3 would read
// bytes 56 to 59, past a length of 56, and its name is left empty; sound 2 reads 40 to 43 and
// keeps its name.
TEST_F(StationMenuSoundsTest, ShortDataPostsOnlyTheSuffix) {
  sounds_->SetDataBytes(56);  // the slot at 56 lies outside
  ssnd::log::Mark("short");
  sounds_->PlayBeginEndSound(3, true);
  sounds_->PlayBeginEndSound(2, true);
  EXPECT_EQ(Posted("short", {"_b", "S56_b", "S40_b"}), (std::vector<std::string>{"_b", "S40_b"}));
}

// --- condition list members -------------------------------------------------------------------------

class ConditionListMemberTest : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(1024);
    // The texts are placed first, because the name array consists of their offsets.
    const uint32_t names[] = {block_->Text("FieldNorth"), block_->Text("FieldSouth")};
    const uint32_t* words = block_->Words({names[0], names[1]});
    data_.names = Ptr32<const Ptr32<const char>>::FromOffset(ResourceArena::Get()->OffsetOf(words));
    // Must equal the number of words placed above.
    data_.count = 2;
    // The context receives the entries and the emitter manager decides readiness; both fakes are
    // registered under their interface types.
    services_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(&context_));
    services_.Register(InterfaceIdFor<IAudioEmitterManager>(), static_cast<IAudioEmitterManager*>(&emitters_));
  }
  void TearDown() override {
    // The block goes before the arena that holds its storage.
    block_.reset();
    ResourceArena::Stop();
  }
  // Keeps the order of the list, so a comparison shows which entry was removed and not just that
  // one was.
  static std::vector<std::string> Names(const std::vector<ConditionEmitterEntry>& entries) {
    std::vector<std::string> names;
    for (const ConditionEmitterEntry& e : entries) names.push_back(e.emitter.Text());
    return names;
  }

  std::unique_ptr<ArenaDataBlock> block_;
  ConditionListMemberData data_{};
  AudioConditionContext context_{nullptr, nullptr};
  audio_test::TwoEmitters emitters_;
  ServiceRegistry services_;
};

TEST_F(ConditionListMemberTest, EachNameEntersItsListAndDeactivationTakesTheFirstOut) {
  using NameList = std::vector<std::string>;
  // Both members share the same data, so which list a name lands in depends on the member's type
  // alone: A fills the force fields and B the comms towers.
  AudioConditionListMemberA field(nullptr, &data_);
  AudioConditionListMemberB tower(nullptr, &data_);
  for (AudioConditionListMember* member :
       {static_cast<AudioConditionListMember*>(&field), static_cast<AudioConditionListMember*>(&tower)}) {
    member->SetDataBytes(sizeof(data_));
    member->BindServices(services_);
  }
  field.OnActivated();
  EXPECT_EQ(Names(context_.ForceFields()), (NameList{"FieldNorth", "FieldSouth"}));
  EXPECT_TRUE(context_.CommsTowers().empty());
  tower.OnActivated();
  EXPECT_EQ(Names(context_.CommsTowers()), (NameList{"FieldNorth", "FieldSouth"}));
  // Activation added two names, but deactivation removes one, the first: "FieldNorth" goes and
  // "FieldSouth" stays. The other list keeps its two entries.
  field.OnDeactivated();
  EXPECT_EQ(Names(context_.ForceFields()), (NameList{"FieldSouth"}));
  EXPECT_EQ(context_.CommsTowers().size(), 2u);
  tower.OnDeactivated();
  EXPECT_EQ(Names(context_.CommsTowers()), (NameList{"FieldSouth"}));
}

// Readiness needs two things in turn: a bound emitter manager, and that manager reporting ready.
// With the services bound, flipping ready is enough to change the answer.
TEST_F(ConditionListMemberTest, WaitsForTheOwnersEmitters) {
  AudioConditionListMemberA field(nullptr, &data_);
  ReadinessReporter reporter;
  EXPECT_FALSE(field.ReadinessPhase2(reporter));  // nothing bound
  field.BindServices(services_);
  emitters_.ready = false;
  EXPECT_FALSE(field.ReadinessPhase2(reporter));
  emitters_.ready = true;
  EXPECT_TRUE(field.ReadinessPhase2(reporter));
}

// --- approach parameters ----------------------------------------------------------------------------

TEST(ApproachValues, TimeToReachSpeedOverDistanceAndRate) {
  // The time to reach is distance over speed: 1000 / 10 = 100. The second value is the square root
  // of speed over distance: sqrt(10 / 1000) = 0.1. The rate is the fall in time since the previous
  // frame divided by dt: (100 - 99) / 1 = 1 when closing. From a previous time of 0 it would be (0
  // - 100) / 0.5 = -200 and is clamped to -100. Zero speed, zero distance and zero dt would each
  // divide by zero; the first two give 0 for all three values, the last for the rate alone.
  const struct {
    const char* what;
    float speed, distance, previous, dt;
    ApproachValues expected;
  } cases[] = {
      {"at rest", 0.0f, 1000.0f, 0.0f, 0.5f, {0.0f, 0.0f, 0.0f}},
      {"1000 m at 10 m/s", 10.0f, 1000.0f, 100.0f, 0.5f, {0.0f, 0.1f, 100.0f}},
      {"2000 m at 10 m/s", 10.0f, 2000.0f, 200.0f, 0.5f, {0.0f, std::sqrt(0.005f), 200.0f}},
      {"on the owner", 10.0f, 0.0f, 0.0f, 0.5f, {0.0f, 0.0f, 0.0f}},
      {"closing: the rate is negated", 10.0f, 990.0f, 100.0f, 1.0f, {1.0f, std::sqrt(10.0f / 990.0f), 99.0f}},
      {"rate clamped", 10.0f, 1000.0f, 0.0f, 0.5f, {-100.0f, 0.1f, 100.0f}},
      {"a frame of no time", 10.0f, 1000.0f, 50.0f, 0.0f, {0.0f, 0.1f, 100.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ApproachValues v = ApproachValuesFor(c.speed, c.distance, c.previous, c.dt);
    EXPECT_FLOAT_EQ(v.approachRate, c.expected.approachRate);
    EXPECT_FLOAT_EQ(v.speedOverDistance, c.expected.speedOverDistance);
    EXPECT_FLOAT_EQ(v.timeToReach, c.expected.timeToReach);
  }
}

class ApproachEmittersTest : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(1024);
    // Places a text in the block and wraps its offset in the pointer type the data uses.
    auto text = [this](const char* t) { return Ptr32<const char>::FromOffset(block_->Text(t)); };
    // Has to be the name under which the fake manager knows its hull emitter, as the tests read
    // the results from emitters_.hull.
    data_.emitter = text("hull");
    data_.event = text("Approach");
    data_.approachRate = text("approach_rate");
    data_.speedOverDistance = text("speed_over_distance");
    data_.timeToReach = text("time_to_reach");
    data_.focus = text("focus");
    // The rate and the time to reach get a smoothing value; the test below expects the smoothed
    // flag on those two parameters and none on the focus.
    data_.approachRateSmoothing = 1.0f;
    data_.timeToReachSmoothing = 1.0f;
    // The listener looks along +z, so an offset with positive z is ahead and one with negative z
    // is behind.
    audio_.listenerForward = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio_));
    services_.Register(InterfaceIdFor<IAudioEmitterManager>(), static_cast<IAudioEmitterManager*>(&emitters_));
  }
  void TearDown() override {
    block_.reset();
    ResourceArena::Stop();
  }
  // Reads what reached the emitter, not what the component stored. The indices are 0 for the rate,
  // 1 for speed over distance, 2 for the time to reach and 3 for the focus. A missing parameter
  // gives NAN, which equals nothing, so a comparison with it fails.
  float Value(const AudioApproachEmitters& a, uint32_t index) const {
    const AudioEmitterRtpc* rtpc = emitters_.hull->FindRtpc(static_cast<uint32_t>(a.Parameter(index).Id()));
    return rtpc != nullptr ? rtpc->value : NAN;
  }

  std::unique_ptr<ArenaDataBlock> block_;
  ApproachEmitterData data_{};
  audio_test::RecordingAudio audio_;
  audio_test::TwoEmitters emitters_;
  ServiceRegistry services_;
};

TEST_F(ApproachEmittersTest, ParametersFollowThePlayersApproach) {
  AudioApproachEmitters approach(nullptr, &data_);
  approach.SetDataBytes(sizeof(data_));
  approach.BindServices(services_);
  approach.OnActivated();
  // Saved now because the handle is invalid after deactivation, when the id is still needed to
  // check that the emitter has dropped the event.
  const auto eventId = static_cast<uint32_t>(approach.Event().Id());
  const AudioEmitterEvent* event = emitters_.hull->FindEvent(eventId);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->flags, AudioApproachEmitters::kEventFlags);
  // Activation alone asks for the event to start, before any motion has been applied.
  EXPECT_EQ(event->state, AudioEmitterEvent::kStartRequested);
  const AudioEmitterRtpc* rate = emitters_.hull->FindRtpc(static_cast<uint32_t>(approach.Parameter(0).Id()));
  const AudioEmitterRtpc* time = emitters_.hull->FindRtpc(static_cast<uint32_t>(approach.Parameter(2).Id()));
  // The pointers are dereferenced below, so a missing parameter has to end the test here.
  ASSERT_NE(rate, nullptr);
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(rate->flags, AudioEmitterRtpc::kSmoothed);
  EXPECT_EQ(time->flags, AudioEmitterRtpc::kSmoothed);
  EXPECT_EQ(emitters_.hull->FindRtpc(static_cast<uint32_t>(approach.Parameter(3).Id()))->flags, 0u);

  // Ahead at 2000 m, closing at 10 m/s: the parameter stays at 100, the
  // stored time is 200.
  approach.Apply(10.0f, oVector4(0.0f, 0.0f, 2000.0f, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(Value(approach, 2), 100.0f);
  EXPECT_FLOAT_EQ(approach.StoredTimeToReach(), 200.0f);
  EXPECT_FLOAT_EQ(Value(approach, 3), 1.0f);  // straight ahead
  // 1000 m later the time falls by 100 over a second: clamped to 100, negated.
  approach.Apply(10.0f, oVector4(0.0f, 0.0f, 1000.0f, 0.0f), 1.0f);
  // The stored time of 200 is used here, not the 100 the parameter was held at: (200 - 100) / 1 =
  // 100. From the held value the rate would have been 0.
  EXPECT_FLOAT_EQ(Value(approach, 0), 100.0f);
  EXPECT_FLOAT_EQ(Value(approach, 1), 0.1f);
  EXPECT_FLOAT_EQ(Value(approach, 2), 100.0f);
  // Behind the listener: no focus.
  approach.Apply(10.0f, oVector4(0.0f, 0.0f, -990.0f, 0.0f), 1.0f);
  // The distance is a length, so 990 m behind still gives 990 / 10 = 99, and the rate is (100 -
  // 99) / 1 = 1. Of the values checked here, only the focus depends on the side.
  EXPECT_FLOAT_EQ(Value(approach, 0), 1.0f);
  EXPECT_FLOAT_EQ(Value(approach, 2), 99.0f);
  EXPECT_FLOAT_EQ(Value(approach, 3), 0.0f);
  // A frame of the update list without a location or a player keeps the
  // last motion: the time to reach holds, so the rate falls to 0.
  float dt = 1.0f;
  // Runs the component through the frame hub instead of calling Apply, with the time step passed
  // by pointer.
  gFrameUpdateHub.Run(&dt);
  // The same speed and distance give 99 again, so the rate is (99 - 99) / 1 = 0.
  EXPECT_FLOAT_EQ(Value(approach, 0), 0.0f);
  EXPECT_FLOAT_EQ(Value(approach, 2), 99.0f);

  // Deactivation both invalidates the handles and removes the event from the emitter, which itself
  // lives on.
  approach.OnDeactivated();
  EXPECT_FALSE(approach.Event().IsValid());
  EXPECT_EQ(emitters_.hull->FindEvent(eventId), nullptr);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_FALSE(approach.Parameter(i).IsValid());
}

TEST_F(ApproachEmittersTest, AnUnknownEmitterLeavesEveryHandleInvalid) {
  // Replaces the name before the component is activated; the fake manager has no emitter called
  // "Mast".
  data_.emitter = Ptr32<const char>::FromOffset(block_->Text("Mast"));
  AudioApproachEmitters approach(nullptr, &data_);
  approach.SetDataBytes(sizeof(data_));
  approach.BindServices(services_);
  approach.OnActivated();
  EXPECT_FALSE(approach.Event().IsValid());
  approach.Apply(10.0f, oVector4(0.0f, 0.0f, 500.0f, 0.0f), 1.0f);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_FALSE(approach.Parameter(i).IsValid());
  // The values are still worked out with nowhere to send them: 500 / 10 = 50 is stored, so Apply
  // does not depend on valid handles.
  EXPECT_FLOAT_EQ(approach.StoredTimeToReach(), 50.0f);
  // Deactivating with nothing created must pass as well.
  approach.OnDeactivated();
}

TEST(ListenerFocus, AheadBesideAndBehind) {
  // Forward, up and side are unit vectors at right angles, in the order ListenerFocus takes them.
  const oVector4 f(0.0f, 0.0f, 1.0f, 0.0f), u(0.0f, 1.0f, 0.0f, 0.0f), s(1.0f, 0.0f, 0.0f, 0.0f);
  // The focus runs from 1 straight ahead through 0.5 at a right angle to 0 behind. The offsets
  // differ in length, from 2 to 7, to show that just the direction counts, and beside and above
  // agree. A zero offset has no direction and counts as ahead.
  const struct {
    const char* what;
    oVector4 offset;
    float focus;
  } cases[] = {
      {"ahead", oVector4(0.0f, 0.0f, 5.0f, 0.0f), 1.0f},   {"on the listener", oVector4::Zero(), 1.0f},
      {"beside", oVector4(7.0f, 0.0f, 0.0f, 0.0f), 0.5f},  {"above", oVector4(0.0f, 3.0f, 0.0f, 0.0f), 0.5f},
      {"behind", oVector4(0.0f, 0.0f, -2.0f, 0.0f), 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(ListenerFocus(f, u, s, c.offset), c.focus);
  }
}

}  // namespace
