// The capital ship's wake sound on a real ship object: the nine cues in the
// order a wake gives them (an arrival, then a departure), the loops each
// phase holds until the next, the emitter moved to the portal, progress
// values that are not numbers, and descriptions that play nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_module.h"
#include "game/audio/wake_audio.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// The ship's emitters: one, "Wake", and where it was last put.
class WakeEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char*) const override { return true; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  // Keeps just the x of the position, and just for the wake emitter, so a test that gives each
  // portal its own x can read from placed which cues moved the emitter and in what order.
  void PlaceEmitterAt(AudioEmitter* e, const oMatrix44& world) override {
    if (e == wake.Get()) placed.push_back(world.translation.x());
  }
  // The match is exact, and a null or other name gives an empty pointer. HasEmitter says yes to
  // every name, so this lookup is where a description naming "Hull" finds nothing.
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    return name != nullptr && std::strcmp(name, "Wake") == 0 ? wake : CountedPtr<AudioEmitter>();
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
  CountedPtr<AudioEmitter> wake{new AudioEmitter(nullptr, nullptr)};
  std::vector<float> placed;
};

// The ship's components are made from a class name and data bytes, which leaves no way to hand
// them the fake, so it travels through this pointer. SetUp sets it before a ship exists and
// TearDown clears it after the ship is gone.
WakeEmitters* gEmitters = nullptr;

class WakeShipServices final : public ComponentBase {
 public:
  WakeShipServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The same pointer goes in for registering and for clearing, so gEmitters must not change while
  // a ship lives.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioEmitterManager>(registry, gEmitters, clearing);
  }
};

class WakeAudioTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    emitters_ = std::make_unique<WakeEmitters>();
    gEmitters = emitters_.get();
    RegisterAudioModule();
    data_ = std::make_unique<ArenaDataBlock>();
  }
  // The order matters: the ship is killed and passes run until its handle is dead, then the block
  // holding the description's names goes, then the world, and the emitters last because the ship's
  // registry names them. A test that already killed its ship leaves an empty handle, and the kill
  // is skipped.
  void TearDown() override {
    if (ship_.IsSet()) ship_.KillObject(0);
    PassUntil([this] { return !ship_.IsLive(); });
    data_.reset();
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gEmitters = nullptr;
    emitters_.reset();
  }
  // Puts the text in the test's data block and turns the result into an arena address a
  // description can hold. The pointer is good until TearDown resets data_.
  Ptr32<const char> Name(const char* text) {
    return Ptr32<const char>(static_cast<const char*>(ResourceArena::Get()->PointerAt(data_->Text(text))));
  }
  // Each cue gets a name of its own, so a cue wired to another cue's field shows up as the wrong
  // event changing state.
  WakeAudioDesc Desc(const char* emitter = "Wake") {
    WakeAudioDesc d;
    d.emitter = Name(emitter);
    d.arrivalApproach = Name("wake_approach");
    d.arrivalMoment = Name("wake_arrive");
    d.arrivalTransit = Name("wake_transit");
    d.arrivalSettled = Name("wake_settled");
    d.arrivalProgress = Name("wake_arrival_progress");
    d.departureLeadIn = Name("wake_lead_in");
    d.departureExit = Name("wake_exit");
    d.departureFinished = Name("wake_gone");
    d.departureProgress = Name("wake_departure_progress");
    return d;
  }
  // The ship with its wake sound made from the description's bytes; its
  // IWakeAudio.
  IWakeAudio* Make(const void* desc, uint32_t bytes) {
    // The prototype is kept in the fixture's list instead of on the stack, so it outlasts this
    // call along with the ship made from it. The byte count is separate from the description so
    // that a test can pass fewer bytes than the struct has.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("CapitalShip"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("WakeShipServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(WakeAudioComponent::kClassName, desc, bytes));
    ship_ = Create(*prototypes_.back());
    GameObject* ship = GameObject::FromHandle(ship_);
    if (ship == nullptr) return nullptr;
    ship->GoLive();
    PassUntil([ship] { return ship->IsActive(); });
    EXPECT_TRUE(ship->IsActive());
    return ship_.GetInterfacePlain<IWakeAudio>();
  }
  // Searches ids 0 to 31 for an exact name. Null means the emitter has no entry for the event,
  // which the tests use as proof that nothing was set up or that it was removed.
  const AudioEmitterEvent* Event(const char* name) const {
    for (uint32_t id = 0; id < 32; ++id) {
      const AudioEmitterEvent* e = emitters_->wake->FindEvent(id);
      if (e != nullptr && std::strcmp(e->eventName.Text(), name) == 0) return e;
    }
    return nullptr;
  }
  int32_t State(const char* name) const {
    const AudioEmitterEvent* e = Event(name);
    return e != nullptr ? e->state : -1;
  }
  // A missing entry gives NaN, which equals nothing, so a comparison with an expected value fails
  // instead of passing by chance.
  float Rtpc(const char* name) const {
    for (uint32_t id = 0; id < 32; ++id) {
      const AudioEmitterRtpc* r = emitters_->wake->FindRtpc(id);
      if (r != nullptr && std::strcmp(r->name.Text(), name) == 0) return r->value;
    }
    return std::numeric_limits<float>::quiet_NaN();
  }
  // Marks every started event as playing, as the emitter's update would.
  void Play() const {
    // Only requested starts move on. A requested stop stays as it is, which is why a stopped loop
    // still reads kStop in the later rows of the cue table.
    for (uint32_t id = 0; id < 32; ++id) {
      auto* e = const_cast<AudioEmitterEvent*>(emitters_->wake->FindEvent(id));
      if (e != nullptr && e->state == AudioEmitterEvent::kStartRequested) e->state = AudioEmitterEvent::kPlaying;
    }
  }

  std::unique_ptr<WakeEmitters> emitters_;
  std::unique_ptr<ArenaDataBlock> data_;
  // The name must match the one Make gives to AddComponent. As a member it exists before SetUp
  // runs.
  ComponentType<WakeShipServices> servicesType_{"WakeShipServices", 2};
  GameObjectHandle ship_;
};

oMatrix44 PortalAt(float x) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, 0.0f, 0.0f, 1.0f);
  return m;
}

constexpr int32_t kIdle = AudioEmitterEvent::kIdle;
constexpr int32_t kStart = AudioEmitterEvent::kStartRequested;
constexpr int32_t kPlaying = AudioEmitterEvent::kPlaying;
constexpr int32_t kStop = AudioEmitterEvent::kStopRequested;

// The cues as an arrival and a departure give them, pass by pass: what
// each event is then. Loops keep playing through their repeated passes and
// end as the next phase begins.
TEST_F(WakeAudioTest, EachCuePlaysItsEventAndEachPhasesLoopLastsUntilTheNextPhase) {
  const WakeAudioDesc desc = Desc();
  IWakeAudio* wake = Make(&desc, sizeof(desc));
  ASSERT_NE(wake, nullptr);
  ASSERT_NE(Event("wake_transit"), nullptr);
  // The transit sound is a loop with a start and an end, the arrival a single event. In the table
  // the first goes to kStop when its phase ends, while the second stays at kPlaying.
  EXPECT_TRUE(Event("wake_transit")->IsPair());
  EXPECT_FALSE(Event("wake_arrive")->IsPair());
  const char* names[] = {"wake_approach", "wake_arrive", "wake_transit", "wake_settled",
                         "wake_lead_in",  "wake_exit",   "wake_gone"};
  struct Step {
    const char* cue;
    int32_t states[7];  // in the order of names
  };
  // States are those right after the call. In the "lead-in" row, approach, arrive and settled
  // still play because no cue stops them, transit keeps the stop that "settled" asked for, and
  // lead-in has just been requested. In "lead-in again" it reads kPlaying, not kStart: a repeated
  // cue must not restart its loop.
  const std::vector<std::pair<Step, std::function<void()>>> steps = {
      {{"approach", {kStart, kIdle, kIdle, kIdle, kIdle, kIdle, kIdle}}, [&] { wake->ArrivalApproach(PortalAt(1)); }},
      {{"moment", {kPlaying, kStart, kIdle, kIdle, kIdle, kIdle, kIdle}}, [&] { wake->ArrivalMoment(PortalAt(2)); }},
      {{"transit", {kPlaying, kPlaying, kStart, kIdle, kIdle, kIdle, kIdle}}, [&] { wake->ArrivalTransit(); }},
      {{"transit again", {kPlaying, kPlaying, kPlaying, kIdle, kIdle, kIdle, kIdle}}, [&] { wake->ArrivalTransit(); }},
      {{"settled", {kPlaying, kPlaying, kStop, kStart, kIdle, kIdle, kIdle}}, [&] { wake->ArrivalSettled(); }},
      {{"lead-in", {kPlaying, kPlaying, kStop, kPlaying, kStart, kIdle, kIdle}},
       [&] { wake->DepartureLeadIn(PortalAt(3)); }},
      {{"lead-in again", {kPlaying, kPlaying, kStop, kPlaying, kPlaying, kIdle, kIdle}},
       [&] { wake->DepartureLeadIn(PortalAt(3)); }},
      {{"exit", {kPlaying, kPlaying, kStop, kPlaying, kStop, kStart, kIdle}},
       [&] { wake->DepartureExit(PortalAt(4)); }},
      {{"exit again", {kPlaying, kPlaying, kStop, kPlaying, kStop, kPlaying, kIdle}},
       [&] { wake->DepartureExit(PortalAt(5)); }},
      {{"finished", {kPlaying, kPlaying, kStop, kPlaying, kStop, kStop, kStart}}, [&] { wake->DepartureFinished(); }},
  };
  for (const auto& [step, call] : steps) {
    SCOPED_TRACE(step.cue);
    call();
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(State(names[i]), step.states[i]) << names[i];
    // Runs after the check, since before it every kStart would already have become kPlaying.
    Play();
  }
  // Each cue that passes the portal put the emitter there.
  EXPECT_EQ(emitters_->placed, (std::vector<float>{1, 2, 3, 3, 4, 5}));
}

TEST_F(WakeAudioTest, TheProgressCuesSetTheirValuesAndAValueThatIsNotANumberChangesNothing) {
  const WakeAudioDesc desc = Desc();
  IWakeAudio* wake = Make(&desc, sizeof(desc));
  ASSERT_NE(wake, nullptr);
  // Two different values, so that cues writing to each other's parameter would be noticed.
  wake->ArrivalProgress(0.25f);
  wake->DepartureProgress(0.75f);
  EXPECT_FLOAT_EQ(Rtpc("wake_arrival_progress"), 0.25f);
  EXPECT_FLOAT_EQ(Rtpc("wake_departure_progress"), 0.75f);
  // The negation gives the departure minus infinity in the second round, so both signs are tried;
  // a negated NaN is still NaN.
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    wake->ArrivalProgress(bad);
    wake->DepartureProgress(-bad);
  }
  EXPECT_FLOAT_EQ(Rtpc("wake_arrival_progress"), 0.25f);
  EXPECT_FLOAT_EQ(Rtpc("wake_departure_progress"), 0.75f);
}

// A loop still playing ends when the ship's sound is deactivated.
TEST_F(WakeAudioTest, DeactivationEndsTheLoopStillPlaying) {
  const WakeAudioDesc desc = Desc();
  IWakeAudio* wake = Make(&desc, sizeof(desc));
  ASSERT_NE(wake, nullptr);
  wake->DepartureLeadIn(PortalAt(1));
  // Without this the loop would only be requested, and the test is about one that is already
  // playing.
  Play();
  ASSERT_EQ(State("wake_lead_in"), kPlaying);
  GameObject::FromHandle(ship_)->Deactivate();
  PassUntil([this] { return !GameObject::FromHandle(ship_)->IsActive(); });
  EXPECT_EQ(Event("wake_lead_in"), nullptr) << "the entry is gone";
  // The ship is inactive but not killed, so its interface can still be called. The late cue must
  // not bring an entry back.
  wake->DepartureExit(PortalAt(2));
  EXPECT_EQ(Event("wake_exit"), nullptr);
}

// Descriptions that play nothing: none, too short, or naming no emitter
// of the ship's; the cues are then taken and change nothing.
TEST_F(WakeAudioTest, ADescriptionThatIsShortOrNamesNoEmitterPlaysNothing) {
  struct Case {
    const char* name;
    uint32_t bytes;
    const char* emitter;
  };
  // Each case has one fault: the first is four bytes short but names a real emitter, the second
  // has its full size but names one that FindEmitter does not know.
  const Case cases[] = {{"short", sizeof(WakeAudioDesc) - 4, "Wake"},
                        {"no such emitter", sizeof(WakeAudioDesc), "Hull"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WakeAudioDesc desc = Desc(c.emitter);
    IWakeAudio* wake = Make(&desc, c.bytes);
    // The component still offers its interface, so callers need no special case for a ship without
    // wake sound.
    ASSERT_NE(wake, nullptr);
    wake->ArrivalApproach(PortalAt(1));
    wake->ArrivalTransit();
    wake->DepartureProgress(0.5f);
    EXPECT_EQ(Event("wake_approach"), nullptr);
    EXPECT_EQ(Event("wake_transit"), nullptr);
    // A working description would have recorded the approach's 1 here.
    EXPECT_TRUE(emitters_->placed.empty());
    ship_.KillObject(0);
    PassUntil([this] { return !ship_.IsLive(); });
    // The emitters are shared by both rounds, so the first ship must be gone before the next is
    // made. The empty handle also keeps TearDown from killing a dead ship.
    ship_ = GameObjectHandle();
  }
}

}  // namespace
