// The emitter event set over a fake emitter manager with two real emitters:
// which definitions make entries (the every-owner word against the self
// flag) and with which flags and names, an unknown emitter logged once,
// starting twice, destroying, and a deferred set that waits for its owner
// to go live (a small object world) or is stopped before it does.
#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_event_set.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/two_emitters.h"

namespace {

using audio_test::TwoEmitters;

// Builds one definition in a single expression so that it fits in a table row. The event or
// emitter name may be null, which some cases use on purpose.
AudioEmitterEventDef Def(const char* event, const char* emitter, bool latched, bool letter, bool everyOwner) {
  AudioEmitterEventDef def;
  def.eventName = event;
  def.emitterName = emitter;
  def.latched = latched;
  def.selfLetter = letter;
  def.everyOwner = everyOwner;
  return def;
}

// Null when the handle has no emitter, and also when the emitter no longer knows the id, which is
// how the tests see that an event was destroyed. The event belongs to the emitter, so look it up
// again after each change.
const AudioEmitterEvent* EventOf(const AudioEmitterHandle& handle) {
  return handle.Emitter() != nullptr ? handle.Emitter()->FindEvent(static_cast<uint32_t>(handle.Id())) : nullptr;
}

void Frame() {
  // The hub takes the time step by pointer. Deferred sets wait on this global hub, so they make no
  // progress unless a test runs a frame.
  float dt = 0.016f;
  gFrameUpdateHub.Run(&dt);
}

TEST(AudioEmitterEventSetTest, DefinitionsMakeEntriesWithTheirFlagsAndNames) {
  struct Case {
    const char* label;
    AudioEmitterEventDef def;
    bool self;
    bool made;
    uint32_t flags;
    const char* start;
    const char* stop;
  };
  // Latched adds 0x04 and turns the name into a start and a stop form, _b and _e. The letter adds
  // 0x02 and an o for these emitters, so both together give 0x06, Door_bo and Door_eo. Without
  // latching, start and stop share one name. The emitter names vary in case to show that they
  // match regardless of it.
  const Case cases[] = {
      // The letter is the emitter's (these emitters are not the player's).
      {"latched with a letter", Def("Door", "hull", true, true, false), true, true, 0x06, "Door_bo", "Door_eo"},
      {"latched for another ship", Def("Door", "Hull", true, false, true), false, true, 0x04, "Door_b", "Door_e"},
      {"a letter alone", Def("Hiss", "VENT", false, true, true), false, true, 0x02, "Hiss_o", "Hiss_o"},
      {"plain", Def("Hiss", "Vent", false, false, true), true, true, 0x00, "Hiss", "Hiss"},
      {"no name", Def(nullptr, "Vent", false, false, true), true, true, 0x00, "", ""},
      {"own ship only, another ship", Def("Door", "Hull", true, true, false), false, false, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TwoEmitters emitters;
    // Declared after the emitters, so it is destroyed first and its pointer to them stays valid
    // throughout. The same order is kept in the tests below.
    AudioEmitterEventSet set(&emitters, GameObjectHandle());
    AudioEmitterEventSetDesc desc;
    desc.definitions = {c.def};
    set.Configure(desc, c.self);
    set.Start();
    // Fatal on a mismatch, because the first handle is read right below.
    ASSERT_EQ(set.Handles().size(), c.made ? 1u : 0u);
    if (!c.made) continue;
    const AudioEmitterEvent* event = EventOf(set.Handles()[0]);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->flags, c.flags);
    EXPECT_STREQ(event->startName.Text(), c.start);
    EXPECT_STREQ(event->stopName.Text(), c.stop);
    EXPECT_EQ(event->state, AudioEmitterEvent::kStartRequested);
  }
}

TEST(AudioEmitterEventSetTest, AnotherShipGetsOnlyTheEveryOwnerDefinitions) {
  TwoEmitters emitters;
  AudioEmitterEventSet set(&emitters, GameObjectHandle());
  AudioEmitterEventSetDesc desc;
  // With self false the first definition, not meant for every owner, is passed over. The one
  // handle left must then come from the second, which its emitter and name confirm.
  desc.definitions = {Def("Own", "Hull", false, false, false), Def("Shared", "Vent", false, false, true)};
  set.Configure(desc, false);
  set.Start();
  ASSERT_EQ(set.Handles().size(), 1u);
  EXPECT_EQ(set.Handles()[0].Emitter(), emitters.vent.Get());
  EXPECT_STREQ(EventOf(set.Handles()[0])->startName.Text(), "Shared");
}

TEST(AudioEmitterEventSetTest, AnUnknownEmitterMakesNothingAndIsLoggedOnce) {
  object_test::LogLines log;
  TwoEmitters emitters;
  AudioEmitterEventSet set(&emitters, GameObjectHandle());
  AudioEmitterEventSetDesc desc;
  // A definition with no emitter name is skipped in silence, unlike the unknown Wing: the second
  // count below allows one line from the set in all. Neither keeps the definition for Hull after
  // them from being made.
  desc.definitions = {Def("Hum", "Wing", false, false, true), Def("Hum", nullptr, false, false, true),
                      Def("Hum", "Hull", false, false, true)};
  set.Configure(desc, true);
  set.Start();
  ASSERT_EQ(set.Handles().size(), 1u);
  EXPECT_EQ(set.Handles()[0].Emitter(), emitters.hull.Get());
  EXPECT_EQ(log.CountContaining("AudioEmitterEventSet: no emitter 'Wing' for event 'Hum'"), 1u);
  EXPECT_EQ(log.CountContaining("AudioEmitterEventSet"), 1u);

  AudioEmitterEventSet lonely(nullptr, GameObjectHandle());
  ReadinessReporter reporter(true);
  EXPECT_FALSE(lonely.IsReady(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IAudioEmitterManager"), std::string::npos);
  // The set's own manager is present but not ready, so the set is not ready either and the
  // reporter carries the manager's reason.
  emitters.ready = false;
  ReadinessReporter wait(true);
  EXPECT_FALSE(set.IsReady(wait));
  EXPECT_STREQ(wait.Text().Text(), "emitters wait");
}

TEST(AudioEmitterEventSetTest, StartingTwiceDoublesTheHandlesAndDestroyingFreesThemAll) {
  TwoEmitters emitters;
  AudioEmitterEventSet set(&emitters, GameObjectHandle());
  AudioEmitterEventSetDesc desc;
  desc.definitions = {Def("Door", "Hull", true, false, true)};
  set.Configure(desc, true);
  set.Start();
  // A copy, not a reference: the second Start may move the vector's storage and DestroyEvents
  // gives it up, while this handle is still used after both.
  const AudioEmitterHandle first = set.Handles()[0];
  set.Start();
  ASSERT_EQ(set.Handles().size(), 2u);
  EXPECT_EQ(EventOf(first)->state, AudioEmitterEvent::kStartRequested) << "still active: the restart is refused";
  EXPECT_EQ(EventOf(set.Handles()[1])->state, AudioEmitterEvent::kStartRequested);

  set.StopEvents();
  EXPECT_EQ(EventOf(first)->state, AudioEmitterEvent::kStopRequested);
  set.DestroyEvents();
  EXPECT_TRUE(set.Handles().empty());
  // Checks that the storage itself is given back. A plain clear of a vector leaves its capacity as
  // it was.
  EXPECT_EQ(set.Handles().capacity(), 0u);
  EXPECT_EQ(EventOf(first), nullptr);
  EXPECT_EQ(emitters.hull->FindEvent(1), nullptr);
  // A second destroy finds no handles and must change nothing.
  set.DestroyEvents();
  EXPECT_TRUE(set.Handles().empty());
}

class DeferredEventSetTest : public object_test::ObjectWorld {};

TEST_F(DeferredEventSetTest, ADeferredSetStartsInTheFirstFrameItsOwnerIsLive) {
  GameObjectHandle owner = Create(Prototype("Door", {}));
  TwoEmitters emitters;
  AudioEmitterEventSet set(&emitters, owner);
  AudioEmitterEventSetDesc desc;
  desc.definitions = {Def("Open", "Hull", true, false, true)};
  desc.deferred = true;
  set.Configure(desc, true);
  set.Start();
  EXPECT_TRUE(set.Handles().empty());
  EXPECT_TRUE(set.Waiting());
  Frame();
  EXPECT_TRUE(set.Handles().empty()) << "the owner is not live yet";
  EXPECT_TRUE(set.Waiting());

  GameObject::FromHandle(owner)->GoLive();
  // GoLive alone is not relied on here: the object system's pass runs next, and the owner is
  // checked to be live before the frame that should start the set.
  system_->RunPass(0.016f);
  ASSERT_TRUE(owner.IsLive());
  Frame();
  ASSERT_EQ(set.Handles().size(), 1u);
  EXPECT_EQ(EventOf(set.Handles()[0])->state, AudioEmitterEvent::kStartRequested);
  // One more frame checks that the wait is over and that the set does not start again, which would
  // leave two handles.
  Frame();
  EXPECT_FALSE(set.Waiting());
  EXPECT_EQ(set.Handles().size(), 1u);
  set.StopEvents();
  set.DestroyEvents();
}

TEST_F(DeferredEventSetTest, ADeferredSetStoppedBeforeItsOwnerIsLiveNeverPlays) {
  GameObjectHandle owner = Create(Prototype("Door", {}));
  TwoEmitters emitters;
  AudioEmitterEventSet set(&emitters, owner);
  AudioEmitterEventSetDesc desc;
  desc.definitions = {Def("Open", "Hull", true, false, true)};
  desc.deferred = true;
  set.Configure(desc, true);
  set.Start();
  Frame();
  // Stopping also ends the wait. Without that, the frame after the owner goes live would start a
  // set that was already told to stop.
  set.StopEvents();
  EXPECT_FALSE(set.Waiting());
  GameObject::FromHandle(owner)->GoLive();
  system_->RunPass(0.016f);
  Frame();
  EXPECT_TRUE(set.Handles().empty());
  // Looks at the emitter as well as the handles, so an event made without a handle being kept
  // would be noticed too.
  EXPECT_EQ(emitters.hull->FindEvent(0), nullptr);
}

}  // namespace
