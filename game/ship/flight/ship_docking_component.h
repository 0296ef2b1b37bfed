// ShipDockingComponent: takes a ship from open space onto a station's
// landing pad (IShipDocking). The pilot's docking request (the control
// block's docking request and cancel flags) asks the nearest station that
// accepts docking, within 20000 m, after the hostility, offence and
// distance checks; a granted ship approaches its pad for up to 600 s and
// touches down once the landing test accepts it with its gear down.
//
// States: 0 Idle, 1 Requesting, 2 AwaitingReply, 3 Approaching, 4
// Settling, 5 Docked, 6 SpawnedDocked, 7 InHangar, 8 LaunchPending, 9
// Launching, 10 Departing. The state machine runs on the ship's authority;
// other machines follow six replicated variables (station, state, docking
// bay, pad number, docking time left, in atmosphere). A received state
// outside 0-10 is ignored and a docking time that is not finite reads -1.
// At a station with an entrance the landing test runs only once the ship
// is in the station's atmosphere (inside its entrance or interior), which
// the ship samples from the nearest station each frame (not AI ships) and
// from the station it docks with while approaching and launching. On the
// local player's ship the smoothed atmosphere goes to the audio each
// frame: the global parameter "atmosphere" and the audio conditions'
// atmosphere value. A ship that has entered a station's atmosphere lends
// its rig the station's lighting location on the next late pass
// (LateGlobalHub, while the ship's second flag is on) and takes its own
// back once it has left.
// Every launch tells the game flow (IGameSessionNotice); another pilot's
// ship closes its cargo hatch as it launches and, while launching from a
// live station, is told to the radar's traffic monitor each frame.
// A station that stops being live while the ship docks with it returns the
// ship to Idle (request released, docking time -1), logged once.
//
// Requests go through the ship's ILaunchBayClient to the station's docking
// controller (ILaunchBay, the docking bay); its pads are ILaunchPads (pad
// commands 0 rest, 1 lower into the hangar, 2 raise to the surface are
// their hangar states). The station answers IStationDocking.
//
// Settings record (`DockingSettings`, 24 bytes): dockingNode (u32, the
// ship rig's node whose frame is the docking reference; 0 none),
// padTolerance, maxTransverseSpeed, maxDescentSpeed, minForwardAlignment,
// maxRequestDistance (f32). A shorter block leaves the ship unable to
// dock (limits 0), reported once. Game thread (the lighting pass runs
// beside the early hubs and touches only the atmosphere state and the rig).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/ship_docking.h"
#include "game/ship/flight/ship_docking_rules.h"
#include "src/core/app/subscriber_hub.h"

struct KinematicOutput;
class IShipControl;
class ILocation;
template <class... Args>
class TypedRemoteMethod;

struct DockingSettings {
  uint32_t dockingNode = 0;
  float padTolerance = 0.0f;
  float maxTransverseSpeed = 0.0f;
  float maxDescentSpeed = 0.0f;
  float minForwardAlignment = 0.0f;
  float maxRequestDistance = 0.0f;
};
static_assert(sizeof(DockingSettings) == 24);

// The station atmosphere around a docking ship: the density is 1 where
// the station's nearest bay encloses the ship (its entrance and interior),
// else 0; the smoothed value moves a tenth of the way to each sample.
struct DockingAtmosphereTracker {
  // Docked: a full atmosphere already (both the sample and the smoothed
  // value); otherwise none.
  void Init(bool docked);
  void Sample(const GameObjectHandle& station, const oMatrix44& ship);
  float Density() const { return sample.x(); }

  oVector4 sample = oVector4::Zero();
  oVector4 smoothed = oVector4::Zero();
};

enum DockingState : int32_t {
  DockingState_Idle = 0,
  DockingState_Requesting = 1,
  DockingState_AwaitingReply = 2,
  DockingState_Approaching = 3,
  DockingState_Settling = 4,
  DockingState_Docked = 5,
  DockingState_SpawnedDocked = 6,
  DockingState_InHangar = 7,
  DockingState_LaunchPending = 8,
  DockingState_Launching = 9,
  DockingState_Departing = 10,
};

enum DockingReply : int32_t {
  DockingReply_None = 0,
  DockingReply_Pending = 1,
  DockingReply_Granted = 2,
  DockingReply_AwaitingPadState = 3,
  DockingReply_Denied = 4,
  DockingReply_TimedOut = 5,
};

class ShipDockingComponent final : public ComponentBase, public IShipDocking, public IDockingRequestCallback {
 public:
  static constexpr const char* kClassName = "ShipDockingComponent";
  static constexpr uint32_t kClassKey = 0x144944ABu;
  static constexpr uint32_t kPoolElements = 32;
  // Station messages are text chat kind 6.
  static constexpr int32_t kStationMessageKind = 6;

  ShipDockingComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  // The station atmosphere's lighting pass joins and leaves LateGlobalHub.
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;
  void OnVariablesReceived() override;
  void OnAuthorityLost() override;

  bool Update(float dt);
  // The second pass (LateGlobalHub): a ship that has entered a station's
  // atmosphere takes the station's lighting into its rig, and one that has
  // left it takes its own back.
  bool UpdateStationAtmosphere(float dt);
  // Going live: phase 1 passes once phase 2 (spawning docked) has; the
  // teardown's phases 3 and 4 clear a docking whose request is still held.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // IShipDocking.
  int32_t GetDockingState() const override { return state_; }
  bool IsLanded() const override { return state_ >= DockingState_Settling && state_ <= DockingState_LaunchPending; }
  bool IsApproaching() const override { return state_ == DockingState_Approaching; }
  bool IsLaunching() const override { return state_ == DockingState_LaunchPending || state_ == DockingState_Launching; }
  bool IsDocked() const override { return state_ >= DockingState_Docked && state_ <= DockingState_LaunchPending; }
  bool HasPadAssignment() const override;
  bool IsInsideStation() const override;
  bool IsInsideAnyStation() const override;
  // The docking-area test the AI pilots ask: the same as IsInsideAnyStation.
  bool IsInsideStationZone() const override { return IsInsideAnyStation(); }
  bool FindNearestStation(GameObjectHandle* station, GameObjectHandle* bay) const override;
  GameObjectHandle GetStation() const override { return station_; }
  uint64_t GetStationId() const override;
  ILaunchPad* GetPad() const override;
  IDockingBay* GetDockingBay() const override;
  uint8_t GetAssignedPadIndex() const override { return padNumber_; }
  bool RequestDockingAt(const GameObjectHandle& station) override;
  void ClearDockingState() override;
  uint8_t GetHeldFlag() const override { return heldFlag_; }
  void SetHeldFlag(uint8_t flag) override { heldFlag_ = flag; }
  void GetReferenceTransform(oMatrix44* out) const override;
  bool GetApproachTarget(oVector4* position, bool* isPad) const override;
  bool GetLandingGearWarned() const override { return landingGearWarned_; }
  float GetApproachTimeLeft() const override { return dockingTimeLeft_; }
  float GetLeaveTimeLeft() const override { return launchTimeLeft_; }
  void GetApproachFigures(float* speed, float* share) const override {
    *speed = landingSpeed_;
    *share = descentRatio_;
  }
  void GetPadPosition(float out[3]) const override;
  bool GetDockedTransform(oMatrix44* out) const override;
  int32_t GetDockingMode() const override;
  void PlaceDockedAtPad(const GameObjectHandle& pad) override;
  bool PrepareLaunchFrom(const GameObjectHandle& station) override;
  void RequestWelcome(bool on) override {
    welcomeRequest_ = on;
    idleRequest_ = !on;
  }
  bool IsStationWelcomeShowing() const override;
  // The station's lights, as the pilot switches them; passed to the
  // station each frame. On while switched on and the station's lights are
  // lit.
  void SetStationLightA(bool on) override { stationLightA_ = on; }
  void SetStationLightB(bool on) override { stationLightB_ = on; }
  bool IsStationLightOn() const override;
  int32_t GetPadState() const override;
  bool HasRequest() const override { return request_ != nullptr; }
  bool SetRemoteByte(uint8_t value) override;
  uint8_t GetRemoteByte() const override { return remoteByte_; }
  void AckGrantNotice() override { grantNotice_ = false; }
  void GetMaxRequestDistance(oVector4* out) const override {
    *out = oVector4(settings_.maxRequestDistance, 0.0f, 0.0f, 0.0f);
  }

  // IDockingRequestCallback: the station's answer through the ship's
  // launch bay client (granted with the pad, refused, or failed: timed out).
  void OnGranted(const LaunchBayRequest& request) override;
  void OnRefused(const LaunchBayRequest& request) override;
  void OnFailed(const LaunchBayRequest& request) override;

  // The landing test of the assigned pad; near tells whether the ship's
  // box fits the pad's landing volume.
  bool CheckLanding(bool* near);

  int32_t Reply() const { return reply_; }
  bool SavePending() const { return savePending_; }
  float DepartureTimer() const { return departureTimer_; }
  uint32_t PadPokes() const { return padPokes_; }
  bool GrantNotice() const { return grantNotice_; }
  bool NearPad() const { return nearPad_; }
  bool InAtmosphere() const { return inAtmosphere_; }
  // 0 outside, 1 entered, 2 inside, 3 left.
  int32_t AtmosphereState() const { return atmosphereState_.load(); }
  const DockingAtmosphereTracker& Atmosphere() const { return atmosphere_; }
  const DockingSettings& Settings() const { return settings_; }
  const oMatrix44& PadRelativeTransform() const { return padRelative_; }
  // The six replicated variables as a peer's letter sets them, received
  // (written directly by tests and the fuzzer standing in for a peer).
  struct Replicated {
    GameObjectHandle station;
    int32_t state = 0;
    GameObjectHandle bay;
    uint8_t padNumber = 0xFF;
    float dockingTimeLeft = -1.0f;
    bool inAtmosphere = false;
  };
  void ReceiveForTest(const Replicated& values) {
    station_ = values.station;
    replicatedState_ = values.state;
    bay_ = values.bay;
    padNumber_ = values.padNumber;
    replicatedTimeLeft_ = values.dockingTimeLeft;
    inAtmosphere_ = values.inAtmosphere;
    OnVariablesReceived();
  }

  // The global hubs of the docking's game events 8 (touchdown), 9 (docking
  // state cleared), 10 (launch) and 11 (pad raised); a listener's pass
  // takes a WeightedEventTable* (the hub's argument points at it), whose
  // reactions fire after the run.
  static SubscriberHub& GameEventHub(int32_t kind);

  static std::atomic<bool> gShortSettingsReported;
  static std::atomic<bool> gDeadStationReported;
  static std::atomic<bool> gBadStateReported;

 private:
  IShipControl* Control() const;
  ILocation* Location() const;
  oMatrix44 ShipTransform() const;
  void Say(const GameObjectHandle& from, const oStringA& text) const;
  void Say(const GameObjectHandle& from, const char* text) const { Say(from, oStringA(text)); }
  void ShowMessage(int32_t kind, const oStringA& text) const;
  void PlayDeniedCue() const;
  void SendRequest();
  // Drops the held request; its answer no longer reaches the component.
  void ReleaseRequest();
  void StepRequesting();
  void StepAwaitingReply();
  void StepApproaching(float dt);
  void TouchDown();
  void StepDockedStates(float dt);
  void BeginStationSave();
  // True while the commander save started at docking or launch runs.
  bool PollStationSave();
  void PostTelemetry(uint32_t code) const;
  void PresentStation();
  void RemindPadOwnership(float dt);
  void ResetForDeadStation();
  // Back to Idle with no station, bay, request or pad.
  void ForgetStation();
  void RaiseGameEvent(int32_t kind) const;
  // Feeds the tracker with a station's atmosphere at the ship.
  void SampleAtmosphere(const GameObjectHandle& station);
  // The local player hears the smoothed atmosphere.
  void PublishAtmosphere() const;

  DockingSettings settings_;
  UpdateSlot slot_;
  // The replicated state, in registration order.
  GameObjectHandle station_;
  int32_t replicatedState_ = 0;
  GameObjectHandle bay_;
  uint8_t padNumber_ = 0xFF;
  float replicatedTimeLeft_ = -1.0f;
  bool inAtmosphere_ = false;
  DockingAtmosphereTracker atmosphere_;
  // Written by the main update, read and moved on by the lighting pass on
  // its own thread.
  std::atomic<int32_t> atmosphereState_{0};
  UpdateSlot atmosphereSlot_;

  int32_t state_ = DockingState_Idle;
  GameObjectHandle bayCopy_;
  oMatrix44 padRelative_ = oMatrix44::Identity();
  float landingSpeed_ = 0.0f;
  float descentRatio_ = 0.0f;
  oVector4 padSpace_ = oVector4::Zero();
  bool nearPad_ = false;
  float dockingTimeLeft_ = -1.0f;
  float launchTimeLeft_ = -1.0f;
  float ownershipTimer_ = 0.0f;
  uint8_t remoteByte_ = 0;
  uint8_t heldFlag_ = 0;
  float scanTimer_ = -1.0f;
  GameObjectHandle nearestStation_;
  int32_t reply_ = DockingReply_None;
  std::shared_ptr<LaunchBayRequest> request_;
  bool landingGearWarned_ = false;
  bool autoRequest_ = false;
  bool grantNotice_ = false;
  TypedRemoteMethod<uint8_t>* remoteByteMethod_ = nullptr;
  std::vector<docking_rules::SettleKey> settleKeys_;
  float settleElapsed_ = 0.0f;
  float padTimer_ = 0.0f;
  uint32_t padPokes_ = 0;
  float departureTimer_ = 0.0f;
  GameObjectHandle savePilot_;
  bool savePending_ = false;
  bool welcomeRequest_ = false;
  bool stationLightA_ = false;
  bool stationLightB_ = false;
  bool idleRequest_ = false;
  int32_t spawnMarker_ = 0;
  // The rig's docking node (null: the ship's origin is the reference) and
  // the ship's transform in the node's frame, taken at activation.
  const KinematicOutput* dockingNode_ = nullptr;
  oMatrix44 nodeOffset_ = oMatrix44::Identity();

  static const UpdatePass<ShipDockingComponent, &ShipDockingComponent::slot_, float, &ShipDockingComponent::Update>
      kPass;
  static const UpdatePass<ShipDockingComponent, &ShipDockingComponent::atmosphereSlot_, float,
                          &ShipDockingComponent::UpdateStationAtmosphere>
      kAtmospherePass;
};
