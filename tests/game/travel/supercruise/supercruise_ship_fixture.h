// A small world for the supercruise component: a ship with the services
// supercruise asks (each answering what the test sets), its pilot's
// character, the services leaving supercruise works with, frame shift
// clouds and wakes, modules, and a linked star system (a star, a planet, a
// station and a ring) behind a recording star-system layer.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_module.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/location_marker.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/system_locations.h"
#include "game/travel/supercruise/nearby_body_list.h"
#include "game/travel/supercruise/proximity_warnings_component.h"
#include "game/travel/supercruise/supercruise_component.h"
#include "game/travel/supercruise/supercruise_component_types.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/travel/hyperspace/travel_fixture.h"

namespace supercruise_test {

// GetItemMaxSpeed answers this in x, with the other three components at zero.
constexpr float kMaxSpeed = 600000000.0f;

// The ship around the component: its item (with the drive record), place,
// controls, targets, drive, messages, locations, modules and the services
// supercruise asks, each answering what the test sets.
class Ship final : public ComponentBase,
                   public ISpaceShip,
                   public ILocation,
                   public IShipControl,
                   public IShipTargeting,
                   public IDriveProperties,
                   public IShipMessages,
                   public ISystemLocations,
                   public IModuleProvider,
                   public IInterdiction,
                   public ISupercruiseEvents,
                   public IFuelService,
                   public IStateMachineHost,
                   public IBoundImplementation {
 public:
  // The record ends right after the ten drive floats: 40 bytes past kFirstByte, counted in words
  // of 4 bytes.
  static constexpr uint32_t kWords = (SupercruiseDriveRecord::kFirstByte + 40) / 4;

  // Builds by hand the item data that the drive record is read from. The root table has 23 words,
  // and word 11 holds the arena offset of the record. The scope's entry points at the root, and
  // the item's definition refers to the scope. Both blocks are cleared first, so whatever is not
  // filled in below reads as zero.
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data), scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<uint32_t*>(arena->Allocate(4 * kWords));
    std::memset(root_, 0, 4 * 23);
    std::memset(record_, 0, 4 * kWords);
    // This is an offset from the arena's base and not a pointer, so the record has to come from
    // the same arena. recordWords at the same index gives its length in words.
    root_[11] = arena->OffsetOf(record_);
    entry_.recordWords[11] = kWords;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "StandInShipCruise";
    entry_.definition = ResourceRef(oStringA("StandInShipCruise:item"), scope_);
    // k0, k1, Vb, Vs, the supercruise parameter, the surface clearance, the
    // drop band 100 m .. 10 000 km, 1000 m/s and 30 degrees.
    const float drive[10] = {1.0f, 1.0f, 30000.0f, 100000.0f, 0.5f, 2000.0f, 100.0f, 1.0e7f, 1000.0f, 30.0f};
    // The ten floats fill the end of the record exactly. Another drive value needs a larger kWords
    // as well, or this copy runs past the block.
    std::memcpy(record_ + SupercruiseDriveRecord::kFirstByte / 4, drive, sizeof drive);
  }
  // Taken down from the top: first the item's reference, then the scope, then the two arena blocks
  // that the scope's entry leads to. Freeing the blocks earlier would leave the definition
  // pointing at memory that is gone.
  ~Ship() override {
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  // One method serves both directions, with clearing passed through to each call. A service added
  // to the base list must be added here too, or lookups by interface will not find it.
  // IBoundImplementation is left out on purpose: it is reached through the BoundInterface that
  // GetMachine fills.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipTargeting>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<ISystemLocations>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IInterdiction>(registry, this, clearing);
    RegisterInterface<ISupercruiseEvents>(registry, this, clearing);
    RegisterInterface<IFuelService>(registry, this, clearing);
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }

  // ISpaceShip.
  ItemHandle GetShipItem() const override { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }
  GameObjectHandle GetShipOwner() const override { return GameObjectHandle(); }
  // ILocation.
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  BodyFrameLocation GetLocation() const override { return place; }
  // IShipControl.
  bool IsFlownByLocalPlayer() const override { return localPilot; }
  // IShipTargeting.
  bool GetTarget(GameObjectHandle*) const override { return false; }
  bool GetNavigationTarget(GameObjectHandle* out) const override {
    // With no target set, the output is left untouched and only the return value tells.
    if (!navigation.IsSet()) return false;
    *out = navigation;
    return true;
  }
  // IDriveProperties.
  oVector4 GetItemMaxSpeed() const override { return oVector4(kMaxSpeed, 0.0f, 0.0f, 0.0f); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return currentSpeed; }
  float GetSpeedProportion() const override { return 0.0f; }
  float GetSignedSpeedProportion() const override { return 0.0f; }
  float GetDemandedSpeedProportion() const override { return 0.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  // Only the last call is kept. Both fields start at -1, so a test can tell that no factor was
  // ever set.
  void SetSpeedFactor(double factor, int32_t reason) override {
    speedFactor = factor;
    speedReason = reason;
  }
  void SetSupercruiseParameter(float value) override { parameter = value; }
  // IShipMessages.
  void Broadcast(int32_t channel, const oStringA& message) override {
    // Channel and text are joined by a space, so channel 2 with "Ready" is kept as "2 Ready".
    // Posts stay in the order they came.
    posts.push_back(std::to_string(channel) + " " + message.Text());
  }
  // ISystemLocations: the one selected record.
  bool IsKnownLocation(uint32_t id) const override { return selected != nullptr && id == selected->id; }
  // The selected record is also the only known one, so an id is found only while its record is
  // selected.
  const LocationRecord* GetLocation(uint32_t id) const override { return IsKnownLocation(id) ? selected : nullptr; }
  const LocationRecord* FindSystemLocation(uint64_t) const override { return nullptr; }
  const LocationRecord* FindByBody(const SystemBody*) const override { return nullptr; }
  bool IsInCurrentSystem(uint32_t id) const override { return IsKnownLocation(id); }
  // Selecting by id does nothing here; a test points selected at a record of its own, as
  // SelectStation does.
  void SelectLocation(uint32_t) override {}
  // Clearing the selection also makes the location unknown, because IsKnownLocation reads the same
  // pointer.
  void ClearSelection() override { selected = nullptr; }
  bool HasSelection() const override { return selected != nullptr; }
  const LocationRecord* GetSelectedLocation() const override { return selected; }
  // With nothing selected the answer is -1, so a record should not use an id that turns into -1 as
  // a signed number.
  int32_t GetSelectedId() const override { return selected != nullptr ? static_cast<int32_t>(selected->id) : -1; }
  int32_t GetCurrentId() const override { return -1; }
  void SetExternalLocations(const std::vector<ExternalLocation>&) override {}
  uint32_t AddLocation(uint64_t, const oMatrix44d&) override { return 0; }
  void RemoveLocation(uint32_t) override {}
  // The position is noted on every call, found or not, so a test can check where the component
  // looked. Only the body key decides the answer: a station on the right body is returned however
  // far away the position is.
  const LocationRecord* FindLocationAt(uint64_t bodyKey, const oVector3d& position) const override {
    lookedAt = position;
    return stationAt != nullptr && stationAt->bodyKey == bodyKey ? stationAt : nullptr;
  }
  // ISpaceShip's value and role.
  uint64_t GetShipValue() const override { return shipValue; }
  oStringA GetRoleText() const override { return oStringA(roleText.c_str()); }
  // IModuleProvider: "MainEngines" at 0, "FrameShiftDrive" at 1.
  int32_t GetModuleIndex(const char* name) const override {
    // An unknown name gives -1. The name must not be null, since a std::string is built from it.
    return std::string(name) == "MainEngines" ? 0 : (std::string(name) == "FrameShiftDrive" ? 1 : -1);
  }
  // This is the last valid index and not a count: two modules give 1.
  int32_t GetLastModuleIndex() const override { return 1; }
  // The mask keeps every index inside the array of two: 2 reads slot 0, and -1 reads slot 1.
  GameObjectHandle GetModuleHandle(int32_t index) const override { return modules[index & 1]; }
  // IInterdiction.
  bool IsInterdictionActive() const override { return interdicted; }
  bool IsInterdictor() const override { return interdictor; }
  // ISupercruiseEvents.
  void OnDropAtLocation(uint32_t id) override { droppedAt.push_back(id); }
  // IFuelService.
  void AddConsumer(IFuelConsumer* consumer) override { consumers.push_back(consumer); }
  // Removes every entry equal to the pointer, so a consumer added twice is gone after one call,
  // and one that was never added changes nothing. The list does not own the consumers.
  void RemoveConsumer(IFuelConsumer* consumer) override { std::erase(consumers, consumer); }
  // IStateMachineHost: the effects machine when the test gives it, every
  // state asked of it recorded.
  bool HasEntry(const char* name) const override { return hasEffects && std::string(name) == "CruiseShipEffects"; }
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    // The ship itself stands behind the machine, so a state asked of the bound interface arrives
    // at InvokeBound below. When the entry is missing, the output is not written.
    out.implementation = this;
    out.key = 0;
    return true;
  }
  // This and the other ways to set up or drive a machine refuse, which leaves GetMachine as the
  // only one that succeeds.
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool InvokeBound(int32_t, const char* text) override {
    // The key is ignored because there is only one machine. The texts are kept in call order,
    // repeats included.
    effectStates.push_back(text);
    return true;
  }
  const char* GetBoundName(int32_t) const override { return ""; }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }

  oVector4 velocity = oVector4::Zero();
  float currentSpeed = 0.0f;
  BodyFrameLocation place;
  const LocationRecord* selected = nullptr;
  const LocationRecord* stationAt = nullptr;  // what FindLocationAt answers on its body
  // Mutable because FindLocationAt is const but still has to note what it was asked.
  mutable oVector3d lookedAt{0.0, 0.0, 0.0};
  uint64_t shipValue = 0;
  std::string roleText;
  // Slot 0 is the main engines and slot 1 the frame shift drive, matching GetModuleIndex. MakeShip
  // fills both.
  GameObjectHandle modules[2];
  bool interdicted = false;
  bool interdictor = false;
  // Read at the component's start, so set before the ship is made.
  static inline bool localPilot = false;
  // Static, so the value outlives a single ship and even a single test; SetUp puts it back to
  // false.
  static inline bool hasEffects = false;
  std::vector<std::string> effectStates;
  GameObjectHandle navigation;
  // The factor and the reason are written together by SetSpeedFactor, and -1 in both means it has
  // not been called.
  double speedFactor = -1.0;
  int32_t speedReason = -1;
  float parameter = 0.0f;
  std::vector<std::string> posts;
  std::vector<uint32_t> droppedAt;
  std::vector<IFuelConsumer*> consumers;

 private:
  // Answers every lookup with the same entry, whatever name or type is asked for, so the item's
  // definition leads to the root table built in the constructor.
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  uint32_t* record_ = nullptr;
  ItemEntry entry_;
};

// A ship module whose state the test sets directly. The working flag and the health are
// independent: setting the health to 0 does not stop the module from working, so a test that needs
// a broken module has to set both.
class Module : public ComponentBase, public IModuleStatus, public IModuleHealth, public IModule {
 public:
  Module(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleStatus>(registry, this, clearing);
    RegisterInterface<IModuleHealth>(registry, this, clearing);
    RegisterInterface<IModule>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  // The drive values of its item, when `hasDrive`.
  bool GetDriveItemValues(DriveModuleItemValues* out) const override {
    // Without a drive the output is left as the caller had it, and false is the only sign.
    if (hasDrive) *out = drive;
    return hasDrive;
  }
  bool hasDrive = false;
  DriveModuleItemValues drive;
  bool IsWorking() const override { return working; }
  // Derived from the health and not stored: a health of 0.75 answers 0.25.
  float GetRepairNeeded() const override { return 1.0f - health; }
  // The sum is not capped, so a test sees the full amount that was added: 0.5 on top of 0.8 gives
  // 1.3. RepairFully sets exactly 1.
  void Repair(float amount) override { health += amount; }
  void RepairFully() override { health = 1.0f; }
  float GetHealth() const override { return health; }
  void SetHealth(float value) override { health = value; }
  bool working = true;
  float health = 1.0f;
};

// A module that emergency drops leave alone.
class ExemptModule final : public Module, public IModuleExemption {
 public:
  ExemptModule(GameObject* owner, const void* data) : Module(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The base call comes along so that this module still answers as a module; without it only the
    // exemption could be found. The exemption adds no method here, so being registered is all that
    // marks the module.
    Module::RegisterInterfaces(registry, clearing);
    RegisterInterface<IModuleExemption>(registry, this, clearing);
  }
};

// The pilot's character: what leaving supercruise tells it.
class Character final : public ComponentBase, public IPlayerCharacter {
 public:
  // Values that are set once go into fields of their own, while events, saves, the transition and
  // the exit distance also share one list of texts. That list lets a test check the order of the
  // calls as well as their content.
  Character(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  void SetExitVelocity(const oVector3d& v) override { velocity = v; }
  void SetExitSpin(const oVector3d& v) override { spin = v; }
  void SetExitShake(float value) override { shake = value; }
  void OnEvent(const char* name) override { calls.push_back(std::string("event ") + name); }
  // The reason becomes part of the text, so a save with reason 3 is kept as "save 3".
  void SaveShipState(int32_t reason) override { calls.push_back("save " + std::to_string(reason)); }
  void SetLastLocationId(int32_t id) override { lastLocationId = id; }
  void SetDropTarget(const GameObjectHandle& target) override { dropTarget = target; }
  GameObjectHandle GetLocationHandle() const override { return location; }
  void OfferDropTarget(const GameObjectHandle& wake) override { offered = wake; }
  void EnterTransition(const BodyFrameLocation& frame, uint64_t id, const float values[3], int32_t kind,
                       bool interdicted) override {
    // The frame and the id are kept whole in fields, because the text below leaves them out.
    entered = frame;
    enteredId = id;
    // The three values are folded into their sum, printed with six decimals. Values 1, 2 and 3
    // with kind 2 and an interdiction give "enter 6.000000 2 1". Two values that changed places
    // would give the same text.
    calls.push_back("enter " + std::to_string(values[0] + values[1] + values[2]) + " " + std::to_string(kind) + " " +
                    std::to_string(interdicted));
  }
  void SetEmergencyExit(bool value) override { emergencyExit = value; }
  void SetExitDistance(double distance, int32_t kind) override {
    exitDistance = distance;
    // Only the kind goes into the text; the distance has to be read from exitDistance.
    calls.push_back("distance " + std::to_string(kind));
  }

  // The -1 values mark vectors that were never set, so an exit that sets a velocity of zero can be
  // told from one that sets none.
  oVector3d velocity{-1.0, -1.0, -1.0};
  oVector3d spin{-1.0, -1.0, -1.0};
  float shake = -1.0f;
  // Starts at -2 because -1 is already what the ship answers for no location. A test can so tell
  // being told of no location from not being told at all.
  int32_t lastLocationId = -2;
  GameObjectHandle dropTarget, offered, location;
  BodyFrameLocation entered;
  uint64_t enteredId = 0;
  bool emergencyExit = false;
  double exitDistance = -1.0;
  std::vector<std::string> calls;
};

// What leaving supercruise works with, on the object above the ship: its
// transition, physics, hull, defences, damage record, sounds and the
// location manager.
class ExitServices final : public ComponentBase,
                           public IShipTransition,
                           public IShipPhysics,
                           public IHullIntegrity,
                           public IDefenceSystem,
                           public IDamageEvents,
                           public IFlightTransitionAudio,
                           public IShipAudio,
                           public IGlobalSoundEvents,
                           public ILocationManager {
 public:
  // Nine services share one component and one list of calls, so a test can check the order across
  // services, for example that the transition was cancelled before a location was prepared.
  // Methods with an empty body leave no trace in that list.
  ExitServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipTransition>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<IHullIntegrity>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<IDamageEvents>(registry, this, clearing);
    RegisterInterface<IFlightTransitionAudio>(registry, this, clearing);
    RegisterInterface<IShipAudio>(registry, this, clearing);
    RegisterInterface<IGlobalSoundEvents>(registry, this, clearing);
    RegisterInterface<ILocationManager>(registry, this, clearing);
  }
  // IShipTransition.
  void CancelPending() override { calls.push_back("cancel pending"); }
  // MakeShip sets this to the object with the Placement component, so a test can read there where
  // the ship's transition was put.
  GameObjectHandle GetTransitionObject() const override { return transitionObject; }
  void StartExit() override { calls.push_back("start exit"); }
  // IShipPhysics.
  float GetMass() const override { return 1.0f; }
  // The speed lies along +z, the direction a ship from MakeShip faces.
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, speed, 0.0f); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  // IHullIntegrity, IDefenceSystem.
  float GetIntegrity() const override { return integrity; }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  // Only recorded: integrity keeps its value, so a test can compare the damage with the integrity
  // the hull had before.
  void SetDamageFraction(float fraction) override { hullDamage = fraction; }
  void AddHeat(float amount, int32_t source) override {
    // The amount is printed with six decimals, so a heat of 0.5 from source 2 reads "heat 0.500000
    // 2". Expected texts have to use the same form.
    calls.push_back("heat " + std::to_string(amount) + " " + std::to_string(source));
  }
  // IDamageEvents.
  void Report(const GameObjectHandle&, float amount, const char* reason) override {
    // The object named in the report is not kept, only the amount and the reason.
    calls.push_back("damage " + std::to_string(amount) + " " + reason);
  }
  // IFlightTransitionAudio, IShipAudio.
  void EmergencyStop() override { calls.push_back("emergency stop"); }
  void SetTransition(int32_t transition) override { calls.push_back("transition " + std::to_string(transition)); }
  void OnCargoSpawned(const GameObjectHandle&) override {}
  // The flag is printed as a number: "cruise exit 1" for an emergency and "cruise exit 0"
  // otherwise.
  void OnSupercruiseExit(bool emergency) override { calls.push_back("cruise exit " + std::to_string(emergency)); }
  // IGlobalSoundEvents.
  void PostGlobalEvent(const char* event) override { calls.push_back(std::string("sound ") + event); }
  // ILocationManager.
  void PrepareLocation(uint32_t slot, const char* name, bool, ILocationPreparedListener* const*, uint32_t,
                       uint32_t) override {
    // Only the slot and the name are kept. The listeners are never called, so nothing that waits
    // for a prepared location is told by this service.
    calls.push_back("prepare " + std::to_string(slot) + " " + name);
  }
  void ClearLocation(uint32_t) override {}
  void StartLocation(uint32_t slot) override { calls.push_back("start " + std::to_string(slot)); }
  // No location ever becomes ready here, so code that polls for it goes on waiting.
  bool IsLocationReady(uint32_t, const char*, oStringA*) override { return false; }
  void GotoLocation(uint32_t, bool, GameObjectHandle*) override {}
  void CancelTransition() override { calls.push_back("cancel transition"); }
  void AddDelay(LocationDelay*, uint32_t, const char*) override {}
  // Writes an empty handle over whatever the caller passed in, unlike GetNearestLocation, which
  // leaves its output alone.
  void GetLocation(GameObjectHandle* out, uint32_t) const override { *out = GameObjectHandle(); }
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }

  GameObjectHandle transitionObject;
  float speed = 0.0f;
  float integrity = 1.0f;
  // Starts at -1, outside the range of a fraction, so that a damage of 0 can be told from no call
  // at all.
  float hullDamage = -1.0f;
  std::vector<std::string> calls;
};

// The player's current location: its marker and what clearing it kept.
class Marker final : public ComponentBase, public ILocationMarker {
 public:
  // Not part of what MakeShip builds. A test that needs a current location makes this object
  // itself and hands it to the character's location handle.
  Marker(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationMarker>(registry, this, clearing);
  }
  bool GetMarker() const override { return marker; }
  void ClearMarker(bool value) override {
    // The marker is dropped whatever the argument says. The argument is only noted, so the length
    // of the list also tells how often the marker was cleared.
    marker = false;
    cleared.push_back(value);
  }
  bool marker = false;
  std::vector<bool> cleared;
};

// Where an object was placed.
class Placement final : public ComponentBase, public ILocationPlacement {
 public:
  Placement(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationPlacement>(registry, this, clearing);
  }
  // The last placement wins; earlier ones are not kept.
  void SetPlacement(const BodyFrameLocation& location) override { placed = location; }
  BodyFrameLocation placed;
};

// A wake a leaving ship leaves: what it was given.
class Wake final : public ComponentBase, public IHyperspaceWake {
 public:
  // Wakes are spawned by the code under test, so no test holds a handle to them. Each one enters
  // itself in a shared list, and the test finds it there.
  Wake(GameObject* owner, const void* data) : ComponentBase(owner, data) { Made().push_back(this); }
  // A wake takes itself out when it is destroyed, which keeps the list free of dangling pointers
  // and stops wakes of one test from showing up in the next.
  ~Wake() override { std::erase(Made(), this); }
  // The wakes alive, in the order they were made.
  static std::vector<Wake*>& Made() {
    // The list is shared by all tests of the process and does not own the wakes. A pointer taken
    // from it is good only until that wake's object is destroyed.
    static std::vector<Wake*> made;
    return made;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHyperspaceWake>(registry, this, clearing);
  }
  uint64_t GetId() const override { return 0; }
  BodyFrameLocation GetLocation() const override { return location; }
  void SetShipRecord(const oStringA& item, const oStringA& roleName) override {
    // Both texts are copied into strings of the wake's own, so they do not depend on the caller's.
    shipItem = item.Text();
    role = roleName.Text();
  }
  void SetShipValue(uint64_t v) override { value = v; }
  void SetLocation(const BodyFrameLocation& l) override { location = l; }
  void SetSecondFlag(bool v) override { second = v; }
  void SetFirstFlag(bool v) override { first = v; }
  // The start value differs from an empty text on purpose: a wake may be given an empty role, and
  // that must not look like never having been given one.
  std::string shipItem = "(none)", role = "(none)";
  uint64_t value = 0;
  BodyFrameLocation location;
  bool first = false, second = false;
};

// A frame shift cloud with its place and the wake it leads to.
class Cloud final : public ComponentBase,
                    public IHyperspaceCloud,
                    public ILocation,
                    public IHyperspaceWake,
                    public ILocationPlacement {
 public:
  // The cloud plays its own wake. IHyperspaceWake is therefore not registered with the other
  // interfaces and is handed out by GetWake instead.
  Cloud(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHyperspaceCloud>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ILocationPlacement>(registry, this, clearing);
  }
  void SetLinkedHandle(const GameObjectHandle& handle) override { linked = handle; }
  // Writes the same field that GetLocation reads, so a cloud that has been placed reports its new
  // position at once.
  void SetPlacement(const BodyFrameLocation& location) override { place = location; }
  bool IsHidden() const override { return hidden; }
  // The cast is needed because this method is const while the wake it returns is not.
  IHyperspaceWake* GetWake() const override { return const_cast<Cloud*>(this); }
  GameObjectHandle GetLinkedHandle() const override { return linked; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // One override answers for both bases that declare it, so the cloud and the wake it leads to are
  // always at the same place.
  BodyFrameLocation GetLocation() const override { return place; }
  uint64_t GetId() const override { return id; }
  // The 64-bit value of a ship is passed as two 32-bit words, copied in the order the test stored
  // them. The answer is always true, even when both are 0.
  bool GetShipValue(uint32_t out[2]) const override {
    out[0] = value[0];
    out[1] = value[1];
    return true;
  }

  bool hidden = false;
  BodyFrameLocation place;
  uint64_t id = 0;
  uint32_t value[2] = {0, 0};
  GameObjectHandle linked;
};

// Stands in for the main flow of the game. It is a plain object and not a component; the fixture
// owns it and registers it as a global service in SetUp.
class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsInGameState() const override { return inGame; }
  // Events are only recorded, in order; posting one does not change inGame.
  void PostFlowEvent(const char* name) override { events.push_back(name); }
  bool inGame = true;
  std::vector<std::string> events;
};

class SupercruiseComponentTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The flags are static and would carry over from an earlier test. A test that needs one sets
    // it after this point and before MakeShip.
    Ship::hasEffects = Ship::localPilot = false;
    // The bodies are made parent first, since the planet needs the star, and the station and ring
    // need the planet. The fixture keeps plain pointers to them, which are good only as long as
    // system_ lives.
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    star_->radius = 7.0e8f;
    star_->name = "Sol";
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    planet_->radius = 6.0e6;
    planet_->name = "Earth";
    station_ = body_factory::MakeStation(nullptr, planet_, system_.get());
    ring_ = body_factory::MakeRing(kBodyRing, nullptr, planet_, system_.get(), 1e7, 2e7, 1e3, Orbit());
    // Linking comes after the last body is made. The two checks then stop the test early if the
    // system is not ready or the planet has no address, because Place and SelectStation build on
    // that address.
    system_->Link();
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
    ASSERT_NE(planet_->Address().Value(), 0u);
    // The services registered here are members of the fixture, passed by address, so they must
    // stay in place as long as anything can look them up.
    kilnstar_.system = system_.get();
    global_.Register(InterfaceIdFor<IKilnstar>(), &kilnstar_);
    global_.Register(InterfaceIdFor<IMainGameFlow>(), &flow_);
    // The cast makes sure that the address registered is that of the interface part, which need
    // not be the start of the whole object.
    global_.Register(InterfaceIdFor<IGraphicsManager>(), static_cast<IGraphicsManager*>(&graphics_));
    // The objects leaving supercruise makes.
    for (const auto& [name, component] : {std::pair{"FSDCloud_SuperToNormal", "Cloud"}, {"HyperspaceWake", "Wake"}}) {
      auto prototype = std::make_unique<ObjectPrototype>(name);
      const uint8_t data = 0;
      EXPECT_TRUE(prototype->AddComponent(component, &data, 1));
      spawnable_.prototypes.push_back(std::move(prototype));
    }
    // The factory finds its prototypes through spawnable_ and is itself registered as the spawner,
    // so objects made while leaving supercruise come out as the Cloud and Wake classes above.
    factory_->SetSource(&spawnable_);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
  }
  void TearDown() override {
    // These handles are let go while the object world still stands; the base class takes it down
    // afterwards.
    ship_ = GameObjectHandle();
    servicesObject_ = transitObject_ = pilot_ = GameObjectHandle();
    handles_.clear();
    ObjectWorld::TearDown();
  }

  // Makes an object with one component and returns only when it is live. GoLive merely starts
  // that, so the world is run until the handle reports it; a test can then query interfaces
  // straight away. The prototype and a copy of the handle are kept in the fixture, the latter
  // until TearDown.
  GameObjectHandle Make(const char* name, const char* component, const GameObjectHandle& parent = GameObjectHandle()) {
    const uint8_t data = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent(component, &data, 1));
    GameObjectHandle handle = Create(*prototypes_.back(), parent);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    handles_.push_back(handle);
    return handle;
  }
  template <class I>
  static I* Get(const GameObjectHandle& handle) {
    return static_cast<I*>(GameObject::FromHandle(handle)->QueryInterface(InterfaceIdFor<I>()));
  }
  // A player's ship in supercruise at the planet's centre + position,
  // facing +z, under the object of the services leaving supercruise works
  // with; the component's data window (index 2) is 3 s unless the data are
  // given. Without a player the ship is computer-controlled (owned).
  void MakeShip(const oVector3d& position = {0.0, 0.0, 0.0}, bool player = true,
                const supercruise::SupercruiseData* values = nullptr) {
    // Only the values array is handed over, as raw bytes. Given data replace the defaults
    // entirely, so a test that passes its own has to set the window at index 2 itself.
    supercruise::SupercruiseData defaults;
    defaults.values[2] = 3.0f;
    std::vector<uint8_t> data(sizeof defaults.values);
    std::memcpy(data.data(), (values != nullptr ? values : &defaults)->values, data.size());
    engine_ = Make("MainEngines", "Module");
    fsd_ = Make("FrameShiftDrive", "Module");
    servicesObject_ = Make("ExitServices", "ExitServices");
    transitObject_ = Make("Transit", "Placement");
    // Set before the ship exists, so that the service can already answer with the transit object
    // when the component first asks.
    services()->transitionObject = transitObject_;
    ship_ = Make("Ship", "Ship", servicesObject_);
    ship()->modules[0] = engine_;
    ship()->modules[1] = fsd_;
    ship()->place = Place(position);
    // Without a player no pilot object is made either, so pilot_ stays empty and character() must
    // not be used.
    ship()->owned = !player;
    if (player) {
      pilot_ = Make("Pilot", "Character");
      ship()->pilot = pilot_;
    }
    // The component comes with the ship's supercruise state, on an object
    // under the ship (its services are the ship's).
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Cruise"));
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(SupercruiseComponent::kClassKey, data.data(),
                                                      static_cast<uint32_t>(data.size())));
    cruiseObject_ = Create(*prototypes_.back(), ship_);
    GameObject::FromHandle(cruiseObject_)->GoLive();
    PassUntil([&] { return cruiseObject_.IsLive(); });
    handles_.push_back(cruiseObject_);
    // Goes from the interface to the concrete class, so that tests can also call what ISupercruise
    // does not offer.
    cruise_ = static_cast<SupercruiseComponent*>(Get<ISupercruise>(cruiseObject_));
    // A failed assertion leaves only this method and not the test that called it, so later lines
    // of the test would still run with cruise_ null.
    ASSERT_NE(cruise_, nullptr);
  }
  // The position is relative to the planet's centre, in metres, and the fourth component is always
  // 0.
  BodyFrameLocation Place(const oVector3d& position) const {
    BodyFrameLocation location;
    location.bodyAddress = planet_->Address().Value();
    location.position[0] = position.x;
    location.position[1] = position.y;
    location.position[2] = position.z;
    location.position[3] = 0.0;
    return location;
  }
  // A station record 1000 km ahead of the ship (its frame in the planet's).
  void SelectStation(double ahead = 1.0e6) {
    // There is a single record, and the ship points at it. A second call therefore rewrites the
    // selected record in place. The ship must exist already.
    record_.id = 12005;
    record_.kind = 5;
    record_.bodyKey = planet_->Address().Value();
    record_.frame = oMatrix44d::Identity();
    // The distance counts from the planet's centre and not from the ship. With the default of
    // 1,000,000 m, a ship at the centre has 1000 km to go, but one placed at z = 400,000 only 600
    // km.
    record_.frame.rows[3][2] = ahead;
    record_.captureRadius = 5000.0;
    ship()->selected = &record_;
  }
  // The cast back to the concrete class holds because ship_ was made with the Ship component; the
  // two accessors below rely on the same rule for their own handles.
  Ship* ship() const { return static_cast<Ship*>(Get<ISpaceShip>(ship_)); }
  ExitServices* services() const { return static_cast<ExitServices*>(Get<IShipTransition>(servicesObject_)); }
  Character* character() const { return static_cast<Character*>(Get<IPlayerCharacter>(pilot_)); }
  // A place on a body of the system.
  static BodyFrameLocation On(const SystemBody* body, const oVector3d& position) {
    // The same as Place, but for any body of the linked system, such as the ring or the station.
    BodyFrameLocation location;
    location.bodyAddress = body->Address().Value();
    location.position[0] = position.x;
    location.position[1] = position.y;
    location.position[2] = position.z;
    location.position[3] = 0.0;
    return location;
  }
  // Runs one frame update of dt seconds for every subscriber of the hub. The default of 0.25 has
  // an exact binary form, so twelve frames add up to exactly the 3 s of the default window, with
  // no rounding to blur a check at its edge.
  void Frame(float dt = 0.25f) { gFrameUpdateHub.Run(&dt); }
  // Only sets the flag on the ship. No frame is run here, so a test calls Frame afterwards to let
  // the component act on it.
  void RequestDrop() { ship()->exitRequest = true; }

  // Registered under its real name and key, since MakeShip adds it by key.
  ComponentType<SupercruiseComponent> cruiseType_{SupercruiseComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                  SupercruiseComponent::kClassKey};
  // The name given to each type is the one that Make and the prototypes in SetUp use, so renaming
  // one here means changing it there too.
  ComponentType<Ship> shipType_{"Ship", 2};
  ComponentType<Module> moduleType_{"Module", 4};
  ComponentType<Cloud> cloudType_{"Cloud", 4};
  ComponentType<ExemptModule> exemptType_{"ExemptModule", 4};
  ComponentType<Character> characterType_{"Character", 4};
  ComponentType<ExitServices> servicesType_{"ExitServices", 4};
  ComponentType<Placement> placementType_{"Placement", 4};
  ComponentType<Marker> markerType_{"Marker", 4};
  ComponentType<Wake> wakeType_{"Wake", 4};
  struct Spawnable final : IPrototypeSource {
    const ObjectPrototype* FindPrototype(const oStringA& name) override {
      // The first prototype with the name wins, and an unknown name gives null. The pointer
      // returned still belongs to the list.
      for (const auto& prototype : prototypes) {
        if (prototype->Name() == name) return prototype.get();
      }
      return nullptr;
    }
    std::vector<std::unique_ptr<ObjectPrototype>> prototypes;
  } spawnable_;
  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
  StationBody* station_ = nullptr;
  RingBody* ring_ = nullptr;
  travel_test::RecordingKilnstar kilnstar_;
  Flow flow_;
  graphics_test::NullGraphicsManager graphics_;
  // The ship's selected pointer leads here after SelectStation, so a test can adjust the record
  // and the ship sees the change without a new call.
  LocationRecord record_;
  GameObjectHandle ship_, engine_, fsd_, cruiseObject_, servicesObject_, transitObject_, pilot_;
  // A plain pointer into the object behind cruiseObject_; it is valid only while that object
  // exists.
  SupercruiseComponent* cruise_ = nullptr;
  std::vector<GameObjectHandle> handles_;
};

}  // namespace supercruise_test
