// A capital ship's hyperspace wake on a stage that answers the ship's rig
// (a root body with a tagged navigation capsule 100 m long, radius 20 m),
// its modules, its state machine, its location, the wake's sound, the
// effects, the lens flares and the shared clock: the readiness waits in
// order, an arrival from lead-in to settling, a departure from the rout to
// the ship's deletion, machines joining 25 s and 35 s into a departure,
// the wake switched off during an arrival, a frame change and the ship's
// own wake sound through an arrival and a departure; and over two
// machines on loopback, a machine joining 25 s into a departure.
#include "game/ship/cockpit/big_ship_warp_in_wake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/replicated_variable.h"
#include "engine/replication/session.h"
#include "engine/webservices/server_time.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/game_services.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/wake_audio.h"
#include "game/gameflow/space_location_registry.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/ship_services.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/serialisation/bit_stream.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/game/ship_modules/machine_host_fake.h"
#include "tests/support/arena_data_block.h"
#include "tests/support/wait_until.h"

namespace wake_test {

// The length runs between the centres of the two caps, so each tip lies 100 / 2 + 20 = 70 m from
// the ship's centre. The expected portal positions below are built from that sum.
constexpr float kLength = 100.0f;
constexpr float kRadius = 20.0f;
// One hull length with the capsule's two caps.
constexpr float kHull = kLength + 2.0f * kRadius;

// Time stands still until a test moves now, so elapsed times come out the same on every run.
// Freezing has no effect here.
class Clock final : public oWeb::INetworkTime {
 public:
  oTime GetNetworkTime() override { return now; }
  void FreezeNetworkTime() override {}
  void UnfreezeNetworkTime() override {}
  oTime now{1000, 0};
};

// Passed to the stage as raw component data. The three readiness flags must stay first and in this
// order, because the readiness cases fill them by position, as in {true, false, false}.
struct StageData {
  bool rigReady = true;
  bool modulesReady = true;
  // Without it the body holds only the small sphere, and the wake finds no navigation capsule to
  // measure the hull by.
  bool capsule = true;
  // The location: its body, its frame there and its place in the scene
  // (along z; body 0 and both 0 by default).
  uint64_t bodyAddress = 0;
  double frameZ = 0.0;
  float sceneZ = 0.0f;
  // The stage records the wake's cues itself; without, it offers the
  // ship's emitters (one, "Wake") to the ship's own wake sound.
  bool recordCues = true;
};

// The ship's emitters: "Wake" only, and where it was put.
class WakeEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  // Answers yes to every name, while FindEmitter hands out an emitter for "Wake" alone. A caller
  // that relies on this answer still has to cope with an empty pointer.
  bool HasEmitter(const char*) const override { return true; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  void PlaceEmitterAt(AudioEmitter* e, const oMatrix44& world) override {
    // Only placements of the wake's own emitter count; their z values are kept in call order, so a
    // test can check both how often it was placed and where.
    if (e == wake.Get()) placedZ.push_back(world.translation.z());
  }
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    return name != nullptr && std::strcmp(name, "Wake") == 0 ? wake : CountedPtr<AudioEmitter>();
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
  // The state of the event of that name (-1: none).
  int32_t State(const char* name) const {
    // Events are found by id, not by name, so this walks the first 32 ids and compares the texts.
    // Empty ids are skipped, and an event with an id of 32 or more would read as missing.
    for (uint32_t id = 0; id < 32; ++id) {
      const AudioEmitterEvent* e = wake->FindEvent(id);
      if (e != nullptr && std::strcmp(e->eventName.Text(), name) == 0) return e->state;
    }
    return -1;
  }
  float Rtpc(const char* name) const {
    for (uint32_t id = 0; id < 32; ++id) {
      const AudioEmitterRtpc* r = wake->FindRtpc(id);
      if (r != nullptr && std::strcmp(r->name.Text(), name) == 0) return r->value;
    }
    // A missing value reads as -1, which the tests can tell from a progress that is still 0.
    return -1.0f;
  }
  CountedPtr<AudioEmitter> wake{new AudioEmitter(nullptr, nullptr)};
  std::vector<float> placedZ;
};

// One component plays the whole ship around the wake. The wake reaches it through the interfaces
// it registers; what the wake asks for ends up in plain members (the body's transform, visible,
// solid, cues, lights, flares, machine.state) that the tests read directly. Tests also write some
// members, such as rigReady and machine.state, to move the ship on.
class Stage final : public ComponentBase,
                    public IKinematicRig,
                    public IModuleProvider,
                    public ILocation,
                    public IShipPhysics,
                    public IWakeAudio,
                    public IParticleEffects,
                    public ILensFlareRenderer {
 public:
  static constexpr const char* kClassName = "WakeTestStage";
  Stage(GameObject* owner, const void* data)
      : ComponentBase(owner, data),
        data_(data != nullptr ? *static_cast<const StageData*>(data) : StageData()),
        rigReady(data_.rigReady),
        bodyAddress(data_.bodyAddress),
        frameZ(data_.frameZ),
        sceneZ(data_.sceneZ) {
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 1.0f);
    body = std::make_unique<oPhysics::RigidBody>(oMatrix44::Identity(), mass);
    // The shapes are reference counted. Each Release gives up the creator's reference after the
    // shape has been handed to its new holder; releasing before AddChild or SetShape would destroy
    // the shape too early.
    auto* compound = new oPhysics::CompoundShape(true);
    auto* sphere = new oPhysics::SphereShape(1.0f);
    compound->AddChild(sphere, oMatrix44::Identity(), oPhysics::CollisionFilter{});
    sphere->Release();
    if (data_.capsule) {
      auto* capsule = new oPhysics::CapsuleShape(kRadius, kLength);
      const uint32_t index = compound->AddChild(capsule, oMatrix44::Identity(), oPhysics::CollisionFilter{});
      // The tag is set on the index that AddChild returned, since the sphere is already the first
      // child and the capsule is not at index 0.
      compound->SetChildTag(index, 64);
      capsule->Release();
    }
    body->SetShape(compound, oMatrix44::Identity());
    compound->Release();
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    // When the modules are not ready the interface is left out altogether, so the wake's lookup
    // fails, which is how the second readiness wait is produced.
    if (data_.modulesReady) RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    // One of the two is offered, not both. With IWakeAudio the stage hears the cues itself; with
    // the emitter manager the cues are left to a WakeAudioComponent on the same ship, which then
    // needs these emitters.
    if (data_.recordCues) {
      RegisterInterface<IWakeAudio>(registry, this, clearing);
    } else {
      RegisterInterface<IAudioEmitterManager>(registry, &emitters, clearing);
    }
    RegisterInterface<IParticleEffects>(registry, this, clearing);
    RegisterInterface<ILensFlareRenderer>(registry, this, clearing);
    RegisterInterface<IStateMachineHost>(registry, &machine, clearing);
  }
  // The rig.
  bool ReportState() const override { return rigReady; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // The rig and the ship physics both return this one body, so the pose the wake writes here is
  // what Z() reads back.
  oPhysics::RigidBody* GetRigBody() const override { return body.get(); }
  void SetVisible(bool on) override { visible = on; }
  void SetPhysicsEnabled(bool on) override { solid = on; }
  // The modules.
  // The location: the ship facing +z at its place in the scene.
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // The location reports sceneZ and not the body's position, so the wake's movement of the body
    // does not feed back into where the ship is said to be.
    out->translation = oVector4(0.0f, 0.0f, sceneZ, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetFrame(oMatrix44d* out) const override {
    *out = oMatrix44d::Identity();
    // Row 3 is the translation row and index 2 its z. It is kept in double: near 1.9e7 a float can
    // only step by 2 m.
    out->rows[3][2] = frameZ;
  }
  uint64_t GetBodyAddress() const override { return bodyAddress; }
  // Its own physics (its rig body): the shockwave never pushes it.
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return body.get(); }
  // The stage only counts these calls. The capital ship lies inside its own capsule, so a pulse
  // that did not leave it out would show up here.
  void AddForceAtLocalPoint(oVector4, oVector4, bool) override { ++ownPushes; }
  // The cues.
  void ArrivalApproach(const oMatrix44&) override { cues.push_back("approach"); }
  void ArrivalMoment(const oMatrix44&) override { cues.push_back("moment"); }
  void ArrivalSettled() override { cues.push_back("settled"); }
  void DepartureFinished() override { cues.push_back("finished"); }
  // Effects and flares.
  bool CreateEffect(uint32_t, const float*) override { return false; }
  EffectLightRef CreateLight(const void*, const char* owner) override {
    // Each light is shared between the caller and this list, so a test can still ask whether it is
    // enabled after the wake has let go of it.
    owners.push_back(owner);
    lights.push_back(std::make_shared<EffectLight>());
    return lights.back();
  }
  LensFlareRecord* CreateFlare(const float position[3], const float[3], const char* name) override {
    // Records are held through unique_ptr so that the raw pointer given out stays valid when the
    // vector grows. They also outlive the wake's reference, which lets the arrival test read the
    // discard flag afterwards.
    flares.push_back(std::make_unique<LensFlareRecord>());
    LensFlareRecord* record = flares.back().get();
    // The position is copied but the direction passed in is not, so a direction read from the
    // record does not come from this call.
    std::copy(position, position + 3, record->position);
    record->useCount = 1;
    flareNames.push_back(name);
    return record;
  }
  void SetEnabled(uint8_t) override {}
  void SetToggleEnabled(uint8_t) override {}
  uint8_t IsEnabled() const override { return 1; }
  uint8_t IsToggleEnabled() const override { return 1; }
  void SetMapProperty(uint8_t) override {}
  void SetQuality(uint32_t) override {}
  void SetElementLevel(int32_t) override {}
  bool IsInitialised() const override { return true; }
  void AddMaterialListener(MaterialParameterSource*) override {}
  void RemoveMaterialListener(MaterialParameterSource*) override {}

  float Z() const { return body->transform.translation.z(); }

  std::unique_ptr<oPhysics::RigidBody> body;
  WakeEmitters emitters;
  module_test::MachineHost machine{BigShipWarpInWakeComponent::kMachineName};
  bool visible = true;
  bool solid = true;
  std::vector<std::string> cues;
  std::vector<std::string> owners;
  std::vector<EffectLightRef> lights;
  std::vector<std::unique_ptr<LensFlareRecord>> flares;
  std::vector<std::string> flareNames;
  int ownPushes = 0;

 private:
  // This must stay declared ahead of rigReady, bodyAddress, frameZ and sceneZ. Members are
  // initialised in the order of declaration, and those four copy their start values from here.
  StageData data_;

 public:
  bool rigReady;
  uint64_t bodyAddress;
  double frameZ;
  float sceneZ;
};

// What the two global wake events delivered: a count of arrivals, and the ship handle of each
// departure so that a test can tell several ships apart.
struct Events {
  int arrived = 0;
  std::vector<GameObjectHandle> departed;
};

// The fixture stands in for the game loop. Run steps the clock and then runs hubs A and E, which
// drive the wake and flash passes; frame changes go through shiftHub_. Ships look these up in the
// global registry, so they must be registered before a ship is created.
class WakeTest : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    global_.Register(InterfaceIdFor<GamePhaseHubE>(), &hubE_);
    global_.Register(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
    global_.Register(InterfaceIdFor<oWeb::INetworkTime>(), &clock_);
    // The slot's hub is filled in by hand and marked as resolved, so subscribing needs no service
    // lookup.
    arrivedSlot_.hub.pointer = &gBigShipArrivedHub;
    arrivedSlot_.hub.id = ServiceRef::kResolved;
    departedSlot_.hub.pointer = &gBigShipDepartedHub;
    departedSlot_.hub.id = ServiceRef::kResolved;
    SubscriberSlot::SubscribeLocal(arrivedSlot_, kArrivedPass);
    SubscriberSlot::SubscribeLocal(departedSlot_, kDepartedPass);
    // One arena block holds everything: the settings at the start, the list of two pointers at
    // settings_ + 2, and the bytes they point at from settings_ + 3, four bytes apart. The
    // settings refer to the list through a 32-bit pointer, so it has to lie in the arena as well.
    settings_ = static_cast<BigShipWarpInWakeData*>(ResourceArena::Get()->Allocate(64, 16));
    list_ = reinterpret_cast<Ptr32<const uint8_t>*>(settings_ + 2);
    list_[0] = reinterpret_cast<const uint8_t*>(settings_ + 3);
    list_[1] = reinterpret_cast<const uint8_t*>(settings_ + 3) + 4;
    *settings_ = BigShipWarpInWakeData{5.0f, 2.0f, Ptr32<const Ptr32<const uint8_t>>(list_), 2};
  }
  void TearDown() override {
    // The two event hubs are globals that outlive the fixture. A slot left subscribed would be
    // called in a later test after this object is gone.
    SubscriberSlot::UnsubscribeLocal(arrivedSlot_, kArrivedPass);
    SubscriberSlot::UnsubscribeLocal(departedSlot_, kDepartedPass);
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
  }
  // The settings were allocated from the arena, so they have to be given back while it still runs;
  // TearDown would be too late for that.
  void BeforeArenaStops() override { ResourceArena::Get()->Free(settings_); }

  ObjectPrototype& Ship(const StageData& stage = StageData()) {
    stages_.push_back(stage);
    ObjectPrototype& prototype = NewPrototype("StandInCapitalShip");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Stage::kClassName), &stages_.back(), sizeof(StageData)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(BigShipWarpInWakeComponent::kClassName), settings_,
                                       sizeof(BigShipWarpInWakeData)));
    return prototype;
  }
  // Runs the wake and flash passes for the seconds, in steps of dt, with
  // the clock.
  void Run(float seconds, float dt = 0.1f) {
    // Rounded and not cut off: a quotient such as 4.1 / 0.1 can fall just below a whole number in
    // floating point, and truncation would then lose a step.
    for (int steps = static_cast<int>(std::lround(seconds / dt)); steps > 0; --steps) {
      // The clock moves before the passes, so the passes of a step already see the time at its
      // end. A step of 0.1f adds slightly more than 0.1 s, which puts a run of whole seconds just
      // past its mark and not short of it.
      clock_.now = clock_.now + static_cast<int64_t>(dt * 1e9);
      hubA_.Run(&dt);
      hubE_.Run(&dt);
    }
  }
  // The object's four replicated values as the authority sends them.
  static std::vector<uint32_t> Send(const GameObjectHandle& ship) {
    // Room for 64 words of 32 bits. The values are written one after another with no names, so
    // Receive has to read them on an object with the same variables in the same order.
    std::vector<uint32_t> words(64, 0u);
    oBitStream out(words.data(), 64 * 32);
    for (const auto& variable : GameObject::FromHandle(ship)->Variables()) variable->Write(out);
    return words;
  }
  // The words come by value because the stream needs writable memory and the caller may send the
  // same values again.
  static void Receive(GameObject* ship, std::vector<uint32_t> words) {
    oBitStream in(words.data(), 64 * 32);
    for (const auto& variable : ship->Variables()) variable->Read(in);
  }

  bool OnArrived(const BigShipWakeEvent*) {
    ++events_.arrived;
    return false;
  }
  bool OnDeparted(const BigShipWakeEvent* event) {
    // The handle is kept, not the object: the ship is deleted later, and the handle can still be
    // compared.
    events_.departed.push_back(event->ship);
    return false;
  }

  SubscriberHub hubA_, hubE_, shiftHub_;
  Clock clock_;
  Events events_;
  UpdateSlot arrivedSlot_, departedSlot_;
  // Static, so that subscribing and unsubscribing name the same pass object.
  static const UpdatePass<WakeTest, &WakeTest::arrivedSlot_, const BigShipWakeEvent*, &WakeTest::OnArrived>
      kArrivedPass;
  static const UpdatePass<WakeTest, &WakeTest::departedSlot_, const BigShipWakeEvent*, &WakeTest::OnDeparted>
      kDepartedPass;
  BigShipWarpInWakeData* settings_ = nullptr;
  Ptr32<const uint8_t>* list_ = nullptr;
  std::vector<StageData> stages_ = std::vector<StageData>();
  // The component classes are made known under their names for as long as the fixture lives, so
  // prototypes can refer to them by name.
  ComponentType<Stage> stageType_{Stage::kClassName, 4};
  ComponentType<WakeAudioComponent> wakeSoundType_{WakeAudioComponent::kClassName, 2};
};

const UpdatePass<WakeTest, &WakeTest::arrivedSlot_, const BigShipWakeEvent*, &WakeTest::OnArrived>
    WakeTest::kArrivedPass;
const UpdatePass<WakeTest, &WakeTest::departedSlot_, const BigShipWakeEvent*, &WakeTest::OnDeparted>
    WakeTest::kDepartedPass;

TEST_F(WakeTest, ReadinessWaitsInOrder) {
  struct Case {
    StageData stage;
    bool authority;
    const char* reason;
  };
  // Each row repairs just what the row before was waiting for, so the reported reason has to move
  // on by one step. The capsule is missing in all of them, which keeps even the last ship from
  // going live.
  const Case cases[] = {
      {{false, false, false}, true, "Waiting on a cap ship rig to be ready"},
      {{true, false, false}, true, "Waiting on a cap module provider"},
      {{true, true, false}, false, "Waiting on authority to give an effect start time"},
      {{true, true, false}, true, "Waiting on cap ship to get it's nav capsule"},
  };
  stages_.reserve(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const GameObjectHandle ship = Create(Ship(c.stage));
    objects_.push_back(ship);
    GameObject* object = GameObject::FromHandle(ship);
    object->GoLive();
    // The wake has received no start time when authority is taken away, so it can only wait for
    // one. The last row keeps its authority and gets past this point.
    if (!c.authority) ComponentOf<BigShipWarpInWakeComponent>(ship)->OnAuthorityLost();
    // The waits are reported after a few seconds.
    PassUntil([] { return false; }, 4, 1.0f);
    EXPECT_FALSE(ship.IsLive());
    EXPECT_NE(object->ReadinessText().Find(c.reason), -1) << object->ReadinessText().Text();
  }
}

TEST_F(WakeTest, AnArrivalEmergesMovesOneHullLengthAndSettles) {
  const GameObjectHandle ship = MakeLive(Ship());
  auto* wake = ComponentOf<BigShipWarpInWakeComponent>(ship);
  Stage* stage = ComponentOf<Stage>(ship);
  ASSERT_TRUE(wake->IsPlaced());
  EXPECT_EQ(stage->owners, (std::vector<std::string>{"BigShipWarpInWakeComponent", "BigShipWarpInWakeComponent"}));
  // Hidden and out of the physics world; the portal at the back tip with
  // the flare 10 m ahead of it.
  EXPECT_FALSE(stage->visible);
  EXPECT_FALSE(stage->solid);
  // The tip lies at -(50 + 20) = -70, so the flare belongs at -60. The ship itself waits one hull
  // length back, with its centre at -140.
  EXPECT_FLOAT_EQ(wake->ExitPoint().z(), -(kLength / 2 + kRadius));
  ASSERT_EQ(stage->flareNames, std::vector<std::string>{"LensFlare_Hyperspace_Arrived_Departing"});
  EXPECT_FLOAT_EQ(stage->flares[0]->position[2], -(kLength / 2 + kRadius) + 10.0f);
  EXPECT_FLOAT_EQ(wake->StartPose().translation.z(), -kHull);

  Run(1.0f);
  // The approach is cued once although ten passes have run.
  EXPECT_EQ(stage->cues, std::vector<std::string>{"approach"});
  EXPECT_TRUE(wake->IsInLeadIn());
  // Rout during the lead-in: nothing.
  wake->OnRouted();
  EXPECT_TRUE(wake->IsArriving());

  Run(4.1f);  // past 5 s: the arrival moment, the machine told once
  EXPECT_EQ(stage->cues, (std::vector<std::string>{"approach", "moment"}));
  EXPECT_EQ(stage->machine.state, "ShipArrival");
  EXPECT_TRUE(wake->InArrivalAnimation());
  EXPECT_FLOAT_EQ(stage->Z(), -kHull);
  EXPECT_FALSE(stage->visible);
  // The wake keeps the ship hidden for as long as the machine stays in "ShipArrival", so the test
  // has to move it out of that state by hand before anything can appear.
  stage->machine.state = "Holding";  // the machine's animation is over
  Run(0.1f);
  EXPECT_TRUE(stage->visible);
  EXPECT_TRUE(std::all_of(stage->lights.begin(), stage->lights.end(), [](auto& l) { return l->IsEnabled(); }));

  Run(10.8f);  // 16 s: half way, eased
  EXPECT_NEAR(wake->GetProgress(), 0.5f, 0.01f);
  // With progress at (16 - 6) / 20 = 0.5 the sine is about 0.707, which puts the ship near -140 +
  // 99 = -41. The measured progress is used in the formula so that a small clock error does not
  // count twice.
  EXPECT_NEAR(stage->Z(), -kHull + kHull * std::sin(wake->GetProgress() * 1.5707963f), 0.05f);
  // Still out of the physics world half way: the ship becomes solid only when it has settled.
  EXPECT_FALSE(stage->solid);
  EXPECT_EQ(events_.arrived, 0);

  Run(10.2f);  // past 26 s
  EXPECT_EQ(stage->machine.state, "Idle");
  EXPECT_TRUE(stage->solid);
  EXPECT_NEAR(stage->Z(), 0.0f, 1e-3f);
  EXPECT_EQ(events_.arrived, 1);
  EXPECT_EQ(stage->cues.back(), "settled");
  EXPECT_FALSE(wake->WakePassSubscribed());
  // The wake has dropped its reference, and the record itself is flagged for discarding. Both are
  // needed, as a dropped reference alone would leave the flare in the scene.
  EXPECT_FALSE(static_cast<bool>(wake->Flare()));
  EXPECT_NE(stage->flares[0]->flags & kLensFlareDiscard, 0u);
  // Five more seconds show that the arrival is announced once and not on later passes.
  Run(5.0f);
  EXPECT_EQ(events_.arrived, 1);
}

// The ship's own wake sound hears an arrival and a departure: each cue
// once, the transit and the exit loops while their phase lasts, the
// emitter at the portal, the progress values.
TEST_F(WakeTest, TheShipsWakeSoundPlaysTheArrivalAndTheDepartureInTurn) {
  // The block owns the texts that the description points at, so it has to outlive the ship's use
  // of them.
  ArenaDataBlock texts;
  const auto name = [&texts](const char* text) {
    return Ptr32<const char>(static_cast<const char*>(ResourceArena::Get()->PointerAt(texts.Text(text))));
  };
  // The fields are filled by position: the emitter, the four arrival events, the arrival's
  // progress value, the three departure events and the departure's progress value.
  const WakeAudioDesc desc{name("Wake"),    name("approach"),         name("moment"),  name("transit"),
                           name("settled"), name("arrival_progress"), name("lead_in"), name("exit"),
                           name("gone"),    name("exit_progress")};
  StageData data;
  // With the stage silent about IWakeAudio, the sound component added below is the one that hears
  // the cues.
  data.recordCues = false;
  ObjectPrototype& prototype = Ship(data);
  ASSERT_TRUE(prototype.AddComponent(oStringA(WakeAudioComponent::kClassName), &desc, sizeof(desc)));
  const GameObjectHandle ship = MakeLive(prototype);
  auto* wake = ComponentOf<BigShipWarpInWakeComponent>(ship);
  Stage* stage = ComponentOf<Stage>(ship);
  WakeEmitters& sound = stage->emitters;
  ASSERT_TRUE(wake->IsPlaced());
  // An event keeps the last request made of it here, so a one-off cue goes on reading as started,
  // and a loop reads as stopped once its phase is over.
  constexpr int32_t kIdle = AudioEmitterEvent::kIdle;
  constexpr int32_t kStart = AudioEmitterEvent::kStartRequested;
  constexpr int32_t kStop = AudioEmitterEvent::kStopRequested;

  Run(1.0f);
  EXPECT_EQ(sound.State("approach"), kStart);
  EXPECT_EQ(sound.State("moment"), kIdle);
  Run(4.1f);  // the arrival moment
  EXPECT_EQ(sound.State("moment"), kStart);
  EXPECT_EQ(sound.State("transit"), kIdle) << "not while the machine animates";
  stage->machine.state = "Holding";
  Run(1.0f);
  EXPECT_EQ(sound.State("transit"), kStart);
  EXPECT_GT(sound.Rtpc("arrival_progress"), 0.0f);
  // 26.3 s have passed by now, just beyond the end of the transit at 26 s.
  Run(20.2f);  // settled
  EXPECT_EQ(sound.State("transit"), kStop);
  EXPECT_EQ(sound.State("settled"), kStart);
  // Both portal cues put the emitter at the back tip.
  ASSERT_EQ(sound.placedZ.size(), 2u);
  EXPECT_FLOAT_EQ(sound.placedZ[0], -(kLength / 2 + kRadius));
  EXPECT_FLOAT_EQ(sound.placedZ[1], -(kLength / 2 + kRadius));

  // The ship has settled, so the rout takes effect. From here the runs add up to 1, 11 and 31 s,
  // which fall into the lead-in, the exit after 10 s and the time after 30 s.
  wake->OnRouted();
  Run(1.0f);
  EXPECT_EQ(sound.State("lead_in"), kStart);
  Run(10.0f);  // the exit
  EXPECT_EQ(sound.State("lead_in"), kStop);
  EXPECT_EQ(sound.State("exit"), kStart);
  EXPECT_GT(sound.Rtpc("exit_progress"), 0.0f);
  Run(20.0f);  // through the portal
  EXPECT_EQ(sound.State("exit"), kStop);
  EXPECT_EQ(sound.State("gone"), kStart);
}

TEST_F(WakeTest, ARoutedShipLeavesThroughThePortalAndIsDeleted) {
  // Changed before the ship is made, so the wake sees an arrival time of 0 from its first pass.
  settings_->arrivalTime = 0.0f;
  const GameObjectHandle ship = MakeLive(Ship());
  auto* wake = ComponentOf<BigShipWarpInWakeComponent>(ship);
  Stage* stage = ComponentOf<Stage>(ship);
  Run(0.1f);
  // With no lead-in the shockwave is at full strength from the start and
  // pulses every 3 s.
  EXPECT_FLOAT_EQ(wake->PushTimer(), 3.0f);
  stage->machine.state = "Holding";
  // 22.1 s in all. Without a lead-in the movement runs from 1 s to 21 s, so the arrival is over
  // and the wake has left its pass.
  Run(22.0f);
  ASSERT_FALSE(wake->WakePassSubscribed());
  // Taken before the rout with no clock step in between, so the departure's start time must match
  // exactly.
  const oTime routed = clock_.now;

  wake->OnRouted();
  EXPECT_FALSE(wake->IsArriving());
  EXPECT_EQ(wake->StartTime(), routed);
  EXPECT_EQ(stage->machine.state, "ShipDamaged");
  EXPECT_FALSE(stage->solid);
  // For a departure the portal stands at the nose, 70 m ahead, and its z axis is turned round to
  // face the ship.
  EXPECT_FLOAT_EQ(wake->GetWakeTransform()->rows[2].z(), -1.0f);
  EXPECT_FLOAT_EQ(wake->GetWakeTransform()->translation.z(), kLength / 2 + kRadius);
  // The departure flare stands 10 m ahead of the nose, facing forward.
  Run(0.1f);
  ASSERT_EQ(stage->flares.size(), 2u);
  EXPECT_FLOAT_EQ(stage->flares[1]->position[2], kLength / 2 + kRadius + 10.0f);
  EXPECT_FLOAT_EQ(stage->flares[1]->direction[2], 1.0f);
  wake->OnRouted();  // during the lead-in: nothing
  // A second rout must not restart the departure, so the start time stays as it was.
  EXPECT_EQ(wake->StartTime(), routed);

  Run(10.0f);  // 10.1 s: the exit
  EXPECT_EQ(stage->machine.state, "ShipExit");
  EXPECT_TRUE(stage->lights[0]->IsEnabled());
  Run(5.0f);  // 15 s
  EXPECT_FALSE(wake->IsInTransit());
  // The formula uses the progress for 15 s and gives about 10.7 m. The clock is really at 15.1 s,
  // where the ship has come about 11.1 m, and the tolerance of 0.5 m covers that.
  EXPECT_NEAR(stage->Z(), kHull * (1.0f - std::cos(0.25f * 1.5707963f)), 0.5f);
  Run(6.0f);  // 21 s
  EXPECT_TRUE(wake->IsInTransit());
  EXPECT_TRUE(events_.departed.empty());
  // 30.6 s after the rout. The ship is hidden and announced as departed here but still exists for
  // another ten seconds.
  Run(9.5f);  // past 30 s: hidden, the departed event with the ship
  EXPECT_FALSE(stage->visible);
  ASSERT_EQ(events_.departed.size(), 1u);
  EXPECT_EQ(events_.departed[0], ship);
  EXPECT_EQ(std::count(stage->cues.begin(), stage->cues.end(), "finished"), 1);
  EXPECT_FALSE(stage->lights[0]->IsEnabled());
  // 39.6 s, just short of ten seconds after the exit ended, and 41.1 s after the next run. The
  // deletion is asked for by a wake pass but carried out by the object system, hence the
  // PassUntil.
  Run(9.0f);
  EXPECT_TRUE(ship.IsLive());
  Run(1.5f);
  PassUntil([&] { return !ship.IsLive(); });
  EXPECT_FALSE(ship.IsLive());
  EXPECT_EQ(events_.departed.size(), 1u);
}

// A joiner is played by a second ship in the same world that is given the first one's replicated
// values. No wake pass runs between joining and the checks, so what they see comes from the join
// alone.
TEST_F(WakeTest, MachinesJoiningADepartureLateShowWhereItIs) {
  struct Case {
    float joinAt;
    bool shown;
    bool effectsOn;
  };
  const Case cases[] = {{25.0f, true, true}, {35.0f, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joinAt);
    const GameObjectHandle authority = MakeLive(Ship());
    auto* first = ComponentOf<BigShipWarpInWakeComponent>(authority);
    // A departure cannot begin while the arrival's lead-in lasts. Switching the wake off ends the
    // arrival without running 26 s of passes.
    first->SetEffectEnabled(false);  // settled at once
    first->BeginDeparture();
    ASSERT_FALSE(first->IsArriving());
    const std::vector<uint32_t> sent = Send(authority);
    // Only the clock moves on; the first ship stays where it is, and the start time already sent
    // now lies joinAt seconds back.
    clock_.now = clock_.now + static_cast<int64_t>(c.joinAt * 1e9);

    const GameObjectHandle joiner = Create(Ship());
    objects_.push_back(joiner);
    auto* wake = ComponentOf<BigShipWarpInWakeComponent>(joiner);
    GameObject* object = GameObject::FromHandle(joiner);
    // The variables have to be complete before the values are read into them, and the values have
    // to be there before the ship goes live, or the joiner would not start from the received
    // departure.
    object->FinaliseVariables();
    Receive(object, sent);
    object->GoLive();
    // Without authority the joiner keeps the start time it received instead of giving out one of
    // its own.
    wake->OnAuthorityLost();
    PassUntil([&] { return joiner.IsLive(); });
    ASSERT_TRUE(joiner.IsLive());
    Stage* stage = ComponentOf<Stage>(joiner);
    EXPECT_FALSE(wake->IsArriving());
    EXPECT_NEAR(wake->Elapsed(), c.joinAt, 0.01f);
    EXPECT_EQ(stage->machine.state, "ShipExit");
    EXPECT_EQ(stage->visible, c.shown);
    EXPECT_FALSE(stage->solid);
    EXPECT_EQ(stage->lights[0]->IsEnabled(), c.effectsOn);
    if (c.joinAt > 30.0f) {
      // Deleted 10 s after its first wake pass.
      events_.departed.clear();
      Run(9.8f);
      EXPECT_TRUE(joiner.IsLive());
      // Counted for this joiner only: the first ship and the joiner of the round before are in the
      // same world and may announce their own departures.
      EXPECT_EQ(std::count(events_.departed.begin(), events_.departed.end(), joiner), 1);
      Run(0.3f);
      PassUntil([&] { return !joiner.IsLive(); });
      EXPECT_FALSE(joiner.IsLive());
    }
    // The first ship is removed before the next round, which makes its own.
    authority.KillObject(0);
    PassUntil([&] { return !authority.IsLive(); });
  }
}

TEST_F(WakeTest, SwitchingTheWakeOffDuringAnArrivalShowsTheShipAtOnce) {
  const GameObjectHandle ship = MakeLive(Ship());
  auto* wake = ComponentOf<BigShipWarpInWakeComponent>(ship);
  Stage* stage = ComponentOf<Stage>(ship);
  // Past the arrival moment at 5 s but with the machine still animating, so the ship is hidden and
  // not solid when the wake is switched off.
  Run(5.5f);
  ASSERT_EQ(stage->machine.state, "ShipArrival");
  wake->SetEffectEnabled(false);
  EXPECT_EQ(stage->machine.state, "Idle");
  EXPECT_TRUE(stage->visible);
  EXPECT_TRUE(stage->solid);
  // The state and the visibility change at once, while the flare, its flash and the arrived event
  // are checked only after one more pass.
  Run(0.1f);
  EXPECT_FALSE(static_cast<bool>(wake->Flare()));
  EXPECT_LT(std::fabs(stage->flares[0]->intensity), 1.0f);
  EXPECT_EQ(events_.arrived, 1);
  // Settled: a rout departs at once.
  wake->OnRouted();
  EXPECT_FALSE(wake->IsArriving());
}

TEST_F(WakeTest, AFrameChangeKeepsTheFlareBeforeThePortalAndTheMotionContinuous) {
  const GameObjectHandle ship = MakeLive(Ship());
  auto* wake = ComponentOf<BigShipWarpInWakeComponent>(ship);
  Stage* stage = ComponentOf<Stage>(ship);
  Run(2.0f);
  oMatrix44 change = oMatrix44::Identity();
  change.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
  shiftHub_.Run(&change);
  // The wake moves its own stored points and the flare when the hub runs. The body is not moved by
  // anything here, so the test shifts it by the same 1000 m.
  stage->body->transform.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
  // The portal moves from -70 to 930 and the flare from -60 to 940, so the 10 m between them are
  // kept.
  EXPECT_FLOAT_EQ(wake->ExitPoint().z(), 1000.0f - (kLength / 2 + kRadius));
  EXPECT_FLOAT_EQ(stage->flares[0]->position[2], 1000.0f - (kLength / 2 + kRadius) + 10.0f);
  Run(3.5f);
  // At 5.5 s the ship has emerged but not begun to move, so it stands at the shifted start, 1000 -
  // 140 = 860.
  EXPECT_FLOAT_EQ(stage->Z(), 1000.0f - kHull);
  stage->machine.state = "Holding";  // the arrival animation is over
  Run(6.5f);                         // 12 s: the eased motion towards the shifted end pose
  // At 12 s the progress is (12 - 6) / 20 = 0.3 and its sine about 0.454, which puts the ship near
  // 923.6. A start or end pose left in the old frame would miss that by hundreds of metres.
  EXPECT_NEAR(stage->Z(), 1000.0f - kHull + kHull * std::sin(wake->GetProgress() * 1.5707963f), 0.05f);
}

// --- The shockwave and the spawn place ----------------------------------------------

// A ship near the capital ship: where it is, and whether it has an active
// body and whether that is enabled; it records the forces it is given.
struct NearbyData {
  // The position has no default and comes first, so a case may stop after three numbers and still
  // get an enabled body.
  float x, y, z;
  bool body = true;
  bool enabled = true;
};

class Nearby final : public ComponentBase, public ILocation, public IShipPhysics {
 public:
  static constexpr const char* kClassName = "WakeTestNearby";
  Nearby(GameObject* owner, const void* data)
      : ComponentBase(owner, data), data_(*static_cast<const NearbyData*>(data)) {
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 1.0f);
    body_ = std::make_unique<oPhysics::RigidBody>(oMatrix44::Identity(), mass);
    // The body exists but is not enabled, which a pulse must tell apart from a ship with no active
    // body at all.
    if (!data_.enabled) body_->flags &= ~oPhysics::kBodyEnabled;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(data_.x, data_.y, data_.z, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // A mass other than 1, so that a force which left the mass out would fail the check.
  float GetMass() const override { return 3.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return data_.body ? body_.get() : nullptr; }
  // Fixes the range of the push points: a fifth of 10 is 2.
  float GetRigShapeRadius() const override { return 10.0f; }
  void AddForceAtLocalPoint(oVector4 force, oVector4 point, bool wake) override {
    forces.push_back(force);
    points.push_back(point);
    // Stays true only while every push has asked for the body to be woken; one that did not would
    // turn it false for good.
    woken = woken && wake;
  }

  std::vector<oVector4> forces;
  std::vector<oVector4> points;
  bool woken = true;

 private:
  NearbyData data_;
  std::unique_ptr<oPhysics::RigidBody> body_;
};

// The location's ships as the shockwave walks them.
class ShipList final : public ISpaceLocationRegistry {
 public:
  void Add(const GameObjectHandle& ship) {
    GameObject* object = GameObject::FromHandle(ship);
    // Entries are allocated one by one, so the pointers kept in list_ stay valid as more ships are
    // added. The caller needs a ship whose ILocation can already be looked up.
    entries_.push_back(std::make_unique<SpaceObjectEntry>(
        SpaceObjectEntry{object, ship, static_cast<ILocation*>(object->LookupInterface(InterfaceIdFor<ILocation>())),
                         nullptr, nullptr}));
    list_.push_back(entries_.back().get());
  }
  void AddShip(GameObject*) override {}
  void RemoveShip(GameObject*) override {}
  SpaceObjectEntry* const* ShipsBegin() const override { return list_.data(); }
  // One past the last pointer. For an empty list both ends are equal, so the walk does nothing.
  SpaceObjectEntry* const* ShipsEnd() const override { return list_.data() + list_.size(); }
  void AddStation(GameObject*) override {}
  void RemoveStation(GameObject*) override {}
  SpaceObjectEntry* const* StationsBegin() const override { return nullptr; }
  SpaceObjectEntry* const* StationsEnd() const override { return nullptr; }
  void QueueJob(JobDescriptor*) override {}
  void AddTrackedObject(const GameObjectHandle&) override {}
  void RemoveTrackedObject(const GameObjectHandle&) override {}
  const GameObjectHandle* TrackedBegin() const override { return nullptr; }
  const GameObjectHandle* TrackedEnd() const override { return nullptr; }
  uint32_t TrackedCount() const override { return 0; }
  bool IsNearestOtherShip(const GameObjectHandle&) const override { return false; }
  bool IsAmongNearestShips(const GameObjectHandle&) const override { return false; }
  int32_t CountShips(uint32_t, uint32_t) const override { return 0; }

 private:
  std::vector<std::unique_ptr<SpaceObjectEntry>> entries_;
  std::vector<SpaceObjectEntry*> list_;
};

// Adds the list of nearby ships to the fixture. The plain wake tests run without a registry, and
// so without anyone to push.
class WakeShockwaveTest : public WakeTest {
 protected:
  void SetUp() override {
    WakeTest::SetUp();
    global_.Register(InterfaceIdFor<ISpaceLocationRegistry>(), static_cast<ISpaceLocationRegistry*>(&ships_));
  }
  void TearDown() override {
    // Taken out of the registry before the base tears the world down, so that no lookup finds the
    // list from then on.
    global_.Register(InterfaceIdFor<ISpaceLocationRegistry>(), static_cast<ISpaceLocationRegistry*>(nullptr));
    WakeTest::TearDown();
  }
  GameObjectHandle MakeNearby(const NearbyData& data) {
    nearby_.push_back(data);
    ObjectPrototype& prototype = NewPrototype("Nearby");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Nearby::kClassName), &nearby_.back(), sizeof(NearbyData)));
    return MakeLive(prototype);
  }

  ShipList ships_;
  // A deque, because push_back leaves its elements where they are: the address given to an earlier
  // prototype stays good.
  std::deque<NearbyData> nearby_;
  ComponentType<Nearby> nearbyType_{Nearby::kClassName, 16};
};

// The capsule runs from z = -50 to 50 with a radius of 20; the wake's
// settings give an arrival time of 5 s and a push strength of 2.
TEST_F(WakeShockwaveTest, APulsePushesEveryShipWithinTheCapsuleAwayFromItsSegment) {
  struct Case {
    const char* what;
    NearbyData ship;
    bool pushed;
    oVector4 direction;
  };
  // What counts is the distance to the nearest point of the segment. For (0, -15, 30) that point
  // is (0, 0, 30), 15 m away, so the push is straight down. At z = 65 it is the front end at 50,
  // again 15 m away, so the push is forwards. Exactly 20 m is already outside, and z = -75 is 25 m
  // from the rear end.
  const Case cases[] = {
      {"beside the middle", {10.0f, 0.0f, 0.0f}, true, oVector4(1.0f, 0.0f, 0.0f, 0.0f)},
      {"below, off centre", {0.0f, -15.0f, 30.0f}, true, oVector4(0.0f, -1.0f, 0.0f, 0.0f)},
      {"past the front tip", {0.0f, 0.0f, 65.0f}, true, oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
      {"on the axis", {0.0f, 0.0f, 0.0f}, true, oVector4(1.0f, 0.0f, 0.0f, 0.0f)},
      {"on the surface", {0.0f, 20.0f, 0.0f}, false, oVector4::Zero()},
      {"outside", {25.0f, 0.0f, 10.0f}, false, oVector4::Zero()},
      {"beyond the rear tip", {0.0f, 0.0f, -75.0f}, false, oVector4::Zero()},
      {"body not enabled", {5.0f, 0.0f, 0.0f, true, false}, false, oVector4::Zero()},
      {"no active body", {5.0f, 0.0f, 0.0f, false, true}, false, oVector4::Zero()},
  };
  std::vector<GameObjectHandle> made;
  for (const Case& c : cases) {
    made.push_back(MakeNearby(c.ship));
    ships_.Add(made.back());
  }
  const GameObjectHandle ship = MakeLive(Ship());
  ships_.Add(ship);  // the capital ship itself, at the capsule's centre
  auto* wake = ComponentOf<BigShipWarpInWakeComponent>(ship);
  Stage* stage = ComponentOf<Stage>(ship);

  Run(0.1f);  // the first pulse, 0.1 s into the 5 s lead-in
  ASSERT_EQ(wake->Pulses(), 1u);
  // The fraction is 0.1 / 5 = 0.02, so the strength is 10^0.02 x 0.1 x 2, about 0.209: a tenth of
  // the setting at the start, growing towards all of it.
  const float strength = std::pow(10.0f, 0.1f / 5.0f) * 0.1f * 2.0f;
  EXPECT_FLOAT_EQ(wake->LastPushStrength(), strength);
  std::vector<GameObjectHandle> pushed;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const Nearby* near = ComponentOf<Nearby>(made[i]);
    ASSERT_EQ(near->forces.size(), c.pushed ? 1u : 0u);
    if (!c.pushed) continue;
    pushed.push_back(made[i]);
    // strength x mass along the direction, at a point within a fifth of
    // the ship's radius, the body woken.
    for (int k = 0; k < 3; ++k) {
      // For a mass of 3 the force is about 0.63 along the direction. All three lanes are compared,
      // so a stray sideways part would show.
      EXPECT_NEAR(near->forces[0].Lane(k), c.direction.Lane(k) * strength * 3.0f, 1e-5f);
      EXPECT_GE(near->points[0].Lane(k), 0.0f);
      EXPECT_LT(near->points[0].Lane(k), 2.0f);
    }
    EXPECT_TRUE(near->woken);
  }
  // The list must hold the pushed ships in the registry's order, without the skipped ones and
  // without the capital ship.
  EXPECT_EQ(wake->LastPushed(), pushed);
  EXPECT_EQ(stage->ownPushes, 0);

  // The next pulse comes f x 2.75 + 0.25 s later, stronger.
  EXPECT_NEAR(wake->PushTimer(), 0.02f * 2.75f + 0.25f, 1e-5f);
  // The timer stands at 0.305 s. Three steps leave about 0.005 s on it, so there is no pulse yet;
  // the fourth step, 0.5 s into the lead-in, sets off the second.
  Run(0.3f);
  EXPECT_EQ(wake->Pulses(), 1u);
  Run(0.1f);
  ASSERT_EQ(wake->Pulses(), 2u);
  const Nearby* first = ComponentOf<Nearby>(made[0]);
  ASSERT_EQ(first->forces.size(), 2u);
  // The fraction is now 0.5 / 5 = 0.1, which raises the force to about 0.755.
  EXPECT_NEAR(first->forces[1].x(), std::pow(10.0f, 0.5f / 5.0f) * 0.1f * 2.0f * 3.0f, 1e-4f);
}

TEST_F(WakeTest, WithoutAFrameServiceTheSpawnIsPlacedThroughTheShipsOwnLocation) {
  // The ship's location lies 1.9e7 m out from its body and 340 m ahead in
  // the scene; before the rig is ready it moves 100 m on: the spawn frame
  // taken when the wake was attached still stands 340 m ahead.
  StageData far;
  // The unready rig holds the ship back after the wake has been attached, which leaves time to
  // move its location in between.
  far.rigReady = false;
  far.bodyAddress = 7;
  far.frameZ = 1.9e7;
  far.sceneZ = 340.0f;
  const GameObjectHandle ship = Create(Ship(far));
  objects_.push_back(ship);
  GameObject::FromHandle(ship)->GoLive();
  PassUntil([] { return false; }, 3);
  Stage* stage = ComponentOf<Stage>(ship);
  // Frame and scene place move by the same 100 m, as for one real movement. The wake must take the
  // difference between the spawn frame and the present one: 440 - (1.9e7 + 100 - 1.9e7) = 340.
  stage->frameZ += 100.0;
  stage->sceneZ += 100.0f;
  stage->rigReady = true;
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());
  auto* wake = ComponentOf<BigShipWarpInWakeComponent>(ship);
  // From a centre at 340 the tips lie at 410 and 270, and the start pose one hull length back at
  // 200.
  EXPECT_FLOAT_EQ(wake->EntryPoint().z(), 340.0f + kLength / 2 + kRadius);
  EXPECT_FLOAT_EQ(wake->ExitPoint().z(), 340.0f - (kLength / 2 + kRadius));
  EXPECT_FLOAT_EQ(wake->EndPose().translation.z(), 340.0f);
  EXPECT_FLOAT_EQ(wake->StartPose().translation.z(), 340.0f - kHull);

  // A copy whose own location is in another body cannot place the spawn:
  // it waits.
  const std::vector<uint32_t> sent = Send(ship);
  StageData elsewhere = far;
  elsewhere.rigReady = true;
  // Frames of different bodies cannot be subtracted from each other, so the received spawn has no
  // place in this copy's scene.
  elsewhere.bodyAddress = 8;
  const GameObjectHandle copy = Create(Ship(elsewhere));
  objects_.push_back(copy);
  GameObject* object = GameObject::FromHandle(copy);
  object->FinaliseVariables();
  object->GoLive();
  // The authority's values arrive after the copy's own location was taken.
  Receive(object, sent);
  ComponentOf<BigShipWarpInWakeComponent>(copy)->OnAuthorityLost();
  // Enough seconds for the wait to be reported. It shows up under the capsule's text although the
  // capsule is there.
  PassUntil([] { return false; }, 4, 1.0f);
  EXPECT_FALSE(copy.IsLive());
  EXPECT_NE(object->ReadinessText().Find("Waiting on cap ship to get it's nav capsule"), -1)
      << object->ReadinessText().Text();
}

// --- Two machines over loopback ---------------------------------------------------

NetworkConfig WakeLoopback() {
  // Both ends run on this computer, so no outside server is needed to find an address or to relay.
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

// One machine: its transport, objects, the wake's hubs and the shared clock.
struct WakeSide {
  WakeSide(uint64_t idBase, IPrototypeSource* source, oWeb::INetworkTime* clock)
      : transport(WakeLoopback()), blocks(idBase) {
    transport.SetBindAddress(0x7F000001u);
    // The result is kept and asserted later in SetUp, because the ASSERT macros return from the
    // function and cannot be used in a constructor.
    started = transport.Start();
    context.AttachTransport(transport);
    // Each side draws object ids from a block with its own base, so an id made on one machine
    // cannot clash with one made on the other.
    context.GetIdProvider().SetBlockSource(&blocks);
    global.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA);
    global.Register(InterfaceIdFor<GamePhaseHubE>(), &hubE);
    global.Register(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub);
    global.Register(InterfaceIdFor<oWeb::INetworkTime>(), clock);
    system = std::make_unique<GameObjectSystem>(context);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system, source);
    context.SetFactoryResolver(factory.get());
    // Both sides use the same session id and name; that is what makes them two members of one
    // session once they are connected.
    session = context.FindOrCreateSession(0x5100000000000007ull, oStringA("Portal"));
    session.JoinLocalMachine();
  }
  // The objects are killed first and given a few passes to go away while the system still runs.
  // Then the handles, the session, the factory and the system are dropped, and the transport is
  // detached last, since the steps before may still use it.
  ~WakeSide() {
    for (GameObjectHandle& object : objects) {
      if (object.IsSet()) object.KillObject(0);
    }
    for (int i = 0; i < 8; ++i) system->RunPass(0.001f);
    objects.clear();
    session.Release();
    factory.reset();
    system.reset();
    context.DetachTransport();
  }
  // The transport goes first, so packets that came in are handled by the context and reach the
  // objects within the same round.
  void Pump() {
    transport.Update(0.001f);
    context.Update(0.001f);
    system->RunPass(0.001f);
  }
  GameObjectHandle Make(const ObjectPrototype& prototype) {
    const GameObjectHandle object = factory->CreateFromPrototype(prototype, false, GameObjectHandle());
    // Added to the session before it goes live, so that the session knows of the object when its
    // values start to matter to others.
    session.AddObject(object);
    objects.push_back(object);
    GameObject::FromHandle(object)->GoLive();
    return object;
  }
  GameObjectHandle Copy(ObjectId id) { return context.FindRecord(id); }

  bool started = false;
  oNet2::Transport transport;
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  ServiceRegistry global;
  // Each side has hubs of its own, so running one machine's passes leaves the other's ships alone.
  SubscriberHub hubA, hubE, shiftHub;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  SessionHandle session;
  std::vector<GameObjectHandle> objects;
};

// The test itself is the prototype source of both machines: the receiving one asks for the ship's
// prototype by name to build its copy.
class WakeTwoMachines : public WakeTest, public IPrototypeSource {
 protected:
  void SetUp() override {
    WakeTest::SetUp();
    ship_ = &Ship();
    ship_->SetRoleValues(kRoleOwner, kRoleReadOnly);
    a_ = std::make_unique<WakeSide>(0x0000000200000000ull, this, &clock_);
    b_ = std::make_unique<WakeSide>(0x0000000300000000ull, this, &clock_);
    ASSERT_TRUE(a_->started && b_->started);
  }
  void TearDown() override {
    // The two machines go before the base is torn down, because their ships use its settings,
    // prototypes and clock.
    b_.reset();
    a_.reset();
    WakeTest::TearDown();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    return name == ship_->Name() ? ship_ : nullptr;
  }
  void Connect() {
    // Each side is given the other's address. This is kept out of SetUp so that a test can let the
    // first machine play alone and have the second join later.
    a_->session.AddMachine(a_->transport.FindOrCreateMachine(b_->transport.GetLocalMachine()->m_address));
    b_->session.AddMachine(b_->transport.FindOrCreateMachine(a_->transport.GetLocalMachine()->m_address));
  }
  template <class Done>
  bool PumpUntil(Done done) {
    // Real time limits the wait, since packets travel in real time; the shared game clock does not
    // move here.
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangGuard;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      a_->Pump();
      b_->Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // The wake and flash passes of both machines for the seconds, with the
  // clock.
  void RunBoth(float seconds, float dt = 0.1f) {
    for (int steps = static_cast<int>(std::lround(seconds / dt)); steps > 0; --steps) {
      // The clock is shared, so it moves once for each step and not once for each machine;
      // otherwise time would run twice as fast.
      clock_.now = clock_.now + static_cast<int64_t>(dt * 1e9);
      for (WakeSide* side : {a_.get(), b_.get()}) {
        side->hubA.Run(&dt);
        side->hubE.Run(&dt);
        side->Pump();
      }
    }
  }

  ObjectPrototype* ship_ = nullptr;
  std::unique_ptr<WakeSide> a_, b_;
};

TEST_F(WakeTwoMachines, AMachineJoiningTwentyFiveSecondsIntoADepartureShowsTheExitAndLosesTheShipWithTheOthers) {
  const GameObjectHandle ship = a_->Make(*ship_);
  ASSERT_TRUE(PumpUntil([&] { return ship.IsLive(); }));
  auto* authority = ComponentOf<BigShipWarpInWakeComponent>(ship);
  authority->SetEffectEnabled(false);  // settled at once
  authority->BeginDeparture();
  ASSERT_FALSE(authority->IsArriving());
  // The second machine's passes run as well, but with no connection yet it has no ship.
  RunBoth(25.0f);
  EXPECT_EQ(ComponentOf<Stage>(ship)->machine.state, "ShipExit");

  // B joins the session now and receives the ship with its departure's
  // start time: it counts from there and shows what A shows.
  Connect();
  const ObjectId id = ship.GetId();
  // Pumping leaves the shared clock alone, so however long the transfer takes, the copy still
  // joins 25 s into the departure.
  ASSERT_TRUE(PumpUntil([&] { return b_->Copy(id).IsLive(); }));
  const GameObjectHandle copy = b_->Copy(id);
  auto* joiner = ComponentOf<BigShipWarpInWakeComponent>(copy);
  Stage* stage = ComponentOf<Stage>(copy);
  ASSERT_NE(joiner, nullptr);
  EXPECT_FALSE(joiner->IsArriving());
  EXPECT_NEAR(joiner->Elapsed(), 25.0f, 0.2f);
  EXPECT_EQ(stage->machine.state, "ShipExit");
  EXPECT_TRUE(stage->visible);
  EXPECT_FALSE(stage->solid);
  ASSERT_FALSE(stage->lights.empty());
  // The exit is shown at once, before any wake pass has run for the copy.
  EXPECT_TRUE(stage->lights[0]->IsEnabled());

  // The exit ends at 30 s on both; ten seconds later the ship is gone from
  // both machines.
  RunBoth(5.5f);
  EXPECT_FALSE(stage->visible);
  // At about 30.5 s the ship is hidden, but the copy must still be there.
  ASSERT_TRUE(PumpUntil([&] { return b_->Copy(id).IsLive(); }));
  // At about 40.5 s both the deletion on the first machine and the removal of the copy are due;
  // the pumping below lets them finish on both sides.
  RunBoth(10.0f);
  EXPECT_TRUE(PumpUntil([&] { return !ship.IsLive() && !b_->Copy(id).IsLive(); }));
}

}  // namespace wake_test
