#include "engine/physics/island_manager.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "engine/physics/body.h"
#include "engine/physics/constraint.h"
#include "engine/physics/joint_constraint.h"
#include "engine/physics/joint_projection.h"
#include "engine/physics/solver_rows.h"
#include "engine/physics/spring_constraint.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/linear_block_allocator.h"

namespace oPhysics {

namespace {

constexpr uint32_t kArraysTag = 0x50324931;
constexpr uint32_t kScratchTag = 0x50324932;

size_t AlignTo16(size_t x) { return (x + 15u) & ~static_cast<size_t>(15u); }

bool WantsConstraint(const Constraint* c) {
  constexpr uint32_t kNeeded = Constraint::kInListA | Constraint::kInListB | Constraint::kEnabled;
  if ((c->flags & Constraint::kAttached) == 0) return false;
  if ((c->flags & kNeeded) != kNeeded || (c->flags & Constraint::kBroken) != 0) return false;
  return (c->flags & Constraint::kIsland) == 0 || c->islandIndex == INT_MAX;
}

}  // namespace

void SolverJob::Run(void* payload) {
  const auto* p = static_cast<const SolverJobPayload*>(payload);
  const uint32_t n = std::min(p->count, SolverJobPayload::kMaxIslands);
  SolveIslandsWithScratch(p->islands, n, p->h, p->errorFactor, p->scratch);
}

IslandSolverManager::IslandSolverManager(World* world, int32_t jobsPerWait, float errorCorrection)
    : SolverManager(world, jobsPerWait, errorCorrection) {}

void IslandSolverManager::BeginIslands() {
  capacityBodies_ = world_->BodyCount(0);
  capacityConstraints_ = 0;
  for (uint32_t t = 0; t < Constraint::kTypeCount; ++t) capacityConstraints_ += world_->ConstraintCount(t);
  islandCount_ = placedBodies_ = placedConstraints_ = 0;
  largestBytes_ = 0;
  totalBytes_ = 0;
  anyPostSolve_ = false;
  arrays_ = nullptr;
  islands_ = nullptr;
  bodies_ = nullptr;
  constraints_ = nullptr;
  if (capacityBodies_ == 0) return;
  const size_t islandBytes = AlignTo16(sizeof(Island) * capacityBodies_);
  const size_t bodyBytes = AlignTo16(sizeof(Body*) * capacityBodies_);
  const size_t constraintBytes = AlignTo16(sizeof(Constraint*) * (capacityConstraints_ + 1));
  LinearBlockAllocator* frame = World::FrameAllocator();
  if (frame == nullptr) return;
  arrays_ = static_cast<uint8_t*>(frame->Allocate(islandBytes + bodyBytes + constraintBytes, kArraysTag));
  if (arrays_ == nullptr) return;
  islands_ = reinterpret_cast<Island*>(arrays_);
  bodies_ = reinterpret_cast<Body**>(arrays_ + islandBytes);
  constraints_ = reinterpret_cast<Constraint**>(arrays_ + islandBytes + bodyBytes);
}

void IslandSolverManager::BuildIslands(float h) {
  if (arrays_ == nullptr) return;
  constexpr uint32_t kFront = kBodyRigid | kBodyAwake;
  for (Body* seed = world_->FirstBody(); seed != nullptr && (seed->flags & kFront) == kFront;
       seed = world_->NextBody(seed)) {
    if (seed->islandIndex != INT_MAX) continue;
    if (seed->MotionType() == 0 && (seed->flags & (kBodyIslandSeed | kBodyEnabled)) == 0) continue;
    if (placedBodies_ >= capacityBodies_) break;
    Island& island = islands_[islandCount_];
    island = Island{placedBodies_, placedConstraints_, 0, 0, 0, 0, false};
    seed->islandIndex = 0;
    bodies_[placedBodies_++] = seed;
    island.bodyCount = 1;
    uint32_t rows = 0;
    for (uint32_t q = 0; q < island.bodyCount; ++q) {
      Body* body = bodies_[island.firstBody + q];
      oArray<Constraint*>& list = body->Constraints();
      for (uint32_t k = 0; k < list.Count(); ++k) {
        Constraint* c = list[k];
        if (!WantsConstraint(c)) continue;
        if ((c->flags & Constraint::kForceElement) != 0) {
          if (c->Type() == 0) static_cast<SpringConstraint*>(c)->ApplyForces(h);
          continue;
        }
        Body* partner = c->bodyA == body ? c->bodyB : c->bodyA;
        const bool rigidPartner = partner != nullptr && partner->IsRigid();
        const bool bodyEnabled = (body->flags & kBodyEnabled) != 0;
        const bool partnerEnabled = rigidPartner && (partner->flags & kBodyEnabled) != 0;
        if (!bodyEnabled && !partnerEnabled) continue;
        if ((c->flags & Constraint::kIsland) != 0 && placedConstraints_ < capacityConstraints_) {
          c->islandIndex = static_cast<int32_t>(island.constraintCount);
          constraints_[placedConstraints_++] = c;
          ++island.constraintCount;
          rows += CountConstraintRows(*c);
          if ((c->flags & (Constraint::kJoint | Constraint::kContact)) != 0 && partner != nullptr &&
              partner->MotionType() == 1) {
            ++island.kinematicPartners;
          }
          if ((c->flags & Constraint::kJoint) != 0 && static_cast<JointConstraint*>(c)->solverOption != 0) {
            island.postSolve = true;
          }
        }
        if (rigidPartner && partner->islandIndex == INT_MAX && placedBodies_ < capacityBodies_) {
          partner->islandIndex = static_cast<int32_t>(island.bodyCount++);
          bodies_[placedBodies_++] = partner;
        }
      }
    }
    island.bytes = IslandBytes(island.constraintCount, rows, island.bodyCount);
    largestBytes_ = std::max(largestBytes_, island.bytes);
    totalBytes_ += island.bytes;
    anyPostSolve_ = anyPostSolve_ || island.postSolve;
    ++islandCount_;
  }
}

void IslandSolverManager::Report(Body** list, uint32_t n, bool slept) {
  WorldListener* listener = world_->Listener();
  if (listener == nullptr) return;
  for (uint32_t at = 0; at < n; at += kSleepBatch) {
    const uint32_t batch = std::min(kSleepBatch, n - at);
    if (slept) {
      listener->BodiesSlept(list + at, batch);
    } else {
      listener->BodiesWoke(list + at, batch);
    }
  }
}

void IslandSolverManager::SleepIsland(const Island& island) {
  Body* batch[kSleepBatch];
  uint32_t n = 0;
  for (uint32_t i = 0; i < island.bodyCount; ++i) {
    Body* body = bodies_[island.firstBody + i];
    if ((body->flags & kBodyAwake) == 0) continue;
    auto* rigid = static_cast<RigidBody*>(body);
    body->flags &= ~kBodyAwake;
    rigid->linearVelocity = rigid->angularVelocity = oVector4::Zero();
    rigid->force = rigid->torque = oVector4::Zero();
    world_->MoveBodyToBack(body);
    batch[n++] = body;
    if (n == kSleepBatch) {
      Report(batch, n, true);
      n = 0;
    }
  }
  if (n > 0) Report(batch, n, true);
}

void IslandSolverManager::WakeIsland(const Island& island) {
  Body* batch[kSleepBatch];
  uint32_t n = 0;
  for (uint32_t i = 0; i < island.bodyCount; ++i) {
    Body* body = bodies_[island.firstBody + i];
    if ((body->flags & kBodyEnabled) == 0 || (body->flags & kBodyAwake) != 0) continue;
    auto* rigid = static_cast<RigidBody*>(body);
    body->flags |= kBodyAwake;
    rigid->sleepTimer = rigid->sleepTimerReset;
    rigid->sleepCounter = rigid->sleepCounterReset;
    world_->MoveBodyToFront(body);
    batch[n++] = body;
    if (n == kSleepBatch) {
      Report(batch, n, false);
      n = 0;
    }
  }
  if (n > 0) Report(batch, n, false);
}

void IslandSolverManager::Publish() {
  if (payload_ == nullptr) return;
  JobQueue* queue = World::SolverQueue();
  queue->PublishSized(
      static_cast<uint32_t>(offsetof(SolverJobPayload, islands) + sizeof(IslandRecord) * payload_->count));
  payload_ = nullptr;
  ++jobsPosted_;
  if (jobsPerWait_ > 0 && (jobsPosted_ + 1) % static_cast<uint32_t>(jobsPerWait_) == 0) {
    queue->WaitForFence(queue->CloseBatch(), 0);
  }
}

IslandRecord* IslandSolverManager::AllocIslandRecord(uint32_t bytes) {
  if (payload_ != nullptr && (payloadBytes_ >= costThreshold_ || payload_->count >= SolverJobPayload::kMaxIslands)) {
    Publish();
  }
  if (payload_ == nullptr) {
    JobQueue* queue = World::SolverQueue();
    payload_ = static_cast<SolverJobPayload*>(queue->Reserve(&job_, PayloadBytes(), 0));
    if (payload_ == nullptr) return nullptr;
    payload_->scratch = &scratch_;
    payload_->lockWord = &scratch_.lockWord;
    payload_->count = 0;
    payload_->h = h_;
    payload_->errorFactor = errorCorrection_;
    payloadBytes_ = 0;
  }
  payloadBytes_ += bytes;
  return &payload_->islands[payload_->count++];
}

void IslandSolverManager::PostSolverJobs(float h) {
  h_ = h;
  jobsPosted_ = 0;
  payload_ = nullptr;
  if (islandCount_ == 0 || World::SolverQueue() == nullptr) return;
  LinearBlockAllocator* frame = World::FrameAllocator();
  const uint32_t threads = JobSystem::StartedWorkerCount() + 1;
  const size_t wanted = std::max<size_t>(static_cast<size_t>(threads) * 4 * largestBytes_, kMinScratchBytes);
  scratchBlock_ = static_cast<uint8_t*>(frame->Allocate(wanted, kScratchTag));
  size_t granted = wanted;
  if (scratchBlock_ == nullptr) {
    granted = largestBytes_;
    scratchBlock_ = static_cast<uint8_t*>(frame->Allocate(granted, kScratchTag));
  }
  if (scratchBlock_ == nullptr) return;
  scratch_.Reset(scratchBlock_, granted);
  scratch_.SetShare(granted / threads);
  costThreshold_ = totalBytes_ / 16;
  const oVector4 gravity = ClearW(world_->gravity);
  for (uint32_t i = 0; i < islandCount_; ++i) {
    const Island& island = islands_[i];
    uint32_t awake = 0, ready = 0, disabled = 0;
    for (uint32_t k = 0; k < island.bodyCount; ++k) {
      auto* body = static_cast<RigidBody*>(bodies_[island.firstBody + k]);
      if ((body->flags & kBodyEnabled) == 0) {
        ++disabled;
        continue;
      }
      if ((body->flags & kBodyAwake) == 0) continue;
      ++awake;
      if ((body->flags & (kBodyNoGravity | kBodyTargetPending)) == 0) body->force = body->force + gravity * body->mass;
      if ((body->flags & kBodySleepAllowed) != 0 && body->SleepTest(h)) ++ready;
    }
    if (awake == ready) {
      SleepIsland(island);
      continue;
    }
    if (awake < island.bodyCount - disabled) WakeIsland(island);
    if (awake == 0) continue;
    IslandRecord* record = AllocIslandRecord(island.bytes);
    if (record == nullptr) continue;
    record->bodyCount = island.bodyCount;
    record->constraintCount = island.constraintCount;
    record->kinematicPartners = island.kinematicPartners;
    record->bodies = bodies_ + island.firstBody;
    record->constraints = constraints_ + island.firstConstraint;
    record->bytes = island.bytes;
    for (uint32_t k = 0; k < island.constraintCount; ++k) {
      Constraint* c = constraints_[island.firstConstraint + k];
      c->partnerTransform = c->bodyB != nullptr ? &c->bodyB->transform : nullptr;
    }
  }
  Publish();
}

void IslandSolverManager::PostPass() {
  for (uint32_t i = 0; i < islandCount_; ++i) {
    const Island& island = islands_[i];
    if (anyPostSolve_ && island.postSolve) {
      ProjectIslandJoints(constraints_ + island.firstConstraint, island.constraintCount);
    }
  }
  for (uint32_t k = 0; k < placedConstraints_; ++k) constraints_[k]->islandIndex = INT_MAX;
}

void IslandSolverManager::ReleaseFrameBlocks() {
  for (uint32_t k = 0; k < placedBodies_; ++k) bodies_[k]->islandIndex = INT_MAX;
  LinearBlockAllocator* frame = World::FrameAllocator();
  if (scratchBlock_ != nullptr) frame->Free(scratchBlock_);
  if (arrays_ != nullptr) frame->Free(arrays_);
  scratchBlock_ = arrays_ = nullptr;
  islands_ = nullptr;
  bodies_ = nullptr;
  constraints_ = nullptr;
  islandCount_ = placedBodies_ = placedConstraints_ = 0;
}

}  // namespace oPhysics
