// A heap whose blocks are named by 16-bit handles. The handle indexes a
// descriptor table that grows downward from the top of the heap's single
// region while blocks are carved upward from its start, so a block's address
// is found from its handle with one multiplication and without a lock.
//
// Handle 0 is the head sentinel (its block address is the word in the heap
// object that holds the free-list head), handle 1 the end sentinel (its block
// address is the end of the block area, just below the descriptor table);
// callers never receive either. 0xFFFF means "no handle".
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/memory/heap.h"

// One descriptor: the block address and the neighbours in address order over
// all blocks, free or not. Tagged descriptors carry the caller's tag after
// these words. A spare descriptor has block address 0 and previous 0xFFFF and
// is chained to the next spare through `next`.
struct HandleHeapDescriptor {
  uintptr_t block;
  uint16_t previous;
  uint16_t next;
};

class HandleHeap : public HeapRegionSet {
 public:
  static constexpr uint16_t kNoHandle = 0xFFFF;
  static constexpr uint32_t kMaxDescriptors = 0xFFFE;
  static constexpr uint32_t kDescriptorGrowth = 16;
  // Descriptor kinds chosen by the heap flags: plain; with a tag word
  // (0x10000); with a tag and four further words (4).
  static constexpr uint32_t kFlagTaggedDescriptors = 0x10000;
  static constexpr uint32_t kFlagExtendedDescriptors = 4;

  // Obtains one region (from regionMemory when given) and formats it. A heap
  // whose region could not be had or is too small answers null to every Alloc.
  HandleHeap(size_t initialSize, uint32_t alignment, void* regionMemory, uint32_t flags, EngineHeap* owner);
  ~HandleHeap() override;

  // Statistics query of the heap interface; a handle heap keeps none.
  virtual uint32_t AllocationCount() { return 0; }

  void SetUpRegion(uintptr_t previousEnd, uintptr_t start, uintptr_t end, uintptr_t nextStart) override;

  // A block of max(size, 4) rounded up to the alignment; null when the region
  // or the handle space is full. The tag is stored when not 0 and the
  // descriptors have a tag word. Not thread-safe: the owner serialises.
  HandleHeapDescriptor* Alloc(size_t size, uint32_t tag);
  // Frees the block and merges it with free neighbours; the merged block
  // keeps the lowest handle. Null, sentinels, spare descriptors and blocks
  // that are already free are ignored.
  void Free(HandleHeapDescriptor* descriptor);

  // Lock-free lookups (the table only grows; a handle's descriptor never moves).
  HandleHeapDescriptor* Descriptor(uint16_t handle) const {
    return reinterpret_cast<HandleHeapDescriptor*>(tableTop_ - static_cast<uintptr_t>(handle) * stride_);
  }
  void* BlockAddress(uint16_t handle) const { return reinterpret_cast<void*>(Descriptor(handle)->block); }
  // The handle of a descriptor; 0xFFFF for null.
  uint16_t HandleOf(const HandleHeapDescriptor* descriptor) const {
    if (descriptor == nullptr) return kNoHandle;
    return static_cast<uint16_t>((tableTop_ - reinterpret_cast<uintptr_t>(descriptor)) / stride_);
  }
  // Bytes from the block to the next block in address order.
  size_t Extent(uint16_t handle) const;
  // The tag stored with a block; 0 when descriptors have no tag word.
  uint32_t TagOf(uint16_t handle) const;

  bool IsReady() const { return ready_; }
  uint32_t Alignment() const { return alignment_; }
  uint32_t Stride() const { return stride_; }
  uint32_t DescriptorCount() const { return descriptorCount_; }
  uint32_t DescriptorsInUse() const { return descriptorsInUse_; }
  uint32_t LiveBlockCount() const { return liveBlocks_; }
  size_t BytesInUse() const { return bytesInUse_; }
  uintptr_t BlockAreaStart() const { return areaStart_; }
  uintptr_t BlockAreaEnd() const { return Descriptor(1)->block; }
  uintptr_t CommittedLow() const { return committedLow_; }
  uintptr_t CommittedHigh() const { return committedHigh_; }
  // The free list in address order (sentinel 0 to sentinel 1).
  uint16_t FirstFreeHandle() const { return headLinks_[1]; }
  uint16_t NextFreeHandle(uint16_t handle) const;
  // Head of the spare-descriptor chain.
  uint16_t SpareDescriptorHead() const { return spareHead_; }

  static uint32_t StrideFor(uint32_t flags);

 private:
  void ReadLinks(uint16_t handle, uint16_t* previous, uint16_t* next) const;
  void WriteLinks(uint16_t handle, uint16_t previous, uint16_t next);
  void SetNextFree(uint16_t handle, uint16_t next);
  void SetPreviousFree(uint16_t handle, uint16_t previous);
  uint16_t TakeDescriptor();
  void ReleaseDescriptor(uint16_t handle);
  void RemoveFromAddressOrder(uint16_t handle);
  bool GrowTable();
  // Commit so that [low side .. x) and [y .. high side) are usable.
  bool CommitBelow(uintptr_t x);
  bool CommitAbove(uintptr_t y);
  void DecommitGap();

  uint32_t alignment_;
  uint32_t stride_;
  uintptr_t tableTop_ = 0;
  uintptr_t areaStart_ = 0;
  uintptr_t committedLow_ = 0;
  uintptr_t committedHigh_ = 0;
  uint16_t spareHead_ = kNoHandle;
  uint32_t descriptorCount_ = 0;
  size_t bytesInUse_ = 0;
  uint32_t liveBlocks_ = 0;
  uint32_t descriptorsInUse_ = 0;
  // Free-list links of the sentinels: {previous free, next free}. The head's
  // pair is what sentinel 0's block address points at.
  alignas(8) uint16_t headLinks_[2] = {kNoHandle, kNoHandle};
  uint16_t tailLinks_[2] = {kNoHandle, kNoHandle};
  bool ready_ = false;
  bool managesCommit_ = false;
};
