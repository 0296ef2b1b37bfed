#include "src/core/memory/handle_heap.h"

#include <cstring>

#include "src/core/platform/virtual_memory.h"

namespace {

// Descriptor layouts: the plain record, one with the caller's tag, and one
// with the tag and four further words (zeroed, not interpreted here).
struct TaggedHandleDescriptor : HandleHeapDescriptor {
  uint32_t tag;
};
struct ExtendedHandleDescriptor : TaggedHandleDescriptor {
  uint32_t words[4];
};

constexpr uint32_t kFreeLinkBytes = 4;  // {previous free, next free} at a free block's start

uintptr_t HandleHeapRoundUp(uintptr_t value, uintptr_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

uint32_t HandleHeap::StrideFor(uint32_t flags) {
  if (flags & kFlagExtendedDescriptors) return sizeof(ExtendedHandleDescriptor);
  if (flags & kFlagTaggedDescriptors) return sizeof(TaggedHandleDescriptor);
  return sizeof(HandleHeapDescriptor);
}

HandleHeap::HandleHeap(size_t initialSize, uint32_t alignment, void* regionMemory, uint32_t flags, EngineHeap* owner)
    : HeapRegionSet(flags | kHeapFlagSingleRegion, owner),
      alignment_(alignment == 0 ? 1 : alignment),
      stride_(StrideFor(flags)) {
  ObtainInitialRegions(initialSize, regionMemory);
}

HandleHeap::~HandleHeap() = default;

void HandleHeap::SetUpRegion(uintptr_t, uintptr_t start, uintptr_t end, uintptr_t) {
  if (ready_) return;  // one region only
  const uintptr_t usableEnd = end & ~static_cast<uintptr_t>(7);
  areaStart_ = HandleHeapRoundUp(start, alignment_);
  if (usableEnd < start || usableEnd - start < 3u * stride_ || usableEnd - 3u * stride_ < areaStart_ + kFreeLinkBytes)
    return;
  tableTop_ = usableEnd - stride_;
  const uintptr_t areaEnd = tableTop_ - 2u * stride_;

  managesCommit_ = (flags_ & kHeapFlagVirtualMemory) != 0 && ownsRegions_;
  committedLow_ = start;
  committedHigh_ = usableEnd;
  // Only the two ends are committed: the first block's links and the table.
  if (!CommitAbove(areaEnd) || !CommitBelow(areaStart_ + kFreeLinkBytes)) return;

  std::memset(reinterpret_cast<void*>(areaEnd), 0, usableEnd - areaEnd);
  HandleHeapDescriptor* head = Descriptor(0);
  head->block = reinterpret_cast<uintptr_t>(headLinks_);
  head->previous = kNoHandle;
  head->next = 2;
  HandleHeapDescriptor* tail = Descriptor(1);
  tail->block = areaEnd;
  tail->previous = 2;
  tail->next = kNoHandle;
  HandleHeapDescriptor* first = Descriptor(2);
  first->block = areaStart_;
  first->previous = 0;
  first->next = 1;
  headLinks_[0] = kNoHandle;
  headLinks_[1] = 2;
  tailLinks_[0] = 2;
  tailLinks_[1] = kNoHandle;
  WriteLinks(2, 0, 1);
  descriptorCount_ = 3;
  descriptorsInUse_ = 3;
  spareHead_ = kNoHandle;
  ready_ = true;
}

size_t HandleHeap::Extent(uint16_t handle) const {
  const HandleHeapDescriptor* d = Descriptor(handle);
  return Descriptor(d->next)->block - d->block;
}

uint32_t HandleHeap::TagOf(uint16_t handle) const {
  if (stride_ < sizeof(TaggedHandleDescriptor)) return 0;
  return static_cast<const TaggedHandleDescriptor*>(Descriptor(handle))->tag;
}

// ---- free-list links ----

void HandleHeap::ReadLinks(uint16_t handle, uint16_t* previous, uint16_t* next) const {
  uint16_t links[2];
  if (handle == 1) {
    links[0] = tailLinks_[0];
    links[1] = tailLinks_[1];
  } else {
    std::memcpy(links, reinterpret_cast<const void*>(Descriptor(handle)->block), sizeof(links));
  }
  *previous = links[0];
  *next = links[1];
}

void HandleHeap::WriteLinks(uint16_t handle, uint16_t previous, uint16_t next) {
  const uint16_t links[2] = {previous, next};
  if (handle == 1) {
    tailLinks_[0] = previous;
    tailLinks_[1] = next;
  } else {
    std::memcpy(reinterpret_cast<void*>(Descriptor(handle)->block), links, sizeof(links));
  }
}

void HandleHeap::SetNextFree(uint16_t handle, uint16_t next) {
  uint16_t p, n;
  ReadLinks(handle, &p, &n);
  WriteLinks(handle, p, next);
}

void HandleHeap::SetPreviousFree(uint16_t handle, uint16_t previous) {
  uint16_t p, n;
  ReadLinks(handle, &p, &n);
  WriteLinks(handle, previous, n);
}

uint16_t HandleHeap::NextFreeHandle(uint16_t handle) const {
  uint16_t p, n;
  ReadLinks(handle, &p, &n);
  return n;
}

// ---- descriptors ----

uint16_t HandleHeap::TakeDescriptor() {
  const uint16_t handle = spareHead_;
  spareHead_ = Descriptor(handle)->next;
  ++descriptorsInUse_;
  return handle;
}

void HandleHeap::ReleaseDescriptor(uint16_t handle) {
  HandleHeapDescriptor* d = Descriptor(handle);
  std::memset(static_cast<void*>(d), 0, stride_);
  d->block = 0;
  d->previous = kNoHandle;
  d->next = spareHead_;
  spareHead_ = handle;
  --descriptorsInUse_;
}

void HandleHeap::RemoveFromAddressOrder(uint16_t handle) {
  HandleHeapDescriptor* d = Descriptor(handle);
  Descriptor(d->previous)->next = d->next;
  Descriptor(d->next)->previous = d->previous;
}

// The table grows by up to 16 descriptors into the last free block when that
// block directly precedes the table; a block used up entirely is removed.
bool HandleHeap::GrowTable() {
  const uint16_t last = Descriptor(1)->previous;
  if (last == 0 || tailLinks_[0] != last) return false;
  const uintptr_t blockStart = Descriptor(last)->block;
  const uintptr_t areaEnd = Descriptor(1)->block;
  const size_t extent = areaEnd - blockStart;

  uint32_t count = kDescriptorGrowth;
  if (count > kMaxDescriptors - descriptorCount_) count = kMaxDescriptors - descriptorCount_;
  if (count > extent / stride_) count = static_cast<uint32_t>(extent / stride_);
  // What is left of the block must be nothing or hold its free links.
  if (count != 0 && extent - count * stride_ != 0 && extent - count * stride_ < kFreeLinkBytes) --count;
  if (count == 0) return false;

  const uintptr_t newEnd = areaEnd - static_cast<uintptr_t>(count) * stride_;
  if (!CommitAbove(newEnd)) return false;
  // The block's links are read before descriptors may cover them.
  uint16_t previousFree, nextFree;
  ReadLinks(last, &previousFree, &nextFree);
  // Sentinel 1 moves down with the end of the block area.
  HandleHeapDescriptor* tail = Descriptor(1);
  tail->block = newEnd;
  const uint16_t firstNew = static_cast<uint16_t>(descriptorCount_);
  descriptorCount_ += count;
  for (uint32_t i = count; i-- > 0;) {
    const uint16_t handle = static_cast<uint16_t>(firstNew + i);
    ++descriptorsInUse_;  // ReleaseDescriptor counts it out again
    ReleaseDescriptor(handle);
  }
  if (newEnd == blockStart) {
    SetNextFree(previousFree, nextFree);
    SetPreviousFree(nextFree, previousFree);
    RemoveFromAddressOrder(last);
    ReleaseDescriptor(last);
  }
  return true;
}

// ---- committed gap ----

bool HandleHeap::CommitBelow(uintptr_t x) {
  if (!managesCommit_) return true;
  uintptr_t target = HandleHeapRoundUp(x, SystemPageSize());
  if (target > committedHigh_) target = committedHigh_;
  if (target <= committedLow_) return true;
  if (!CommitPages(committedLow_, target)) return false;
  committedLow_ = target;
  return true;
}

bool HandleHeap::CommitAbove(uintptr_t y) {
  if (!managesCommit_) return true;
  uintptr_t target = y & ~static_cast<uintptr_t>(SystemPageSize() - 1);
  if (target < committedLow_) target = committedLow_;
  if (target >= committedHigh_) return true;
  if (!CommitPages(target, committedHigh_)) return false;
  committedHigh_ = target;
  return true;
}

// Decommits the pages between the used part of the block area (up to the
// last block, or to its free links when it is free) and the table.
void HandleHeap::DecommitGap() {
  if (!managesCommit_) return;
  const uintptr_t page = SystemPageSize();
  const uintptr_t areaEnd = Descriptor(1)->block;
  const uint16_t last = Descriptor(1)->previous;
  uintptr_t usedEnd = areaEnd;
  if (last != 0 && tailLinks_[0] == last) usedEnd = Descriptor(last)->block + kFreeLinkBytes;
  const uintptr_t low = HandleHeapRoundUp(usedEnd, page);
  const uintptr_t high = areaEnd & ~(page - 1);
  if (low >= high) return;
  if (committedLow_ > low) {
    DecommitPages(low, committedLow_ < high ? committedLow_ : high);
    committedLow_ = low;
  }
  if (committedHigh_ < high) {
    DecommitPages(committedHigh_ > low ? committedHigh_ : low, high);
    committedHigh_ = high;
  }
}

// ---- allocation ----

HandleHeapDescriptor* HandleHeap::Alloc(size_t size, uint32_t tag) {
  if (!ready_) return nullptr;
  if (size > Descriptor(1)->block - areaStart_) return nullptr;
  const size_t need = HandleHeapRoundUp(size < kFreeLinkBytes ? kFreeLinkBytes : size, alignment_);

  for (;;) {
    // First fit in address order.
    uint16_t found = headLinks_[1];
    while (found != 1 && Extent(found) < need) found = NextFreeHandle(found);
    if (found == 1) return nullptr;

    HandleHeapDescriptor* f = Descriptor(found);
    const uintptr_t start = f->block;
    const size_t extent = Extent(found);
    uint16_t result;
    if (extent - need > 3) {
      if (spareHead_ == kNoHandle) {
        if (!GrowTable()) return nullptr;
        continue;  // the table may have taken the block just found
      }
      if (!CommitBelow(start + need + kFreeLinkBytes)) return nullptr;
      // The new descriptor names the front part; the free block keeps its
      // handle and its place in the free list with its start moved up.
      result = TakeDescriptor();
      HandleHeapDescriptor* d = Descriptor(result);
      d->block = start;
      d->previous = f->previous;
      d->next = found;
      Descriptor(f->previous)->next = result;
      f->previous = result;
      uint16_t p, n;
      ReadLinks(found, &p, &n);
      f->block = start + need;
      WriteLinks(found, p, n);
    } else {
      if (!CommitBelow(start + extent)) return nullptr;
      uint16_t p, n;
      ReadLinks(found, &p, &n);
      SetNextFree(p, n);
      SetPreviousFree(n, p);
      result = found;
    }
    if (tag != 0 && stride_ >= sizeof(TaggedHandleDescriptor))
      static_cast<TaggedHandleDescriptor*>(Descriptor(result))->tag = tag;
    ++liveBlocks_;
    bytesInUse_ += Extent(result);
    return Descriptor(result);
  }
}

void HandleHeap::Free(HandleHeapDescriptor* descriptor) {
  if (!ready_ || descriptor == nullptr) return;
  const uint16_t handle = HandleOf(descriptor);
  if (handle < 2 || handle >= descriptorCount_ || Descriptor(handle) != descriptor || descriptor->block == 0) return;

  // The free neighbours, from the free list in address order.
  uint16_t before = 0;
  uint16_t after = headLinks_[1];
  while (after != 1 && Descriptor(after)->block < descriptor->block) {
    before = after;
    after = NextFreeHandle(after);
  }
  if (after == handle) return;  // already free

  bytesInUse_ -= Extent(handle);
  --liveBlocks_;

  uint16_t merged = handle;
  if (before != 0 && Descriptor(before)->next == handle) {
    // The free predecessor ends where this block starts: it absorbs it.
    RemoveFromAddressOrder(handle);
    ReleaseDescriptor(handle);
    merged = before;
  } else {
    WriteLinks(handle, before, after);
    SetNextFree(before, handle);
    SetPreviousFree(after, handle);
  }
  if (after != 1 && Descriptor(merged)->next == after) {
    // The free successor starts where the merged block ends.
    uint16_t p, n;
    ReadLinks(after, &p, &n);
    SetNextFree(merged, n);
    SetPreviousFree(n, merged);
    RemoveFromAddressOrder(after);
    ReleaseDescriptor(after);
  }
  if (flags_ & kHeapFlagDecommitOnFree) DecommitGap();
}
