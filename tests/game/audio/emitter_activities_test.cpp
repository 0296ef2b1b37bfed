// The emitter activities over a fake owner: the generic-parameter follower
// (threshold steps, the value exactly at the threshold, non-finite values,
// the player's own object against all ships, the suffix word, the stop)
// and the fixed RTPC (held on an inactive emitter, destroyed at the stop);
// the activated event set, and the kinematic events heard through a real
// KinematicAudioEventComponent's channels; the switch that follows a
// parameter's threshold steps.
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_activities.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/emitter_activities.h"
#include "game/audio/kinematic_audio_event_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// Knows a single emitter, "Engine", and a single group, "All", that holds it, both found without
// regard to case. Any other name gives an empty pointer, which is how the tests reach the paths
// for an unknown emitter. Nothing here updates the emitter, so requested states and dirty marks
// stay where the activities put them.
class OneEmitter final : public IAudioEmitterManager {
 public:
  // When not ready, the reason is added to the reporter and the result of adding it serves as the
  // answer; the tests expect that to count as not ready.
  bool IsReady(ReadinessReporter& reporter) override { return ready || reporter.AddReasonText("not yet"); }
  bool HasEmitter(const char* name) const override { return FindEmitter(name).Get() != nullptr; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    return name != nullptr && strcasecmp(name, "Engine") == 0 ? engine : CountedPtr<AudioEmitter>();
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char* name) const override {
    return name != nullptr && strcasecmp(name, "All") == 0 ? all : CountedPtr<AudioEmitterGroup>();
  }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return true; }
  // The member initialisers below run before this body, so both the emitter and the group exist
  // when they are joined.
  OneEmitter() { all->AddMember(engine.Get()); }
  bool ready = true;
  CountedPtr<AudioEmitter> engine{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitterGroup> all{new AudioEmitterGroup};
};

class ParamShip final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = true;
};

// Stands in for the object that owns the activities. Lookups are const yet hand out pointers for
// writing, hence the mutable members. The two with flags let a test take the emitter manager or
// the parameter table away between activities.
class ParamOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IAudioEmitterManager>())
      return withEmitters ? static_cast<IAudioEmitterManager*>(&emitters) : nullptr;
    // The cast matters: the result travels as a void pointer and is read back as the interface, so
    // it has to be the address of the interface part.
    if (id == InterfaceIdFor<IShipControl>()) return static_cast<IShipControl*>(&ship);
    if (id == InterfaceIdFor<GenericParamTable>()) return withTable ? &table : nullptr;
    // Each channel of the real component has an interface id of its own and is offered through its
    // marker, which is how an activity finds what to listen to.
    for (uint32_t i = 0; i < KinematicAudioEventComponent::kChannelCount; ++i) {
      if (id == KinematicAudioEventComponent::ChannelId(i)) return kinematic.ChannelAt(i).Marker();
    }
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  ActivityDataSpan span;  // the data its activities were loaded in
  using IActivityOwner::LookupInterface;
  mutable OneEmitter emitters;
  mutable ParamShip ship;
  mutable GenericParamTable table;
  mutable KinematicAudioEventComponent kinematic{nullptr, nullptr};
  bool withEmitters = true;
  bool withTable = true;
};

class EmitterActivitiesTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    symbols_ = oSymbolTable::Acquire();
    owner_ = std::make_unique<ParamOwner>();
    // Activities check the offsets in their blocks against this span, so it has to cover the data
    // the tests place.
    owner_->span = Span();
  }
  // The owner, with its emitter, table and channels, goes while the symbol table and the arena
  // still exist.
  void TearDown() override {
    owner_.reset();
    if (symbols_ != nullptr) oSymbolTable::ReleaseGlobal();
    ArenaDataTest::TearDown();
  }
  // Parameter block: the factory word, then the parameters.
  std::vector<uint32_t> GenericBlock(const char* emitter, float threshold, uint32_t allShips, uint32_t suffix) {
    // Texts are stored as offsets and the threshold as the bits of a float, so the block is plain
    // 32-bit words. The order counts: event, parameter, RTPC, emitter, a zero word, threshold,
    // all-ships word, suffix word.
    return {AudioEmitterGenericParam::kClassKey,
            Text("Hum"),
            Text("Throttle"),
            Text("rpm"),
            Text(emitter),
            0,
            Bits(threshold),
            allShips,
            suffix};
  }
  // Runs the frame hub that started activities are listed in, which stands for one frame passing.
  static void Frame(float dt = 0.1f) { gFrameUpdateHub.Run(&dt); }
  // An event-set record at an arena slot: its definitions as
  // {event, emitter, latched, letter, every owner} with the texts placed.
  uint32_t EventSet(const std::vector<std::vector<uint32_t>>& definitions, uint32_t deferred = 0) {
    // The table is flat, five words to a definition with no separators, so each inner list has to
    // be complete.
    std::vector<uint32_t> table;
    for (const auto& d : definitions) table.insert(table.end(), d.begin(), d.end());
    // An empty set gets offset 0 for its table, along with a count of 0.
    const uint32_t at = table.empty() ? 0 : Slot(table);
    return Slot({at, static_cast<uint32_t>(definitions.size()), deferred});
  }
  uint32_t Slot(const std::vector<uint32_t>& words) { return ResourceArena::Get()->OffsetOf(Place(words)); }
  // Id 0 belongs to the first event made on the emitter. The pointer is null again once that event
  // is destroyed, which the tests use to see that a stop has cleaned up.
  const AudioEmitterEvent* Event() const { return owner_->emitters.engine->FindEvent(0); }
  const AudioEmitterRtpc* Rtpc() const { return owner_->emitters.engine->FindRtpc(0); }

  oSymbolTable* symbols_ = nullptr;
  std::unique_ptr<ParamOwner> owner_;
};

// The pair here is the start and stop event of one sound. Readiness, start, the frames and the
// stop are taken in the order an owner would run them, against an emitter named in another case
// than its own.
TEST_F(EmitterActivitiesTest, TheParameterStartsThePairAtTheThresholdAndFeedsTheRtpcEveryFrame) {
  const std::vector<uint32_t> block = GenericBlock("engine", 0.5f, 0, 0);
  AudioEmitterGenericParam activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  ReadinessReporter reporter(true);
  ASSERT_TRUE(activity.IsReadyToStart(reporter));
  activity.Start();
  ASSERT_TRUE(activity.InUpdateList());
  ASSERT_NE(Event(), nullptr);
  // A suffix word of 0 adds the start mark alone; with a suffix word of 1 the ship's letter
  // follows, as in "Hum_bo".
  EXPECT_STREQ(Event()->startName.Text(), "Hum_b");
  // Gives the address of the table's own float, so writing through it is what the activity reads
  // in the next frame.
  float* throttle = owner_->table.GetOrInsertFloat("Throttle");
  ASSERT_NE(throttle, nullptr);

  struct Step {
    float value;
    bool started;
    int32_t state;
    float rtpc;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The threshold is 0.5 and counts as reached, so 0.5 starts and 0.4 stops. The RTPC follows the
  // value on both sides of the threshold, not only while started. NaN changes neither the flag nor
  // the RTPC, which stays at 0.9.
  const Step steps[] = {
      {0.2f, false, AudioEmitterEvent::kIdle, 0.2f},
      {0.7f, true, AudioEmitterEvent::kStartRequested, 0.7f},
      {0.9f, true, AudioEmitterEvent::kStartRequested, 0.9f},
      {nan, true, AudioEmitterEvent::kStartRequested, 0.9f},  // ignored
      {0.4f, false, AudioEmitterEvent::kStopRequested, 0.4f},
      // Exactly at the threshold: started again, but the emitter (never
      // flushed here) still holds the unsent stop and refuses the start.
      {0.5f, true, AudioEmitterEvent::kStopRequested, 0.5f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.value);
    *throttle = step.value;
    Frame();
    EXPECT_EQ(activity.Started(), step.started);
    EXPECT_EQ(Event()->state, step.state);
    EXPECT_FLOAT_EQ(Rtpc()->value, step.rtpc);
  }

  // Stopping leaves the update list and destroys both the event and the RTPC on the emitter.
  activity.Stop();
  EXPECT_FALSE(activity.InUpdateList());
  EXPECT_EQ(Event(), nullptr);
  EXPECT_EQ(Rtpc(), nullptr);
  *throttle = 0.0f;
  // The value is now 0, below the threshold, so an activity that still got updates would clear its
  // flag in this frame.
  Frame();
  EXPECT_TRUE(activity.Started()) << "the flag is not reset by the stop";
}

TEST_F(EmitterActivitiesTest, AnotherShipPlaysOnlyWithTheAllShipsWord) {
  // Makes this another ship, for which the all-ships word alone decides whether anything plays.
  owner_->ship.self = false;
  const std::vector<uint32_t> quiet = GenericBlock("Engine", 0.5f, 0, 1);
  AudioEmitterGenericParam skipped(owner_.get(), Place(quiet), static_cast<uint32_t>(quiet.size()));
  skipped.Start();
  EXPECT_FALSE(skipped.InUpdateList());
  EXPECT_EQ(Event(), nullptr);
  // A start that did nothing still gets its stop, and that has to be harmless.
  skipped.Stop();

  const std::vector<uint32_t> all = GenericBlock("Engine", 0.5f, 1, 1);
  AudioEmitterGenericParam playing(owner_.get(), Place(all), static_cast<uint32_t>(all.size()));
  playing.Start();
  EXPECT_TRUE(playing.InUpdateList());
  ASSERT_TRUE(playing.Event().IsValid());
  // The id comes from the activity's own handle. The "o" is the letter for another ship, asked for
  // by the suffix word.
  EXPECT_STREQ(owner_->emitters.engine->FindEvent(playing.Event().Id())->startName.Text(), "Hum_bo");
  playing.Stop();
}

// Two kinds of failure are told apart. An unknown emitter does not stop the activity from
// starting; its handles are simply not valid. A manager that is absent or not ready holds back the
// start and gives a reason.
TEST_F(EmitterActivitiesTest, AnUnknownEmitterOrAMissingManagerGivesInertHandles) {
  const std::vector<uint32_t> block = GenericBlock("Wing", 0.5f, 0, 0);
  AudioEmitterGenericParam activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  activity.Start();
  EXPECT_FALSE(activity.Event().IsValid());
  EXPECT_FALSE(activity.Rtpc().IsValid());
  *owner_->table.GetOrInsertFloat("Throttle") = 1.0f;
  // The value of 1 is above the threshold, so this frame sends a start and a setting through the
  // invalid handles, which must ignore them.
  Frame();
  activity.Stop();

  // With no manager at all, the reason has to name the missing interface.
  owner_->withEmitters = false;
  AudioEmitterGenericParam lonely(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  ReadinessReporter reporter(true);
  EXPECT_FALSE(lonely.IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IAudioEmitterManager"), std::string::npos);
  owner_->withEmitters = true;
  // With a manager present but not ready, its own reason is passed on unchanged.
  owner_->emitters.ready = false;
  AudioEmitterGenericParam waiting(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  ReadinessReporter wait(true);
  EXPECT_FALSE(waiting.IsReadyToStart(wait));
  EXPECT_STREQ(wait.Text().Text(), "not yet");
}

TEST_F(EmitterActivitiesTest, AFixedRtpcIsHeldOnAnInactiveEmitterUntilTheStop) {
  const std::vector<uint32_t> block = {AudioEmitterSetRtpc::kClassKey, 0, Text("Engine"), Text("load"), Bits(0.75f)};
  AudioEmitterSetRtpc activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  activity.Start();
  ASSERT_NE(Rtpc(), nullptr);
  // The emitter was never activated, so the setting cannot have been sent; it waits on the
  // emitter, marked dirty.
  EXPECT_EQ(owner_->emitters.engine->GetState(), AudioEmitter::kInactive);
  EXPECT_STREQ(Rtpc()->name.Text(), "load");
  EXPECT_FLOAT_EQ(Rtpc()->value, 0.75f);
  EXPECT_TRUE(Rtpc()->dirty) << "sent at the emitter's first active update";
  activity.Stop();
  EXPECT_EQ(Rtpc(), nullptr);

  // An unknown emitter leaves the handle invalid, and the stop after it has nothing to destroy.
  const std::vector<uint32_t> unknown = {AudioEmitterSetRtpc::kClassKey, 0, Text("Wing"), Text("load"), Bits(1.0f)};
  AudioEmitterSetRtpc nowhere(owner_.get(), Place(unknown), static_cast<uint32_t>(unknown.size()));
  nowhere.Start();
  EXPECT_FALSE(nowhere.Rtpc().IsValid());
  nowhere.Stop();
}

TEST_F(EmitterActivitiesTest, TheActivatedEventsPlayWhileTheActivityRuns) {
  // Latched 1 and letter 5 give flags 0x06; the second plays only on the
  // player's own ship, and this one is not.
  owner_->ship.self = false;
  const uint32_t set = EventSet({{Text("Lights"), Text("engine"), 1, 5, 1}, {Text("Own"), Text("Engine"), 0, 0, 0}});
  const std::vector<uint32_t> block = {AudioEmitterActivatedEvents::kClassKey, 0, set};
  AudioEmitterActivatedEvents activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  ReadinessReporter reporter(true);
  ASSERT_TRUE(activity.IsReadyToStart(reporter));
  activity.Start();
  // Two definitions but one handle: the second has its every-owner word at 0 and is skipped on
  // another ship.
  ASSERT_EQ(activity.Events().Handles().size(), 1u);
  ASSERT_NE(Event(), nullptr);
  EXPECT_EQ(Event()->flags, 0x06u);
  EXPECT_STREQ(Event()->startName.Text(), "Lights_bo");
  // The start itself requests the play; no frame has run.
  EXPECT_EQ(Event()->state, AudioEmitterEvent::kStartRequested);
  activity.Stop();
  EXPECT_TRUE(activity.Events().Handles().empty());
  EXPECT_EQ(Event(), nullptr);

  owner_->emitters.ready = false;
  AudioEmitterActivatedEvents waiting(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  ReadinessReporter wait(true);
  EXPECT_FALSE(waiting.IsReadyToStart(wait));
}

TEST_F(EmitterActivitiesTest, AnEventSetOutsideTheDataPlaysNothing) {
  // A record whose table runs past the data, and a slot of no record.
  const uint32_t past = Slot({Slot({Text("Lights"), Text("Engine"), 0, 0, 1}), 400, 0});
  // Offset 0 stands for no record, and 3 is not on a word boundary. For all three slots the start
  // makes no handles, and the stop still has to cope.
  for (const uint32_t slot : {past, 0u, 3u}) {
    SCOPED_TRACE(slot);
    const std::vector<uint32_t> block = {AudioEmitterActivatedEvents::kClassKey, 0, slot};
    AudioEmitterActivatedEvents activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
    activity.Start();
    EXPECT_TRUE(activity.Events().Handles().empty());
    activity.Stop();
  }
}

TEST_F(EmitterActivitiesTest, KinematicEventsFollowTheirDrive) {
  KinematicAudioEventComponent& drives = owner_->kinematic;
  const std::vector<uint32_t> block = {AudioEmitterKinematicEvents::kClassKey, 0, Text("Gear"), Text("gear_travel"),
                                       EventSet({{Text("Servo"), Text("Engine"), 1, 0, 1}})};
  // Held by pointer so that it can be destroyed within the test, while the component whose
  // channels it listens to lives on.
  auto activity =
      std::make_unique<AudioEmitterKinematicEvents>(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  activity->Start();
  // The channels carry start, finish and value notices, one each.
  for (uint32_t channel = 0; channel < 3; ++channel) EXPECT_TRUE(activity->Listening(channel)) << channel;
  ASSERT_TRUE(activity->Rtpc().IsValid());

  struct Step {
    const char* label;
    int notice;  // 0 start, 1 finish, 2 value
    const char* drive;
    float value;
    bool started;
    size_t handles;
    float rtpc;
  };
  // Drive names are matched with their case, so the 0.9 sent to "GEAR" leaves the RTPC at 0.25,
  // and a finish of "Hatch" does not end the run of "Gear". The handle count stays at 1
  // throughout: a finish keeps the entry, and a later start uses it again instead of adding
  // another. Starts and finishes leave the RTPC alone.
  const Step steps[] = {
      // A value before any start plays the events and sets the RTPC on "All".
      {"value first", 2, "Gear", 0.25f, true, 1, 0.25f},
      {"another case", 2, "GEAR", 0.9f, true, 1, 0.25f},
      {"another drive", 1, "Hatch", 0.0f, true, 1, 0.25f},
      {"finish", 1, "Gear", 0.0f, false, 1, 0.25f},
      {"finish again", 1, "Gear", 0.0f, false, 1, 0.25f},
      // The second run replays the entries of the first.
      {"start", 0, "Gear", 0.0f, true, 1, 0.25f},
      {"start again", 0, "Gear", 0.0f, true, 1, 0.25f},
      {"value", 2, "Gear", 0.75f, true, 1, 0.75f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    // Notices go through the component's own calls, so the path from drive to channel to activity
    // is covered, with no frame in between.
    if (step.notice == 0) drives.DriveStarted(step.drive);
    if (step.notice == 1) drives.DriveFinished(step.drive);
    if (step.notice == 2) drives.DriveValue(step.drive, step.value);
    EXPECT_EQ(activity->Started(), step.started);
    EXPECT_EQ(activity->Events().Handles().size(), step.handles);
    ASSERT_NE(Rtpc(), nullptr);
    EXPECT_FLOAT_EQ(Rtpc()->value, step.rtpc);
  }
  ASSERT_NE(Event(), nullptr);
  EXPECT_STREQ(Event()->startName.Text(), "Servo_b");

  activity->Stop();
  EXPECT_EQ(Rtpc(), nullptr);
  EXPECT_EQ(Event(), nullptr);
  // The stop destroys the event and the RTPC but does not leave the channels; only the destructor
  // does that.
  for (uint32_t channel = 0; channel < 3; ++channel) EXPECT_TRUE(activity->Listening(channel)) << channel;
  activity.reset();
  drives.DriveValue("Gear", 1.0f);  // the destroyed activity has left the channel
}

TEST_F(EmitterActivitiesTest, KinematicEventsWithoutADriveOrRtpcNameDoNothing) {
  // The first pass leaves out the drive name and the second the RTPC name. Either gap is enough to
  // keep the activity from listening, so the drive's start never reaches it.
  for (int missing = 0; missing < 2; ++missing) {
    SCOPED_TRACE(missing);
    const std::vector<uint32_t> block = {AudioEmitterKinematicEvents::kClassKey, 0, missing == 0 ? 0u : Text("Gear"),
                                         missing == 1 ? 0u : Text("rtpc"),
                                         EventSet({{Text("Servo"), Text("Engine"), 1, 0, 1}})};
    AudioEmitterKinematicEvents activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
    activity.Start();
    EXPECT_FALSE(activity.Listening(0));
    EXPECT_FALSE(activity.Rtpc().IsValid());
    owner_->kinematic.DriveStarted("Gear");
    EXPECT_FALSE(activity.Started());
    activity.Stop();
  }
}

TEST_F(EmitterActivitiesTest, TheSwitchFollowsTheThresholdStepsOfItsParameter) {
  // Each step is a state name and the threshold from which it applies, in rising order.
  const uint32_t table = Slot({Text("Warm"), Bits(1.0f), Text("Hot"), Bits(2.0f)});
  // After the key come the parameter, the switch group, the state below the first threshold, the
  // table and its number of steps.
  const std::vector<uint32_t> block = {
      AudioSwitchThreshold::kClassKey, Text("Heat"), Text("heat_level"), Text("Cold"), table, 2};
  AudioSwitchThreshold activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  ReadinessReporter reporter(true);
  ASSERT_TRUE(activity.IsReadyToStart(reporter));
  activity.Start();
  ASSERT_TRUE(activity.InUpdateList());
  const AudioEmitterSwitch* heat = owner_->emitters.engine->FindSwitch(0);
  ASSERT_NE(heat, nullptr);
  EXPECT_STREQ(heat->group.Text(), "heat_level");
  float* value = owner_->table.GetOrInsertFloat("Heat");
  ASSERT_NE(value, nullptr) << "made by the start";

  struct Step {
    float value;
    int32_t step;
    const char* state;
    bool dirty;
  };
  // The step is the number of thresholds reached: 1.5 has reached 1 but not 2, so it is step 1 and
  // "Warm", and 2.5 is step 2 and "Hot". Only a change of step writes the switch. That is why
  // "Cold" is not set at the first 0.5 but is set when the value falls back from step 2.
  const Step steps[] = {
      {0.5f, 0, "", false},                                // step 0 is where it starts: nothing is set
      {1.0f, 1, "Warm", true},                             // not below the threshold
      {1.5f, 1, "Warm", false}, {1.7f, 1, "Warm", false},  // the same step sets nothing
      {2.5f, 2, "Hot", true},   {0.5f, 0, "Cold", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.value);
    // Cleared by hand because no emitter update sends the switch here. Without this the mark from
    // an earlier step would hide whether this frame set it. The lookup gives a const pointer,
    // hence the cast.
    const_cast<AudioEmitterSwitch*>(heat)->dirty = false;
    *value = step.value;
    Frame();
    EXPECT_EQ(activity.Step(), step.step);
    EXPECT_STREQ(heat->state.Text(), step.state);
    EXPECT_EQ(heat->dirty, step.dirty);
  }
  // The switch is destroyed here, so the pointer held since the start must not be read afterwards.
  activity.Stop();
  EXPECT_FALSE(activity.InUpdateList());
  EXPECT_EQ(owner_->emitters.engine->FindSwitch(0), nullptr);
}

TEST_F(EmitterActivitiesTest, ASwitchTableOutsideTheDataHoldsNoSteps) {
  // The table has one step but claims 3000, which at 8 bytes each is 24000 bytes. The whole table
  // is dropped, the readable first step included: with "Warm" at 1 kept, the value of 5 would have
  // given step 1.
  const std::vector<uint32_t> block = {AudioSwitchThreshold::kClassKey,  Text("Heat"), Text("heat_level"), Text("Cold"),
                                       Slot({Text("Warm"), Bits(1.0f)}), 3000};
  AudioSwitchThreshold activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  activity.Start();
  *owner_->table.GetOrInsertFloat("Heat") = 5.0f;
  Frame();
  EXPECT_EQ(activity.Step(), 0);
  // The switch itself is still made; with no steps it stays at step 0, where nothing is set.
  EXPECT_STREQ(owner_->emitters.engine->FindSwitch(0)->state.Text(), "");
  activity.Stop();

  owner_->withEmitters = false;
  AudioSwitchThreshold lonely(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  ReadinessReporter reporter(true);
  EXPECT_FALSE(lonely.IsReadyToStart(reporter));
}

TEST_F(EmitterActivitiesTest, ASwitchWithoutGenericParametersMakesNoSwitchAndIsLoggedOnce) {
  object_test::LogLines log;
  // The lookup now gives null for the table, so the activity has no parameter to follow.
  owner_->withTable = false;
  const std::vector<uint32_t> block = {AudioSwitchThreshold::kClassKey,
                                       Text("Heat"),
                                       Text("heat_level"),
                                       Text("Cold"),
                                       Slot({Text("Warm"), Bits(1.0f)}),
                                       1};
  AudioSwitchThreshold activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  // Started twice with a stop in between, so the single log line expected at the end shows that
  // the same activity does not repeat its message on a later run.
  for (int run = 0; run < 2; ++run) {
    activity.Start();
    EXPECT_FALSE(activity.InUpdateList());
    EXPECT_EQ(owner_->emitters.engine->FindSwitch(0), nullptr) << "no switch on the emitters";
    activity.Stop();
  }
  EXPECT_EQ(log.CountContaining("AudioSwitchThreshold: started without GenericParamTable"), 1u);
}

}  // namespace
