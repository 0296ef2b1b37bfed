/*
 * Hands out particle blocks under a ceiling by counting a block in before asking the allocator, so
 * concurrent takers cannot pass the limit together.
 */
#include "engine/particles/particle_block_pool.h"

#include <algorithm>

ParticleBlockPool::ParticleBlockPool(uint64_t budgetBytes, uint32_t maxBlocks)
    : allocator_(DefaultAllocator(), sizeof(ParticleBlock), kGrowthBytes),
      // The reservation is one allocator block, whose size is 32-bit.
      total_(static_cast<uint32_t>(
          std::min<uint64_t>(budgetBytes / sizeof(ParticleBlock),
                             (0xFFFFFFFFu - FixedAllocator::kBlockHeaderBytes) / sizeof(ParticleBlock)))) {
  const uint32_t total = total_.load(std::memory_order_relaxed);
  // A budget of 31,040 bytes gives 10 blocks and a default ceiling of 80; a budget of 0 reserves
  // nothing and allows 64.
  maxBlocks_ = maxBlocks != 0 ? maxBlocks : std::max(8 * total, kGrowthBlocks);  // 8 x total fits: total < 2^21
  // The whole reservation as one block of the allocator.
  if (total != 0)
    allocator_.Grow(FixedAllocator::kBlockHeaderBytes + total * static_cast<uint32_t>(sizeof(ParticleBlock)));
}

ParticleBlockPool::~ParticleBlockPool() { allocator_.Clear(); }

ParticleBlock* ParticleBlockPool::Take() {
  if (used_.fetch_add(1, std::memory_order_relaxed) >= maxBlocks_) {
    // A refused take undoes its own count, so Used() can briefly read above the ceiling.
    used_.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
  }
  auto* block = static_cast<ParticleBlock*>(allocator_.Alloc());
  if (block == nullptr) used_.fetch_sub(1, std::memory_order_relaxed);
  return block;
}

void ParticleBlockPool::Return(ParticleBlock* block) {
  if (block == nullptr) return;
  allocator_.Free(block);
  used_.fetch_sub(1, std::memory_order_relaxed);
}
