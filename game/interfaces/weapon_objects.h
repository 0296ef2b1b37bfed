// The weapon objects the sensors list (minimal; the weapons subsystem
// extends them):
//   IMissile  a missile's target and launcher; BreakLock makes it lose its
//             target (a decoy);
//   IDrone    a limpet drone: its target and owner, what its controller
//             configures and what its tasks read and change;
//   IMunition a munition's flag byte, which the contact classification
//             passes through, and what its flight activities read and
//             drive: item, target, own body, end transform, the one-shot
//             disrupted flag, state requests and its impact effect;
//   IHeatsinkMunition  an ejected heat sink: its item, the heat it carries
//             away, its budget, its launcher and two launch values.
// Game thread and ping jobs.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class DroneTask;
struct DebrisChunkSpawn;
namespace oPhysics {
class RigidBody;
}

class IMissile {
 public:
  static constexpr const char* kInterfaceName = "IMissile";

  virtual GameObjectHandle GetTarget() const = 0;
  virtual GameObjectHandle GetLauncher() const = 0;
  virtual void BreakLock() = 0;

 protected:
  ~IMissile() = default;
};

class IDrone {
 public:
  static constexpr const char* kInterfaceName = "IDrone";

  virtual GameObjectHandle GetTarget() const = 0;
  virtual GameObjectHandle GetOwner() const = 0;

  // What the drone controller sets: the owner (kept once set), the largest
  // distance from it (below 0: none) and the run's time limit (0 or less:
  // none); the tasks, which the drone takes ownership of; the target; the
  // debris left on destruction; the released flag.
  virtual void Launch(const GameObjectHandle& owner, float maximumRange, float lifetime) = 0;
  virtual void AddTask(DroneTask* task) = 0;
  virtual void SetTarget(const GameObjectHandle& target) = 0;
  virtual void SetDebris(const ItemHandle& item, const oStringA& name) = 0;
  virtual void SetReleased(bool released) = 0;
  // The launcher's link pair, given on a drone's first launch when the
  // launcher's record names both.
  virtual void SetProgramLinks(const oStringA& first, const oStringA& second) { (void)first, (void)second; }
  // What the tasks change: the target's attach point held (-1: none),
  // whether the drone is clamped on, the effects mode (authority only), why
  // an aborted run ended (0 the job failed, 1 the drone was destroyed).
  virtual void SetAttachIndex(int32_t index) = 0;
  virtual int32_t GetAttachIndex() const = 0;
  virtual void SetAttached(bool attached) = 0;
  virtual void SetEffectsMode(uint8_t mode) = 0;
  virtual void SetEndReason(int32_t reason) = 0;
  // Fills the debris request; false, leaving it, without a debris name.
  virtual bool DescribeDebris(DebrisChunkSpawn* request) = 0;
  // Ends the run (release: also let go of the target).
  virtual void Abort(bool release) = 0;

 protected:
  ~IDrone() = default;
};

class IMunition {
 public:
  static constexpr const char* kInterfaceName = "IMunition";

  virtual uint8_t GetFlag() const = 0;

  virtual ItemHandle GetItem() const { return ItemHandle(); }
  // Time since launch (s).
  virtual float GetAge() const { return 0.0f; }
  virtual GameObjectHandle GetTarget() const { return GameObjectHandle(); }
  virtual void SetTarget(const GameObjectHandle& target) { (void)target; }
  virtual GameObjectHandle GetLauncher() const { return GameObjectHandle(); }
  // The launching ship's pilot.
  virtual GameObjectHandle GetShooter() const { return GameObjectHandle(); }
  // Where the munition is drawn (its location's frame, turned smoothly).
  virtual oMatrix44 GetVisualOrientation() const { return oMatrix44::Identity(); }
  // A munition whose body this one must not collide with.
  virtual void IgnoreSubmunition(IMunition* munition) { (void)munition; }
  // The munition's own physics body (null before it has one).
  virtual oPhysics::RigidBody* OwnBody() const { return nullptr; }
  // What the munition struck: the point, normal and surface kind.
  virtual void SetImpact(oVector4 point, oVector4 normal, uint32_t surface) {
    (void)point;
    (void)normal;
    (void)surface;
  }
  // Where the munition ended.
  virtual void SetEndTransform(const oMatrix44& transform) { (void)transform; }
  virtual oMatrix44 GetEndTransform() const { return oMatrix44::Identity(); }
  // True once after a countermeasure confused the munition.
  virtual bool TakeDisrupted() { return false; }
  // Asks the munition's state machine for the named state.
  virtual void RequestState(const char* state) { (void)state; }
  // Sets the munition off from the transform towards the target (empty:
  // none), as a launcher does once it lets go of it.
  virtual void Launch(const oMatrix44& transform, const GameObjectHandle& target) {
    (void)transform;
    (void)target;
  }
  // The named effect at the end transform (nothing for an empty name).
  virtual void SpawnImpactEffect(float scale, const char* name, bool surface) {
    (void)scale;
    (void)name;
    (void)surface;
  }

 protected:
  ~IMunition() = default;
};

class IHeatsinkMunition {
 public:
  static constexpr const char* kInterfaceName = "IHeatsinkMunition";

  virtual void SetItem(const ItemHandle& item) = 0;
  virtual void SetHeat(float heat) = 0;
  virtual void SetHeatBudget(float budget) = 0;
  virtual void SetLauncher(const GameObjectHandle& ship, const oStringA& name) = 0;
  virtual void SetLaunchValues(float first, float second) = 0;

 protected:
  ~IHeatsinkMunition() = default;
};
