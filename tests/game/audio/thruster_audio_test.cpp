// Thruster sound over a real ship with fakes of its location and emitter
// manager: one emitter per registered module (named by the count before
// it, made once, "self" on the player's ship), its placement in the ship's
// frame, the readiness texts, and the reporter's range (both bounds
// included), RTPC, event flags and the player's-ship rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_type.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_module.h"
#include "game/audio/thruster_audio.h"
#include "game/interfaces/ship_control.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// The tests build a ship from a services component, which publishes the three fakes, and the
// thruster control under test, then register bare module objects with that control and check the
// emitter descriptions the fake manager recorded. The later tests run a reporter on a module: its
// owner answers for the parameter table and passes other interface lookups to the ship, where the
// reporter finds the control and so the module's emitter. The fakes reach the components through
// one global pointer, so it must be set before a ship is created and stay set until the object
// world is torn down.
class FakeLocation final : public ILocation {
 public:
  bool IsValid() const override { return valid; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool valid = true;
  oMatrix44 transform = oMatrix44::Identity();
};

// Makes real emitters (without an audio object) and keeps their
// descriptions.
class MakingEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char*) const override { return false; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  // The description is recorded on each call and nothing is reused, so a control that made a
  // second emitter for the same module would show up as an extra entry in `made`. The transform is
  // ignored; placement is tested on the emitter itself.
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc& desc, const oMatrix44&) override {
    made.push_back(desc);
    return CountedPtr<AudioEmitter>(new AudioEmitter(nullptr, nullptr));
  }
  CountedPtr<AudioEmitter> FindEmitter(const char*) const override { return {}; }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
  std::vector<AudioEmitterDesc> made;
};

class Pilot final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = true;
};

struct ThrusterFakes {
  FakeLocation location;
  MakingEmitters emitters;
  Pilot pilot;
};
// The services component is built from an owner and a data pointer only, so the fakes can't be
// handed to it directly. The fixture owns the object; this is just a view of it.
ThrusterFakes* gThrusterFakes = nullptr;

class ThrusterShipServices final : public ComponentBase {
 public:
  ThrusterShipServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The same calls add and remove the interfaces, depending on `clearing`. The global is
  // dereferenced either way, so it must not be null while a ship can still be unregistering.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, &gThrusterFakes->location, clearing);
    RegisterInterface<IAudioEmitterManager>(registry, &gThrusterFakes->emitters, clearing);
    RegisterInterface<IShipControl>(registry, &gThrusterFakes->pilot, clearing);
  }
};

// A thruster module as its reporter's owner: the module object, the ship's
// interfaces and the module's generic parameters.
class ModuleOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return module; }
  // The parameter table comes from the owner itself, so a test can change a value the reporter
  // reads. `params` is mutable because this const method has to hand out a writable address.
  // Without a ship the other lookups give null.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<GenericParamTable>()) return &params;
    return ship != nullptr ? ship->LookupInterface(id) : nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  GameObject* module = nullptr;
  GameObject* ship = nullptr;
  mutable GenericParamTable params;
  ActivityDataSpan span;
};

class ThrusterAudioTest : public object_test::ObjectWorld {
 protected:
  // The fakes and the global pointer are in place before a test can create a ship, whose services
  // component reads the pointer when it registers.
  void SetUp() override {
    ObjectWorld::SetUp();
    fakes_ = std::make_unique<ThrusterFakes>();
    gThrusterFakes = fakes_.get();
    RegisterAudioModule();
    data_ = std::make_unique<ArenaDataBlock>();
    symbols_ = oSymbolTable::Acquire();
  }
  // The world goes down while the global and the fakes still exist, since components may touch
  // them as they unregister. Only then is the pointer cleared and the fakes freed. The symbol
  // table is released only if SetUp got as far as acquiring it.
  void TearDown() override {
    if (symbols_ != nullptr) oSymbolTable::ReleaseGlobal();
    data_.reset();
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gThrusterFakes = nullptr;
    fakes_.reset();
  }
  // The block hands out arena offsets, while the description wants a 32-bit pointer, so the offset
  // is resolved first. The text belongs to `data_` and is gone once that is reset.
  Ptr32<const char> ArenaText(const char* text) {
    const uint32_t offset = data_->Text(text);
    return Ptr32<const char>(static_cast<const char*>(ResourceArena::Get()->PointerAt(offset)));
  }
  // The ship with its thruster control, gone live (and active, unless its
  // readiness waits).
  AudioThrusterControl* Ship(bool self = true, bool waits = false) {
    // Set before the ship exists, so the control sees the right pilot however early it asks.
    fakes_->pilot.self = self;
    AudioThrusterControlDesc desc;
    desc.emitterName = ArenaText("Thruster");
    desc.soundbank = ArenaText("");
    desc.radius = 12.5f;
    // Prototypes are held by unique_ptr, so one already used keeps its address when a later Ship()
    // or Module() call grows the vector.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("ThrusterShipServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(AudioThrusterControl::kClassName, &desc, sizeof(desc)));
    shipHandle_ = Create(*prototypes_.back());
    ship_ = GameObject::FromHandle(shipHandle_);
    if (ship_ == nullptr) return nullptr;
    ship_->GoLive();
    // With `waits` the condition never comes true and the wait simply runs out; the check below
    // then expects an inactive ship.
    PassUntil([this] { return ship_->IsActive(); });
    EXPECT_EQ(ship_->IsActive(), !waits);
    // The lookup gives an untyped pointer to the interface part of the object. It has to be cast
    // to that interface first and only then down to the class, as the two addresses may differ.
    return static_cast<AudioThrusterControl*>(
        static_cast<IAudioThrusterControl*>(ship_->LookupInterface(InterfaceIdFor<IAudioThrusterControl>())));
  }
  // A module is an object without components: the control only needs its handle as a key. It is
  // waited for until live, not active.
  GameObjectHandle Module() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ThrusterModule"));
    GameObjectHandle handle = Create(*prototypes_.back());
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    PassUntil([&handle] { return handle.IsLive(); });
    return handle;
  }
  // Reporter words: event, RTPC, rate, parameter, lower, upper, flags 6 and
  // 7, always.
  std::vector<uint32_t> ReporterBlock(uint32_t suffix, uint32_t keepBase, uint32_t always) {
    // The order of the words is the layout the reporter reads. Texts go in as arena offsets and
    // floats as their bit patterns, so the whole block can be one array of 32-bit words.
    return {AudioThrusterReporter::kClassKey,
            data_->Text("thrust_loop"),
            data_->Text("thrust_level"),
            Bits(2.0f),
            data_->Text("Output"),
            Bits(0.2f),
            Bits(0.8f),
            suffix,
            keepBase,
            always};
  }
  // Runs one frame for whatever is in the hub's update list, which is how a started reporter gets
  // its update.
  static void Frame(float dt = 0.25f) { gFrameUpdateHub.Run(&dt); }
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }

  std::unique_ptr<ThrusterFakes> fakes_;
  std::unique_ptr<ArenaDataBlock> data_;
  oSymbolTable* symbols_ = nullptr;
  // The name must match the one Ship() adds to its prototype.
  ComponentType<ThrusterShipServices> servicesType_{"ThrusterShipServices", 2};
  GameObjectHandle shipHandle_;
  // Points to the ship of the latest Ship() call; a test that makes several must not expect it to
  // stay on an earlier one.
  GameObject* ship_ = nullptr;
};

TEST_F(ThrusterAudioTest, EachModuleGetsOneEmitterNamedByTheCountBeforeIt) {
  for (const bool self : {true, false}) {
    SCOPED_TRACE(self);
    // The second pass makes a new ship and expects names from 0 again: the count belongs to the
    // control, not to the emitter manager.
    fakes_->emitters.made.clear();
    AudioThrusterControl* control = Ship(self);
    ASSERT_NE(control, nullptr);
    const GameObjectHandle modules[] = {Module(), Module(), Module()};
    EXPECT_FALSE(control->IsThrusterRegistered(modules[0]));
    EXPECT_EQ(control->GetThrusterEmitter(modules[0]), nullptr);
    control->RegisterThruster(modules[0], "ThrusterSet");
    control->RegisterThruster(modules[0], "ThrusterSet");  // once only
    control->RegisterThruster(modules[1], "ThrusterSet");
    control->RegisterThruster(modules[2], "ThrusterSet");
    // An empty handle is ignored, so the count below stays at 3.
    control->RegisterThruster(GameObjectHandle(), "ThrusterSet");
    EXPECT_EQ(control->ThrusterCount(), 3u);
    ASSERT_EQ(fakes_->emitters.made.size(), 3u);
    const char* names[] = {"Thruster_0", "Thruster_1", "Thruster_2"};
    for (int i = 0; i < 3; ++i) {
      const AudioEmitterDesc& d = fakes_->emitters.made[i];
      EXPECT_STREQ(d.emitterName.Text(), names[i]);
      EXPECT_STREQ(d.baseName.Text(), "ThrusterSet");
      EXPECT_EQ(d.self, self);
      EXPECT_TRUE(d.options[0] && d.options[1] && d.options[2] && d.options[3]);
      EXPECT_FLOAT_EQ(d.radius, 12.5f);
      EXPECT_TRUE(d.oriented);
      EXPECT_TRUE(control->IsThrusterRegistered(modules[i]));
      EXPECT_NE(control->GetThrusterEmitter(modules[i]), nullptr);
    }
    EXPECT_NE(control->GetThrusterEmitter(modules[1]), control->GetThrusterEmitter(modules[2]));
  }
}

TEST_F(ThrusterAudioTest, TheEmitterIsPlacedInTheShipsFrame) {
  // The ship turned a quarter about its up axis (its x axis along world
  // -z, its z axis along world x), at (10, 0, 0).
  oMatrix44 ship = oMatrix44::Identity();
  ship.rows[0] = oVector4(0, 0, -1, 0);
  ship.rows[2] = oVector4(1, 0, 0, 0);
  ship.translation = oVector4(10, 0, 0, 1);
  fakes_->location.transform = ship;
  AudioThrusterControl* control = Ship();
  ASSERT_NE(control, nullptr);
  const GameObjectHandle module = Module();
  control->RegisterThruster(module, "Set");
  // The module at world (10, 2, -3), turned as the ship is.
  oMatrix44 world = ship;
  world.translation = oVector4(10, 2, -3, 1);
  control->SetThrusterTransform(module, world);
  // The ship's rotation cancels out, leaving the identity. The offset from the ship is (0, 2, -3)
  // in the world; along the ship's axes (0, 0, -1), (0, 1, 0) and (1, 0, 0) that is 3, 2 and 0,
  // the last expected row.
  const oMatrix44& local = control->GetThrusterEmitter(module)->LocalTransform();
  const float expected[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 2, 0}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(local.Row(r).Lane(c), expected[r][c], 1e-6f) << r << "," << c;
  }
  control->SetThrusterTransform(Module(), world);  // not registered: nothing
}

TEST_F(ThrusterAudioTest, TheReadinessTextsNameWhatIsMissing) {
  fakes_->location.valid = false;
  AudioThrusterControl* control = Ship(true, true);
  ASSERT_NE(control, nullptr);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(control->IsReady(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("ILocation"), std::string::npos) << reporter.Text().Text();

  // The same ship goes active once the location is valid, so readiness is asked again and not
  // settled at creation.
  fakes_->location.valid = true;
  PassUntil([this] { return ship_->IsActive(); });
  ASSERT_TRUE(ship_->IsActive());
  const GameObjectHandle module = Module();
  ModuleOwner owner;
  owner.module = GameObject::FromHandle(module);
  owner.ship = ship_;
  owner.span = data_->Span();
  const std::vector<uint32_t> words = ReporterBlock(1, 1, 0);
  AudioThrusterReporter reporterActivity(&owner, data_->Words(words), static_cast<uint32_t>(words.size()));
  ReadinessReporter waiting(true);
  // The ship is active and has its control, but this module has no emitter yet, so the reporter
  // waits. Registering the module is all that changes before the second question.
  EXPECT_FALSE(reporterActivity.IsReadyToStart(waiting));
  EXPECT_STREQ(waiting.Text().Text(), AudioThrusterReporter::kWaitReason);
  control->RegisterThruster(module, "Set");
  ReadinessReporter ready(true);
  EXPECT_TRUE(reporterActivity.IsReadyToStart(ready));
}

TEST_F(ThrusterAudioTest, TheReporterPlaysWhileTheParameterIsInItsRange) {
  AudioThrusterControl* control = Ship();
  ASSERT_NE(control, nullptr);
  const GameObjectHandle module = Module();
  control->RegisterThruster(module, "Set");
  ModuleOwner owner;
  owner.module = GameObject::FromHandle(module);
  owner.ship = ship_;
  owner.span = data_->Span();
  const std::vector<uint32_t> words = ReporterBlock(1, 1, 0);
  AudioThrusterReporter activity(&owner, data_->Words(words), static_cast<uint32_t>(words.size()));
  activity.Start();
  ASSERT_TRUE(activity.InUpdateList());
  AudioEmitter* emitter = control->GetThrusterEmitter(module);
  // The activity keeps ids, not pointers; the event and RTPC themselves live in the emitter.
  const AudioEmitterEvent* event = emitter->FindEvent(static_cast<uint32_t>(activity.Event().Id()));
  const AudioEmitterRtpc* rtpc = emitter->FindRtpc(static_cast<uint32_t>(activity.Rtpc().Id()));
  ASSERT_NE(event, nullptr);
  ASSERT_NE(rtpc, nullptr);
  EXPECT_EQ(event->flags, AudioEmitterEvent::kBeginEndPair | AudioEmitterEvent::kSelfOtherSuffix);
  EXPECT_STREQ(rtpc->name.Text(), "thrust_level");
  // The name has to be the block's parameter name. Writing through this pointer changes the value
  // the reporter reads in the next frame.
  float* output = owner.params.GetOrInsertFloat("Output");
  ASSERT_NE(output, nullptr);

  struct Step {
    float value;
    bool playing;
  };
  const Step steps[] = {
      {0.1f, false}, {0.2f, true}, {0.8f, true}, {0.81f, false}, {std::numeric_limits<float>::infinity(), false},
      {0.5f, true}};
  float expectedRtpc = 0.0f;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.value);
    *output = step.value;
    Frame(0.25f);
    EXPECT_EQ(activity.Playing(), step.playing);
    if (std::isfinite(step.value)) {
      // Rate 2 over 0.25 s: at most sqrt(gap) * 0.5 a frame.
      const float gap = std::fabs(step.value - expectedRtpc);
      // From 0 the RTPC reaches 0.1 and 0.2 at once, as each gap of 0.1 is under its limit of
      // about 0.158. Towards 0.8 the gap of 0.6 allows only 0.387, giving 0.587. It also follows
      // values outside the playing range, but holds at infinity. No finite step equals the value
      // before it, so the gap is never 0 here.
      expectedRtpc += (step.value - expectedRtpc) * std::min(gap, std::sqrt(gap) * 0.5f) / gap;
    }
    EXPECT_NEAR(rtpc->value, expectedRtpc, 1e-5f);
  }
  // Stop takes the event off the emitter, so the `event` pointer from above must not be read after
  // this.
  activity.Stop();
  EXPECT_FALSE(activity.InUpdateList());
  EXPECT_EQ(emitter->FindEvent(0), nullptr);
  EXPECT_FALSE(activity.Rtpc().IsValid());
}

TEST_F(ThrusterAudioTest, TheEventFlagsAndThePlayersShipRule) {
  struct Case {
    bool self;
    uint32_t suffix, keepBase, always;
    bool started;
    uint32_t flags;
  };
  const uint32_t pair = AudioEmitterEvent::kBeginEndPair;
  // A suffix word of 1 adds the self/other flag, and a keep-base word of 0 adds the no-base-name
  // flag. On another pilot's ship the reporter starts only if `always` is 1, as the last two rows
  // show.
  const Case cases[] = {
      {true, 1, 1, 0, true, pair | AudioEmitterEvent::kSelfOtherSuffix},                                   // 6
      {true, 0, 1, 0, true, pair},                                                                         // 4
      {true, 1, 0, 0, true, pair | AudioEmitterEvent::kSelfOtherSuffix | AudioEmitterEvent::kNoBaseName},  // 22
      {true, 0, 0, 0, true, pair | AudioEmitterEvent::kNoBaseName},                                        // 20
      {false, 0, 0, 0, false, 0},
      {false, 0, 0, 1, true, pair | AudioEmitterEvent::kNoBaseName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.self << c.suffix << c.keepBase << c.always);
    AudioThrusterControl* control = Ship(c.self);
    ASSERT_NE(control, nullptr);
    const GameObjectHandle module = Module();
    control->RegisterThruster(module, "Set");
    // Declared before the activity, so the owner outlives it in each round.
    ModuleOwner owner;
    owner.module = GameObject::FromHandle(module);
    owner.ship = ship_;
    owner.span = data_->Span();
    const std::vector<uint32_t> words = ReporterBlock(c.suffix, c.keepBase, c.always);
    AudioThrusterReporter activity(&owner, data_->Words(words), static_cast<uint32_t>(words.size()));
    activity.Start();
    EXPECT_EQ(activity.InUpdateList(), c.started);
    EXPECT_EQ(activity.Event().IsValid(), c.started);
    if (c.started) {
      const AudioEmitterEvent* event =
          control->GetThrusterEmitter(module)->FindEvent(static_cast<uint32_t>(activity.Event().Id()));
      ASSERT_NE(event, nullptr);
      EXPECT_EQ(event->flags, c.flags);
    }
    // Also called when Start did nothing, so Stop has to cope with a reporter that holds no event.
    activity.Stop();
  }
}

}  // namespace
