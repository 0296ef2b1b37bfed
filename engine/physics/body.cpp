/*
 * Implements physics bodies: their shape, filter, sleep state, constraints and mass, plus the
 * small box tests and broad-phase bookkeeping they rely on. Changes to a body reach the broad
 * phase through NotifyMoved and NotifyReinsert, which mark its world bounds stale; GetWorldBounds
 * then recomputes them on the next read. A body without a world skips these notices. Sleep changes
 * relink the body in the world's list under the world's lock, and forces and impulses go through
 * SetAwake to wake it.
 */
#include "engine/physics/body.h"

#include <atomic>
#include <cfloat>
#include <cmath>

#include "engine/physics/broad_phase.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/constraint.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/platform/scoped_lock.h"

namespace oPhysics {

namespace {

// Relaxed order is enough, since the ids need to be unique but order no other memory.
std::atomic<uint64_t> gNextBodyId{0};

bool AnyNaN3(oVector4 v) { return std::isnan(v.x()) || std::isnan(v.y()) || std::isnan(v.z()); }

void EraseValue(oArray<Body*>& list, Body* value) {
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (list[i] == value) {
      list.EraseRange(list.begin() + i, list.begin() + i + 1);
      return;
    }
  }
}

bool Contains(const oArray<Body*>& list, const Body* value) {
  for (const Body* b : list) {
    if (b == value) return true;
  }
  return false;
}

}  // namespace

Body::Body(uint32_t motionType, const oMatrix44& transformIn) : Body(motionType, transformIn, 0) {}

Body::Body(uint32_t motionType, const oMatrix44& transformIn, uint32_t addFlags)
    : flags(addFlags),
      transform(transformIn),
      shapeLocal(oMatrix44::Identity()),
      id_(gNextBodyId.fetch_add(1, std::memory_order_relaxed)),
      motionType_(motionType),
      worldBounds_(EmptyBox()) {
  shapeLocal.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
}

Body::~Body() {
  ENGINE_ASSERT(world_ == nullptr);
  // The world is null here, so this drops the shape and returns before a placeholder would be
  // attached.
  Body::RemoveShape();
  // Each exception is listed in both bodies, so the partners must forget this one before it goes.
  for (Body* partner : exceptions_) EraseValue(partner->exceptions_, this);
  exceptions_.Free();
  constraints_.Free();
  objectKind_ = kKindDestroyed;
}

void Body::NotifyMoved() {
  if (world_ != nullptr) world_->broadPhase_->NotifyChanged(this, false);
}

void Body::NotifyReinsert() {
  if (world_ != nullptr) world_->broadPhase_->NotifyChanged(this, true);
}

// The filter is recomputed after shape_ is set, because the effective filter depends on the new
// shape's own filter.
void Body::AttachShape(Shape* shape, const oMatrix44& local) {
  shape->Attach();
  shape_ = shape;
  SetCollisionFilter(requestedFilter_);
  shapeLocal = local;
}

void Body::ReleaseShape() {
  Shape* shape = shape_;
  shape_ = nullptr;
  effectiveFilter_ = requestedFilter_;
  if (shape != nullptr) shape->Detach();
}

// Lets the old shape go before attaching the new one, so a caller that passes the shape already
// held needs a reference of its own.
void Body::SetShape(Shape* shape, const oMatrix44& local) {
  if (shape_ != nullptr) ReleaseShape();
  AttachShape(shape, local);
  NotifyMoved();
  NotifyReinsert();
}

void Body::RemoveShape() {
  if (shape_ != nullptr) ReleaseShape();
  if (world_ == nullptr) return;
  AttachShape(world_->PlaceholderShape(), oMatrix44::Identity());
  // Must come after AttachShape, which sets the effective filter from the requested one. With
  // category 0, MatchesFilter rejects the body for every mask, while the requested filter is kept
  // for the next shape.
  effectiveFilter_ = {0, 0};
  NotifyMoved();
  NotifyReinsert();
}

void Body::AddBoundingCapsule(float shrink, uint32_t category, uint32_t mask) {
  if (shape_ == nullptr) return;
  float radius, length;
  oMatrix44 frame;
  // Measured before the compound is built or extended, so the capsule encloses the shape as it
  // was.
  Shape::MakeBoundingCapsule(*shape_, shrink, 1.0f, &radius, &length, &frame);
  CapsuleShape* capsule = new CapsuleShape(radius, length);
  const oMatrix44 composed = ComposeTransform(frame, shapeLocal);
  const CollisionFilter given{category, mask};
  const CollisionFilter requested = requestedFilter_;
  if (shape_->Type() == ShapeType::Compound) {
    CompoundShape* compound = static_cast<CompoundShape*>(shape_);
    compound->AddChild(capsule, composed, given);
    compound->AddReference();  // kept alive across the re-attach
    SetShape(compound, oMatrix44::Identity());
    compound->Release();
  } else {
    CompoundShape* compound = new CompoundShape(false);
    const CollisionFilter* own = shape_->GetFilterMask();
    // The old shape joins the compound with its own placement and filter before SetShape lets the
    // body's hold on it go.
    compound->AddChild(shape_, shapeLocal, own != nullptr ? *own : CollisionFilter{});
    compound->AddChild(capsule, composed, given);
    SetShape(compound, oMatrix44::Identity());
    compound->Release();
  }
  capsule->Release();
  // Widens the body's filter so that the capsule's bits get through: a requested category of 1 and
  // a capsule category of 4 give 5.
  SetCollisionFilter({requested.category | category, requested.mask | mask});
}

// The effective filter is the requested one cut down by the shape's own: category 6 against 3
// leaves 2. Keeping the request apart lets a later shape start from the full value.
void Body::SetCollisionFilter(const CollisionFilter& filter) {
  requestedFilter_ = filter;
  effectiveFilter_ = filter;
  const CollisionFilter* own = shape_ != nullptr ? shape_->GetFilterMask() : nullptr;
  if (own != nullptr) {
    effectiveFilter_.category &= own->category;
    effectiveFilter_.mask &= own->mask;
  }
  NotifyReinsert();
}

void Body::SetAwake(bool awake) {
  World* world = world_;
  if (world == nullptr) {
    if (awake == IsAwake()) return;
    if (awake) {
      flags |= kBodyAwake;
      ResetSleepCountdown();
    } else {
      flags &= ~kBodyAwake;
    }
    return;
  }
  // The flag is read under the lock too: the step writes the same word.
  oExclusiveGuard<oRWLock> guard(world->worldLock_);
  // A body already in the wanted state returns here, so waking an awake body does not restart its
  // sleep countdown.
  if (awake == IsAwake()) return;
  // Awake bodies are relinked at the front of the world's list and sleeping ones at the back. The
  // listener is called with the world's lock still held.
  World::Unlink(this);
  Body* self = this;
  if (awake) {
    world->InsertFront(this);
    ResetSleepCountdown();
    flags |= kBodyAwake;
    if (world->listener_ != nullptr) world->listener_->BodiesWoke(&self, 1);
  } else {
    world->InsertBack(this);
    flags &= ~kBodyAwake;
    if (world->listener_ != nullptr) world->listener_->BodiesSlept(&self, 1);
  }
}

void Body::SetEnabled(bool enabled) {
  World* world = world_;
  if (world == nullptr) {
    if (!enabled && (flags & kBodyEnabled) != 0 && IsAwake()) SetAwake(false);
    flags = enabled ? (flags | kBodyEnabled) : (flags & ~kBodyEnabled);
    return;
  }
  oExclusiveGuard<oRWLock> guard(world->worldLock_);
  if (!enabled && (flags & kBodyEnabled) != 0 && IsAwake()) SetAwake(false);
  flags = enabled ? (flags | kBodyEnabled) : (flags & ~kBodyEnabled);
}

void Body::SetSleepAllowed(bool allowed) {
  flags = allowed ? (flags | kBodySleepAllowed) : (flags & ~kBodySleepAllowed);
}

void Body::SetSphericalBounds(bool on) { boundsOptions = on ? (boundsOptions | 1u) : (boundsOptions & ~1u); }

// Reading the type has side effects: it marks the bounds stale through the broad phase and flags
// bodies of type 1 or 2 as moved, until EndCollisions clears that flag.
uint32_t Body::GetMotionState() {
  NotifyMoved();
  if (motionType_ == 1 || motionType_ == 2) flags |= kBodyMoved;
  return motionType_;
}

// Leaves the bounds unmarked for bodies with spherical bounds; otherwise it acts as GetMotionState
// does.
uint32_t Body::GetMotionStateQuiet() {
  if ((boundsOptions & 1u) == 0) NotifyMoved();
  if (motionType_ == 1 || motionType_ == 2) flags |= kBodyMoved;
  return motionType_;
}

void Body::NotifyChanged() { NotifyReinsert(); }

oMatrix44 Body::GetShapeWorldTransform() const { return ComposeTransform(shapeLocal, transform); }

// Composes from the inside out: child to shape, shape to body, body to world.
oMatrix44 Body::GetChildWorldTransform(uint32_t childIndex) const {
  ENGINE_ASSERT(shape_ != nullptr && shape_->Type() == ShapeType::Compound);
  const auto* compound = static_cast<const CompoundShape*>(shape_);
  ENGINE_ASSERT(childIndex < compound->Children().Count());
  return ComposeTransform(compound->Children()[childIndex].local, GetShapeWorldTransform());
}

const oAabb& Body::GetWorldBounds() {
  if ((objectFlags & kObjectBoundsStale) != 0) UpdateWorldBounds();
  return worldBounds_;
}

void Body::UpdateWorldBounds() {
  if (shape_ == nullptr) {
    worldBounds_ = EmptyBox();
  } else if ((boundsOptions & 1u) != 0) {
    oVector4 centre = transform.translation;
    oVector4 offset = oVector4::Zero();
    // The cast needs every body of motion type 0 to be a RigidBody, whose constructor passes that
    // type. Its bounds are centred on the centre of mass, those of other types on the body's
    // origin.
    if (motionType_ == 0) {
      const auto* rigid = static_cast<const RigidBody*>(this);
      centre = rigid->WorldCentreOfMass();
      offset = rigid->centreOfMass;
    }
    worldBounds_ = shape_->ComputeSweptBounds(centre, offset);
  } else {
    worldBounds_ = shape_->ComputeAABB(GetShapeWorldTransform());
  }
  objectFlags &= ~kObjectBoundsStale;
}

bool Body::IsSane() const {
  if (objectFlags > 510 || objectKind_ > 2 || motionType_ > 2 || (flags & kBodyInvalidFlags) != 0 ||
      boundsOptions > 1) {
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    // Looks for NaN in x, y and z alone; infinities and the w parts are not tested.
    if (AnyNaN3(transform.Row(i)) || AnyNaN3(shapeLocal.Row(i))) return false;
  }
  return true;
}

// An output pointer the caller has already filled is kept; a null one is pointed at the body's own
// value.
bool Body::MatchesFilter(const Body& body, bool active, uint32_t mask, const oMatrix44** transformOut,
                         const CollisionFilter** filterOut) {
  if (*transformOut == nullptr) *transformOut = &body.shapeLocal;
  if (*filterOut == nullptr) *filterOut = &body.effectiveFilter_;
  return active && (mask & body.effectiveFilter_.category) != 0;
}

void Body::AddCollisionException(Body* other) {
  // Looking in one list is enough, because an exception is added to both bodies together.
  if (other == this || Contains(exceptions_, other)) return;
  if (world_ != nullptr && other->world_ != nullptr) world_->pairCache_->RegisterException(this, other);
  exceptions_.Append(other);
  other->exceptions_.Append(this);
}

void Body::RemoveCollisionException(Body* other) {
  if (other == this) return;
  if (world_ != nullptr && other->world_ != nullptr) world_->pairCache_->UnregisterException(this, other);
  EraseValue(exceptions_, other);
  EraseValue(other->exceptions_, this);
  NotifyReinsert();
}

void Body::DetachConstraints() {
  while (!constraints_.IsEmpty()) {
    Constraint* first = constraints_[0];
    first->DetachFromBody(this);
    // Without this check, a constraint that removed itself would have its successor overwritten
    // and lost.
    if (constraints_.IsEmpty() || constraints_[0] != first) continue;  // it left the list itself
    // Fills the gap with the last entry, so the order of constraints is not kept.
    constraints_[0] = constraints_.Back();
    constraints_.EraseRange(constraints_.end() - 1, constraints_.end());
  }
}

// ---------------------------------------------------------------------------

RigidBody::RigidBody(const oMatrix44& transformIn, const MassProperties& massIn, uint32_t boundsOptionsWord)
    : Body(0, transformIn, kBodyRigid | kBodyConstrainable | kBodySleepAllowed | kBodyAwake | kBodyEnabled),
      maxLinearSpeed(FLT_MAX),
      maxAngularSpeed(FLT_MAX) {
  boundsOptions = boundsOptionsWord;
  for (int i = 0; i < 4; ++i) target.Row(i) = oVector4::Zero();
  SetMassProperties(massIn);
}

// A mass of 4 gives an inverse mass of 0.25. A mass of 0 or less zeroes both inverses, so impulses
// leave the body's velocities unchanged.
void RigidBody::SetMassProperties(const MassProperties& m) {
  centreOfMass = m.centreOfMass;
  for (int i = 0; i < 3; ++i) inertia.rows[i] = m.inertia[i];
  mass = m.mass;
  if (m.mass > 0.0f) {
    inverseInertia = inertia.Inverse();
    inverseMass = 1.0f / m.mass;
  } else {
    for (oVector4& row : inverseInertia.rows) row = oVector4::Zero();
    inverseMass = 0.0f;
  }
}

oVector4 RigidBody::WorldCentreOfMass() const { return transform.TransformPoint(ClearW(centreOfMass)); }

oMatrix33 RigidBody::WorldInverseInertia() const {
  oMatrix33 out;
  RotateInertia(&out, inverseInertia, transform);
  return out;
}

// Adds to the running force and torque. A force of (0, 10, 0) applied 2 along x from the centre of
// mass adds a torque of (0, 0, 20). With wake false, a sleeping body collects the force but stays
// asleep.
void RigidBody::AddForceAtPosition(oVector4 f, oVector4 point, bool wake) {
  force = force + ClearW(f);
  torque = torque + ClearW(Cross3(point - WorldCentreOfMass(), f));
  if (IsAwake() || wake) SetAwake(true);
}

// The force is turned as a direction, without the translation, while the point gets the full
// transform.
void RigidBody::AddForceLocalAtLocal(oVector4 f, oVector4 point, bool wake) {
  AddForceAtPosition(transform.TransformVector(f), transform.TransformPoint(point), wake);
}

void RigidBody::AddForceLocalAtWorld(oVector4 f, oVector4 point, bool wake) {
  AddForceAtPosition(transform.TransformVector(f), point, wake);
}

void RigidBody::AddForceAtLocal(oVector4 f, oVector4 point, bool wake) {
  AddForceAtPosition(f, transform.TransformPoint(point), wake);
}

// Changes the velocities at once: an impulse of 8 on a mass of 4 adds 2 to the linear speed along
// it.
void RigidBody::ApplyImpulseAtPosition(oVector4 impulse, oVector4 point, bool wake) {
  const oVector4 arm = Cross3(point - WorldCentreOfMass(), impulse);
  angularVelocity = angularVelocity + ClearW(WorldInverseInertia().TransformVector(arm));
  linearVelocity = linearVelocity + ClearW(impulse * inverseMass);
  if (IsAwake() || wake) SetAwake(true);
}

void RigidBody::SetKinematicTarget(const oMatrix44& targetTransform) {
  World* world = GetWorld();
  if (world == nullptr) {
    transform = targetTransform;
    GetMotionState();
    return;
  }
  // Queued once while a target is pending; a further call just replaces the target, so the last
  // one counts.
  if ((flags & kBodyTargetPending) == 0) world->QueueTarget(this);
  flags |= kBodyTargetPending;
  target = targetTransform;
}

// The thresholds are squared speeds, so 0.01 stands for a speed of 0.1. Sleep needs both enough
// quiet calls and enough quiet time: from a counter of 2 and a timer of 0.04, steps of 1/60 reach
// it on the third call. One faster call restarts both.
bool RigidBody::SleepTest(float dt) {
  if (LengthSquared3(linearVelocity).x() <= linearSleepThreshold &&
      LengthSquared3(angularVelocity).x() <= angularSleepThreshold) {
    --sleepCounter;
    sleepTimer -= dt;
    return sleepCounter < 0 && sleepTimer < 0.0f;
  }
  ResetSleepCountdown();
  return false;
}

BodyKind1::BodyKind1(const oMatrix44& transformIn) : Body(1, transformIn, kBodyConstrainable | kBodyMoved) {}

BodyKind2::BodyKind2(const oMatrix44& transformIn) : Body(2, transformIn, kBodyConstrainable | kBodyMoved) {}

// ---------------------------------------------------------------------------

bool TestBoxOverlap(const oAabb& box, const oAabb& bounds) {
  // Keeps the x, y and z lanes and ignores w. Boxes that merely touch count as overlapping.
  return (MoveMask(And(CmpLe4(box.min, bounds.max), CmpLe4(bounds.min, box.max))) & 7) == 7;
}

// The direction spans the whole segment, so t runs from 0 to 1. For a segment from 0 to 10 along
// x, a box from 4 to 6 is entered at 0.4 and left at 0.6, a hit; one from 12 to 14 is entered at
// 1.2, past the end. An origin inside the box enters at 0.
bool TestSegmentBox(oVector4 origin, oVector4 inverseDirection, const oAabb& box) {
  const oVector4 t0 = (box.min - origin) * inverseDirection;
  const oVector4 t1 = (box.max - origin) * inverseDirection;
  const oVector4 enter = Min4(t0, t1), exit = Max4(t0, t1);
  const float entry = std::fmax(0.0f, std::fmax(enter.x(), std::fmax(enter.y(), enter.z())));
  const float leave = std::fmin(exit.x(), std::fmin(exit.y(), exit.z()));
  return entry <= leave && entry <= 1.0f;
}

// Growing the box by the moving box's half extents reduces the sweep to a segment test: with 1, a
// box from 4 to 6 becomes 3 to 7.
bool TestSweptBoxBox(oVector4 origin, oVector4 inverseDirection, oVector4 halfExtents, const oAabb& box) {
  return TestSegmentBox(origin, inverseDirection, {box.min - halfExtents, box.max + halfExtents});
}

// ---------------------------------------------------------------------------

void PairCache::RegisterException(Body*, Body*) { ++exceptions_; }
void PairCache::UnregisterException(Body*, Body*) {
  // Stops at 0, so an unmatched removal cannot take the count below it.
  if (exceptions_ > 0) --exceptions_;
}

void BroadPhase::Add(Body* body) { body->objectFlags |= kObjectBoundsStale; }
void BroadPhase::Remove(Body*) {}
// Either kind of notice makes the bounds stale; the reinsert flag just picks the counter.
void BroadPhase::NotifyChanged(Body* body, bool reinsert) {
  body->objectFlags |= kObjectBoundsStale;
  if (reinsert) {
    ++changed_;
  } else {
    ++moved_;
  }
}

void CollisionManager::EndCollisions() {
  for (Body* body = world_->FirstBody(); body != nullptr; body = world_->NextBody(body)) body->flags &= ~kBodyMoved;
}

}  // namespace oPhysics
