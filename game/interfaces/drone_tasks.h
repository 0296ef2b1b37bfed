// What a limpet drone's job is made of and whom it answers to:
//   DroneTask         one step of the job (pursue, approach, hold, ...); the
//                     drone runs its tasks in order on the machine with
//                     authority over it and deletes them when it stops;
//   IDroneController  the launching module, told when a run ends, asked to
//                     rebuild a drone's tasks after an authority change and
//                     to set up a drone made on a machine without authority
//                     (declared minimal here for the drone controller to
//                     extend).
// Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class DroneTask {
 public:
  virtual ~DroneTask() = default;
  // The task becomes the current one (again after an authority change).
  virtual void Enter() {}
  virtual void Update(float dt) = 0;
  virtual bool IsFinished() const = 0;
  virtual bool HasFailed() const = 0;

  void SetDrone(const GameObjectHandle& drone) { drone_ = drone; }
  const GameObjectHandle& Drone() const { return drone_; }

 protected:
  GameObjectHandle drone_;
};

class IDroneController {
 public:
  static constexpr const char* kInterfaceName = "IDroneController";

  virtual void DroneFinished(const GameObjectHandle& drone) = 0;
  // Adds the drone's tasks again (IDrone::AddTask).
  virtual void ConfigureDrone(const GameObjectHandle& drone) = 0;
  virtual void SetupRemoteDrone(const GameObjectHandle& drone) = 0;
  // What the weapon ring shows: drones carried, drones out, the most that
  // may be out at once, a launch under way, room for another launch, and
  // the controller out of service.
  virtual uint32_t GetCarried() const { return 0; }
  virtual uint32_t GetActive() const { return 0; }
  virtual uint32_t GetMaximumActive() const { return 0; }
  virtual bool IsLaunching() const { return false; }
  virtual bool HasRoom() const { return false; }
  virtual bool IsUnavailable() const { return false; }
  // How near its target a targeted drone must be launched (m; 0 when the
  // controller does not say).
  virtual float GetLaunchRange() const { return 0.0f; }

 protected:
  ~IDroneController() = default;
};
