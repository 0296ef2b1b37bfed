/*
 * Runs a drone launcher as a state machine that goes from idle through opening, releasing and
 * cooling down back to idle, with a disabled state while the module does not work. Fire starts a
 * launch, and Update, called with the elapsed time, carries it on; effects outside the launcher go
 * through world_. A drone unit is taken when the hatch starts to open, and the flags for the unit
 * and the eject report decide whether it is given back if the launch is broken off.
 */
#include "game/ship/flight/drone_launcher.h"

#include <algorithm>
#include <utility>

#include "src/core/serialisation/random.h"

// Picks the program in order of precedence: a targeted launch comes before the drone type, and a
// type other than 1 keeps the default kind. Settings and links are filled in for every kind, while
// the step values and the random draw belong to the full program alone.
DroneProgram MakeDroneProgram(const DroneLauncherData& data, bool relaunch, bool targetedLaunch, bool targetLive) {
  DroneProgram program;
  program.settingA = data.launchSettingA;
  program.settingB = data.launchSettingB;
  program.registerLinks = !relaunch && data.hasProgramLinks;
  if (targetedLaunch) {
    program.kind = DroneProgram::kTargetedLaunch;
    return program;
  }
  if (data.droneType != 1) return program;
  // A relaunched drone whose target is gone is told to stop; a first launch goes on to the full
  // program without that test.
  if (relaunch && !targetLive) {
    program.kind = DroneProgram::kStop;
    return program;
  }
  program.kind = DroneProgram::kFullProgram;
  program.stepValue = data.programValue;
  program.stepCount = data.programCount;
  program.stepFlag = data.programFlag;
  // A record with its bounds the wrong way round still draws between them.
  int32_t low = data.randomMin;
  int32_t high = data.randomMax;
  if (low > high) std::swap(low, high);
  program.stepRandom = RandomIntRange(low, high);
  return program;
}

void DroneLauncher::Fire(bool pressed) {
  if (!pressed || state_ != kIdle) return;
  if (world_.MalfunctionActive(kLightMalfunction)) {
    // The launch is lost; nothing leaves the hold.
    timer_ = 0.0f;
    state_ = kCoolingDown;
  } else if (world_.MalfunctionActive(kSeriousMalfunction)) {
    // This path launches without the drone limit or the target search that CanLaunch applies. An
    // empty hold costs a cool-down.
    if (world_.HatchPresent() && !world_.HatchBusy()) {
      if (world_.DroneUnits() != 0) {
        Launch();
      } else {
        timer_ = 0.0f;
        state_ = kCoolingDown;
      }
    }
  }
  // After any of the branches above has changed the state, CanLaunch refuses, so one press can't
  // launch twice.
  if (CanLaunch()) Launch();
}

bool DroneLauncher::CanLaunch() {
  if (state_ != kIdle) return false;
  if (!world_.HatchPresent() || world_.HatchBusy()) return false;
  if (world_.DroneUnits() == 0) return false;
  if (drones_.Count() >= data_.maxDrones) return false;
  if (data_.droneType == 1) {
    GameObjectHandle target = world_.TargetWithin(data_.range);
    if (!target.IsLive()) return false;
    // The target is replaced only when a live one is found, so a refused launch leaves the earlier
    // target in place.
    target_ = std::move(target);
  }
  return true;
}

void DroneLauncher::Launch() {
  // Nothing has been changed yet if no unit can be taken, so the launcher simply stays idle.
  if (!world_.TakeDroneUnit()) return;
  unitTaken_ = true;
  reportSucceeded_ = false;
  reportPending_ = false;
  if (world_.Offline() || !world_.SignedIn()) {
    // With nobody to report to, the report counts as done and only the hatch is waited for.
    reportDone_ = true;
  } else {
    world_.SendEjectReport();
    reportDone_ = false;
    reportPending_ = true;
  }
  state_ = kOpening;
  world_.OpenHatch();
}

void DroneLauncher::AbandonLaunch() {
  if (reportPending_) world_.CancelEjectReport();
  reportPending_ = false;
  // Once the report has succeeded the unit stays spent, even if the launch is then broken off.
  if (unitTaken_ && !reportSucceeded_) world_.ReturnDroneUnit();
  unitTaken_ = false;
}

void DroneLauncher::Update(float dt) {
  if (state_ != kDisabled && !world_.ModuleWorking()) {
    // Only an opening launch is broken off here, and its hatch is closed again if it is still
    // there.
    if (state_ == kOpening) {
      AbandonLaunch();
      if (world_.HatchPresent()) world_.CloseHatch();
    }
    state_ = kDisabled;
    ShutDownDrones();
  }
  switch (state_) {
    case kIdle:
      break;
    case kOpening: {
      if (!world_.HatchPresent()) {
        AbandonLaunch();
        state_ = kIdle;
        break;
      }
      // The report is not polled until the hatch has stopped moving.
      if (world_.HatchBusy()) break;
      if (reportPending_) {
        const DroneLauncherWorld::Report report = world_.PollEjectReport();
        if (report == DroneLauncherWorld::Report::kSucceeded) {
          reportPending_ = false;
          reportSucceeded_ = true;
          reportDone_ = true;
        } else if (report == DroneLauncherWorld::Report::kFailed) {
          reportPending_ = false;
          // A failed report gives the unit back and returns to idle without a cool-down.
          world_.ReturnDroneUnit();
          unitTaken_ = false;
          world_.CloseHatch();
          state_ = kIdle;
          break;
        }
      }
      // Both conditions are needed: an open hatch waits for the report, and a finished report
      // waits for the hatch.
      if (reportDone_ && world_.HatchOpen()) state_ = kReleasing;
      break;
    }
    case kReleasing: {
      if (!world_.HatchPresent()) {
        AbandonLaunch();
        state_ = kIdle;
        break;
      }
      if (!world_.LaunchBlocked()) {
        GameObjectHandle drone = world_.SpawnDrone();
        if (drone.IsSet()) {
          drones_.Append(drone);
          world_.DronesChanged();
          // A drone just made is not live yet: programmed as it is.
          Program(drone, false);
        }
      }
      if (target_.IsLive() && data_.droneType == 1 && !drones_.IsEmpty()) world_.AimDrone(drones_.Back(), target_);
      world_.CloseHatch();
      // The unit is spent from here on, so a later AbandonLaunch will not return it.
      unitTaken_ = false;
      timer_ = 0.0f;
      state_ = kCoolingDown;
      break;
    }
    case kCoolingDown:
      timer_ += dt;
      if (timer_ >= data_.cooldown) state_ = kIdle;
      break;
    case kDisabled:
      if (world_.ModuleWorking()) {
        // A module that works again goes through a full cool-down before it can fire.
        timer_ = 0.0f;
        state_ = kCoolingDown;
      }
      break;
  }
}

void DroneLauncher::ResetAuthority() {
  state_ = kIdle;
  if (reportPending_) world_.CancelEjectReport();
  reportPending_ = false;
}

void DroneLauncher::ShutDownDrones() {
  for (const GameObjectHandle& drone : drones_) {
    // Dead handles are skipped, and the list itself is kept; drones leave it through
    // RemoveDroneRemote.
    if (drone.IsLive()) world_.ShutDownDrone(drone);
  }
}

bool DroneLauncher::HasDrone(const GameObjectHandle& drone) const {
  return std::find(drones_.begin(), drones_.end(), drone) != drones_.end();
}

bool DroneLauncher::RemoveDroneRemote(const GameObjectHandle& drone) {
  GameObjectHandle* it = std::find(drones_.begin(), drones_.end(), drone);
  if (it == drones_.end()) return false;
  drones_.Erase(it);
  world_.DronesChanged();
  return true;
}

void DroneLauncher::ConfigureDrone(const GameObjectHandle& drone, bool relaunch) {
  if (drone.IsLive()) Program(drone, relaunch);
}

void DroneLauncher::Program(const GameObjectHandle& drone, bool relaunch) {
  // Read once, so the chosen program and the handle passed with it agree on whether there is a
  // target.
  const bool targetLive = target_.IsLive();
  world_.ProgramDrone(drone, MakeDroneProgram(data_, relaunch, world_.TargetedLaunch(), targetLive),
                      targetLive ? target_ : GameObjectHandle());
}

bool DroneLauncher::IsLaunchBlockedByFine() const {
  // False only when reports 0 and 1 are both in and the hatch is at rest; a busy hatch alone makes
  // it true.
  return !(world_.FineReported(0) && world_.FineReported(1) && !world_.HatchBusy());
}
