/*
 * Hands out fixed-size records from blocks whose used bits mark the taken slots. TakeSlot finds a
 * block with room or adds one, and Free clears the bit and may then compact the pool. Compacting
 * copies live records out of the emptiest blocks, so a record's address can change on any Free
 * while noShrink is false.
 */
#include "engine/physics/block_pool.h"

#include <algorithm>
#include <cstring>

#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/engine_assert.h"

namespace oPhysics {

// The record size is rounded up to a multiple of 16, so 40 becomes 48. perBlock must be at least
// 2, because KeepCount divides by half of it.
BlockPool::BlockPool(uint32_t recordSize, uint32_t perBlock, Relocate relocate, void* user, Construct construct)
    : recordSize_((recordSize + 15u) & ~15u),
      perBlock_(perBlock),
      relocate_(relocate),
      user_(user),
      construct_(construct) {}

// With 64 records per block and 100 live, (100 + 31) / 32 keeps 4 blocks. The slack stops
// alternating takes and frees from making and dropping blocks each time.
uint32_t BlockPool::KeepCount() const {
  const uint32_t half = perBlock_ / 2;
  const uint32_t need = (live_ + half - 1) / half;
  return need > 2 ? need : 2;
}

BlockPool::Block* BlockPool::NewBlock() {
  auto* block = new Block;
  const uint32_t words = (perBlock_ + 63) / 64;
  block->records = static_cast<uint8_t*>(EngineHeapAlloc(16, static_cast<size_t>(recordSize_) * perBlock_, 0));
  block->used = new uint64_t[words]();
  ENGINE_ASSERT(block->records != nullptr);
  block->freeCount = perBlock_;
  // Runs once per slot when the block is made. A slot taken again later still holds what its last
  // user left there.
  if (construct_ != nullptr) {
    for (uint32_t i = 0; i < perBlock_; ++i) construct_(RecordAt(block, i));
  } else {
    std::memset(block->records, 0, static_cast<size_t>(recordSize_) * perBlock_);
  }
  blocks_.Append(block);
  return block;
}

void* BlockPool::TakeFrom(Block* block) {
  const uint32_t words = (perBlock_ + 63) / 64;
  for (uint32_t w = 0; w < words; ++w) {
    const uint64_t clear = ~block->used[w];
    if (clear == 0) continue;
    const uint32_t index = w * 64 + static_cast<uint32_t>(__builtin_ctzll(clear));
    // Bits past the last record are never set: with 100 records, a first clear bit at 100 means
    // that the block is full.
    if (index >= perBlock_) break;
    block->used[w] |= uint64_t{1} << (index % 64);
    --block->freeCount;
    ++live_;
    return RecordAt(block, index);
  }
  return nullptr;
}

void* BlockPool::TakeSlot() {
  // Also covers the empty pool, where both sides are 0.
  if (blocks_.Count() * perBlock_ == live_) return TakeFrom(NewBlock());
  for (Block* block : blocks_) {
    if (block->freeCount != 0) return TakeFrom(block);
  }
  return TakeFrom(NewBlock());
}

bool BlockPool::Contains(const void* address) const {
  const auto* p = static_cast<const uint8_t*>(address);
  for (const Block* block : blocks_) {
    if (p >= block->records && p < block->records + static_cast<size_t>(recordSize_) * perBlock_) {
      return (static_cast<size_t>(p - block->records) % recordSize_) == 0;
    }
  }
  return false;
}

void BlockPool::Free(void* record) {
  auto* p = static_cast<uint8_t*>(record);
  for (Block* block : blocks_) {
    if (p < block->records || p >= block->records + static_cast<size_t>(recordSize_) * perBlock_) continue;
    const auto index = static_cast<uint32_t>(static_cast<size_t>(p - block->records) / recordSize_);
    block->used[index / 64] &= ~(uint64_t{1} << (index % 64));
    ++block->freeCount;
    --live_;
    // Must be followed by the return, since compacting reorders and deletes the blocks this loop
    // walks.
    if (!noShrink) Compact();
    return;
  }
  ENGINE_ASSERT(!"record freed into a pool it does not come from");
}

void BlockPool::Compact() {
  const uint32_t keep = KeepCount();
  if (blocks_.Count() > keep) Shrink(blocks_.Count() - keep);
}

void BlockPool::Shrink(uint32_t n) {
  // Sorts the fullest blocks to the front, so the blocks taken from the back have the fewest
  // records to move.
  std::stable_sort(blocks_.begin(), blocks_.end(),
                   [](const Block* a, const Block* b) { return a->freeCount < b->freeCount; });
  for (uint32_t k = 0; k < n && !blocks_.IsEmpty(); ++k) {
    Block* block = blocks_.Back();
    blocks_.EraseRange(blocks_.end() - 1, blocks_.end());
    // Takes this block's records out of the live count first, because TakeSlot counts each of them
    // again as it moves.
    live_ -= perBlock_ - block->freeCount;
    for (uint32_t i = 0; i < perBlock_; ++i) {
      if ((block->used[i / 64] & (uint64_t{1} << (i % 64))) == 0) continue;
      void* moved = TakeSlot();
      std::memcpy(moved, RecordAt(block, i), recordSize_);
      if (relocate_ != nullptr) relocate_(user_, RecordAt(block, i), moved);
      block->used[i / 64] &= ~(uint64_t{1} << (i % 64));
    }
    EngineHeapFree(block->records);
    delete[] block->used;
    delete block;
  }
}

void BlockPool::ReleaseAll() {
  if (live_ != 0) {
    ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                    oStringA("Physics pool released with live records; they are dropped in place"), nullptr);
  }
  for (Block* block : blocks_) {
    EngineHeapFree(block->records);
    delete[] block->used;
    delete block;
  }
  blocks_.Free();
  live_ = 0;
}

}  // namespace oPhysics
