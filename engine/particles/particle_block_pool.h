// The process-wide pool of particle blocks: a lock-free fixed allocator
// reserved once for the particle budget, growing by 64 blocks at a time up
// to a ceiling, with counters of the blocks reserved and held.
//
// Threads: Take and Return may be called from any thread (the allocator is
// lock-free, the counters atomic); construction and destruction run while
// no particle job runs.
// Bad input: none from outside; a take past the ceiling or a failed growth
// answers null and the caller spawns fewer particles.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/particles/particle_block.h"
#include "src/core/memory/fixed_allocator.h"

class ParticleBlockPool {
 public:
  // Blocks added by one growth step past the reservation.
  static constexpr uint32_t kGrowthBlocks = 64;
  static constexpr uint32_t kGrowthBytes = FixedAllocator::kBlockHeaderBytes + kGrowthBlocks * sizeof(ParticleBlock);

  // Reserves budgetBytes / sizeof(ParticleBlock) blocks in one piece. At
  // most maxBlocks blocks are ever held at once; 0 means 8 times the
  // reservation, and at least one growth step.
  ParticleBlockPool(uint64_t budgetBytes, uint32_t maxBlocks = 0);
  ~ParticleBlockPool();
  ParticleBlockPool(const ParticleBlockPool&) = delete;
  ParticleBlockPool& operator=(const ParticleBlockPool&) = delete;

  // A block for a batch (not cleared), null at the ceiling or when the
  // allocator cannot grow.
  ParticleBlock* Take();
  void Return(ParticleBlock* block);

  uint32_t Total() const { return total_.load(std::memory_order_relaxed); }
  // The statistics line raises the total as use grows past it.
  void SetTotal(uint32_t total) { total_.store(total, std::memory_order_relaxed); }
  uint32_t Used() const { return used_.load(std::memory_order_relaxed); }
  uint32_t MaxBlocks() const { return maxBlocks_; }
  // Bytes of blocks the allocator holds. Needs exclusive use.
  uint32_t ReservedBytes() const { return allocator_.BlockBytes(); }

 private:
  FixedAllocator allocator_;
  std::atomic<uint32_t> total_;
  std::atomic<uint32_t> used_{0};
  uint32_t maxBlocks_;
};
