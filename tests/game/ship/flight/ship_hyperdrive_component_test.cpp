// The frame shift drive component on a ship object: the pilot's
// supercruise request in the control block leads through the charge to
// the departure and the flow's "PrepareForCruiseIntro"; a ship that is
// not moving where it points waits at full charge; a switched-off drive
// is refused with its text; a request in supercruise becomes the drop
// request; a ship without a usable drive does nothing; and peers read
// received values that are out of range safely. The visible side: the
// arrival a pilot's record asks for, the effect object of the local
// player's ship, the jump-effects machine and its parameters, the
// departure's heat, wear and commander calls, and the clouds a peer shows.
#include "game/ship/flight/ship_hyperdrive_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/net/transport.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/commander/ship_record.h"
#include "game/interfaces/cockpit_audio_events.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/hosted_location.h"
#include "game/interfaces/hyperspace_cloud.h"
#include "game/interfaces/hyperspace_wake.h"
#include "game/interfaces/location_flow.h"
#include "game/interfaces/navigation_targets.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/preflight_check.h"
#include "game/interfaces/prop_value.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_information.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "src/core/text/symbol.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace {

// How the next ship is made: whether it is the supercruise form (it
// answers ISupercruise) and whether it flies itself as the local player,
// with the travel flags of its pilot's record.
struct PartsSetup {
  // Decides whether ISupercruise is registered at all; whether the ship is in supercruise at the
  // moment is the separate FakeShipParts::cruising, which starts false.
  bool cruiseForm = false;
  bool selfPiloted = false;  // the local player flies it (a pilot is made)
  bool jumpExit = false;
  bool entry = false;
  bool secondCooldown = false;
  GameObjectHandle pilot;
};
// FakeShipParts and FakePilot copy this when they are constructed, so a test sets it before
// MakeShip; a later change reaches the next ship and leaves the ones already made as they are.
// MakeShip itself fills in the pilot handle.
PartsSetup gSetup;

// The pilot's record beside its travel flags: its location object, the
// wake it left at its last departure and the wake it followed here; and
// the ship's place.
struct RecordSetup {
  GameObjectHandle location;
  GameObjectHandle previousWake;
  GameObjectHandle arrival;
  BodyFrameLocation place;
};
// Copied by the same two constructors: the parts take the place, the pilot takes the whole record.
// It holds object handles, so TearDown empties it before the world goes.
RecordSetup gRecord;

// The ship's other parts as the drive reads them: its module rack with
// the drive slot (the drive module is the ship itself), its place and
// motion, its speed, its cockpit messages and its supercruise state; its
// jump-effects machine and named parameters, its heat and wear, the ship
// interface with a cockpit camera node, the cockpit's audio cues, and the
// pilot's record when the ship flies itself.
class FakeShipParts final : public ComponentBase,
                            public IModuleProvider,
                            public ILocation,
                            public IDriveProperties,
                            public ICockpitMessages,
                            public IModulePower,
                            public ISupercruise,
                            public IStateMachineHost,
                            private IBoundImplementation,
                            public ShipHeatControl,
                            public IDefenceSystem,
                            public ISpaceShip,
                            public ICockpitAudioEvents,
                            public INavigationTargets {
 public:
  static constexpr const char* kClassName = "ShipTestDriveParts";
  FakeShipParts(GameObject* owner, const void* data)
      : ComponentBase(owner, data), place(gRecord.place), setup(gSetup) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    RegisterInterface<IModulePower>(registry, this, clearing);
    // Tests the copy, not gSetup, so registering and clearing make the same choice even after
    // gSetup has been changed for the next ship.
    if (setup.cruiseForm) RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
    // The table is a member registered in its own right, so the values written through the
    // interface are the ones the tests read from parts_->params.
    RegisterInterface<IGenericParams>(registry, &params, clearing);
    RegisterInterface<ShipHeatControl>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ICockpitAudioEvents>(registry, this, clearing);
    RegisterInterface<INavigationTargets>(registry, this, clearing);
  }
  // INavigationTargets: one entry, selected or not, and the direction a
  // jump to it leaves in.
  const NavigationEntry* GetSelectedEntry() const override { return selected ? &entry : nullptr; }
  int32_t GetSelectedIndex() const override { return selected ? 3 : -1; }
  // Ignores the entry and succeeds for any of them: the direction is whatever the test put in
  // jumpDirection, independent of the entry's addresses.
  bool GetJumpDirection(const NavigationEntry&, float out[3]) const override {
    for (int i = 0; i < 3; ++i) out[i] = jumpDirection[i];
    return true;
  }
  // The pilot is known before the drive is attached.
  void OnAttached() override {
    // For a self-piloted ship the same handle goes to the ship control as its pilot and to the
    // neighbour's player service as the local character; the two agreeing is what the checks for
    // the local player rest on. A ship without a pilot in its setup returns here, and a test may
    // still name one later.
    if (!setup.pilot.IsSet()) return;
    if (auto* control = LookupInterface<IShipControl>()) control->pilot = setup.pilot;
    for (ComponentBase* base : GameObject::FromHandle(GetOwnerHandle())->Components()) {
      if (auto* neighbour = dynamic_cast<ship_test::Neighbour*>(base)) neighbour->localCharacter = setup.pilot;
    }
  }
  // IStateMachineHost: the one machine "JumpEffects", whose requested
  // states are kept in order.
  bool HasEntry(const char* name) const override { return std::string(name) == "JumpEffects"; }
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (std::string(name) != "JumpEffects") return false;
    // The component names itself as the machine's implementation, so the states the drive requests
    // come back to InvokeBound below. Key 0 is handed out, but none of the bound calls looks at
    // it, since there is one machine.
    out.implementation = this;
    out.key = 0;
    return true;
  }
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
  // Appends without comparing with the last state, so the length of states counts the pushes and
  // gives away a state that is requested again without a change.
  bool InvokeBound(int32_t, const char* text) override {
    states.push_back(text);
    return true;
  }
  // The last state pushed counts as the current one; before the first push the name is empty, not
  // null.
  const char* GetBoundName(int32_t) const override { return states.empty() ? "" : states.back().c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
  // Heat and wear.
  void AddHeat(float amount, const char* source) override {
    // The source is overwritten while the amounts are summed, so after a charge heat holds the
    // total over its frames and heatSource the name given last.
    heatSource = source;
    heat += amount;
  }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void AddWear(float amount, int32_t kind) override {
    // std::to_string prints a float with six decimals, so kind 0 with an amount of 0 is kept as "0
    // 0.000000".
    wear.push_back(std::to_string(kind) + " " + std::to_string(amount));
  }
  // ISpaceShip: the cockpit is the ship itself.
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  uint32_t GetCockpitCameraNode() const override { return cameraNode; }
  GameObjectHandle GetCockpitObject() const override { return GetOwnerHandle(); }
  oStringA GetShipType() const override { return oStringA("TestShip"); }
  // ICockpitAudioEvents.
  void OnJumpChargeStarted() override { cues.push_back("started"); }
  void OnJumpDenied(bool deployables) override { cues.push_back(deployables ? "denied deployables" : "denied"); }
  void OnJumpChargeCancelled() override { cues.push_back("cancelled"); }

  // IModuleProvider.
  GameObjectHandle ModuleInSlotByName(const char* name) const override {
    // The slot answers with the ship, so questions about the drive module's power come back to
    // IsFunctional and IsEnabled here. The ship object holds no drive item, which leaves HasDrive
    // false until a test calls UseDriveForTest.
    return std::string(name) == "FrameShiftDrive" ? GetOwnerHandle() : GameObjectHandle();
  }
  // ILocation: at the origin, pointing along z.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // Only the translation follows position; the axes stay those of the identity, so this
    // transform keeps its nose along z whatever a test does to place.orientation.
    out->translation = position;
  }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  BodyFrameLocation GetLocation() const override { return place; }
  // IDriveProperties.
  oVector4 GetItemMaxSpeed() const override { return oVector4::Zero(); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return 0.0f; }
  // Not derived from velocity: a test sets the two apart to make the alignment and the speed
  // condition fail one at a time.
  float GetSpeedProportion() const override { return speedProportion; }
  float GetSignedSpeedProportion() const override { return speedProportion; }
  float GetDemandedSpeedProportion() const override { return 0.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  // ICockpitMessages.
  void ShowMessage(int32_t kind, const oStringA& text) override {
    messages.push_back(std::to_string(kind) + " " + text.Text());
  }
  // IModulePower.
  bool IsFunctional() const override { return true; }
  bool IsEnabled() const override { return enabled; }
  // ISupercruise.
  bool IsSupercruising() const override { return cruising; }

  // The defaults meet the departure conditions: 100 along z is straight off the nose, and a speed
  // proportion of 1 lies above the threshold of 0.5 in the settings. A test spoils one of them to
  // see the drive wait.
  oVector4 velocity = oVector4(0.0f, 0.0f, 100.0f);
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  BodyFrameLocation place;  // unset: no body to escape
  float speedProportion = 1.0f;
  bool enabled = true;
  bool cruising = false;
  std::vector<std::string> messages;
  PartsSetup setup;
  GenericParamTable params;
  std::vector<std::string> states;
  std::string heatSource;
  float heat = 0.0f;
  std::vector<std::string> wear;
  uint32_t cameraNode = 1;
  std::vector<std::string> cues;
  bool selected = false;
  // GetSelectedEntry hands out a pointer to this member, so a test can fill in its addresses after
  // the ship has been made; selected decides whether it is handed out at all.
  NavigationEntry entry;
  // Along the nose, so a jump is aligned unless a test turns it away.
  float jumpDirection[3] = {0.0f, 0.0f, 1.0f};
};

// The local player's character: the pilot's record with its travel flags
// and its pre-flight stage.
class FakePilot final : public ComponentBase, public IPlayerCharacter, public IPreflightCheck {
 public:
  static constexpr const char* kClassName = "ShipTestDrivePilot";
  FakePilot(GameObject* owner, const void* data) : ComponentBase(owner, data), setup(gSetup), pilotRecord(gRecord) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<IPreflightCheck>(registry, this, clearing);
  }
  // IPreflightCheck: only the stage.
  bool IsStartComplete() const override { return stage >= kStartComplete; }
  bool HasPreflightObject() const override { return false; }
  GameObjectHandle GetPreflightObject() const override { return GameObjectHandle(); }
  void StartPreflight() override {}
  void FinishPreflight(bool) override {}
  int32_t GetStage() const override { return stage; }
  void SetStage(int32_t to) override { stage = to; }
  // Unlike SetStage it can move the stage up but not back, so raising a pilot who is further along
  // changes nothing.
  void RaiseStage(int32_t to) override { stage = std::max(stage, to); }
  bool IsJumpExit() const override { return setup.jumpExit; }
  bool GetEntryFlag() const override { return setup.entry; }
  bool GetSecondCooldownFlag() const override { return setup.secondCooldown; }
  // This call and the others that append to record share one list, which lets a test compare their
  // order as well as their arguments.
  void OnEvent(const char* name) override { record.push_back(std::string("event ") + name); }
  void SaveShipState(int32_t reason) override { record.push_back("capture " + std::to_string(reason)); }
  void SetLastLocationId(int32_t id) override { record.push_back("navigation " + std::to_string(id)); }
  void SetSavedLocation(const BodyFrameLocation&, uint64_t, const oStringA&, bool inSupercruise, bool hyperspaceArrival,
                        bool entry, bool last) override {
    // The four flags become digits in the order of the parameters: "saved 1000" is a place in
    // supercruise with the hyperspace arrival, entry and last flags off.
    record.push_back(std::string("saved ") + (inSupercruise ? "1" : "0") + (hyperspaceArrival ? "1" : "0") +
                     (entry ? "1" : "0") + (last ? "1" : "0"));
  }
  void SetOwnWake(const GameObjectHandle& wake) override { ownWake = wake; }
  // Answers with the wake of the record, not with the one given to SetOwnWake, which is kept apart
  // in ownWake. A test can thus check both: what the drive does to the old wake and what it
  // reports as the new one.
  GameObjectHandle GetOwnWake() const override { return pilotRecord.previousWake; }
  GameObjectHandle GetLocationHandle() const override { return pilotRecord.location; }
  GameObjectHandle GetArrivalObject() const override {
    return arrivalCleared ? GameObjectHandle() : pilotRecord.arrival;
  }
  // Setting an unset handle makes GetArrivalObject answer with nothing from then on, as if the
  // record had been cleared; pilotRecord.arrival itself stays untouched.
  void SetArrivalObject(const GameObjectHandle& object) override { arrivalCleared = !object.IsSet(); }
  void SendStateValue(int32_t value) override { record.push_back("state " + std::to_string(value)); }
  void SendStateReset() override { record.push_back("reset"); }

  PartsSetup setup;
  RecordSetup pilotRecord;
  // Below the 100 that a pilot has after a departure's second frame, so the raise can be seen.
  int32_t stage = 10;
  std::vector<std::string> record;
  GameObjectHandle ownWake;
  bool arrivalCleared = false;
};

// The commander's location object with its two sessions.
class FakeLocation final : public ComponentBase, public IHostedLocation {
 public:
  static constexpr const char* kClassName = "ShipTestDriveLocation";
  FakeLocation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHostedLocation>(registry, this, clearing);
  }
  void SetLocation(const GameObjectHandle&, const BodyFrameLocation&, uint32_t, uint32_t, bool, bool,
                   const std::vector<uint32_t>&) override {}
  oVector3d GetPosition() const override { return oVector3d(); }
  oVector4 GetRadius() const override { return oVector4::Zero(); }
  bool IsOpen() const override { return true; }
  void Close(bool) override {}
  void Open() override {}
  bool HasLocalAuthority() const override { return true; }
  oStringA Describe() const override { return oStringA(); }
  SessionHandle GetPrimarySession() const override { return primary; }
  // The next sessions equal the current ones, so the location does not appear to be moving between
  // two sessions. Both stay unset until a test assigns primary and secondary.
  SessionHandle GetNextPrimarySession() const override { return primary; }
  SessionHandle GetSecondarySession() const override { return secondary; }
  SessionHandle GetNextSecondarySession() const override { return secondary; }
  oNet2::MachineHandle GetAuthorityMachine() const override { return oNet2::MachineHandle(); }
  std::shared_ptr<IslandClaim> GetIsland() const override { return nullptr; }
  void SetPlayer(const GameObjectHandle&) override {}
  GameObjectHandle GetPlayer() const override { return GameObjectHandle(); }
  GameObjectHandle GetAnchor() const override { return GameObjectHandle(); }

  SessionHandle primary;
  SessionHandle secondary;
};

// The ship a followed wake's record makes again: what the drive asks of it
// and where it is placed.
class RecordingFollowedShip final : public ComponentBase,
                                    public IFrameShiftDrive,
                                    public IShipInformation,
                                    public IChatter,
                                    public ILocationControl {
 public:
  static constexpr const char* kClassName = "ShipTestDriveFollowedShip";
  RecordingFollowedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
    RegisterInterface<IShipInformation>(registry, this, clearing);
    RegisterInterface<IChatter>(registry, this, clearing);
    RegisterInterface<ILocationControl>(registry, this, clearing);
    // Registered under the table class itself, where FakeShipParts offers its table as
    // IGenericParams.
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  // IFrameShiftDrive.
  void SetSetupFlag(uint32_t) override {}
  // Counted rather than flagged, so that starting the arrival twice would show.
  void BeginHyperspaceArrival() override { ++arrivals; }
  // IShipInformation.
  uint64_t GetBaseValue() const override { return 0; }
  uint64_t GetTotalValue() const override { return 0; }
  void SetBaseValue(uint64_t) override {}
  uint64_t GetSecondValue() const override { return 0; }
  void SetSecondValue(uint64_t) override {}
  int32_t GetCount() const override { return 0; }
  void SetCount(int32_t) override {}
  bool IsBelowThreshold() const override { return false; }
  void SetFlag(bool) override {}
  bool HasActiveHardpoint() override { return false; }
  bool GetRecreatedFlag() const override { return recreated; }
  void SetRecreatedFlag(bool flag) override { recreated = flag; }
  // IChatter.
  void SetChatterName(const oStringA&) override {}
  void QueueSay(const char* category, const GameObjectHandle& target) override {
    // The list keeps each category that was said, while saidTo keeps the last target.
    said.push_back(category);
    saidTo = target;
  }
  // ILocationControl: only the placing is kept.
  void MakeFORAnchor() override {}
  // The handle passed along is ignored; the test measures the kept location against the player's
  // own place.
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation& location) override { placed = location; }
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44&) override {}
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }

  int arrivals = 0;
  bool recreated = false;
  std::vector<std::string> said;
  GameObjectHandle saidTo;
  BodyFrameLocation placed;
  GenericParamTable params;
};

// A drive cloud and a wake that keep what the drive tells them.
class RecordingCloud final : public ComponentBase, public IHyperspaceCloud {
 public:
  static constexpr const char* kClassName = "ShipTestDriveCloud";
  RecordingCloud(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHyperspaceCloud>(registry, this, clearing);
  }
  bool IsHidden() const override { return false; }
  GameObjectHandle GetLinkedHandle() const override { return linked; }
  void SetLinkedHandle(const GameObjectHandle& handle) override { linked = handle; }
  // Keeps the first lane alone, so a tint is compared as one number; a value of -1 means that it
  // has not been set.
  void SetCloudTint(const oVector4& tint) override { cloudTint = tint.x(); }
  void SetTrailTint(const oVector4& tint) override { trailTint = tint.x(); }
  void AddDeparture(const oMatrix44&) override { ++departures; }

  GameObjectHandle linked;
  float cloudTint = -1.0f;
  float trailTint = -1.0f;
  int departures = 0;
};

// An effect object's prop, told which object to follow.
class RecordingPropMirror final : public ComponentBase, public IPropMirror {
 public:
  static constexpr const char* kClassName = "ShipTestDrivePropMirror";
  RecordingPropMirror(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPropMirror>(registry, this, clearing);
  }
  void SetLinkedObject(const GameObjectHandle& object) override { linked = object; }

  GameObjectHandle linked;
};

class RecordingWake final : public ComponentBase, public IHyperspaceWake {
 public:
  static constexpr const char* kClassName = "ShipTestDriveWake";
  RecordingWake(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHyperspaceWake>(registry, this, clearing);
  }
  uint64_t GetId() const override { return id; }
  void SetId(uint64_t to) override { id = to; }
  BodyFrameLocation GetLocation() const override { return location; }
  void SetLocation(const BodyFrameLocation& to) override { location = to; }
  void SetShipName(const oStringA& name) override { shipName = name.Text(); }
  std::shared_ptr<const ShipRecord> GetShipDescription() const override { return description; }
  bool GetFirstFlag() const override { return interdicted; }
  bool GetSecondFlag() const override { return fromBehind; }

  // 0 stands for a wake that was not told a session: the test without a location object expects it
  // unchanged.
  uint64_t id = 0;
  BodyFrameLocation location;
  std::string shipName;
  // Null unless a test puts a record here; without one the drive has no ship to make again.
  std::shared_ptr<const ShipRecord> description;
  bool interdicted = false;
  bool fromBehind = false;
};

// The objects the drive spawns by name: empty prototypes, counted; the
// departure cloud and the wake carry recorders once the types exist.
class NamedPrototypes final : public IPrototypeSource {
 public:
  // Kept out of the constructor because the fixture declares prototypes_ ahead of its
  // ComponentType members: when the prototypes are built, the recorder types are not there yet.
  // SetUp runs after all members exist and calls it then.
  void AddRecorders() {
    for (const auto& p : prototypes_) {
      if (p->Name() == oStringA("FSDCloud_NormalToHyper")) p->AddComponent(oStringA(RecordingCloud::kClassName));
      if (p->Name() == oStringA("HyperspaceWake")) p->AddComponent(oStringA(RecordingWake::kClassName));
      if (p->Name() == oStringA("FollowedHull")) p->AddComponent(oStringA(RecordingFollowedShip::kClassName));
      if (p->Name() == oStringA("SupercruiseIntroEffect")) {
        p->AddComponent(oStringA(RecordingPropMirror::kClassName));
      }
    }
  }
  NamedPrototypes() {
    // A name missing from this list cannot be spawned and leaves no entry in spawned either, so an
    // object that the drive starts to use has to be added here.
    for (const char* name : {"SupercruiseIntroEffect", "SupercruiseOutroEffect", "HyperspaceIntroEffect",
                             "HyperspaceOutroEffect", "HyperspaceArriveCloud", "FSDCloud_NormalToSuper",
                             "FSDCloud_NormalToHyper", "FSDCloud_SuperToHyper", "HyperspaceWake", "FollowedHull"}) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    }
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const auto& p : prototypes_) {
      if (p->Name() == name) {
        // Recorded at the lookup, in the order of the requests, so spawned lists what was asked
        // for; that an object was really made is checked through the drive's handles.
        spawned.push_back(name.Text());
        return p.get();
      }
    }
    return nullptr;
  }
  std::vector<std::string> spawned;

 private:
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
};

// The star system service over one system of the test's bodies, each
// with an exclusion radius of 1000 m.
class SystemBodies final : public KilnstarStub {
 public:
  // The address is ignored: whichever system is asked for, the same one answers.
  StarSystemRef FindStarSystem(SystemAddress) override { return StarSystemRef(&system); }
  SystemBodyRef FindBody(BodyAddress address) override {
    const StarSystem::BodyMap& bodies = system.Bodies();
    // Walks the map and compares each body's own address, skipping empty nodes; an address that
    // matches no body yields an empty reference.
    for (const StarSystem::BodyMap::Node* node = bodies.First(); node != nullptr; node = bodies.Next(node)) {
      if (node->value != nullptr && node->value->Address() == address) return SystemBodyRef(node->value, false);
    }
    return SystemBodyRef();
  }
  // The same for a star and a planet, so with the factor of 1.5 that the escape test sets, the
  // distance to escape is 1500 m.
  double ApproachRadius(const SystemBody&) override { return 1000.0; }
  StarSystem system{nullptr, SystemRequestRef(), 0};
};

// The game flow and the location flow.
class RecordingFlow final : public IMainGameFlow, public ILocationFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsInGameState() const override { return inGame; }
  void PostFlowEvent(const char* name) override { events.push_back(name); }
  // A vector comes in and its first lane is kept, to be compared with the announcement value of
  // the settings (0.75).
  void SetTransitionParameter(const oVector4& value) override { parameter = value.x(); }
  // The location is dropped and the name kept, which is enough to tell a supercruise intro from a
  // hyperspace jump.
  void PrepareLocation(const BodyFrameLocation&, const char* name) override { prepared.push_back(name); }
  void CancelPreparedLocation() override { ++cancelled; }

  bool inGame = true;
  std::vector<std::string> events;
  std::vector<std::string> prepared;
  float parameter = 0.0f;
  int cancelled = 0;
};

class ShipHyperdrive : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    // The base comes first, since the registry and the factory used below belong to it.
    ShipWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the named parameters
    // The flow object has two bases, and each cast picks the one that belongs to the id it is
    // registered under. TearDown replaces the three entries with null again.
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    global_.Register(InterfaceIdFor<ILocationFlow>(), static_cast<ILocationFlow*>(&flow_));
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    factory_->SetSource(&prototypes_);
    prototypes_.AddRecorders();
    // These globals outlive a test, so what the last one left is wiped before a ship can copy it.
    gSetup = PartsSetup();
    gRecord = RecordSetup();
    // The record is a plain array of floats read by index; entries not set here are 0. A test
    // changes an entry before MakeShip, which passes the array to the prototype.
    settings_[3] = 10.0f;   // cooldown
    settings_[4] = 20.0f;   // the second cooldown
    settings_[5] = 2.0f;    // supercruise charge time
    settings_[8] = 0.5f;    // speed threshold
    settings_[9] = 5.0f;    // alignment cone
    settings_[11] = 0.75f;  // announcement value
  }
  // The handles have to be collected before ShipWorld::TearDown, because that kills the ships and
  // with them the drives these pointers lead to. Added to objects_, the spawned objects are killed
  // too; left out, they would still count while the base waits for the object count to reach 0.
  void TearDown() override {
    // The objects the drives spawned go with the ships.
    for (ShipHyperdriveComponent* drive : drives_) {
      for (const GameObjectHandle& h : {drive->JumpEffectsObject(), drive->ArrivalCloud(), drive->FsdCloud(),
                                        drive->GetOwnWake(), drive->RecreatedShip()}) {
        if (h.IsSet()) objects_.push_back(h);
      }
    }
    gRecord = RecordSetup();
    ShipWorld::TearDown();  // the factory goes with the world
    oSymbolTable::ReleaseGlobal();
    // flow_ is a member of the fixture, so its pointers must leave the registry before the fixture
    // is destroyed.
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(nullptr));
    global_.Register(InterfaceIdFor<ILocationFlow>(), static_cast<ILocationFlow*>(nullptr));
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(nullptr));
  }
  GameObjectHandle MakeShip() {
    // Taken out first, so that a ship without a pilot does not inherit the handle of an earlier
    // one.
    gSetup.pilot = GameObjectHandle();
    pilot_ = nullptr;
    if (gSetup.selfPiloted) {
      ObjectPrototype& character = NewPrototype("Pilot");
      EXPECT_TRUE(character.AddComponent(oStringA(FakePilot::kClassName)));
      // The pilot has to exist before the ship: FakeShipParts copies gSetup.pilot when the ship's
      // components are constructed.
      gSetup.pilot = MakeLive(character);
      pilot_ = ComponentOf<FakePilot>(gSetup.pilot);
    }
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(FakeShipParts::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(ship_test::Neighbour::kClassName), &player_, sizeof player_));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    // Added last, behind the parts, the player service and the ship control, which the drive works
    // with on the same object.
    EXPECT_TRUE(prototype.AddComponentByKey(ShipHyperdriveComponent::kClassKey, settings_, sizeof settings_));
    GameObjectHandle ship = MakeLive(prototype);
    // The pointers move on to the new ship. Earlier ships stay until TearDown, which is why
    // drives_ remembers their drives too, and why some tests clear the lists of flow_ or
    // prototypes_ between two ships.
    drive_ = ComponentOf<ShipHyperdriveComponent>(ship);
    drives_.push_back(drive_);
    parts_ = ComponentOf<FakeShipParts>(ship);
    control_ = ship.GetInterface<IShipControl>();
    return ship;
  }
  static fsd::FrameShiftDriveData Drive() {
    fsd::FrameShiftDriveData d;
    // The 15 s that the hyperspace tests count their frames against; a supercruise charge takes
    // its 2 s from the settings instead. Handed to UseDriveForTest, this data makes the drive
    // usable without an item in the slot.
    d.hyperspaceChargeTime = 15.0f;
    d.optimalMass = 90.0f;
    d.fuelMultiplier = 0.012f;
    d.fuelPower = 2.0f;
    d.maxFuelPerJump = 4.0f;
    return d;
  }
  void Seconds(float seconds) {
    const float dt = 0.125f;
    // One frame is 0.125 s, which a float holds exactly, so sums over frames stay exact and many
    // tests can compare with EXPECT_EQ. A time is rounded up to whole frames: 2.625 runs 21, while
    // 0.2 would run 2. The small margin keeps a rounding error in seconds from adding a frame.
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) gFrameUpdateHub.Run(&dt);
  }

  float settings_[16] = {};
  const ship_test::NeighbourData player_{false, true, false};  // the local player service
  RecordingFlow flow_;
  NamedPrototypes prototypes_;
  ShipHyperdriveComponent* drive_ = nullptr;
  std::vector<ShipHyperdriveComponent*> drives_;
  FakeShipParts* parts_ = nullptr;
  FakePilot* pilot_ = nullptr;
  IShipControl* control_ = nullptr;
  // Members of the fixture, so the types are still there when TearDown kills the objects built
  // from them and go only afterwards.
  ComponentType<FakeShipParts> partsType_{FakeShipParts::kClassName, 4};
  ComponentType<FakePilot> pilotType_{FakePilot::kClassName, 4};
  ComponentType<RecordingCloud> cloudType_{RecordingCloud::kClassName, 8};
  ComponentType<RecordingWake> wakeType_{RecordingWake::kClassName, 8};
  ComponentType<FakeLocation> locationType_{FakeLocation::kClassName, 4};
  ComponentType<RecordingFollowedShip> followedType_{RecordingFollowedShip::kClassName, 4};
  ComponentType<RecordingPropMirror> mirrorType_{RecordingPropMirror::kClassName, 8};
};

// The timeline in frames of 0.125 s: one frame takes the request, 16 fill the 2 s charge and
// depart, and 41 more cover the 5 s departure, by the end of which the flow event has been posted.
TEST_F(ShipHyperdrive, ASupercruiseRequestChargesDepartsAndPostsTheCruiseIntro) {
  GameObjectHandle ship = MakeShip();
  ASSERT_NE(drive_, nullptr);
  ASSERT_NE(control_, nullptr);
  drive_->UseDriveForTest(Drive());
  IFrameShiftDrive* drive = ship.GetInterface<IFrameShiftDrive>();
  ASSERT_EQ(drive, drive_);

  control_->supercruiseRequested = true;
  Seconds(0.125f);
  EXPECT_FALSE(control_->supercruiseRequested);  // a request lives one frame
  EXPECT_EQ(drive->GetJumpKind(), fsd::kNormalToSupercruise);
  EXPECT_TRUE(drive->IsBusy());
  EXPECT_EQ(drive->GetChargeDuration(), 2.0f);
  // The location is prepared as soon as the charge starts, well before the departure; a cancelled
  // charge therefore has to give it up again.
  EXPECT_EQ(flow_.prepared, (std::vector<std::string>{"CruiseIntroLocation"}));
  Seconds(1.0f);
  // Eight frames are 1 s of 2, and the request's own frame adds nothing to the charge; otherwise
  // this would read 0.5625.
  EXPECT_EQ(drive->GetChargeFraction(), 0.5f);
  EXPECT_TRUE(drive->IsShownChargingOrLater());
  Seconds(1.0f);
  ASSERT_TRUE(drive->IsDeparting());
  EXPECT_TRUE(control_->hyperspaceDeparting);
  EXPECT_TRUE(drive->IsJumping());
  Seconds(5.125f);
  EXPECT_EQ(flow_.events, (std::vector<std::string>{"PrepareForCruiseIntro"}));
  EXPECT_EQ(flow_.parameter, 0.75f);
  EXPECT_TRUE(parts_->messages.empty());
  // Without a tank the ship has no fuel and no range.
  EXPECT_EQ(drive->GetFuelLevel(), 0.0f);
  EXPECT_EQ(drive->GetMaxJumpFuel(), 0.0f);
}

// A full charge is not lost while a condition fails: the drive keeps testing velocity and speed
// and departs once both pass, without a new request.
TEST_F(ShipHyperdrive, AFullChargeWaitsUntilTheShipFliesWhereItPoints) {
  MakeShip();
  drive_->UseDriveForTest(Drive());
  // Moving at 10 degrees off the nose, with a cone of 5.
  parts_->velocity = oVector4(0.1736482f, 0.0f, 0.9848078f) * 100.0f;
  control_->supercruiseRequested = true;
  // 24 frames: one for the request, 16 for the charge, and 7 in which the full charge waits.
  Seconds(3.0f);
  EXPECT_FALSE(drive_->IsDeparting());
  EXPECT_EQ(drive_->GetChargeFailure(), fsd::kVelocityNotAligned);
  EXPECT_FALSE(drive_->IsVelocityAligned());
  // Standing still counts as moving along x: still waiting.
  parts_->velocity = oVector4::Zero();
  Seconds(0.5f);
  EXPECT_EQ(drive_->GetChargeFailure(), fsd::kVelocityNotAligned);
  // Too slow.
  parts_->velocity = oVector4(0.0f, 0.0f, 50.0f);
  // The velocity now lies along the nose, so the speed is the one condition left to fail.
  parts_->speedProportion = 0.25f;
  Seconds(0.5f);
  EXPECT_EQ(drive_->GetChargeFailure(), fsd::kSpeedNotMet);
  EXPECT_FALSE(drive_->EvaluateSpeedCondition());
  // Reaching the threshold is enough: 0.5 against 0.5 passes, and one frame later the ship
  // departs.
  parts_->speedProportion = 0.5f;
  Seconds(0.125f);
  EXPECT_TRUE(drive_->IsDeparting());
}

TEST_F(ShipHyperdrive, ASwitchedOffDriveIsRefusedAndARequestInSupercruiseAsksForTheDrop) {
  // The supercruise form starts an arrival of 2.5 s when it goes live; 21 frames run it out before
  // the requests are tried.
  gSetup.cruiseForm = true;
  MakeShip();
  drive_->UseDriveForTest(Drive());
  Seconds(2.625f);  // the supercruise form's intro
  // The drive asks the module in its slot, which is the ship itself, so this switches the drive
  // off.
  parts_->enabled = false;
  control_->supercruiseRequested = true;
  Seconds(0.125f);
  // The leading 1 is the message kind. The refusal comes before the charge starts, so no location
  // has been prepared that would have to be cancelled.
  EXPECT_EQ(parts_->messages, (std::vector<std::string>{"1 $INFO_frameshift_denied_disabled;"}));
  EXPECT_FALSE(drive_->IsBusy());
  EXPECT_TRUE(flow_.prepared.empty());

  parts_->enabled = true;
  // With the ship in supercruise the same request means leaving it: it is passed on as
  // exitRequest, and neither a charge nor a prepared location follows.
  parts_->cruising = true;
  control_->supercruiseRequested = true;
  Seconds(0.125f);
  EXPECT_TRUE(control_->exitRequest);
  EXPECT_FALSE(drive_->IsBusy());
  EXPECT_TRUE(flow_.prepared.empty());
}

TEST_F(ShipHyperdrive, AShipWithoutAUsableDriveDoesNothing) {
  MakeShip();
  ASSERT_FALSE(drive_->HasDrive());  // the rack's slot holds no item
  control_->supercruiseRequested = true;
  Seconds(0.25f);
  // With a usable drive one frame clears the request, as the first test shows; here it survives
  // two.
  EXPECT_TRUE(control_->supercruiseRequested);  // not even read
  EXPECT_FALSE(drive_->IsBusy());
  // Fuel and range can be asked for at any time, so they have to answer 0 when there is no drive
  // data to compute them from.
  EXPECT_EQ(drive_->FuelForDistance(10.0f), 0.0f);
  EXPECT_EQ(drive_->GetMaxRange(), 0.0f);
  EXPECT_EQ(drive_->GetJumpFuelAvailable(), 0.0f);
}

TEST_F(ShipHyperdrive, ReceivedValuesOutOfRangeReadSafely) {
  MakeShip();
  struct Case {
    // The first six values are what a peer receives, in the order SetReceivedForTest takes them;
    // the want values are what the drive makes of them.
    uint8_t shown, kind;
    float charge, rate, duration, elapsed;
    uint8_t wantShown, wantKind;
    float wantFraction;
  };
  // The fraction is the charge over the duration, not the elapsed time: 1 / 4 = 0.25, and 9 / 4 is
  // held at 1. A shown state above 4 falls back to 2, a kind above 8 to 0.
  const Case cases[] = {
      {3, 1, 1.0f, 1.0f, 4.0f, 1.0f, 3, 1, 0.25f},      {5, 9, 1.0f, 1.0f, 4.0f, 1.0f, 2, 0, 0.25f},  // above 4 and 8
      {255, 255, NAN, INFINITY, 4.0f, NAN, 2, 0, 0.0f},  // charge not finite: 0
      {4, 6, 8.0f, 1.0f, -INFINITY, 1.0f, 4, 6, 0.0f},   // duration not finite: no fraction
      {3, 5, 9.0f, 1.0f, 4.0f, 1.0f, 3, 5, 1.0f},        // the fraction stays in [0, 1]
  };
  for (const Case& c : cases) {
    // Cast because a uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(c.shown));
    drive_->SetReceivedForTest(c.shown, c.kind, c.charge, c.rate, c.duration, c.elapsed);
    EXPECT_EQ(drive_->ShownState(), c.wantShown);
    EXPECT_EQ(drive_->GetJumpKind(), c.wantKind);
    EXPECT_EQ(drive_->GetChargeFraction(), c.wantFraction);
    EXPECT_TRUE(std::isfinite(drive_->GetChargeElapsed()));
  }
}

// The phase of an arrival runs down from 1 to 0 over 5 s, and the rotation is freed once it is
// below 0.6: after 15 frames it is 1 - 1.875 / 5 = 0.625, after 17 frames 1 - 2.125 / 5 = 0.575.
TEST_F(ShipHyperdrive, AnArrivalLocksThePlayersRotationUntilItsEndThenTheDriveCoolsDown) {
  GameObjectHandle ship = MakeShip();
  drive_->UseDriveForTest(Drive());
  // The local player flies the ship.
  ComponentOf<ship_test::Neighbour>(ship)->localCharacter = ship;
  // The ship serves as its own pilot: it is enough that the player service and the ship control
  // name the same object.
  control_->pilot = ship;
  ASSERT_TRUE(control_->IsPilotedByLocalPlayer());

  drive_->BeginHyperspaceArrival();
  EXPECT_TRUE(drive_->IsArriving());
  EXPECT_EQ(drive_->GetJumpKind(), fsd::kHyperspaceArrival);
  EXPECT_TRUE(control_->rotationLocked);
  drive_->BeginSupercruiseIntro();  // already arriving: ignored
  EXPECT_EQ(drive_->GetJumpKind(), fsd::kHyperspaceArrival);
  EXPECT_EQ(drive_->GetPhaseDuration(), 5.0f);
  Seconds(1.875f);  // phase 0.625
  EXPECT_TRUE(control_->rotationLocked);
  Seconds(0.25f);  // 0.575
  EXPECT_FALSE(control_->rotationLocked);
  Seconds(3.0f);
  ASSERT_TRUE(drive_->IsCoolingDown());
  // 5.125 s have run for an arrival of 5, so little more than a frame of the 10 s cooldown can be
  // gone.
  EXPECT_GT(drive_->GetCooldownFraction(), 0.9f);
  // A request during the cooldown is refused with a text of its own. The end of the cooldown is
  // then announced with kind 0, without another request.
  control_->supercruiseRequested = true;
  Seconds(0.125f);
  EXPECT_EQ(parts_->messages, (std::vector<std::string>{"1 $INFO_frameshift_denied_cooldown;"}));
  Seconds(10.0f);
  EXPECT_FALSE(drive_->IsCoolingDown());
  EXPECT_EQ(parts_->messages.back(), "0 $INFO_frameshift_back_online;");

  // The supercruise intro has no cooldown, and a ship the local player does
  // not fly keeps its pilot's rotation.
  control_->pilot = GameObjectHandle();
  drive_->BeginSupercruiseIntro();
  EXPECT_FALSE(control_->rotationLocked);
  EXPECT_EQ(drive_->GetPhaseDuration(), 2.5f);
  Seconds(2.625f);
  EXPECT_FALSE(drive_->IsArriving());
  EXPECT_FALSE(drive_->IsCoolingDown());
}

TEST_F(ShipHyperdrive, TheShownStateIsSetByNameAsTheAiPilotsDoIt) {
  MakeShip();
  drive_->UseDriveForTest(Drive());
  struct Case {
    const char* name;
    bool hyperspace;
    bool matched;
    uint8_t shown;
    int32_t kind;
    float elapsed;
  };
  // For charging and departing the flag decides the kind, 5 with hyperspace and 1 without;
  // "Arriving" keeps the 1 set before it although its flag is on.
  const Case cases[] = {
      {"Charging", true, true, 3, 5, 0.0f},   {"departing", false, true, 4, 1, 0.0f},
      {"IDLE", false, true, 2, 1, -1.0f},     {"Arriving", true, true, 0, 1, -1.0f},
      {"Dropping", true, false, 0, 1, -1.0f}, {"Charge", false, false, 0, 1, -1.0f},
  };
  // The rows share one drive and build on each other. A name that is not matched leaves state and
  // kind alone, so the last two rows still show the 0 and 1 of "Arriving". Case does not matter,
  // but the whole name does: "Charge" is not "Charging".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drive_->SetShownStateByName(c.name, c.hyperspace), c.matched);
    EXPECT_EQ(drive_->ShownState(), c.shown);
    EXPECT_EQ(drive_->GetJumpKind(), c.kind);
    // Charging and departing start their clock at 0; idle and arriving have none, which reads as
    // -1.
    EXPECT_EQ(drive_->GetChargeElapsed(), c.elapsed);
  }
  EXPECT_TRUE(drive_->IsShownStateHeld());
  EXPECT_FALSE(drive_->SetShownStateByName(nullptr, false));
  EXPECT_EQ(drive_->GetChargeDuration(), 15.0f);  // the hyperspace charge time
}

TEST_F(ShipHyperdrive, AShipStartsTheArrivalItsPilotsRecordAsksFor) {
  struct Case {
    const char* what;
    PartsSetup setup;
    bool arriving;
    int32_t kind;
    float seconds;
    const char* effect;
    float cooldown;  // after the arrival
  };
  // The setup is filled in the order cruise form, self-piloted, jump exit, entry, second cooldown.
  // The fifth row arrives without a lock on the controls, as no local player flies it. The last
  // row sets the jump exit without a pilot, so there is no record to carry the flag and the ship
  // starts in normal flight.
  const Case cases[] = {
      {"out of a jump",
       {false, true, true, false, false, {}},
       true,
       fsd::kHyperspaceArrival,
       5.0f,
       "HyperspaceOutroEffect",
       10.0f},
      {"out of a jump, the longer cooldown",
       {false, true, true, false, true, {}},
       true,
       fsd::kHyperspaceArrival,
       5.0f,
       "HyperspaceOutroEffect",
       20.0f},
      {"entering from supercruise",
       {false, true, false, true, false, {}},
       true,
       fsd::kNormalArrivalFromSupercruise,
       5.0f,
       "SupercruiseOutroEffect",
       10.0f},
      {"the supercruise form",
       {true, true, false, false, false, {}},
       true,
       fsd::kSupercruiseArrival,
       2.5f,
       "SupercruiseIntroEffect",
       0.0f},
      {"the supercruise form of another pilot's ship",
       {true, false, false, false, false, {}},
       true,
       fsd::kSupercruiseArrival,
       2.5f,
       "",
       0.0f},
      {"normal flight without a record", {false, false, true, false, false, {}}, false, fsd::kNoJump, 5.0f, "", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gSetup = c.setup;
    prototypes_.spawned.clear();
    const GameObjectHandle ship = MakeShip();
    // The ship goes live once its effect object has.
    ASSERT_TRUE(ship.IsLive());
    if (drive_->JumpEffectsObject().IsSet()) {
      EXPECT_TRUE(drive_->JumpEffectsObject().IsLive());
    }
    drive_->UseDriveForTest(Drive());
    parts_->cruising = c.setup.cruiseForm;
    EXPECT_EQ(drive_->IsArriving(), c.arriving);
    EXPECT_EQ(drive_->GetJumpKind(), c.kind);
    EXPECT_EQ(drive_->GetPhaseDuration(), c.seconds);
    EXPECT_EQ(std::string(drive_->EffectName().Text()), c.effect);
    // Controls are held on the player's own ship until the phase is 0.6.
    EXPECT_EQ(control_->rotationLocked, c.setup.selfPiloted && c.arriving);
    Seconds(0.125f);
    if (*c.effect != '\0') {
      ASSERT_TRUE(drive_->JumpEffectsObject().IsSet());
      // Searched for instead of comparing the whole list, since other objects, such as an
      // arrival's cloud or the ship's wake, can be spawned beside the effect.
      EXPECT_NE(std::find(prototypes_.spawned.begin(), prototypes_.spawned.end(), c.effect), prototypes_.spawned.end());
    } else {
      EXPECT_FALSE(drive_->JumpEffectsObject().IsSet());
    }
    // An arrival in normal space leaves a cloud at the ship.
    EXPECT_EQ(drive_->ArrivalCloud().IsSet(), c.arriving && !c.setup.cruiseForm);
    Seconds(c.seconds + 0.125f);  // a frame to spare for the phase's rounding
    EXPECT_FALSE(drive_->IsArriving());
    EXPECT_FALSE(control_->rotationLocked);
    // The frames have run 0.25 s past the arrival's length, so a cooldown of 10 stands near 9.75;
    // the tolerance of 0.13 allows for one frame of 0.125 s. Arrivals in supercruise have no
    // cooldown, and max keeps the expected value from going below 0.
    EXPECT_NEAR(drive_->Core().CooldownRemaining(), std::max(0.0f, c.cooldown - 0.25f), 0.13f);
    // The effect goes once the arrival is over.
    EXPECT_FALSE(drive_->JumpEffectsObject().IsSet());
  }
}

TEST_F(ShipHyperdrive, TheJumpEffectsMachineAndParametersFollowTheDrive) {
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "the local player's ship" : "another ship");
    gSetup.cruiseForm = false;
    gSetup.selfPiloted = own;
    MakeShip();
    drive_->UseDriveForTest(Drive());
    Seconds(0.125f);
    // The first frame pushes the state once although nothing has been requested yet, so the
    // machine starts in a known state.
    EXPECT_EQ(parts_->states, (std::vector<std::string>{"Idle"}));
    control_->supercruiseRequested = true;
    Seconds(1.125f);  // the request's frame, then half the 2 s charge
    // On the local player's ship the charging and departing states carry the suffix _Internal;
    // another ship gets the plain names. "Idle" is the same for both.
    EXPECT_EQ(parts_->states.back(), own ? "Charging_Internal" : "Charging");
    EXPECT_EQ(parts_->states.size(), 2u);  // pushed only when it changes
    EXPECT_EQ(*parts_->params.GetOrInsertFloat("JumpChargeProp"), 0.5f);
    EXPECT_EQ(*parts_->params.GetOrInsertFloat("JumpExitProp"), 0.0f);
    // 18 frames: 8 finish the charge and start the departure, and the other 10 are 1.25 s of it,
    // 1.25 / 5 = 0.25.
    Seconds(2.25f);  // departing for 1.25 s of 5
    EXPECT_EQ(parts_->states.back(), own ? "Departing_Internal" : "Departing");
    EXPECT_NEAR(*parts_->params.GetOrInsertFloat("JumpExitProp"), 0.25f, 1e-6f);
    EXPECT_NEAR(*parts_->params.GetOrInsertFloat("JumpEnterExitProp"), 0.25f, 1e-6f);
    EXPECT_EQ(*parts_->params.GetOrInsertFloat("JumpEnterProp"), 0.0f);
    // Set by name, the state is held: the drive pushes nothing more.
    EXPECT_TRUE(drive_->SetShownStateByName("idle", false));
    // Counted after the call, which has already pushed "Idle" itself; four more frames must not
    // add to it, although a departure was under way.
    const size_t pushed = parts_->states.size();
    Seconds(0.5f);
    EXPECT_EQ(parts_->states.size(), pushed);
    EXPECT_EQ(parts_->states.back(), "Idle");
  }
}

TEST_F(ShipHyperdrive, ADepartureHeatsWearsAndTellsTheCommanderAndTheCockpit) {
  gSetup.cruiseForm = false;
  gSetup.selfPiloted = true;
  MakeShip();
  fsd::FrameShiftDriveData d = Drive();
  // Given off per second of charge: the 16 charging frames make 4 x 2 s = 8 in all, handed to
  // AddHeat in parts.
  d.heatPerSecond = 4.0f;
  drive_->UseDriveForTest(d);
  ASSERT_NE(pilot_, nullptr);
  EXPECT_EQ(pilot_->record, (std::vector<std::string>{"state 0", "reset"}));  // activated in normal space
  EXPECT_EQ(pilot_->ownWake, drive_->GetOwnWake());
  EXPECT_TRUE(drive_->GetOwnWake().IsSet());
  // Emptied so that the later comparison covers the departure alone and not the calls made when
  // the ship was activated.
  pilot_->record.clear();
  control_->supercruiseRequested = true;
  Seconds(0.125f);
  EXPECT_EQ(parts_->cues, (std::vector<std::string>{"started"}));
  EXPECT_EQ(std::string(drive_->EffectName().Text()), "SupercruiseIntroEffect");
  ASSERT_TRUE(drive_->JumpEffectsObject().IsSet());
  // The effect's prop follows the ship.
  const RecordingPropMirror* mirror = ComponentOf<RecordingPropMirror>(drive_->JumpEffectsObject());
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->linked, drive_->GetOwnerHandle());
  // Sixteen frames bring the charge to full, and the departure begins in the last of them; the
  // wear and the calls to the commander have been made by then.
  Seconds(2.0f);
  ASSERT_TRUE(drive_->IsDeparting());
  EXPECT_EQ(parts_->heatSource, "Hyperdrive");
  EXPECT_NEAR(parts_->heat, 4.0f * 2.0f, 1e-4f);                      // while charging
  EXPECT_EQ(parts_->wear, (std::vector<std::string>{"0 0.000000"}));  // no light years in supercruise
  // The order is part of the check: the event, the capture, the saved place flagged as in
  // supercruise and nothing else, and last the location id -1.
  EXPECT_EQ(pilot_->record,
            (std::vector<std::string>{"event On Hyperdrive Depart", "capture 1", "saved 1000", "navigation -1"}));
  EXPECT_TRUE(drive_->JumpEffectsObject().GetGoLiveFlag());  // it outlives the ship
  // The departure's frames after the first put the pilot past any
  // pre-flight check.
  EXPECT_EQ(pilot_->stage, 10);
  Seconds(0.125f);
  EXPECT_EQ(pilot_->stage, 100);

  // Pressing again while charging cancels without a text; the effect goes.
  MakeShip();
  drive_->UseDriveForTest(Drive());
  control_->supercruiseRequested = true;
  Seconds(0.125f);
  ASSERT_TRUE(drive_->IsBusy());
  // The same request has a second meaning while the drive is charging: it stops the charge, and
  // the prepared location is given up with it.
  control_->supercruiseRequested = true;
  Seconds(0.125f);
  EXPECT_FALSE(drive_->IsBusy());
  EXPECT_EQ(parts_->cues, (std::vector<std::string>{"started", "cancelled"}));
  EXPECT_TRUE(parts_->messages.empty());
  EXPECT_EQ(flow_.cancelled, 1);
  EXPECT_FALSE(drive_->JumpEffectsObject().IsSet());
  // The pilot's cancel request does the same.
  control_->supercruiseRequested = true;
  Seconds(0.125f);
  // Like the requests, the flag is used up in the frame that acts on it.
  control_->cancelJump = true;
  Seconds(0.125f);
  EXPECT_FALSE(drive_->IsBusy());
  EXPECT_FALSE(control_->cancelJump);
  EXPECT_EQ(flow_.cancelled, 2);
}

TEST_F(ShipHyperdrive, APeerShowsTheDepartureCloudAndIgnoresBadCloudNotices) {
  gSetup.cruiseForm = false;
  // Supplies a machine other than the local one to hold the authority, which turns the ships below
  // into a peer's copies.
  oNet2::Transport transport{NetworkConfig{}};
  ObjectPrototype& prototype = NewPrototype("PeerShip");
  EXPECT_TRUE(prototype.AddComponent(oStringA(FakeShipParts::kClassName)));
  EXPECT_TRUE(prototype.AddComponent(oStringA(ship_test::Neighbour::kClassName), &player_, sizeof player_));
  EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
  EXPECT_TRUE(prototype.AddComponentByKey(ShipHyperdriveComponent::kClassKey, settings_, sizeof settings_));
  // Built step by step instead of through MakeLive, because the authority has to move to the other
  // machine before the ship goes live; objects_ then has to be told of it by hand.
  GameObjectHandle copy = factory_->CreateFromPrototype(prototype, false, GameObjectHandle());
  objects_.push_back(copy);
  copy.Record()->SetAuthorityMachine(transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40137)));
  ASSERT_FALSE(copy.HasLocalAuthority());
  GameObject::FromHandle(copy)->GoLive();
  PassUntil([&] { return copy.IsLive(); });
  drive_ = ComponentOf<ShipHyperdriveComponent>(copy);
  drives_.push_back(drive_);
  drive_->UseDriveForTest(Drive());

  // Notices whose destination cannot be followed spawn nothing.
  BodyFrameLocation good;
  good.bodyAddress = 0x5000;
  good.position[0] = good.position[1] = good.position[2] = 10.0;
  BodyFrameLocation noAddress = good;
  noAddress.bodyAddress = 0;
  BodyFrameLocation notFinite = good;
  notFinite.position[2] = INFINITY;
  // No address, a position that is not finite, and an unset location: each is turned down before
  // anything changes, so the shown state stays idle as well.
  for (const BodyFrameLocation& bad : {noAddress, notFinite, BodyFrameLocation()}) {
    drive_->OnFsdCloud(bad);
    EXPECT_FALSE(drive_->FsdCloud().IsSet());
    EXPECT_EQ(drive_->ShownState(), fsd::kShownIdle);
  }
  prototypes_.spawned.clear();
  drive_->OnFsdCloud(good);
  EXPECT_EQ(prototypes_.spawned, (std::vector<std::string>{"FSDCloud_NormalToHyper"}));
  // The notice alone moves the copy to departing; no replicated state has been set for it.
  EXPECT_EQ(drive_->ShownState(), fsd::kShownDeparting);
  drive_->OnFsdCloud(good);  // one cloud a departure
  EXPECT_EQ(prototypes_.spawned.size(), 1u);

  // A departure shown by the replicated state spawns the cloud of its kind
  // once; a drop has none.
  struct Case {
    uint8_t kind;
    const char* cloud;
  };
  for (const Case& c : {Case{1, "FSDCloud_NormalToSuper"}, Case{6, "FSDCloud_SuperToHyper"}, Case{3, nullptr}}) {
    SCOPED_TRACE(c.kind);
    // Each row gets a new copy, because a drive shows one cloud a departure and a used one would
    // hide what the next row spawns.
    GameObjectHandle peer = factory_->CreateFromPrototype(prototype, false, GameObjectHandle());
    objects_.push_back(peer);
    peer.Record()->SetAuthorityMachine(transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40137)));
    GameObject::FromHandle(peer)->GoLive();
    PassUntil([&] { return peer.IsLive(); });
    ShipHyperdriveComponent* drive = ComponentOf<ShipHyperdriveComponent>(peer);
    drives_.push_back(drive);
    drive->UseDriveForTest(Drive());
    prototypes_.spawned.clear();
    drive->SetReceivedForTest(fsd::kShownDeparting, c.kind, 0.0f, 1.0f, 2.0f, 2.0f);
    Seconds(0.25f);
    EXPECT_EQ(prototypes_.spawned, c.cloud != nullptr ? std::vector<std::string>{c.cloud} : std::vector<std::string>{});
    // A departure's phase counts up from 0, unlike an arrival's: two frames are 0.25 s of 5. Both
    // ran with the state shown, yet the list above holds one cloud at most.
    EXPECT_NEAR(drive->GetPhase(), 0.05f, 1e-6f);
    // Handed back while transport still exists: it is a local of this test, and TearDown kills the
    // ship after it is gone.
    peer.Record()->SetAuthorityMachine(context_->LocalMachine());
  }
  copy.Record()->SetAuthorityMachine(context_->LocalMachine());
}

TEST_F(ShipHyperdrive, AJumpToASelectedSystemWaitsUntilTheShipPointsAlongTheJump) {
  MakeShip();
  drive_->UseDriveForTest(Drive());
  parts_->selected = true;
  parts_->entry.systemAddress = parts_->entry.bodyAddress = 0x123456;  // another system
  // 10 degrees off the nose, with a cone of 5.
  parts_->jumpDirection[0] = 0.17364818f;
  parts_->jumpDirection[2] = 0.98480775f;
  // Velocity and speed keep their defaults, which pass, so the direction of the jump is the one
  // thing that can hold the ship back.
  control_->hyperspaceRequested = true;
  Seconds(0.125f);
  EXPECT_EQ(drive_->GetJumpKind(), fsd::kNormalToHyperspace);
  EXPECT_EQ(drive_->GetChargeDuration(), 15.0f);
  EXPECT_EQ(flow_.prepared, (std::vector<std::string>{"HyperspaceLocation"}));
  EXPECT_EQ(drive_->Destination().bodyAddress, 0x123456u);
  // 128 frames: 120 fill the 15 s charge and 8 wait. The failure is kNotAligned, for the direction
  // of the jump, and not the kVelocityNotAligned of the supercruise test.
  Seconds(16.0f);
  EXPECT_FALSE(drive_->IsDeparting());
  EXPECT_EQ(drive_->GetChargeFailure(), fsd::kNotAligned);
  EXPECT_FALSE(drive_->IsAligned());
  // Turning onto the jump departs in that frame.
  parts_->jumpDirection[0] = 0.0f;
  parts_->jumpDirection[2] = 1.0f;
  Seconds(0.125f);
  EXPECT_TRUE(drive_->IsDeparting());
  Seconds(5.125f);
  EXPECT_EQ(flow_.events, (std::vector<std::string>{"PrepareForHyperspaceJump"}));

  // An entry in this system leads nowhere by hyperspace; a combined request
  // still enters supercruise.
  MakeShip();
  drive_->UseDriveForTest(Drive());
  // The new ship's entry keeps its default addresses, which count as this system.
  parts_->selected = true;
  flow_.prepared.clear();
  control_->hyperspaceRequested = true;
  Seconds(0.125f);
  EXPECT_FALSE(drive_->IsBusy());
  EXPECT_EQ(parts_->cues, (std::vector<std::string>{"denied"}));
  // The combined request finds no hyperspace destination and settles for supercruise, so it
  // charges where the plain hyperspace request was denied.
  control_->hyperSuperRequested = true;
  Seconds(0.125f);
  EXPECT_EQ(drive_->GetJumpKind(), fsd::kNormalToSupercruise);
  EXPECT_EQ(flow_.prepared, (std::vector<std::string>{"CruiseIntroLocation"}));
}

TEST_F(ShipHyperdrive, AnAiDeparturesCloudLeadsToAWakeOthersCanFollow) {
  settings_[12] = 0.25f;  // cloud tint
  settings_[13] = 0.75f;  // trail tint
  MakeShip();
  drive_->UseDriveForTest(Drive());
  // For an AI pilot the drive spawns a wake along with the cloud. The second ship below differs in
  // leaving this off.
  control_->aiPiloted = true;
  ASSERT_TRUE(drive_->SetShownStateByName("Departing", true));
  BodyFrameLocation destination;
  destination.bodyAddress = 0x5000;
  destination.position[0] = 1.0;
  destination.position[1] = 2.0;
  destination.position[2] = 3.0;
  prototypes_.spawned.clear();
  drive_->StartHyperspaceCloud(destination);
  ASSERT_TRUE(drive_->FsdCloud().IsSet());
  auto* cloud = ComponentOf<RecordingCloud>(drive_->FsdCloud());
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(cloud->cloudTint, 0.25f);
  EXPECT_EQ(cloud->trailTint, 0.75f);
  ASSERT_TRUE(cloud->linked.IsSet());  // the wake left for the departure
  // The wake is reached through the cloud, so it is listed here by hand for TearDown to kill.
  objects_.push_back(cloud->linked);
  auto* wake = ComponentOf<RecordingWake>(cloud->linked);
  ASSERT_NE(wake, nullptr);
  EXPECT_TRUE(wake->location.Equals(destination));
  // The name is the ship type that the parts answer through ISpaceShip.
  EXPECT_EQ(wake->shipName, "TestShip");
  // One cloud a departure.
  drive_->StartHyperspaceCloud(destination);
  // The cloud is asked for first and the wake after it; the second call has added neither.
  EXPECT_EQ(prototypes_.spawned, (std::vector<std::string>{"FSDCloud_NormalToHyper", "HyperspaceWake"}));

  // A ship its pilot flies has no wake spawned: the cloud names its own
  // wake (none here).
  MakeShip();
  drive_->UseDriveForTest(Drive());
  ASSERT_TRUE(drive_->SetShownStateByName("Departing", true));
  drive_->StartHyperspaceCloud(destination);
  cloud = ComponentOf<RecordingCloud>(drive_->FsdCloud());
  ASSERT_NE(cloud, nullptr);
  EXPECT_FALSE(cloud->linked.IsSet());
}

TEST_F(ShipHyperdrive, AnAiPilotChargesTestsAndDepartsForTheSystemItChose) {
  // The departure test an AI pilot asks is the speed condition.
  struct Case {
    const char* name;
    bool cruiseForm;
    float speedProportion;
    float demand;
    bool canJump;
  };
  // In normal flight the speed proportion is held against the threshold of 0.5, in supercruise the
  // throttle. The rows give the value that should be ignored the opposite verdict, so reading the
  // wrong one fails: 0.49 of speed is refused although the throttle is at 1.
  const Case cases[] = {
      {"too slow", false, 0.49f, 1.0f, false},
      {"at the threshold", false, 0.5f, 0.0f, true},
      {"in supercruise the throttle counts, not the speed", true, 1.0f, 0.25f, false},
      {"in supercruise at the threshold", true, 0.0f, 0.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gSetup.cruiseForm = c.cruiseForm;
    // The interface pointer stays valid after the temporary handle is gone, because the ship is
    // listed in objects_ and lives until TearDown.
    const IFrameShiftDrive* drive = MakeShip().GetInterface<IFrameShiftDrive>();
    ASSERT_NE(drive, nullptr);
    parts_->cruising = c.cruiseForm;
    parts_->speedProportion = c.speedProportion;
    // The throttle is read from the first lane of the forward demand.
    control_->controls[IShipControl::kDemandForward] = oVector4(c.demand, 0.0f, 0.0f);
    EXPECT_EQ(drive->CanJump(), c.canJump);
  }

  // Charging as the pilot asks for it each frame (the authority's own
  // charging step never runs for an AI ship), then departing.
  gSetup.cruiseForm = false;
  IFrameShiftDrive* drive = MakeShip().GetInterface<IFrameShiftDrive>();
  ASSERT_NE(drive, nullptr);
  drive_->UseDriveForTest(Drive());
  control_->aiPiloted = true;
  // Asking for the state again each frame must not restart the clock, or the fraction would stay
  // near 0. At 0.125 s of 15 a frame it passes 0.99 after about 119 frames (119 / 120 = 0.992);
  // the limit of 121 ends the loop if it does not.
  for (int frame = 0; frame < 121 && drive->GetChargeFraction() <= 0.99f; ++frame) {
    ASSERT_TRUE(drive->SetShownStateByName("Charging", true));
    Seconds(0.125f);
  }
  EXPECT_GT(drive->GetChargeFraction(), 0.99f);
  EXPECT_TRUE(drive->CanJump());
  ASSERT_TRUE(drive->SetShownStateByName("Departing", true));
  // A quarter turn about y with a distant position: rows 0 to 2 are the axes and row 3 the
  // translation. The turn would show up a transposed frame, and 5.0e11 has no exact float, so a
  // frame that lost precision on its way to the wake would fail the exact comparison below.
  oMatrix44d frame = oMatrix44d::Identity();
  frame.rows[0][0] = frame.rows[2][2] = 0.0;
  frame.rows[0][2] = 1.0;
  frame.rows[2][0] = -1.0;
  frame.rows[3][0] = 5.0e11;
  frame.rows[3][2] = -2.0e10;
  prototypes_.spawned.clear();
  drive->SetJumpDestination(0x12345, frame);
  EXPECT_EQ(prototypes_.spawned, (std::vector<std::string>{"FSDCloud_NormalToHyper", "HyperspaceWake"}));
  auto* cloud = ComponentOf<RecordingCloud>(drive_->FsdCloud());
  ASSERT_NE(cloud, nullptr);
  auto* wake = ComponentOf<RecordingWake>(cloud->linked);
  ASSERT_NE(wake, nullptr);
  objects_.push_back(cloud->linked);
  EXPECT_EQ(wake->location.bodyAddress, 0x12345u);
  const oMatrix44d left = wake->location.Frame();
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 3; ++col) EXPECT_EQ(left.rows[r][col], frame.rows[r][col]) << r << "," << col;
  }

  // A chosen place without a system still leaves in a cloud, but no wake
  // leads anywhere.
  drive = MakeShip().GetInterface<IFrameShiftDrive>();
  drive_->UseDriveForTest(Drive());
  control_->aiPiloted = true;
  ASSERT_TRUE(drive->SetShownStateByName("Departing", true));
  prototypes_.spawned.clear();
  drive->SetJumpDestination(0, frame);
  EXPECT_EQ(prototypes_.spawned, (std::vector<std::string>{"FSDCloud_NormalToHyper"}));
}

TEST_F(ShipHyperdrive, ABodyNearbyMustBeEscapedAndABodyAheadBlocksTheJump) {
  SystemBodies bodies;
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&bodies));
  ASSERT_NE(body_factory::MakeStar(nullptr, nullptr, &bodies.system), nullptr);  // body 0, of no size
  PlanetBody* planet = body_factory::MakePlanet(nullptr, nullptr, &bodies.system);
  ASSERT_NE(planet, nullptr);
  // The star, made first, takes address 0, which a location reads as no body; the planet needs
  // another one to be named by place.
  ASSERT_NE(planet->Address().Value(), 0u);
  planet->radius = 500.0;
  settings_[14] = 1.5f;  // escape within 1.5 exclusion radii

  // 100 m from the planet's centre, nose along z: the way out is along x.
  MakeShip();
  drive_->UseDriveForTest(Drive());
  parts_->place.bodyAddress = planet->Address().Value();
  parts_->place.position[0] = 100.0;
  parts_->place.position[1] = parts_->place.position[2] = 0.0;
  control_->supercruiseRequested = true;
  // 20 frames: one for the request, 16 for the charge, and 3 in which the full charge waits.
  Seconds(2.5f);
  EXPECT_FALSE(drive_->IsDeparting());
  EXPECT_EQ(drive_->GetChargeFailure(), fsd::kNotEscapeAligned);
  EXPECT_TRUE(drive_->NeedsEscape());
  // The point to fly to lies further out on the line from the centre through the ship: x = 100 m
  // becomes 200 m.
  EXPECT_EQ(drive_->GetEscapePoint().position[0], 200.0);
  // Turning out along x departs.
  for (int i = 0; i < 3; ++i) parts_->place.orientation[2][i] = i == 0 ? 1.0 : 0.0;
  // The loop above turned row 2 of the place's orientation, the forward axis in the body's frame.
  // GetTransform still reports the identity, so the velocity stays aligned, and with the charge
  // already full one frame is enough.
  Seconds(0.125f);
  EXPECT_TRUE(drive_->IsDeparting());
  // Beyond 1500 m nothing needs escaping.
  MakeShip();
  drive_->UseDriveForTest(Drive());
  parts_->place.bodyAddress = planet->Address().Value();
  // Exactly at the limit of 1.5 x 1000 m, which already counts as outside.
  parts_->place.position[0] = 1500.0;
  parts_->place.position[1] = parts_->place.position[2] = 0.0;
  control_->supercruiseRequested = true;
  Seconds(0.125f);
  EXPECT_TRUE(drive_->IsBusy());
  EXPECT_FALSE(drive_->NeedsEscape());

  // A jump whose line passes through the planet is refused.
  struct Case {
    float direction[3];
    bool refused;
  };
  for (const Case& c : {Case{{0.0f, 0.0f, 1.0f}, true}, Case{{1.0f, 0.0f, 0.0f}, false}}) {
    SCOPED_TRACE(c.refused);
    MakeShip();
    drive_->UseDriveForTest(Drive());
    // From 5000 m behind the origin on z, the direction (0, 0, 1) leads through the origin and is
    // refused; (1, 0, 0) passes it at 5000 m, ten times the planet's radius.
    parts_->position = oVector4(0.0f, 0.0f, -5000.0f, 1.0f);
    parts_->selected = true;
    parts_->entry.systemAddress = parts_->entry.bodyAddress = 0x123456;
    for (int i = 0; i < 3; ++i) parts_->jumpDirection[i] = c.direction[i];
    control_->hyperspaceRequested = true;
    // The path is checked on the request, before the charge, so a refused jump is not busy after
    // this frame. The clear one is, although it points 90 degrees off the nose: alignment is held
    // against the ship at full charge.
    Seconds(0.125f);
    EXPECT_EQ(drive_->IsBusy(), !c.refused);
    EXPECT_EQ(parts_->messages, c.refused ? std::vector<std::string>{"1 $INFO_frameshift_denied_clearpath;"}
                                          : std::vector<std::string>{});
  }
  // bodies is a local of this test while the registry is used on into TearDown, so the entry is
  // taken out here.
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(nullptr));
}

TEST_F(ShipHyperdrive, TheOwnWakeJoinsTheWakeSessionAndTheLastOneLearnsTheSessionArrivedIn) {
  ObjectPrototype& wakePrototype = NewPrototype("LeftWake");
  ASSERT_TRUE(wakePrototype.AddComponent(oStringA(RecordingWake::kClassName)));
  ObjectPrototype& locationPrototype = NewPrototype("Place");
  ASSERT_TRUE(locationPrototype.AddComponent(oStringA(FakeLocation::kClassName)));
  // The key of the session and the id that the wake left behind is expected to learn. The wake
  // session uses the next key, so a mix-up of the two would show.
  const uint64_t kIsland = 0x0000000900000001ull;
  for (bool located : {true, false}) {
    SCOPED_TRACE(located ? "in a location" : "without a location object");
    gSetup = PartsSetup();
    gRecord = RecordSetup();
    gSetup.selfPiloted = true;
    // Set before MakeShip, since FakePilot copies the record when it is constructed.
    gRecord.previousWake = MakeLive(wakePrototype);
    // The second pass finds the sessions of the first again; there no location object points to
    // them, so the wake must stay out of both.
    SessionHandle island = context_->FindOrCreateSession(kIsland, oStringA("Island"));
    SessionHandle wakes = context_->FindOrCreateSession(kIsland + 1, oStringA("Wake"));
    if (located) {
      gRecord.location = MakeLive(locationPrototype);
      FakeLocation* location = ComponentOf<FakeLocation>(gRecord.location);
      location->primary = island;
      location->secondary = wakes;
    }
    MakeShip();
    ASSERT_NE(pilot_, nullptr);
    const GameObjectHandle wake = drive_->GetOwnWake();
    ASSERT_TRUE(wake.IsSet());
    EXPECT_EQ(pilot_->ownWake, wake);
    // MakeShip waits for the ship alone, so the wake is given a wait of its own.
    PassUntil([&] { return wake.IsLive(); });
    EXPECT_TRUE(wake.IsLive());
    // Followers of the wake left behind join the session this ship is in;
    // the new wake is shared through the wake session, not the island's.
    EXPECT_EQ(ComponentOf<RecordingWake>(gRecord.previousWake)->id, located ? kIsland : 0u);
    // Without a location object the wake belongs to neither session and still has gone live.
    EXPECT_EQ(wakes.HasObject(wake), located);
    EXPECT_FALSE(island.HasObject(wake));
  }
}

TEST_F(ShipHyperdrive, AFollowedShipIsMadeAgainNextToThePlayerAsItsWakeSays) {
  ObjectPrototype& wakePrototype = NewPrototype("FollowedWake");
  ASSERT_TRUE(wakePrototype.AddComponent(oStringA(RecordingWake::kClassName)));
  ObjectPrototype& locationPrototype = NewPrototype("Place");
  ASSERT_TRUE(locationPrototype.AddComponent(oStringA(FakeLocation::kClassName)));
  const uint64_t kIsland = 0x0000000900000003ull;
  struct Case {
    const char* what;
    bool record;       // the wake holds a ship record
    bool interdicted;  // its first flag
    bool fromBehind;   // its second flag
    const char* role;
    bool greets;
    bool interdicts;
  };
  // The greeting needs a record and the first flag; naming the player as the interdictor needs a
  // military role as well. The third row has the role without the flag and the last one the flag
  // without a record, so neither greets.
  const Case cases[] = {
      {"interdicted, a military ship", true, true, false, "Military Patrol", true, true},
      {"interdicted, a trader", true, true, false, "Trader", true, false},
      {"not interdicted, a military ship", true, false, false, "Military Patrol", false, false},
      {"from behind", true, false, true, "Trader", false, false},
      {"a wake without a record", false, true, false, "Military Patrol", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gSetup = PartsSetup();
    gRecord = RecordSetup();
    gSetup.selfPiloted = true;
    // Address and position are filled in and the orientation keeps its default, so z is forward
    // and x lies to the side, as the distance checks at the end assume.
    gRecord.place.bodyAddress = 0x123456;
    const double here[3] = {1000.0, 2000.0, 3000.0};
    for (int i = 0; i < 3; ++i) gRecord.place.position[i] = here[i];
    gRecord.location = MakeLive(locationPrototype);
    ComponentOf<FakeLocation>(gRecord.location)->primary = context_->FindOrCreateSession(kIsland, oStringA("Island"));
    gRecord.arrival = MakeLive(wakePrototype);
    RecordingWake* followed = ComponentOf<RecordingWake>(gRecord.arrival);
    // The last row leaves the description null: no ship is made, yet the wake is told the session
    // and let go of as in the other rows.
    if (c.record) {
      auto record = std::make_shared<ShipRecord>();
      // The name of the prototype that is spawned, so it has to be one of those NamedPrototypes
      // knows; that one carries the recorder the test looks for.
      record->hullName = oStringA("FollowedHull");
      record->roleText = oStringA(c.role);
      followed->description = record;
    }
    followed->interdicted = c.interdicted;
    followed->fromBehind = c.fromBehind;
    // The followed wake is dealt with while this ship is made, so the wake, the pilot and the new
    // ship's instructions can be checked straight away; the new ship's place has to wait for later
    // frames.
    const GameObjectHandle player = MakeShip();
    ASSERT_NE(pilot_, nullptr);
    // The wake learns the session arrived in and is let go of.
    EXPECT_EQ(followed->id, kIsland);
    EXPECT_TRUE(pilot_->arrivalCleared);
    // The state reset is not sent when the ship was met from behind.
    EXPECT_EQ(pilot_->record,
              (c.fromBehind ? std::vector<std::string>{"state 0"} : std::vector<std::string>{"state 0", "reset"}));
    const GameObjectHandle ship = drive_->RecreatedShip();
    if (!c.record) {
      EXPECT_FALSE(ship.IsSet());
      continue;
    }
    ASSERT_TRUE(ship.IsSet());
    RecordingFollowedShip* made = ComponentOf<RecordingFollowedShip>(ship);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->arrivals, 1);
    EXPECT_TRUE(made->recreated);
    EXPECT_EQ(made->said,
              (c.greets ? std::vector<std::string>{"OnArriveAfterBeingInterdicted"} : std::vector<std::string>{}));
    if (c.greets) {
      EXPECT_EQ(made->saidTo, player);
    }
    // Null when no such parameter was set, which is what the rows without an interdictor expect.
    const GameObjectHandle* interdictor = PayloadOf<ParamHandle>(made->params.Get("AIPilot:Interdictor").Get());
    if (c.interdicts) {
      ASSERT_NE(interdictor, nullptr);
      EXPECT_EQ(*interdictor, player);
    } else {
      EXPECT_EQ(interdictor, nullptr);
    }
    // Built over the next frames: 500 m out in the plane of the player's
    // forward (z) and x axes, at most 0.8 rad off forward, or behind.
    Seconds(0.5f);
    PassUntil([&] { return ship.IsLive(); });
    ASSERT_TRUE(ship.IsLive());
    ASSERT_TRUE(made->placed.IsSet());
    EXPECT_EQ(made->placed.bodyAddress, 0x123456u);
    const double d[3] = {made->placed.position[0] - here[0], made->placed.position[1] - here[1],
                         made->placed.position[2] - here[2]};
    // The test does not know the angle, so it bounds it: the distance is 500 m, the height is
    // unchanged, and the forward part is at least 500 x cos 0.8, about 348 m. For a ship met from
    // behind the sign of z is turned first, so the same bound holds.
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 500.0, 1e-3);
    EXPECT_NEAR(d[1], 0.0, 1e-6);
    const double along = c.fromBehind ? -d[2] : d[2];
    EXPECT_GE(along, 500.0 * std::cos(0.8) - 1e-3);
  }
}

}  // namespace
