// The solver phase of a substep: islands of awake bodies joined by
// constraints (partners that sleep are woken with their island, quiet
// islands fall asleep), gravity, and the packing of islands into solver
// jobs (by cost, at most 31 islands per job) on the physics solver queue;
// after the jobs, joint projection for the islands that ask for it.
//
// Stepping thread only, under the world's exclusive lock (the jobs run
// anywhere). All arrays are frame memory, returned by ReleaseFrameBlocks;
// between substeps every island index is INT_MAX again.
#pragma once

#include <cstdint>

#include "engine/physics/broad_phase.h"
#include "engine/physics/island_solver.h"
#include "src/core/jobs/job_queue.h"

namespace oPhysics {

class Body;
class Constraint;

struct SolverJobPayload {
  static constexpr uint32_t kMaxIslands = 31;
  ScratchAllocator* scratch;
  std::atomic<uint32_t>* lockWord;
  uint32_t count;
  float h;
  float errorFactor;
  IslandRecord islands[kMaxIslands];
};

class SolverJob : public JobDescriptor {
 public:
  SolverJob() : JobDescriptor("oPhysicsSolverJob", 0) {}
  void Run(void* payload) override;
};

class IslandSolverManager : public SolverManager {
 public:
  static constexpr uint32_t kSleepBatch = 32;
  static constexpr uint32_t kMinScratchBytes = 256 * 1024;
  static uint32_t PayloadBytes() { return static_cast<uint32_t>(sizeof(SolverJobPayload)); }

  IslandSolverManager(World* world, int32_t jobsPerWait, float errorCorrection);
  void BeginIslands() override;
  void BuildIslands(float h) override;
  void PostSolverJobs(float h) override;
  uint32_t IslandBodyCount() const override { return placedBodies_; }
  Body* IslandBody(uint32_t index) const override { return bodies_[index]; }
  void PostPass() override;
  void ReleaseFrameBlocks() override;

  // What the last substep built, for the owner's diagnostics.
  struct Island {
    uint32_t firstBody;
    uint32_t firstConstraint;
    uint32_t bodyCount;
    uint32_t constraintCount;
    uint32_t kinematicPartners;
    uint32_t bytes;
    bool postSolve;
  };
  uint32_t IslandCount() const { return islandCount_; }
  const Island& IslandAt(uint32_t i) const { return islands_[i]; }
  Constraint* IslandConstraint(uint32_t index) const { return constraints_[index]; }
  uint32_t JobsPosted() const { return jobsPosted_; }
  uint32_t LargestIslandBytes() const { return largestBytes_; }

 private:
  void SleepIsland(const Island& island);
  void WakeIsland(const Island& island);
  void Report(Body** list, uint32_t n, bool slept);
  IslandRecord* AllocIslandRecord(uint32_t bytes);
  void Publish();

  uint8_t* arrays_ = nullptr;
  uint8_t* scratchBlock_ = nullptr;
  Island* islands_ = nullptr;
  Body** bodies_ = nullptr;
  Constraint** constraints_ = nullptr;
  uint32_t capacityBodies_ = 0;
  uint32_t capacityConstraints_ = 0;
  uint32_t islandCount_ = 0;
  uint32_t placedBodies_ = 0;
  uint32_t placedConstraints_ = 0;
  uint32_t largestBytes_ = 0;
  uint64_t totalBytes_ = 0;
  bool anyPostSolve_ = false;
  SolverJob job_;
  SolverJobPayload* payload_ = nullptr;
  uint64_t costThreshold_ = 0;
  uint64_t payloadBytes_ = 0;
  uint32_t jobsPosted_ = 0;
  float h_ = 0.0f;
  ScratchAllocator scratch_;
};

}  // namespace oPhysics
