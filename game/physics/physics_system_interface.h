// IPhysicsSystem: how game components reach the physics world of their
// location (PhysicsSystem registers it on its object). Components never
// change the world directly: they queue bodies, constraints and collision
// exceptions here and the system applies them before its next step. The
// three hub providers let components subscribe per-type update functions
// (taking a const PhysicsStepArgument&) to the substep, solved and step
// hubs (see PhysicsStepHubs).
//
// Threads: the queue operations may be called from any job (they take the
// system's request lock); the timing reads belong to the game thread or
// the stepping thread. Null pointers in a batch are skipped.
#pragma once

#include <cstdint>

#include "engine/objects/interface_names.h"
#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"

class SubscriberHub;

namespace oPhysics {
class Body;
class Constraint;
class SceneQuery;
class World;
}  // namespace oPhysics

class IPhysicsSystem {
 public:
  static constexpr const char* kInterfaceName = "IPhysicsSystem";

  virtual int32_t GetInterfaceId() const = 0;
  virtual bool IsReady() const { return true; }
  virtual ~IPhysicsSystem() = default;
  // A flag for the owner's use; the system does not read it.
  virtual void SetUserFlag(bool value) = 0;
  // World substep length x substep count of the last step.
  virtual float GetSteppedTime() const = 0;
  // GetSteppedTime as it was when the last update started.
  virtual float GetLastSteppedTime() const = 0;
  // What a frame of dt would step: h x floor(t / h) with t = carry + dt and
  // h = 1 / rate while that count is below the maximum, else t.
  virtual float PredictSteppedTime(float dt) const = 0;
  // (1 / rate, 1, 1, 1).
  virtual oVector4 GetStepLength() const = 0;
  virtual void QueueAddBodies(oPhysics::Body* const* bodies, uint32_t count) = 0;
  virtual void QueueRemoveBodies(oPhysics::Body* const* bodies, uint32_t count) = 0;
  virtual void QueueAddBodies(const oArray<oPhysics::Body*>& bodies) = 0;
  virtual void QueueRemoveBodies(const oArray<oPhysics::Body*>& bodies) = 0;
  virtual void QueueAddConstraints(oPhysics::Constraint* const* constraints, uint32_t count) = 0;
  virtual void QueueRemoveConstraints(oPhysics::Constraint* const* constraints, uint32_t count) = 0;
  // Updates run since the owner was last activated.
  virtual uint32_t GetUpdateCount() const = 0;
  virtual void QueueAddException(oPhysics::Body* body, oPhysics::Body* partner) = 0;
  virtual void QueueRemoveException(oPhysics::Body* body, oPhysics::Body* partner) = 0;
  // The world itself, for queries.
  virtual oPhysics::World* GetWorld() const = 0;
  // Batched probes: a prepared scene query that its owner keeps alive is
  // queued for the world's next update (once, however often it is queued
  // before then); the update posts the queued probes as probe jobs before
  // it steps, and the step waits for them, so their results are there once
  // the update has run. CancelProbe takes a query off the queue and waits
  // for a posted one to finish: after it the owner may change or free the
  // query. Any thread.
  virtual void QueueProbe(oPhysics::SceneQuery* query) { (void)query; }
  virtual void CancelProbe(oPhysics::SceneQuery* query) { (void)query; }
  // Posts the queued probes now (the location's pass after the step does,
  // for probes queued since the update); the world's probe fence waits for
  // them.
  virtual void DispatchProbes() {}
};

// The provider of one step hub: its interface id, ready, and the hub.
class PhysicsHubProvider {
 public:
  PhysicsHubProvider(SubscriberHub& hub, InterfaceId id) : hub_(hub), id_(id) {}
  virtual ~PhysicsHubProvider() = default;
  virtual int32_t GetInterfaceId() const { return id_; }
  virtual bool IsReady() const { return true; }
  SubscriberHub& Hub() const { return hub_; }

 private:
  SubscriberHub& hub_;
  InterfaceId id_;
};

// Run at the start of every substep with the substep length.
class IPhysicsSubstepHub final : public PhysicsHubProvider {
 public:
  static constexpr const char* kInterfaceName = "IPhysicsSubstepHub";
  explicit IPhysicsSubstepHub(SubscriberHub& hub) : PhysicsHubProvider(hub, InterfaceIdFor<IPhysicsSubstepHub>()) {}
};

// Run after every substep's solver phase with the substep length.
class IPhysicsSolvedHub final : public PhysicsHubProvider {
 public:
  static constexpr const char* kInterfaceName = "IPhysicsSolvedHub";
  explicit IPhysicsSolvedHub(SubscriberHub& hub) : PhysicsHubProvider(hub, InterfaceIdFor<IPhysicsSolvedHub>()) {}
};

// Run once per step with the stepped time (0 for a step without substeps).
class IPhysicsStepHub final : public PhysicsHubProvider {
 public:
  static constexpr const char* kInterfaceName = "IPhysicsStepHub";
  explicit IPhysicsStepHub(SubscriberHub& hub) : PhysicsHubProvider(hub, InterfaceIdFor<IPhysicsStepHub>()) {}
};
