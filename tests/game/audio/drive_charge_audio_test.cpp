// The drive charge sound with fakes of the ship's drive and sound: the
// countdown (start event, ticks, numbered events), the completion event
// once, a charge that ends early (callout, end event, the charge decaying),
// a start outside the charge, a countdown of 0, the finish, and another
// ship's group RTPCs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/replication/object_log.h"
#include "game/audio/audio_emitter.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/drive_charge_audio.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/game_audio_core.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/supercruise_services.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

// Each test sets plain fields on the fakes, runs updates and compares what the fakes recorded:
// requested events, global RTPC writes, callouts and calls to the core. The activity finds the
// fakes through ChargeOwner's interface lookup and takes its settings from a block of words that
// StartHyperdrive builds. Values that matter at the start, such as who flies the ship or the
// drive's state, have to be set before that call. Events and RTPCs pile up until they are taken,
// so each expected list covers only what happened since the last take.
class ChargingDrive final : public IFrameShiftDrive {
 public:
  void SetSetupFlag(uint32_t) override {}
  float GetChargeFraction() const override { return fraction; }
  float GetChargeDuration() const override { return duration; }
  int32_t GetState() const override { return state; }
  float GetStageValue() const override { return stage; }
  bool IsFinished() const override { return finished; }
  // The charged share from 0 to 1. The sound derives the seconds left from it and the duration:
  // 0.28 of 10 s leaves 7.2 s.
  float fraction = 0.0f;
  float duration = 10.0f;
  // The tests charge with 5 or 6. Starting with 1 is outside the charge, and changing to 0 ends a
  // running charge early.
  int32_t state = 5;
  // Written out as the charge RTPC. A value of 1 also triggers the completion event and stops the
  // countdown.
  float stage = 0.0f;
  bool finished = false;
};

// Writes each callout as its number, with the argument after a colon, so one comparison covers
// both order and values.
class CalloutLog final : public IShipAudio {
 public:
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void ReportCallout12() override { log.push_back("12"); }
  void ReportCallout13() override { log.push_back("13"); }
  void ReportCallout30(int32_t value) override { log.push_back("30:" + std::to_string(value)); }
  void ReportCallout31(int32_t value) override { log.push_back("31:" + std::to_string(value)); }
  std::vector<std::string> log;
};

class ChargeControl final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  // Read when the charge starts: false gives a charge without numbered events that writes to the
  // group, not to the global RTPCs.
  bool self = true;
};

class CountdownTransition final : public IFlightTransitionAudio {
 public:
  void EmergencyStop() override {}
  void SetTransition(int32_t) override {}
  void NotifyCountdownLast(int32_t state) override { last.push_back(state); }
  std::vector<int32_t> last;
};

// Counts the two ways another ship's charge can end, so a test can check that exactly one of them
// was told.
class ChargeCore final : public IGameAudioCore {
 public:
  void EndOtherShipJumpCharge(const GameObjectHandle&) override { ++jump; }
  void EndOtherShipCruiseCharge(const GameObjectHandle&) override { ++cruise; }
  int jump = 0, cruise = 0;
};

class DriveEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char*) const override { return true; }
  bool HasGroup(const char*) const override { return true; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  // Every name gives the same emitter, so all events of the activity land in one place, where
  // TakeStarted can find them.
  CountedPtr<AudioEmitter> FindEmitter(const char*) const override { return drive; }
  // Only the group name that the sound itself declares finds a group, so a lookup under another
  // name would leave the member without values.
  CountedPtr<AudioEmitterGroup> FindGroup(const char* name) const override {
    return std::strcmp(name, DriveChargeAudio::kGroupName) == 0 ? group : CountedPtr<AudioEmitterGroup>();
  }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
  // Members are initialised before the constructor body runs, so the group and its member both
  // exist here although they are declared further down.
  DriveEmitters() { group->AddMember(member.Get()); }
  CountedPtr<AudioEmitter> drive{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> member{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitterGroup> group{new AudioEmitterGroup};
};

struct ChargeFakes {
  ChargingDrive drive;
  CalloutLog ship;
  ChargeControl control;
  CountdownTransition transition;
  ChargeCore core;
  DriveEmitters emitters;
  audio_test::RecordingAudio audio;
};

class ChargeOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Each pointer is cast to its interface before it becomes void*, because the caller casts it
  // back to that same interface. An id not listed gives null. The fakes pointer has to be set
  // before the first lookup.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IFrameShiftDrive>()) return static_cast<IFrameShiftDrive*>(&fakes->drive);
    if (id == InterfaceIdFor<IShipAudio>()) return static_cast<IShipAudio*>(&fakes->ship);
    if (id == InterfaceIdFor<IShipControl>()) return static_cast<IShipControl*>(&fakes->control);
    if (id == InterfaceIdFor<IFlightTransitionAudio>()) return static_cast<IFlightTransitionAudio*>(&fakes->transition);
    if (id == InterfaceIdFor<IGameAudioCore>()) return static_cast<IGameAudioCore*>(&fakes->core);
    if (id == InterfaceIdFor<IAudioEmitterManager>()) return static_cast<IAudioEmitterManager*>(&fakes->emitters);
    if (id == InterfaceIdFor<IAudioService>()) return static_cast<IAudioService*>(&fakes->audio);
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  ChargeFakes* fakes = nullptr;
  ActivityDataSpan span;
};

class DriveChargeTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    owner_.fakes = &fakes_;
    owner_.span = Span();
  }
  void TearDown() override {
    // The activity was built from words placed in the arena and holds the owner, so it goes before
    // the base class tears the arena down.
    activity_.reset();
    ArenaDataTest::TearDown();
  }
  // A hyperspace charge: countdown of `count` with offset 0.5.
  DriveChargeAudio& StartHyperdrive(uint32_t count = 5) {
    std::vector<uint32_t> words(26, 0);
    words[0] = AudioHyperdriveControl::kClassKey;
    // The class key takes the first word, so setting n sits at index n + 1, and the 26 words hold
    // settings 0 to 24.
    auto word = [&words](uint32_t n) -> uint32_t& { return words[n + 1]; };
    word(0) = Text("fsd_charge");
    word(1) = Text("fsd_loop");
    word(4) = Text("fsd_tick");
    word(7) = Text("fsd_end");
    word(10) = Text("fsd_begin");
    word(13) = Text("fsd_finish");
    word(16) = Text("fsd_countdown");
    word(18) = Text("fsd_countdown_start");
    word(19) = Text("fsd_count");
    // The stem of the numbered events: an underscore and the number are added, as in fsd_count_4.
    word(20) = Bits(0.5f);
    // The block holds 32-bit words, so the float is stored as its bit pattern. With a count of 5
    // the countdown starts at 5 + 0.5 = 5.5 s left.
    word(21) = count;
    word(23) = Text("fsd_complete");
    for (uint32_t emitter : {2u, 5u, 8u, 11u, 14u, 22u}) word(emitter) = Text("Drive");
    word(3) = word(6) = word(9) = word(12) = 1;
    activity_ = std::make_unique<AudioHyperdriveControl>(&owner_, Place(words), static_cast<uint32_t>(words.size()));
    activity_->Start();
    // The reference points into the activity, so it ends when activity_ is reset or replaced.
    return activity_->Charge();
  }
  // The names of the events started since the last call (each set back to
  // idle, so the next call sees only new starts).
  std::vector<std::string> TakeStarted() {
    std::vector<std::string> names;
    for (uint32_t id = 0; id < 64; ++id) {
      auto* e = const_cast<AudioEmitterEvent*>(fakes_.emitters.drive->FindEvent(id));
      // Ids without an event give null and are skipped, and an event in any state other than a
      // requested start is left as it is.
      if (e == nullptr || e->state != AudioEmitterEvent::kStartRequested) continue;
      names.push_back(e->eventName.Text());
      e->state = AudioEmitterEvent::kIdle;
    }
    return names;
  }
  // Returns the recorded writes and leaves the list empty in one step.
  std::vector<std::string> TakeGlobals() { return std::exchange(fakes_.audio.rtpcs, {}); }
  bool Frame(float t, float dt = 0.1f) {
    // Turns seconds left into the drive's fraction: 4.5 s of 10 gives 0.55. The result of the
    // update is handed back, and true means that the charge has finished.
    fakes_.drive.fraction = 1.0f - t / fakes_.drive.duration;
    return activity_->Charge().Update(dt);
  }

  ChargeFakes fakes_;
  ChargeOwner owner_;
  std::unique_ptr<AudioHyperdriveControl> activity_;
};

TEST_F(DriveChargeTest, TheCountdownTicksEveryWholeSecondAndNumbersTheLastFive) {
  DriveChargeAudio& charge = StartHyperdrive();
  EXPECT_EQ(charge.State(), 2);
  EXPECT_EQ(charge.CountdownEvents().size(), 5u);
  EXPECT_EQ(fakes_.ship.log, (std::vector<std::string>{"31:2"}));
  struct Step {
    float t;
    std::vector<std::string> started;
  };
  // A tick comes when the seconds left pass a whole number: 7.2 to 6.9 passes 7, while 5.6 to 5.5
  // passes none. From 5.2 to 4.9 it passes 5, and the 4 whole seconds left pick fsd_count_4. The
  // begin and countdown start events recur because each take sets them back to idle.
  const Step steps[] = {
      {7.2f, {"fsd_loop", "fsd_begin"}},
      {6.9f, {"fsd_tick", "fsd_begin"}},
      {5.6f, {"fsd_tick", "fsd_begin"}},
      {5.5f, {"fsd_begin", "fsd_countdown_start"}},
      {5.2f, {"fsd_begin", "fsd_countdown_start"}},
      {4.9f, {"fsd_tick", "fsd_begin", "fsd_countdown_start", "fsd_count_4"}},
      {3.9f, {"fsd_tick", "fsd_begin", "fsd_countdown_start", "fsd_count_3"}},
      {2.9f, {"fsd_tick", "fsd_begin", "fsd_countdown_start", "fsd_count_2"}},
      {1.9f, {"fsd_tick", "fsd_begin", "fsd_countdown_start", "fsd_count_1"}},
      {0.9f, {"fsd_tick", "fsd_begin", "fsd_countdown_start", "fsd_count_0"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.t);
    EXPECT_FALSE(Frame(s.t));
    std::vector<std::string> started = TakeStarted();
    // Both lists are sorted because only the set of events matters here, not the order of their
    // ids.
    std::sort(started.begin(), started.end());
    std::vector<std::string> expected = s.started;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(started, expected);
  }
  EXPECT_EQ(fakes_.ship.log, (std::vector<std::string>{"31:2", "12", "30:2"}));
  EXPECT_EQ(fakes_.transition.last, (std::vector<int32_t>{2})) << "once, at the last second";
  const std::vector<std::string> globals = TakeGlobals();
  // The value went through the fraction and back, which can shift its last bits. Printing six
  // decimals hides that.
  EXPECT_NE(std::find(globals.begin(), globals.end(), "fsd_countdown_self=" + std::to_string(0.9f)), globals.end());
  EXPECT_EQ(globals.back(), "fsd_charge_self=0.000000");

  // Complete: the finish name goes to the global object and the updates end.
  fakes_.drive.fraction = 1.0f;
  EXPECT_TRUE(charge.Update(0.1f));
}

TEST_F(DriveChargeTest, ACompleteStageStartsTheCompletionOnceAndLeavesTheCountdown) {
  DriveChargeAudio& charge = StartHyperdrive();
  Frame(3.5f);
  TakeStarted();
  TakeGlobals();
  fakes_.drive.stage = 1.0f;
  for (int i = 0; i < 3; ++i) {
    // This fraction alone would mean 10 s left. With the stage at 1 it must not bring the
    // countdown back.
    fakes_.drive.fraction = 0.0f;
    EXPECT_FALSE(charge.Update(0.1f));
    EXPECT_EQ(TakeStarted(), i == 0 ? std::vector<std::string>{"fsd_complete"} : std::vector<std::string>{});
    EXPECT_EQ(TakeGlobals(), (std::vector<std::string>{"fsd_charge_self=1.000000"})) << "no countdown RTPC";
  }
}

TEST_F(DriveChargeTest, AChargeThatEndsEarlyPlaysTheEndAndTheChargeDecays) {
  DriveChargeAudio& charge = StartHyperdrive();
  fakes_.drive.stage = 0.6f;
  fakes_.drive.fraction = 0.0f;
  // One charging frame first, so that a charge of 0.6 is on record for the fade to start from.
  charge.Update(0.1f);
  TakeStarted();
  fakes_.ship.log.clear();
  TakeGlobals();

  fakes_.drive.state = 0;
  // The fade lasts 3 s. After 1.5 s half of it is left, so the charge becomes 0.6 * 0.5 = 0.3.
  charge.Update(1.5f);
  EXPECT_EQ(fakes_.ship.log, (std::vector<std::string>{"31:2"}));
  EXPECT_EQ(TakeStarted(), (std::vector<std::string>{"fsd_end"}));
  EXPECT_EQ(TakeGlobals(), (std::vector<std::string>{"fsd_countdown_self=0.000000", "fsd_charge_self=0.300000"}))
      << "half the fade left: half the charge";
  charge.Update(0.75f);
  // The share left is applied to the last value, not to the first one: 0.3 * 0.25 = 0.075, where a
  // straight fade from 0.6 would give 0.15.
  EXPECT_NEAR(charge.LastCharge(), 0.3f * 0.75f / 3.0f, 1e-6f) << "decays by the share left each frame";
  // A step longer than the rest of the fade has to end at 0 and not go below it. The short step
  // after it checks that nothing is played or called out again.
  charge.Update(5.0f);
  charge.Update(0.1f);
  EXPECT_FLOAT_EQ(charge.LastCharge(), 0.0f);
  EXPECT_EQ(fakes_.ship.log, (std::vector<std::string>{"31:2"})) << "finished once";
  EXPECT_TRUE(TakeStarted().empty());
  EXPECT_TRUE(charge.InUpdateList()) << "subscribed until the activity stops";

  // Stopping is what takes the sound off the update list, and it makes the state callout a second
  // time.
  activity_->Stop();
  EXPECT_FALSE(charge.InUpdateList());
  EXPECT_EQ(charge.State(), 0);
  EXPECT_EQ(fakes_.ship.log, (std::vector<std::string>{"31:2", "31:2"}));
}

TEST_F(DriveChargeTest, OutsideTheChargeOnlyTheRtpcsAreZeroed) {
  fakes_.drive.state = 1;
  DriveChargeAudio& charge = StartHyperdrive(0);
  EXPECT_TRUE(charge.CountdownEvents().empty());
  // Drops what the start itself called out, so the empty log below speaks only for the updates.
  fakes_.ship.log.clear();
  for (int i = 0; i < 3; ++i) {
    charge.Update(0.1f);
    EXPECT_EQ(TakeGlobals(), (std::vector<std::string>{"fsd_countdown_self=0.000000", "fsd_charge_self=0.000000"}));
  }
  EXPECT_TRUE(fakes_.ship.log.empty());
  EXPECT_TRUE(TakeStarted().empty());

  // With no numbered series the ticks still play.
  fakes_.drive.state = 6;
  // The first charging frame requests its own starts, which are thrown away. The next one goes
  // from 3.5 to 2.5 s, passes 3 and so has to tick.
  Frame(3.5f);
  TakeStarted();
  Frame(2.5f);
  EXPECT_EQ(TakeStarted(), (std::vector<std::string>{"fsd_tick", "fsd_begin"}));
}

TEST_F(DriveChargeTest, AnotherShipSetsTheFrameShiftGroupAndTellsTheCore) {
  // Set before the start, because that is when the numbered events are made or left out.
  fakes_.control.self = false;
  DriveChargeAudio& charge = StartHyperdrive();
  EXPECT_TRUE(charge.CountdownEvents().empty()) << "the countdown is the player's";
  fakes_.drive.stage = 0.4f;
  Frame(4.5f);
  EXPECT_TRUE(TakeGlobals().empty()) << "no global RTPC for another ship";
  auto groupRtpc = [this](const char* name) {
    for (uint32_t id = 0; id < 16; ++id) {
      // Read from the member, not from the group, which shows that a value set on the group
      // reaches the emitters in it.
      const AudioEmitterRtpc* r = fakes_.emitters.member->FindRtpc(id);
      if (r != nullptr && std::strcmp(r->name.Text(), name) == 0) return r->value;
    }
    // Means not found. The values expected here are not negative, so the two cannot be confused.
    return -1.0f;
  };
  EXPECT_FLOAT_EQ(groupRtpc("fsd_countdown_other"), 4.5f);
  EXPECT_FLOAT_EQ(groupRtpc("fsd_charge_other"), 0.4f);
  fakes_.drive.fraction = 1.0f;
  EXPECT_TRUE(charge.Update(0.1f));
  EXPECT_EQ(fakes_.core.cruise, 1) << "a hyperspace charge (state 2) ends as a cruise charge";
  EXPECT_EQ(fakes_.core.jump, 0);
}

TEST_F(DriveChargeTest, ACountdownOfMoreThanAHundredEventsIsRefusedWithALogLine) {
  struct Lines {
    // The log takes a plain function and a user pointer, so the list to fill arrives through the
    // latter.
    static void Observe(uint32_t, const oStringA& line, void* user) {
      static_cast<std::vector<std::string>*>(user)->push_back(line.Text());
    }
  };
  struct Case {
    uint32_t count;
    size_t events;
    bool logged;
  };
  // The largest count accepted, the first one refused, and the largest 32-bit value, where
  // arithmetic on the count could wrap around.
  const Case cases[] = {{100, 100, false}, {101, 0, true}, {0xFFFFFFFFu, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<std::string> lines;
    SetObjectLogObserver(&Lines::Observe, &lines);
    DriveChargeAudio& charge = StartHyperdrive(c.count);
    // Removed right after the start, since the observer writes to a list that ends with this
    // iteration.
    SetObjectLogObserver(nullptr, nullptr);
    EXPECT_EQ(charge.CountdownEvents().size(), c.events);
    const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("a countdown of") != std::string::npos && line.find("more than 100") != std::string::npos;
    });
    EXPECT_EQ(logged, c.logged);
    // A refused series plays no numbered event as the countdown runs out.
    fakes_.drive.state = 6;
    int numbered = 0;
    // Half-second steps are exact in binary, so t runs from 6.0 to 0.5 without drift and passes
    // each whole second on the way.
    for (float t = 6.0f; t > 0.0f; t -= 0.5f) {
      Frame(t);
      // Matches only at the start of the name. The underscore keeps fsd_countdown_start out of the
      // count.
      for (const std::string& name : TakeStarted()) numbered += name.rfind("fsd_count_", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(numbered > 0, c.events > 0);
    // Otherwise the next case would build its activity while this one still exists, because the
    // assignment destroys the old one only after the new one is made.
    activity_.reset();
  }
}

}  // namespace
