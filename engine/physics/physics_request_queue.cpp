#include "engine/physics/physics_request_queue.h"

#include "engine/physics/body.h"
#include "engine/physics/constraint.h"
#include "engine/physics/world.h"
#include "src/core/platform/scoped_lock.h"

namespace oPhysics {

namespace {

std::atomic<int32_t> gFlushing{0};

template <class T>
bool Holds(const oArray<T*>& list, const T* value) {
  for (const T* v : list) {
    if (v == value) return true;
  }
  return false;
}

}  // namespace

PhysicsRequestQueue::PhysicsRequestQueue(World* world) : world_(world) {
  bodiesToAdd_.Reserve(kReservedBodies);
  bodiesToRemove_.Reserve(kReservedBodies);
  exceptionsToAdd_.Reserve(kReservedExceptions);
}

PhysicsRequestQueue::~PhysicsRequestQueue() {
  bodiesToAdd_.Free();
  bodiesToRemove_.Free();
  constraintsToAdd_.Free();
  constraintsToRemove_.Free();
  exceptionsToAdd_.Free();
  exceptionsToRemove_.Free();
}

void PhysicsRequestQueue::QueueAddBodies(Body* const* bodies, uint32_t count) {
  oScopedLock<oCriticalSection> guard(lock_);
  for (uint32_t i = 0; i < count; ++i) {
    Body* b = bodies[i];
    if (b == nullptr || b->GetWorld() != nullptr || Holds(bodiesToAdd_, b)) continue;
    bodiesToRemove_.Remove(b);
    bodiesToAdd_.Append(b);
  }
}

void PhysicsRequestQueue::QueueRemoveBodies(Body* const* bodies, uint32_t count) {
  oScopedLock<oCriticalSection> guard(lock_);
  for (uint32_t i = 0; i < count; ++i) {
    Body* b = bodies[i];
    if (b == nullptr) continue;
    if (b->GetWorld() == nullptr) {
      bodiesToAdd_.Remove(b);
    } else if (b->GetWorld() == world_) {
      bodiesToAdd_.Remove(b);
      if (!Holds(bodiesToRemove_, b)) bodiesToRemove_.Append(b);
    }
  }
}

void PhysicsRequestQueue::QueueAddConstraints(Constraint* const* constraints, uint32_t count) {
  oScopedLock<oCriticalSection> guard(lock_);
  for (uint32_t i = 0; i < count; ++i) {
    Constraint* c = constraints[i];
    if (c == nullptr || c->world != nullptr || Holds(constraintsToAdd_, c)) continue;
    constraintsToRemove_.Remove(c);
    constraintsToAdd_.Append(c);
  }
}

void PhysicsRequestQueue::QueueRemoveConstraints(Constraint* const* constraints, uint32_t count) {
  oScopedLock<oCriticalSection> guard(lock_);
  for (uint32_t i = 0; i < count; ++i) {
    Constraint* c = constraints[i];
    if (c == nullptr || c->world != world_ || Holds(constraintsToRemove_, c)) continue;
    constraintsToAdd_.Remove(c);
    constraintsToRemove_.Append(c);
  }
}

void PhysicsRequestQueue::QueueAddException(Body* body, Body* partner) {
  oScopedLock<oCriticalSection> guard(lock_);
  exceptionsToAdd_.Append({body, partner});
}

void PhysicsRequestQueue::QueueRemoveException(Body* body, Body* partner) {
  oScopedLock<oCriticalSection> guard(lock_);
  exceptionsToRemove_.Append({body, partner});
}

void PhysicsRequestQueue::Flush(bool ownerGoingLive) {
  oScopedLock<oCriticalSection> guard(lock_);
  gFlushing.fetch_add(1, std::memory_order_relaxed);
  if (ownerGoingLive && bodiesToAdd_.Count() != 0) {
    world_->AddBodiesLocked(bodiesToAdd_.Data(), bodiesToAdd_.Count());
    bodiesToAdd_.Clear();
  }
  if (bodiesToRemove_.Count() != 0) {
    world_->RemoveBodiesLocked(bodiesToRemove_.Data(), bodiesToRemove_.Count());
    bodiesToRemove_.Clear();
  }
  if (ownerGoingLive && constraintsToAdd_.Count() != 0) {
    world_->AddConstraintsLocked(constraintsToAdd_.Data(), constraintsToAdd_.Count());
    constraintsToAdd_.Clear();
  }
  if (constraintsToRemove_.Count() != 0) {
    world_->RemoveConstraintsLocked(constraintsToRemove_.Data(), constraintsToRemove_.Count());
    constraintsToRemove_.Clear();
  }
  if (ownerGoingLive) {
    for (const auto& [body, partner] : exceptionsToAdd_) {
      if (body != nullptr && partner != nullptr) body->AddCollisionException(partner);
    }
    for (const auto& [body, partner] : exceptionsToRemove_) {
      if (body != nullptr && partner != nullptr) body->RemoveCollisionException(partner);
    }
    exceptionsToAdd_.Clear();
    exceptionsToRemove_.Clear();
  }
  gFlushing.fetch_sub(1, std::memory_order_relaxed);
}

bool PhysicsRequestQueue::IsFlushing() { return gFlushing.load(std::memory_order_relaxed) != 0; }

#define QUEUE_COUNT_ACCESSOR(name, list)        \
  uint32_t PhysicsRequestQueue::name() const {  \
    oScopedLock<oCriticalSection> guard(lock_); \
    return list.Count();                        \
  }
QUEUE_COUNT_ACCESSOR(BodiesToAdd, bodiesToAdd_)
QUEUE_COUNT_ACCESSOR(BodiesToRemove, bodiesToRemove_)
QUEUE_COUNT_ACCESSOR(ConstraintsToAdd, constraintsToAdd_)
QUEUE_COUNT_ACCESSOR(ConstraintsToRemove, constraintsToRemove_)
QUEUE_COUNT_ACCESSOR(ExceptionsToAdd, exceptionsToAdd_)
QUEUE_COUNT_ACCESSOR(ExceptionsToRemove, exceptionsToRemove_)
#undef QUEUE_COUNT_ACCESSOR

}  // namespace oPhysics
