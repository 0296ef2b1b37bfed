// The world's pair finding as the world and its bodies call it: the broad
// phase (told of added, removed, moved and changed bodies; asked once per
// substep to update its pairs and once per step to refit its query tree),
// and the pair cache that records collision exceptions. This base keeps no
// pairs: with it a world steps, moves kinematic bodies and keeps its lists,
// and no body meets another. The hashed grid, the pair cache with its
// overlaps and the query tree derive from these.
//
// Called on the stepping thread or under the world's exclusive lock.
#pragma once

#include <cstdint>

namespace oPhysics {

class Body;
class QueryTree;
class World;

class PairCache {
 public:
  explicit PairCache(World* owner) : owner_(owner) {}
  PairCache(const PairCache&) = delete;
  PairCache& operator=(const PairCache&) = delete;
  virtual ~PairCache() = default;

  // A pair that must never collide; kept until unregistered.
  virtual void RegisterException(Body* a, Body* b);
  virtual void UnregisterException(Body* a, Body* b);
  // The broad phase's pair events: an overlap began or ended. True when the
  // cache took the event (this base keeps no pairs).
  virtual bool AddPair(Body* /*a*/, Body* /*b*/) { return false; }
  virtual bool RemovePair(Body* /*a*/, Body* /*b*/) { return false; }
  // Number of registered exception pairs.
  uint32_t ExceptionCount() const { return exceptions_; }
  World* Owner() const { return owner_; }

 protected:
  uint32_t exceptions_ = 0;

 private:
  World* owner_;
};

class BroadPhase {
 public:
  BroadPhase() = default;
  BroadPhase(const BroadPhase&) = delete;
  BroadPhase& operator=(const BroadPhase&) = delete;
  virtual ~BroadPhase() = default;

  virtual void SetPairCache(PairCache* cache) { cache_ = cache; }
  virtual void Add(Body* body);
  virtual void Remove(Body* body);
  // The body moved (reinsert false) or changed shape or filter (reinsert
  // true).
  virtual void NotifyChanged(Body* body, bool reinsert);
  virtual void UpdatePairs() {}
  virtual void UpdateQueryTree() {}
  virtual void RemoveAll() {}
  // The tree that scene queries walk; null when this broad phase serves none.
  virtual QueryTree* GetQueryTree() { return nullptr; }

  PairCache* Cache() const { return cache_; }
  // Notices received, for the owner's diagnostics.
  uint32_t MovedNotices() const { return moved_; }
  uint32_t ChangedNotices() const { return changed_; }

 private:
  PairCache* cache_ = nullptr;
  uint32_t moved_ = 0;
  uint32_t changed_ = 0;
};

// The narrow phase and the solver as the step calls them. This base makes
// no contacts and solves nothing; the collision end of each substep clears
// the Moved flags of the world's bodies.
class CollisionManager {
 public:
  CollisionManager(World* world, int32_t jobsPerWait) : world_(world), jobsPerWait_(jobsPerWait) {}
  CollisionManager(const CollisionManager&) = delete;
  CollisionManager& operator=(const CollisionManager&) = delete;
  virtual ~CollisionManager() = default;

  virtual void BeginCollisions() {}
  virtual void BatchCollisionJobs() {}
  virtual void EndCollisions();

  int32_t JobsPerWait() const { return jobsPerWait_; }

 protected:
  World* world_;
  int32_t jobsPerWait_;
};

class SolverManager {
 public:
  SolverManager(World* world, int32_t jobsPerWait, float errorCorrection)
      : world_(world), jobsPerWait_(jobsPerWait), errorCorrection_(errorCorrection) {}
  SolverManager(const SolverManager&) = delete;
  SolverManager& operator=(const SolverManager&) = delete;
  virtual ~SolverManager() = default;

  virtual void BeginIslands() {}
  virtual void BuildIslands(float /*substepLength*/) {}
  virtual void PostSolverJobs(float /*substepLength*/) {}
  // Bodies placed in islands this substep.
  virtual uint32_t IslandBodyCount() const { return 0; }
  virtual Body* IslandBody(uint32_t /*index*/) const { return nullptr; }
  // Joint projection after the solve; resets the island indices.
  virtual void PostPass() {}
  // Gives the substep's frame blocks back.
  virtual void ReleaseFrameBlocks() {}

  float ErrorCorrection() const { return errorCorrection_; }
  int32_t JobsPerWait() const { return jobsPerWait_; }

 protected:
  World* world_;
  int32_t jobsPerWait_;
  float errorCorrection_;
};

}  // namespace oPhysics
