// The docking component on a ship object with the stand-in docking
// station: a request is granted after the station's second and the ship
// approaches its pad for 600 s and touches down under the landing test;
// refusals give the first failing check's text; cancelling, the timer and
// a station that dies end the docking; AI ships land three times as far
// off centre; the gear is asked for once per approach; peers' bad values
// are ignored.
#include "game/ship/flight/ship_docking_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/objects/weighted_event_table.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/audio/audio_condition.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/docking_offences.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/game_session_notice.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/landing_gear.h"
#include "game/interfaces/late_global_hub.h"
#include "game/interfaces/lighting_location.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/station.h"
#include "game/interfaces/text_chat.h"
#include "game/interfaces/traffic_monitor.h"
#include "game/stations/docking/launch_bay_client.h"
#include "game/stations/docking/standin_docking_station.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/game/audio/two_emitters.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace {

// Two lighting locations told apart by their addresses: the ship's own and
// the station's.
char gOwnLighting;
char gStationLighting;
LightingEnvironment* OwnLighting() { return reinterpret_cast<LightingEnvironment*>(&gOwnLighting); }
LightingEnvironment* StationLighting() { return reinterpret_cast<LightingEnvironment*>(&gStationLighting); }

// Everything the docking reads of its own ship, recorded.
class DockingShipParts final : public ComponentBase,
                               public ILocation,
                               public IShipPhysics,
                               public ITextChat,
                               public ICockpitMessages,
                               public IShipAudio,
                               public LandingGearSet,
                               public IDockingOffences,
                               public IFactionRelations,
                               public IDockingComputer,
                               public IPlayerCharacter,
                               public ICommanderSave,
                               public IKinematicRig,
                               public ILightingLocation {
 public:
  static constexpr const char* kClassName = "ShipTestDockingParts";
  DockingShipParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<ITextChat>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    RegisterInterface<IShipAudio>(registry, this, clearing);
    RegisterInterface<LandingGearSet>(registry, this, clearing);
    RegisterInterface<IDockingOffences>(registry, this, clearing);
    RegisterInterface<IFactionRelations>(registry, this, clearing);
    RegisterInterface<IDockingComputer>(registry, this, clearing);
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<ICommanderSave>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<ILightingLocation>(registry, this, clearing);
  }
  // ILightingLocation: the ship's own; the rig's lighting as last set.
  LightingEnvironment* GetLightingLocation() const override { return OwnLighting(); }
  void SetLightingEnvironment(LightingEnvironment* environment) override { rigLighting = environment; }
  LightingEnvironment* rigLighting = nullptr;
  // IKinematicRig: node 7, two metres below the ship's origin.
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  const KinematicOutput* GetNodeBinding(uint32_t node) const override {
    if (node != 7) return nullptr;
    dockingNode.local = oMatrix44::Identity();
    dockingNode.local.translation = oVector4(0.0f, -2.0f, 0.0f, 1.0f);
    dockingNode.partWorld = &transform;
    return &dockingNode;
  }
  mutable KinematicOutput dockingNode;
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  // IShipPhysics.
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = velocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  // ITextChat: station messages as "<kind> <text>".
  void SendTo(const GameObjectHandle&, int32_t, const oStringA&, const GameObjectHandle&) override {}
  void SendToParticipants(int32_t, const oStringA&, const GameObjectHandle&) override {}
  void Deliver(const GameObjectHandle& from, int32_t kind, const oStringA& text, const GameObjectHandle&) override {
    said.push_back(std::to_string(kind) + " " + text.Text());
    senders.push_back(from);
  }
  // ICockpitMessages.
  void ShowMessage(int32_t kind, const oStringA& text) override {
    shown.push_back(std::to_string(kind) + " " + text.Text());
  }
  // IShipAudio.
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void ReportDockingGranted(uint32_t) override { cues.push_back("granted"); }
  void ReportDockingDenied(uint32_t) override { cues.push_back("denied"); }
  void ReportLandingGearReminder() override { cues.push_back("gear"); }
  // LandingGearSet.
  void AddGear(LandingGearPart*) override {}
  void RemoveGear(LandingGearPart*) override {}
  bool AllGearsDeployed() const override { return gearDown; }
  bool AllGearsDeploying() const override { return false; }
  // IDockingOffences: the offence times as given; pending above 0.
  bool HasOffences() const override { return offences[0] > 0 || offences[1] > 0 || offences[2] > 0; }
  int32_t GetLevel(int32_t) const override { return 0; }
  bool IsOffending(int32_t) const override { return false; }
  float GetTime(int32_t) const override { return 0.0f; }
  float GetMajorTime(int32_t) const override { return 0.0f; }
  float GetOffenceTime(int32_t kind) const override { return offences[kind]; }
  float GetTimeToMajor(int32_t) const override { return 0.0f; }
  uint32_t GetExtraValue(int32_t) const override { return 0; }
  // IFactionRelations: the pilot's standing with the station.
  float GetStandingTowards(const GameObjectHandle&) const override { return standing; }
  bool IsHostileTowards(const GameObjectHandle&) const override { return false; }
  // IDockingComputer.
  int32_t GetStatus() const override { return 0; }
  bool IsEngaged() const override { return engaged; }
  void OnDockingGranted(const GameObjectHandle&) override { ++grantsTold; }
  void OnDocked() override { ++dockedTold; }

  // IPlayerCharacter: the ship is its own pilot, a commander.
  bool HasCommanderId() const override { return true; }
  bool IsLocalCharacter() const override { return true; }
  // ICommanderSave: a save runs until finishSave is set.
  void StartLoading() override {}
  int32_t GetLoadResult() override { return 0; }
  bool IsSaving() const override { return saving; }
  bool IsSuspended() const override { return suspended; }
  void StartSave() override {
    saving = true;
    ++savesStarted;
  }
  bool GetSaveResult(bool* succeeded) override {
    *succeeded = saveSucceeds;
    if (!finishSave) return false;
    saving = false;
    return true;
  }

  bool saving = false;
  bool suspended = false;
  bool finishSave = true;
  bool saveSucceeds = true;
  int savesStarted = 0;
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  bool gearDown = true;
  float offences[3] = {0.0f, 0.0f, 0.0f};
  float standing = 50.0f;
  bool engaged = false;
  int grantsTold = 0;
  int dockedTold = 0;
  std::vector<std::string> said;
  std::vector<GameObjectHandle> senders;
  std::vector<std::string> shown;
  std::vector<std::string> cues;
};

// The station's allegiance: hostile or not, with a faction or not.
class StationAllegiance final : public ComponentBase, public IFactionRelations {
 public:
  static constexpr const char* kClassName = "ShipTestStationAllegiance";
  StationAllegiance(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFactionRelations>(registry, this, clearing);
  }
  float GetStandingTowards(const GameObjectHandle&) const override { return 0.0f; }
  bool IsHostileTowards(const GameObjectHandle&) const override { return hostile; }
  bool HasFaction() const override { return true; }
  bool hostile = false;
};

// The station's lighting location.
class StationLightingLocation final : public ComponentBase, public ILightingLocation {
 public:
  static constexpr const char* kClassName = "ShipTestStationLighting";
  StationLightingLocation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILightingLocation>(registry, this, clearing);
  }
  LightingEnvironment* GetLightingLocation() const override { return StationLighting(); }
};

// The game flow's launch notices and the radar's traffic monitor: the
// ships told leaving their pads, with the pad.
class SessionAndRadar final : public IGameSessionNotice, public IRadarService, public TrafficMonitor {
 public:
  void OnLaunch() override { ++launches; }
  TrafficMonitor* GetTrafficMonitor() override { return this; }
  void OnShipLeavingPad(const GameObjectHandle& ship, const GameObjectHandle& station, uint8_t pad) override {
    leaving.push_back(ship);
    stations.push_back(station);
    pads.push_back(pad);
  }
  int launches = 0;
  std::vector<GameObjectHandle> leaving;
  std::vector<GameObjectHandle> stations;
  std::vector<uint8_t> pads;
};

// The location's installation list.
class Installations final : public ISpaceLocationAdmin {
 public:
  int32_t GetState() const override { return 4; }
  void GetInstallations(std::vector<GameObjectHandle>& out) const override { out = list; }
  std::vector<GameObjectHandle> list;
};

// The game flow's disconnects and the telemetry events.
class FlowAndTelemetry final : public IMainGameFlow, public oWeb::ITelemetry {
 public:
  bool KeepsStartPosition() const override { return false; }
  void ReportDisconnect(const oStringA& reason, int32_t type) override {
    disconnects.push_back(std::string(reason.Text()) + " " + std::to_string(type));
  }
  void PostEventCode(uint32_t code, const oStringA& data) override {
    events.push_back(std::to_string(code) + " " + data.Text());
  }
  void PostEvent(const oStringA&, const oStringA&) override {}
  std::vector<std::string> disconnects;
  std::vector<std::string> events;
};

// A listener of the docking's game event hubs: the kinds heard, in order.
struct GameEventListener {
  SubscriberSlot slot;
  int32_t kind = 0;
  std::vector<int32_t>* heard = nullptr;
  bool OnEvent(WeightedEventTable* table) {
    if (table != nullptr) heard->push_back(kind);
    return false;
  }
};
const UpdatePass<GameEventListener, &GameEventListener::slot, WeightedEventTable*, &GameEventListener::OnEvent>
    kGameEventPass;

void CountDeadStationLines(uint32_t, const oStringA& line, void* user) {
  if (std::string(line.Text()).find("no longer live") != std::string::npos) ++*static_cast<int*>(user);
}

// The audio conditions: only the atmosphere value is kept.
class AtmosphereConditions final : public IAudioConditionData {
 public:
  void SetAtMenu(int32_t, bool) override {}
  void SetAtGalaxyMap(bool) override {}
  void SetAtSystemMap(bool) override {}
  void SetShipKind(const GameObjectHandle&, int32_t) override {}
  void SetShipShieldDown(const GameObjectHandle&) override {}
  void SetShipShieldUp(const GameObjectHandle&) override {}
  void SetShipCockpitBreached(const GameObjectHandle&, bool) override {}
  void SetShipLifeSupport(const GameObjectHandle&, bool) override {}
  void SetShipRelativeSpeed(const GameObjectHandle&, const oVector4&) override {}
  void SetShipAcceleration(const GameObjectHandle&, const oVector4&) override {}
  void SetCurrentTarget(const GameObjectHandle&) override {}
  void RecordPlayerShotShip(const GameObjectHandle&) override {}
  void RecordShipShotPlayer(const GameObjectHandle&) override {}
  void RecordPlayerKilledShip(const GameObjectHandle&) override {}
  void SetNearbyStation(const GameObjectHandle&) override {}
  void SetCurrentStationFaction(int32_t) override {}
  void SetAtmosphereRtpcValue(const oVector4& value) override { atmosphere.push_back(value.x()); }
  void AddForceField(const GameObjectHandle&, const oStringA&) override {}
  void AddCommsTower(const GameObjectHandle&, const oStringA&) override {}
  void AddNavBeacon(const GameObjectHandle&) override {}
  void SetTransitionState(int32_t) override {}
  void SetSoundInSpace(bool) override {}
  void SetInterdictionHappening(bool) override {}
  void ResetTimeSinceInterdiction() override {}
  void SetCurrentSystemFaction(int32_t) override {}
  void SetCurrentSystem(uint64_t) override {}
  void AddVisitedSystem(uint64_t) override {}
  void SetCurrentHeadlookTarget(int32_t) override {}
  void SetPowerDistributorMalfunctioning(bool) override {}
  void SetOutpostNearby(bool) override {}
  void SetExplorationDiscoveryPing(bool) override {}
  void SetDistanceToRing(const oVector4&) override {}
  void SetCanopyCrackStepsThreshold(float) override {}
  void SetPlayerSilentRunning(bool) override {}
  void SetPlayerBeingScanned(bool) override {}
  void AddCapitalShipObjectives(uint32_t) override {}
  uint32_t CapitalShipObjectiveDone() override { return 0; }
  void RemoveCapitalShipObjectives(uint32_t) override {}
  void SetFuelScoopActive(bool) override {}
  void RemoveShip(const GameObjectHandle&) override {}
  void RemoveNavBeacon(const GameObjectHandle&) override {}
  void RemoveForceField(const GameObjectHandle&) override {}
  void RemoveCommsTower(const GameObjectHandle&) override {}

  std::vector<float> atmosphere;
};

// A player character with its status flag.
class FlaggedCharacter final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "ShipTestDockingCharacter";
  FlaggedCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool GetStatusFlag() const override { return flag; }
  bool flag = false;
};

class ShipDocking : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    global_.Register(InterfaceIdFor<GamePhaseHubB>(), &hubB_);
    global_.Register(InterfaceIdFor<LateGlobalHub>(), &lateHub_);
    global_.Register(InterfaceIdFor<ISpaceLocationAdmin>(), static_cast<ISpaceLocationAdmin*>(&installations_));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&flow_));
    ShipDockingComponent::gDeadStationReported = false;
    ShipDockingComponent::gBadStateReported = false;
    settings_.padTolerance = 2.0f;
    settings_.maxTransverseSpeed = 1.0f;
    settings_.maxDescentSpeed = 2.0f;
    settings_.minForwardAlignment = 0.5f;
    settings_.maxRequestDistance = 7499.6f;
  }
  void TearDown() override {
    ShipWorld::TearDown();
    global_.Register(InterfaceIdFor<ISpaceLocationAdmin>(), static_cast<ISpaceLocationAdmin*>(nullptr));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(nullptr));
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(nullptr));
  }

  // The station at a point, listed with the location.
  GameObjectHandle MakeStation(const oVector4& position) {
    ObjectPrototype& prototype = NewPrototype("Station");
    EXPECT_TRUE(prototype.AddComponent(oStringA(StandInDockingStation::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(StationAllegiance::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(StationLightingLocation::kClassName)));
    GameObjectHandle station = MakeLive(prototype);
    station_ = ComponentOf<StandInDockingStation>(station);
    allegiance_ = ComponentOf<StationAllegiance>(station);
    oMatrix44 at = oMatrix44::Identity();
    at.translation = SetW(position, 1.0f);
    station_->Place(at);
    installations_.list.push_back(station);
    return station;
  }
  // The local player's ship at the origin.
  GameObjectHandle MakeShip() {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(DockingShipParts::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(ship_test::Neighbour::kClassName), &player_, sizeof player_));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    EXPECT_TRUE(prototype.AddComponent(oStringA(LaunchBayClient::kClassName)));
    EXPECT_TRUE(prototype.AddComponentByKey(ShipDockingComponent::kClassKey, &settings_, sizeof settings_));
    GameObjectHandle ship = MakeLive(prototype);
    docking_ = ComponentOf<ShipDockingComponent>(ship);
    parts_ = ComponentOf<DockingShipParts>(ship);
    control_ = ship.GetInterface<IShipControl>();
    ComponentOf<ship_test::Neighbour>(ship)->localCharacter = ship;
    control_->pilot = ship;
    return ship;
  }
  void Frame(float dt = 0.1f) {
    lateHub_.Run(&dt);
    gFrameUpdateHub.Run(&dt);
    hubB_.Run(&dt);
    hubA_.Run(&dt);
  }
  // Frames until the docking reaches the state (a hang guard of frames).
  bool FramesUntilState(int32_t state, int limit = 100) {
    for (int i = 0; i < limit && docking_->GetDockingState() != state; ++i) Frame();
    return docking_->GetDockingState() == state;
  }
  // Requests docking and waits for the grant.
  void Approach() {
    control_->dockingRequest = true;
    ASSERT_TRUE(FramesUntilState(DockingState_Approaching));
  }
  // The ship resting on its pad: offset from the pad, moving at velocity.
  void PlaceOverPad(const oVector4& offset, const oVector4& velocity) {
    const ILaunchPad* pad = docking_->GetPad();
    ASSERT_NE(pad, nullptr);
    parts_->transform = oMatrix44::Identity();
    parts_->transform.translation = pad->GetLandingPointWorld().translation + offset;
    parts_->velocity = velocity;
  }
  // Approach and touch down on the pad.
  void Land() {
    Approach();
    PlaceOverPad(oVector4(0.0f, -0.05f, 0.0f, 0.0f), oVector4::Zero());
    Frame();
    ASSERT_EQ(docking_->GetDockingState(), DockingState_Settling);
  }
  bool Said(const std::string& line) const {
    for (const std::string& s : parts_->said) {
      if (s == line) return true;
    }
    return false;
  }

  SubscriberHub hubA_;
  SubscriberHub hubB_;
  SubscriberHub lateHub_;
  Installations installations_;
  FlowAndTelemetry flow_;
  DockingSettings settings_;
  const ship_test::NeighbourData player_{false, true, false};
  ComponentType<DockingShipParts> partsType_{DockingShipParts::kClassName, 4};
  ComponentType<StationAllegiance> allegianceType_{StationAllegiance::kClassName, 4};
  ComponentType<StationLightingLocation> stationLightingType_{StationLightingLocation::kClassName, 4};
  ComponentType<StandInDockingStation> stationType_{StandInDockingStation::kClassName, 4};
  ComponentType<LaunchBayClient> clientType_{LaunchBayClient::kClassName, 4};
  ComponentType<FlaggedCharacter> characterType_{FlaggedCharacter::kClassName, 2};
  StandInDockingStation* station_ = nullptr;
  StationAllegiance* allegiance_ = nullptr;
  ShipDockingComponent* docking_ = nullptr;
  DockingShipParts* parts_ = nullptr;
  IShipControl* control_ = nullptr;
};

TEST_F(ShipDocking, ARequestIsGrantedApproachedAndLandedOnThePad) {
  const GameObjectHandle station = MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  const GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.HasLocalAuthority());
  control_->dockingRequest = true;
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Requesting);
  EXPECT_FALSE(control_->dockingRequest);  // cleared every frame
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_AwaitingReply);
  EXPECT_TRUE(docking_->HasRequest());
  EXPECT_TRUE(Said("6 $DockingChatter_Friendly;"));  // standing 50
  // The stand-in station answers a second later.
  ASSERT_TRUE(FramesUntilState(DockingState_Approaching, 30));
  EXPECT_EQ(docking_->GetAssignedPadIndex(), 0);
  EXPECT_TRUE(docking_->HasPadAssignment());
  EXPECT_TRUE(docking_->GrantNotice());
  EXPECT_EQ(parts_->grantsTold, 1);
  EXPECT_TRUE(station_->Pad(0).GetOwner() == ship);
  EXPECT_FLOAT_EQ(docking_->GetApproachTimeLeft(), 600.0f);
  EXPECT_TRUE(Said("6 $STATION_docking_granted;"));
  ASSERT_FALSE(parts_->shown.empty());
  EXPECT_EQ(parts_->shown.back(), "0 $DOCKING_allocated_pad:#pad_num=1;");
  EXPECT_EQ(parts_->cues.back(), "granted");
  for (const GameObjectHandle& from : parts_->senders) EXPECT_TRUE(from == station);
  // Above the pad, descending too fast: shown, not landed.
  PlaceOverPad(oVector4(0.5f, 5.0f, -0.5f, 0.0f), oVector4(0.0f, -3.0f, 0.0f, 0.0f));
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Approaching);
  float speed = 0.0f;
  float share = 0.0f;
  docking_->GetApproachFigures(&speed, &share);
  EXPECT_FLOAT_EQ(speed, -3.0f);
  EXPECT_FLOAT_EQ(share, 1.5f);
  float padSpace[3];
  docking_->GetPadPosition(padSpace);
  EXPECT_FLOAT_EQ(padSpace[0], 0.5f);
  EXPECT_FLOAT_EQ(padSpace[1], 5.0f);
  EXPECT_FLOAT_EQ(padSpace[2], -0.5f);
  // Resting just under the pad plane, slowly: touchdown.
  PlaceOverPad(oVector4(0.5f, -0.05f, -0.5f, 0.0f), oVector4(0.0f, -0.5f, 0.0f, 0.0f));
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Settling);
  EXPECT_TRUE(docking_->IsLanded());
  EXPECT_EQ(parts_->dockedTold, 1);
  EXPECT_FLOAT_EQ(docking_->PadRelativeTransform().translation.Lane(0), 0.5f);
  EXPECT_FLOAT_EQ(docking_->PadRelativeTransform().translation.Lane(1), -0.05f);
}

TEST_F(ShipDocking, OnlyTheFirstFailingCheckIsToldAndTheShipStaysIdle) {
  struct Case {
    const char* name;
    bool hostile;
    float offences[3];
    float distance;    // of the station from the ship
    const char* text;  // null: nothing said
  };
  const Case cases[] = {
      {"hostile before offences and distance", true, {12.9f, 40.2f, 3.0f}, 9000.0f, "6 $DockingFailed_Hostile;"},
      {"offences before distance", false, {12.9f, 40.2f, 3.0f}, 9000.0f, "6 $DockingFailed_Offences:#offencetimer=40;"},
      {"1 m beyond the allowed distance",
       false,
       {0.0f, 0.0f, 0.0f},
       7500.6f,
       "6 $DockingFailed_Distance:#distance=7500;"},
      {"no station within 20000 m", false, {0.0f, 0.0f, 0.0f}, 20000.0f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installations_.list.clear();
    MakeStation(oVector4(0.0f, 0.0f, c.distance));
    allegiance_->hostile = c.hostile;
    MakeShip();
    for (int k = 0; k < 3; ++k) parts_->offences[k] = c.offences[k];
    control_->dockingRequest = true;
    Frame();
    Frame();
    EXPECT_EQ(docking_->GetDockingState(), DockingState_Idle);
    EXPECT_FALSE(docking_->HasRequest());
    if (c.text == nullptr) {
      EXPECT_TRUE(parts_->said.empty());
      EXPECT_TRUE(parts_->cues.empty());
    } else {
      ASSERT_EQ(parts_->said.size(), 1u);
      EXPECT_EQ(parts_->said[0], c.text);
      EXPECT_EQ(parts_->cues, std::vector<std::string>{"denied"});
    }
  }
}

TEST_F(ShipDocking, TheDockingTimerExpiresOnlyBelowZero) {
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  MakeShip();
  Approach();
  // 600 s in frames of 0.5 s reach exactly 0: still approaching.
  for (int i = 0; i < 1200; ++i) Frame(0.5f);
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Approaching);
  EXPECT_FLOAT_EQ(docking_->GetApproachTimeLeft(), 0.0f);
  Frame(0.5f);
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Idle);
  EXPECT_TRUE(Said("6 $STATION_docking_timeexpired;"));
  EXPECT_FLOAT_EQ(docking_->GetApproachTimeLeft(), -1.0f);
  EXPECT_FALSE(docking_->HasRequest());
  EXPECT_FALSE(station_->Pad(0).GetOwner().IsSet());  // released
  EXPECT_EQ(docking_->GetAssignedPadIndex(), LaunchBayRequest::kNoPad);
}

TEST_F(ShipDocking, CancellingWaitsWithTheRequestHeldButEndsAnApproach) {
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  MakeShip();
  control_->dockingRequest = true;
  ASSERT_TRUE(FramesUntilState(DockingState_AwaitingReply));
  control_->dockingCancel = true;
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Idle);
  EXPECT_TRUE(Said("6 $STATION_docking_cancelled;"));
  EXPECT_TRUE(docking_->HasRequest());  // replaced by the next request
  Approach();
  parts_->said.clear();
  control_->dockingCancel = true;
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Idle);
  EXPECT_EQ(parts_->said, std::vector<std::string>{"6 $STATION_docking_cancelled;"});
  EXPECT_FALSE(docking_->HasRequest());
  EXPECT_FALSE(station_->Pad(0).GetOwner().IsSet());
}

TEST_F(ShipDocking, AStationThatDiesDuringTheDockingReturnsTheShipToIdleOnce) {
  const int32_t stages[] = {DockingState_AwaitingReply, DockingState_Approaching, DockingState_Docked};
  int lines = 0;
  SetObjectLogObserver(&CountDeadStationLines, &lines);
  MakeShip();
  for (int32_t stage : stages) {
    SCOPED_TRACE(stage);
    installations_.list.clear();
    const GameObjectHandle station = MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
    if (stage == DockingState_Docked) {
      Land();
      for (int i = 0; i < 14; ++i) Frame(0.5f);
    } else {
      control_->dockingRequest = true;
      ASSERT_TRUE(FramesUntilState(stage));
    }
    ASSERT_EQ(docking_->GetDockingState(), stage);
    station.KillObject(0);
    PassUntil([&] { return !station.IsFullyLive(); });
    Frame();
    EXPECT_EQ(docking_->GetDockingState(), DockingState_Idle);
    EXPECT_FALSE(docking_->HasRequest());
    EXPECT_FLOAT_EQ(docking_->GetApproachTimeLeft(), -1.0f);
    EXPECT_FALSE(docking_->GetStation().IsSet());
    EXPECT_EQ(docking_->GetAssignedPadIndex(), LaunchBayRequest::kNoPad);
  }
  SetObjectLogObserver(nullptr, nullptr);
  EXPECT_EQ(lines, 1);
}

TEST_F(ShipDocking, AssistedShipsLandUpToThreeTimesThePadToleranceOffCentre) {
  struct Case {
    const char* name;
    bool aiPiloted;
    bool engaged;
    float offset;  // from the pad centre, tolerance 2 m
    bool lands;
  };
  const Case cases[] = {
      {"player within the tolerance", false, false, 1.9f, true},
      {"player beyond it", false, false, 5.9f, false},
      {"AI ship at 2.95 times", true, false, 5.9f, true},
      {"approach controller engaged", false, true, 5.9f, true},
      {"AI ship beyond 3 times", true, false, 6.1f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installations_.list.clear();
    MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
    MakeShip();
    Approach();
    control_->aiPiloted = c.aiPiloted;
    parts_->engaged = c.engaged;
    PlaceOverPad(oVector4(c.offset, -0.05f, 0.0f, 0.0f), oVector4::Zero());
    Frame();
    EXPECT_EQ(docking_->IsLanded(), c.lands);
  }
}

TEST_F(ShipDocking, TheGearIsAskedForOncePerApproachAndLandingWaitsForIt) {
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  MakeShip();
  Approach();
  parts_->gearDown = false;
  PlaceOverPad(oVector4(0.0f, -0.05f, 0.0f, 0.0f), oVector4::Zero());
  Frame();
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Approaching);
  EXPECT_TRUE(docking_->GetLandingGearWarned());
  EXPECT_EQ(parts_->shown.back(), "1 $DOCKING_deploy_landing_gear;");
  EXPECT_EQ(std::count(parts_->cues.begin(), parts_->cues.end(), "gear"), 1);
  // Away from the pad the reminder is armed again.
  PlaceOverPad(oVector4(0.0f, 200.0f, 0.0f, 0.0f), oVector4::Zero());
  Frame();
  EXPECT_FALSE(docking_->GetLandingGearWarned());
  PlaceOverPad(oVector4(0.0f, -0.05f, 0.0f, 0.0f), oVector4::Zero());
  parts_->gearDown = true;
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Settling);
}

// At an enclosed bay the landing test waits until the ship is in the
// station's atmosphere (inside its interior); an open bay tests at once.
// The local player's ship samples the nearest station before the test, so
// it lands in the frame it arrives; an AI ship samples only its docking
// station during the approach, after the test, so it lands a frame later.
TEST_F(ShipDocking, AnEnclosedBayLetsTheShipLandOnlyOnceInsideItsAtmosphere) {
  struct Case {
    const char* name;
    bool enclosed;
    bool aiPiloted;
    bool overPad;   // else 1000 m out, beyond the interior
    bool testRuns;  // in the first frame
    bool lands;     // in the second, with the gear down
  };
  const Case cases[] = {
      {"open bay, outside", false, false, false, true, false},
      {"enclosed bay, outside", true, false, false, false, false},
      {"enclosed bay, player over the pad", true, false, true, true, true},
      {"enclosed bay, AI ship over the pad", true, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installations_.list.clear();
    MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
    station_->SetEnclosed(c.enclosed);
    MakeShip();
    Approach();
    control_->aiPiloted = c.aiPiloted;
    parts_->gearDown = false;
    if (c.overPad) {
      PlaceOverPad(oVector4(0.0f, -0.05f, 0.0f, 0.0f), oVector4::Zero());
    } else {
      parts_->transform = oMatrix44::Identity();
    }
    // With the gear up first: the reminder shows whether the test ran.
    Frame();
    float padSpace[3];
    docking_->GetPadPosition(padSpace);
    EXPECT_EQ(padSpace[2] != 0.0f, c.testRuns && !c.overPad);
    EXPECT_EQ(docking_->GetLandingGearWarned(), c.testRuns && c.overPad);
    EXPECT_EQ(docking_->InAtmosphere(), c.enclosed && c.overPad && !c.aiPiloted);
    EXPECT_EQ(docking_->Atmosphere().Density() > 0.0f, c.overPad);
    parts_->gearDown = true;
    Frame();
    EXPECT_EQ(docking_->IsLanded(), c.lands);
  }
  // The AI ship's one sample a frame moved the smoothed value a tenth of the
  // way each time.
  EXPECT_FLOAT_EQ(docking_->Atmosphere().smoothed.x(), 0.19f);
  EXPECT_TRUE(docking_->InAtmosphere());
}

// The local player hears the station's atmosphere rise a tenth of the way
// each frame inside an enclosed bay; nobody else's ship is heard.
TEST_F(ShipDocking, TheLocalPlayerHearsTheStationAtmosphereAroundTheShip) {
  audio_test::RecordingAudio audio;
  AtmosphereConditions conditions;
  global_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio));
  global_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(&conditions));
  // Another pilot's ship first: it stays beside the player's.
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "the local player's ship" : "another pilot's ship");
    audio.rtpcs.clear();
    conditions.atmosphere.clear();
    installations_.list.clear();
    MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
    station_->SetEnclosed(true);
    MakeShip();
    if (!own) control_->pilot = GameObjectHandle();
    // Over the first pad, inside the interior.
    parts_->transform = oMatrix44::Identity();
    parts_->transform.translation = oVector4(-50.0f, 0.0f, 1000.0f, 1.0f);
    Frame();
    Frame();
    std::vector<std::string> heard;
    for (const std::string& rtpc : audio.rtpcs) {
      if (rtpc.rfind("atmosphere=", 0) == 0) heard.push_back(rtpc);
    }
    if (own) {
      EXPECT_EQ(heard, (std::vector<std::string>{"atmosphere=0.100000", "atmosphere=0.190000"}));
      ASSERT_EQ(conditions.atmosphere.size(), 2u);
      EXPECT_FLOAT_EQ(conditions.atmosphere[1], 0.19f);
    } else {
      EXPECT_TRUE(heard.empty());
      EXPECT_TRUE(conditions.atmosphere.empty());
    }
    EXPECT_TRUE(docking_->InAtmosphere());
  }
  global_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(nullptr));
  global_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(nullptr));
}

// Inside the atmosphere of the enclosed bay it docks at, the ship's rig
// takes the station's lighting at the next late pass; once out of it, its own comes back. The
// player's ship going away leaves the player in no atmosphere.
TEST_F(ShipDocking, TheStationsLightingLightsTheShipInsideItsAtmosphere) {
  AtmosphereConditions conditions;
  global_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(&conditions));
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  station_->SetEnclosed(true);
  const GameObjectHandle ship = MakeShip();
  // Docking with the station, gear up so that it does not touch down.
  Approach();
  parts_->gearDown = false;
  struct Step {
    float z;  // the ship's place along the station's axis
    int32_t state;
    LightingEnvironment* rig;
  };
  const Step steps[] = {
      {1000.0f, 1, nullptr},             // entered: the late pass has not run since
      {1000.0f, 2, StationLighting()},   // inside
      {1000.0f, 2, StationLighting()},   // and stays
      {-5000.0f, 3, StationLighting()},  // left
      {-5000.0f, 0, OwnLighting()},      // its own lighting back
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.state);
    parts_->transform = oMatrix44::Identity();
    parts_->transform.translation = oVector4(-50.0f, 0.0f, step.z, 1.0f);
    Frame();
    EXPECT_EQ(docking_->AtmosphereState(), step.state);
    EXPECT_EQ(parts_->rigLighting, step.rig);
  }
  ASSERT_FALSE(conditions.atmosphere.empty());
  EXPECT_GT(conditions.atmosphere.back(), 0.0f);  // the smoothed value is still falling
  ship.KillObject(0);
  PassUntil([&] { return conditions.atmosphere.back() == 0.0f; });
  EXPECT_EQ(conditions.atmosphere.back(), 0.0f);
  global_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(nullptr));
}

// A peer's atmosphere flag restarts the tracker where the two disagree.
TEST_F(ShipDocking, APeersAtmosphereFlagRestartsTheTracker) {
  MakeShip();
  ShipDockingComponent::Replicated values;
  values.inAtmosphere = true;
  docking_->ReceiveForTest(values);
  EXPECT_FLOAT_EQ(docking_->Atmosphere().Density(), 1.0f);
  EXPECT_FLOAT_EQ(docking_->Atmosphere().smoothed.x(), 1.0f);
  values.inAtmosphere = false;
  docking_->ReceiveForTest(values);
  EXPECT_FLOAT_EQ(docking_->Atmosphere().Density(), 0.0f);
  EXPECT_FLOAT_EQ(docking_->Atmosphere().smoothed.x(), 0.0f);
}

TEST_F(ShipDocking, PeersIgnoreStatesOutsideTheRangeAndReadBadTimesAsMinusOne) {
  MakeShip();
  struct Case {
    int32_t state;
    float time;
    int32_t shownState;
    float shownTime;
  };
  const Case cases[] = {
      {DockingState_Approaching, 321.0f, DockingState_Approaching, 321.0f},
      {11, NAN, DockingState_Approaching, -1.0f},
      {-1, INFINITY, DockingState_Approaching, -1.0f},
      {DockingState_Departing, 5.0f, DockingState_Departing, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ShipDockingComponent::Replicated values;
    values.state = c.state;
    values.dockingTimeLeft = c.time;
    docking_->ReceiveForTest(values);
    EXPECT_EQ(docking_->GetDockingState(), c.shownState);
    EXPECT_FLOAT_EQ(docking_->GetApproachTimeLeft(), c.shownTime);
  }
}

TEST_F(ShipDocking, TheSettleEndsOnTheStepThatReachesSixAndAHalfSeconds) {
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  MakeShip();
  Land();
  for (int i = 0; i < 12; ++i) Frame(0.5f);
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Settling);
  Frame(0.5f);
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Docked);
  EXPECT_TRUE(docking_->IsDocked());
  // Resting upright at the pad's origin: the docked transform is the pad's.
  oMatrix44 docked;
  ASSERT_TRUE(docking_->GetDockedTransform(&docked));
  const oMatrix44 pad = station_->Pad(0).GetLandingPointWorld();
  for (int r = 0; r < 4; ++r) {
    for (int lane = 0; lane < 3; ++lane) EXPECT_NEAR(docked.Row(r).Lane(lane), pad.Row(r).Lane(lane), 1e-4f);
  }
}

TEST_F(ShipDocking, HangarRequestsMoveThePadAndLaunchLeavesThroughDeparting) {
  const GameObjectHandle station = MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  MakeShip();
  Land();
  for (int i = 0; i < 14; ++i) Frame(0.5f);
  ASSERT_EQ(docking_->GetDockingState(), DockingState_Docked);
  EXPECT_EQ(flow_.events, std::vector<std::string>{"706174791 id=" + std::to_string(station.GetId())});
  // The cockpit has shown the grant; the status now follows the state.
  docking_->AckGrantNotice();
  struct Step {
    uint8_t request;  // written before the frame
    int32_t state;    // after it
    uint8_t padStatus;
    uint8_t requestAfter;
    int32_t status;  // the cockpit's docking status
  };
  const Step steps[] = {
      {4, DockingState_InHangar, 1, 4, 3},  // lowered; the byte stays for the next state
      {4, DockingState_InHangar, 1, 0, 3},  // InHangar clears a 4
      {3, DockingState_Docked, 2, 3, 3},    // raised
      {3, DockingState_Docked, 2, 0, 3},    // Docked clears a 3
      {4, DockingState_InHangar, 1, 4, 3},
      {2, DockingState_Docked, 2, 2, 3},  // a launch from the hangar raises the pad first
      {2, DockingState_LaunchPending, 2, 2, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.request));
    control_->servicesRequest = step.request;
    Frame();
    EXPECT_EQ(docking_->GetDockingState(), step.state);
    EXPECT_EQ(station_->Pad(0).GetHangarStatus(), step.padStatus);
    EXPECT_EQ(control_->servicesRequest, step.requestAfter);
    EXPECT_EQ(docking_->GetDockingMode(), step.status);
  }
  // The launch save finished: the pad is up, the ship launches.
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Launching);
  EXPECT_FLOAT_EQ(docking_->GetLeaveTimeLeft(), 300.0f);
  EXPECT_EQ(flow_.events.back(), "462747818 id=" + std::to_string(station.GetId()));
  EXPECT_EQ(station_->Pad(0).GetHangarStatus(), 0);  // back at rest
  // A request while inside is refused; out of the interior it departs.
  control_->dockingRequest = true;
  parts_->transform.translation = oVector4(0.0f, 0.0f, 1000.0f - 400.0f, 1.0f);
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Departing);
  EXPECT_TRUE(Said("6 $STATION_docking_requestfailinside;"));
  control_->dockingRequest = true;
  Frame(0.5f);
  EXPECT_TRUE(Said("6 $STATION_docking_requestfailnotyetclear;"));
  // The local player's ship is idle 10 s after leaving.
  for (int i = 0; i < 18; ++i) Frame(0.5f);
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Departing);
  Frame(0.5f);
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Idle);
  EXPECT_FALSE(station_->Pad(0).GetOwner().IsSet());
  EXPECT_TRUE(flow_.disconnects.empty());
}

// The station's welcome: asked for while docked it plays and shows until
// an idle request; a launch request makes the ship no longer docked-like,
// which idles the station without being asked.
TEST_F(ShipDocking, TheWelcomePlaysWhileDockedAndALaunchRequestIdlesTheStation) {
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  MakeShip();
  docking_->RequestWelcome(true);
  Frame();
  EXPECT_FALSE(station_->IsBusy());  // not docked: the request is dropped
  Land();
  docking_->RequestWelcome(true);
  Frame();
  EXPECT_TRUE(station_->IsBusy());
  EXPECT_TRUE(docking_->IsStationWelcomeShowing());
  Frame();
  EXPECT_TRUE(docking_->IsStationWelcomeShowing());  // requests are taken once, the welcome stays
  docking_->RequestWelcome(false);
  EXPECT_FALSE(docking_->IsStationWelcomeShowing());  // an idle request pending
  Frame();
  EXPECT_FALSE(station_->IsBusy());
  docking_->RequestWelcome(true);
  Frame();
  ASSERT_TRUE(station_->IsBusy());
  control_->servicesRequest = 2;
  Frame();
  EXPECT_FALSE(station_->IsBusy());
  EXPECT_FALSE(docking_->IsStationWelcomeShowing());
}

// The pilot's two light switches reach the station each frame; the light
// counts as on only while switched on and the station's lights are lit.
// The third switch is cleared while the ship is not docked.
TEST_F(ShipDocking, TheStationLightSwitchesReachTheStationEachFrame) {
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  MakeShip();
  Approach();
  docking_->SetStationLightA(true);
  EXPECT_FALSE(docking_->IsStationLightOn());  // the station is not lit yet
  station_->SetFlagC(true);
  Frame();
  EXPECT_TRUE(station_->AreLightsLit());
  EXPECT_TRUE(docking_->IsStationLightOn());
  EXPECT_FALSE(station_->FlagB());
  EXPECT_FALSE(station_->FlagC());  // approaching
  docking_->SetStationLightA(false);
  docking_->SetStationLightB(true);
  Frame();
  EXPECT_FALSE(station_->AreLightsLit());
  EXPECT_FALSE(docking_->IsStationLightOn());
  EXPECT_TRUE(station_->FlagB());
  // Docked, the third switch is left as the station has it.
  PlaceOverPad(oVector4(0.0f, -0.05f, 0.0f, 0.0f), oVector4::Zero());
  Frame();
  ASSERT_EQ(docking_->GetDockingState(), DockingState_Settling);
  station_->SetFlagC(true);
  Frame();
  EXPECT_TRUE(station_->FlagC());
  // Lit by someone else, the station's light is not the pilot's.
  station_->SetLightsOn(true);
  EXPECT_FALSE(docking_->IsStationLightOn());
}

// The docking status: 1 in flight, 3 docked, and 2 while the local
// player's character has its status flag set.
TEST_F(ShipDocking, TheDockingStatusFollowsThePlayersCharacterFlag) {
  ObjectPrototype& prototype = NewPrototype("Character");
  ASSERT_TRUE(prototype.AddComponent(oStringA(FlaggedCharacter::kClassName)));
  const GameObjectHandle character = MakeLive(prototype);
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  const GameObjectHandle ship = MakeShip();
  ComponentOf<ship_test::Neighbour>(ship)->localCharacter = character;
  control_->pilot = character;
  EXPECT_EQ(docking_->GetDockingMode(), 1);
  ComponentOf<FlaggedCharacter>(character)->flag = true;
  EXPECT_EQ(docking_->GetDockingMode(), 2);
  ComponentOf<FlaggedCharacter>(character)->flag = false;
  Land();
  EXPECT_EQ(docking_->GetDockingMode(), 3);
}

// The stand-in station's presentation: a video plays while it has a
// request (two requests need two releases, a stray release is ignored);
// listeners hear the flag when added and on each change, once each.
struct StationListenerProbe final : IStationListener {
  bool active = false;
  std::vector<bool> heard;
  bool IsActive() const override { return active; }
  void OnListenerFlag(bool flag) override { heard.push_back(flag); }
};

TEST_F(ShipDocking, TheStandInStationCountsVideoRequestsAndTellsItsListeners) {
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  IStation* station = station_;
  station->ReleaseVideo(7);
  station->RequestVideo(7);
  station->RequestVideo(7);
  station->ReleaseVideo(7);
  EXPECT_TRUE(station->IsVideoPlaying(7));
  EXPECT_FALSE(station->IsVideoPlaying(8));
  station->ReleaseVideo(7);
  EXPECT_FALSE(station->IsVideoPlaying(7));

  StationListenerProbe probe;
  station->AddListener(&probe);
  station->AddListener(&probe);
  EXPECT_FALSE(station->AnyListenerActive());
  station->SetListenerFlag(true);
  station->SetListenerFlag(true);
  EXPECT_FALSE(station->AnyListenerActive());  // none active
  probe.active = true;
  EXPECT_TRUE(station->AnyListenerActive());
  station->RemoveListener(&probe);
  EXPECT_FALSE(station->AnyListenerActive());
  station->SetListenerFlag(false);
  EXPECT_EQ(probe.heard, (std::vector<bool>{false, true}));
}

TEST_F(ShipDocking, TheLocalPlayersDockingRaisesItsGameEvents) {
  std::vector<int32_t> heard;
  GameEventListener listeners[4];
  for (int32_t i = 0; i < 4; ++i) {
    listeners[i].kind = 8 + i;
    listeners[i].heard = &heard;
    SubscriberSlot::SubscribeHub(listeners[i].slot, ShipDockingComponent::GameEventHub(8 + i), kGameEventPass);
  }
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  MakeShip();
  Land();                                    // 8 touchdown
  for (int i = 0; i < 14; ++i) Frame(0.5f);  // docked
  control_->servicesRequest = 4;
  Frame();
  control_->servicesRequest = 3;  // 11 raised to the surface
  Frame();
  control_->servicesRequest = 2;
  Frame();
  Frame();  // 10 launched
  parts_->transform.translation = oVector4(0.0f, 0.0f, 600.0f, 1.0f);
  for (int i = 0; i < 30; ++i) Frame(0.5f);  // 9 cleared after departing
  for (GameEventListener& listener : listeners) {
    SubscriberSlot::UnsubscribeHub(listener.slot, ShipDockingComponent::GameEventHub(listener.kind), kGameEventPass);
  }
  EXPECT_EQ(heard, (std::vector<int32_t>{8, 11, 10, 9}));
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Idle);
}

// An AI ship on its pad is launched by its pilot through PrepareLaunchFrom.
// The station has no free hangar to give, so the ship keeps its bay: it
// stays inside while launching, departs once out of the interior, and the
// pilot's clearing at the end releases its pad.
TEST_F(ShipDocking, ALandedShipLaunchedByItsPilotKeepsItsPadUntilItsDockingIsCleared) {
  const GameObjectHandle station = MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  const GameObjectHandle ship = MakeShip();
  Land();
  for (int i = 0; i < 14; ++i) Frame(0.5f);
  ASSERT_EQ(docking_->GetDockingState(), DockingState_Docked);
  control_->aiPiloted = true;
  ASSERT_TRUE(docking_->PrepareLaunchFrom(station));
  EXPECT_EQ(control_->servicesRequest, 2);
  EXPECT_TRUE(docking_->HasPadAssignment());
  ASSERT_TRUE(FramesUntilState(DockingState_Launching, 10));
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Launching);  // still inside
  parts_->transform.translation = oVector4(0.0f, 0.0f, 600.0f, 1.0f);
  Frame();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Departing);
  EXPECT_TRUE(station_->Pad(0).GetOwner() == ship);
  docking_->ClearDockingState();
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Idle);
  EXPECT_FALSE(station_->Pad(0).GetOwner().IsSet());
}

TEST_F(ShipDocking, ASaveThatFailsAtTouchdownIsReportedAsTheDockDisconnect) {
  struct Case {
    bool succeeds;
    std::vector<std::string> disconnects;
  };
  const Case cases[] = {{true, {}}, {false, {"Dock 2"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.succeeds);
    installations_.list.clear();
    flow_.disconnects.clear();
    MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
    MakeShip();
    parts_->finishSave = false;
    parts_->saveSucceeds = c.succeeds;
    Land();
    EXPECT_EQ(parts_->savesStarted, 1);
    // The settle waits while the save runs.
    for (int i = 0; i < 20; ++i) Frame(0.5f);
    EXPECT_EQ(docking_->GetDockingState(), DockingState_Settling);
    EXPECT_TRUE(docking_->SavePending());
    parts_->finishSave = true;
    Frame(0.5f);
    EXPECT_FALSE(docking_->SavePending());
    EXPECT_EQ(flow_.disconnects, c.disconnects);
    for (int i = 0; i < 14; ++i) Frame(0.5f);
    EXPECT_EQ(docking_->GetDockingState(), DockingState_Docked);
  }
}

// A commander whose saves are held back starts none at touchdown, and the
// settle does not wait for one.
TEST_F(ShipDocking, ASuspendedCommanderStartsNoSaveAndTheSettleGoesOn) {
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  MakeShip();
  parts_->suspended = true;
  parts_->finishSave = false;
  Land();
  EXPECT_EQ(parts_->savesStarted, 0);
  EXPECT_FALSE(docking_->SavePending());
  for (int i = 0; i < 14; ++i) Frame(0.5f);
  EXPECT_EQ(docking_->GetDockingState(), DockingState_Docked);
}

// Every launch is told to the game flow. Another pilot's ship closes its
// hatch on the way out and is told to the radar's traffic monitor each
// frame it launches from the live station; the player's ship is not.
TEST_F(ShipDocking, ALaunchIsToldToTheGameFlowAndOtherPilotsShipsToTheRadar) {
  SessionAndRadar session;
  global_.Register(InterfaceIdFor<IGameSessionNotice>(), static_cast<IGameSessionNotice*>(&session));
  global_.Register(InterfaceIdFor<IRadarService>(), static_cast<IRadarService*>(&session));
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "the local player's ship" : "another pilot's ship");
    session.launches = 0;
    session.leaving.clear();
    session.stations.clear();
    session.pads.clear();
    installations_.list.clear();
    const GameObjectHandle station = MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
    const GameObjectHandle ship = MakeShip();
    if (!own) control_->pilot = GameObjectHandle();
    Land();
    for (int i = 0; i < 14; ++i) Frame(0.5f);
    ASSERT_EQ(docking_->GetDockingState(), DockingState_Docked);
    control_->cargoBayDoorsOpen = true;
    control_->servicesRequest = 2;
    ASSERT_TRUE(FramesUntilState(DockingState_Launching, 10));
    EXPECT_EQ(session.launches, 1);
    EXPECT_EQ(control_->cargoBayDoorsOpen, own);
    EXPECT_TRUE(session.leaving.empty());
    Frame();
    Frame();
    ASSERT_EQ(docking_->GetDockingState(), DockingState_Launching);
    if (own) {
      EXPECT_TRUE(session.leaving.empty());
    } else {
      EXPECT_EQ(session.leaving, (std::vector<GameObjectHandle>{ship, ship}));
      EXPECT_EQ(session.stations, (std::vector<GameObjectHandle>{station, station}));
      EXPECT_EQ(session.pads, (std::vector<uint8_t>{0, 0}));
    }
    parts_->transform.translation = oVector4(0.0f, 0.0f, 600.0f, 1.0f);
    Frame();
    EXPECT_EQ(docking_->GetDockingState(), DockingState_Departing);
    EXPECT_EQ(session.launches, 1);
  }
  global_.Register(InterfaceIdFor<IGameSessionNotice>(), static_cast<IGameSessionNotice*>(nullptr));
  global_.Register(InterfaceIdFor<IRadarService>(), static_cast<IRadarService*>(nullptr));
}

TEST_F(ShipDocking, APadThatForgetsItsOwnerIsRemindedAfterASecond) {
  const GameObjectHandle station = MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  const GameObjectHandle ship = MakeShip();
  Approach();
  EXPECT_EQ(docking_->GetDockingMode(), 1);  // not near the pad yet
  station_->Pad(0).ClearOwner();
  for (int i = 0; i < 4; ++i) Frame(0.25f);  // 1.0 s: not yet beyond it
  EXPECT_FALSE(station_->Pad(0).GetOwner().IsSet());
  Frame(0.25f);
  EXPECT_TRUE(station_->Pad(0).GetOwner() == ship);
  // Near the pad with the grant not yet acknowledged: the approach status.
  PlaceOverPad(oVector4(0.0f, 3.0f, 0.0f, 0.0f), oVector4::Zero());
  Frame();
  EXPECT_EQ(docking_->GetDockingMode(), 2);
  docking_->AckGrantNotice();
  EXPECT_EQ(docking_->GetDockingMode(), 1);
  (void)station;
}

TEST_F(ShipDocking, ARequestAtAChosenStationSkipsTheChecks) {
  const GameObjectHandle station = MakeStation(oVector4(0.0f, 0.0f, 9000.0f));  // beyond the allowed distance
  allegiance_->hostile = true;
  MakeShip();
  EXPECT_FALSE(docking_->RequestDockingAt(GameObjectHandle()));
  ASSERT_TRUE(docking_->RequestDockingAt(station));
  EXPECT_EQ(docking_->GetDockingState(), DockingState_AwaitingReply);
  EXPECT_TRUE(docking_->HasRequest());
  ASSERT_TRUE(FramesUntilState(DockingState_Approaching, 30));
  EXPECT_TRUE(parts_->cues == std::vector<std::string>{"granted"});
}

TEST_F(ShipDocking, AShipPlacedInTheHangarWaitsForItsPadBeforeItGoesLive) {
  const GameObjectHandle station = MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  ObjectPrototype& prototype = NewPrototype("Ship");
  ASSERT_TRUE(prototype.AddComponent(oStringA(DockingShipParts::kClassName)));
  ASSERT_TRUE(prototype.AddComponent(oStringA(ship_test::Neighbour::kClassName), &player_, sizeof player_));
  ASSERT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
  ASSERT_TRUE(prototype.AddComponent(oStringA(LaunchBayClient::kClassName)));
  ASSERT_TRUE(prototype.AddComponentByKey(ShipDockingComponent::kClassKey, &settings_, sizeof settings_));
  const GameObjectHandle ship = Create(prototype);
  objects_.push_back(ship);
  docking_ = ComponentOf<ShipDockingComponent>(ship);
  ASSERT_NE(docking_, nullptr);
  // The local player's ship: it hears the hangar's full atmosphere at once.
  audio_test::RecordingAudio audio;
  global_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio));
  ComponentOf<ship_test::Neighbour>(ship)->localCharacter = ship;
  ship.GetInterfacePlain<IShipControl>()->pilot = ship;
  docking_->PlaceDockedAtPad(station);
  EXPECT_EQ(docking_->GetDockingState(), DockingState_InHangar);
  EXPECT_TRUE(docking_->GetStation() == station);
  EXPECT_TRUE(docking_->GetLandingGearWarned());
  EXPECT_TRUE(docking_->GrantNotice());
  EXPECT_EQ(docking_->GetAssignedPadIndex(), LaunchBayRequest::kNoPad);
  EXPECT_TRUE(ship.GetInterfacePlain<IShipControl>()->cargoBayDoorsOpen);
  GameObject::FromHandle(ship)->GoLive();
  PassUntil([] { return false; }, 5);
  EXPECT_TRUE(ship.GetInterfacePlain<IShipControl>()->cargoBayDoorsOpen);
  ASSERT_FALSE(audio.rtpcs.empty());
  EXPECT_EQ(audio.rtpcs.front(), "atmosphere=1.000000");
  global_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(nullptr));
  // The request is made and the phase waits for its answer.
  EXPECT_FALSE(ship.IsLive());
  EXPECT_TRUE(docking_->HasRequest());
  EXPECT_EQ(docking_->Reply(), DockingReply_Pending);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(docking_->ReadinessPhase2(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting For Dock Request Reply"), std::string::npos);
  // Emitters not built yet: the phase waits for them before anything else.
  audio_test::TwoEmitters emitters;
  emitters.ready = false;
  global_.Register(InterfaceIdFor<IAudioEmitterManager>(), static_cast<IAudioEmitterManager*>(&emitters));
  ReadinessReporter waiting(true);
  EXPECT_FALSE(docking_->ReadinessPhase2(waiting));
  EXPECT_NE(std::string(waiting.Text().Text()).find("emitters wait"), std::string::npos);
  EXPECT_EQ(std::string(waiting.Text().Text()).find("Waiting For Dock"), std::string::npos);
  global_.Register(InterfaceIdFor<IAudioEmitterManager>(), static_cast<IAudioEmitterManager*>(nullptr));
}

TEST_F(ShipDocking, TheDockingAreaIsTheNearestStationsInteriorOrItsHangar) {
  // The ship flies at the origin; the station's interior reaches 150 m
  // along z from its centre.
  struct Case {
    const char* name;
    bool station;
    float stationZ;
    bool inHangar;
    bool inside;
  };
  const Case cases[] = {
      {"no station in the location", false, 0.0f, false, false},
      {"inside the interior", true, 100.0f, false, true},
      {"outside it", true, 1000.0f, false, false},
      {"in the hangar of a pad outside it", true, 1000.0f, true, true},
      {"in the hangar of a station beyond the search", true, 30000.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installations_.list.clear();
    GameObjectHandle station;
    if (c.station) station = MakeStation(oVector4(0.0f, 0.0f, c.stationZ));
    if (c.inHangar) {
      ObjectPrototype& prototype = NewPrototype("Ship");
      ASSERT_TRUE(prototype.AddComponent(oStringA(DockingShipParts::kClassName)));
      ASSERT_TRUE(prototype.AddComponent(oStringA(ship_test::Neighbour::kClassName), &player_, sizeof player_));
      ASSERT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
      ASSERT_TRUE(prototype.AddComponent(oStringA(LaunchBayClient::kClassName)));
      ASSERT_TRUE(prototype.AddComponentByKey(ShipDockingComponent::kClassKey, &settings_, sizeof settings_));
      const GameObjectHandle ship = Create(prototype);
      objects_.push_back(ship);
      docking_ = ComponentOf<ShipDockingComponent>(ship);
      ASSERT_NE(docking_, nullptr);
      docking_->PlaceDockedAtPad(station);
      ASSERT_EQ(docking_->GetDockingState(), DockingState_InHangar);
    } else {
      MakeShip();
    }
    const IShipDocking* docking = docking_;
    EXPECT_EQ(docking->IsInsideStationZone(), c.inside);
    EXPECT_EQ(docking->IsInsideAnyStation(), c.inside);
  }
}

TEST_F(ShipDocking, TheDockingNodeIsWhatLandsAndTheShipRestsAboveIt) {
  settings_.dockingNode = 7;
  MakeStation(oVector4(0.0f, 0.0f, 1000.0f));
  MakeShip();
  Approach();
  // The ship's origin is 1.95 m above the pad: its node 0.05 m below.
  PlaceOverPad(oVector4(0.0f, 1.95f, 0.0f, 0.0f), oVector4::Zero());
  oMatrix44 reference;
  docking_->GetReferenceTransform(&reference);
  EXPECT_NEAR(reference.translation.Lane(1), -0.05f, 1e-4f);
  Frame();
  ASSERT_EQ(docking_->GetDockingState(), DockingState_Settling);
  for (int i = 0; i < 14; ++i) Frame(0.5f);
  ASSERT_EQ(docking_->GetDockingState(), DockingState_Docked);
  oMatrix44 docked;
  ASSERT_TRUE(docking_->GetDockedTransform(&docked));
  const oMatrix44 pad = station_->Pad(0).GetLandingPointWorld();
  EXPECT_NEAR(docked.translation.Lane(1), pad.translation.Lane(1) + 2.0f, 1e-4f);
  EXPECT_NEAR(docked.translation.Lane(0), pad.translation.Lane(0), 1e-4f);
}

TEST_F(ShipDocking, WithoutAPadTheDockedTransformIsNotANumber) {
  MakeShip();
  oMatrix44 docked = oMatrix44::Identity();
  EXPECT_FALSE(docking_->GetDockedTransform(&docked));
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isnan(docked.Row(r).Lane(0)));
  EXPECT_EQ(docking_->GetDockingMode(), 1);
  EXPECT_EQ(docking_->GetPadState(), 3);
}

}  // namespace
