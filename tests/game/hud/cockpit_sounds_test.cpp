// The cockpit's sound slots, delayed sounds, two-state switches and state
// machine watch, over a recording emitter factory and a scripted machine.
#include "game/hud/cockpit_sounds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/activities/code_state_machine.h"
#include "engine/activities/state_machine_definition.h"
#include "game/audio/audio_emitter_interfaces.h"

namespace cockpit_sounds_test {

// Makes real emitters (no audio service) and keeps them by name.
struct EmitterFactory final : IAudioEmitterManager {
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char* name) const override { return emitters.count(name) != 0; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  // Keeps the new emitter in the map as a counted reference, so it outlives the slot that asked
  // for it. A second emitter with the same name would replace the map entry, while added keeps one
  // entry per call in call order, which lets a test count the starts.
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc& desc, const oMatrix44& world) override {
    CountedPtr<AudioEmitter> emitter(new AudioEmitter(nullptr, nullptr));
    emitter->ApplyDesc(desc);
    emitter->SetWorldTransform(world, 0.0f, false);
    emitters[desc.emitterName.Text()] = emitter;
    added.push_back(desc.emitterName.Text());
    return emitter;
  }
  // Counts misses as well as hits. The counter is mutable because the interface makes the lookup
  // const.
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    ++finds;
    auto it = emitters.find(name);
    return it != emitters.end() ? it->second : CountedPtr<AudioEmitter>();
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }

  std::map<std::string, CountedPtr<AudioEmitter>> emitters;
  std::vector<std::string> added;
  mutable int finds = 0;
};

// Records state requests without acting on them: current and run change when a test assigns them,
// so a request cannot move the machine behind the test's back.
struct Machine final : ICodeStateMachine {
  int32_t GetRunState() const override { return run; }
  bool GoToStateByName(const char* name) override {
    requests.push_back(name);
    return true;
  }
  bool GoToState(const StateRecord*) override { return false; }
  const StateRecord* GetCurrentState() const override { return current; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }

  int32_t run = kRunning;
  const StateRecord* current = nullptr;
  std::vector<std::string> requests;
};

// A node one metre along the part's x axis, on a part turned a quarter
// about z and standing at (10, 0, 0): the node sits at (10, 1, 0).
struct NodeFixture {
  // The node points at this object's own part, so a later write to part moves the node too. With
  // row vectors the local x of 1 picks up row 0, (0, 1, 0), and adding the translation (10, 0, 0)
  // gives (10, 1, 0).
  NodeFixture() {
    part = oMatrix44::Identity();
    part.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    part.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    part.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
    node.local.translation = oVector4(1.0f, 0.0f, 0.0f, 1.0f);
    node.partWorld = &part;
  }
  oMatrix44 part;
  KinematicOutput node;
};

void ExpectAt(const AudioEmitter& emitter, float x, float y, float z) {
  const oVector4& t = emitter.WorldTransform().translation;
  EXPECT_FLOAT_EQ(t.Lane(0), x);
  EXPECT_FLOAT_EQ(t.Lane(1), y);
  EXPECT_FLOAT_EQ(t.Lane(2), z);
}

// The running number is static and shared by all slots, so the test reads its starting value and
// checks names relative to it instead of assuming a fixed number.
TEST(CockpitSoundSlot, EachStartMakesANewlyNumberedEmitterAtTheNodeWithItsEvent) {
  NodeFixture n;
  EmitterFactory factory;
  CockpitSoundSlot slot;
  // Nothing without a node, a name or an event name; the number stays.
  const uint32_t first = CockpitSoundSlot::RunningNumber();
  // The three refused starts lack one thing each: first the node, then the name, then the event
  // name. The node stays set from here on, so it is not the reason for the later two refusals.
  slot.Start("Canopy", "Play_Creak", false, factory);
  slot.SetNode(&n.node, 7);
  slot.Start(nullptr, "Play_Creak", false, factory);
  slot.Start("Canopy", nullptr, false, factory);
  EXPECT_TRUE(factory.added.empty());
  EXPECT_EQ(CockpitSoundSlot::RunningNumber(), first);

  slot.SetSound("", 0.5f, 3);
  EXPECT_TRUE(slot.SoundName().IsEmpty());
  slot.Start("Canopy", "Play_Creak", true, factory);
  // Comparing this raw pointer further down is meaningful because the factory's map still holds
  // the first emitter. Were it freed, the second one could be allocated at the same address.
  AudioEmitter* one = slot.Emitter();
  slot.Start("Canopy", "Play_Creak", true, factory);
  ASSERT_EQ(factory.added.size(), 2u);
  EXPECT_EQ(factory.added[0], "Canopy_id_" + std::to_string(first));
  EXPECT_EQ(factory.added[1], "Canopy_id_" + std::to_string(first + 1));
  EXPECT_EQ(CockpitSoundSlot::RunningNumber(), first + 2);
  ASSERT_NE(slot.Emitter(), nullptr);
  EXPECT_NE(slot.Emitter(), one);

  const AudioEmitterDesc& desc = slot.Emitter()->Desc();
  EXPECT_TRUE(desc.self);
  for (bool option : desc.options) EXPECT_TRUE(option);
  EXPECT_EQ(desc.radius, 1000.0f);
  ExpectAt(*slot.Emitter(), 10.0f, 1.0f, 0.0f);
  // The node's x row turned by the part.
  EXPECT_FLOAT_EQ(slot.Emitter()->WorldTransform().rows[0].Lane(1), 1.0f);

  ASSERT_TRUE(slot.Event().IsValid());
  EXPECT_EQ(slot.Event().Emitter(), slot.Emitter());
  const AudioEmitterEvent* event = slot.Emitter()->FindEvent(static_cast<uint32_t>(slot.Event().Id()));
  ASSERT_NE(event, nullptr);
  EXPECT_STREQ(event->eventName.Text(), "Play_Creak");
  EXPECT_EQ(event->flags, 18u);

  // Takes its own reference before the count is read, so the emitter can still be examined after
  // the slot has let go, and the difference of 2 belongs to the slot alone.
  CountedPtr<AudioEmitter> held = factory.emitters[factory.added[1]];
  const uint32_t references = held->References();
  slot.Stop();
  EXPECT_EQ(slot.Emitter(), nullptr);
  EXPECT_EQ(slot.Node(), nullptr);
  EXPECT_EQ(slot.NodeValue(), 0);
  EXPECT_FALSE(slot.Event().IsValid());
  // The slot's reference and its event handle's are gone.
  EXPECT_EQ(held->References(), references - 2);
}

// Runs the countdown with steps that are exact in binary, so the comparison with 0 needs no
// tolerance. In the last case 0.25 grows to 0.5 on the step of -0.25, falls back to 0.25, and the
// start tick of 0.25 brings it to 0.
TEST(CockpitDelayedSound, StartsOnceWhenTheDelayReachesZero) {
  struct Case {
    const char* what;
    float delay;
    std::vector<float> steps;  // the ticks before the start
    float startTick;
  };
  const Case cases[] = {
      {"delay 0 starts on the first tick", 0.0f, {}, 0.016f},
      {"a tick past the delay clamps it to 0", 0.25f, {}, 1.0f},
      {"two quarters of a half", 0.5f, {0.25f}, 0.25f},
      {"a negative step lengthens the wait", 0.25f, {-0.25f, 0.25f}, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeFixture n;
    EmitterFactory factory;
    AudioEmitterDesc desc;
    desc.emitterName = oStringA("Alarm");
    // The emitter has to be in the factory under this name before the sound starts, because the
    // sound finds it by name and does not create it. It begins at the origin, so its later
    // position must come from the sound.
    CountedPtr<AudioEmitter> alarm = factory.AddEmitter(desc, oMatrix44::Identity());
    CockpitDelayedSound sound(&factory, &n.node, "Alarm", 0.75f, c.delay, true);
    // The event is created on the emitter beforehand and handed over as a handle. The start must
    // then change both the emitter's state and the state of this event.
    const AudioEmitterHandle event = AudioEmitter::CreateEvent(alarm.Get(), oStringA("Play_Alarm"), 0);
    sound.SetEvent(event);
    for (float dt : c.steps) {
      sound.Tick(dt);
      EXPECT_FALSE(sound.Started());
      EXPECT_GE(sound.Delay(), 0.0f);
    }
    sound.Tick(c.startTick);
    ASSERT_TRUE(sound.Started());
    EXPECT_EQ(sound.Delay(), 0.0f);
    EXPECT_EQ(sound.Emitter(), alarm.Get());
    EXPECT_EQ(alarm->Desc().attenuationScale, 0.75f);
    EXPECT_EQ(alarm->GetState(), AudioEmitter::kWaitingForBanks);
    EXPECT_EQ(alarm->FindEvent(static_cast<uint32_t>(event.Id()))->state, AudioEmitterEvent::kStartRequested);
    ExpectAt(*alarm, 10.0f, 1.0f, 0.0f);
    // Following: the emitter moves with the part, and is not looked up again.
    n.part.translation = oVector4(20.0f, 0.0f, 5.0f, 1.0f);
    sound.Tick(0.016f);
    ExpectAt(*alarm, 20.0f, 1.0f, 5.0f);
    // The count covers the waiting ticks too, so one lookup serves the whole life of the sound.
    EXPECT_EQ(factory.finds, 1);
  }
}

// The node is at (10, 1, 0) and the emitter at the origin. Two ticks are run so that neither the
// start nor a later tick may place it at the node.
TEST(CockpitDelayedSound, ANonFollowingSoundStaysWhereItWas) {
  NodeFixture n;
  EmitterFactory factory;
  AudioEmitterDesc desc;
  desc.emitterName = oStringA("Hiss");
  CountedPtr<AudioEmitter> hiss = factory.AddEmitter(desc, oMatrix44::Identity());
  CockpitDelayedSound sound(&factory, &n.node, "Hiss", 1.0f, 0.0f, false);
  sound.Tick(0.016f);
  sound.Tick(0.016f);
  ASSERT_TRUE(sound.Started());
  ExpectAt(*hiss, 0.0f, 0.0f, 0.0f);
}

// The machine and the switch are new for each case, so a state of 0 with no request means the kind
// was ignored. For a handled kind the stored state is the kind itself.
TEST(CockpitStateSwitch, KindsOneAndFourChooseTheirStatesAndOthersNothing) {
  struct Case {
    int32_t kind;
    const char* request;  // null: none
    int32_t state;
  };
  const Case cases[] = {{1, "Open", 1}, {4, "Closed", 4}, {2, nullptr, 0}, {0, nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Machine machine;
    CockpitStateSwitch hatch(&machine, "Open", "Closed");
    hatch.Switch(c.kind);
    EXPECT_EQ(hatch.State(), c.state);
    if (c.request == nullptr) {
      EXPECT_TRUE(machine.requests.empty());
    } else {
      ASSERT_EQ(machine.requests.size(), 1u);
      EXPECT_EQ(machine.requests[0], c.request);
    }
  }
}

TEST(StateMachineWatch, ReportsOnlyARunningMachineThatLeftTheWatchedState) {
  StateRecord idle{}, busy{};
  idle.key = 11;
  busy.key = 22;
  Machine machine;
  machine.current = &idle;
  StateMachineWatch watch;
  EXPECT_FALSE(watch.Poll());  // no machine
  watch.Watch(&machine);
  EXPECT_EQ(watch.WatchedState(), 11);
  EXPECT_FALSE(watch.Poll());
  machine.current = &busy;
  // The state already differs from the watched one here, so the run state alone holds the report
  // back.
  machine.run = ICodeStateMachine::kClearing;
  EXPECT_FALSE(watch.Poll());
  machine.run = ICodeStateMachine::kMidTransition;
  // A machine in mid-transition counts as running for the report.
  EXPECT_TRUE(watch.Poll());
  EXPECT_EQ(watch.LastState(), 22);
  machine.current = &idle;
  machine.run = ICodeStateMachine::kRunning;
  // The comparison is with the watched key 11, not with the last seen key 22, so returning to the
  // first state ends the report although the state has just changed again.
  EXPECT_FALSE(watch.Poll());
}

}  // namespace cockpit_sounds_test
