// A pool of fixed-size records in blocks of N, with a used-bit map per
// block. Frees compact the pool (unless told not to): when more blocks are
// held than twice the live records need, live records move out of the
// emptiest blocks and the relocation callback re-points their referrers.
//
// Not locked: the owner's thread only. A record must come from this pool
// to be freed; Contains tells whether an address is one of its records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/containers/array.h"

namespace oPhysics {

class BlockPool {
 public:
  using Relocate = void (*)(void* user, void* oldRecord, void* newRecord);
  using Construct = void (*)(void* record);

  BlockPool(uint32_t recordSize, uint32_t perBlock, Relocate relocate, void* user, Construct construct);
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool() { ReleaseAll(); }

  void* TakeSlot();
  void Free(void* record);
  void Shrink(uint32_t blocks);
  // Frees every block; live records are dropped where they are (with a
  // warning), never moved.
  void ReleaseAll();
  // Shrinks to the kept number of blocks for the live count.
  void Compact();

  bool Contains(const void* address) const;
  uint32_t LiveCount() const { return live_; }
  uint32_t BlockCount() const { return blocks_.Count(); }
  uint32_t PerBlock() const { return perBlock_; }
  // max(2, ceil(live / (N / 2))).
  uint32_t KeepCount() const;
  bool noShrink = false;

 private:
  struct Block {
    uint8_t* records;
    uint64_t* used;
    uint32_t freeCount;
  };
  Block* NewBlock();
  void* TakeFrom(Block* block);
  uint8_t* RecordAt(const Block* block, uint32_t index) const {
    return block->records + static_cast<size_t>(index) * recordSize_;
  }

  oArray<Block*> blocks_;
  uint32_t live_ = 0;
  uint32_t recordSize_;
  uint32_t perBlock_;
  Relocate relocate_;
  void* user_;
  Construct construct_;
};

}  // namespace oPhysics
