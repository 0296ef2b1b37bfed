// ShipHyperdriveComponent (key 0x60D4FD8E): the ship's frame shift drive.
// On the ship's authority it takes the pilot's jump requests from the
// control block (each lives one frame and is cleared here), checks them in
// a fixed order with a denial text for the first that fails, charges
// (slowed by a soft mass lock for supercruise, never for hyperspace),
// waits at full charge until the ship is aligned, clear of the body it
// must escape, fast enough and flying where it points, and then departs:
// the fuel is taken, the control block's departing flag is set, and once
// the departure has run its course in the game state the flow gets
// "PrepareForCruiseIntro" (or "PrepareForHyperspaceJump") with the
// settings' announcement value. A supercruise request in supercruise asks
// the supercruise component to drop. After an arrival the drive cools
// down and reports "$INFO_frameshift_back_online;".
//
// The drive is the item of the module slot "FrameShiftDrive"; its jump
// record (the block at byte 80 of the item's fitting record) gives the
// hyperspace charge time, heat, optimal mass, fuel multiplier and power
// and the fuel per jump. Without a usable record the ship has no drive:
// the update does nothing and the fuel and range queries answer 0.
//
// Shown state, kind, charge, charge rate, charge duration and charge
// elapsed are replicated; peers run the phase from the shown state. A
// received shown state above 4 reads Idle, a kind above 8 reads 0 and a
// charge value that is not finite reads 0.
//
// The visible side: the local player's own ship carries an effect object
// for each transition ("SupercruiseIntroEffect", "SupercruiseOutroEffect",
// "HyperspaceIntroEffect", "HyperspaceOutroEffect"), attached to its
// cockpit camera; every ship pushes its shown state to its "JumpEffects"
// machine and writes "JumpChargeProp", "JumpEnterProp", "JumpExitProp" and
// "JumpEnterExitProp" each frame; an arrival leaves a
// "HyperspaceArriveCloud" and a departure seen from a peer an
// "FSDCloud_*" cloud; the authority's hyperspace cloud reaches the peers
// through OnFsdCloud, whose destination must be finite with an address.
// The local player's ship spawns its own "HyperspaceWake" when activated,
// into its location's wake session; the wake it left at its last
// departure is given the id of the session it has arrived in. A player
// who arrives by following another ship's wake finds that ship made again
// 500 m ahead (behind, when the wake says so), arriving from its jump.
//
// Settings record: FrameShiftDriveSettings. Game thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/jump_range_function.h"
#include "game/ship/flight/frame_shift_drive_rules.h"
#include "src/core/app/subscriber_hub.h"

class ICockpitAudioEvents;
class IFuelTank;
class IHyperspaceWake;
class ShipBuilder;
class IShipControl;
class IPlayerCharacter;
struct DoubleTransform;
template <class... Args>
class TypedRemoteMethod;

class ShipHyperdriveComponent final : public ComponentBase,
                                      public IFrameShiftDrive,
                                      public IJumpRangeFunction,
                                      public IModuleListener,
                                      private fsd::DriveActions {
 public:
  static constexpr const char* kClassName = "ShipHyperdriveComponent";
  static constexpr uint32_t kClassKey = 0x60D4FD8Eu;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr const char* kDriveSlot = "FrameShiftDrive";
  static constexpr const char* kCargoHatchSlot = "CargoHatch";
  static constexpr float kDegreesPerRadian = 57.29578f;
  static constexpr float kHyperspaceArrivalSeconds = 5.0f;
  static constexpr float kSupercruiseIntroSeconds = 2.5f;
  static constexpr float kSupercruiseOutroSeconds = 5.0f;

  ShipHyperdriveComponent(GameObject* owner, const void* data);
  ~ShipHyperdriveComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;

  bool Update(float dt);

  // IModuleListener.
  void OnModulesChanged() override;
  void OnProviderShutdown(IModuleProvider* provider) override;

  // IFrameShiftDrive.
  void SetSetupFlag(uint32_t value) override { setupFlag_ = value; }
  bool IsJumping() const override;
  void SetEnabled(bool enabled) override { core_.SetEnabled(enabled); }
  bool IsEnabled() const override { return core_.IsEnabled(); }
  float GetChargeFraction() const override;
  float GetChargeDuration() const override { return chargeDuration_; }
  float GetChargeElapsed() const override { return chargeElapsed_; }
  float GetPhase() const override;
  float GetPhaseDuration() const override { return core_.PhaseDuration(); }
  int32_t GetJumpKind() const override { return kind_; }
  bool IsArriving() const override { return core_.State() == fsd::DriveState::kArriving; }
  bool IsBusy() const override;
  bool IsCoolingDown() const override { return core_.State() == fsd::DriveState::kCooldown; }
  bool IsDeparting() const override { return core_.State() == fsd::DriveState::kDeparting; }
  bool IsMassLocked() const override { return chargeRate_ == 0.0f; }
  bool IsShownChargingOrLater() const override { return shownState_ >= fsd::kShownCharging; }
  int32_t GetChargeFailure() const override { return core_.ChargeFailure(); }
  bool IsAligned() const override { return conditions_.aligned; }
  bool IsEscapeAligned() const override { return conditions_.escapeAligned; }
  bool IsVelocityAligned() const override { return conditions_.velocityAligned; }
  bool IsSpeedConditionMet() const override { return conditions_.speedCondition; }
  bool SetShownStateByName(const char* name, bool hyperspace) override;
  bool IsShownStateHeld() const { return shownStateHeld_; }
  void CancelCharge() override;
  void BeginDropEffect() override { core_.BeginDropEffect(); }
  // The arrival sequences: a hyperspace arrival (5 s, then the cooldown),
  // the supercruise intro (2.5 s, no cooldown) and outro (5 s, then the
  // cooldown). Each starts only when the drive is not arriving already; on
  // the local player's ship the pilot's rotation is locked until the
  // sequence is 0.6 from its end.
  void BeginHyperspaceArrival() override;
  void BeginSupercruiseIntro();
  void BeginSupercruiseOutro();
  float FuelForDistance(float lightYears) const override;
  float GetRange(float mass, float fuel) const override;
  float GetRangeFor(float cargo, float fuel) const override;
  // IJumpRangeFunction.
  float GetRangeWith(const ItemHandle& drive, float mass, float fuel) const override;
  float GetCurrentRange() const override;
  float GetMaxRange() const override;
  float GetFuelLevel() const override;
  float GetJumpFuelAvailable() const override;
  float GetMaxJumpFuel() const override;
  float GetCooldownFraction() const override { return core_.CooldownFraction(); }
  float FuelForJumpTo(uint64_t systemAddress) const override;
  GameObjectHandle GetOwnWake() const override { return ownWake_; }
  bool NeedsEscape() const override;
  BodyFrameLocation GetDestination() const override { return destination_; }
  BodyFrameLocation GetEscapePoint() const override { return escapePoint_; }
  // The authority's drive cloud of a hyperspace departure, told to the
  // peers.
  void StartHyperspaceCloud(const BodyFrameLocation& destination) override;
  // The peers' side of that: a cloud at the ship, unless the destination
  // is not finite or has no address.
  void OnFsdCloud(const BodyFrameLocation& destination);
  // As the AI pilots reach the drive: their departure test is the speed
  // condition, and the system they chose (its address and the place in it)
  // leads the cloud of their departure, which starts the wake others
  // follow.
  bool CanJump() const override { return EvaluateSpeedCondition(); }
  void SetJumpDestination(uint64_t systemAddress, const oMatrix44d& transform) override;

  // What tests read.
  const fsd::FrameShiftDriveCore& Core() const { return core_; }
  bool HasDrive() const { return hasDrive_; }
  uint8_t ShownState() const { return shownState_; }
  const BodyFrameLocation& Destination() const { return destination_; }
  const oStringA& EffectName() const { return effectName_; }
  GameObjectHandle JumpEffectsObject() const { return jumpEffects_; }
  GameObjectHandle ArrivalCloud() const { return arrivalCloud_; }
  GameObjectHandle FsdCloud() const { return fsdCloud_; }
  // The ship made again from the wake the pilot followed (empty when none).
  GameObjectHandle RecreatedShip() const;
  // The speed condition: in supercruise the throttle's demand, else the
  // signed speed proportion, against the settings' threshold.
  bool EvaluateSpeedCondition() const;
  // Fits a drive of these values without an item (tests); without a rack
  // the ship itself stands for the drive module.
  void UseDriveForTest(const fsd::FrameShiftDriveData& data) {
    data_ = data;
    hasDrive_ = data.IsUsable();
    core_.SetDriveData(data);
    if (!driveModule_.IsSet()) driveModule_ = GetOwnerHandle();
  }
  // Written directly by tests standing in for a peer.
  void SetReceivedForTest(uint8_t shown, uint8_t kind, float charge, float rate, float duration, float elapsed);

 private:
  // fsd::DriveActions.
  bool QueryMassLock(float* factor) override;
  void ShowMessage(int32_t channel, const oStringA& text) override;
  void PrepareLocation(int32_t kind, const char* locationName) override;
  void CancelPreparedLocation() override;
  void OnChargeStarted() override;
  void OnChargeCancelled() override;
  void OnDenied(bool deployables) override;
  void RequestDrop() override;
  void ReportActivation() override;
  void AddHeat(float amount) override;
  void BeginDeparture(int32_t kind, float fuelNeeded) override;
  void WhileDeparting(int32_t kind) override;
  void NotifyFlow(const char* event) override;
  void ClearDeparting() override;
  void ReleaseControls() override;

  // The frame the core sees, from the ship's services; the block's
  // requests are cleared.
  fsd::DriveFrame GatherFrame(float dt, IShipControl* control);
  bool Deployables(const IShipControl* control) const;
  // The angle between the ship's forward axis and a direction, within the
  // settings' cone.
  bool WithinCone(const oVector4& direction) const;
  IFuelTank* FuelTank() const;
  float Mass(int32_t mask) const;
  void BeginArrival(int32_t kind, float seconds, bool cooldown);
  // The replicated copies, from the core (authority) or as received.
  void PublishState();
  void RunReplicatedPath(float dt);
  IPlayerCharacter* PilotCharacter() const;
  // The authority runs the drive's own state machine, except for an AI
  // pilot's ship, whose pilot drives the shown state.
  bool UsesAuthorityPath() const;
  ICockpitAudioEvents* CockpitAudio() const;
  bool JumpLineBlocked(const float ship[3], const float direction[3]) const;
  float LightYearsTo(uint64_t systemAddress) const;
  // A supercruise entry point near a planet's ring, lifted clear of it by
  // the ship's size.
  BodyFrameLocation LiftedOutOfRing(const BodyFrameLocation& at) const;
  bool IsLocalPlayersShip() const;
  // Where a request leads: a drive cloud targeted and its wake, the
  // selected navigation entry in another system, the jump's fuel and the
  // permit check.
  void ResolveDestination(fsd::DriveFrame* frame);
  // The point straight out from the body the ship must escape first;
  // unset when there is none.
  void UpdateEscapePoint();
  // The alignment, escape and clear-path conditions against the
  // destination.
  void EvaluateGeometry(fsd::DriveFrame* frame);
  // Light years to the destination system (0 without one).
  float DistanceToDestinationSystem() const;
  // The effect the local player's ship should carry, then the object.
  void ChooseEffect();
  void UpdateEffectObject();
  // The four parameters and the jump-effects state, then the drive cloud
  // follows the ship.
  void WriteOutputs();
  // A cloud spawned at the ship, configured and let go live.
  GameObjectHandle SpawnCloudAtShip(const char* name);
  void ConfigureCloud(const GameObjectHandle& cloud);
  // The own wake of the local player's ship; the id of the location's
  // session (0 without one).
  uint64_t SpawnOwnWake();
  // The ship of a followed wake's record, made again next to this one.
  void RecreateFollowedShip(const IHyperspaceWake& wake, bool fromBehind);

  fsd::FrameShiftDriveCore core_;
  fsd::FrameShiftDriveData data_;
  ItemHandle driveItem_;
  GameObjectHandle driveModule_;
  bool hasDrive_ = false;
  IModuleProvider* provider_ = nullptr;
  BodyFrameLocation destination_;
  fsd::DriveFrame conditions_;  // the conditions of the last charging frame
  oStringA massLockReasons_;
  uint32_t setupFlag_ = 0;
  bool shownStateHeld_ = false;
  float peerPhase_ = 0.0f;
  GameObjectHandle pilot_;
  // The transitions' objects.
  oStringA effectName_;
  oStringA appliedEffectName_;
  GameObjectHandle jumpEffects_;
  GameObjectHandle arrivalCloud_;
  GameObjectHandle fsdCloud_;
  GameObjectHandle followedWake_;
  BoundInterface machine_;
  float* chargeParameter_ = nullptr;
  float* enterParameter_ = nullptr;
  float* exitParameter_ = nullptr;
  float* enterExitParameter_ = nullptr;
  // The destination of the accepted request.
  BodyFrameLocation escapePoint_;
  uint64_t destinationSystemAddress_ = 0;
  uint64_t destinationAddress_ = 0;
  bool locationReported_ = false;
  int32_t navigationIndex_ = -1;
  int32_t selectedIndex_ = -1;
  BodyFrameLocation wakeDestination_;
  oStringA permitDenial_;
  BodyFrameLocation pendingHyperspace_;
  uint64_t pendingSystemAddress_ = 0;
  uint64_t pendingAddress_ = 0;
  GameObjectHandle pendingWake_;
  // The AI path's own mass-lock timing.
  float massLockTimer_ = 1.0f;
  float aiChargeRate_ = 1.0f;
  static std::atomic<bool> gBadCloudReported;
  TypedRemoteMethod<DoubleTransform>* fsdCloudMethod_ = nullptr;
  // Replicated.
  uint8_t shownState_ = fsd::kShownIdle;
  uint8_t kind_ = fsd::kNoJump;
  float charge_ = 0.0f;
  float chargeRate_ = 1.0f;
  float chargeDuration_ = fsd::FrameShiftDriveCore::kInitialChargeDuration;
  float chargeElapsed_ = -1.0f;
  GameObjectHandle ownWake_;
  // Builds the followed ship's copy.
  std::unique_ptr<ShipBuilder> recreation_;

  SubscriberSlot slot_;
  bool subscribed_ = false;
  static const UpdatePass<ShipHyperdriveComponent, &ShipHyperdriveComponent::slot_, float,
                          &ShipHyperdriveComponent::Update>
      kPass;
};
