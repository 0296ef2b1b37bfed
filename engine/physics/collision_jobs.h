// The collision phase of a substep: the overlapping pairs of the pair cache
// are packed into collision jobs (4 to 50 pairs each, an eighth of the last
// pass's pairs) on the physics collision queue; each job runs the pair
// dispatch and moves its records into one shared contact stream, which the
// pair cache replays into persistent contacts and sensor overlaps once the
// jobs are done (or earlier, whenever the pairs posted reach the stream's
// capacity).
//
// Stepping thread only (the jobs run anywhere); the world's exclusive lock
// is held throughout. All memory of the phase is frame memory. A stream
// that is full drops a job's records (counted, reported once); with the
// capacity below it cannot happen.
#pragma once

#include <cstdint>

#include "engine/physics/broad_phase.h"
#include "engine/physics/contact_stream.h"
#include "src/core/containers/array.h"
#include "src/core/jobs/job_queue.h"

namespace oPhysics {

class Body;
class OverlapPairCache;
struct PersistentManifold;

// One pair of a collision job: the two bodies as the pair cache names them
// and the pair's persistent manifold (null for sensor pairs).
struct CollisionPairEntry {
  Body* a;
  Body* b;
  PersistentManifold* manifold;
};

struct CollisionJobPayload {
  static constexpr uint32_t kMaxPairs = 50;
  uint32_t count;
  ContactStreamArea* area;
  CollisionPairEntry entries[kMaxPairs];
};

class CollisionJob : public JobDescriptor {
 public:
  CollisionJob() : JobDescriptor("oPhysicsCollisionJob", 0) {}
  void Run(void* payload) override;
  // The job's work on its payload (also for callers that run it inline).
  static void RunPayload(const CollisionJobPayload& payload);
};

class CollisionJobManager : public CollisionManager {
 public:
  // Stream bytes one pair may need: its closed manifold of 15 contacts.
  static uint32_t BytesPerPair();
  // Payload bytes as the queue carries them (header and 50 entries).
  static uint32_t PayloadBytes() { return static_cast<uint32_t>(sizeof(CollisionJobPayload)); }

  CollisionJobManager(World* world, int32_t jobsPerWait);
  ~CollisionJobManager() override;
  void BeginCollisions() override;
  void BatchCollisionJobs() override;
  void EndCollisions() override;

  uint32_t PairsPerJob() const { return pairsPerJob_; }
  uint32_t JobsPosted() const { return jobsPosted_; }
  // Pairs handed to jobs in the last pass (pairs no body of which needs
  // the narrow phase are left out).
  uint32_t PairsPosted() const { return pairsPosted_; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t LastFence() const { return fence_; }
  // Blocks of records dropped over the world's life.
  uint32_t DroppedBlocks() const { return area_.droppedBlocks.load(); }

 private:
  void FilterPair(Body* a, Body* b, PersistentManifold* manifold);
  CollisionPairEntry* AllocPairEntry();
  void Publish();
  void OpenPayload();
  void Consume();
  void MarkMoved(Body* body);
  OverlapPairCache* Cache() const;

  uint32_t lastPassPairs_ = 0;
  ContactStreamArea area_;
  void* block_ = nullptr;
  oArray<Body*> moved_;
  uint32_t fence_ = 0;
  CollisionJobPayload* payload_ = nullptr;
  uint32_t pairsPerJob_ = 4;
  uint32_t sinceConsume_ = 0;
  uint32_t capacity_ = 0;
  uint32_t jobsPosted_ = 0;
  uint32_t pairsPosted_ = 0;
  CollisionJob job_;
};

}  // namespace oPhysics
