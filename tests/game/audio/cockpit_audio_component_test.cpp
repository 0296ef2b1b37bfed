// The cockpit audio component on a real ship object: alert levels and what
// each channel receives, the repeated-report window, radar steps through
// both interfaces, gauge modules (ratios, a whole of 0, unknown modules),
// the discovery ping, the timed sequences, the ship-systems record and the
// pre-flight check, the target record and its standing classes, the sensor
// and scoop records, and the channel ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_module.h"
#include "game/audio/cockpit_audio_component.h"
#include "game/audio/cockpit_reporter.h"
#include "game/audio/flight_transition_state.h"
#include "game/audio/ship_audio_component.h"
#include "game/audio/ship_voice_interface.h"
#include "game/interfaces/breathing_mask.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/navigation_targets.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/targeting.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/audio/channel_probe.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/support/arena_data_block.h"

namespace {

using audio_test::Probe;

// Runs the cockpit audio component on a live game object whose other interfaces are fakes,
// together with the reporter activity that turns the component's channels into emitter events. A
// test sets fields on the fakes or calls the component, then runs a frame; the component publishes
// on numbered channels, which a probe copies, and the reporter requests starts and stops on one
// shared emitter. The fakes are reached through a global pointer, because the object system
// creates the components that register them. It has to be set before the first object is created
// and stay until the world is torn down.
class CockpitControl final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return true; }
};

class CockpitConditions final : public IAudioConditionManager {
 public:
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char*) override { return nullptr; }
  bool IsPowerDistributorMalfunctioning() const override { return malfunction; }
  int32_t CurrentHeadlookTarget() const override { return headlook; }
  bool malfunction = false;
  // The sensor test takes 4 as looking at the radar; 0, 2 and 3 are not.
  int32_t headlook = 0;
};

// Finds the same panel for every name but null and "Missing", so events described for Panel,
// Scanner or Radar all land on one emitter and a test can find them by event name alone. For that
// lookup to mean one entry, a test's event names have to differ.
class OneGaugeEmitter final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char*) const override { return true; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    // The null test has to come first, as strcmp on a null pointer is undefined.
    return name != nullptr && std::strcmp(name, "Missing") != 0 ? panel : CountedPtr<AudioEmitter>();
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
  CountedPtr<AudioEmitter> panel{new AudioEmitter(nullptr, nullptr)};
};

class CountingVoice final : public IShipVoice {
 public:
  void ReportDriveDenied() override { ++denied; }
  int denied = 0;
};

// Two independent switches: suppressed holds back the alert events, transitionFlag the
// life-support cues. The other two calls do nothing.
class SuppressingTransition final : public IFlightTransitionAudio {
 public:
  void EmergencyStop() override {}
  void SetTransition(int32_t) override {}
  int32_t IsAlertSuppressed() const override { return suppressed; }
  bool IsTransitionFlagSet() const override { return transitionFlag; }
  int32_t suppressed = 0;
  bool transitionFlag = false;
};

class Groups final : public IFireGroups {
 public:
  int32_t GetCurrentGroup() const override { return group; }
  bool HasWeapons(int32_t) const override { return false; }
  int32_t group = 0;
};

// The ship's one module, "LifeSupport", when it is set.
class LifeSupportModules final : public IModuleProvider {
 public:
  ICockpitModule* FindCockpitModule(const char*) override { return nullptr; }
  void SetProviderValue(uint32_t) override {}
  int32_t GetSlotIndex(const char*) const override { return -1; }
  bool FitItem(int32_t, const void*) override { return false; }
  // The handle is tested first, so without a module no name is compared and the answer is -1. With
  // a module set, name must not be null.
  int32_t GetModuleIndex(const char* name) const override {
    return lifeSupport.IsSet() && std::strcmp(name, "LifeSupport") == 0 ? 0 : -1;
  }
  int32_t GetFirstModuleIndex() const override { return 0; }
  // Without a module the range runs from 0 to -1, so a loop over it makes no pass.
  int32_t GetLastModuleIndex() const override { return lifeSupport.IsSet() ? 0 : -1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index == 0 ? lifeSupport : GameObjectHandle();
  }
  GameObjectHandle lifeSupport;
};

class Mask final : public IBreathingMask {
 public:
  int32_t GetState() const override { return state; }
  // 0 is the one state that counts as lost life support; the test uses 1 and 2 as working ones.
  int32_t state = 1;
};

class PilotOptions final : public IPlayerOptions {
 public:
  bool SaveOptions() override { return true; }
  const oStringA& GetGunsightMode() const override { return text; }
  float GetDashboardBrightness() const override { return 0.0f; }
  bool GetReportCrimesAgainstMe() const override { return false; }
  uint32_t GetSensorScaleType() const override { return 0; }
  const oStringA& GetLanguage() const override { return text; }
  bool GetPilotIsFemale() const override { return female; }
  bool GetPreFlightChecksActive() const override { return false; }
  bool GetDisableUiCameraLockOn() const override { return false; }
  int32_t GetMapOption(uint32_t) const override { return 0; }
  bool GetVisibilityFlag(const oStringA&, const oStringA&, bool fallback) const override { return fallback; }
  float GetVisibilityValue(const oStringA&, const oStringA&, float fallback) const override { return fallback; }
  bool IsCounterActive() const override { return false; }
  void SetGunsightMode(const oStringA&) override {}
  void SetDashboardBrightness(float) override {}
  void SetReportCrimesAgainstMe(bool) override {}
  void SetSensorScaleType(uint32_t) override {}
  void SetLanguage(const oStringA&) override {}
  void SetPilotIsFemale(bool) override {}
  void SetPreFlightChecksActive(bool) override {}
  void SetDisableUiCameraLockOn(bool) override {}
  void SetMapOption(uint32_t, int32_t) override {}
  void SetVisibilityFlag(const oStringA&, const oStringA&, bool, bool) override {}
  void SetVisibilityValue(const oStringA&, const oStringA&, float, bool) override {}
  void RaiseCounter() override {}
  void LowerCounter() override {}
  // The text getters return a reference, so the text has to be a member that lives as long as the
  // options; a temporary would dangle.
  oStringA text;
  bool female = false;
};

class QuietShip final : public ISpaceShip {
 public:
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  bool IsAudioSuppressed() const override { return suppressed; }
  bool suppressed = false;
};

class FlightState final : public IFlightTransitionState {
 public:
  int32_t GetState() const override { return state; }
  int32_t state = 0;
};

// Used twice: once for the player's ship and once for the opponent, whose own balance is read
// through a component on the opponent's object.
class Cruise final : public ISupercruiseModule {
 public:
  bool IsInterdicted() const override { return interdicted; }
  float GetInterdictionBalance() const override { return balance; }
  GameObjectHandle GetInterdictionOpponent() const override { return opponent; }
  bool interdicted = false;
  float balance = 0.0f;
  GameObjectHandle opponent;
};

// The ship's targeting: the target, the target ship (the target itself
// unless a part is targeted) and the target's scan.
class Targeting final : public ITargeting {
 public:
  GameObjectHandle GetWeaponsTarget() const override { return target; }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  // With no part targeted the ship is the target itself. A different ship is what makes the target
  // count as a module of that ship, kind 4 in the target record.
  GameObjectHandle GetTargetShip() const override { return ship.IsSet() ? ship : target; }
  // Scan values belong to the current target. Asking about another contact gives 0, so a component
  // that asked with an old handle would show up.
  int32_t GetIdentificationLevel(const GameObjectHandle& contact) override { return contact == target ? level : 0; }
  float GetScanProgress(const GameObjectHandle& contact) override { return contact == target ? progress : 0.0f; }
  GameObjectHandle target, ship;
  int32_t level = 0;
  float progress = 0.0f;
};

class Contacts final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &map; }
  oVector4 GetPulsePhase() const override { return pulse; }
  oVector4 GetRangeFraction() const override { return fraction; }
  oVector4 GetRangeTransition() const override { return transition; }
  SensorContactCounts GetContactCounts() const override { return counts; }
  void Put(const GameObjectHandle& object, float relation, ContactKind kind) {
    RadarContact contact;
    contact.relation = relation;
    contact.kind = kind;
    // Erased before the insert, so putting the same object again replaces its contact whatever
    // Insert does with a key already present.
    map.Erase(object);
    map.Insert(object, contact);
  }
  RadarContactMap map;
  oVector4 pulse, fraction, transition;
  SensorContactCounts counts;
};

// The hold's cargo hatch: whether it can collect and the kind of what it is
// after (2 a mined fragment).
class Hatch final : public ICargoHatch {
 public:
  void EjectUnit(const CargoEntry&, uint8_t) override {}
  bool IsOperational() const override { return true; }
  bool TestCondition(float) const override { return false; }
  int32_t GetPendingEjectCount() const override { return -1; }
  void SetPendingEjectCount(int32_t) override {}
  void RequestState(int32_t) override {}
  void ClearStateRequest() override {}
  bool AreDoorsOpen() const override { return false; }
  void QueueEject(float, uint32_t, uint32_t, const CargoEntry&, uint8_t, uint32_t) override {}
  bool CanCollect() const override { return canCollect; }
  int32_t GetTargetKind() const override { return kind; }
  bool canCollect = true;
  int32_t kind = 1;
};

class Hold final : public hud_test::CargoHoldFake {};

// The ship's refineries: the current one, when set, and whether it takes a
// fragment.
class Refinery final : public IRefineryRegistry, public IRefinery {
 public:
  void Register(const GameObjectHandle&) override {}
  void Unregister(const GameObjectHandle&) override {}
  void NotifyChanged(uint32_t) override {}
  // Registry and refinery are one object, so the current refinery is the registry itself, or null
  // while there is none. The method is const and the interface wants a mutable pointer, hence the
  // const_cast.
  IRefinery* GetCurrentRefinery() const override { return present ? const_cast<Refinery*>(this) : nullptr; }
  IModuleState* GetCurrentModuleState() const override { return nullptr; }
  void AddListener(IRefineryListener*) override {}
  void RemoveListener(IRefineryListener*) override {}
  // The opposite of CanAcceptFragment, so the two answers cannot contradict each other.
  bool HasHopperContents() const override { return !accepts; }
  bool CanAcceptFragment() const override { return accepts; }
  void AddFragment(const oArray<FragmentShare>&) override {}
  oArray<MaterialShare> GetFragmentContents() const override { return {}; }
  oArray<MaterialShare> GetProjectedHopper() const override { return {}; }
  oArray<RefineryBin> GetProjectedBins() const override { return {}; }
  bool HasPendingOperations() const override { return false; }
  void RequestReallocate() override {}
  oStringA AllocateToBin(const ItemHandle&) override { return oStringA(); }
  void VentBin(uint8_t) override {}
  void SetBins(const oArray<RefineryBin>&) override {}
  bool present = false;
  bool accepts = false;
};

class Canister final : public ICollectable {
 public:
  void Collect() override {}
};

class Navigation final : public INavigationTargets {
 public:
  const NavigationEntry* GetSelectedEntry() const override { return nullptr; }
  int32_t GetSelectedIndex() const override { return index; }
  int32_t index = -1;
};

// Everything the components hand out by address, in one heap object. The addresses are registered
// with the objects, so it has to outlive them; the fixture releases it last in TearDown.
struct CockpitFakes {
  SuppressingTransition transition;
  FlightState state;
  Cruise cruise;
  Cruise opponentCruise;
  CockpitControl control;
  CockpitConditions conditions;
  OneGaugeEmitter emitters;
  CountingVoice voice;
  audio_test::RecordingAudio audio;
  Groups groups;
  LifeSupportModules modules;
  Mask mask;
  QuietShip spaceShip;
  PilotOptions options;
  Targeting targeting;
  Contacts contacts;
  Navigation navigation;
  Hold hold;
  Hatch hatch;
  Refinery refinery;
  Canister canister;
  // The control of a ship that can be docked at.
  CockpitControl station;
};
// Set by the fixture's SetUp before an object is created and cleared after the world is torn down.
// The components below dereference it without a test, also when they clear their registrations.
CockpitFakes* gCockpitFakes = nullptr;

class CockpitServices final : public ComponentBase {
 public:
  CockpitServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The clearing flag is passed on to each call, so one list serves registering and clearing, and
  // an interface added here is covered in both directions.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    CockpitFakes& f = *gCockpitFakes;
    RegisterInterface<IShipControl>(registry, &f.control, clearing);
    RegisterInterface<IAudioConditionManager>(registry, &f.conditions, clearing);
    RegisterInterface<IAudioEmitterManager>(registry, &f.emitters, clearing);
    RegisterInterface<IShipVoice>(registry, &f.voice, clearing);
    RegisterInterface<IAudioService>(registry, &f.audio, clearing);
    RegisterInterface<IFlightTransitionAudio>(registry, &f.transition, clearing);
    RegisterInterface<IFlightTransitionState>(registry, &f.state, clearing);
    RegisterInterface<ISupercruiseModule>(registry, &f.cruise, clearing);
    RegisterInterface<IFireGroups>(registry, &f.groups, clearing);
    RegisterInterface<IModuleProvider>(registry, &f.modules, clearing);
    RegisterInterface<ISpaceShip>(registry, &f.spaceShip, clearing);
    RegisterInterface<IPlayerOptions>(registry, &f.options, clearing);
    RegisterInterface<ITargeting>(registry, &f.targeting, clearing);
    RegisterInterface<ISensorContacts>(registry, &f.contacts, clearing);
    RegisterInterface<INavigationTargets>(registry, &f.navigation, clearing);
    RegisterInterface<ICargoContainer>(registry, &f.hold, clearing);
    RegisterInterface<IRefineryRegistry>(registry, &f.refinery, clearing);
  }
};

// Sits on an object of its own, since the hold names its hatch by a handle, and a test can then
// kill that object while the hold still has the handle.
class HatchModule final : public ComponentBase {
 public:
  HatchModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoHatch>(registry, &gCockpitFakes->hatch, clearing);
  }
};

class CollectableTarget final : public ComponentBase {
 public:
  CollectableTarget(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICollectable>(registry, &gCockpitFakes->canister, clearing);
  }
};

// Gives a target a ship control of its own, separate from the player's, so dockable can be set on
// the station alone.
class StationControl final : public ComponentBase {
 public:
  StationControl(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, &gCockpitFakes->station, clearing);
  }
};

// The life-support module is an object of its own that carries the mask; it is found through the
// module handle in LifeSupportModules.
class MaskModule final : public ComponentBase {
 public:
  MaskModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IBreathingMask>(registry, &gCockpitFakes->mask, clearing);
  }
};

class OpponentCruise final : public ComponentBase {
 public:
  OpponentCruise(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISupercruiseModule>(registry, &gCockpitFakes->opponentCruise, clearing);
  }
};

// Each test gets new fakes and a world with the audio module registered, then calls Make for the
// ship. The classes derived from it add targets or a reporter.
class CockpitAudioTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    fakes_ = std::make_unique<CockpitFakes>();
    gCockpitFakes = fakes_.get();
    RegisterAudioModule();
    data_ = std::make_unique<ArenaDataBlock>();
    symbols_ = oSymbolTable::Acquire();
  }
  void TearDown() override {
    // The table is released only if SetUp got as far as acquiring it, which keeps acquire and
    // release in pairs.
    if (symbols_ != nullptr) oSymbolTable::ReleaseGlobal();
    data_.reset();
    // The handle goes before the world does, because it refers to one of the world's objects.
    fakes_->modules.lifeSupport.Release();
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    // Cleared after the world: objects destroyed there may still clear their interfaces through
    // this pointer.
    gCockpitFakes = nullptr;
    fakes_.reset();
  }
  Ptr32<const char> Name(const char* text) {
    // The description holds 32-bit pointers, so its strings have to lie in the resource arena: the
    // text is stored there, its offset becomes an address, and that address fits a Ptr32.
    return Ptr32<const char>(static_cast<const char*>(ResourceArena::Get()->PointerAt(data_->Text(text))));
  }
  // Creates the player's ship with the fakes and the component under test, then waits until it is
  // active. Null comes back if the object could not be made, so callers assert the result before
  // use. The gauge and sequence names set here are the ones the tests look for on the panel and in
  // the recorder.
  CockpitAudioComponent* Make(float reportWindow = 2.0f) {
    CockpitAudioDesc desc;
    desc.reportWindow = reportWindow;
    desc.moduleEventNameA = Name("gauge_low");
    desc.moduleEventNameB = Name("gauge_on");
    desc.moduleRtpcName = Name("gauge_value");
    desc.sequenceStateGroupA = Name("boot");
    desc.sequenceStateGroupB = Name("glitch");
    desc.sequenceActiveState = Name("running");
    desc.sequenceIdleState = Name("idle");
    desc.sequenceRtpcA = Name("boot_progress");
    desc.sequenceRtpcB = Name("glitch_value");
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerShip"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("CockpitServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(CockpitAudioComponent::kClassName, &desc, sizeof(desc)));
    handle_ = Create(*prototypes_.back());
    ship_ = GameObject::FromHandle(handle_);
    if (ship_ == nullptr) return nullptr;
    ship_->GoLive();
    // Going live is not complete when GoLive returns, so passes are run until the ship reports
    // itself active.
    PassUntil([this] { return ship_->IsActive(); });
    EXPECT_TRUE(ship_->IsActive());
    // The void* was made from an IAudioCockpitControl pointer, so it has to be cast to that
    // interface first and only then down to the component. Casting straight to the component would
    // skip the base's offset.
    return static_cast<CockpitAudioComponent*>(
        static_cast<IAudioCockpitControl*>(ship_->LookupInterface(InterfaceIdFor<IAudioCockpitControl>())));
  }
  static void Frame(float dt = 0.5f) { gFrameUpdateHub.Run(&dt); }
  template <class Arg>
  bool Attach(Probe<Arg>& probe, uint32_t channel) {
    return probe.Attach(ship_, &CockpitAudioComponent::ChannelId, channel);
  }
  const AudioEmitterEvent* PanelEvent(const char* name) const {
    // Tests do not know the entry ids, so the first 64 are tried by name. An entry with a higher
    // id would not be found, and of two entries with one name the lower id wins.
    for (uint32_t id = 0; id < 64; ++id) {
      const AudioEmitterEvent* e = fakes_->emitters.panel->FindEvent(id);
      if (e != nullptr && std::strcmp(e->eventName.Text(), name) == 0) return e;
    }
    return nullptr;
  }
  bool Started(const char* name) const {
    const AudioEmitterEvent* e = PanelEvent(name);
    return e != nullptr && e->state == AudioEmitterEvent::kStartRequested;
  }

  std::unique_ptr<CockpitFakes> fakes_;
  std::unique_ptr<ArenaDataBlock> data_;
  oSymbolTable* symbols_ = nullptr;
  ComponentType<CockpitServices> servicesType_{"CockpitServices", 1};
  ComponentType<OpponentCruise> opponentType_{"OpponentCruise", 1};
  ComponentType<MaskModule> maskType_{"MaskModule", 1};
  ComponentType<StationControl> stationType_{"StationControl", 1};
  ComponentType<HatchModule> hatchType_{"HatchModule", 1};
  ComponentType<CollectableTarget> collectableType_{"CollectableTarget", 2};
  GameObjectHandle handle_;
  GameObject* ship_ = nullptr;
};

TEST_F(CockpitAudioTest, TheChannelsTakeConsecutiveIdsOfTheirOwn) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  EXPECT_TRUE(cockpit->IsInitialised());
  EXPECT_TRUE(cockpit->InUpdateList());
  EXPECT_TRUE(CockpitAudioComponent::ChannelIds::Consecutive());
  for (uint32_t i = 0; i < CockpitAudioComponent::kChannelCount; ++i) {
    SCOPED_TRACE(i);
    // Each id has to lead to its own channel's marker; a swapped pair of ids would still look
    // consecutive but fail here.
    EXPECT_EQ(ship_->LookupInterface(CockpitAudioComponent::ChannelId(i)), cockpit->Channel(i).Marker());
    for (uint32_t j = 0; j < ShipAudioComponent::kChannelCount; ++j) {
      // If both components sat on one object, a shared id would let one component's channel hide
      // the other's.
      EXPECT_NE(CockpitAudioComponent::ChannelId(i), ShipAudioComponent::ChannelId(j));
    }
  }
}

TEST_F(CockpitAudioTest, AlertLevelsAreSentOnlyOnChange) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  Probe<bool> missile;
  Probe<CockpitAlertValue> navigation;
  ASSERT_TRUE(Attach(missile, 0));
  ASSERT_TRUE(Attach(navigation, 1));
  // Level by level: 1 sends nothing, 2 sends true, the second 2 nothing, 0 sends false, 1 nothing,
  // and the last 0 sends false again.
  for (int32_t level : {1, 2, 2, 0, 1, 0}) cockpit->SetMissileAlert(level);
  // Level 1 sends nothing and a repeat nothing; 1 to 0 is a change.
  EXPECT_EQ(missile.values, (std::vector<bool>{true, false, false}));
  for (int32_t level : {1, 1, 2, 0, 0}) cockpit->SetNavigationAlert(level);
  ASSERT_EQ(navigation.values.size(), 3u);
  // Columns are level2 and level1. Unlike the missile alert, this one does send level 1, as a
  // value of its own: of the calls 1, 1, 2, 0, 0 the two repeats are dropped and three values
  // remain.
  const bool expected[3][2] = {{false, true}, {true, false}, {false, false}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(navigation.values[i].level2, expected[i][0]) << i;
    EXPECT_EQ(navigation.values[i].level1, expected[i][1]) << i;
  }
}

TEST_F(CockpitAudioTest, TheRepeatedReportCountRunsWithinTheWindow) {
  CockpitAudioComponent* cockpit = Make(2.0f);
  ASSERT_NE(cockpit, nullptr);
  Probe<float> count;
  ASSERT_TRUE(Attach(count, 8));
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Thing"));
  const GameObjectHandle a = Create(*prototypes_.back());
  const GameObjectHandle b = Create(*prototypes_.back());
  // Three reports of a count 0, 1, 2, since the first sighting is no repeat. The report of b in
  // the same frame begins at 0 again: the count belongs to the object reported last.
  cockpit->ReportObject(a);
  Frame(0.5f);
  cockpit->ReportObject(a);
  Frame(0.5f);
  cockpit->ReportObject(a);
  cockpit->ReportObject(b);
  Frame(2.5f);  // the window runs out
  cockpit->ReportObject(b);
  EXPECT_EQ(count.values, (std::vector<float>{0.0f, 1.0f, 2.0f, 0.0f, 1.0f}));
}

TEST_F(CockpitAudioTest, RadarStepsReachTheChannelsThroughEitherInterface) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  Probe<bool> step;
  Probe<AudioChannelSignal> range;
  ASSERT_TRUE(Attach(step, 10));
  ASSERT_TRUE(Attach(range, 11));
  cockpit->StepRadarRangeUp();
  auto* alerts = static_cast<CockpitAlertConditions*>(ship_->LookupInterface(InterfaceIdFor<CockpitAlertConditions>()));
  ASSERT_NE(alerts, nullptr);
  // The same component is reached through a second interface, and its step down has to arrive on
  // the same channels as the step up made directly.
  alerts->OnRangeStepDown();
  alerts->OnRangeChangeFinished();
  EXPECT_EQ(step.values, (std::vector<bool>{true, false}));
  // Two steps and the finished change each raise the range signal, while the step channel hears
  // only the two steps, as true for up and false for down.
  EXPECT_EQ(range.values.size(), 3u);
}

TEST_F(CockpitAudioTest, GaugesStartTheirEventsByRatioAndValue) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  ASSERT_TRUE(cockpit->GaugeReady());
  const oSymbol shield(oStringA("ShieldGauge"));
  cockpit->AddGaugeModule(shield, "Panel");
  EXPECT_EQ(cockpit->GaugeCount(), 1u);
  const AudioEmitterEvent* low = PanelEvent("gauge_low");
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->flags, CockpitAudioComponent::kGaugeEventFlags);

  struct Case {
    float a, b;
    bool started;
  };
  // Never flushed: a start after a stop stays a stop, so each case starts
  // from a fresh module.
  const Case cases[] = {{1.0f, 4.0f, true}, {0.0f, 4.0f, false}, {1.0f, 0.0f, false}, {1.0f, -2.0f, false}};
  // The event starts for a ratio above 0: 1/4 qualifies and 0/4 does not. A second number of 0 or
  // -2 starts nothing, although a plain 1/0 in floating point would be infinity and so above 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "/" << c.b);
    // Adding the same name again gives the gauge a new event in its idle state. Without this, the
    // start of the first case would still show in the second.
    cockpit->AddGaugeModule(shield, "Panel");
    cockpit->UpdateGaugeRatio(c.a, c.b, shield);
    EXPECT_EQ(Started("gauge_low"), c.started);
  }
  cockpit->UpdateGaugeRatio(1.0f, 4.0f, oSymbol(oStringA("Unknown")));  // ignored
  // The value is passed on as given, 0.4 in and 0.4 on the RTPC, and it also starts the second
  // event.
  cockpit->UpdateGaugeValue(0.4f, shield);
  EXPECT_TRUE(Started("gauge_on"));
  const AudioEmitterRtpc* value = nullptr;
  for (uint32_t id = 0; id < 16 && value == nullptr; ++id) value = fakes_->emitters.panel->FindRtpc(id);
  ASSERT_NE(value, nullptr);
  EXPECT_FLOAT_EQ(value->value, 0.4f);
}

TEST_F(CockpitAudioTest, TheDiscoveryPingEndsAfterTenSecondsWithOneMoreRecord) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  Probe<const audio::ScanRecord*> scan;
  ASSERT_TRUE(Attach(scan, 15));
  Frame();
  EXPECT_TRUE(scan.values.empty()) << "nothing to say";
  cockpit->StartDiscoveryPing();
  cockpit->NotifyScanPulse();
  Frame(0.5f);
  ASSERT_EQ(scan.values.size(), 1u);
  EXPECT_TRUE(scan.values[0].pingActive);
  EXPECT_TRUE(scan.values[0].scanPulse);
  EXPECT_FALSE(cockpit->Scan().scanPulse) << "one-frame flags cleared after publishing";
  // The frame above made 0.5 s, and 18 more make 9.5 s without a further record; the next one
  // reaches 10 s and sends the record that ends the ping. Steps of 0.5 are exact in binary, so the
  // sum meets 10 without rounding.
  for (int i = 0; i < 18; ++i) Frame(0.5f);  // 9.5 s in all
  EXPECT_EQ(scan.values.size(), 1u);
  Frame(0.5f);
  ASSERT_EQ(scan.values.size(), 2u);
  EXPECT_FALSE(scan.values[1].pingActive);
  Frame(0.5f);
  EXPECT_EQ(scan.values.size(), 2u);
}

TEST_F(CockpitAudioTest, TheTimedSequencesSetTheirProgress) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  std::vector<std::string>& rtpcs = fakes_->audio.rtpcs;
  std::vector<std::string>& states = fakes_->audio.states;
  EXPECT_EQ(states, (std::vector<std::string>{"boot=idle", "glitch=idle"})) << "set once the emitters were ready";

  struct Case {
    float remaining, total;
    const char* rtpc;
    bool stops;
  };
  // Progress is 1 - remaining / total: 1 of 4 left gives 0.75 and 0 of 4 gives 1. A total of 0
  // gives 0 instead of a division, and the sequence goes on. The state returns to idle at 0 left
  // and also when the remaining time equals the total.
  const Case cases[] = {{3.0f, 3.0f, "boot_progress=0.000000", true},
                        {1.0f, 4.0f, "boot_progress=0.750000", false},
                        {0.0f, 4.0f, "boot_progress=1.000000", true},
                        {2.0f, 0.0f, "boot_progress=0.000000", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.remaining << " of " << c.total);
    // Two of the four cases end the sequence, so each round starts it again.
    cockpit->StartSequenceA();
    cockpit->SetSequenceATimes(c.remaining, c.total);
    cockpit->SetSequenceBTimes(5.0f, 0.25f);
    // Cleared after the setters, so what is checked comes from the frame alone. A's RTPC is
    // written before B's, which the indices below rely on.
    rtpcs.clear();
    states.clear();
    Frame();
    ASSERT_FALSE(rtpcs.empty());
    EXPECT_EQ(rtpcs[0], c.rtpc);
    EXPECT_EQ(rtpcs[1], "glitch_value=0.250000") << "B's value passes unchanged";
    EXPECT_TRUE(cockpit->SequenceRtpcActive());
    const bool idleAgain = std::find(states.begin(), states.end(), "boot=idle") != states.end();
    EXPECT_EQ(idleAgain, c.stops);
  }
}

TEST_F(CockpitAudioTest, TheShipSystemsRecordCarriesEachChangeForOneRecord) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  Probe<const ShipSystemsRecord*> systems;
  ASSERT_TRUE(Attach(systems, 16));
  fakes_->control.headlightsOn = true;
  Frame();
  fakes_->control.headlightsOn = false;
  Frame();
  Frame();
  // Three frames but two records: the third frame finds the lights as they were and has nothing to
  // say. The on and off flags tell of a change in one record and are not the lamps' state.
  ASSERT_EQ(systems.values.size(), 2u);
  EXPECT_TRUE(systems.values[0].lightsOn);
  EXPECT_FALSE(systems.values[0].lightsOff);
  EXPECT_TRUE(systems.values[1].lightsOff);
  EXPECT_FALSE(systems.values[1].lightsOn);

  // A refusal and a cancellation in one frame reach one record; the voice
  // hears only the refusal that asks for it.
  cockpit->NotifyDriveDenied(false);
  cockpit->NotifyDriveChargeCancelled();
  cockpit->SetSystemsFlag(true);
  Frame();
  ASSERT_EQ(systems.values.size(), 3u);
  EXPECT_TRUE(systems.values[2].driveDenied);
  EXPECT_TRUE(systems.values[2].driveChargeCancelled);
  EXPECT_TRUE(systems.values[2].systemsFlag);
  // The first refusal passed false and left the voice alone; the one below passes true and is
  // counted once.
  EXPECT_EQ(fakes_->voice.denied, 0);
  cockpit->NotifyDriveDenied(true);
  Frame();
  EXPECT_EQ(fakes_->voice.denied, 1);
  ASSERT_EQ(systems.values.size(), 4u);
  EXPECT_TRUE(systems.values[3].systemsFlag) << "the flag keeps its value between records";
  EXPECT_FALSE(systems.values[3].driveChargeCancelled);
}

TEST_F(CockpitAudioTest, AFireGroupChangeIsOneRecordFromTheGroupAtStartUp) {
  // Set before the ship exists, so 2 is the group the component starts from; if it started from a
  // fixed 0 it would report a change in the first frame.
  fakes_->groups.group = 2;
  ASSERT_NE(Make(), nullptr);
  Probe<const ShipSystemsRecord*> systems;
  ASSERT_TRUE(Attach(systems, 16));
  Frame();
  EXPECT_TRUE(systems.values.empty()) << "the group at start-up is no change";
  fakes_->groups.group = 0;
  Frame();
  Frame();
  fakes_->groups.group = 1;
  Frame();
  ASSERT_EQ(systems.values.size(), 2u);
  EXPECT_TRUE(systems.values[0].fireGroupChanged);
  EXPECT_TRUE(systems.values[1].fireGroupChanged);
}

TEST_F(CockpitAudioTest, LosingLifeSupportCuesTheLossAndItsReturnButNeverOnTheFirstFrameOrWhileHeldBack) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("LifeSupport"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("MaskModule"));
  GameObjectHandle module = Create(*prototypes_.back());
  GameObject* moduleObject = GameObject::FromHandle(module);
  ASSERT_NE(moduleObject, nullptr);
  moduleObject->GoLive();
  PassUntil([&module] { return module.IsLive(); });
  // Handed over before Make, as the component's first frame already has to find the module.
  fakes_->modules.lifeSupport = module;

  // Lost before the first frame: down, without the cue.
  fakes_->mask.state = 0;
  ASSERT_NE(Make(), nullptr);
  Probe<const ShipSystemsRecord*> systems;
  ASSERT_TRUE(Attach(systems, 16));
  Frame();
  ASSERT_EQ(systems.values.size(), 1u);
  EXPECT_TRUE(systems.values[0].lifeSupportDown);
  EXPECT_FALSE(systems.values[0].lifeSupportLost || systems.values[0].lifeSupportBack);

  struct Step {
    int32_t state;
    bool suppressed, transition;
    bool record, down, lost, back;
  };
  // The steps run on one component, each against the state left by the one before. A held-back cue
  // is dropped and not kept for later: the return in the fourth step still publishes
  // lifeSupportDown as false, and the loss in the fifth publishes it as true, but neither cue
  // turns up once the hold ends.
  const Step steps[] = {
      {1, false, false, true, false, false, true},    // back
      {1, false, false, false, false, false, false},  // no change, no record
      {0, false, false, true, true, true, false},     // lost
      {1, true, false, true, false, false, false},    // back while the ship's sound is held back
      {0, false, true, true, true, false, false},     // lost during a transition
      {2, false, false, true, false, false, true},    // any state but 0 is working life support
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.state);
    fakes_->mask.state = step.state;
    fakes_->spaceShip.suppressed = step.suppressed;
    fakes_->transition.transitionFlag = step.transition;
    systems.values.clear();
    Frame();
    ASSERT_EQ(systems.values.size(), step.record ? 1u : 0u);
    if (!step.record) continue;
    EXPECT_EQ(systems.values[0].lifeSupportDown, step.down);
    EXPECT_EQ(systems.values[0].lifeSupportLost, step.lost);
    EXPECT_EQ(systems.values[0].lifeSupportBack, step.back);
  }
  // The cues last one record; "down" stays.
  fakes_->mask.state = 0;
  Frame();
  // Flipping the headlights forces a record that has nothing to do with life support, so it shows
  // which fields are kept and which were cleared after the last one.
  fakes_->control.headlightsOn = !fakes_->control.headlightsOn;
  systems.values.clear();
  Frame();
  ASSERT_EQ(systems.values.size(), 1u);
  EXPECT_TRUE(systems.values[0].lifeSupportDown);
  EXPECT_FALSE(systems.values[0].lifeSupportLost);

  // Without the module life support does not count as lost.
  fakes_->modules.lifeSupport.Release();
  systems.values.clear();
  // GetModuleIndex now answers -1. A ship without the module counts as having life support, so
  // going from lost to no module reads as a return, cue included.
  Frame();
  ASSERT_EQ(systems.values.size(), 1u);
  EXPECT_FALSE(systems.values[0].lifeSupportDown);
  EXPECT_TRUE(systems.values[0].lifeSupportBack);
}

TEST_F(CockpitAudioTest, ThePreFlightCheckIsSentWhileItRunsAndOnceAfter) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  Probe<const PreFlightCheckRecord*> check;
  ASSERT_TRUE(Attach(check, 18));
  Frame();
  EXPECT_TRUE(check.values.empty());
  cockpit->BeginPreFlightCheck();
  cockpit->SetPreFlightCheckFlags(true, false);
  Frame();
  Frame();
  cockpit->EndPreFlightCheck();
  Frame();
  Frame();
  // Four frames give three records: two while the check runs, sent even though nothing changes
  // between them, one after the end, and none for the last frame.
  ASSERT_EQ(check.values.size(), 3u);
  EXPECT_TRUE(check.values[1].active && check.values[1].flagA && !check.values[1].flagB);
  // The end clears the flags as well as the active mark; flagA was still set in the record before.
  EXPECT_FALSE(check.values[2].active || check.values[2].flagA || check.values[2].flagB);
}

TEST_F(CockpitAudioTest, PilotSwitchesAndTheMalfunctionAreSentOnChange) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  Probe<bool> assist, gear, scoop, malfunction;
  ASSERT_TRUE(Attach(assist, 12));
  ASSERT_TRUE(Attach(gear, 13));
  ASSERT_TRUE(Attach(scoop, 14));
  ASSERT_TRUE(Attach(malfunction, 6));
  // This frame passes before anything is changed and sends nothing, so the values below come from
  // the changes alone.
  Frame();
  // Mode 2 is reported as true and mode 1, set further down, as false.
  fakes_->control.flightAssistMode = 2;
  fakes_->control.landingGearDown = true;
  fakes_->conditions.malfunction = true;
  Frame();
  Frame();
  fakes_->control.flightAssistMode = 1;
  fakes_->control.cargoScoopLowered = true;
  Frame();
  EXPECT_EQ(assist.values, (std::vector<bool>{true, false}));
  EXPECT_EQ(gear.values, (std::vector<bool>{true}));
  EXPECT_EQ(scoop.values, (std::vector<bool>{true}));
  EXPECT_EQ(malfunction.values, (std::vector<bool>{true}));
}

class CockpitTargetTest : public CockpitAudioTest {
 protected:
  // Creates a live object to target, with one extra component if a name is given. The prototype is
  // kept in the fixture's list, so it stays around after this call. When creation fails the handle
  // is returned as it is and the test's own expectations have to catch it.
  GameObjectHandle Target(const char* component = nullptr) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Target"));
    if (component != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(component));
    }
    const GameObjectHandle handle = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle);
    if (object == nullptr) return handle;
    object->GoLive();
    PassUntil([handle] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
};

// What each frame sends on channel 7 as the target changes, is scanned,
// gives way to a navigation entry and is lost.
TEST_F(CockpitTargetTest, TheTargetRecordFollowsTheTargetItsKindStandingScanAndLoss) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  const GameObjectHandle ship = Target();
  const GameObjectHandle station = Target("StationControl");
  const GameObjectHandle module = Target();
  const GameObjectHandle rock = Target();
  auto& f = *fakes_;
  // Dockable is what turns a listed ship into a station, kind 1.
  f.station.dockable = true;
  // The relations lie well inside their classes: 90 is above 80 (standing 0), 30 is between 25 and
  // 80 (standing 1), -90 is below -80 (standing 2). The rock is not put on the radar at all and
  // gets 3.
  f.contacts.Put(ship, 90.0f, ContactKind::kShip);
  f.contacts.Put(station, 30.0f, ContactKind::kShip);
  f.contacts.Put(module, -90.0f, ContactKind::kOther);
  Probe<const TargetRecord*> records;
  ASSERT_TRUE(Attach(records, 7));

  struct Step {
    const char* what;
    GameObjectHandle target;
    GameObjectHandle targetShip;
    float progress;
    int32_t level;
    int32_t navigation;
    bool sent;
    TargetRecord record;  // when sent
  };
  // The state number sets at most one of the three scan flags; 0 sets none.
  auto record = [](bool isNew, bool lost, bool rising, int32_t state, int32_t kind, int32_t standing, float scan) {
    TargetRecord r;
    r.newTarget = isNew;
    r.targetLost = lost;
    r.scanRising = rising;
    r.scanState1 = state == 1;
    r.scanState2 = state == 2;
    r.scanState3 = state == 3;
    r.targetKind = kind;
    r.standing = standing;
    r.scanValue = scan;
    return r;
  };
  const GameObjectHandle none;
  // One component goes through these in order, so each row is a change against the row above. A
  // scan state is a single notice: state 1 is sent with the rise and is gone from the next record,
  // although the level is still 1. The stall is sent because the rise ended. Once complete, a
  // growing value alone sends nothing. The lost record still carries the kind and standing of what
  // was lost, here 3 and 3.
  const Step steps[] = {
      {"nothing targeted", none, none, 0.0f, 0, -1, false, {}},
      {"an allied ship", ship, none, 0.0f, 0, -1, true, record(true, false, false, 0, 0, 0, 0.0f)},
      {"held: nothing new", ship, none, 0.0f, 0, -1, false, {}},
      {"its scan rises", ship, none, 0.4f, 1, -1, true, record(false, false, true, 1, 0, 0, 0.4f)},
      {"and stalls", ship, none, 0.4f, 1, -1, true, record(false, false, false, 0, 0, 0, 0.4f)},
      {"complete: never rising", ship, none, 0.9f, 3, -1, true, record(false, false, false, 3, 0, 0, 0.9f)},
      {"complete, still rising in value", ship, none, 1.0f, 3, -1, false, {}},
      {"a station, friendly", station, none, 0.0f, 0, -1, true, record(true, false, false, 0, 1, 1, 0.0f)},
      {"a module of the ship", module, ship, 0.0f, 0, -1, true, record(true, false, false, 0, 4, 2, 0.0f)},
      {"an object the radar does not list", rock, none, 0.0f, 0, -1, true, record(true, false, false, 0, 2, 3, 0.0f)},
      {"a navigation entry instead", none, none, 0.0f, 0, 5, true, record(true, false, false, 0, 3, 3, 0.0f)},
      {"the same entry", none, none, 0.0f, 0, 5, false, {}},
      {"another entry", none, none, 0.0f, 0, 2, true, record(true, false, false, 0, 3, 3, 0.0f)},
      {"nothing: lost once", none, none, 0.0f, 0, -1, true, record(false, true, false, 0, 3, 3, 0.0f)},
      {"still nothing", none, none, 0.0f, 0, -1, false, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    f.targeting.target = step.target;
    f.targeting.ship = step.targetShip;
    f.targeting.progress = step.progress;
    f.targeting.level = step.level;
    // -1 is no selection. With nothing targeted a navigation entry takes the target's place, and a
    // different index counts as a new target.
    f.navigation.index = step.navigation;
    // Cleared so that the size check counts this frame's records only.
    records.values.clear();
    Frame();
    ASSERT_EQ(records.values.size(), step.sent ? 1u : 0u);
    if (!step.sent) continue;
    const TargetRecord& got = records.values[0];
    const TargetRecord& want = step.record;
    EXPECT_EQ(got.newTarget, want.newTarget);
    EXPECT_EQ(got.targetLost, want.targetLost);
    EXPECT_EQ(got.scanRising, want.scanRising);
    EXPECT_EQ(got.scanState1, want.scanState1);
    EXPECT_EQ(got.scanState2, want.scanState2);
    EXPECT_EQ(got.scanState3, want.scanState3);
    EXPECT_EQ(got.targetKind, want.targetKind);
    EXPECT_EQ(got.standing, want.standing);
    EXPECT_FLOAT_EQ(got.scanValue, want.scanValue);
  }
}

TEST_F(CockpitTargetTest, StandingClassesHaveTheirBoundsAndAnUnresolvedContactHasNone) {
  struct Case {
    float relation;
    int32_t standing;
  };
  // Above 80 is 0, above 25 up to 80 is 1, from -25 to 25 is 3, below -25 but above -80 is 4, and
  // -80 or less is 2. The bounds are not alike: 80, 25 and -80 belong to the class below them,
  // while -25 belongs to the middle class above it.
  const Case cases[] = {{80.5f, 0},
                        {80.0f, 1},
                        {25.5f, 1},
                        {25.0f, 3},
                        {0.0f, 3},
                        {-25.0f, 3},
                        {-25.5f, 4},
                        {-79.5f, 4},
                        {-80.0f, 2},
                        {-100.0f, 2},
                        {contact_relation::kUnresolved, 3},
                        {std::numeric_limits<float>::quiet_NaN(), 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relation);
    RadarContact contact;
    contact.relation = c.relation;
    EXPECT_EQ(CockpitAudioComponent::StandingClass(&contact), c.standing);
  }
  // No contact at all is treated like one whose relation is not resolved.
  EXPECT_EQ(CockpitAudioComponent::StandingClass(nullptr), 3);
}

TEST_F(CockpitTargetTest, AScanProgressThatIsNotANumberChangesNothing) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  const GameObjectHandle ship = Target();
  fakes_->contacts.Put(ship, 0.0f, ContactKind::kShip);
  Probe<const TargetRecord*> records;
  ASSERT_TRUE(Attach(records, 7));
  fakes_->targeting.target = ship;
  fakes_->targeting.level = 1;
  fakes_->targeting.progress = 0.3f;
  Frame();
  ASSERT_EQ(records.values.size(), 1u);
  EXPECT_TRUE(records.values[0].scanRising);
  // The component keeps the last number it had. The probe's list is not cleared here, so back() is
  // either a new record or the last one sent; both have to show 0.3.
  for (const float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    fakes_->targeting.progress = bad;
    Frame();
    ASSERT_FALSE(records.values.empty());
    EXPECT_FLOAT_EQ(records.values.back().scanValue, 0.3f);
  }
  // The progress stalled at 0.3 (no rise); back to a number that rises.
  fakes_->targeting.progress = 0.5f;
  Frame();
  // Compared with the kept 0.3 the step to 0.5 is a rise; compared with the infinity of the frame
  // before it could not be one.
  EXPECT_TRUE(records.values.back().scanRising);
  EXPECT_FLOAT_EQ(records.values.back().scanValue, 0.5f);
}

// --- AudioCockpitReporter ------------------------------------------------------------

// Every frame's sensor record: a fall of the pulse phase is one shrink (a
// phase that is not a number neither shrinks nor is kept), the range and
// its transition are the two values, the counts are copied as they are,
// and the pilot looks at the radar only with headlook target 4.
TEST_F(CockpitAudioTest, TheSensorRecordCarriesTheRadarsPulseRangeAndCountsEveryFrame) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  Probe<const SensorRecord*> sensors;
  ASSERT_TRUE(Attach(sensors, 9));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Step {
    float pulse;
    float fraction, transition;
    SensorContactCounts counts;
    int32_t headlook;
    bool shrunk;
  };
  const Step steps[] = {
      {0.2f, 0.25f, 0.0f, {1, 1, 0, 0}, 0, false},
      {0.6f, 0.25f, 0.0f, {3, 2, 1, 0}, 4, false},
      {0.6f, 0.5f, 0.3f, {3, 2, 1, 1}, 4, false},  // a held phase is no shrink
      {0.1f, 0.5f, 0.0f, {2, 1, 1, 1}, 3, true},
      {nan, 0.5f, 0.0f, {2, 1, 1, 1}, 2, false},
      {0.05f, 1.0f, 0.0f, {0, 0, 0, 0}, 4, true},  // against 0.1, not the NaN
      {0.9f, 1.0f, 0.0f, {0, 0, 0, 0}, 0, false},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    fakes_->contacts.pulse = oVector4(step.pulse, 0.0f, 0.0f, 0.0f);
    fakes_->contacts.fraction = oVector4(step.fraction, 0.0f, 0.0f, 0.0f);
    fakes_->contacts.transition = oVector4(step.transition, 0.0f, 0.0f, 0.0f);
    fakes_->contacts.counts = step.counts;
    fakes_->conditions.headlook = step.headlook;
    sensors.values.clear();
    Frame();
    ASSERT_EQ(sensors.values.size(), 1u);
    const SensorRecord& got = sensors.values[0];
    EXPECT_EQ(got.rangeShrunk, step.shrunk);
    EXPECT_EQ(got.lookingAtRadar, step.headlook == 4);
    EXPECT_FLOAT_EQ(got.sensorValueA.x(), step.fraction);
    EXPECT_FLOAT_EQ(got.sensorValueB.x(), step.transition);
    // countA to countD take contacts, ships, hostile ships and hostile weapons in that order. The
    // second step gives all four different numbers, so a swapped pair shows.
    EXPECT_EQ(got.countA, step.counts.contacts);
    EXPECT_EQ(got.countB, step.counts.ships);
    EXPECT_EQ(got.countC, step.counts.hostileShips);
    EXPECT_EQ(got.countD, step.counts.hostileWeapons);
  }
}

// The scoop record of each frame: a target is scooped only with the scoop
// lowered, the hold's live hatch able to collect and a target that can be
// collected; while the hatch is after a fragment, the hold is blocked unless
// the ship's current refinery takes one.
TEST_F(CockpitTargetTest, TheScoopRecordScoopsACollectableTargetAndIsBlockedForAFragmentNoRefineryTakes) {
  CockpitAudioComponent* cockpit = Make();
  ASSERT_NE(cockpit, nullptr);
  const GameObjectHandle hatch = Target("HatchModule");
  const GameObjectHandle canister = Target("CollectableTarget");
  const GameObjectHandle rock = Target();
  Probe<const CargoScoopRecord*> scoop;
  ASSERT_TRUE(Attach(scoop, 4));
  enum Aim { kNone, kCanister, kRock };
  enum Works { kNoRefinery, kRefuses, kTakes };
  struct Case {
    const char* name;
    bool lowered, hatchSet, canCollect;
    Aim aim;
    int32_t kind;
    Works refinery;
    bool scooping, blocked;
  };
  // Each of the last five rows changes one thing against the row of a fragment without a refinery
  // and leaves the rest in order. holdBlocked is set only together with scoopingTarget: a raised
  // scoop with a fragment and no refinery reports neither.
  const Case cases[] = {
      {"a canister", true, true, true, kCanister, 1, kNoRefinery, true, false},
      {"a fragment, no refinery", true, true, true, kCanister, 2, kNoRefinery, true, true},
      {"a fragment, a busy refinery", true, true, true, kCanister, 2, kRefuses, true, true},
      {"a fragment a refinery takes", true, true, true, kCanister, 2, kTakes, true, false},
      {"a canister, a busy refinery", true, true, true, kCanister, 1, kRefuses, true, false},
      {"scoop raised", false, true, true, kCanister, 2, kNoRefinery, false, false},
      {"hatch cannot collect", true, true, false, kCanister, 2, kNoRefinery, false, false},
      {"no hatch", true, false, true, kCanister, 2, kNoRefinery, false, false},
      {"a target that cannot be collected", true, true, true, kRock, 2, kNoRefinery, false, false},
      {"no target", true, true, true, kNone, 2, kNoRefinery, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes_->control.cargoScoopLowered = c.lowered;
    fakes_->hold.hatch = c.hatchSet ? hatch : GameObjectHandle();
    fakes_->hatch.canCollect = c.canCollect;
    fakes_->hatch.kind = c.kind;
    fakes_->targeting.target = c.aim == kCanister ? canister : c.aim == kRock ? rock : GameObjectHandle();
    fakes_->refinery.present = c.refinery != kNoRefinery;
    // kRefuses leaves the refinery present but not accepting, while kNoRefinery leaves none to
    // ask; both have to block a fragment.
    fakes_->refinery.accepts = c.refinery == kTakes;
    scoop.values.clear();
    Frame();
    ASSERT_EQ(scoop.values.size(), 1u);
    EXPECT_EQ(scoop.values[0].scoopingTarget, c.scooping);
    EXPECT_EQ(scoop.values[0].holdBlocked, c.blocked);
  }

  // A hatch whose module is gone collects nothing.
  fakes_->control.cargoScoopLowered = true;
  fakes_->hold.hatch = hatch;
  fakes_->hatch.kind = 2;
  fakes_->targeting.target = canister;
  // The hold keeps its handle while the object behind it goes away, which may take some passes.
  // This differs from the empty handle above: the handle is set but no longer live, and the
  // component has to notice.
  hatch.KillObject(0);
  PassUntil([&hatch] { return !hatch.IsLive(); });
  scoop.values.clear();
  Frame();
  ASSERT_EQ(scoop.values.size(), 1u);
  EXPECT_FALSE(scoop.values[0].scoopingTarget);
  EXPECT_FALSE(scoop.values[0].holdBlocked);
}

// Forwards lookups to the ship, so the reporter reaches the component's channels and the fakes
// through one object. Without a ship each lookup gives null.
class CockpitOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return ship; }
  void* LookupInterface(InterfaceId id) const override { return ship != nullptr ? ship->LookupInterface(id) : nullptr; }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  GameObject* ship = nullptr;
  ActivityDataSpan span;
};

class CockpitReporterTest : public CockpitAudioTest {
 protected:
  void TearDown() override {
    // The reporter goes first, while the ship, the emitter and the arena data that it works with
    // are still there.
    reporter_.reset();
    CockpitAudioTest::TearDown();
  }
  uint32_t T(const char* text) { return data_->Text(text); }
  uint32_t Rec(const std::vector<uint32_t>& words) { return ResourceArena::Get()->OffsetOf(data_->Words(words)); }
  // The cockpit (made once: its pool holds one) and a started reporter.
  CockpitAudioComponent* StartReporter() {
    if (cockpit_ == nullptr) cockpit_ = Make();
    CockpitAudioComponent* cockpit = cockpit_;
    if (cockpit == nullptr) return nullptr;
    owner_.ship = ship_;
    owner_.span = data_->Span();
    std::vector<uint32_t> words(16, 0);
    words[0] = AudioCockpitReporter::kClassKey;
    // Word n is index n + 1, after the class key; the 16 words cover word 0 to word 14, and a word
    // left at 0 describes no group.
    auto word = [&words](uint32_t n) -> uint32_t& { return words[n + 1]; };
    // Names and nested records are both stored as arena offsets, so a group is one word here that
    // leads to a row of words. The 1 at the end of this row is its flag word; with it nav_a gets
    // the flags 0x4.
    word(1) = Rec({T("prox_a"), T("prox_b"), T("nav_a"), T("nav_b"), T("missile"), T("g_a"), T("g_b"), 1});
    word(10) = Rec({T("Scanner"), T("ping"), T("scan_loop"), T("pulse"), T("scan_a"), T("Scanner"), T("result"),
                    T("yes"), T("no"), T("scan_b")});
    word(13) = Rec({T("Panel"), T("check_1"), T("check_2"), T("check_3")});
    word(14) = Rec({T("Panel"), T("lights_on"), T("lights_off"), T("fire_group"), T("fuel_scoop"), T("mask"),
                    T("Panel"), T("charge"), T("denied"), T("cancelled")});
    // Applied after the defaults, so a test can add a group or replace one. extraWords_ therefore
    // has to be filled before StartReporter is called.
    for (const auto& [n, slot] : extraWords_) word(n) = slot;
    block_ = words;
    reporter_ =
        std::make_unique<AudioCockpitReporter>(&owner_, data_->Words(block_), static_cast<uint32_t>(block_.size()));
    ReadinessReporter ready(true);
    EXPECT_TRUE(reporter_->IsReadyToStart(ready));
    reporter_->Start();
    return cockpit;
  }
  int32_t State(const char* name) const {
    const AudioEmitterEvent* e = PanelEvent(name);
    // -1 stands for an entry that does not exist, so an event that was not created cannot pass as
    // idle.
    return e != nullptr ? e->state : -1;
  }

  CockpitAudioComponent* cockpit_ = nullptr;
  CockpitOwner owner_;
  // Further words of the description: {word, slot}.
  std::vector<std::pair<uint32_t, uint32_t>> extraWords_;
  std::vector<uint32_t> block_;
  std::unique_ptr<AudioCockpitReporter> reporter_;
};

TEST_F(CockpitReporterTest, AlertsStartOnceStayForLevelOneAndAreHeldBackWhileSuppressed) {
  CockpitAudioComponent* cockpit = StartReporter();
  ASSERT_NE(cockpit, nullptr);
  fakes_->transition.suppressed = 1;
  cockpit->SetNavigationAlert(2);
  EXPECT_EQ(State("nav_a"), AudioEmitterEvent::kIdle);
  EXPECT_EQ(State("nav_b"), AudioEmitterEvent::kIdle);
  fakes_->transition.suppressed = 0;
  // The alert raised while suppressed was dropped, not held for later. The component sends a level
  // only when it changes, so asking for 2 again would send nothing; going through 0 makes the
  // second 2 a change, which now finds the suppression lifted.
  cockpit->SetNavigationAlert(0);
  cockpit->SetNavigationAlert(2);
  EXPECT_EQ(State("nav_a"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("nav_b"), AudioEmitterEvent::kStartRequested);
  cockpit->SetNavigationAlert(1);
  EXPECT_EQ(State("nav_a"), AudioEmitterEvent::kStartRequested) << "both keep playing";
  EXPECT_EQ(State("nav_b"), AudioEmitterEvent::kStartRequested);
  cockpit->SetNavigationAlert(0);
  EXPECT_EQ(State("nav_a"), AudioEmitterEvent::kStopRequested);
  EXPECT_EQ(State("nav_b"), AudioEmitterEvent::kStopRequested);
  EXPECT_EQ(PanelEvent("nav_a")->flags, 0x4u) << "a non-zero flag word keeps the base name";
  cockpit->SetMissileAlert(2);
  EXPECT_EQ(State("missile"), AudioEmitterEvent::kStartRequested);
}

TEST_F(CockpitReporterTest, TheScanGroupFollowsTheScanRecord) {
  CockpitAudioComponent* cockpit = StartReporter();
  ASSERT_NE(cockpit, nullptr);
  // Looked up by name once and kept as a pointer, since the entry stays until the reporter stops;
  // its value is read again after the frames.
  const AudioEmitterRtpc* scanA = nullptr;
  for (uint32_t id = 0; id < 16; ++id) {
    const AudioEmitterRtpc* r = fakes_->emitters.panel->FindRtpc(id);
    if (r != nullptr && std::strcmp(r->name.Text(), "scan_a") == 0) scanA = r;
  }
  ASSERT_NE(scanA, nullptr);
  // A result before the result loop plays starts nothing.
  cockpit->SetScanResult(true);
  Frame();
  // The answer events depend on the result loop being on, so this result is swallowed.
  EXPECT_EQ(State("yes"), AudioEmitterEvent::kIdle);
  cockpit->SetScanByte(true);
  cockpit->SetScanVectorA(oVector4(0.4f, 0, 0, 0));
  cockpit->SetScanFlag(true);
  Frame();
  EXPECT_EQ(State("scan_loop"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("result"), AudioEmitterEvent::kStartRequested);
  // The vector's first component is scaled by 100: 0.4 becomes 40.
  EXPECT_FLOAT_EQ(scanA->value, 40.0f);
  // This time the loop is on, so the negative result plays its own event. The earlier positive one
  // was not kept, and its event stays idle.
  cockpit->SetScanResult(false);
  Frame();
  EXPECT_EQ(State("no"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("yes"), AudioEmitterEvent::kIdle);
  EXPECT_EQ(State("result"), AudioEmitterEvent::kStopRequested) << "a result clears the scan flag";
}

TEST_F(CockpitReporterTest, OnlyTheFirstDriveNoticeOfARecordPlays) {
  CockpitAudioComponent* cockpit = StartReporter();
  ASSERT_NE(cockpit, nullptr);
  // Both notices fall into one frame and so into one record. The refusal wins over the
  // cancellation, while the lights are a separate choice and play beside it.
  cockpit->NotifyDriveDenied(false);
  cockpit->NotifyDriveChargeCancelled();
  fakes_->control.headlightsOn = true;
  Frame();
  EXPECT_EQ(State("denied"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("cancelled"), AudioEmitterEvent::kIdle);
  EXPECT_EQ(State("lights_on"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("lights_off"), AudioEmitterEvent::kIdle);
}

TEST_F(CockpitReporterTest, ThePreFlightCheckPlaysWhileActiveAndTheStopLetsEverythingGo) {
  CockpitAudioComponent* cockpit = StartReporter();
  ASSERT_NE(cockpit, nullptr);
  cockpit->BeginPreFlightCheck();
  cockpit->SetPreFlightCheckFlags(true, true);
  Frame();
  EXPECT_EQ(State("check_1"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("check_2"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("check_3"), AudioEmitterEvent::kStartRequested);
  cockpit->EndPreFlightCheck();
  Frame();
  EXPECT_EQ(State("check_1"), AudioEmitterEvent::kStopRequested);
  EXPECT_EQ(State("check_2"), AudioEmitterEvent::kStopRequested);

  // Stop has to destroy the entries and also leave the channels: the refusal raised afterwards
  // must neither start nor create an event.
  reporter_->Stop();
  EXPECT_FALSE(reporter_->Started());
  EXPECT_EQ(PanelEvent("check_1"), nullptr);
  EXPECT_EQ(PanelEvent("nav_a"), nullptr);
  cockpit->NotifyDriveDenied(false);
  Frame();
  EXPECT_EQ(PanelEvent("denied"), nullptr);
}

TEST_F(CockpitReporterTest, TheFlightStatePicksTheLoopsAndTheInterdictionGroup) {
  struct Case {
    int32_t state;
    uint32_t loopsA, loopsB;
    bool interdiction;
  };
  // State 1 takes the two loops of word 5 and the interdiction group, state 2 the one loop of word
  // 6, and state 0 none of them.
  const Case cases[] = {{1, 2, 0, true}, {2, 0, 1, false}, {0, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // Set before the reporter starts, because the state at the start decides which entries are
    // created.
    fakes_->state.state = c.state;
    // A loop group is a pair: the offset of a list and its count. Each item of the list is an
    // event name and an emitter name, so four names make two loops. Word 6 has the same form with
    // one.
    extraWords_ = {{5, Rec({Rec({T("hum_a"), T("Panel"), T("hum_b"), T("Panel")}), 2})},
                   {6, Rec({Rec({T("cruise_hum"), T("Panel")}), 1})},
                   {12, Rec({T("Panel"), T("tug"), T("own_balance"), T("other_balance")})}};
    ASSERT_NE(StartReporter(), nullptr);
    EXPECT_EQ(reporter_->LoopCount(false), c.loopsA);
    EXPECT_EQ(reporter_->LoopCount(true), c.loopsB);
    // hum_b is the second item, so it shows that the list is walked to its end.
    EXPECT_EQ(State("hum_b") == AudioEmitterEvent::kStartRequested, c.loopsA != 0);
    EXPECT_EQ(State("cruise_hum") == AudioEmitterEvent::kStartRequested, c.loopsB != 0);
    EXPECT_EQ(PanelEvent("tug") != nullptr, c.interdiction);
    // Stopped and destroyed before the next round, so that the next reporter begins on a panel
    // without old entries.
    reporter_->Stop();
    EXPECT_EQ(PanelEvent("hum_a"), nullptr);
    EXPECT_EQ(PanelEvent("tug"), nullptr);
    reporter_.reset();
  }
}

TEST_F(CockpitReporterTest, AnInterdictionPlaysItsLoopWithBothBalancesAndEndsOnce) {
  fakes_->state.state = 1;
  extraWords_ = {{12, Rec({T("Panel"), T("tug"), T("own_balance"), T("other_balance")})}};
  CockpitAudioComponent* cockpit = StartReporter();
  ASSERT_NE(cockpit, nullptr);
  Probe<const InterdictionRecord*> channel;
  ASSERT_TRUE(Attach(channel, 17));
  const auto rtpc = [this](const char* name) {
    for (uint32_t id = 0; id < 64; ++id) {
      const AudioEmitterRtpc* r = fakes_->emitters.panel->FindRtpc(id);
      if (r != nullptr && std::strcmp(r->name.Text(), name) == 0) return r->value;
    }
    // No balance in this test is negative, so -1 tells an RTPC that does not exist from a real
    // value.
    return -1.0f;
  };
  // The opponent: a live object whose own supercruise module gives its side.
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Interdictor"));
  EXPECT_TRUE(prototypes_.back()->AddComponent("OpponentCruise"));
  const GameObjectHandle opponent = Create(*prototypes_.back());
  if (GameObject* o = GameObject::FromHandle(opponent)) o->GoLive();
  // The opponent has to be live, since its balance is found by going from the handle to the
  // supercruise interface of the object itself.
  PassUntil([&opponent] { return opponent.IsLive(); });
  fakes_->cruise.opponent = opponent;
  fakes_->cruise.interdicted = true;
  fakes_->cruise.balance = 0.3f;
  fakes_->opponentCruise.balance = 0.6f;
  Frame();
  Frame();
  EXPECT_EQ(State("tug"), AudioEmitterEvent::kStartRequested);
  EXPECT_FLOAT_EQ(rtpc("own_balance"), 0.3f);
  EXPECT_FLOAT_EQ(rtpc("other_balance"), 0.6f);
  fakes_->cruise.interdicted = false;
  // This frame sends the closing record and the next one nothing, so with the two frames above the
  // channel gets three.
  Frame();
  Frame();
  ASSERT_EQ(channel.values.size(), 3u) << "every frame while it lasts, once when it ends";
  EXPECT_FALSE(channel.values[2].interdicted);
  EXPECT_EQ(State("tug"), AudioEmitterEvent::kStopRequested);
  // Both are brought back to 0 at the end, although the fakes still answer 0.3 and 0.6.
  EXPECT_FLOAT_EQ(rtpc("own_balance"), 0.0f);
  EXPECT_FLOAT_EQ(rtpc("other_balance"), 0.0f);
}

// The ship's lock-on sound: which listener it holds.
TEST_F(CockpitReporterTest, ANewTargetPlaysItsStandingOrKindAndTheScanFollowsItsRecord) {
  // The names stand in the group's own order: standings 0, 1, 3, 4, 2, then the kinds, the lost
  // target, the repeated report with its count, and the scan. A name's place is therefore not its
  // standing's number. The closing 0 is the flag word, and with it the events' flags contain 0x10.
  extraWords_ = {{4, Rec({T("standing_0"), T("standing_1"), T("standing_3"), T("standing_4"), T("standing_2"),
                          T("kind_1"), T("kind_2"), T("kind_3"), T("kind_4"), T("lost"), T("report"), T("report_count"),
                          T("scan_rising"), T("scan_1"), T("scan_2"), T("scan_3"), 0})}};
  CockpitAudioComponent* cockpit = StartReporter();
  ASSERT_NE(cockpit, nullptr);
  EXPECT_EQ(PanelEvent("standing_2")->flags, 0x18u) << "a zero flag word leaves the base name off";
  EXPECT_EQ(PanelEvent("scan_rising")->flags, 0x14u);
  struct Case {
    int32_t kind, standing;
    const char* started;
  };
  // Kind 0 plays the event of the standing. Another kind plays its own and ignores the standing:
  // kind 1 with standing 2 starts kind_1 and leaves standing_2 as it was.
  const Case cases[] = {
      {0, 2, "standing_2"}, {0, 0, "standing_0"}, {0, 3, "standing_3"}, {0, 4, "standing_4"},
      {1, 2, "kind_1"},     {3, 3, "kind_3"},     {4, 0, "kind_4"},
  };
  const char* all[] = {"standing_0", "standing_1", "standing_2", "standing_3", "standing_4",
                       "kind_1",     "kind_2",     "kind_3",     "kind_4"};
  // Each case starts its one event (none of them twice); the others keep
  // their states.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.started);
    // Started events stay started, as nothing settles them, so the states are noted before each
    // raise and the other events compared with them.
    std::vector<int32_t> before;
    for (const char* name : all) before.push_back(State(name));
    TargetRecord record;
    record.newTarget = true;
    record.targetKind = c.kind;
    record.standing = c.standing;
    // Raised on the channel by hand, without a frame, so the record is exactly this one and the
    // component's own targeting has no part in it. The cast gives the argument the const pointer
    // type that the channel's subscribers take.
    cockpit->Channel(7).Raise(static_cast<const TargetRecord*>(&record));
    for (size_t i = 0; i < std::size(all); ++i) {
      const bool started = std::strcmp(all[i], c.started) == 0;
      EXPECT_EQ(State(all[i]), started ? AudioEmitterEvent::kStartRequested : before[i]) << all[i];
      if (started) {
        // Had the event been started before, the check above would prove nothing, so each case
        // needs one that is still idle.
        EXPECT_EQ(before[i], AudioEmitterEvent::kIdle) << all[i];
      }
    }
  }
  // The scan: the rising loop while the record says so; the states and a
  // lost target are single events.
  TargetRecord scan;
  scan.scanRising = true;
  scan.scanState2 = true;
  cockpit->Channel(7).Raise(static_cast<const TargetRecord*>(&scan));
  EXPECT_EQ(State("scan_rising"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("scan_2"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("scan_1"), AudioEmitterEvent::kIdle);
  EXPECT_EQ(State("lost"), AudioEmitterEvent::kIdle);
  TargetRecord lost;
  lost.targetLost = true;
  cockpit->Channel(7).Raise(static_cast<const TargetRecord*>(&lost));
  // The record of a lost target leaves scanRising false, which is what ends the loop.
  EXPECT_EQ(State("scan_rising"), AudioEmitterEvent::kStopRequested);
  EXPECT_EQ(State("lost"), AudioEmitterEvent::kStartRequested);

  // A repeated report: the count on its RTPC, the event each time.
  const AudioEmitterRtpc* count = nullptr;
  for (uint32_t id = 0; id < 16; ++id) {
    const AudioEmitterRtpc* r = fakes_->emitters.panel->FindRtpc(id);
    if (r != nullptr && std::strcmp(r->name.Text(), "report_count") == 0) count = r;
  }
  ASSERT_NE(count, nullptr);
  cockpit->ReportObject(handle_);
  cockpit->ReportObject(handle_);
  // The first report sent 0 and the second 1; the RTPC holds the latest.
  EXPECT_FLOAT_EQ(count->value, 1.0f);
  EXPECT_EQ(State("report"), AudioEmitterEvent::kStartRequested);

  reporter_->Stop();
  EXPECT_EQ(PanelEvent("standing_2"), nullptr);
  EXPECT_EQ(PanelEvent("scan_rising"), nullptr);
}

TEST_F(CockpitReporterTest, TheSensorRecordPlaysRisingCountersAndTheRangeStepsPlayTheirLoop) {
  // In this group the name of counter d stands before that of counter c, while the record runs
  // from countA to countD; the steps below would catch a reader that took them in plain order.
  extraWords_ = {
      {7, Rec({T("Radar"), T("shrunk"), T("range_loop"), T("step_up"), T("step_down"), T("counter_a"), T("counter_b"),
               T("counter_d"), T("counter_c"), T("sensor_a"), T("sensor_b"), T("looking")})}};
  CockpitAudioComponent* cockpit = StartReporter();
  ASSERT_NE(cockpit, nullptr);
  const auto rtpc = [this](const char* name) -> const AudioEmitterRtpc* {
    for (uint32_t id = 0; id < 32; ++id) {
      const AudioEmitterRtpc* r = fakes_->emitters.panel->FindRtpc(id);
      if (r != nullptr && std::strcmp(r->name.Text(), name) == 0) return r;
    }
    return nullptr;
  };
  const char* counters[] = {"counter_a", "counter_b", "counter_c", "counter_d"};
  struct Step {
    int32_t a, b, c, d;
    std::vector<const char*> started;
  };
  // Each counter against its own last value: a rise of several steps plays
  // once, a fall plays nothing.
  const Step steps[] = {
      {2, 0, 0, 0, {"counter_a"}},
      {2, 5, 0, 1, {"counter_b", "counter_d"}},
      {1, 4, 0, 1, {}},
      {1, 4, 3, 0, {"counter_c"}},
  };
  int index = 0;
  // First a goes from 0 to 2; then b goes from 0 to 5 and d from 0 to 1, one start each; then a
  // and b fall; then c goes from 0 to 3 while d falls.
  for (const Step& step : steps) {
    SCOPED_TRACE(index++);
    std::vector<int32_t> before;
    for (const char* name : counters) before.push_back(State(name));
    SensorRecord record;
    record.countA = step.a;
    record.countB = step.b;
    record.countC = step.c;
    record.countD = step.d;
    cockpit->Channel(9).Raise(static_cast<const SensorRecord*>(&record));
    // Every counter event starts at most once in the script.
    for (size_t i = 0; i < std::size(counters); ++i) {
      const bool expected = std::find_if(step.started.begin(), step.started.end(), [&](const char* s) {
                              return std::strcmp(s, counters[i]) == 0;
                            }) != step.started.end();
      EXPECT_EQ(State(counters[i]), expected ? AudioEmitterEvent::kStartRequested : before[i]) << counters[i];
    }
  }
  SensorRecord values;
  values.rangeShrunk = true;
  values.lookingAtRadar = true;
  // Value A is a fraction that is scaled by 100 and held at 100; value B goes through as it is, 42
  // in and 42 out.
  values.sensorValueA = oVector4(1.5f, 0, 0, 0);
  values.sensorValueB = oVector4(42.0f, 0, 0, 0);
  cockpit->Channel(9).Raise(static_cast<const SensorRecord*>(&values));
  EXPECT_EQ(State("shrunk"), AudioEmitterEvent::kStartRequested);
  ASSERT_NE(rtpc("sensor_a"), nullptr);
  EXPECT_FLOAT_EQ(rtpc("sensor_a")->value, 100.0f) << "150 held at 100";
  EXPECT_FLOAT_EQ(rtpc("sensor_b")->value, 42.0f);
  ASSERT_NE(rtpc("looking"), nullptr);
  EXPECT_EQ(rtpc("looking")->flags, AudioEmitterRtpc::kClamp | AudioEmitterRtpc::kSmoothed);
  EXPECT_FLOAT_EQ(rtpc("looking")->smoothing, 0.04f);
  EXPECT_FLOAT_EQ(rtpc("looking")->maximum, 1.0f);

  // A step starts the loop and the event of its own direction; the loop then runs until the
  // finished range change ends it.
  cockpit->StepRadarRangeDown();
  EXPECT_EQ(State("range_loop"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("step_down"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("step_up"), AudioEmitterEvent::kIdle);
  cockpit->NotifyRadarRangeChanged();
  EXPECT_EQ(State("range_loop"), AudioEmitterEvent::kStopRequested);
}

// Contacts listed before the reporter starts play nothing; the next new
// one plays its counter's event (through the component's frame).
TEST_F(CockpitReporterTest, TheCountersStartFromTheContactsListedWhenTheReporterStarts) {
  extraWords_ = {
      {7, Rec({T("Radar"), T("shrunk"), T("range_loop"), T("step_up"), T("step_down"), T("counter_a"), T("counter_b"),
               T("counter_d"), T("counter_c"), T("sensor_a"), T("sensor_b"), T("looking")})}};
  // Set before the reporter exists, so these counts are its starting point. If it counted from 0,
  // the first frame would play all four.
  fakes_->contacts.counts = {3, 2, 1, 1};
  ASSERT_NE(StartReporter(), nullptr);
  Frame();
  for (const char* name : {"counter_a", "counter_b", "counter_c", "counter_d"}) {
    EXPECT_EQ(State(name), AudioEmitterEvent::kIdle) << name;
  }
  // 3 to 4 and 1 to 2 are rises; the other two counts stay, and their events with them.
  fakes_->contacts.counts = {4, 2, 1, 2};
  Frame();
  EXPECT_EQ(State("counter_a"), AudioEmitterEvent::kStartRequested);
  EXPECT_EQ(State("counter_b"), AudioEmitterEvent::kIdle);
  EXPECT_EQ(State("counter_c"), AudioEmitterEvent::kIdle);
  EXPECT_EQ(State("counter_d"), AudioEmitterEvent::kStartRequested);
}

TEST_F(CockpitReporterTest, ThePilotGenderStateFollowsThePlayersOptions) {
  for (const bool female : {false, true}) {
    SCOPED_TRACE(female);
    // The state is sent when a reporter starts, so the option is set and the recorder cleared
    // before each start.
    fakes_->options.female = female;
    fakes_->audio.states.clear();
    ASSERT_NE(StartReporter(), nullptr);
    EXPECT_NE(std::find(fakes_->audio.states.begin(), fakes_->audio.states.end(),
                        std::string("PilotGender=") + (female ? "Female" : "Male")),
              fakes_->audio.states.end());
    reporter_->Stop();
    reporter_.reset();
  }
}

// Keeps the listener and counts the clears apart from it, because a second clear would not show on
// a pointer that is already null.
class ReporterLockOn final : public ILockOnAudio {
 public:
  void ReportLock(const GameObjectHandle&, const LockOnReport&) override {}
  void SetListener(ICockpitReporterListener* l) override { listener = l; }
  void ClearListener() override {
    listener = nullptr;
    ++cleared;
  }
  void ClearLock(const GameObjectHandle&) override {}
  void RemoveLock(const GameObjectHandle&) override {}
  ICockpitReporterListener* listener = nullptr;
  int cleared = 0;
};

TEST_F(CockpitReporterTest, TheLockOnListenerPlaysWordElevensSequenceWhileTheReporterRuns) {
  ReporterLockOn lockOn;
  // Registered before the reporter starts, since that is when the reporter sets its listener on
  // it.
  global_.Register(InterfaceIdFor<ILockOnAudio>(), static_cast<ILockOnAudio*>(&lockOn));
  extraWords_ = {{11, Rec({T("Panel"), T("lock_pulse"), T("lock_sequence"), T("lock_switch"), T("lock_progress")})}};
  ASSERT_NE(StartReporter(), nullptr);
  ASSERT_EQ(lockOn.listener, reporter_->LockOnListener());
  ICockpitReporterListener& tones = *lockOn.listener;
  const auto progress = [this] {
    for (uint32_t id = 0; id < 64; ++id) {
      const AudioEmitterRtpc* r = fakes_->emitters.panel->FindRtpc(id);
      if (r != nullptr && std::strcmp(r->name.Text(), "lock_progress") == 0) return r->value;
    }
    return -1.0f;
  };
  EXPECT_EQ(PanelEvent("lock_sequence")->flags, 0x14u);
  const GameObjectHandle first = handle_;
  // An empty handle is enough here: it only has to differ from the first.
  const GameObjectHandle second;

  tones.SetProgress(0.4f, false, false);
  EXPECT_FLOAT_EQ(progress(), 0.4f);
  tones.Pulse();
  EXPECT_EQ(State("lock_pulse"), AudioEmitterEvent::kStartRequested);
  // The sequence takes over from the pulse, so beginning it stops the one and starts the other.
  tones.BeginSequence(first, false);
  EXPECT_EQ(State("lock_pulse"), AudioEmitterEvent::kStopRequested);
  EXPECT_EQ(State("lock_sequence"), AudioEmitterEvent::kStartRequested);
  // A second begin without force while the sequence runs keeps the first
  // weapon, so a switch to it does nothing.
  tones.BeginSequence(second, false);
  tones.SwitchObject(first);
  EXPECT_EQ(State("lock_switch"), AudioEmitterEvent::kIdle);
  tones.SwitchObject(second);
  EXPECT_EQ(State("lock_switch"), AudioEmitterEvent::kStartRequested);
  // Full sets 1 once; an end at full progress keeps the sequence.
  tones.SetProgress(0.2f, true, false);
  // With the full flag the given 0.2 is ignored and the RTPC is set to 1; a second full at 0.7
  // leaves it there.
  EXPECT_FLOAT_EQ(progress(), 1.0f);
  tones.SetProgress(0.7f, true, false);
  EXPECT_FLOAT_EQ(progress(), 1.0f);
  tones.EndSequence();
  EXPECT_EQ(State("lock_sequence"), AudioEmitterEvent::kStartRequested);
  // Part way, the end stops the switch and sequence events.
  tones.SetProgress(0.5f, false, false);
  // Below full, so the same call that was ignored just before now takes effect.
  tones.EndSequence();
  EXPECT_EQ(State("lock_sequence"), AudioEmitterEvent::kStopRequested);
  EXPECT_EQ(State("lock_switch"), AudioEmitterEvent::kStopRequested);
  // Empty sets 0 only while nothing has pulsed (the stop clears the pulse);
  // a NaN value is left out.
  tones.SetProgress(0.0f, false, true);
  EXPECT_FLOAT_EQ(progress(), 0.5f);
  // StopAll also forgets the pulse. The NaN after it leaves 0.5 in place, and the empty call that
  // had no effect before now sets 0.
  tones.StopAll();
  tones.SetProgress(std::numeric_limits<float>::quiet_NaN(), false, false);
  EXPECT_FLOAT_EQ(progress(), 0.5f);
  tones.SetProgress(0.0f, false, true);
  EXPECT_FLOAT_EQ(progress(), 0.0f);

  reporter_->Stop();
  EXPECT_EQ(lockOn.listener, nullptr);
  EXPECT_EQ(lockOn.cleared, 1);
  EXPECT_EQ(PanelEvent("lock_sequence"), nullptr);
  reporter_.reset();
  EXPECT_EQ(lockOn.cleared, 1) << "a stopped reporter clears nothing more";
  // lockOn is a local of this test, so the registry must not keep its address past the end; the
  // reporter that used it is already gone.
  global_.Register(InterfaceIdFor<ILockOnAudio>(), nullptr);
}

// The breathing mask's cues through the audio service: the reporter's
// channels are those of a cockpit component of its own.
class ChannelOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IAudioService>()) return audio;
    if (id == InterfaceIdFor<IAudioEmitterManager>()) return static_cast<IAudioEmitterManager*>(emitters);
    // The channels are found by id on a component that is not part of a game object. cockpit has
    // to be set before a channel is looked up, as it is used without a test.
    for (uint32_t i = 0; i < CockpitAudioComponent::kChannelCount; ++i) {
      if (id == CockpitAudioComponent::ChannelId(i)) return cockpit->Channel(i).Marker();
    }
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  IAudioService* audio = nullptr;
  OneGaugeEmitter* emitters = nullptr;
  CockpitAudioComponent* cockpit = nullptr;
  ActivityDataSpan span;
};

class MaskCueTest : public audio_test::AudioServiceTest {
 protected:
  void SetUp() override {
    AudioServiceTest::SetUp();
    // The arena has to run before the data block is made, since its texts are stored there;
    // TearDown undoes both in reverse order.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    data_ = std::make_unique<ArenaDataBlock>();
    StartAndActivate();
    // Built without an owner or a description and not put through an object's start-up: the test
    // uses nothing but its channels and raises the records itself.
    cockpit_ = std::make_unique<CockpitAudioComponent>(nullptr, nullptr);
    owner_.audio = service_.get();
    owner_.emitters = &emitters_;
    owner_.cockpit = cockpit_.get();
    owner_.span = data_->Span();
  }
  void TearDown() override {
    cockpit_.reset();
    data_.reset();
    ResourceArena::Stop();
    AudioServiceTest::TearDown();
  }
  // The cues posted on the global object since the mark, in order.
  std::vector<std::string> Cues(const char* mark) const {
    AudioObject* global = service_->GetGlobalAudioObject();
    const uint64_t id = global->EngineId();
    // The object comes with a reference for the caller, so it is released as soon as its id is
    // read.
    global->Release();
    std::vector<std::string> out;
    for (const std::string& line : ssnd::log::LinesSince(mark)) {
      for (const char* name : {"mask_b", "mask_e", "mask_Lowered", "mask_Raised"}) {
        // A line counts if it begins with the event's hash and the global object's id. The space
        // after the id keeps id 1 from matching a line for id 12. Going through the log line by
        // line keeps the order in which the cues were posted.
        if (line.rfind(audio_test::Line("PostEvent", {audio_test::H(name), id}) + " ", 0) == 0) out.push_back(name);
      }
    }
    return out;
  }
  void Raise(const ShipSystemsRecord& record) {
    cockpit_->Channel(16).Raise(static_cast<const ShipSystemsRecord*>(&record));
  }

  std::unique_ptr<ArenaDataBlock> data_;
  OneGaugeEmitter emitters_;
  std::unique_ptr<CockpitAudioComponent> cockpit_;
  ChannelOwner owner_;
};

TEST_F(MaskCueTest, TheMaskCuesFollowLifeSupportOnTheGlobalObject) {
  const auto t = [this](const char* text) { return data_->Text(text); };
  const uint32_t group = ResourceArena::Get()->OffsetOf(
      data_->Words({t("Panel"), t("lights_on"), t("lights_off"), t("fire_group"), t("fuel_scoop"), t("mask"),
                    t("Panel"), t("charge"), t("denied"), t("cancelled")}));
  std::vector<uint32_t> words(16, 0);
  words[0] = AudioCockpitReporter::kClassKey;
  // Index 15 is word 14, the ship-systems group; the other words stay 0, so no other group is
  // described.
  words[15] = group;
  AudioCockpitReporter reporter(&owner_, data_->Words(words), static_cast<uint32_t>(words.size()));
  reporter.Start();

  struct Step {
    bool down, lost, back;
    std::vector<std::string> cues;
  };
  // lifeSupportDown drives the pair mask_b and mask_e, begin and end, and only a change of it
  // posts one. The lost and back flags add mask_Lowered and mask_Raised. The last step leaves the
  // cue begun, so that the stop after the loop has something to end.
  const Step steps[] = {
      {true, true, false, {"mask_b", "mask_Lowered"}},  // lost: the mask lowers and stays down
      {true, false, false, {}},                         // still down: the cue is not posted again
      {false, false, true, {"mask_e", "mask_Raised"}},  // back
      {false, false, false, {}},                        // no end without a begin
      {true, false, false, {"mask_b"}},                 // down again with the lowered cue held back
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(n);
    // Each step has its own mark, so Cues returns the lines of that step alone.
    const std::string mark = "step" + std::to_string(n++);
    ssnd::log::Mark(mark);
    ShipSystemsRecord record;
    record.lifeSupportDown = step.down;
    record.lifeSupportLost = step.lost;
    record.lifeSupportBack = step.back;
    Raise(record);
    EXPECT_EQ(Cues(mark.c_str()), step.cues);
  }
  ssnd::log::Mark("stop");
  reporter.Stop();
  EXPECT_EQ(Cues("stop"), (std::vector<std::string>{"mask_e"})) << "letting the cue go ends it";
}

}  // namespace
