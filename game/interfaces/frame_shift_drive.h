// IFrameShiftDrive: a ship's frame shift drive as the HUD, the AI pilots,
// the cameras, the audio and the item data's set-up reach it: its state,
// transition kind, charge, cooldown, conditions, fuel and range, and the
// calls that start or end its sequences. Queries are plain reads. The
// defaults are those of a ship without a drive. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"

class IFrameShiftDrive {
 public:
  static constexpr const char* kInterfaceName = "IFrameShiftDrive";

  // Stores the drive's set-up flag.
  virtual void SetSetupFlag(uint32_t value) = 0;
  // True while the drive is in its jump states (4 to 8): camera shakes
  // pause and inertial offsets fade out.
  virtual bool IsJumping() const { return false; }
  // Whether the cockpit camera sits on a module's positioner (the drive's
  // view effects follow it).
  virtual void SetModuleCameraFlag(bool module) { (void)module; }

  // Transition kinds: 0 none, 1 normal flight to supercruise, 2 arriving
  // in supercruise, 3 drop from supercruise, 4 arriving in normal flight,
  // 5 normal flight to hyperspace, 6 supercruise to hyperspace, 7 arriving
  // from hyperspace.
  virtual void SetEnabled(bool enabled) { (void)enabled; }
  virtual bool IsEnabled() const { return false; }
  // charge / charge duration in [0, 1]; the For forms answer 0 unless the
  // kind is the current one.
  virtual float GetChargeFraction() const { return 0.0f; }
  virtual float GetChargeFractionFor(int32_t kind) const { return kind == GetJumpKind() ? GetChargeFraction() : 0.0f; }
  virtual float GetChargeDuration() const { return 0.0f; }
  // The drive's state (1 charging for supercruise, 5 and 6 charging for a
  // jump), the charge's stage value (1 once the charge is complete) and
  // whether the drive has finished its sequence.
  virtual int32_t GetState() const { return 0; }
  virtual float GetStageValue() const { return 0.0f; }
  virtual bool IsFinished() const { return false; }
  // Real seconds since the charge began; -1 when idle.
  virtual float GetChargeElapsed() const { return -1.0f; }
  virtual float GetPhase() const { return 0.0f; }
  virtual float GetPhaseFor(int32_t kind) const { return kind == GetJumpKind() ? GetPhase() : 0.0f; }
  virtual float GetPhaseDuration() const { return 0.0f; }
  virtual int32_t GetJumpKind() const { return 0; }
  virtual bool IsArriving() const { return false; }
  // Charging, departing or dropping, but not in a drop's own effect.
  virtual bool IsBusy() const { return false; }
  virtual bool IsCoolingDown() const { return false; }
  virtual bool IsDeparting() const { return false; }
  virtual bool IsMassLocked() const { return false; }
  virtual bool IsShownChargingOrLater() const { return false; }
  // Why a completed charge waits: 0 none, 1 not aligned, 2 not aligned
  // with the escape point, 3 velocity not aligned, 4 speed.
  virtual int32_t GetChargeFailure() const { return 0; }
  virtual bool IsAligned() const { return false; }
  virtual bool IsEscapeAligned() const { return false; }
  virtual bool IsVelocityAligned() const { return false; }
  virtual bool IsSpeedConditionMet() const { return false; }
  // "Arriving", "Idle", "Charging" or "Departing" (any letter case) as the
  // shown state, as the AI pilots drive a ship's transitions; hyperspace
  // picks kind 5 over 1. False for another name.
  virtual bool SetShownStateByName(const char* name, bool hyperspace) {
    (void)name;
    (void)hyperspace;
    return false;
  }
  virtual void CancelCharge() {}
  // Whether a charged drive could leave for the destination set now (the
  // AI pilots' departure test); false for a ship without a drive.
  virtual bool CanJump() const { return false; }
  // The star system and the place in it a hyperspace departure leads to
  // (the AI pilots choose it from the navigation list).
  virtual void SetJumpDestination(uint64_t systemAddress, const oMatrix44d& transform) {
    (void)systemAddress;
    (void)transform;
  }
  virtual void BeginDropEffect() {}
  virtual void BeginHyperspaceArrival() {}
  virtual float FuelForDistance(float lightYears) const {
    (void)lightYears;
    return 0.0f;
  }
  // The fuel a jump to the star system would take (0 when the drive
  // cannot tell).
  virtual float FuelForJumpTo(uint64_t systemAddress) const {
    (void)systemAddress;
    return 0.0f;
  }
  virtual float GetRange(float mass, float fuel) const {
    (void)mass;
    (void)fuel;
    return 0.0f;
  }
  virtual float GetRangeFor(float cargo, float fuel) const {
    (void)cargo;
    (void)fuel;
    return 0.0f;
  }
  virtual float GetCurrentRange() const { return 0.0f; }
  virtual float GetMaxRange() const { return 0.0f; }
  virtual float GetFuelLevel() const { return 0.0f; }
  virtual float GetJumpFuelAvailable() const { return 0.0f; }
  virtual float GetMaxJumpFuel() const { return 0.0f; }
  virtual float GetCooldownFraction() const { return 0.0f; }
  // The ship's own hyperspace wake (empty when it has none).
  virtual GameObjectHandle GetOwnWake() const { return GameObjectHandle(); }
  // Busy with a supercruise entry that must first escape a body, and the
  // point to escape to; where the transition leads.
  virtual bool NeedsEscape() const { return false; }
  virtual BodyFrameLocation GetEscapePoint() const;
  virtual BodyFrameLocation GetDestination() const;
  // The drive cloud of a hyperspace departure at the ship (the hyperspace
  // departure calls it on the ship's authority).
  virtual void StartHyperspaceCloud(const BodyFrameLocation& destination) { (void)destination; }
  // Engaged in a supercruise entry towards a place of the current system.
  virtual bool IsLocalDestinationJump() const { return false; }
  // That place; false when the drive has none.
  virtual bool GetLocalDestination(BodyFrameLocation* out) const {
    (void)out;
    return false;
  }
  // The drive's first (0) and second (1) destination flags the cockpit's
  // compass shows.
  virtual bool GetDestinationFlag(int32_t which) const { return (void)which, false; }

 protected:
  ~IFrameShiftDrive() = default;
};

inline BodyFrameLocation IFrameShiftDrive::GetEscapePoint() const { return BodyFrameLocation(); }
inline BodyFrameLocation IFrameShiftDrive::GetDestination() const { return BodyFrameLocation(); }
