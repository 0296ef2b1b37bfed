// Engine heaps: large regions of address space (virtual memory or C run-time
// blocks) carved into boundary-tagged blocks on size-class / address-band free
// lists, with optional 64 KB small pages for requests of up to 128 bytes.
//
// HeapRegionSet is the region bookkeeping shared by every heap class: it
// obtains regions, keeps them in a sorted table, registers their address
// ranges with the heap registry and gives them back when it is destroyed.
// EngineHeap is the general heap; its block manager (HeapBlockManager) is a
// second HeapRegionSet that holds the regions and the blocks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class EngineHeap;
class HeapCommitMap;
struct HeapThreadCache;

// Heap flags (one 32-bit word per heap). Bits not listed are carried but not
// interpreted by the heap.
constexpr uint32_t kHeapFlagInner = 0x10000;           // inner part of an EngineHeap: not in the heap list
constexpr uint32_t kHeapFlagEngineHeap = 0x20000;      // ranges registered for its regions name the owner
constexpr uint32_t kHeapFlagVirtualMemory = 0x40000;   // regions reserved, pages committed on demand
constexpr uint32_t kHeapFlagDecommitOnFree = 0x80000;  // whole free pages are decommitted after each free
constexpr uint32_t kHeapFlagSingleRegion = 0x800000;   // one region only
constexpr uint32_t kHeapFlagNoGrowth = 0x1000000;      // no new region when a request does not fit
constexpr uint32_t kHeapFlagDefault = 0x2000000;       // the default heap
constexpr uint32_t kHeapFlagSmallPages = 0x4000000;    // 64 KB small pages for blocks up to 128 bytes
constexpr uint32_t kHeapFlagIgnoreFrees = 0x8000000;   // frees are ignored
// Address-sanitizer builds: committed bytes outside live requests (free
// blocks, headers, the slack behind a request) are poisoned, so an access
// past a block or into freed memory is reported. No effect in other builds.
constexpr uint32_t kHeapFlagPoisonFree = 0x10000000;
// A map of the committed pages of the first region (HeapCommitMap, read
// without the lock) is kept: for single-region virtual-memory heaps whose
// readers must not touch decommitted pages.
constexpr uint32_t kHeapFlagCommitMap = 0x20000000;

// Flags of an allocation request (EngineHeap::AllocateBlock, Resize).
constexpr uint32_t kAllocFlagNoSmallPage = 0x1;  // never serve from a small page
constexpr uint32_t kAllocFlagInternal = 0x2;     // heap bookkeeping: not counted in bytes in use

// One region of a heap: [start, end).
struct HeapRegion {
  uintptr_t start;
  uintptr_t end;
};

// Region bookkeeping, base of every heap class.
//
// A subclass obtains its regions with ObtainInitialRegions() at construction
// and AddRegion() when it wants to grow; after each region has been added to
// the sorted table and its address range registered, SetUpRegion() is called
// so that the subclass can format the new space. The destructor unregisters
// every range and gives the regions the set obtained itself back (memory
// handed to ObtainInitialRegions() is never released).
class HeapRegionSet {
 public:
  // flags: the heap flags above. owner: the heap the registry names for these
  // regions when flags hold kHeapFlagEngineHeap (null: this set is not owned
  // by an EngineHeap and lookups of its addresses find no heap).
  HeapRegionSet(uint32_t flags, EngineHeap* owner);
  virtual ~HeapRegionSet();

  HeapRegionSet(const HeapRegionSet&) = delete;
  HeapRegionSet& operator=(const HeapRegionSet&) = delete;

  // Region setup: called after a region [start, end) has been added to the
  // table and registered. previousEnd is the end of the region just below it
  // in the table (0 when none), nextStart the start of the region just above
  // it (0 when none); previousEnd == start or end == nextStart tell that the
  // new region touches its neighbour.
  virtual void SetUpRegion(uintptr_t previousEnd, uintptr_t start, uintptr_t end, uintptr_t nextStart) = 0;

  // Obtains the initial regions: with regionMemory (bytes long) that memory is
  // the only region and is never released by the set; otherwise regions are
  // obtained until their total reaches initialSize (one region only with
  // kHeapFlagSingleRegion). Returns false when not even one region could be had.
  bool ObtainInitialRegions(size_t initialSize, void* regionMemory);

  // Obtains a region of want bytes, at least minimum bytes (both rounded up to
  // whole pages): tries max(want, minimum) and halves the size on failure, not
  // below minimum. Virtual-memory sets reserve address space, others use
  // malloc and count the bytes as committed. The region is inserted in the
  // sorted table, its range (merged with touching regions' ranges) registered
  // with the heap registry, the top address raised, then SetUpRegion() runs.
  // Returns false (nothing changed) when no memory could be had, the table is
  // full or the registry refused the range.
  bool AddRegion(size_t want, size_t minimum);

  // True when address lies in [start, end) of one of the regions.
  bool Contains(const void* address) const;
  // Sum of (end - start) over the region table.
  size_t TotalBytes() const;

  uint32_t Flags() const { return flags_; }
  // Regions come from reserved virtual memory (kHeapFlagVirtualMemory, and no
  // memory was handed over: a set given its memory grows with malloc).
  bool UsesVirtualMemory() const { return (flags_ & kHeapFlagVirtualMemory) != 0 && givenRegionStart_ == 0; }
  EngineHeap* Owner() const { return owner_; }
  uint32_t RegionCount() const { return regionCount_; }
  uint32_t MaxRegionCount() const { return maxRegionCount_; }
  const HeapRegion* Regions() const { return regions_; }
  // End of the highest region; a block link at or above it names no block.
  uintptr_t TopAddress() const { return top_; }
  // Bytes obtained from malloc, or virtual memory currently committed.
  size_t CommittedBytes() const { return committedBytes_; }
  // The committed pages of the first region (heap_commit_map.h): null unless
  // kHeapFlagCommitMap is set and the set reserves virtual memory.
  const HeapCommitMap* CommitMap() const { return commitMap_; }

 protected:
  // Commit and decommit whole pages of a virtual-memory region and count them.
  bool CommitPages(uintptr_t start, uintptr_t end);
  void DecommitPages(uintptr_t start, uintptr_t end);

  // Unregisters every range and gives back the regions this set obtained
  // (also done by the destructor; safe to call twice).
  void ReleaseRegions();

  uint32_t flags_;
  HeapRegion* regions_;
  uintptr_t top_ = 0;
  EngineHeap* owner_;
  bool ownsRegions_ = true;
  size_t committedBytes_ = 0;
  uint32_t regionCount_ = 0;
  uint32_t maxRegionCount_ = 64;
  HeapRegion embedded_ = {0, 0};

 private:
  bool InsertRegion(uintptr_t start, uintptr_t end, size_t obtainedBytes, bool owned);
  void GiveBack(uintptr_t start, size_t bytes);

  // Region handed over by the creator (never released), 0 when none.
  uintptr_t givenRegionStart_ = 0;
  // Bytes of the region table stored at the end of the first region (0 while
  // the embedded pair is the table), and that region's own end.
  size_t tableBytes_ = 0;
  bool tableCommitted_ = false;
  HeapCommitMap* commitMap_ = nullptr;
};

// Division of an address offset by a fixed band width, capped at the last
// band: a multiply by the precomputed reciprocal and one correction step give
// exactly floor(offset / width) without a division at run time. Width 0 puts
// every offset in band 0.
class HeapBandDivider {
 public:
  void SetWidth(uintptr_t width, int bandCount) {
    width_ = width;
    reciprocal_ = width != 0 ? ~static_cast<uint64_t>(0) / width : 0;
    lastBand_ = bandCount - 1;
    lastBandStart_ = width * static_cast<uintptr_t>(lastBand_);
  }
  int Band(uintptr_t offset) const {
    if (width_ == 0) return 0;
    if (offset >= lastBandStart_) return lastBand_;
    // reciprocal = floor((2^64 - 1) / width) undershoots by less than one.
    uint64_t q = static_cast<uint64_t>((static_cast<unsigned __int128>(offset) * reciprocal_) >> 64);
    if (offset - q * width_ >= width_) ++q;
    return static_cast<int>(q);
  }
  uintptr_t Width() const { return width_; }

 private:
  uintptr_t width_ = 0;
  uint64_t reciprocal_ = 0;
  uintptr_t lastBandStart_ = 0;
  int lastBand_ = 0;
};

// The block manager of an EngineHeap: boundary-tagged blocks, free lists,
// small pages and decommitted spans. Not thread-safe: EngineHeap's entry
// points lock around it.
class HeapBlockManager final : public HeapRegionSet {
 public:
  static constexpr int kSizeClassCount = 29;
  static constexpr int kBandCount = 16;
  static constexpr int kThresholdCount = 28;
  static constexpr int kSmallClassCount = 8;
  static constexpr uint32_t kSmallPageReleaseInterval = 1000;

  HeapBlockManager(uint32_t flags, EngineHeap* owner, uint8_t mode);
  ~HeapBlockManager() override;

  void SetUpRegion(uintptr_t previousEnd, uintptr_t start, uintptr_t end, uintptr_t nextStart) override;

  void* AllocateBlock(uint32_t alignment, size_t size, uint32_t flags);
  void FreeBlock(void* pointer);
  void* Resize(void* pointer, uint32_t alignment, size_t size, bool moveAllowed, uint32_t flags);
  // Usable bytes of a block (element size for small-page elements).
  size_t BlockSize(const void* pointer) const;
  // Releases every small page that has no element in use.
  void ReleaseEmptySmallPages();
  // Gives the small pages and the page bitmap back before destruction.
  void Shutdown();
  // Gives every region back; the manager then serves no request (used for a
  // heap the registry refused).
  void Disable() {
    disabled_ = true;
    ReleaseRegions();
  }

  // Statistics. The counts of the threads' small-block caches are folded
  // in first (the heap is locked for that), so the figures are exact.
  int64_t BytesInUse() const {
    FoldThreadCaches();
    return bytesInUse_;
  }
  uint64_t PeakBytesInUse() const {
    FoldThreadCaches();
    return peakBytesInUse_;
  }
  uint32_t AllocationCount() const {
    FoldThreadCaches();
    return allocationCount_;
  }
  uint32_t SmallPageAllocationCount() const {
    FoldThreadCaches();
    return smallPageAllocationCount_;
  }
  uint32_t InternalDepth() const { return internalDepth_; }
  uint32_t FreeListCount(int sizeClass, int band) const { return listCounts_[sizeClass][band]; }
  uint32_t BandMask(int sizeClass) const { return bandMasks_[sizeClass]; }
  uint32_t FreeBlockCount() const;
  uint32_t DecommittedSpanCount() const;
  uint32_t SmallPageCount(int elementClass) const;
  // The countdown with the medium frees kept in the threads' caches folded
  // in (they count as frees that reached the heap).
  uint32_t ReleaseCountdown() const {
    FoldThreadCaches();
    return releaseCountdown_;
  }
  uintptr_t BandWidth() const { return bands_.Width(); }
  // True when pointer is an element of a small page.
  bool IsSmallPageElement(const void* pointer) const;

  // --- the threads' small-block caches (heap_thread_cache.cpp) ---
  // True when the heap's small elements may be cached by threads: small
  // pages on, frees honoured, no poisoning build.
  bool CachesAllowed() const;
  // Without the lock: the element size of pointer when it is a live small
  // page element, 0 when it is not (or the page map is being replaced), and
  // in owner the cache owning its page (0 for none).
  // Only for pointers the caller owns (a live block of this heap).
  uint32_t SmallElementSizeUnlocked(const void* pointer, uint32_t* owner) const;
  // Page owners. A cache may own small pages: only it takes elements from
  // them, so the blocks of different threads never share a cache line, and
  // an element of its pages freed on another thread goes to its remote
  // list (without the lock) rather than into the freeing thread's cache.
  // Owners are numbered 1..kOwnerCount; their remote lists live as long as
  // the heap, so a thread that read an owner just before it left pushes
  // onto a list that is still there (and drained by the owner's successor
  // or the next release pass).
  static constexpr uint32_t kOwnerCount = 64;
  // Under the lock: an owner number for a new cache, 0 when all are taken
  // or the owner map cannot be had (the cache then owns no pages).
  uint32_t ClaimOwner();
  // Under the lock: the owner's pages belong to no one again and its
  // number is free; what its remote list still holds goes back to the
  // pages (their number is returned, for the caller to count).
  uint32_t ReleaseOwner(uint32_t owner);
  // The element size of the page of element (a live small page element,
  // known to be one).
  static uint32_t PageElementSize(const void* element);
  // Without the lock: element (a live element of a page of owner) goes on
  // owner's remote list.
  void PushRemoteFree(uint32_t owner, void* element);
  // The owner's thread, without the lock: every element its remote list
  // holds, linked through their first words (null when none).
  void* TakeRemoteFrees(uint32_t owner);
  // Under the lock: up to want elements of class k (16 * (k + 1) bytes)
  // taken from the pages into out without counting them; the number taken.
  // With an owner, only from its pages or pages it then claims.
  uint32_t TakeSmallElements(int k, void** out, uint32_t want, uint32_t owner = 0);
  // Under the lock: an element taken by TakeSmallElements goes back to its
  // page, uncounted.
  void ReturnSmallElement(void* element);
  // Under the lock: a cache's counts since its last fold: allocations (all,
  // and those of small elements among them), the change of bytes in use and
  // the highest that change reached.
  void FoldCacheCounts(uint32_t allocations, uint32_t smallAllocations, int64_t bytes, int64_t peakBytes);
  // Under the lock: up to want ordinary blocks for requests of size bytes
  // (above 128, 16-byte aligned) placed as such a request would be, into
  // out with their block bytes, without counting them; the number taken.
  // With an owner, the blocks carry its number (64-bit builds), so that a
  // free on another thread hands them back to it.
  uint32_t TakeBlocks(size_t size, void** out, size_t* blockBytes, uint32_t want, uint32_t owner = 0);
  // Medium blocks of an owner freed on other threads. Without the lock:
  // block (a live block carrying owner's number) goes on owner's medium
  // remote list, linked through its first word; the owner's thread takes
  // the list whole (null when empty). A block pushed counts as free at
  // once; when the owner leaves, what its list still holds (and what is
  // pushed later) is freed into the heap by it, the next owner to leave or
  // claim the number, or a release pass.
  void PushRemoteMedium(uint32_t owner, void* block);
  void* TakeRemoteMedium(uint32_t owner);
  // Without the lock: true while a cache holds the owner number.
  bool OwnerClaimed(uint32_t owner) const;
  // Under the lock: an ordinary block a cache kept (counted free already)
  // is freed into the heap and merged with its free neighbours.
  void ReturnCachedBlock(void* pointer);
  // Without the lock: the block bytes of the ordinary in-use block whose
  // payload is pointer, and in usable its usable bytes; 0 when the header
  // names no block in use. Only for pointers the caller owns that are no
  // small page elements. With owner, the owner number the block carries
  // (0 for none) goes there.
  static size_t UnlockedBlockBytes(const void* pointer, size_t* usable, uint32_t* owner = nullptr);
  // Under the lock, with no cache lock held: n blocks a cache gave back
  // count as frees for the release countdown (frees kept in a cache do
  // not: they have not reached the heap).
  void CountReturnedFrees(uint32_t n);
  // Set while caches of this heap exist (read without the lock).
  std::atomic<uint32_t> cacheCount{0};

  // Class of a size: the number of thresholds not above it (0..28).
  static int SizeClassOf(size_t size);
  static uint32_t ClassThreshold(int index);

 private:
  struct SmallPage;
  struct ListNode {
    uintptr_t word0;
    uintptr_t word1;
    uintptr_t next;  // first block of the list
    uintptr_t prev;
  };

  // Folds the counts of every thread's cache when caches exist (locks the
  // owning heap).
  void FoldThreadCaches() const;
  // A release pass: the calling thread's cache gives its small blocks back
  // (and its medium ones too when a fit failed: merged, they may make the
  // room), then every empty small page is released. Blocks in other
  // threads' caches keep their pages until those caches give them back.
  void ReleasePass(bool fitFailed);
  void PublishBitmap();

  // The request itself (AllocateBlock and FreeBlock add the poisoning).
  void* AllocateUnpoisoned(uint32_t alignment, size_t size, uint32_t flags);
  void FreeUnpoisoned(void* pointer);

  // Blocks.
  void FileFree(uintptr_t header);
  void UnlinkFree(uintptr_t header);
  void RefileAllFree();
  uintptr_t FitSearch(uintptr_t alignment, size_t size);
  uintptr_t SpanSearch(uintptr_t alignment, size_t size);
  bool Grow(uintptr_t alignment, size_t size);
  // Room for the small-page map beside a request that needs a new region.
  size_t SmallPageMapBytes() const;
  void* Place(uintptr_t header, uintptr_t alignment, size_t size, uint32_t flags);
  void FreeOrdinary(uintptr_t header);
  void MergeAndFile(uintptr_t header);
  bool TakeForward(uintptr_t header, uintptr_t needEnd);
  void SplitTail(uintptr_t header, uintptr_t usedEnd);
  void CountAllocation(size_t bytes, bool internal);
  void CountFree(size_t bytes, bool internal);
  int BandOf(uintptr_t header) const;

  // Decommitted spans and page release.
  void LinkSpan(uintptr_t span);
  void UnlinkSpan(uintptr_t span);
  void ReleasePages(uintptr_t header);
  bool SetSpanPages(uintptr_t oldStart, uintptr_t oldEnd, uintptr_t newStart, uintptr_t newEnd);
  void DecommitBetween(uintptr_t start, uintptr_t end, uintptr_t r1s, uintptr_t r1e, uintptr_t r2s, uintptr_t r2e);

  // Small pages.
  void* AllocateSmall(size_t size);
  void FreeSmall(void* pointer);
  SmallPage* NewSmallPage(int elementClass);
  void ResizeBitmap();
  bool BitmapTest(uintptr_t address) const;
  void BitmapSet(uintptr_t address, bool value);
  // Page owners (one byte per chunk of the page map, 0 for none).
  uint32_t OwnerOf(const SmallPage* page) const;
  void SetOwner(const SmallPage* page, uint32_t owner);
  // Under the lock: the remote lists of owners no cache has (with
  // claimedToo every owner's: so an owner that allocates no more small
  // blocks holds none of them beyond the next release pass) back to the
  // pages.
  void ReturnRemoteFrees(bool claimedToo);
  // Under the lock: a remote list's elements back to their pages; their
  // number.
  uint32_t ReturnRemoteList(void* list);
  // Under the lock: a remote list of medium blocks freed into the heap and
  // merged (they counted as frees when they were pushed).
  void ReturnRemoteMediumList(void* list);

  int64_t bytesInUse_ = 0;
  uint64_t peakBytesInUse_ = 0;
  uint32_t internalDepth_ = 0;
  uint32_t allocationCount_ = 0;
  uint32_t smallPageAllocationCount_ = 0;
  uint8_t mode_;
  bool growing_ = false;
  bool disabled_ = false;

  ListNode spans_;
  HeapBandDivider bands_;
  uintptr_t lowest_ = 0;
  ListNode lists_[kSizeClassCount][kBandCount];
  uint32_t listCounts_[kSizeClassCount][kBandCount] = {};
  uint32_t bandMasks_[kSizeClassCount] = {};
  // Bit c set while class c has a non-empty list (lets the fit search skip
  // empty classes).
  uint32_t classMask_ = 0;

  SmallPage* pageLists_[kSmallClassCount] = {};
  SmallPage* cachedPages_[kSmallClassCount] = {};
  uint8_t* bitmap_ = nullptr;
  size_t bitmapBytes_ = 0;
  uintptr_t bitmapBase_ = 0;
  uint32_t releaseCountdown_ = kSmallPageReleaseInterval;
  // The page map as threads read it without the lock: a sequence number
  // (odd while the map is replaced) and the map's place. Replaced maps are
  // kept until shutdown, so a reader never touches freed memory.
  static constexpr int kRetiredBitmapCount = 80;
  std::atomic<uint32_t> bitmapSequence_{0};
  std::atomic<uint8_t*> sharedBitmap_{nullptr};
  std::atomic<uintptr_t> sharedBitmapBase_{0};
  std::atomic<size_t> sharedBitmapBytes_{0};
  uint8_t* retiredBitmaps_[kRetiredBitmapCount] = {};
  int retiredBitmapCount_ = 0;
  // The page owners: one byte a chunk in the page map's block after its
  // bits (when caches are allowed), and each owner's remote list on a cache
  // line of its own.
  uint8_t* owners_ = nullptr;
  std::atomic<uint8_t*> sharedOwners_{nullptr};
  struct alignas(64) OwnerSlot {
    std::atomic<void*> remote{nullptr};
    std::atomic<void*> mediumRemote{nullptr};
    std::atomic<bool> claimed{false};
  };
  OwnerSlot ownerSlots_[kOwnerCount];

  // Process-wide list of block managers.
  HeapBlockManager* nextManager_ = nullptr;
  HeapBlockManager* prevManager_ = nullptr;
  friend struct BlockManagerList;
};

// The lock of one heap: re-entrant by its owner thread, spinning 2048 times
// before the thread sleeps. Taking it when it is free costs one atomic
// exchange, giving it back another.
class HeapLock {
 public:
  static constexpr int kSpinCount = 2048;

  void Enter() {
    const void* self = &tlsIdentity;
    int32_t expected = 0;
    if (!state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
      }
      EnterContended();
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  void Leave() {
    if (--depth_ > 0) return;
    owner_.store(nullptr, std::memory_order_relaxed);
    if (state_.exchange(0, std::memory_order_release) == 2) WakeOne();
  }
  // Enter without waiting: false when another thread holds the lock.
  bool TryEnter() {
    const void* self = &tlsIdentity;
    int32_t expected = 0;
    if (!state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      if (owner_.load(std::memory_order_relaxed) != self) return false;
      ++depth_;
      return true;
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }
  // Number of nested Enter calls of the owner (0 when free).
  int32_t Depth() const { return depth_; }

 private:
  void EnterContended();
  void WakeOne();

  // 0 free, 1 held, 2 held with sleepers. Waiting threads poll only this
  // word, on its own cache line.
  alignas(64) std::atomic<int32_t> state_{0};
  std::atomic<const void*> owner_{nullptr};
  int32_t depth_ = 0;
  char pad_[64 - sizeof(std::atomic<const void*>) - sizeof(int32_t)];
  // One byte per thread; its address names the thread.
  static thread_local char tlsIdentity;
};

// A general engine heap. The operations named ...Block and Resize do not
// lock; the entry points of allocator.h lock around them (Lock/Unlock), and
// serve small blocks from the calling thread's cache of the heap
// (heap_thread_cache.h) without the lock.
class EngineHeap : public HeapRegionSet {
 public:
  // initialSize: bytes of the initial regions (or of regionMemory when it is
  // given). flags: heap flags (kHeapFlagEngineHeap is added). reserved: carried,
  // not used. mode: carried by the block manager, not interpreted.
  EngineHeap(size_t initialSize, void* regionMemory, uint32_t flags, uint32_t reserved = 0, uint8_t mode = 0);
  ~EngineHeap() override;

  void SetUpRegion(uintptr_t, uintptr_t, uintptr_t, uintptr_t) override {}

  // Counters, read under the heap's lock.
  virtual uint32_t AllocationCount();
  virtual uint32_t SmallPageAllocationCount();

  // Unlocked operations.
  void* AllocateBlock(uint32_t alignment, size_t size, uint32_t flags) {
    return blocks_.AllocateBlock(alignment, size, flags);
  }
  void FreeBlock(void* pointer) { blocks_.FreeBlock(pointer); }
  void* Resize(void* pointer, uint32_t alignment, size_t size, bool moveAllowed, uint32_t flags) {
    return blocks_.Resize(pointer, alignment, size, moveAllowed, flags);
  }
  size_t BlockSize(const void* pointer) const { return blocks_.BlockSize(pointer); }

  // Frees into this heap under its lock without asking the registry.
  void Free(void* pointer);
  // Bytes of all regions, under the lock.
  size_t TotalBytes();
  // True when the address lies in one of the heap's regions, under the lock.
  bool ContainsAddress(const void* address);

  // The heap's lock: re-entrant, with a depth counter, spinning 2048 times
  // before it blocks.
  void Lock() { lock_.Enter(); }
  bool TryLock() { return lock_.TryEnter(); }
  void Unlock() { lock_.Leave(); }
  int32_t LockDepth() const { return lock_.Depth(); }
  // False when the registry's heap list was full: the heap then serves no
  // request.
  bool IsListed() const { return listed_; }

  // The head of the threads' caches of this heap (under the heap's lock;
  // HeapThreadCache's own).
  HeapThreadCache*& ThreadCaches() { return caches_; }

  // The block manager (callers lock the heap around every use).
  HeapBlockManager& Blocks() { return blocks_; }
  const HeapBlockManager& Blocks() const { return blocks_; }

 private:
  HeapBlockManager blocks_;
  EngineHeap* self_;
  // The threads' caches of this heap (under the heap's lock).
  HeapThreadCache* caches_ = nullptr;
  HeapLock lock_;
  bool listed_ = false;
};
