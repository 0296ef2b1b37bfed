// PhysicsRequestQueue: the changes game code asks of a world between steps.
// Bodies, constraints and collision exceptions are queued from any job and
// applied by Flush, once a frame before the world steps: additions only once
// the owning object is going live (they wait in the queue until then),
// removals always.
//
// Threads: every operation takes the queue's request lock (re-entrant), so
// queue operations may come from any thread, also while Flush runs on
// another. Flush must not overlap a step of the world.
//
// Bad input: null body or constraint pointers in a batch are skipped; a
// body or constraint of another world is left alone by a removal.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "src/core/containers/array.h"
#include "src/core/platform/locks.h"

namespace oPhysics {

class Body;
class Constraint;
class World;

class PhysicsRequestQueue {
 public:
  static constexpr uint32_t kReservedBodies = 1024;
  static constexpr uint32_t kReservedExceptions = 4096;

  explicit PhysicsRequestQueue(World* world);
  ~PhysicsRequestQueue();
  PhysicsRequestQueue(const PhysicsRequestQueue&) = delete;
  PhysicsRequestQueue& operator=(const PhysicsRequestQueue&) = delete;

  // Each body in no world and not yet queued for adding leaves the removal
  // list and joins the addition list.
  void QueueAddBodies(Body* const* bodies, uint32_t count);
  // A body in no world is only taken off the addition list; a body of this
  // world leaves the addition list and joins the removal list (once).
  void QueueRemoveBodies(Body* const* bodies, uint32_t count);
  // Each constraint with no world and not yet queued for adding leaves the
  // removal list and joins the addition list.
  void QueueAddConstraints(Constraint* const* constraints, uint32_t count);
  // Each constraint of this world not yet queued for removal leaves the
  // addition list and joins the removal list.
  void QueueRemoveConstraints(Constraint* const* constraints, uint32_t count);
  void QueueAddException(Body* body, Body* partner);
  void QueueRemoveException(Body* body, Body* partner);

  // Applies the queue to the world: additions (bodies, constraints,
  // exceptions and exception removals) when ownerGoingLive, removals of
  // bodies and constraints always. Lists that ran are emptied.
  void Flush(bool ownerGoingLive);
  // True while some queue of the process is flushing.
  static bool IsFlushing();

  // Queue lengths (for the owner's diagnostics and tests).
  uint32_t BodiesToAdd() const;
  uint32_t BodiesToRemove() const;
  uint32_t ConstraintsToAdd() const;
  uint32_t ConstraintsToRemove() const;
  uint32_t ExceptionsToAdd() const;
  uint32_t ExceptionsToRemove() const;

  World* GetWorld() const { return world_; }

 private:
  World* world_;
  mutable oCriticalSection lock_;
  oArray<Body*> bodiesToAdd_;
  oArray<Body*> bodiesToRemove_;
  oArray<Constraint*> constraintsToAdd_;
  oArray<Constraint*> constraintsToRemove_;
  oArray<std::pair<Body*, Body*>> exceptionsToAdd_;
  oArray<std::pair<Body*, Body*>> exceptionsToRemove_;
};

}  // namespace oPhysics
