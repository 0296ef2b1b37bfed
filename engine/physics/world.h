// One physics world: everything simulated together. It owns the body list
// (awake rigid bodies in front), the constraint list, the broad phase with
// its pair cache, the collision and solver managers, two re-entrant
// reader/writer locks (the step lock, held for a whole step, and the world
// lock, held per substep and by every structural change) and one listener.
// Its owner calls AdvanceStretched once per frame; the world turns the time
// into fixed substeps.
//
// Initialise (once, before any world) creates the process-wide physics job
// queues, the 6 MB frame allocator and the surface table; Shutdown destroys
// them. It needs a running job system: without one Initialise fails.
//
// Threads: one thread runs Advance/Step. The locked forms (AddBodiesLocked,
// RemoveBodiesLocked, AddConstraintsLocked, RemoveConstraintsLocked) may be
// called from any thread, also from listener operations on the stepping
// thread; the unlocked forms are for callers that hold the locks or run
// while no step runs. Bad time arguments (zero, negative or not finite)
// step with no substeps; the world never fails a step.
#pragma once

#include <cstdint>

#include "engine/physics/body.h"
#include "engine/physics/world_listener.h"
#include "src/core/containers/array.h"
#include "src/core/containers/tree_map.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

class JobQueue;
class LinearBlockAllocator;

namespace oPhysics {

class BroadPhase;
class SceneQuery;
class BatchedRayCastProbe;
struct RayHit;
struct SweepHit;
class ContactListener;
class CollisionManager;
class PairCache;
class SolverManager;
class SphereShape;

// The five surface values of a material, and the table the contact store
// reads: values by surface key (material word with bits 13-15 cleared), the
// default record when the key has none.
struct SurfaceValues {
  float values[5];
};

class SurfaceTable {
 public:
  SurfaceTable() : defaults_{{0.8f, 0.8f, 0.2f, 0.2f, 0.0f}} {}
  static uint32_t KeyOf(uint32_t material) { return material & ~0xE000u; }
  const SurfaceValues& Lookup(uint32_t material);
  const SurfaceValues& Defaults() const { return defaults_; }
  oTreeMap<uint32_t, SurfaceValues>& Map() { return map_; }

 private:
  SurfaceValues defaults_;
  oTreeMap<uint32_t, SurfaceValues> map_;
};

class World {
 public:
  struct Params {
    bool serial = false;
    int32_t jobsPerWait = -1;  // -1: never
    float errorCorrection = 0.2f;
    BroadPhase* broadPhase = nullptr;  // null: the world makes its own
    float initialCarry = 0.0f;
  };

  static constexpr uint32_t kCollisionQueueEntries = 12240;
  static constexpr uint32_t kSolverQueueEntries = 32768;
  static constexpr uint32_t kProbeQueueEntries = 4224;
  static constexpr size_t kFrameAllocatorBytes = 0x600000;

  // Process-wide set-up: false (nothing created) when the job system is not
  // running or a queue or the frame block cannot be had. `allocator` (may be
  // null) replaces the frame allocator's own 6 MB block.
  static bool Initialise(LinearBlockAllocator* allocator = nullptr);
  static void Shutdown();
  static bool IsInitialised();
  static JobQueue* CollisionQueue();
  static JobQueue* SolverQueue();
  static JobQueue* ProbeQueue();
  static LinearBlockAllocator* FrameAllocator();
  static SurfaceTable* Surfaces();
  // The fence of the world's pending batched probes (0: none).
  static void SetProbeFence(const World* world, uint32_t fence);
  static uint32_t ProbeFence(const World* world);
  static uint32_t WorldCount();

  explicit World(const Params& params);
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  virtual ~World();

  void AddBodies(Body* const* bodies, uint32_t count);
  void AddBodiesLocked(Body* const* bodies, uint32_t count);
  void RemoveBodies(Body* const* bodies, uint32_t count);
  void RemoveBodiesLocked(Body* const* bodies, uint32_t count);
  void AddConstraints(Constraint* const* constraints, uint32_t count);
  void AddConstraintsLocked(Constraint* const* constraints, uint32_t count);
  void RemoveConstraints(Constraint* const* constraints, uint32_t count);
  void RemoveConstraintsLocked(Constraint* const* constraints, uint32_t count);

  void Advance(float dt, float step, uint32_t maxSteps);
  void AdvanceStretched(float dt, float step, uint32_t maxSteps);
  void Step(StepInfo* step);

  // The body list in order, from the first body; null after the last.
  Body* FirstBody() const;
  Body* NextBody(const Body* body) const;
  Constraint* FirstConstraint() const;

  void SetListener(WorldListener* listener) { listener_ = listener; }
  WorldListener* Listener() const { return listener_; }
  ContactListener* contactListener = nullptr;
  oVector4 gravity;

  float Carry() const { return carry_; }
  uint32_t SubstepCount() const { return substepCount_; }
  float SubstepLength() const { return substepLength_; }
  uint32_t BodyCount(uint32_t motionType) const { return bodyCounts_[motionType]; }
  uint32_t ConstraintCount(uint32_t type) const { return constraintCounts_[type]; }
  const oArray<Body*>& PendingTargets() const { return pendingTargets_; }
  BroadPhase* GetBroadPhase() const { return broadPhase_; }
  // The solver's moves in the body list: a body that fell asleep goes
  // behind the awake bodies, a woken one to the front.
  void MoveBodyToBack(Body* body);
  void MoveBodyToFront(Body* body);
  PairCache* GetPairCache() const { return pairCache_; }
  CollisionManager* GetCollisionManager() const { return collision_; }
  SolverManager* GetSolverManager() const { return solver_; }
  Shape* PlaceholderShape() const;
  // Scene queries (any thread, under the world lock in shared mode): runs a
  // prepared query over the broad phase's query tree and returns its result
  // count (0 when the broad phase has no tree).
  int32_t RunQuery(SceneQuery& query);
  // The hits of the segment from `from` to `to` on bodies whose categories
  // meet mask, nearest first, at most capacity of them and maxHitsPerBody
  // from one mesh or compound.
  int32_t RayCast(oVector4 from, oVector4 to, RayHit* hits, uint32_t capacity, uint32_t mask, uint32_t maxHitsPerBody);
  // The same for a sphere of the radius (in x) swept from `from` to `to`.
  int32_t SweepSphere(oVector4 from, oVector4 to, oVector4 radius, SweepHit* hits, uint32_t capacity, uint32_t mask,
                      uint32_t maxHitsPerBody);
  // Probes queued for the next dispatch (BatchedRayCastProbe).
  oArray<SceneQuery*>& PendingProbes() { return pendingProbes_; }
  oRWLock& WorldLock() { return worldLock_; }
  oRWLock& StepLock() { return stepLock_; }
  const oStringA& Name() const { return name_; }

 private:
  friend class Body;
  friend class RigidBody;

  void AddBody(Body* body);
  void RemoveBody(Body* body);
  void InsertFront(Body* body);
  void InsertBack(Body* body);
  static void Unlink(BodyLink* link);
  void QueueTarget(Body* body);
  void LinkConstraint(Constraint* constraint);
  void UnlinkConstraint(Constraint* constraint);
  void RunSubstep(StepInfo* step, bool last);
  void WaitForProbes() const;
  void MoveKinematic(float substepLength, bool last);
  void SetTargetVelocities(float frameTime);
  void PlacePendingOnTargets();

  WorldListener* listener_ = nullptr;
  uint32_t substepCount_ = 0;
  float substepLength_ = 0.0f;
  float carry_ = 0.0f;
  Constraint* constraintHead_ = nullptr;
  BodyLink bodies_;
  oArray<SceneQuery*> pendingProbes_;
  oRWLock worldLock_;
  oRWLock stepLock_;
  uint32_t bodyCounts_[3] = {0, 0, 0};
  uint32_t constraintCounts_[10] = {};
  SolverManager* solver_;
  bool ownsBroadPhase_;
  BroadPhase* broadPhase_;
  PairCache* pairCache_;
  CollisionManager* collision_;
  uint32_t cleared_ = 0;
  SphereShape* placeholder_;
  oMatrix44 defaultTransform_;
  bool defaultFlag_ = true;
  oStringA name_;
  oArray<Body*> pendingTargets_;
};

}  // namespace oPhysics
