// The drone launcher's rules, apart from the objects it works through:
//   DroneLauncherData   the fitted launcher module's record, in the order
//                       the launcher uses it;
//   DroneProgram        what a drone is given when it is set up (its two
//                       settings, the link pair, the program steps or the
//                       targeted-launch step);
//   DroneLauncherWorld  the launcher's view of the ship: the cargo hatch,
//                       the drone units in the hold, the "cargo/eject"
//                       request, the module's malfunctions and condition,
//                       the target, the fines and the drone objects;
//   DroneLauncher       the launch states (idle, opening, releasing,
//                       cooling down, disabled), the fire button, the
//                       launcher pass and the replicated list of live
//                       drones.
//
// A launch takes one unit of "drones" out of the hold, reports it to the
// web service when signed in online, opens the hatch and, once the hatch is
// open and the report went through, spawns the drone at the hatch; a
// cooldown follows. A failed report gives the unit back. A module that
// stops working disables the launcher and shuts its drones down until it
// works again. Game thread.
#pragma once

#include <cstdint>
#include "engine/replication/game_object_handle.h"
#include "src/core/containers/array.h"

struct DroneLauncherData {
  uint32_t droneType = 0;  // 1: a targeted drone (needs a target in range)
  uint32_t maxDrones = 0;  // largest number of live drones
  float launchSettingA = 0.0f;
  float launchSettingB = 0.0f;
  float cooldown = 0.0f;  // seconds after a launch before the next
  float programValue = 0.0f;
  uint32_t programCount = 0;
  float range = 0.0f;  // metres to the target (targeted drones)
  bool hasProgramLinks = false;
  uint32_t programFlag = 0;
  int32_t randomMin = 0;
  int32_t randomMax = 0;
};

// What ConfigureDrone gives a drone.
struct DroneProgram {
  enum Kind : uint8_t {
    kSettingsOnly = 0,  // not a targeted drone: the settings alone
    kTargetedLaunch,    // one extra step and mode 1
    kStop,              // a relaunch without a live target: the drone stops
    kFullProgram,       // the target and the five steps
  };
  Kind kind = kSettingsOnly;
  float settingA = 0.0f;
  float settingB = 0.0f;
  bool registerLinks = false;
  // The five steps' parameters (kFullProgram only).
  float stepValue = 0.0f;  // steps 1 and 2
  uint32_t stepCount = 0;  // steps 1 and 2
  uint32_t stepFlag = 0;   // step 3
  int32_t stepRandom = 0;  // step 4
};

// Builds a drone's program (random: the fourth step's integer between the
// record's bounds, the bounds taken in either order).
DroneProgram MakeDroneProgram(const DroneLauncherData& data, bool relaunch, bool targetedLaunch, bool targetLive);

class DroneLauncherWorld {
 public:
  // The "CargoHatch" part and its hatch.
  virtual bool HatchPresent() const = 0;
  virtual bool HatchBusy() const = 0;
  virtual bool HatchOpen() const = 0;
  virtual void OpenHatch() = 0;
  virtual void CloseHatch() = 0;
  // Units of "drones" in the hold; taking one keeps its record for a
  // return.
  virtual uint32_t DroneUnits() const = 0;
  virtual bool TakeDroneUnit() = 0;
  virtual void ReturnDroneUnit() = 0;
  // The "cargo/eject" report.
  enum class Report : uint8_t { kPending, kSucceeded, kFailed };
  virtual bool Offline() const = 0;
  virtual bool SignedIn() const = 0;
  virtual void SendEjectReport() = 0;
  virtual Report PollEjectReport() = 0;
  virtual void CancelEjectReport() = 0;
  // The launcher module: working, and its current use malfunction by name.
  virtual bool ModuleWorking() const = 0;
  virtual bool MalfunctionActive(const char* name) const = 0;
  // The ship's current target when it is a live ship, not destroyed, within
  // the range (squared comparison); empty otherwise.
  virtual GameObjectHandle TargetWithin(float range) const = 0;
  // The ship's targeted-launch flag.
  virtual bool TargetedLaunch() const = 0;
  // The fines state's two checks.
  virtual bool FineReported(int32_t check) const = 0;
  virtual bool LaunchBlocked() const = 0;
  // The drone objects: spawned at the hatch and set up (empty on failure),
  // programmed, aimed at a target, shut down; the list changed.
  virtual GameObjectHandle SpawnDrone() = 0;
  virtual void ProgramDrone(const GameObjectHandle& drone, const DroneProgram& program,
                            const GameObjectHandle& target) = 0;
  virtual void AimDrone(const GameObjectHandle& drone, const GameObjectHandle& target) = 0;
  virtual void ShutDownDrone(const GameObjectHandle& drone) = 0;
  virtual void DronesChanged() = 0;

 protected:
  ~DroneLauncherWorld() = default;
};

class DroneLauncher {
 public:
  enum State : int32_t { kIdle = 0, kOpening = 1, kReleasing = 2, kCoolingDown = 3, kDisabled = 4 };
  static constexpr const char* kDroneCommodity = "drones";
  static constexpr const char* kLightMalfunction = "LightDroneMalfunction";
  static constexpr const char* kSeriousMalfunction = "SeriousDroneMalfunction";
  // A drone leaves the hatch this fast along its launch direction, and is
  // turned along its velocity above this squared speed.
  static constexpr float kLaunchSpeed = 50.0f;
  static constexpr float kOrientSpeedSquared = 0.001f;

  DroneLauncher(DroneLauncherWorld& world, const DroneLauncherData& data) : world_(world), data_(data) {}
  // The launcher module's record once it is known.
  void SetData(const DroneLauncherData& data) { data_ = data; }

  void Fire(bool pressed);
  bool CanLaunch();
  void Update(float dt);
  // Authority gained or lost: idle, a pending report cancelled.
  void ResetAuthority();
  // Every live drone told to shut down (the component going inactive).
  void ShutDownDrones();

  // The authority's removal (the remote call); true when it was listed.
  bool RemoveDroneRemote(const GameObjectHandle& drone);
  bool HasDrone(const GameObjectHandle& drone) const;
  // Sets a listed drone up again after an authority change.
  void ConfigureDrone(const GameObjectHandle& drone, bool relaunch);
  // False (blocked) only when both fine checks report a fine and the hatch
  // is not busy.
  bool IsLaunchBlockedByFine() const;

  State GetState() const { return state_; }
  float GetCooldownTimer() const { return timer_; }
  uint32_t GetActiveCount() const { return drones_.Count(); }
  uint32_t GetMaxDrones() const { return data_.maxDrones; }
  bool IsOpening() const { return state_ == kOpening; }
  // The replicated list of live drones.
  const oArray<GameObjectHandle>& Drones() const { return drones_; }
  oArray<GameObjectHandle>* MutableDrones() { return &drones_; }

 private:
  void Launch();
  void Program(const GameObjectHandle& drone, bool relaunch);
  // A launch given up before its drone left: the report cancelled and,
  // unless the report went through, the unit back in the hold.
  void AbandonLaunch();

  DroneLauncherWorld& world_;
  DroneLauncherData data_;
  State state_ = kIdle;
  float timer_ = 0.0f;
  bool reportDone_ = false;
  bool reportPending_ = false;
  bool reportSucceeded_ = false;
  bool unitTaken_ = false;
  GameObjectHandle target_;
  oArray<GameObjectHandle> drones_;
};
