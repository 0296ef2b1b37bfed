#include "engine/physics/world.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "engine/physics/broad_phase.h"
#include "engine/physics/collision_jobs.h"
#include "engine/physics/constraint.h"
#include "engine/physics/grid_broad_phase.h"
#include "engine/physics/island_manager.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/query_tree.h"
#include "engine/physics/rotation_step.h"
#include "engine/physics/scene_query.h"
#include "src/core/containers/hash_map.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/linear_block_allocator.h"
#include "src/core/platform/scoped_lock.h"

namespace oPhysics {

namespace world_detail {

// The process-wide state that every world shares.
struct Process {
  JobQueue* collisionQueue = nullptr;
  JobQueue* solverQueue = nullptr;
  JobQueue* probeQueue = nullptr;
  oHashMap<const World*, uint32_t>* probeFences = nullptr;
  oSpinLock probeLock;
  LinearBlockAllocator* frameAllocator = nullptr;
  void* frameBlock = nullptr;
  bool ownsFrameAllocator = false;
  SurfaceTable* surfaces = nullptr;
  oSpinLock worldsLock;
  oArray<World*> worlds;
  bool initialised = false;
  bool shutDown = false;
};

Process& State() {
  static Process process;
  return process;
}

// One affinity mask for the three physics queues: any job thread.
constexpr uint32_t kPhysicsAffinity = 0xFFFFFFFFu;

oMatrix33 Multiply(const oMatrix33& a, const oMatrix33& b) {
  oMatrix33 out;
  for (int i = 0; i < 3; ++i) out.rows[i] = b.TransformVector(a.rows[i]);
  return out;
}

oMatrix33 Transpose(const oMatrix33& m) {
  oMatrix33 t;
  for (int i = 0; i < 3; ++i) t.rows[i] = oVector4(m.rows[0].Lane(i), m.rows[1].Lane(i), m.rows[2].Lane(i), 0.0f);
  return t;
}

bool SameTransform(const oMatrix44& a, const oMatrix44& b) {
  for (int i = 0; i < 4; ++i) {
    if (MoveMask(CmpNe4(ClearW(a.Row(i)), ClearW(b.Row(i)))) != 0) return false;
  }
  return true;
}

}  // namespace world_detail

using namespace world_detail;

const SurfaceValues& SurfaceTable::Lookup(uint32_t material) {
  auto* node = map_.Find(KeyOf(material));
  return node != nullptr ? node->value : defaults_;
}

bool World::Initialise(LinearBlockAllocator* allocator) {
  Process& p = State();
  if (p.initialised) return true;
  JobSystem* jobs = JobSystem::Instance();
  if (jobs == nullptr) return false;
  p.surfaces = new SurfaceTable();
  p.probeQueue = jobs->CreateQueueNamed("oPhysics::BatchedRayCastProbe", kProbeQueueEntries, kPhysicsAffinity, 0);
  p.probeFences = new oHashMap<const World*, uint32_t>();
  p.collisionQueue = jobs->CreateQueueNamed("oPhysics::CollisionManager", kCollisionQueueEntries, kPhysicsAffinity, 0);
  p.solverQueue = jobs->CreateQueueNamed("oPhysics::SolverManager", kSolverQueueEntries, kPhysicsAffinity, 0);
  if (allocator != nullptr) {
    p.frameAllocator = allocator;
    p.ownsFrameAllocator = false;
  } else {
    p.frameBlock = EngineHeapAlloc(16, kFrameAllocatorBytes, 0);
    if (p.frameBlock != nullptr) p.frameAllocator = new LinearBlockAllocator(p.frameBlock, kFrameAllocatorBytes);
    p.ownsFrameAllocator = true;
  }
  if (p.probeQueue == nullptr || p.collisionQueue == nullptr || p.solverQueue == nullptr ||
      p.frameAllocator == nullptr) {
    p.initialised = true;  // lets Shutdown take down what was made
    Shutdown();
    p.shutDown = false;
    return false;
  }
  p.shutDown = false;
  p.initialised = true;
  return true;
}

void World::Shutdown() {
  Process& p = State();
  if (!p.initialised) return;
  DestroyJobQueue(p.solverQueue, 0);
  DestroyJobQueue(p.collisionQueue, 0);
  p.solverQueue = p.collisionQueue = nullptr;
  if (p.probeQueue != nullptr) {
    p.probeQueue->WaitForFence(p.probeQueue->CloseBatch(), 0);
    DestroyJobQueue(p.probeQueue, 0);
    p.probeQueue = nullptr;
  }
  delete p.probeFences;
  p.probeFences = nullptr;
  delete p.surfaces;
  p.surfaces = nullptr;
  if (p.ownsFrameAllocator) {
    delete p.frameAllocator;
    if (p.frameBlock != nullptr) EngineHeapFree(p.frameBlock);
  }
  p.frameAllocator = nullptr;
  p.frameBlock = nullptr;
  p.shutDown = true;
  p.initialised = false;
}

bool World::IsInitialised() { return State().initialised; }
JobQueue* World::CollisionQueue() { return State().collisionQueue; }
JobQueue* World::SolverQueue() { return State().solverQueue; }
JobQueue* World::ProbeQueue() { return State().probeQueue; }
LinearBlockAllocator* World::FrameAllocator() { return State().frameAllocator; }
SurfaceTable* World::Surfaces() { return State().surfaces; }

void World::SetProbeFence(const World* world, uint32_t fence) {
  Process& p = State();
  oScopedLock<oSpinLock> guard(p.probeLock);
  if (p.probeFences == nullptr) return;
  if (fence == 0) {
    p.probeFences->Erase(world);
  } else {
    auto* node = p.probeFences->FindOrInsert(world);
    if (node != nullptr) node->value = fence;
  }
}

uint32_t World::ProbeFence(const World* world) {
  Process& p = State();
  oScopedLock<oSpinLock> guard(p.probeLock);
  if (p.probeFences == nullptr) return 0;
  auto* node = p.probeFences->Find(world);
  return node != nullptr ? node->value : 0;
}

uint32_t World::WorldCount() {
  Process& p = State();
  oScopedLock<oSpinLock> guard(p.worldsLock);
  return p.worlds.Count();
}

void World::WaitForProbes() const {
  const uint32_t fence = ProbeFence(this);
  JobQueue* queue = State().probeQueue;
  if (fence != 0 && queue != nullptr) queue->WaitForFence(fence, 0);
}

World::World(const Params& params)
    : gravity(0.0f, -9.81f, 0.0f, 0.0f),
      carry_(params.initialCarry),
      solver_(new IslandSolverManager(this, params.jobsPerWait, params.errorCorrection)),
      ownsBroadPhase_(params.broadPhase == nullptr),
      broadPhase_(params.broadPhase != nullptr ? params.broadPhase
                                               : new GridBroadPhase(GridBroadPhase::WorldCellSize())),
      pairCache_(new OverlapPairCache(this)),
      collision_(new CollisionJobManager(this, params.serial ? 1 : params.jobsPerWait)),
      placeholder_(new SphereShape(0.1f)),
      defaultTransform_(oMatrix44::Identity()),
      name_("Physics World") {
  bodies_.next = bodies_.previous = &bodies_;
  broadPhase_->SetPairCache(pairCache_);
  placeholder_->AddUser();
  defaultTransform_.translation = oVector4::Zero();
  Process& p = State();
  oScopedLock<oSpinLock> guard(p.worldsLock);
  p.worlds.Append(this);
}

World::~World() {
  // Probe jobs of the last dispatch read this world's tree.
  WaitForProbes();
  SetProbeFence(this, 0);
  pendingProbes_.Free();
  {
    Process& p = State();
    oScopedLock<oSpinLock> guard(p.worldsLock);
    p.worlds.Remove(this);
  }
  delete collision_;
  broadPhase_->RemoveAll();
  if (ownsBroadPhase_) delete broadPhase_;
  delete pairCache_;
  delete solver_;
  placeholder_->Detach();
  pendingTargets_.Free();
}

Shape* World::PlaceholderShape() const { return placeholder_; }

Body* World::FirstBody() const { return bodies_.next == &bodies_ ? nullptr : static_cast<Body*>(bodies_.next); }

Body* World::NextBody(const Body* body) const {
  return body->next == &bodies_ ? nullptr : static_cast<Body*>(body->next);
}

Constraint* World::FirstConstraint() const { return constraintHead_; }

void World::Unlink(BodyLink* link) {
  link->previous->next = link->next;
  link->next->previous = link->previous;
  link->next = link->previous = nullptr;
}

void World::InsertFront(Body* body) {
  body->previous = &bodies_;
  body->next = bodies_.next;
  bodies_.next->previous = body;
  bodies_.next = body;
}

void World::InsertBack(Body* body) {
  body->next = &bodies_;
  body->previous = bodies_.previous;
  bodies_.previous->next = body;
  bodies_.previous = body;
}

void World::MoveBodyToBack(Body* body) {
  Unlink(body);
  InsertBack(body);
}

void World::MoveBodyToFront(Body* body) {
  Unlink(body);
  InsertFront(body);
}

void World::QueueTarget(Body* body) { pendingTargets_.Append(body); }

void World::AddBody(Body* body) {
  body->world_ = body->world2_ = this;
  if (body->IsRigid() && static_cast<RigidBody*>(body)->mass == 0.0f) body->flags &= ~(kBodyAwake | kBodyEnabled);
  const uint32_t frontFlags = kBodyRigid | kBodyAwake | kBodyEnabled;
  if ((body->flags & frontFlags) == frontFlags) {
    InsertFront(body);
  } else {
    InsertBack(body);
  }
  broadPhase_->Add(body);
  for (Body* partner : body->exceptions_) {
    if (partner->IsSane() && partner->world_ == this) pairCache_->RegisterException(body, partner);
  }
  if (body->motionType_ < 3) ++bodyCounts_[body->motionType_];
}

void World::RemoveBody(Body* body) {
  body->DetachConstraints();
  Unlink(body);
  for (Body* partner : body->exceptions_) {
    if (partner->world_ == this) pairCache_->UnregisterException(body, partner);
  }
  broadPhase_->Remove(body);
  if (body->IsRigid() && (body->flags & kBodyTargetPending) != 0) {
    for (uint32_t i = 0; i < pendingTargets_.Count(); ++i) {
      if (pendingTargets_[i] == body) {
        pendingTargets_[i] = pendingTargets_.Back();
        pendingTargets_.EraseRange(pendingTargets_.end() - 1, pendingTargets_.end());
        break;
      }
    }
    body->flags &= ~kBodyTargetPending;
  }
  body->objectFlags = (body->objectFlags & ~kObjectBroadPhaseBits) | kObjectBoundsStale;
  body->world_ = body->world2_ = nullptr;
  if (body->motionType_ < 3 && bodyCounts_[body->motionType_] > 0) --bodyCounts_[body->motionType_];
}

void World::AddBodies(Body* const* bodies, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) AddBody(bodies[i]);
  if (listener_ != nullptr) listener_->BodiesAdded(bodies, count);
}

void World::AddBodiesLocked(Body* const* bodies, uint32_t count) {
  {
    oExclusiveGuard<oRWLock> step(stepLock_);
    WaitForProbes();
    oExclusiveGuard<oRWLock> world(worldLock_);
    for (uint32_t i = 0; i < count; ++i) AddBody(bodies[i]);
  }
  if (listener_ != nullptr) listener_->BodiesAdded(bodies, count);
}

void World::RemoveBodies(Body* const* bodies, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) RemoveBody(bodies[i]);
  if (listener_ != nullptr) listener_->BodiesRemoved(bodies, count);
}

void World::RemoveBodiesLocked(Body* const* bodies, uint32_t count) {
  {
    oExclusiveGuard<oRWLock> step(stepLock_);
    WaitForProbes();
    oExclusiveGuard<oRWLock> world(worldLock_);
    for (uint32_t i = 0; i < count; ++i) RemoveBody(bodies[i]);
  }
  if (listener_ != nullptr) listener_->BodiesRemoved(bodies, count);
}

void World::LinkConstraint(Constraint* c) {
  c->previous = nullptr;
  c->next = constraintHead_;
  if (constraintHead_ != nullptr) constraintHead_->previous = c;
  constraintHead_ = c;
  c->Attach(this);
  if (c->Type() < Constraint::kTypeCount) ++constraintCounts_[c->Type()];
}

void World::UnlinkConstraint(Constraint* c) {
  if (c->previous != nullptr) c->previous->next = c->next;
  if (constraintHead_ == c) constraintHead_ = c->next;
  if (c->next != nullptr) c->next->previous = c->previous;
  c->next = c->previous = nullptr;
  c->Detach();
  if (c->Type() < Constraint::kTypeCount && constraintCounts_[c->Type()] > 0) --constraintCounts_[c->Type()];
}

void World::AddConstraints(Constraint* const* constraints, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) LinkConstraint(constraints[i]);
  if (listener_ != nullptr) listener_->ConstraintsAdded(constraints, count);
}

void World::AddConstraintsLocked(Constraint* const* constraints, uint32_t count) {
  {
    oExclusiveGuard<oRWLock> world(worldLock_);
    for (uint32_t i = 0; i < count; ++i) LinkConstraint(constraints[i]);
  }
  if (listener_ != nullptr) listener_->ConstraintsAdded(constraints, count);
}

void World::RemoveConstraints(Constraint* const* constraints, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) UnlinkConstraint(constraints[i]);
  if (listener_ != nullptr) listener_->ConstraintsRemoved(constraints, count);
}

void World::RemoveConstraintsLocked(Constraint* const* constraints, uint32_t count) {
  {
    oExclusiveGuard<oRWLock> world(worldLock_);
    for (uint32_t i = 0; i < count; ++i) UnlinkConstraint(constraints[i]);
  }
  if (listener_ != nullptr) listener_->ConstraintsRemoved(constraints, count);
}

// ---------------------------------------------------------------------------
// Time.

void World::Advance(float dt, float step, uint32_t maxSteps) {
  StepInfo info;
  info.world = this;
  // Time that is not a positive finite number steps nothing (the float to
  // integer conversion below would be undefined for it).
  if (!(step > 0.0f) || !(dt > 0.0f) || !std::isfinite(step) || !std::isfinite(dt)) {
    info.carryBefore = carry_;
    Step(&info);
    return;
  }
  const float total = carry_ + dt;
  const float whole = std::floor(total / step);
  // Capped before the conversion: a count beyond the integer range is maxSteps.
  const uint32_t n = whole < static_cast<float>(maxSteps) ? static_cast<uint32_t>(whole) : maxSteps;
  info.substepCount = n;
  info.substepLength = step;
  info.frameTime = dt;
  info.carryBefore = carry_;
  Step(&info);
  const float rest = std::fmod(total, step);
  carry_ = std::isfinite(rest) ? rest : 0.0f;
}

void World::AdvanceStretched(float dt, float step, uint32_t maxSteps) {
  if (!(step > 0.0f) || !(dt > 0.0f) || !std::isfinite(step) || !std::isfinite(dt)) {
    Advance(dt, step, maxSteps);
    return;
  }
  const float total = carry_ + dt;
  carry_ = 0.0f;
  if (std::floor(total / step) < static_cast<float>(maxSteps)) {
    Advance(total, step, maxSteps);
  } else {
    Advance(total, total / static_cast<float>(maxSteps), maxSteps);
  }
}

// ---------------------------------------------------------------------------
// Kinematic targets.

void World::SetTargetVelocities(float frameTime) {
  for (Body* body : pendingTargets_) {
    if (!body->IsRigid()) continue;
    RigidBody* rigid = static_cast<RigidBody*>(body);
    if (!(frameTime > 0.0f)) {
      rigid->linearVelocity = rigid->angularVelocity = oVector4::Zero();
      continue;
    }
    // The turn from the current to the target orientation, in world space.
    const oMatrix33 turn = Multiply(Transpose(rigid->transform), rigid->target);
    const oVector4 omega = turn.ToRotationVector() * (1.0f / frameTime);
    const oVector4 arm = rigid->transform.TransformVector(rigid->centreOfMass);
    rigid->angularVelocity = ClearW(omega);
    rigid->linearVelocity =
        ClearW((rigid->target.translation - rigid->transform.translation) * (1.0f / frameTime) + Cross3(omega, arm));
  }
}

void World::PlacePendingOnTargets() {
  for (Body* body : pendingTargets_) {
    if (body->IsRigid()) {
      RigidBody* rigid = static_cast<RigidBody*>(body);
      if (!SameTransform(rigid->transform, rigid->target)) {
        for (int i = 0; i < 3; ++i) rigid->transform.rows[i] = rigid->target.rows[i];
        rigid->transform.translation = SetW(rigid->target.translation, 1.0f);
        rigid->GetMotionState();
      }
    }
    body->flags &= ~kBodyTargetPending;
  }
}

void World::MoveKinematic(float h, bool last) {
  if (last) {
    PlacePendingOnTargets();
    return;
  }
  for (Body* body : pendingTargets_) {
    if (!body->IsRigid()) continue;
    RigidBody* rigid = static_cast<RigidBody*>(body);
    const oVector4 w = rigid->angularVelocity;
    const oQuaternion dq = RotationOverStep(w, h);
    const oQuaternion q = oQuaternion::FromMatrix(rigid->transform);
    const oVector4 oldArm = rigid->transform.TransformVector(rigid->centreOfMass);
    const oQuaternion turned = Normalise4(Hamilton(dq, q));
    const oMatrix44 before = rigid->transform;
    const oMatrix44 rows = oMatrix44::FromQuaternionTranslation({turned, before.translation});
    for (int i = 0; i < 3; ++i) rigid->transform.rows[i] = rows.rows[i];
    rigid->transform.translation = SetW(before.translation + (rigid->linearVelocity - Cross3(w, oldArm)) * h, 1.0f);
    if (!SameTransform(rigid->transform, before)) rigid->GetMotionState();
  }
}

// ---------------------------------------------------------------------------
// The step.

void World::Step(StepInfo* step) {
  substepCount_ = step->substepCount;
  substepLength_ = step->substepLength;
  if (listener_ != nullptr) listener_->StepBegin(*step);
  WaitForProbes();
  {
    oExclusiveGuard<oRWLock> stepGuard(stepLock_);
    SetTargetVelocities(step->frameTime);
    if (step->substepCount == 0) PlacePendingOnTargets();
    for (uint32_t i = 0; i < step->substepCount; ++i) {
      step->substepIndex = i;
      if (listener_ != nullptr) listener_->SubstepBegin(*step);
      RunSubstep(step, i + 1 == step->substepCount);
      if (listener_ != nullptr) listener_->SubstepEnd(*step);
    }
    pendingTargets_.Clear();
    broadPhase_->UpdateQueryTree();
  }
  if (listener_ != nullptr) listener_->StepEnd(*step);
}

// One substep under the world lock, which is let go only around
// ContactsReady so that the listener may change bodies there.
void World::RunSubstep(StepInfo* step, bool last) {
  worldLock_.LockExclusive();
  broadPhase_->UpdatePairs();
  collision_->BeginCollisions();
  collision_->BatchCollisionJobs();
  collision_->EndCollisions();
  if (listener_ != nullptr) {
    worldLock_.UnlockExclusive();
    listener_->ContactsReady(*step);
    worldLock_.LockExclusive();
  }
  solver_->BeginIslands();
  solver_->BuildIslands(step->substepLength);
  solver_->PostSolverJobs(step->substepLength);
  for (uint32_t k = 0; k < solver_->IslandBodyCount(); ++k) {
    Body* body = solver_->IslandBody(k);
    if (body->GetWorld() != nullptr) broadPhase_->NotifyChanged(body, false);
  }
  JobQueue* solverQueue = State().solverQueue;
  if (solverQueue != nullptr) solverQueue->WaitForFence(solverQueue->CloseBatch(), 0);
  if (listener_ != nullptr) listener_->Solved(*step);
  MoveKinematic(step->substepLength, last);
  solver_->PostPass();
  solver_->ReleaseFrameBlocks();
  worldLock_.UnlockExclusive();
}

int32_t World::RunQuery(SceneQuery& query) {
  QueryTree* tree = broadPhase_->GetQueryTree();
  if (tree == nullptr) return 0;
  oSharedGuard<oRWLock> guard(worldLock_);
  return tree->RunQuery(query);
}

int32_t World::RayCast(oVector4 from, oVector4 to, RayHit* hits, uint32_t capacity, uint32_t mask,
                       uint32_t maxHitsPerBody) {
  RayCastQuery query(from, to, hits, capacity, mask, maxHitsPerBody);
  return RunQuery(query);
}

int32_t World::SweepSphere(oVector4 from, oVector4 to, oVector4 radius, SweepHit* hits, uint32_t capacity,
                           uint32_t mask, uint32_t maxHitsPerBody) {
  SphereSweepQuery query(from, to, radius, hits, capacity, mask, maxHitsPerBody);
  return RunQuery(query);
}

}  // namespace oPhysics
