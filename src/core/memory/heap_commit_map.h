// HeapCommitMap: which pages of a reserved region are committed, one bit a
// page. The heap sets the bits of the pages it commits and clears those it
// decommits, under its lock; readers ask without the lock, so a check on a
// reader's path costs a load or two and no call to the system. Addresses
// outside the region read as not committed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class HeapCommitMap {
 public:
  // A map of [start, end) (page-aligned) in pages of pageBytes (a power of
  // two), every page not committed; null when its memory could not be had.
  static HeapCommitMap* Create(uintptr_t start, uintptr_t end, size_t pageBytes);
  static void Destroy(HeapCommitMap* map);

  HeapCommitMap(const HeapCommitMap&) = delete;
  HeapCommitMap& operator=(const HeapCommitMap&) = delete;

  // Marks the whole pages of [start, end) committed or not (the part inside
  // the region; under the heap's lock).
  void Mark(uintptr_t start, uintptr_t end, bool committed);

  // True when every byte of [address, address + bytes) lies on a committed
  // page of the region (bytes 0 asks about the byte at address).
  bool IsCommitted(uintptr_t address, size_t bytes) const {
    if (address < start_ || address >= end_) return false;
    const size_t last = bytes == 0 ? 0 : bytes - 1;
    if (last >= end_ - address) return false;
    const uintptr_t firstPage = (address - start_) >> shift_;
    const uintptr_t lastPage = (address + last - start_) >> shift_;
    if (firstPage == lastPage) return PageCommitted(firstPage);
    return AllCommitted(firstPage, lastPage);
  }
  // The end of the run of committed pages that holds address, at most
  // limit: address itself when its page is not committed or lies outside
  // the region.
  uintptr_t CommittedEnd(uintptr_t address, uintptr_t limit) const;

  uintptr_t Start() const { return start_; }
  uintptr_t End() const { return end_; }

 private:
  HeapCommitMap(uintptr_t start, uintptr_t end, unsigned shift, uint64_t* words)
      : start_(start), end_(end), shift_(shift), words_(words) {}

  uint64_t Word(size_t index) const { return std::atomic_ref<uint64_t>(words_[index]).load(std::memory_order_relaxed); }
  bool PageCommitted(uintptr_t page) const { return ((Word(page >> 6) >> (page & 63)) & 1) != 0; }
  bool AllCommitted(uintptr_t firstPage, uintptr_t lastPage) const;

  uintptr_t start_;
  uintptr_t end_;
  unsigned shift_;
  uint64_t* words_;
};
