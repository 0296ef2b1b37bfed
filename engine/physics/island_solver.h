// Solving one island: body records, the rows of every constraint (built by
// type, then completed with impulse responses and effective masses), the
// passes of the impulse solver (5 to 15, stopping once the largest relative
// change of a pass is below 0.005), the integration of the bodies with
// damping and speed limits, and the read-back of the rows' impulses into
// their constraints. The scratch allocator hands island blocks to solver
// jobs under a spin lock.
//
// IslandSolver runs on one solver job's thread; islands are disjoint, so
// jobs write disjoint bodies and constraints. A body with non-finite
// motion is integrated like any other: its numbers stay its own and the
// step ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/physics/solver_rows.h"

namespace oPhysics {

class Body;
class Constraint;
class RigidBody;

// One island as a solver job receives it.
struct IslandRecord {
  uint32_t bodyCount;
  uint32_t constraintCount;
  uint32_t kinematicPartners;
  Body** bodies;
  Constraint** constraints;
  uint32_t bytes;
};

// Scratch bytes of an island: constraint row starts and counts, body
// records and rows, each part 16-byte aligned.
uint32_t IslandBytes(uint32_t constraints, uint32_t rows, uint32_t bodies);

// First-fit blocks over one region; Take answers null when no gap is large
// enough (the caller lets go of the lock and tries again).
class ScratchAllocator {
 public:
  static constexpr uint32_t kMaxLive = 256;
  void Reset(uint8_t* base, size_t bytes);
  void* Take(uint32_t bytes);
  void Give(void* block);
  size_t Capacity() const { return size_; }
  // What one job may hold at once beyond its first island (the region
  // shared out over the solving threads); the whole region until set.
  void SetShare(size_t bytes) { share_ = bytes; }
  size_t Share() const { return share_; }
  std::atomic<uint32_t> lockWord{0};

 private:
  struct Range {
    size_t offset;
    size_t bytes;
  };
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
  size_t share_ = 0;
  Range live_[kMaxLive];
  uint32_t liveCount_ = 0;
};

// Takes the island's bytes (spinning while others hold them), solves it
// and gives the bytes back.
void SolveIslandWithScratch(const IslandRecord& island, float h, float errorFactor, ScratchAllocator* scratch);
// Solves n islands, up to IslandSolver::kSideBySide of them at a time with
// their passes interleaved (see IslandSolver::SolveSideBySide). Only the
// first block of each group is waited for; the others are taken when free
// and while the group stays within the allocator's share, so a job never
// waits for scratch while it holds some and leaves the other threads
// theirs.
void SolveIslandsWithScratch(const IslandRecord* islands, uint32_t n, float h, float errorFactor,
                             ScratchAllocator* scratch);

class IslandSolver {
 public:
  static constexpr uint32_t kMinPasses = 5;
  static constexpr uint32_t kMaxPasses = 15;
  static constexpr float kStopChange = 0.005f;
  // Islands solved side by side by one job.
  static constexpr uint32_t kSideBySide = 4;

  IslandSolver(const IslandRecord& island, float h, float errorFactor, void* scratch);
  void Solve();
  // Solves disjoint islands together: each is made, iterated, integrated
  // and read back exactly as Solve does it alone (its own passes, its own
  // stopping rule), but the passes of all of them are interleaved row by
  // row. A row solve waits on the previous row's body deltas; the rows of
  // another island do not, so they fill that wait.
  static void SolveSideBySide(IslandSolver* const* solvers, uint32_t n);

  // The parts, for callers that look at rows between them.
  void MakeBodyRecords();
  uint32_t BuildRows();
  void FinishRows(ConstraintRow* rows, uint32_t n, const Constraint& constraint);
  // One pass; the largest relative change of the pass.
  float SolvePass();
  void IntegrateBodies();
  void ReadBack();
  uint32_t PassesRun() const { return passes_; }
  ConstraintRow* Rows() const { return rows_; }
  uint32_t RowCount() const { return rowCount_; }
  BodyRecord* Records() const { return records_; }

  // A single row solve with its limit scale; the relative change.
  static float SolveRow(ConstraintRow* row, float scale, BodyRecord* records);
  // The passes of n islands whose rows are built, interleaved.
  static void RunPasses(IslandSolver* const* solvers, uint32_t n);
  // The integration of one body over h from its record's deltas.
  static void Integrate(RigidBody* body, const BodyRecord& record, float h);

 private:
  const IslandRecord& island_;
  float h_;
  float inverseH_;
  float errorFactor_;
  uint8_t* scratch_;
  BodyRecord* records_ = nullptr;
  uint16_t* builtCounts_ = nullptr;
  ConstraintRow* rows_ = nullptr;
  uint32_t rowCount_ = 0;
  uint32_t passes_ = 0;
};

// The impulses of a constraint's solved rows back into it (break tests
// included); `rows` are the constraint's built rows.
void ReadBackImpulses(Constraint* constraint, const ConstraintRow* rows, uint32_t n);
// True when the velocity impulse of any of the first n rows is at or beyond
// +/- limit.
bool AnyImpulseOutside(const ConstraintRow* rows, uint32_t n, float limit);

}  // namespace oPhysics
