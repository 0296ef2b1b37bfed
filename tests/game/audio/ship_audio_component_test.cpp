// The ship audio component on a real ship object with fakes of the ship's
// interfaces: its channels (ids, subscription, idle channels), the callouts
// it forwards and the listener it keeps, the attacker rule, the operations
// of the player's ship only, the docking channels, the motion and rotation
// blocks (docked, rotation magnitude, exit boost, accelerations) and the
// interdiction and refinery blocks with their one-frame flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/location_interface.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_module.h"
#include "game/audio/drive_charge_audio.h"
#include "game/audio/flight_transition_state.h"
#include "game/audio/ship_audio_component.h"
#include "game/audio/ship_reporter.h"
#include "game/audio/supercruise_ship_audio.h"
#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/cockpit_feedback.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/game_audio_core.h"
#include "game/interfaces/hyperspace_arrival.h"
#include "game/interfaces/placement.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/thruster_visuals.h"
#include "game/interfaces/tone_direction.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/channel_probe.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/game/cockpit_audio_stub.h"
#include "tests/game/quiet_physics_system.h"
#include "tests/support/arena_data_block.h"

namespace {

// Puts the ship audio component on a live object whose other components register fakes, so a test
// changes a plain field, runs Frame and looks at what came out. Probes on numbered channels, a
// callout listener and RecordingAudio collect the results. Later fixtures build on the first: one
// adds AudioShipReporter, which turns channel values into emitter entries and global RTPCs,
// another AudioSupercruiseShipControl with neighbours of its own. The fakes are reached through
// global pointers, which must be set before a ship is made and stay set until the world is torn
// down.
class FakeControl final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = true;
};

class FakeDrive final : public IDriveProperties {
 public:
  // The top speed sits in x alone. With the default of 100, a speed of 50 becomes 0.5 in the
  // motion block.
  oVector4 GetItemMaxSpeed() const override { return oVector4(maxSpeed, 0, 0, 0); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return speed; }
  float GetSpeedProportion() const override { return fraction; }
  // Shares its field with GetSpeedProportion, so a test that sets fraction to -1 makes both
  // answers negative. The acceleration test relies on that to tell the signed speed from its
  // magnitude.
  float GetSignedSpeedProportion() const override { return fraction; }
  float GetDemandedSpeedProportion() const override { return 0.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  oVector4 GetRotationRates() const override { return rates; }
  int32_t GetDriveState() const override { return driveState; }
  GameObjectHandle GetStatusObject() const override { return status; }
  float maxSpeed = 100.0f;
  float speed = 0.0f;
  float fraction = 0.0f;
  oVector4 rates = oVector4::Zero();
  int32_t driveState = 0;
  GameObjectHandle status;
};

class FakeDocking final : public IShipDocking {
 public:
  // States 4 to 8 count as landed. The tests use 4, 5 and 6 for a docked ship and 9, the first
  // state past the range, for the launch.
  bool IsLanded() const override { return state >= 4 && state <= 8; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return state; }
  int32_t state = 0;
};

// Holds two separate vectors: speedVector feeds the motion block, while velocity feeds the
// comparison with the player's ship and the closing time of another ship in supercruise. Setting
// one leaves the other at zero.
class FakeShipPhysics final : public IShipPhysics {
 public:
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = velocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  oVector4 GetSpeedVector() const override { return speedVector; }
  oVector4 velocity = oVector4::Zero();
  oVector4 speedVector = oVector4::Zero();
};

class FakePhysics final : public QuietPhysicsSystem {
 public:
  // The step time is in x. Its default of 0.5 differs from the 0.1 of a default Frame, so a test
  // can tell which of the two times a result was computed with.
  oVector4 GetStepLength() const override { return oVector4(step, 1, 1, 1); }
  float step = 0.5f;
};

class FakeTransition final : public IFlightTransitionAudio {
 public:
  void EmergencyStop() override {}
  void SetTransition(int32_t) override {}
  int32_t IsExitBoostActive() const override { return boost; }
  int32_t boost = 0;
};

class FakeSupercruise final : public ISupercruiseModule {
 public:
  bool IsInterdicted() const override { return interdicted; }
  float GetInterdictionBalance() const override { return balance; }
  GameObjectHandle GetInterdictionOpponent() const override { return opponent; }
  bool interdicted = false;
  float balance = 0.0f;
  GameObjectHandle opponent;
};

class FakeScoop final : public IFuelScoopModule {
 public:
  float GetCompletionValue() const override { return completion; }
  float completion = 0.75f;
};

// Answers "PlayerShieldOnline" with a condition the test switches.
class ShieldConditions final : public IAudioConditionManager {
 public:
  class Switched final : public AudioCondition {
   public:
    bool Evaluate() override { return holds; }
    bool holds = true;
  };
  // The fixture keeps a reference of its own from here to the destructor, so the condition
  // outlives callers that release theirs.
  ShieldConditions() { shield->AddRef(); }
  ~ShieldConditions() { shield->Release(); }
  bool IsReady() const override { return true; }
  // Answers one condition text and null for any other. Each successful call adds a reference that
  // then belongs to the caller.
  AudioCondition* GetCondition(const char* text) override {
    if (std::strcmp(text, ShipAudioComponent::kShieldOnline) != 0) return nullptr;
    shield->AddRef();
    return shield;
  }
  GameObjectHandle GetCurrentTarget() const override { return target; }
  GameObjectHandle GetPlayerShipLinkedObject() const override { return linked; }
  GameObjectHandle GetPlayerShip() const override { return playerShip; }
  oVector4 NearestShipDistance() const override { return nearest; }
  Switched* shield = new Switched;
  // The largest float stands for no ship nearby, the same value the reporter puts back into
  // "nearest_ship" at its stop.
  oVector4 nearest = oVector4::Splat(3.4028235e38f);
  GameObjectHandle target;
  GameObjectHandle linked;
  GameObjectHandle playerShip;
};

class RecordingListener final : public IShipAudioListener {
 public:
  void Callout(uint32_t callout, int32_t value) override { calls.emplace_back(callout, value); }
  std::vector<std::pair<uint32_t, int32_t>> calls;
};

// Emitters "Engine" and "Cabin", the group "All" of both and "Drive" of the
// engine.
class ShipEmitters final : public IAudioEmitterManager {
 public:
  // The emitters and groups are built by their member initializers, which run before this body, so
  // they can be joined here. Engine is in both groups, Cabin in "All" only, and origin in neither,
  // so an entry made on a group does not reach it.
  ShipEmitters() {
    all->AddMember(engine.Get());
    all->AddMember(cabin.Get());
    drive->AddMember(engine.Get());
  }
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char*) const override { return true; }
  bool HasGroup(const char*) const override { return true; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  // A null or unknown name gives an empty pointer, although HasEmitter says true to every name.
  // "Ship_Origin" can be found here but belongs to no group.
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    if (name == nullptr) return {};
    if (std::strcmp(name, "Engine") == 0) return engine;
    if (std::strcmp(name, "Cabin") == 0) return cabin;
    if (std::strcmp(name, "Ship_Origin") == 0) return origin;
    return {};
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char* name) const override {
    if (name == nullptr) return {};
    if (std::strcmp(name, "All") == 0) return all;
    if (std::strcmp(name, "Drive") == 0) return drive;
    return {};
  }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
  CountedPtr<AudioEmitter> engine{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> cabin{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> origin{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitterGroup> all{new AudioEmitterGroup};
  CountedPtr<AudioEmitterGroup> drive{new AudioEmitterGroup};
};

class FakeThrusterVisuals final : public IThrusterVisuals {
 public:
  bool IsOn() const override { return on; }
  bool on = false;
};

// Keeps the systems flags it is given; the rest does nothing.
class FlagCockpit final : public CockpitAudioStub {
 public:
  void SetSystemsFlag(bool on) override { flags.push_back(on); }
  std::vector<bool> flags;
};

// The player's ship's systems as channels 11, 12 and 14 read them: its
// defences, radar, power plant, cockpit feedback and the condition data;
// the distributor module (another object) answers its fill fractions by
// channel and its malfunction.
class FakeDefences final : public IDamageStatus {
 public:
  float GetHealth() const override { return health; }
  float GetAverageShieldDamage() const override { return shieldDamage; }
  float health = 1.0f;
  float shieldDamage = 0.0f;
};

class FakeRadar final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &contacts; }
  const RadarContactMap* GetShipContactMap() const override { return &ships; }
  RadarContactMap contacts;
  RadarContactMap ships;
};

class FakeDistributor final : public IPowerDistributor, public IMalfunctions {
 public:
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 0.0f; }
  // Channels 10, 11 and 12 (the plant's for the kinds 0, 1 and 2).
  float ChargeFraction(int32_t channel) const override {
    // Undoes the plant's mapping: kind 2 becomes channel 12 and reads fill[2]. Any other channel
    // gives -1, which would show up in the power block if the component asked with an unmapped
    // kind.
    return channel >= 10 && channel <= 12 ? fill[channel - 10] : -1.0f;
  }
  bool RollMalfunctions(uint32_t, float, bool) override { return false; }
  bool IsMalfunctioning() const override { return malfunctioning; }
  float fill[3] = {0.0f, 0.0f, 0.0f};
  bool malfunctioning = false;
};

// GetDistributor answers null, so the fill fractions can be reached only through the module's
// handle. Releasing that handle is how a test takes the distributor away.
class FakePlant final : public IPowerPlant {
 public:
  IPowerDistributor* GetDistributor() override { return nullptr; }
  int32_t GetChannelId(const char*) const override { return -1; }
  GameObjectHandle GetDistributorModule() const override { return module; }
  int32_t MapChannel(int32_t kind) const override { return kind + 10; }
  GameObjectHandle module;
};

class FakeFeedback final : public ICockpitFeedback {
 public:
  float GetCockpitShakeLevel() const override { return level; }
  float level = 0.0f;
};

// The drive's status object.
class FakeStatus final : public IStatusCode, public IStatusText {
 public:
  int32_t GetCode() const override { return code; }
  float GetValue() const override { return value; }
  const char* GetText() const override { return text; }
  int32_t code = 0;
  float value = 0.0f;
  const char* text = "";
};

// One set for each fixture, kept outside the components so that a test can change the values while
// the objects live.
struct SystemsFakes {
  FakeStatus status;
  FakeDefences defences;
  FakeRadar radar;
  FakePlant plant;
  FakeFeedback feedback;
  FakeDistributor distributor;
  AudioConditionContext context{nullptr, nullptr};
};
// Components are made by their registered type with an owner and a data pointer, which leaves no
// way to pass the fakes in. This pointer is that way, and it must be set before such a component
// registers.
SystemsFakes* gSystems = nullptr;

class ShipSystems final : public ComponentBase {
 public:
  ShipSystems(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Registers the fakes and not the component itself. The same function runs with clearing set, so
  // the pointer behind gSystems still has to be valid when the object goes.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    SystemsFakes& f = *gSystems;
    RegisterInterface<IDamageStatus>(registry, &f.defences, clearing);
    RegisterInterface<ISensorContacts>(registry, &f.radar, clearing);
    RegisterInterface<IPowerPlant>(registry, &f.plant, clearing);
    RegisterInterface<ICockpitFeedback>(registry, &f.feedback, clearing);
    RegisterInterface<IAudioConditionData>(registry, &f.context, clearing);
  }
};

class DriveStatusServices final : public ComponentBase {
 public:
  DriveStatusServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStatusCode>(registry, &gSystems->status, clearing);
    RegisterInterface<IStatusText>(registry, &gSystems->status, clearing);
  }
};

// Sits on an object of its own, as the power plant refers to its distributor by handle. Both
// interfaces lead to the same fake, so the fill fractions and the malfunction come from one place.
class DistributorModule final : public ComponentBase {
 public:
  DistributorModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPowerDistributor>(registry, &gSystems->distributor, clearing);
    RegisterInterface<IMalfunctions>(registry, &gSystems->distributor, clearing);
  }
};

// Shared by every ship a fixture makes: a field changed for the newest ship changes for the
// earlier ones too.
struct ShipFakes {
  FlagCockpit cockpit;
  FakeControl control;
  FakeDrive drive;
  FakeDocking docking;
  FakeShipPhysics shipPhysics;
  FakePhysics physics;
  FakeTransition transition;
  FakeSupercruise supercruise;
  FakeScoop scoop;
  ShieldConditions conditions;
  AudioUpdateHubA hubA;
  AudioUpdateHubB hubB;
  ShipEmitters emitters;
  audio_test::RecordingAudio audio;
  FakeThrusterVisuals thrusterVisuals;
};
ShipFakes* gFakes = nullptr;

class ShipFakeServices final : public ComponentBase {
 public:
  ShipFakeServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // These are the services that every ship of the fixture offers. The defences, radar and plant
  // are left to ShipSystems, so a ship without them can be made, and there is no IPlacement here,
  // which the reporter's start value test depends on.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    ShipFakes& f = *gFakes;
    RegisterInterface<IShipControl>(registry, &f.control, clearing);
    RegisterInterface<IDriveProperties>(registry, &f.drive, clearing);
    RegisterInterface<IShipDocking>(registry, &f.docking, clearing);
    RegisterInterface<IShipPhysics>(registry, &f.shipPhysics, clearing);
    RegisterInterface<IPhysicsSystem>(registry, &f.physics, clearing);
    RegisterInterface<IFlightTransitionAudio>(registry, &f.transition, clearing);
    RegisterInterface<ISupercruiseModule>(registry, &f.supercruise, clearing);
    RegisterInterface<IFuelScoopModule>(registry, &f.scoop, clearing);
    RegisterInterface<IAudioConditionManager>(registry, &f.conditions, clearing);
    RegisterInterface<AudioUpdateHubA>(registry, &f.hubA, clearing);
    RegisterInterface<AudioUpdateHubB>(registry, &f.hubB, clearing);
    RegisterInterface<IAudioEmitterManager>(registry, &f.emitters, clearing);
    RegisterInterface<IAudioService>(registry, &f.audio, clearing);
    RegisterInterface<IThrusterVisuals>(registry, &f.thrusterVisuals, clearing);
  }
};

// The player's ship as other ships see it: its own velocity.
class PlayerShipPhysics final : public ComponentBase {
 public:
  PlayerShipPhysics(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipPhysics>(registry, &physics, clearing);
  }
  // A member and not one of the shared fakes, so the player's velocity can differ from that of the
  // ship under test.
  FakeShipPhysics physics;
};

// Belongs on a separate object, the one conditions.linked refers to, because that is where the
// component looks for the cockpit.
class CockpitFlagServices final : public ComponentBase {
 public:
  CockpitFlagServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioCockpitControl>(registry, &gFakes->cockpit, clearing);
  }
};

class ShipAudioComponentTest : public object_test::ObjectWorld {
 protected:
  // Both global pointers are set here, before any test can make an object, since
  // RegisterInterfaces reads them without a check.
  void SetUp() override {
    ObjectWorld::SetUp();
    fakes_ = std::make_unique<ShipFakes>();
    gFakes = fakes_.get();
    systems_ = std::make_unique<SystemsFakes>();
    gSystems = systems_.get();
    RegisterAudioModule();
  }
  // Handles and map keys refer to objects of the world, so they are released before it ends. The
  // global pointers and the fakes go after it, because dying components still take their
  // registrations back through them.
  void TearDown() override {
    systems_->radar.contacts.ClearReleasingKeys();
    systems_->radar.ships.ClearReleasingKeys();
    systems_->plant.module.Release();
    fakes_->conditions.linked.Release();
    fakes_->conditions.target.Release();
    fakes_->conditions.playerShip.Release();
    fakes_->supercruise.opponent.Release();
    fakes_->drive.status.Release();
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gFakes = nullptr;
    fakes_.reset();
    gSystems = nullptr;
    systems_.reset();
  }
  // The ship, gone live and active, with its description in the arena;
  // `extra` names one more component of the ship.
  ShipAudioComponent* Make(bool self, ShipAudioDesc desc = {2.0f, 1.0f}, const char* extra = nullptr) {
    // Set before the object is created, so the component sees it from its first call. The control
    // fake is shared: making a second ship with another value changes the answer for the first one
    // as well.
    fakes_->control.self = self;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("ShipFakeServices"));
    if (extra != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(extra));
    }
    // Added after the services, so that they are on the object when this component looks for them.
    // The description is passed with its size.
    EXPECT_TRUE(prototypes_.back()->AddComponent(ShipAudioComponent::kClassName, &desc, sizeof(desc)));
    // handle_ and ship_ always mean the latest ship. A test that needs an earlier one must copy
    // its handle before calling Make again.
    handle_ = Create(*prototypes_.back());
    ship_ = GameObject::FromHandle(handle_);
    if (ship_ == nullptr) return nullptr;
    ship_->GoLive();
    PassUntil([this] { return ship_->IsActive(); });
    EXPECT_TRUE(ship_->IsActive());
    return static_cast<ShipAudioComponent*>(
        static_cast<IShipAudio*>(ship_->LookupInterface(InterfaceIdFor<IShipAudio>())));
  }
  // A live object of one component (none when null).
  GameObjectHandle LiveObject(const char* component) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Other"));
    if (component != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(component));
    }
    GameObjectHandle handle = Create(*prototypes_.back());
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    PassUntil([&handle] { return handle.IsLive(); });
    return handle;
  }
  // Another live object (an attacker).
  GameObjectHandle Other() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Other"));
    GameObjectHandle handle = Create(*prototypes_.back());
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    PassUntil([&handle] { return handle.IsLive(); });
    return handle;
  }
  // The game's frame update, then the audio frame's two hubs.
  void Frame(float dt = 0.1f) {
    // The game's update goes first, then hub A and hub B. All three get the same dt by address.
    gFrameUpdateHub.Run(&dt);
    fakes_->hubA.Run(&dt);
    fakes_->hubB.Run(&dt);
  }

  std::unique_ptr<ShipFakes> fakes_;
  std::unique_ptr<SystemsFakes> systems_;
  // The types are members, so their names are known before SetUp runs and stay known until after
  // TearDown, when the world's objects are gone.
  ComponentType<ShipFakeServices> servicesType_{"ShipFakeServices", 4};
  ComponentType<CockpitFlagServices> cockpitType_{"CockpitFlagServices", 1};
  ComponentType<PlayerShipPhysics> playerType_{"PlayerShipPhysics", 1};
  ComponentType<ShipSystems> systemsType_{"ShipSystems", 4};
  ComponentType<DistributorModule> distributorType_{"DistributorModule", 1};
  ComponentType<DriveStatusServices> statusType_{"DriveStatusServices", 1};
  GameObjectHandle handle_;
  GameObject* ship_ = nullptr;
  RecordingListener listener_;
};

using Calls = std::vector<std::pair<uint32_t, int32_t>>;

TEST_F(ShipAudioComponentTest, TheChannelsTakeConsecutiveIdsAndAreRegisteredInOrder) {
  ShipAudioComponent* audio = Make(true);
  ASSERT_NE(audio, nullptr);
  EXPECT_TRUE(ShipAudioComponent::ChannelIds::Consecutive());
  for (uint32_t i = 0; i < ShipAudioComponent::kChannelCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ShipAudioComponent::ChannelId(i), ShipAudioComponent::ChannelId(0) + static_cast<int32_t>(i));
    // A channel is found like any interface, by its id on the object. What comes back is the
    // marker, so the lookup and the component's own channel list must agree on the same pointer.
    auto* marker = static_cast<AudioChannelMarker*>(ship_->LookupInterface(ShipAudioComponent::ChannelId(i)));
    ASSERT_EQ(marker, audio->Channel(i).Marker());
    EXPECT_EQ(marker->GetInterfaceId(), ShipAudioComponent::ChannelId(i));
    EXPECT_TRUE(marker->IsAvailable());
  }
  // One past the last index gives -1 and not the next number in the row, so a loop that runs too
  // far does not hit some other interface.
  EXPECT_EQ(ShipAudioComponent::ChannelId(ShipAudioComponent::kChannelCount), -1);
  EXPECT_TRUE(audio->InUpdateLists());
}

TEST_F(ShipAudioComponentTest, TheCalloutsGoToTheListenerWhileOneIsSet) {
  ShipAudioComponent* audio = Make(true);
  ASSERT_NE(audio, nullptr);
  IShipAudio& ship = *audio;
  ship.ReportCallout4();  // no listener: nothing
  ship.SetListener(&listener_);
  // The 7 given here and in the next call does not arrive: both are expected with a value of 0.
  // Callouts 30 and 31 below do pass theirs on, -5 and 2.
  ship.ReportDockingGranted(7);
  ship.ReportDockingDenied(7);
  ship.ReportLandingGearReminder();
  ship.ReportCallout4();
  ship.ReportCallout5();
  ship.ReportCallout6();
  ship.ReportCallout9();
  ship.ReportCallout8();
  ship.ReportCallout10();
  ship.ReportCallout11();
  ship.ReportCallout12();
  ship.ReportCallout13();
  ship.ReportCallout30(-5);
  ship.ReportCallout31(2);
  ship.ReportCallout18();
  ship.ReportCallout19();
  ship.ReportCallout20();
  ship.ReportCallout23();
  ship.ReportCallout24();
  // The pair: each way once, however often it is asked.
  ship.ReportPairedCalloutEnd();
  // The end asked for before this line has nothing to close. Of the five calls only the first
  // begin, 21, and the first end after it, 22, reach the listener.
  ship.ReportPairedCalloutBegin();
  ship.ReportPairedCalloutBegin();
  ship.ReportPairedCalloutEnd();
  ship.ReportPairedCalloutEnd();
  // The player's own ship, an object that is not its target: 7.
  ship.ReportObjectEvent(GameObjectHandle());
  // In the order of the calls above, so callout 9 comes before 8. The first ReportCallout4, made
  // without a listener, is not delivered later.
  const Calls expected = {{1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 0},   {6, 0},  {9, 0},  {8, 0},
                          {10, 0}, {11, 0}, {12, 0}, {13, 0}, {30, -5}, {31, 2}, {18, 0}, {19, 0},
                          {20, 0}, {23, 0}, {24, 0}, {21, 0}, {22, 0},  {7, 0}};
  EXPECT_EQ(listener_.calls, expected);

  // A new listener replaces the old; after ClearListener nothing is told.
  RecordingListener second;
  ship.SetListener(&second);
  ship.ReportCallout5();
  ship.ClearListener(0);
  ship.ReportCallout5();
  ship.ReportHitBy(Other());
  EXPECT_EQ(listener_.calls.size(), expected.size());
  EXPECT_EQ(second.calls, (Calls{{5, 0}}));
  EXPECT_EQ(audio->AttackerCount(), 0u) << "without a listener no attacker is noted";
}

TEST_F(ShipAudioComponentTest, AKnownAttackerIsCalledOutAgainOnlyAfter240SecondsOfShieldTime) {
  ShipAudioComponent* audio = Make(true);
  ASSERT_NE(audio, nullptr);
  audio->SetListener(&listener_);
  const GameObjectHandle a = Other();
  const GameObjectHandle b = Other();
  auto& shield = fakes_->conditions.shield->holds;

  struct Step {
    // The rows build on each other: seconds is the time added before the hit and callouts the
    // total so far, so they cannot be reordered.
    const char* what;
    float seconds;  // audio time run before the hit
    bool shieldOn;
    const GameObjectHandle* attacker;
    size_t callouts;        // callout 14s so far
    bool byImpact = false;  // told as a weapon impact tells it
  };
  // One timer serves all attackers and restarts at each callout. The hits at 100 s and 239.9 s are
  // silent and leave it running, and one more second brings the second callout. The new attacker b
  // is called out at once and sets the timer back, so a is silent at 10 s and 20 s and heard again
  // at 240 s, in frames of exactly 10 s: reaching the limit is enough.
  const Step steps[] = {
      {"a first hit", 0.0f, true, &a, 1},
      {"a again within the window", 100.0f, true, &a, 1},
      {"a at 239.9 s", 139.9f, true, &a, 1},
      {"a once 240 s have passed", 1.0f, true, &a, 2},
      {"b is new, told by its impact: called out, the timer restarts", 0.0f, true, &b, 3, true},
      {"a soon after", 10.0f, true, &a, 3},
      {"a's impact soon after", 10.0f, true, &a, 3, true},
      {"a's impact once 240 s have passed", 220.0f, true, &a, 4, true},
      {"the shield went down: the timer stays 0", 300.0f, false, &a, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    shield = step.shieldOn;
    // Splits the time into frames of at most 10 s: 139.9 s is thirteen full frames and one of
    // about 9.9 s. The small limit keeps a rounding remainder from running an extra frame.
    for (float left = step.seconds; left > 1e-4f;) {
      const float dt = std::min(left, 10.0f);
      Frame(dt);
      left -= dt;
    }
    if (step.byImpact) {
      // A weapon impact comes in through SetAttacker, and it must follow the same rule and share
      // the same timer as ReportHitBy.
      static_cast<IShipAudio*>(audio)->SetAttacker(*step.attacker);
    } else {
      audio->ReportHitBy(*step.attacker);
    }
    // Counted from the beginning each time, as the listener's list is not cleared between the
    // steps.
    size_t count = 0;
    for (const auto& call : listener_.calls) count += call.first == 14 ? 1 : 0;
    EXPECT_EQ(count, step.callouts);
  }
  // With the shield condition false, 300 s of frames have left the timer at 0. The two entries are
  // a and b: a's repeated hits did not add it again.
  EXPECT_FLOAT_EQ(audio->AttackerCalloutTimer(), 0.0f);
  EXPECT_EQ(audio->AttackerCount(), 2u);
}

TEST_F(ShipAudioComponentTest, RefineryAndFuelScoopReportsAreTheirsOnlyOnThePlayersShip) {
  for (const bool self : {true, false}) {
    SCOPED_TRACE(self ? "player's ship" : "other ship");
    ShipAudioComponent* audio = Make(self);
    ASSERT_NE(audio, nullptr);
    // The linked object is made in the first pass and kept for the second, so the other ship has a
    // cockpit within reach and its silence has another reason.
    if (!fakes_->conditions.linked.IsSet()) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>("Cockpit"));
      EXPECT_TRUE(prototypes_.back()->AddComponent("CockpitFlagServices"));
      fakes_->conditions.linked = Create(*prototypes_.back());
      if (GameObject* o = GameObject::FromHandle(fakes_->conditions.linked)) o->GoLive();
      PassUntil([this] { return fakes_->conditions.linked.IsLive(); });
    }
    // A probe on a channel of block pointers keeps copies of the blocks. That is why values[0] can
    // still show byte 2 set after the component has cleared its own.
    audio_test::Probe<const ShipRefineryBlock*> refinery;
    audio_test::Probe<const ShipFuelScoopBlock*> scoop;
    ASSERT_TRUE(refinery.Attach(ship_, &ShipAudioComponent::ChannelId, 19));
    ASSERT_TRUE(scoop.Attach(ship_, &ShipAudioComponent::ChannelId, 17));

    // An event waits while the refinery's sound is off.
    audio->PlayRefineryAllocateCue();
    Frame();
    EXPECT_TRUE(refinery.values.empty());
    // Switching the sound on lets the waiting cue out: the next frame publishes one block with
    // byte 0, the active state, and byte 2, the cue, both set.
    audio->SetRefineryActive(true);
    Frame();
    audio->SetFuelScoopState(true, 0.4f);
    audio->SetFuelScoopState(true, 0.6f);
    audio->SetFuelScoopState(false, 0.0f);
    audio->SetFuelScoopState(false, 0.0f);
    Frame();
    if (!self) {
      EXPECT_TRUE(refinery.values.empty());
      EXPECT_TRUE(scoop.values.empty());
      // SetRefineryActive(true) was called on this ship as well, yet the block was left untouched.
      // The request is dropped at the call and not just held back from publishing.
      EXPECT_EQ(audio->Refinery().bytes[0], 0);
      continue;
    }
    ASSERT_EQ(refinery.values.size(), 1u) << "published once, then its flags cleared";
    EXPECT_EQ(refinery.values[0].bytes[0], 1);
    EXPECT_EQ(refinery.values[0].bytes[2], 1);
    EXPECT_EQ(audio->Refinery().bytes[2], 0);
    EXPECT_FALSE(audio->Refinery().dirty);
    // Working: every report; stopping: once. The cockpit hears each change.
    EXPECT_EQ(fakes_->cockpit.flags, (std::vector<bool>{true, false}));
    // Four calls give three values: 0.4 and 0.6 while working, then the first stop. The second
    // stop changes nothing and is not sent.
    ASSERT_EQ(scoop.values.size(), 3u);
    EXPECT_TRUE(scoop.values[0].on);
    EXPECT_FLOAT_EQ(scoop.values[1].value.x(), 0.6f);
    EXPECT_FLOAT_EQ(scoop.values[1].completion.x(), 0.75f);
    EXPECT_FALSE(scoop.values[2].on);
  }
}

TEST_F(ShipAudioComponentTest, TheDockingChannelsFollowTheWindowAndTheLaunch) {
  // The second number is the length of the window, 0.25 s. It is no multiple of the 0.1 s frame,
  // so the window closes clearly in the third frame of state 4.
  ShipAudioComponent* audio = Make(true, {2.0f, 0.25f});
  ASSERT_NE(audio, nullptr);
  audio_test::Probe<bool> docked;
  audio_test::Probe<bool> window;
  audio_test::Probe<AudioChannelSignal> launched;
  ASSERT_TRUE(docked.Attach(ship_, &ShipAudioComponent::ChannelId, 3));
  ASSERT_TRUE(window.Attach(ship_, &ShipAudioComponent::ChannelId, 4));
  ASSERT_TRUE(launched.Attach(ship_, &ShipAudioComponent::ChannelId, 5));

  // The lists hold everything a probe has received so far, so a row differs from the one before it
  // by what its own frame added.
  struct Step {
    int32_t state;
    std::vector<bool> docked;
    std::vector<bool> window;
    size_t launched;
  };
  // Frames of 0.1 s against a window of 0.25 s.
  const Step steps[] = {
      {0, {}, {}, 0},
      {4, {true}, {true}, 0},
      {4, {true}, {true}, 0},
      {4, {true}, {true, false}, 0},  // 0.3 s: the window passed
      {4, {true}, {true, false}, 0},
      {9, {true, false}, {true, false}, 1},
      {9, {true, false}, {true, false}, 1},  // once, however long in state 9
      {5, {true, false, true}, {true, false}, 1},
      {9, {true, false, true, false}, {true, false}, 2},              // again after state 5
      {4, {true, false, true, false, true}, {true, false, true}, 2},  // the timer went back at state 5
  };
  int frame = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(frame++);
    // Every frame sets the state again, even when it is the same, so a second launch or docking
    // can come only from a change the component has noticed itself.
    fakes_->docking.state = step.state;
    Frame(0.1f);
    EXPECT_EQ(docked.values, step.docked);
    EXPECT_EQ(window.values, step.window);
    EXPECT_EQ(launched.values.size(), step.launched);
  }
  // State 5 closes a window still open.
  fakes_->docking.state = 5;
  Frame(0.1f);
  EXPECT_EQ(window.values, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ShipAudioComponentTest, ADockedShipPublishesZeroMotionAndRotationEveryFrame) {
  ShipAudioComponent* audio = Make(false);
  ASSERT_NE(audio, nullptr);
  audio_test::Probe<ShipMotionArgument> motion;
  audio_test::Probe<ShipRotationArgument> rotation;
  ASSERT_TRUE(motion.Attach(ship_, &ShipAudioComponent::ChannelId, 0));
  ASSERT_TRUE(rotation.Attach(ship_, &ShipAudioComponent::ChannelId, 1));
  // The speed, the fraction and the rates stay at these values for the whole test. The zeros found
  // after docking therefore come from the docked state and not from a ship at rest.
  fakes_->shipPhysics.speedVector = oVector4(50.0f, 0, 0, 0);
  fakes_->drive.fraction = 0.5f;
  fakes_->drive.rates = oVector4(0.5f, -0.25f, 0.1f, 0);
  Frame();
  ASSERT_EQ(motion.values.size(), 1u);
  EXPECT_FLOAT_EQ(audio->Motion().m[0].x(), 0.5f) << "50 of a top speed of 100";
  EXPECT_FLOAT_EQ(audio->Motion().m[1].x(), 0.5f) << "other ships: the speed fraction";
  EXPECT_FLOAT_EQ(audio->Rotation().r[3].x(), 0.5f);
  // This is the physics step of 0.5 s and not the 0.1 s of the frame.
  EXPECT_FLOAT_EQ(motion.values[0].stepTime, 0.5f);

  // One of the landed states, 4 to 8. Three docked frames bring the count from 1 to 4 on both
  // channels: the zeros are sent again each time, not once.
  fakes_->docking.state = 6;
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(motion.values.size(), 4u);
  ASSERT_EQ(rotation.values.size(), 4u);
  EXPECT_FLOAT_EQ(audio->Motion().m[0].x(), 0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(audio->Rotation().r[i].x(), 0.0f) << i;
}

TEST_F(ShipAudioComponentTest, TheRotationMagnitudeIsTheLargestClampedRate) {
  struct Case {
    oVector4 rates;
    float magnitude;
  };
  // The magnitude takes each rate without its sign and limited to 1: -3 gives 1, and of 0.2, -0.6
  // and 0.4 the second wins with 0.6. A rate that is no number must not spread into the result, so
  // the last case expects 0.
  const Case cases[] = {
      {oVector4(-3.0f, 0.0f, 0.0f, 0.0f), 1.0f},
      {oVector4(0.0f, 3.0f, 0.0f, 0.0f), 1.0f},
      {oVector4(0.2f, -0.6f, 0.4f, 0.0f), 0.6f},
      {oVector4(0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f), 0.0f},
  };
  ShipAudioComponent* audio = Make(false);
  ASSERT_NE(audio, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magnitude);
    fakes_->drive.rates = c.rates;
    Frame();
    EXPECT_FLOAT_EQ(audio->Rotation().r[3].x(), c.magnitude);
  }
}

TEST_F(ShipAudioComponentTest, TheExitBoostAppliesOnThePlayersShipWhileTheTransitionSaysSo) {
  struct Case {
    bool self;
    int32_t boost;
    bool applied;
  };
  // Only the value 1 counts as active: 2 is not enough on the player's ship, and 1 is not enough
  // on another.
  const Case cases[] = {{true, 1, true}, {true, 0, false}, {true, 2, false}, {false, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.self << " " << c.boost);
    fakes_->transition.boost = c.boost;
    fakes_->shipPhysics.speedVector = oVector4(30.0f, 0, 0, 0);
    fakes_->physics.step = 0.0f;
    // Each case gets a new ship, so boost time used up in one case is not missing in the next.
    ShipAudioComponent* audio = Make(c.self);
    ASSERT_NE(audio, nullptr);
    // The weight is taken before the time is counted down: the first frame still works with 6 / 6,
    // although it leaves 4.5 s.
    Frame(1.5f);
    EXPECT_EQ(audio->Motion().exitBoostApplied, c.applied);
    if (c.applied) {
      // w = 6 / 6 on the first frame: the relative speed is all boost.
      EXPECT_FLOAT_EQ(audio->Motion().m[0].x(), 150.0f);
      EXPECT_FLOAT_EQ(audio->ExitBoostRemaining(), 4.5f);
      Frame(1.5f);
      // w = 4.5 / 6: 0.3 + 0.75 * (150 - 0.3).
      EXPECT_NEAR(audio->Motion().m[0].x(), 0.3f + 0.75f * 149.7f, 1e-3f);
      // After two frames 3 s are left. The first two passes use them up with weights of 0.5 and
      // 0.25, and the third finds nothing left and applies no boost.
      for (int i = 0; i < 3; ++i) Frame(1.5f);
      EXPECT_FALSE(audio->Motion().exitBoostApplied) << "six seconds are spent";
    } else {
      // The plain value: a speed of 30 against a top speed of 100.
      EXPECT_FLOAT_EQ(audio->Motion().m[0].x(), 0.3f);
    }
  }
}

TEST_F(ShipAudioComponentTest, TheAccelerationsFollowTheStepTimeAndTheSmoothingRate) {
  ShipAudioComponent* audio = Make(false, {2.0f, 1.0f});
  ASSERT_NE(audio, nullptr);
  fakes_->physics.step = 0.5f;
  fakes_->drive.fraction = 0.0f;
  // A frame at rest comes first, so the next one has a known speed and speed fraction of 0 to
  // compare with.
  Frame(0.25f);
  fakes_->drive.fraction = -1.0f;  // the signed speed falls by 1 in one step
  fakes_->shipPhysics.speedVector = oVector4(20.0f, 0, 0, 0);
  Frame(0.25f);
  // A reference to the component's own block: the checks after the third frame read the new values
  // through it.
  const ShipMotionBlock& m = audio->Motion();
  // The relative speed went from 0 to 20 / 100 in one physics step of 0.5 s. The frame's 0.25 s is
  // used for the smoothing alone.
  EXPECT_FLOAT_EQ(m.m[3].x(), 0.2f / 0.5f);
  EXPECT_FLOAT_EQ(m.m[4].x(), 1.0f / 0.5f) << "the magnitude rose by 1";
  // Square-root approach from 0: a gap of 2 closes by sqrt(2) * 2 * 0.25,
  // a gap of -2 likewise.
  EXPECT_NEAR(m.m[5].x(), std::sqrt(2.0f) * 0.5f, 1e-5f);
  EXPECT_NEAR(m.m[6].x(), -std::sqrt(2.0f) * 0.5f, 1e-5f);

  // No step time: M3 and M4 stay 0 and the smoothed values keep theirs.
  fakes_->physics.step = 0.0f;
  Frame(0.25f);
  EXPECT_FLOAT_EQ(m.m[3].x(), 0.0f);
  EXPECT_FLOAT_EQ(m.m[4].x(), 0.0f);
  EXPECT_NEAR(m.m[5].x(), std::sqrt(2.0f) * 0.5f, 1e-5f);
}

// A ship's component made where an earlier one lived (the pool hands the
// freed slot out again) starts from rest: no acceleration from the earlier
// ship's last speed, no thrust it never had.
TEST_F(ShipAudioComponentTest, ANewComponentStartsFromRestWhereAnOldOneLived) {
  ASSERT_NE(Make(false), nullptr);
  // Two frames at a signed speed of -1 leave the old component with a last speed and with smoothed
  // accelerations that are not 0, which is what the new one must not take over.
  fakes_->physics.step = 0.5f;
  fakes_->drive.fraction = -1.0f;
  Frame(0.25f);
  Frame(0.25f);
  // Copied because the next Make overwrites handle_.
  const GameObjectHandle old = handle_;
  ship_->Kill(0);
  // Kill does not finish the object at once. The new ship may be made only when the old handle
  // leads to nothing, or it could not get the freed slot.
  PassUntil([&old] { return GameObject::FromHandle(old) == nullptr; });
  ASSERT_EQ(GameObject::FromHandle(old), nullptr);

  fakes_->drive.fraction = 0.0f;
  ShipAudioComponent* audio = Make(false);
  ASSERT_NE(audio, nullptr);
  Frame(0.25f);
  const ShipMotionBlock& m = audio->Motion();
  // All five are derived from earlier frames, so they are the entries where a leftover would show
  // in the very first frame.
  for (int i : {3, 4, 5, 6, 7}) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(m.m[i].x(), 0.0f);
  }
}

TEST_F(ShipAudioComponentTest, TheInterdictionBlockIsPublishedWhileActiveAndOnceAfterAReport) {
  ShipAudioComponent* audio = Make(true);
  ASSERT_NE(audio, nullptr);
  audio_test::Probe<ShipInterdictionArgument> channel;
  ASSERT_TRUE(channel.Attach(ship_, &ShipAudioComponent::ChannelId, 18));
  // Copies of the block at each call (the pointer is valid only then).
  std::vector<ShipInterdictionBlock> seen;
  channel.hook = [&seen](const ShipInterdictionArgument& a) { seen.push_back(*a.block); };
  const auto frame = [this] { Frame(); };
  frame();
  EXPECT_TRUE(seen.empty()) << "nothing to say";

  fakes_->supercruise.interdicted = true;
  fakes_->supercruise.balance = 0.3f;
  // The report sets byte 1 for one frame, while byte 0 follows the module's own state as long as
  // it lasts.
  audio->OnBeingInterdicted();
  frame();
  frame();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].bytes[0], 1);
  EXPECT_EQ(seen[0].bytes[1], 1);
  EXPECT_FLOAT_EQ(seen[1].balance.x(), 0.3f);

  // The result is reported while the module still says interdicted, and that ends before the
  // frame. The block then goes out because of the report alone, with byte 0 already 0 and byte 5
  // set; the frame after it has nothing more to send.
  audio->OnInterdictionResult(0);
  fakes_->supercruise.interdicted = false;
  frame();
  frame();
  ASSERT_EQ(seen.size(), 3u) << "the result once, then quiet";
  EXPECT_EQ(seen[2].bytes[0], 0);
  EXPECT_EQ(seen[2].bytes[5], 1) << "result 0";
  EXPECT_EQ(audio->Interdiction().bytes[5], 0) << "one-frame bytes cleared after publishing";
  EXPECT_FALSE(audio->Interdiction().dirty);
}

TEST_F(ShipAudioComponentTest, ChangesAreReportedOnceAndAnIdleChannelIsNotRun) {
  ShipAudioComponent* audio = Make(true);
  ASSERT_NE(audio, nullptr);
  audio_test::Probe<int32_t> drive;
  audio_test::Probe<bool> assist;
  ASSERT_TRUE(drive.Attach(ship_, &ShipAudioComponent::ChannelId, 8));
  ASSERT_TRUE(assist.Attach(ship_, &ShipAudioComponent::ChannelId, 9));
  // The leading 0 equals the state the component starts with and is not sent. The repeated 1 and 3
  // are dropped, which leaves 1, 2, 3 and 0.
  const int32_t states[] = {0, 1, 1, 2, 3, 3, 0};
  for (int32_t s : states) {
    fakes_->drive.driveState = s;
    Frame();
  }
  EXPECT_EQ(drive.values, (std::vector<int32_t>{1, 2, 3, 0}));
  // The channel turns the mode into a bool: 2 is published as true and 1 as false, and the second
  // frame with the same mode adds nothing.
  fakes_->control.flightAssistMode = 2;
  Frame();
  Frame();
  fakes_->control.flightAssistMode = 1;
  Frame();
  EXPECT_EQ(assist.values, (std::vector<bool>{true, false}));

  // A channel left by its subscriber is idle again after two quiet runs;
  // the value is still tracked, so a later subscriber sees the next change.
  drive.Detach();
  // Four frames without a subscriber, with a change in each. The last tracked state is 3, so the
  // later probe hears nothing in its first frame, where the state is still 3, and then hears the
  // 1.
  for (int32_t s : {2, 3, 2, 3}) {
    fakes_->drive.driveState = s;
    Frame();
  }
  EXPECT_TRUE(audio->Channel(8).Hub().IsIdle());
  audio_test::Probe<int32_t> later;
  ASSERT_TRUE(later.Attach(ship_, &ShipAudioComponent::ChannelId, 8));
  Frame();
  EXPECT_TRUE(later.values.empty());
  fakes_->drive.driveState = 1;
  Frame();
  EXPECT_EQ(later.values, (std::vector<int32_t>{1}));
}

TEST_F(ShipAudioComponentTest, AnotherShipHearsItsSpeedAgainstThePlayersShipAndThePlayersHearsTheNearestShip) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerShip"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("PlayerShipPhysics"));
  GameObjectHandle player = Create(*prototypes_.back());
  GameObject* playerObject = GameObject::FromHandle(player);
  ASSERT_NE(playerObject, nullptr);
  playerObject->GoLive();
  PassUntil([&player] { return player.IsLive(); });
  // Goes through IShipPhysics* and then down to the fake: the lookup gives a void pointer to the
  // interface that was registered.
  auto* playerPhysics = static_cast<FakeShipPhysics*>(
      static_cast<IShipPhysics*>(playerObject->LookupInterface(InterfaceIdFor<IShipPhysics>())));
  ASSERT_NE(playerPhysics, nullptr);

  ShipAudioComponent* other = Make(false);
  ASSERT_NE(other, nullptr);
  audio_test::Probe<oVector4> difference;
  audio_test::Probe<oVector4> nearest;
  ASSERT_TRUE(difference.Attach(ship_, &ShipAudioComponent::ChannelId, 7));
  ASSERT_TRUE(nearest.Attach(ship_, &ShipAudioComponent::ChannelId, 15));
  Frame();
  EXPECT_TRUE(difference.values.empty()) << "no player's ship yet";
  fakes_->conditions.playerShip = player;
  struct Case {
    oVector4 player, ours;
    float difference;
  };
  // The lengths of the two velocities are compared and the difference loses its sign: 0 against
  // 100 gives 100, not -100.
  const Case cases[] = {
      {oVector4(30.0f, 40.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 20.0f, 0.0f), 30.0f},  // 50 against 20
      {oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 60.0f, 80.0f, 0.0f), 100.0f},  // 0 against 100
      {oVector4(0.0f, -5.0f, 0.0f, 0.0f), oVector4(5.0f, 0.0f, 0.0f, 0.0f), 0.0f},     // directions do not count
  };
  for (const Case& c : cases) {
    playerPhysics->velocity = c.player;
    fakes_->shipPhysics.velocity = c.ours;
    difference.values.clear();
    Frame();
    ASSERT_EQ(difference.values.size(), 1u) << "every frame";
    EXPECT_FLOAT_EQ(difference.values[0].x(), c.difference);
  }
  EXPECT_TRUE(nearest.values.empty()) << "the nearest ship is the player's ship's own channel";
  // The control fake is shared, so the next Make tells this ship too that it is the player's. Its
  // probes are taken off first, and nothing it publishes from then on is counted.
  difference.Detach();
  nearest.Detach();

  ShipAudioComponent* own = Make(true);
  ASSERT_NE(own, nullptr);
  audio_test::Probe<oVector4> ownDifference;
  audio_test::Probe<oVector4> ownNearest;
  ASSERT_TRUE(ownDifference.Attach(ship_, &ShipAudioComponent::ChannelId, 7));
  ASSERT_TRUE(ownNearest.Attach(ship_, &ShipAudioComponent::ChannelId, 15));
  fakes_->conditions.nearest = oVector4::Splat(1250.0f);
  Frame();
  Frame();
  // The same distance in both frames still gives two values, as this channel sends every frame and
  // not on a change.
  ASSERT_EQ(ownNearest.values.size(), 2u);
  EXPECT_FLOAT_EQ(ownNearest.values[1].x(), 1250.0f);
  EXPECT_TRUE(ownDifference.values.empty()) << "the player's ship has no difference to itself";
}

TEST_F(ShipAudioComponentTest, ThePlayersShipPublishesItsPowerDamageAndRadarEveryFrame) {
  SystemsFakes& systems = *systems_;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Distributor"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("DistributorModule"));
  GameObjectHandle distributor = Create(*prototypes_.back());
  GameObject* distributorObject = GameObject::FromHandle(distributor);
  ASSERT_NE(distributorObject, nullptr);
  distributorObject->GoLive();
  PassUntil([&distributor] { return distributor.IsLive(); });
  // Three objects stand in for radar contacts. All of them go into the contact map and the first
  // two also into the ship map, so the two counts, 3 and 2, cannot be mixed up.
  const GameObjectHandle a = Other(), b = Other(), c = Other();
  for (const GameObjectHandle* h : {&a, &b, &c}) systems.radar.contacts.FindOrInsert(*h);
  systems.radar.ships.FindOrInsert(a);
  systems.radar.ships.FindOrInsert(b);

  ASSERT_NE(Make(true, {2.0f, 1.0f}, "ShipSystems"), nullptr);
  audio_test::Probe<const ShipPowerBlock*> power;
  audio_test::Probe<const ShipDamageBlock*> damage;
  audio_test::Probe<const ShipRadarBlock*> radar;
  ASSERT_TRUE(power.Attach(ship_, &ShipAudioComponent::ChannelId, 11));
  ASSERT_TRUE(damage.Attach(ship_, &ShipAudioComponent::ChannelId, 12));
  ASSERT_TRUE(radar.Attach(ship_, &ShipAudioComponent::ChannelId, 14));

  // Kinds 2, 1 and 0 through the plant's channels fill P1 to P3; the
  // cockpit feedback in percent is P0.
  systems.plant.module = distributor;
  // Three different fills, so the order can be checked: P1 asks for kind 2, which the plant maps
  // to channel 12 and the distributor answers with fill[2], 0.3. P3 ends at fill[0], 0.1.
  systems.distributor.fill[0] = 0.1f;
  systems.distributor.fill[1] = 0.2f;
  systems.distributor.fill[2] = 0.3f;
  systems.distributor.malfunctioning = true;
  systems.feedback.level = 0.4f;
  systems.defences.shieldDamage = 0.25f;
  systems.defences.health = 0.6f;
  Frame();
  ASSERT_EQ(power.values.size(), 1u);
  EXPECT_FLOAT_EQ(power.values[0].p[0].x(), 40.0f);
  EXPECT_FLOAT_EQ(power.values[0].p[1].x(), 0.3f);
  EXPECT_FLOAT_EQ(power.values[0].p[2].x(), 0.2f);
  EXPECT_FLOAT_EQ(power.values[0].p[3].x(), 0.1f);
  EXPECT_TRUE(systems.context.IsPowerDistributorMalfunctioning());
  ASSERT_EQ(damage.values.size(), 1u);
  // The shield value is damage turned round, (1 - 0.25) x 100, while the hull's is the health
  // itself, 0.6 x 100.
  EXPECT_FLOAT_EQ(damage.values[0].d[0].x(), 75.0f) << "shield strength";
  EXPECT_FLOAT_EQ(damage.values[0].d[1].x(), 60.0f) << "hull strength";
  ASSERT_EQ(radar.values.size(), 1u);
  EXPECT_FLOAT_EQ(radar.values[0].c[0].x(), 3.0f) << "contacts";
  EXPECT_FLOAT_EQ(radar.values[0].c[1].x(), 2.0f) << "ship contacts";

  // A repaired distributor clears the flag; without its module the fills
  // are 0, the flag stays as it was and the feedback still counts.
  systems.distributor.malfunctioning = false;
  Frame();
  EXPECT_FALSE(systems.context.IsPowerDistributorMalfunctioning());
  // Raised again just before the module goes. The flag found false after the next frame then shows
  // that nobody read the distributor, and that the last known answer was kept.
  systems.distributor.malfunctioning = true;
  systems.plant.module.Release();
  systems.radar.ships.ClearReleasingKeys();
  Frame();
  ASSERT_EQ(power.values.size(), 3u) << "every frame";
  EXPECT_FLOAT_EQ(power.values[2].p[0].x(), 40.0f);
  // The fills are 0 and not the fake's -1: with no module the distributor is not asked at all.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(power.values[2].p[i].x(), 0.0f) << i;
  EXPECT_FALSE(systems.context.IsPowerDistributorMalfunctioning());
  EXPECT_FLOAT_EQ(radar.values[2].c[1].x(), 0.0f);
  power.Detach();
  damage.Detach();
  radar.Detach();

  // Another ship publishes none of the three; the player's ship without
  // defences publishes no damage.
  struct Case {
    bool self;
    const char* extra;
    size_t power, damage, radar;
  };
  // The second case leaves out ShipSystems altogether, so it also lacks the plant, the radar and
  // the feedback. Its power and radar blocks still go out, and only the damage block depends on
  // its source.
  for (const Case& k : {Case{false, "ShipSystems", 0, 0, 0}, Case{true, nullptr, 1, 0, 1}}) {
    SCOPED_TRACE(k.self ? "player's ship without defences" : "other ship");
    ASSERT_NE(Make(k.self, {2.0f, 1.0f}, k.extra), nullptr);
    audio_test::Probe<const ShipPowerBlock*> p;
    audio_test::Probe<const ShipDamageBlock*> d;
    audio_test::Probe<const ShipRadarBlock*> r;
    ASSERT_TRUE(p.Attach(ship_, &ShipAudioComponent::ChannelId, 11));
    ASSERT_TRUE(d.Attach(ship_, &ShipAudioComponent::ChannelId, 12));
    ASSERT_TRUE(r.Attach(ship_, &ShipAudioComponent::ChannelId, 14));
    Frame();
    EXPECT_EQ(p.values.size(), k.power);
    EXPECT_EQ(d.values.size(), k.damage);
    EXPECT_EQ(r.values.size(), k.radar);
  }
}

TEST_F(ShipAudioComponentTest, ThePlayersShipPublishesTheDrivesStatusWhileItsObjectLives) {
  FakeStatus& status = systems_->status;
  status.code = 3;
  status.value = 0.5f;
  status.text = "Charging";
  // The drive refers to its status by handle, so the two status interfaces live on an object of
  // their own.
  fakes_->drive.status = LiveObject("DriveStatusServices");
  ASSERT_NE(Make(true), nullptr);
  audio_test::Probe<const ShipStatusBlock*> probe;
  ASSERT_TRUE(probe.Attach(ship_, &ShipAudioComponent::ChannelId, 16));
  Frame();
  Frame();
  ASSERT_EQ(probe.values.size(), 2u) << "every frame";
  // The last value is looked at, so the second frame must have filled the block again and not sent
  // an emptied one.
  EXPECT_EQ(probe.values[1].code, 3);
  EXPECT_FLOAT_EQ(probe.values[1].value.x(), 0.5f);
  EXPECT_EQ(probe.values[1].text, "Charging");

  // An object without the two interfaces is published with a code and a
  // value of 0 and the last text; a gone object publishes nothing.
  fakes_->drive.status.Release();
  fakes_->drive.status = LiveObject(nullptr);
  Frame();
  ASSERT_EQ(probe.values.size(), 3u);
  EXPECT_EQ(probe.values[2].code, 0);
  EXPECT_EQ(probe.values[2].value.x(), 0.0f);
  EXPECT_EQ(probe.values[2].text, "Charging");
  fakes_->drive.status.Release();
  Frame();
  EXPECT_EQ(probe.values.size(), 3u);
  probe.Detach();

  // Another ship publishes no status.
  fakes_->drive.status = LiveObject("DriveStatusServices");
  ASSERT_NE(Make(false), nullptr);
  audio_test::Probe<const ShipStatusBlock*> other;
  ASSERT_TRUE(other.Attach(ship_, &ShipAudioComponent::ChannelId, 16));
  Frame();
  EXPECT_TRUE(other.values.empty());
}

TEST_F(ShipAudioComponentTest, AnObjectEventAboutThePlayersTargetIsCalledOutByThePlayersShip) {
  ShipAudioComponent* player = Make(true);
  ASSERT_NE(player, nullptr);
  RecordingListener playerListener;
  player->SetListener(&playerListener);
  // Taken before the second Make, which points handle_ at the other ship.
  fakes_->conditions.playerShip = handle_;
  // From here the shared control fake says false for both ships. Which of them is the player's is
  // therefore decided by conditions.playerShip in this test.
  ShipAudioComponent* other = Make(false);
  ASSERT_NE(other, nullptr);
  const GameObjectHandle target = Other();
  const GameObjectHandle bystander = Other();
  fakes_->conditions.target = target;

  // The player's ship has its listener already, but the ship that gets the report has none and
  // gives up before looking at the target.
  other->ReportObjectEvent(target);
  EXPECT_TRUE(playerListener.calls.empty()) << "without its own listener the ship reports nothing";
  other->SetListener(&listener_);
  other->ReportObjectEvent(target);
  EXPECT_EQ(playerListener.calls, (Calls{{8, 0}})) << "the player's ship calls out 8";
  // This object is not the target, so the callout would be 7 from the ship itself, and that is
  // kept for the player's own ship. Neither listener hears anything.
  other->ReportObjectEvent(bystander);
  EXPECT_TRUE(listener_.calls.empty()) << "another ship forwards 7 only when it is the player's";
  EXPECT_EQ(playerListener.calls.size(), 1u);

  // The target still matches, but the ship that should speak is gone. The report is dropped and
  // does not fall back to the reporting ship's own listener.
  fakes_->conditions.playerShip.Release();
  other->ReportObjectEvent(target);
  EXPECT_EQ(playerListener.calls.size(), 1u) << "no player's ship: nobody to call it out";
  EXPECT_TRUE(listener_.calls.empty());
}

// --- AudioShipReporter ---------------------------------------------------------------

// The ship as the reporter's owner, with the reporter's data.
class ShipOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return ship; }
  // The parameter table is the owner's own, and the placement stands in front of the ship only
  // while it is set. Anything else is asked of the ship, and with no ship the answer is null.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<GenericParamTable>()) return &params;
    if (id == InterfaceIdFor<IPlacement>() && placement != nullptr) return placement;
    return ship != nullptr ? ship->LookupInterface(id) : nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  GameObject* ship = nullptr;
  IPlacement* placement = nullptr;
  // Mutable because LookupInterface is const but has to hand out a pointer its caller may write
  // through.
  mutable GenericParamTable params;
  ActivityDataSpan span;
};

class ShipReporterTest : public ShipAudioComponentTest {
 protected:
  void SetUp() override {
    ShipAudioComponentTest::SetUp();
    data_ = std::make_unique<ArenaDataBlock>(8192);
    symbols_ = oSymbolTable::Acquire();
  }
  // The reporter goes first, while the ship, the symbols and its description still exist. The
  // symbol table is released only if it was obtained, so the two calls stay paired.
  void TearDown() override {
    reporter_.reset();
    if (symbols_ != nullptr) oSymbolTable::ReleaseGlobal();
    data_.reset();
    ShipAudioComponentTest::TearDown();
  }
  // Records are made of 32-bit words, so a float goes in as its bit pattern: 4.0f is stored as
  // 0x40800000, not as the integer 4.
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  uint32_t T(const char* text) { return data_->Text(text); }
  // Gives the arena offset of a record and not its address, because records refer to each other by
  // offset. An inner record is written before the outer one that names it.
  uint32_t Rec(const std::vector<uint32_t>& words) { return ResourceArena::Get()->OffsetOf(data_->Words(words)); }
  // The ship and its reporter, started, with every record the tests use.
  ShipAudioComponent* StartReporter(bool self) {
    ShipAudioComponent* audio = Make(self);
    if (audio == nullptr) return nullptr;
    owner_.ship = ship_;
    owner_.span = data_->Span();
    std::vector<uint32_t> words(20, 0);
    words[0] = AudioShipReporter::kClassKey;
    // Skips the class key at index 0: word(0) is words[1], and word(18) is words[19], the last of
    // the twenty. A word left at 0 means that the record is absent.
    auto word = [&words](uint32_t n) -> uint32_t& { return words[n + 1]; };
    word(4) = Rec({T("drive"), T("Drive"), 1, 0, 1});                           // drive events
    word(5) = Rec({T("speed"), T("thrustB"), 0, T("accel"), Bits(4.0f), 1});    // motion names
    word(10) = Rec({T("pwr_sys"), T("pwr_eng"), T("pwr_wep"), T("feedback")});  // power
    word(11) = Rec({T("dock_window"), T("launch"), T("Cabin"), 1, 1});          // docking
    word(12) = Rec({T("radar_a"), T("radar_b")});                               // radar
    word(14) = T("nearest_ship");                                               // channel 15
    word(15) = Rec({T("status_text"), T("status_value"), T("status_flag"), T("y"), T("n")});
    word(16) = Rec({T("thrusters"), T("on"), T("off")});                         // thruster visuals
    word(17) = Rec({T("s1"), T("s2"), T("s3"), T("s4"), T("s5"), T("Engine")});  // refinery
    word(18) = 3;
    block_ = words;
    // The block is copied into the arena and the reporter gets its length in words, the key
    // included.
    reporter_ =
        std::make_unique<AudioShipReporter>(&owner_, data_->Words(block_), static_cast<uint32_t>(block_.size()));
    ReadinessReporter ready(true);
    EXPECT_TRUE(reporter_->IsReadyToStart(ready));
    reporter_->Start();
    return audio;
  }
  // The event of the emitter whose name is `name` (null when none).
  static const AudioEmitterEvent* EventNamed(const AudioEmitter* emitter, const char* name) {
    // Emitters are searched by id, so the ids 0 to 63 are tried in turn and empty ones passed
    // over. An event with a higher id would not be found.
    for (uint32_t id = 0; id < 64; ++id) {
      const AudioEmitterEvent* e = emitter->FindEvent(id);
      if (e != nullptr && std::strcmp(e->eventName.Text(), name) == 0) return e;
    }
    return nullptr;
  }
  // Started and not asked to stop since.
  static bool Active(const AudioEmitter* emitter, const char* name) {
    // An event that does not exist counts as inactive. A test that means to see a stopped event
    // has to check with EventNamed that it is there, as the drive event test does.
    const AudioEmitterEvent* e = EventNamed(emitter, name);
    return e != nullptr && (e->state == AudioEmitterEvent::kStartRequested || e->state == AudioEmitterEvent::kPlaying ||
                            e->state == AudioEmitterEvent::kRestartPending);
  }
  // The global RTPCs set since the last call ("<name>=<value>").
  std::vector<std::string> TakeGlobals() { return std::exchange(fakes_->audio.rtpcs, {}); }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::unique_ptr<ArenaDataBlock> data_;
  oSymbolTable* symbols_ = nullptr;
  ShipOwner owner_;
  std::vector<uint32_t> block_;
  std::unique_ptr<AudioShipReporter> reporter_;
};

TEST_F(ShipReporterTest, TheDriveEventsFollowTheDriveStateAndOtherShipsPlayOnlyFiring) {
  struct Step {
    int32_t state;
    const char* active;  // the one active event, null for none
  };
  for (const bool self : {true, false}) {
    SCOPED_TRACE(self ? "player's ship" : "other ship");
    fakes_->drive.driveState = 0;
    ASSERT_NE(StartReporter(self), nullptr);
    const AudioEmitter* engine = fakes_->emitters.engine.Get();
    // Starts with 1 and comes to 0 last: the channel reports changes only, so a 0 right after the
    // start would say nothing and the idle event would not play.
    const Step steps[] = {{1, self ? "drive_warmup" : nullptr},
                          {2, "drive_firing"},
                          {3, self ? "drive_cooldown" : nullptr},
                          {0, self ? "drive_idle" : nullptr}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.state);
      fakes_->drive.driveState = step.state;
      Frame();
      // All four events must exist on both kinds of ship, and all four are checked in each step,
      // so a sound that failed to stop is caught along with one that failed to start.
      for (const char* name : {"drive_idle", "drive_warmup", "drive_firing", "drive_cooldown"}) {
        ASSERT_NE(EventNamed(engine, name), nullptr) << name;
        EXPECT_EQ(Active(engine, name), step.active != nullptr && std::strcmp(step.active, name) == 0) << name;
      }
    }
    reporter_->Stop();
    EXPECT_EQ(EventNamed(engine, "drive_idle"), nullptr) << "destroyed at the stop";
  }
}

TEST_F(ShipReporterTest, DockingSetsTheSwitchOnEveryEmitterOfTheGroupAll) {
  // Made as another ship, which shows that the docking switch is not kept for the player's.
  ASSERT_NE(StartReporter(false), nullptr);
  const auto states = [this] {
    std::vector<std::string> out;
    for (const AudioEmitter* e : {fakes_->emitters.engine.Get(), fakes_->emitters.cabin.Get()}) {
      // Reads the switch with id 0, the first on each emitter. Engine and Cabin are the two
      // members of the group, so both have to change together.
      const AudioEmitterSwitch* sw = e->FindSwitch(0);
      out.push_back(sw != nullptr ? std::string(sw->group.Text()) + "=" + sw->state.Text() : "none");
    }
    return out;
  };
  fakes_->docking.state = 6;
  Frame();
  EXPECT_EQ(states(), (std::vector<std::string>{"dock_status=docked", "dock_status=docked"}));
  EXPECT_FALSE(Active(fakes_->emitters.cabin.Get(), "dock_window")) << "state 6 opens no window";
  fakes_->docking.state = 9;
  Frame();
  EXPECT_EQ(states(), (std::vector<std::string>{"dock_status=undocked", "dock_status=undocked"}));
  EXPECT_TRUE(Active(fakes_->emitters.cabin.Get(), "launch"));
}

TEST_F(ShipReporterTest, TheRefineryFollowUpSwapsOnlyWhileEnabled) {
  ShipAudioComponent* audio = StartReporter(true);
  ASSERT_NE(audio, nullptr);
  const AudioEmitter* engine = fakes_->emitters.engine.Get();
  audio->SetRefineryActive(true);
  audio->PlayRefineryAllocateCue();  // byte 2: S4 starts, the follow-up waits
  Frame();
  EXPECT_TRUE(Active(engine, "s4"));
  EXPECT_FALSE(Active(engine, "s5"));

  // A block with the enabled byte clear (raised by hand: the component
  // keeps such blocks back) holds the swap.
  ShipRefineryBlock block;
  // Raise calls the subscribers directly with this block. All its bytes are 0, so it carries
  // neither the enabled state nor a new cue.
  audio->Channel(19).Raise(static_cast<const ShipRefineryBlock*>(&block));
  Frame();
  Frame();
  EXPECT_TRUE(Active(engine, "s4")) << "S4 keeps playing";
  EXPECT_FALSE(Active(engine, "s5"));

  // The same block with the enabled byte set and still no cue: the follow-up that has been waiting
  // since S4 began now takes its place.
  block.bytes[0] = 1;
  audio->Channel(19).Raise(static_cast<const ShipRefineryBlock*>(&block));
  Frame();
  EXPECT_FALSE(Active(engine, "s4"));
  EXPECT_TRUE(Active(engine, "s5"));
}

TEST_F(ShipReporterTest, ThePlayersShipSetsSelfGlobalsAndStopResetsThem) {
  ShipAudioComponent* audio = StartReporter(true);
  ASSERT_NE(audio, nullptr);
  fakes_->shipPhysics.speedVector = oVector4(25.0f, 0, 0, 0);
  fakes_->drive.rates = oVector4(0.5f, 0, 0, 0);
  // Throws away what the start has set, so that the next list holds the work of one frame.
  TakeGlobals();
  Frame();
  std::vector<std::string> set = TakeGlobals();
  EXPECT_TRUE(Has(set, "speed_self=0.250000"));
  // The expected text is made from the component's own block, so this checks that the value is
  // passed on unchanged and not how the rate was computed.
  EXPECT_TRUE(Has(set, "spaceship_pitch_self=" + std::to_string(audio->Rotation().r[0].x())));
  EXPECT_TRUE(Has(set, "spaceship_speed_rot_self=" + std::to_string(audio->Rotation().r[3].x())));
  // Power, damage, radar and the nearest ship, raised by hand.
  ShipPowerBlock power;
  // Each entry holds its own index. The list below shows where each one goes: 1 to 3 to the three
  // power names and entry 0 to the feedback.
  for (int i = 0; i < 4; ++i) power.p[i] = oVector4(float(i), 0, 0, 0);
  audio->Channel(11).Raise(static_cast<const ShipPowerBlock*>(&power));
  ShipDamageBlock damage;
  damage.d[0] = oVector4(80, 0, 0, 0);
  damage.d[1] = oVector4(60, 0, 0, 0);
  audio->Channel(12).Raise(static_cast<const ShipDamageBlock*>(&damage));
  set = TakeGlobals();
  // The list can be compared as a whole because no frame runs: raising a channel reaches the
  // reporter at once. The hull's line comes before the shield's, although the shield is d[0].
  EXPECT_EQ(set,
            (std::vector<std::string>{"pwr_sys=1.000000", "pwr_eng=2.000000", "pwr_wep=3.000000", "feedback=0.000000",
                                      "hull_strength_self=60.000000", "shield_strength_self=80.000000"}));

  reporter_->Stop();
  set = TakeGlobals();
  for (const char* zero :
       {"speed_self", "thrustB_relative_self", "accel_self", "speed_relative_self", "accel_relative_self",
        "accel_directional_self", "accel_relative_smooth_self", "pwr_sys", "feedback", "radar_a", "radar_b",
        "spaceship_roll_self", "hull_strength_self", "shield_strength_self"}) {
    EXPECT_TRUE(Has(set, std::string(zero) + "=0.000000")) << zero;
  }
  // Not everything goes back to 0: a distance of 0 would mean a ship right here, so the largest
  // float is put back instead, and the status value returns to 1.
  EXPECT_TRUE(Has(set, "nearest_ship=" + std::to_string(std::numeric_limits<float>::max())));
  EXPECT_TRUE(Has(set, "status_value=1.000000"));
  EXPECT_TRUE(Has(fakes_->audio.states, "thrusters=off"));
}

TEST_F(ShipReporterTest, TheDrivesStatusSetsItsValueEveryFrameAndItsStatesOnChange) {
  FakeStatus& status = systems_->status;
  struct Step {
    int32_t code;
    float value;
    const char* text;
    const char* value_set;            // the global set, null for none
    std::vector<std::string> states;  // the states set
  };
  struct Case {
    const char* name;
    int32_t startCode;  // the status at the reporter's start
    std::vector<Step> steps;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The flag is "y" for any code but 0. It is read at the start, so code 1 in the first frame is
  // no change, and going from 1 to 2 is none either; 0 sends "n" and 5 sends "y" again. The value
  // goes out every frame, except when it is no number, and a text that becomes empty is still a
  // change.
  const Case cases[] = {
      {"flag set at the start",
       1,
       {{1, 0.25f, "", "status_value=0.250000", {}},
        {2, 0.5f, "Charging", "status_value=0.500000", {"status_text=Charging"}},
        {0, 0.75f, "Charging", "status_value=0.750000", {"status_flag=n"}},
        {5, nan, "Ready", nullptr, {"status_text=Ready", "status_flag=y"}},
        {5, 1.0f, "", "status_value=1.000000", {"status_text="}}}},
      {"flag clear at the start",
       0,
       {{0, 0.0f, "", "status_value=0.000000", {}}, {4, 0.0f, "", "status_value=0.000000", {"status_flag=y"}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Set before the reporter starts, because its first comparison is with the code and the text
    // it finds then.
    status.code = k.startCode;
    status.text = "";
    fakes_->drive.status.Release();
    fakes_->drive.status = LiveObject("DriveStatusServices");
    ASSERT_NE(StartReporter(true), nullptr);
    for (const Step& step : k.steps) {
      SCOPED_TRACE(step.code);
      status.code = step.code;
      status.value = step.value;
      status.text = step.text;
      // Globals and states are both emptied before the frame, so anything set at the start or in
      // an earlier step cannot satisfy this one.
      TakeGlobals();
      fakes_->audio.states.clear();
      Frame();
      const std::vector<std::string> set = TakeGlobals();
      const bool anyValue = std::any_of(set.begin(), set.end(),
                                        [](const std::string& line) { return line.rfind("status_value=", 0) == 0; });
      if (step.value_set != nullptr) {
        EXPECT_TRUE(Has(set, step.value_set));
      } else {
        EXPECT_FALSE(anyValue) << "a value that is no number leaves the RTPC alone";
      }
      // The order counts as well: when both change in one frame, the text is set before the flag.
      EXPECT_EQ(fakes_->audio.states, step.states);
    }
    reporter_->Stop();
    // The next case makes a new ship, so the reporter of this one is destroyed before its owner's
    // pointer changes.
    reporter_.reset();
  }

  // Another ship hears no status, whatever its channel carries.
  ShipAudioComponent* audio = StartReporter(false);
  ASSERT_NE(audio, nullptr);
  TakeGlobals();
  fakes_->audio.states.clear();
  // Another ship's component does not publish this block, so a frame would prove nothing about the
  // reporter. Raising it by hand shows that the reporter turns it down too.
  ShipStatusBlock block;
  block.code = 1;
  block.value = oVector4(0.5f, 0, 0, 0);
  block.text = "Charging";
  audio->Channel(16).Raise(static_cast<const ShipStatusBlock*>(&block));
  EXPECT_TRUE(TakeGlobals().empty());
  EXPECT_TRUE(fakes_->audio.states.empty());
}

TEST_F(ShipReporterTest, TheNearestShipReachesItsGlobalRtpcEveryFrameOnThePlayersShip) {
  ASSERT_NE(StartReporter(true), nullptr);
  for (float distance : {1250.0f, 400.0f}) {
    fakes_->conditions.nearest = oVector4::Splat(distance);
    TakeGlobals();
    Frame();
    EXPECT_TRUE(Has(TakeGlobals(), "nearest_ship=" + std::to_string(distance))) << distance;
  }
}

TEST_F(ShipReporterTest, AnotherShipMovesItsGroupEntriesAndSetsNoGlobals) {
  ShipAudioComponent* audio = StartReporter(false);
  ASSERT_NE(audio, nullptr);
  fakes_->shipPhysics.speedVector = oVector4(25.0f, 0, 0, 0);
  fakes_->physics.step = 0.5f;
  TakeGlobals();
  Frame();
  // Even with a speed and a physics step there is no global line at all, so two ships cannot
  // overwrite each other's RTPCs.
  EXPECT_TRUE(TakeGlobals().empty());
  // "speed_other" is rate limited at 4 over the step of 0.5 s: from 0 to
  // 0.25 at most sqrt(0.25) * 2 a frame, so it arrives.
  for (const AudioEmitter* e : {fakes_->emitters.engine.Get(), fakes_->emitters.cabin.Get()}) {
    const AudioEmitterRtpc* speed = nullptr;
    // Looks for the entry by name among the ids 0 to 15, since the test does not know which id the
    // reporter was given.
    for (uint32_t id = 0; id < 16 && speed == nullptr; ++id) {
      const AudioEmitterRtpc* r = e->FindRtpc(id);
      if (r != nullptr && std::strcmp(r->name.Text(), "speed_other") == 0) speed = r;
    }
    ASSERT_NE(speed, nullptr);
    EXPECT_FLOAT_EQ(speed->value, 0.25f);
  }
  reporter_->Stop();
  EXPECT_TRUE(TakeGlobals().empty()) << "another ship resets nothing global";
  EXPECT_EQ(fakes_->emitters.engine->FindRtpc(0), nullptr);
}

TEST_F(ShipReporterTest, TheEventSetPlaysOnThePlayersShipAndOnOthersOnlyWhatEveryOwnerHears) {
  for (const bool self : {true, false}) {
    SCOPED_TRACE(self ? "player's ship" : "other ship");
    ASSERT_NE(Make(self), nullptr);
    owner_.ship = ship_;
    owner_.span = data_->Span();
    // Two definitions of five words each, both on Cabin. They differ in the last two words: 1, 0
    // plays on the player's ship only, and 0, 1 plays on both.
    const uint32_t defs = Rec({T("bed_self_only"), T("Cabin"), 1, 1, 0, T("bed_every"), T("Cabin"), 1, 0, 1});
    // Three words are enough for this description. The reporter gets the length, so the records
    // past the end count as absent and only the event set is at work.
    std::vector<uint32_t> words(3, 0);
    words[0] = AudioShipReporter::kClassKey;
    // The set's record starts with the offset of its definitions and their number, here 2.
    words[2] = Rec({defs, 2, 0});
    block_ = words;
    reporter_ =
        std::make_unique<AudioShipReporter>(&owner_, data_->Words(block_), static_cast<uint32_t>(block_.size()));
    reporter_->Start();
    const AudioEmitter* cabin = fakes_->emitters.cabin.Get();
    EXPECT_TRUE(reporter_->EventsStarted());
    EXPECT_EQ(Active(cabin, "bed_self_only"), self);
    EXPECT_TRUE(Active(cabin, "bed_every"));
    reporter_->Stop();
    EXPECT_EQ(EventNamed(cabin, "bed_every"), nullptr) << "stopped and destroyed";
    reporter_.reset();
  }
}

class StartPlacement final : public IPlacement {
 public:
  oVector4 GetStartVector() const override { return start; }
  oVector4 start = oVector4::Zero();
};

TEST_F(ShipReporterTest, TheStartValueIsAGlobalOnThePlayersShipAndAGroupEntryOnOthersThatHearIt) {
  StartPlacement placement;
  // Only x, 850, is expected to arrive. The other parts are set to different values so that a
  // mix-up would show.
  placement.start = oVector4(850.0f, 1.0f, 2.0f, 3.0f);
  // The value of "start_other" on each emitter of the group All; NaN for
  // no such entry.
  const auto others = [this] {
    std::vector<float> out;
    for (const AudioEmitter* e : {fakes_->emitters.engine.Get(), fakes_->emitters.cabin.Get()}) {
      float value = std::numeric_limits<float>::quiet_NaN();
      for (uint32_t id = 0; id < 16; ++id) {
        const AudioEmitterRtpc* r = e->FindRtpc(id);
        if (r != nullptr && std::strcmp(r->name.Text(), "start_other") == 0) value = r->value;
      }
      out.push_back(value);
    }
    return out;
  };
  struct Case {
    const char* name;
    bool self;
    uint32_t always;
    bool withPlacement;
    const char* global;  // the global set at the start, null for none
    bool entry;          // the group entries, at the start value
  };
  // The third word of the record, always, matters on other ships alone: the player's ship sets its
  // global with 0 there. Without a placement nothing is set, whatever the word says.
  const Case cases[] = {
      {"player's ship", true, 0, true, "start_self=850.000000", false},
      {"other ship that hears it", false, 1, true, nullptr, true},
      {"other ship, player's only", false, 0, true, nullptr, false},
      {"no placement", true, 1, false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Make(c.self), nullptr);
    owner_.ship = ship_;
    owner_.span = data_->Span();
    // With null here the owner asks the ship, which registers no placement in this fixture, so the
    // reporter finds none.
    owner_.placement = c.withPlacement ? &placement : nullptr;
    std::vector<uint32_t> words(9, 0);
    words[0] = AudioShipReporter::kClassKey;
    words[8] = Rec({T("start_self"), T("start_other"), c.always});
    block_ = words;
    reporter_ =
        std::make_unique<AudioShipReporter>(&owner_, data_->Words(block_), static_cast<uint32_t>(block_.size()));
    TakeGlobals();
    reporter_->Start();
    const std::vector<std::string> set = TakeGlobals();
    if (c.global != nullptr) {
      EXPECT_EQ(set, (std::vector<std::string>{c.global}));
    } else {
      EXPECT_TRUE(
          std::none_of(set.begin(), set.end(), [](const std::string& line) { return line.rfind("start_", 0) == 0; }));
    }
    for (float value : others()) {
      if (c.entry) {
        EXPECT_FLOAT_EQ(value, 850.0f);
      } else {
        EXPECT_TRUE(std::isnan(value));
      }
    }
    reporter_->Stop();
    for (float value : others()) EXPECT_TRUE(std::isnan(value)) << "the stop destroys the entries";
    // This covers the case without a placement too: the stop puts the global back to 0 even though
    // the start did not set it.
    if (c.self) {
      EXPECT_TRUE(Has(TakeGlobals(), "start_self=0.000000")) << "the stop resets the global";
    }
    reporter_.reset();
  }
  // The placement is a local of this test while owner_ lives on in the fixture, so the pointer is
  // cleared before the local goes. The reporters that used it are already destroyed.
  owner_.placement = nullptr;
}

// --- AudioSupercruiseShipControl ---------------------------------------------------

class CruiseTone final : public IToneDirection {
 public:
  void StartRising() override {}
  void StartFalling(bool) override {}
  void SetRate(float rate) override { rates.push_back(rate); }
  void Reset() override { ++resets; }
  std::vector<float> rates;
  int resets = 0;
};

class CruiseFeedback final : public ICockpitFeedback {
 public:
  float GetCockpitShakeLevel() const override { return level; }
  float level = 0.0f;
};

class CruiseArrival final : public IHyperspaceArrival {
 public:
  float GetValue() const override { return value; }
  float value = 1.0f;
};

class CruisePlacement final : public IPlacement {
 public:
  oVector4 GetStartVector() const override { return start; }
  const oMatrix44* GetWorldMatrix() const override { return &world; }
  oVector4 start = oVector4::Zero();
  oMatrix44 world = oMatrix44::Identity();
};

// Counts the begin and the end of another ship's supercruise, to show that they come in a pair, at
// the start and at the stop.
class CruiseCore final : public IGameAudioCore {
 public:
  void BeginOtherShipSupercruise(const GameObjectHandle&) override { ++begins; }
  void EndOtherShipSupercruise(const GameObjectHandle&) override { ++ends; }
  int begins = 0, ends = 0;
};

class CruiseFlightState final : public IFlightTransitionState {
 public:
  int32_t GetState() const override { return state; }
  int32_t state = 1;
};

class CruiseLocation final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

// The other ship of an interdiction: its supercruise module and placement.
struct OpponentFakes {
  FakeSupercruise supercruise;
  CruisePlacement placement;
};
// Works like gFakes, but for the opponent's object: it has to be set before Opponent() makes one.
OpponentFakes* gOpponent = nullptr;

class OpponentServices final : public ComponentBase {
 public:
  OpponentServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISupercruiseModule>(registry, &gOpponent->supercruise, clearing);
    RegisterInterface<IPlacement>(registry, &gOpponent->placement, clearing);
  }
};

// The ship with the supercruise sound's own neighbours in front of it.
class CruiseOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return ship; }
  // The owner's own fakes are asked before the ship, so they hide whatever the ship would answer
  // for the same interface. Drive, physics, emitters, audio and the update hubs still come from
  // the ship. Each fake is cast to its interface first because the result is a void pointer.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IToneDirection>()) return static_cast<IToneDirection*>(&tone);
    if (id == InterfaceIdFor<ICockpitFeedback>()) return static_cast<ICockpitFeedback*>(&feedback);
    if (id == InterfaceIdFor<IHyperspaceArrival>()) return static_cast<IHyperspaceArrival*>(&arrival);
    if (id == InterfaceIdFor<IPlacement>()) return static_cast<IPlacement*>(&placement);
    if (id == InterfaceIdFor<IGameAudioCore>()) return static_cast<IGameAudioCore*>(&core);
    if (id == InterfaceIdFor<IFlightTransitionState>()) return static_cast<IFlightTransitionState*>(&state);
    if (id == InterfaceIdFor<ILocation>()) return static_cast<ILocation*>(&location);
    return ship != nullptr ? ship->LookupInterface(id) : nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  GameObject* ship = nullptr;
  ActivityDataSpan span;
  mutable CruiseTone tone;
  mutable CruiseFeedback feedback;
  mutable CruiseArrival arrival;
  mutable CruisePlacement placement;
  mutable CruiseCore core;
  mutable CruiseFlightState state;
  mutable CruiseLocation location;
};

class SupercruiseShipTest : public ShipReporterTest {
 protected:
  void SetUp() override {
    ShipReporterTest::SetUp();
    gOpponent = &opponent_;
  }
  // The activity goes before the ship it uses. gOpponent is cleared last, since an opponent still
  // alive in the world takes its registrations back through it during the teardown.
  void TearDown() override {
    cruise_.reset();
    ShipReporterTest::TearDown();
    gOpponent = nullptr;
  }
  // No AudioShipReporter is started here, so every global RTPC seen in these tests was set by the
  // supercruise activity, even those with names that the reporter uses too.
  ShipAudioComponent* StartCruise(bool self) {
    ShipAudioComponent* audio = Make(self);
    if (audio == nullptr) return nullptr;
    audio->SetListener(&listener_);
    cruiseOwner_.ship = ship_;
    cruiseOwner_.span = data_->Span();
    std::vector<uint32_t> words(9, 0);
    words[0] = AudioSupercruiseShipControl::kClassKey;
    auto word = [&words](uint32_t n) -> uint32_t& { return words[n + 1]; };
    word(0) = Rec({T("speed"), 0, 0, T("accel")});
    word(1) = T("feedback");
    word(2) = T("feedback_rate");
    word(3) = T("start_vector");
    // 0 unless the test has given an event set, which it must do before calling this.
    word(4) = extraWord4_;
    word(5) = Rec({T("Cabin"), T("scooping"), T("scooped"), T("scoop_rate"), T("scoop_progress"), T("threshold")});
    word(6) = Rec({T("pull_sibling"), T("pull"), T("pull_loop_a"), T("pull_loop_b"), T("pull_balance"), T("end_a"),
                   T("end_b"), T("result"), T("result_zero"), T("sibling_a"), T("sibling_b"), T("sibling_balance"),
                   T("in_yaw"), T("in_roll"), T("in_pitch"), T("in_fourth")});
    word(7) = Rec({T("cruise"), T("Engine"), T("light_time"), T("closing_time"), T("closing_rate"), T("closing_ratio"),
                   T("facing"), T("pitch"), T("roll"), T("yaw")});
    block_ = words;
    cruise_ = std::make_unique<AudioSupercruiseShipControl>(&cruiseOwner_, data_->Words(block_),
                                                            static_cast<uint32_t>(block_.size()));
    cruise_->Start();
    return audio;
  }
  // The last value a global RTPC was given (NaN when it was not set since
  // the last TakeGlobals).
  float Global(const std::string& name) const {
    float value = std::numeric_limits<float>::quiet_NaN();
    for (const std::string& line : fakes_->audio.rtpcs) {
      if (line.compare(0, name.size() + 1, name + "=") == 0) value = std::stof(line.substr(name.size() + 1));
    }
    return value;
  }
  GameObjectHandle Opponent() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Opponent"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("OpponentServices"));
    GameObjectHandle handle = Create(*prototypes_.back());
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    PassUntil([&handle] { return handle.IsLive(); });
    return handle;
  }
  // NaN when the entry has no emitter or the emitter no longer knows its id, so a missing entry
  // cannot pass for a value of 0.
  float RtpcValue(const AudioEmitterHandle& entry) const {
    const AudioEmitterRtpc* rtpc = entry.Emitter() != nullptr ? entry.Emitter()->FindRtpc(entry.Id()) : nullptr;
    return rtpc != nullptr ? rtpc->value : std::numeric_limits<float>::quiet_NaN();
  }

  ComponentType<OpponentServices> opponentType_{"OpponentServices", 2};
  uint32_t extraWord4_ = 0;  // the event set, when a test gives one
  OpponentFakes opponent_;
  CruiseOwner cruiseOwner_;
  std::unique_ptr<AudioSupercruiseShipControl> cruise_;
};

TEST_F(SupercruiseShipTest, TheWarmUpCountsAtMostHalfASecondAFrameAndLiftsTheSpeedsUntilFifteenSeconds) {
  ASSERT_NE(StartCruise(true), nullptr);
  EXPECT_EQ(cruiseOwner_.tone.resets, 1);
  struct Step {
    float dt;
    float warmup;
  };
  // A frame of 2 s counts as 0.5 s and one of -1 s as nothing, which gives 0.5, 0.8, 0.8 and 1.3.
  // The lift falls evenly from 50 to 0 over 15 s: at 0.5 s it is 50 - 0.5 / 15 x 50, about 48.33.
  const Step steps[] = {{2.0f, 0.5f}, {0.3f, 0.8f}, {-1.0f, 0.8f}, {0.5f, 1.3f}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.dt);
    TakeGlobals();
    Frame(step.dt);
    EXPECT_FLOAT_EQ(cruise_->WarmupTime(), step.warmup);
    // At rest Q and V are 0, so both speeds are the warm-up's lift B.
    const float b = 50.0f - step.warmup / 15.0f * 50.0f;
    EXPECT_NEAR(Global("supercruise_speed_self"), b, 1e-4f);
    EXPECT_NEAR(Global("supercruise_speed_relative_self"), b, 1e-4f);
  }
  // Twenty more seconds are well past the 13.7 still to go, so the time must stop at 15. If it ran
  // on, the lift would turn negative.
  for (int i = 0; i < 40; ++i) Frame(0.5f);
  EXPECT_FLOAT_EQ(cruise_->WarmupTime(), 15.0f);
  TakeGlobals();
  Frame(0.5f);
  EXPECT_FLOAT_EQ(Global("supercruise_speed_self"), 0.0f);
}

TEST_F(SupercruiseShipTest, ThePlayersEventSetStartsWithTheFirstFrameAndGoesAtStop) {
  // One definition of five words. Its last two are both 0, and it still plays on the player's
  // ship.
  const uint32_t defs = Rec({T("cruise_bed"), T("Cabin"), 1, 0, 0});
  extraWord4_ = Rec({defs, 1, 0});
  ASSERT_NE(StartCruise(true), nullptr);
  const AudioEmitter* cabin = fakes_->emitters.cabin.Get();
  EXPECT_EQ(EventNamed(cabin, "cruise_bed"), nullptr) << "nothing before the first frame";
  Frame();
  EXPECT_TRUE(Active(cabin, "cruise_bed"));
  cruise_->Stop();
  EXPECT_EQ(EventNamed(cabin, "cruise_bed"), nullptr);
}

TEST_F(SupercruiseShipTest, TheSpeedRatesDriveTheToneAndTheRotationRtpcs) {
  ASSERT_NE(StartCruise(true), nullptr);
  fakes_->physics.step = 0.5f;
  fakes_->drive.maxSpeed = 100.0f;
  // The three rates come out as pitch, yaw and roll. The yaw of -2 is beyond the limit on purpose:
  // it reaches its own RTPC unchanged, but counts as 1 in the magnitude.
  fakes_->drive.rates = oVector4(0.5f, -2.0f, 0.25f, 0.0f);
  fakes_->shipPhysics.speedVector = oVector4(50.0f, 0, 0, 0);
  TakeGlobals();
  Frame(0.1f);
  // S goes from 0 to 50 in one physics step of 0.5 s.
  ASSERT_FALSE(cruiseOwner_.tone.rates.empty());
  EXPECT_FLOAT_EQ(cruiseOwner_.tone.rates.back(), 100.0f);
  EXPECT_FLOAT_EQ(Global("spaceship_pitch_self"), 0.5f);
  EXPECT_FLOAT_EQ(Global("spaceship_yaw_self"), -2.0f);
  EXPECT_FLOAT_EQ(Global("spaceship_roll_self"), 0.25f);
  EXPECT_FLOAT_EQ(Global("spaceship_speed_rot_self"), 1.0f) << "each rate clamped to [-1, 1] first";
  // Q = 0.5^(e^0.005) x 20000, capped at 100; its rate over 0.1 s capped too.
  EXPECT_FLOAT_EQ(Global("supercruise_accel_self"), 100.0f);
  // The speed stays at 50, so its change over the physics step is 0 and the tone is told to stand
  // still.
  Frame(0.1f);
  EXPECT_FLOAT_EQ(cruiseOwner_.tone.rates.back(), 0.0f) << "a steady speed";
}

TEST_F(SupercruiseShipTest, TheDriveThresholdIsFullAtATenthAndSilentFromAHalf) {
  ASSERT_NE(StartCruise(true), nullptr);
  struct Case {
    float arrival;
    float threshold;
  };
  // Between a tenth and a half the value falls in a straight line, (0.5 - arrival) / 0.4: 0.3
  // gives 0.5 and 0.49 gives 0.025. Outside that range it stays at 1 or 0.
  const Case cases[] = {{0.1f, 1.0f}, {0.0f, 1.0f}, {0.3f, 0.5f}, {0.49f, 0.025f}, {0.5f, 0.0f}, {0.9f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arrival);
    cruiseOwner_.arrival.value = c.arrival;
    TakeGlobals();
    Frame();
    EXPECT_NEAR(Global("threshold"), c.threshold, 1e-5f);
  }
  cruiseOwner_.arrival.value = std::numeric_limits<float>::quiet_NaN();
  TakeGlobals();
  Frame();
  EXPECT_TRUE(std::isnan(Global("threshold"))) << "a value that is no number leaves the RTPC alone";
}

TEST_F(SupercruiseShipTest, ACompletedScoopPlaysTheCompletionOnlyAfterTheScoopingSound) {
  struct Step {
    bool on;
    float completion;
    bool scooping;    // the scooping event active afterwards
    bool scoopedNow;  // the completion event started by this step
    Calls callouts;   // the paired callouts this step
  };
  struct Script {
    const char* name;
    std::vector<Step> steps;
  };
  // In the first script the completion plays at the change from 0.5 to 1, once, and the paired
  // callouts enclose the whole scoop: 21 at its beginning, 22 when it goes off. In the second the
  // scoop is complete from the outset, so there was no scooping sound to finish: no completion and
  // no callouts until a real scoop begins at 0.2.
  const Script scripts[] = {
      {"scoop, then complete",
       {{true, 0.5f, true, false, {{21, 0}}},
        {true, 1.0f, false, true, {}},
        {true, 1.0f, false, false, {}},
        {false, 1.0f, false, false, {{22, 0}}}}},
      {"complete at once",
       {{true, 1.0f, false, false, {}}, {false, 1.0f, false, false, {}}, {true, 0.2f, true, false, {{21, 0}}}}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    ShipAudioComponent* audio = StartCruise(true);
    ASSERT_NE(audio, nullptr);
    const AudioEmitter* cabin = fakes_->emitters.cabin.Get();
    for (const Step& step : script.steps) {
      SCOPED_TRACE(std::to_string(step.on) + " " + std::to_string(step.completion));
      listener_.calls.clear();
      // The completion event started by an earlier step would still count as active. It is set
      // idle by hand, so that Active tells whether this step has started it; the const_cast is
      // needed because EventNamed hands out a const event.
      if (auto* e = const_cast<AudioEmitterEvent*>(EventNamed(cabin, "scooped"))) e->state = AudioEmitterEvent::kIdle;
      fakes_->scoop.completion = step.completion;
      TakeGlobals();
      // No frame is run: the report goes through the channel to the activity within this call.
      audio->SetFuelScoopState(step.on, 0.4f);
      EXPECT_EQ(Active(cabin, "scooping"), step.scooping);
      EXPECT_EQ(Active(cabin, "scooped"), step.scoopedNow);
      EXPECT_EQ(listener_.calls, step.callouts);
      // The rate passed in is 0.4 in every step, but a scoop that is off must send 0.
      EXPECT_FLOAT_EQ(Global("scoop_rate"), step.on ? 0.4f : 0.0f);
    }
    cruise_.reset();
  }
}

TEST_F(SupercruiseShipTest, TheSiblingEmitterFollowsALivePartnerAndStaysWhereItWasWithout) {
  ShipAudioComponent* audio = StartCruise(true);
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(cruise_->SiblingEmitter(), nullptr);
  EXPECT_STREQ(cruise_->SiblingEmitter()->Desc().emitterName.Text(), "Interdiction_Sibling");
  opponent_.placement.world.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
  // The ship's own balance stays at 0, so the 0.25 found on the sibling emitter further down must
  // come from the opponent's module.
  opponent_.supercruise.balance = 0.25f;
  fakes_->supercruise.opponent = Opponent();
  ASSERT_TRUE(fakes_->supercruise.opponent.IsLive());
  fakes_->supercruise.interdicted = true;
  // Sets byte 1 for one frame, and that selects "pull_sibling" over "pull" as the start sound. The
  // loops play in either case.
  audio->OnBeingInterdicted();
  Frame();
  const AudioEmitter* origin = fakes_->emitters.origin.Get();
  EXPECT_TRUE(Active(origin, "pull_sibling"));
  EXPECT_FALSE(Active(origin, "pull")) << "the start follows byte 1";
  EXPECT_TRUE(Active(origin, "pull_loop_a"));
  EXPECT_TRUE(Active(origin, "pull_loop_b"));
  EXPECT_TRUE(cruise_->InterdictionStarted());
  // Reads the transform anew at each call, so the same lambda shows where the emitter is before
  // and after the partner has gone.
  auto position = [this] { return cruise_->SiblingEmitter()->WorldTransform().translation; };
  EXPECT_FLOAT_EQ(position().x(), 10.0f);
  EXPECT_FLOAT_EQ(position().z(), 30.0f);
  const AudioEmitterRtpc* balance = nullptr;
  for (uint32_t id = 0; id < 4 && balance == nullptr; ++id) balance = cruise_->SiblingEmitter()->FindRtpc(id);
  ASSERT_NE(balance, nullptr);
  EXPECT_FLOAT_EQ(balance->value, 0.25f);

  // The partner goes: the emitter keeps its place.
  fakes_->supercruise.opponent.Release();
  Frame();
  EXPECT_FLOAT_EQ(position().x(), 10.0f);
  EXPECT_FLOAT_EQ(position().y(), 20.0f);

  // The interdiction ends: every interdiction event stops and may start again.
  fakes_->supercruise.interdicted = false;
  Frame();
  for (const char* name : {"pull_sibling", "pull", "pull_loop_a", "pull_loop_b"}) {
    EXPECT_FALSE(Active(origin, name)) << name;
  }
  EXPECT_FALSE(cruise_->InterdictionStarted());
}

TEST_F(SupercruiseShipTest, AnotherShipPlaysOneLoopAndMeasuresItsDistanceClosingAndFacing) {
  cruiseOwner_.state.state = 1;
  ASSERT_NE(StartCruise(false), nullptr);
  EXPECT_EQ(cruiseOwner_.core.begins, 1);
  const AudioEmitter* engine = fakes_->emitters.engine.Get();
  EXPECT_TRUE(Active(engine, "cruise_supercruise"));
  // The listener looks along +z, so a ship at positive z is in front of it and one at negative z
  // behind.
  fakes_->audio.listenerForward = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  fakes_->shipPhysics.velocity = oVector4(0.0f, 0.0f, 30.0f, 0.0f);
  fakes_->drive.rates = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  struct Case {
    float z;  // the ship's place on the listener's axis
    float closing;
    float facing;
  };
  // At 600 with a speed of 30 the closing time is 20 s, and at -600 it is the same, as the
  // direction of flight does not count. At 6000 it would be 200 s and is capped at 100. Facing is
  // 1 in front and 0 behind. The cases run in this order so that the last step is a jump from 20
  // to 100.
  const Case cases[] = {{600.0f, 20.0f, 1.0f}, {-600.0f, 20.0f, 0.0f}, {6000.0f, 100.0f, 1.0f}};
  using R = AudioSupercruiseShipControl::OtherRtpc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    cruiseOwner_.location.transform.translation = oVector4(0.0f, 0.0f, c.z, 1.0f);
    Frame();
    const float d = std::fabs(c.z);
    // The distance divided by the speed of light in metres a second.
    EXPECT_FLOAT_EQ(RtpcValue(cruise_->OtherRtpcEntry(R::kLightTime)), d / 299792458.0f);
    EXPECT_FLOAT_EQ(RtpcValue(cruise_->OtherRtpcEntry(R::kClosingTime)), c.closing);
    EXPECT_FLOAT_EQ(RtpcValue(cruise_->OtherRtpcEntry(R::kClosingRatio)), std::sqrt(30.0f / d));
    EXPECT_FLOAT_EQ(RtpcValue(cruise_->OtherRtpcEntry(R::kFacing)), c.facing);
  }
  // The closing time rose from 20 to 100 in a tenth of a second.
  EXPECT_FLOAT_EQ(RtpcValue(cruise_->OtherRtpcEntry(R::kClosingRate)), -100.0f);
  EXPECT_FLOAT_EQ(RtpcValue(cruise_->OtherRtpcEntry(R::kPitch)), 1.0f);
  EXPECT_FLOAT_EQ(RtpcValue(cruise_->OtherRtpcEntry(R::kRoll)), 3.0f);
  EXPECT_FLOAT_EQ(RtpcValue(cruise_->OtherRtpcEntry(R::kYaw)), 2.0f);
  TakeGlobals();
  cruise_->Stop();
  EXPECT_EQ(cruiseOwner_.core.ends, 1);
  EXPECT_FALSE(Active(engine, "cruise_supercruise"));
  EXPECT_TRUE(TakeGlobals().empty()) << "another ship sets no global RTPC";
}

// --- The drive charge of the player's target -------------------------------------------

class TargetDrive final : public IFrameShiftDrive {
 public:
  void SetSetupFlag(uint32_t) override {}
  float GetChargeFraction() const override { return 0.2f; }
  float GetChargeDuration() const override { return 10.0f; }
  int32_t GetState() const override { return state; }
  float GetStageValue() const override { return 0.2f; }
  bool IsFinished() const override { return false; }
  int32_t state = 1;
};

// Another ship that charges its drive, with the player's sound services.
class ChargingOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return object; }
  // Takes conditions, emitters and audio from the shared fakes, so this ship sees the same target
  // and player's ship as the rest. Drive and control are its own. It offers no update hub, which
  // is why the test runs the charge's Update itself.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IFrameShiftDrive>()) return static_cast<IFrameShiftDrive*>(&drive);
    if (id == InterfaceIdFor<IShipControl>()) return static_cast<IShipControl*>(&control);
    if (id == InterfaceIdFor<IAudioConditionManager>()) return static_cast<IAudioConditionManager*>(&fakes->conditions);
    if (id == InterfaceIdFor<IAudioEmitterManager>()) return static_cast<IAudioEmitterManager*>(&fakes->emitters);
    if (id == InterfaceIdFor<IAudioService>()) return static_cast<IAudioService*>(&fakes->audio);
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  GameObject* object = nullptr;
  ShipFakes* fakes = nullptr;
  ActivityDataSpan span;
  mutable TargetDrive drive;
  mutable FakeControl control;
};

using TargetChargeTest = ShipReporterTest;

TEST_F(TargetChargeTest, TheTargetsChargeTellsThePlayersShipOnceForEachCharge) {
  ShipAudioComponent* player = Make(true);
  ASSERT_NE(player, nullptr);
  player->SetListener(&listener_);
  fakes_->conditions.playerShip = handle_;
  const GameObjectHandle other = Other();
  ChargingOwner owner;
  owner.object = GameObject::FromHandle(other);
  owner.fakes = fakes_.get();
  owner.span = data_->Span();
  // This is the owner's own control and not the shared one, so the player's ship made above keeps
  // its answer.
  owner.control.self = false;
  // Every word but the key is 0, so the activity has no sounds to play and the callout is left as
  // what can be observed.
  std::vector<uint32_t> words(23, 0);
  words[0] = AudioSupercruiseControl::kClassKey;
  AudioSupercruiseControl charge(&owner, data_->Words(words), static_cast<uint32_t>(words.size()));
  charge.Start();
  struct Step {
    bool targeted;
    int32_t driveState;  // 1 charging for supercruise
    int callouts;        // callout 9 this frame
  };
  // Charging without being the target is silent. Becoming the target in the middle of a charge
  // brings the callout once, and staying so does not repeat it. State 0 ends the charge, so the
  // next one is told again.
  const Step steps[] = {{false, 1, 0}, {true, 1, 1}, {true, 1, 0}, {true, 0, 0}, {true, 1, 1}, {false, 0, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.targeted) + " " + std::to_string(step.driveState));
    fakes_->conditions.target = step.targeted ? other : GameObjectHandle();
    owner.drive.state = step.driveState;
    listener_.calls.clear();
    charge.Charge().Update(0.1f);
    // Looks for the exact pair of callout 9 and value 0 on the player's listener: the charging
    // ship has no listener, so the report must have gone through conditions.playerShip.
    EXPECT_EQ(std::count(listener_.calls.begin(), listener_.calls.end(), std::pair<uint32_t, int32_t>{9, 0}),
              step.callouts);
  }
  charge.Stop();
}

}  // namespace
