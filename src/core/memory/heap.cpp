#include "src/core/memory/heap.h"
#include "src/core/memory/heap_thread_cache.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "src/core/memory/address_poisoning.h"
#include "src/core/memory/heap_commit_map.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/platform/critical_section.h"
#include "src/core/platform/virtual_memory.h"

// Block layout (h = header address, W = one machine word):
//   word 0: address of the next block | flags (bit 0 region-end sentinel,
//           bit 1 in use, bit 2 decommitted span; all clear = free)
//   word 1: address of the previous block | flags (bit 1: payload not at
//           h + 2W; then (payload - h) | 1 is stored in word 2 and in the
//           word before the payload); in a block taken for a thread's
//           cache (64-bit builds) the owner number of that cache is xored
//           into bits 56-62 (which are all clear in a block address and all
//           set in the no-block mark), so a free on another thread can hand
//           the block back
//   word 2: payload, or the next block of the free list
//   word 3: payload, or the previous node of the free list
namespace engine_heap_detail {

constexpr uintptr_t kWord = sizeof(uintptr_t);
constexpr uintptr_t kHeaderBytes = 2 * kWord;      // words 0 and 1
constexpr uintptr_t kMinPayloadBytes = 2 * kWord;  // a freed block must hold words 2 and 3
constexpr uintptr_t kMinFreeBlockBytes = 4 * kWord;
constexpr uintptr_t kSentinelBytes = 4 * kWord;
constexpr uintptr_t kSpanHeaderBytes = 4 * kWord;
constexpr uintptr_t kFrontSplitGap = 56;   // a larger alignment gap is split off in front
constexpr uintptr_t kTailSplitBytes = 40;  // a spare tail of at least this is split off
constexpr uintptr_t kKeepBesideSpan = 56;  // committed bytes a block keeps next to a span
constexpr uintptr_t kFragmentBytes = 40;   // smallest committed fragment around a new span
constexpr uintptr_t kNoBlock = ~static_cast<uintptr_t>(7);
constexpr uintptr_t kFlagSentinel = 1;
constexpr uintptr_t kFlagInUse = 2;
constexpr uintptr_t kFlagSpan = 4;
constexpr uintptr_t kFlagMask = 7;
constexpr uintptr_t kPayloadMoved = 2;  // word 1 flag
constexpr uintptr_t kChunkBytes = 0x10000;
constexpr size_t kSmallPageBytes = kChunkBytes - kHeaderBytes;
constexpr size_t kGrowthWant = 0x1000000;
constexpr size_t kLargestRequest = static_cast<size_t>(1) << 46;
constexpr uint32_t kTableEntries = 64;
// The owner number in word 1 of a block taken for a cache (64-bit only: the
// top byte of a user-space address is clear there).
constexpr bool kBlockOwners = sizeof(uintptr_t) == 8;
constexpr int kOwnerShift = kBlockOwners ? 56 : 0;
constexpr uintptr_t kOwnerTagMask = static_cast<uintptr_t>(kBlockOwners ? (static_cast<uint64_t>(0x7F) << 56) : 0);

static_assert(kFrontSplitGap - kHeaderBytes >= kMinFreeBlockBytes);
static_assert(kTailSplitBytes >= kMinFreeBlockBytes);

inline uintptr_t& Word(uintptr_t h, int i) { return reinterpret_cast<uintptr_t*>(h)[i]; }
inline uintptr_t NextOf(uintptr_t h) { return Word(h, 0) & ~kFlagMask; }
// Bits 56-62 of a word 1 without the owner number xored in: all copies of
// bit 63.
inline uintptr_t OwnerBitsOf(uintptr_t word1) {
  if (!kBlockOwners) return 0;
  const uintptr_t sign = static_cast<uintptr_t>(static_cast<intptr_t>(word1) >> (sizeof(uintptr_t) * 8 - 1));
  return (word1 ^ sign) & kOwnerTagMask;
}
inline uint32_t OwnerOfWord(uintptr_t word1) { return static_cast<uint32_t>(OwnerBitsOf(word1) >> kOwnerShift); }
inline uintptr_t PrevOf(uintptr_t h) {
  const uintptr_t word = Word(h, 1);
  return (word ^ OwnerBitsOf(word)) & ~kFlagMask;
}
inline uintptr_t KindOf(uintptr_t h) { return Word(h, 0) & kFlagMask; }
// Word 1 of a block in use is read without the lock by the thread freeing
// it (to find its header) while the neighbour before it changes: it is
// written whole.
inline void SetPrev(uintptr_t h, uintptr_t prev) {
  uintptr_t* word = &Word(h, 1);
  const uintptr_t old = __atomic_load_n(word, __ATOMIC_RELAXED);
  __atomic_store_n(word, (prev | (old & kFlagMask)) ^ OwnerBitsOf(old), __ATOMIC_RELAXED);
}
inline uintptr_t AlignUp(uintptr_t x, uintptr_t a) { return (x + a - 1) & ~(a - 1); }
inline uintptr_t AlignDown(uintptr_t x, uintptr_t a) { return x & ~(a - 1); }
inline uintptr_t PageSize() { return SystemPageSize(); }
inline bool IsFree(uintptr_t h) { return KindOf(h) == 0; }

inline uintptr_t HeaderOfPayload(uintptr_t payload) {
  uintptr_t before = reinterpret_cast<uintptr_t*>(payload)[-1];
  return (before & 1) ? payload - (before & ~static_cast<uintptr_t>(1)) : payload - kHeaderBytes;
}

// Request normalisation: S = max(2 words, size rounded up to 8).
inline size_t NormalSize(size_t size) {
  size_t s = (size + 7) & ~static_cast<size_t>(7);
  return s < kMinPayloadBytes ? kMinPayloadBytes : s;
}

constexpr uint32_t MakeThreshold(int i) {
  // 16, then 2^k and 1.5 x 2^k from 32 up to 262,144.
  return i == 0 ? 16u : ((i - 1) % 2 == 0 ? (32u << ((i - 1) / 2)) : (48u << ((i - 1) / 2)));
}

// Decommitted pages of a span at s whose next block is at n.
inline uintptr_t SpanPagesStart(uintptr_t s) { return AlignUp(s + kSpanHeaderBytes, PageSize()); }
inline uintptr_t SpanPagesEnd(uintptr_t n) { return AlignDown(n, PageSize()); }

}  // namespace engine_heap_detail

namespace ehd = engine_heap_detail;

// Heaps flagged kHeapFlagPoisonFree keep every committed byte that is not part
// of a live request poisoned for the address sanitizer: pages when they are
// committed, blocks when they are freed, the slack behind a request when it is
// placed. This file is built uninstrumented in sanitizer builds (it writes its
// headers and free lists into that memory) and then defines
// ENGINE_HEAP_POISONING; elsewhere the calls compile to nothing.
#if defined(ENGINE_HEAP_POISONING)
#define HEAP_POISON(flags, address, bytes) \
  ((((flags)&kHeapFlagPoisonFree) != 0) ? ENGINE_POISON((address), (bytes)) : (void)0)
#define HEAP_UNPOISON(flags, address, bytes) \
  ((((flags)&kHeapFlagPoisonFree) != 0) ? ENGINE_UNPOISON((address), (bytes)) : (void)0)
#else
#define HEAP_POISON(flags, address, bytes) ((void)(flags), (void)(address), (void)(bytes))
#define HEAP_UNPOISON(flags, address, bytes) ((void)(flags), (void)(address), (void)(bytes))
#endif

// ---------------------------------------------------------------------------
// Process-wide list of block managers.

struct BlockManagerList {
  static std::atomic_flag lock;
  static HeapBlockManager* head;
  static void Enter() {
    while (lock.test_and_set(std::memory_order_acquire)) CpuPause();
  }
  static void Leave() { lock.clear(std::memory_order_release); }
  static void Link(HeapBlockManager* m) {
    Enter();
    m->nextManager_ = head;
    m->prevManager_ = nullptr;
    if (head) head->prevManager_ = m;
    head = m;
    Leave();
  }
  static void Unlink(HeapBlockManager* m) {
    Enter();
    if (m->prevManager_) {
      m->prevManager_->nextManager_ = m->nextManager_;
    } else if (head == m) {
      head = m->nextManager_;
    }
    if (m->nextManager_) m->nextManager_->prevManager_ = m->prevManager_;
    m->nextManager_ = m->prevManager_ = nullptr;
    Leave();
  }
};
std::atomic_flag BlockManagerList::lock = ATOMIC_FLAG_INIT;
HeapBlockManager* BlockManagerList::head = nullptr;

// ---------------------------------------------------------------------------
// HeapLock

thread_local char HeapLock::tlsIdentity = 0;

void HeapLock::EnterContended() {
  // Spin (2048 pauses in all, probing less often as the wait grows), then
  // sleep until the holder leaves.
  int pauses = 0;
  for (int round = 1; pauses < kSpinCount; round = round < 64 ? round * 2 : 64) {
    for (int i = 0; i < round; ++i) CpuPause();
    pauses += round;
    int32_t expected = 0;
    if (state_.load(std::memory_order_relaxed) == 0 &&
        state_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      return;
    }
  }
  while (state_.exchange(2, std::memory_order_acquire) != 0) state_.wait(2, std::memory_order_relaxed);
}

void HeapLock::WakeOne() { state_.notify_one(); }

// ---------------------------------------------------------------------------
// HeapRegionSet

HeapRegionSet::HeapRegionSet(uint32_t flags, EngineHeap* owner) : flags_(flags), regions_(&embedded_), owner_(owner) {}

HeapRegionSet::~HeapRegionSet() { ReleaseRegions(); }

bool HeapRegionSet::CommitPages(uintptr_t start, uintptr_t end) {
  if (end <= start) return true;
  if (!VirtualCommit(reinterpret_cast<void*>(start), end - start)) return false;
  HEAP_POISON(flags_, reinterpret_cast<void*>(start), end - start);
  committedBytes_ += end - start;
  if (commitMap_ != nullptr) commitMap_->Mark(start, end, true);
  return true;
}

void HeapRegionSet::DecommitPages(uintptr_t start, uintptr_t end) {
  if (end <= start) return;
  // Readers stop trusting the pages before they go; pages that stay (the
  // system refused) are marked again.
  if (commitMap_ != nullptr) commitMap_->Mark(start, end, false);
  if (VirtualDecommit(reinterpret_cast<void*>(start), end - start)) {
    committedBytes_ -= end - start;
  } else if (commitMap_ != nullptr) {
    commitMap_->Mark(start, end, true);
  }
}

bool HeapRegionSet::ObtainInitialRegions(size_t initialSize, void* regionMemory) {
  if (regionMemory != nullptr) {
    uintptr_t start = reinterpret_cast<uintptr_t>(regionMemory);
    givenRegionStart_ = start;
    ownsRegions_ = false;
    if (initialSize == 0) return false;
    return InsertRegion(start, start + initialSize, 0, false);
  }
  size_t page = ehd::PageSize();
  bool any = false;
  while (TotalBytes() < initialSize) {
    size_t before = TotalBytes();
    size_t want = initialSize - before;
    if (!AddRegion(want, page)) break;
    any = true;
    if ((flags_ & kHeapFlagSingleRegion) != 0 || TotalBytes() <= before) break;
  }
  return any;
}

bool HeapRegionSet::AddRegion(size_t want, size_t minimum) {
  if (regionCount_ >= maxRegionCount_) return false;
  if ((flags_ & kHeapFlagSingleRegion) != 0 && regionCount_ > 0) return false;
  if (want > ehd::kLargestRequest || minimum > ehd::kLargestRequest) return false;
  const size_t page = ehd::PageSize();
  const bool virtualMemory = UsesVirtualMemory();
  if (regionCount_ == 0 && regions_ == &embedded_) {
    // The first region also holds the region table.
    size_t table = ehd::kTableEntries * sizeof(HeapRegion);
    if (virtualMemory) table = ehd::AlignUp(table, page);
    minimum += table;
    want += table;
  }
  want = ehd::AlignUp(want, page);
  minimum = ehd::AlignUp(minimum < 1 ? 1 : minimum, page);
  size_t size = want > minimum ? want : minimum;
  void* memory = nullptr;
  for (;;) {
    memory = virtualMemory ? VirtualReserve(size) : std::malloc(size);
    if (memory != nullptr) break;
    if (size <= minimum) return false;
    size = ehd::AlignUp(size / 2, page);
    if (size < minimum) size = minimum;
  }
  uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  if (!InsertRegion(start, start + size, size, true)) {
    GiveBack(start, size);
    return false;
  }
  return true;
}

void HeapRegionSet::GiveBack(uintptr_t start, size_t bytes) {
  HEAP_UNPOISON(flags_, reinterpret_cast<void*>(start), bytes);
  if (UsesVirtualMemory()) {
    VirtualRelease(reinterpret_cast<void*>(start), bytes);
  } else {
    std::free(reinterpret_cast<void*>(start));
  }
}

bool HeapRegionSet::InsertRegion(uintptr_t start, uintptr_t regionEnd, size_t obtainedBytes, bool owned) {
  const bool virtualMemory = owned && UsesVirtualMemory();
  uintptr_t end = regionEnd;
  bool newTable = false;
  // The commit map covers the first region, table included.
  bool newMap = false;
  if (virtualMemory && (flags_ & kHeapFlagCommitMap) != 0 && regionCount_ == 0 && commitMap_ == nullptr) {
    commitMap_ = HeapCommitMap::Create(start, regionEnd, ehd::PageSize());
    if (commitMap_ == nullptr) return false;
    newMap = true;
  }
  auto undoMap = [&]() {
    if (!newMap) return;
    HeapCommitMap::Destroy(commitMap_);
    commitMap_ = nullptr;
  };
  if (regionCount_ == 0 && regions_ == &embedded_) {
    // The first region keeps the table in its last bytes.
    size_t bytes = ehd::kTableEntries * sizeof(HeapRegion);
    if (virtualMemory) bytes = ehd::AlignUp(bytes, ehd::PageSize());
    uint32_t maximum = static_cast<uint32_t>(bytes / sizeof(HeapRegion));
    if (regionEnd - start < bytes) {
      maximum = static_cast<uint32_t>((regionEnd - start) / sizeof(HeapRegion));
      bytes = maximum * sizeof(HeapRegion);
    }
    // A table must not take the whole region: a region that cannot hold the
    // table and one block besides keeps its table in the embedded pair.
    if (regionEnd - start < bytes + ehd::kSentinelBytes + ehd::kMinFreeBlockBytes) maximum = 1;
    if (maximum < 2) {
      maxRegionCount_ = 1;
    } else {
      uintptr_t table = regionEnd - bytes;
      if (virtualMemory && !CommitPages(table, regionEnd)) {
        undoMap();
        return false;
      }
      HEAP_UNPOISON(flags_, reinterpret_cast<void*>(table), regionEnd - table);
      regions_ = reinterpret_cast<HeapRegion*>(table);
      maxRegionCount_ = maximum;
      tableBytes_ = bytes;
      tableCommitted_ = virtualMemory;
      end = table;
      newTable = true;
    }
  }
  auto undoTable = [&]() {
    if (!newTable) return;
    if (tableCommitted_) DecommitPages(end, regionEnd);
    regions_ = &embedded_;
    maxRegionCount_ = ehd::kTableEntries;
    tableBytes_ = 0;
    tableCommitted_ = false;
  };
  if (regionCount_ >= maxRegionCount_) {
    undoTable();
    undoMap();
    return false;
  }

  // Insert in start order.
  uint32_t index = 0;
  while (index < regionCount_ && regions_[index].start < start) ++index;
  for (uint32_t i = regionCount_; i > index; --i) regions_[i] = regions_[i - 1];
  regions_[index] = {start, end};
  ++regionCount_;

  // Registry range: the run of touching regions around the new one replaces
  // the ranges of its parts.
  HeapRegion removed[2];
  int removedCount = 0;
  uintptr_t runStart = start;
  uintptr_t runEnd = end;
  if (index > 0 && regions_[index - 1].end == start) {
    uint32_t i = index - 1;
    while (i > 0 && regions_[i - 1].end == regions_[i].start) --i;
    runStart = regions_[i].start;
    removed[removedCount++] = {runStart, start};
  }
  if (index + 1 < regionCount_ && regions_[index + 1].start == end) {
    uint32_t i = index + 1;
    while (i + 1 < regionCount_ && regions_[i].end == regions_[i + 1].start) ++i;
    runEnd = regions_[i].end;
    removed[removedCount++] = {end, runEnd};
  }
  HeapRegistry* registry = GetHeapRegistry();
  if (registry != nullptr) {
    EngineHeap* owner = (flags_ & kHeapFlagEngineHeap) ? owner_ : nullptr;
    if (!registry->ReplaceRanges(this, owner, removed, removedCount, {runStart, runEnd})) {
      for (uint32_t i = index; i + 1 < regionCount_; ++i) regions_[i] = regions_[i + 1];
      --regionCount_;
      undoTable();
      undoMap();
      return false;
    }
  }
  if (!owned) {
    givenRegionStart_ = start;
  }
  if (!virtualMemory) committedBytes_ += obtainedBytes;
  if (end > top_) top_ = end;
  uintptr_t previousEnd = index > 0 ? regions_[index - 1].end : 0;
  uintptr_t nextStart = index + 1 < regionCount_ ? regions_[index + 1].start : 0;
  SetUpRegion(previousEnd, start, end, nextStart);
  return true;
}

bool HeapRegionSet::Contains(const void* address) const {
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  for (uint32_t i = 0; i < regionCount_; ++i) {
    if (a >= regions_[i].start && a < regions_[i].end) return true;
  }
  return false;
}

size_t HeapRegionSet::TotalBytes() const {
  size_t total = 0;
  for (uint32_t i = 0; i < regionCount_; ++i) total += regions_[i].end - regions_[i].start;
  return total;
}

void HeapRegionSet::ReleaseRegions() {
  if (regionCount_ == 0) return;
  HeapRegistry* registry = GetHeapRegistry();
  if (registry != nullptr) {
    uint32_t i = 0;
    while (i < regionCount_) {
      uintptr_t runStart = regions_[i].start;
      while (i + 1 < regionCount_ && regions_[i].end == regions_[i + 1].start) ++i;
      registry->RemoveRange(this, runStart, regions_[i].end);
      ++i;
    }
  }
  // The table lives at the end of the first region: give that region back last.
  uintptr_t table = reinterpret_cast<uintptr_t>(regions_);
  HeapRegion tableRegion = {0, 0};
  const bool virtualMemory = UsesVirtualMemory();
  for (uint32_t i = 0; i < regionCount_; ++i) {
    HeapRegion r = regions_[i];
    if (r.start == givenRegionStart_) continue;
    if (tableBytes_ != 0 && r.end == table) {
      tableRegion = r;
      continue;
    }
    HEAP_UNPOISON(flags_, reinterpret_cast<void*>(r.start), r.end - r.start);
    if (virtualMemory) {
      VirtualRelease(reinterpret_cast<void*>(r.start), r.end - r.start);
    } else {
      std::free(reinterpret_cast<void*>(r.start));
    }
  }
  size_t tableBytes = tableBytes_;
  regions_ = &embedded_;
  regionCount_ = 0;
  maxRegionCount_ = ehd::kTableEntries;
  tableBytes_ = 0;
  tableCommitted_ = false;
  committedBytes_ = 0;
  top_ = 0;
  HeapCommitMap::Destroy(commitMap_);
  commitMap_ = nullptr;
  if (tableRegion.end != 0) {
    HEAP_UNPOISON(flags_, reinterpret_cast<void*>(tableRegion.start), tableRegion.end + tableBytes - tableRegion.start);
    if (virtualMemory) {
      VirtualRelease(reinterpret_cast<void*>(tableRegion.start), tableRegion.end + tableBytes - tableRegion.start);
    } else {
      std::free(reinterpret_cast<void*>(tableRegion.start));
    }
  }
}

// ---------------------------------------------------------------------------
// HeapBlockManager

struct HeapBlockManager::SmallPage {
  SmallPage* next;
  SmallPage** prevLink;
  uint32_t elementSize;
  uint32_t usableBytes;
  uintptr_t firstElement;
  void* freeHead;
  uint32_t capacity;
  uint32_t usedCount;
};

namespace engine_heap_detail {
// Page header: 48 bytes on a 64-bit build (32 with 32-bit words).
constexpr uintptr_t kPageHeaderBytes = (sizeof(uintptr_t) * 6 + 16 + 15) & ~static_cast<uintptr_t>(15);
}  // namespace engine_heap_detail

HeapBlockManager::HeapBlockManager(uint32_t flags, EngineHeap* owner, uint8_t mode)
    : HeapRegionSet(flags, owner), mode_(mode) {
  static_assert(sizeof(SmallPage) <= ehd::kPageHeaderBytes);
  std::memset(&spans_, 0, sizeof(spans_));
  std::memset(lists_, 0, sizeof(lists_));
  BlockManagerList::Link(this);
}

HeapBlockManager::~HeapBlockManager() {
  Shutdown();
  BlockManagerList::Unlink(this);
  ReleaseRegions();
}

uint32_t HeapBlockManager::ClassThreshold(int index) { return ehd::MakeThreshold(index); }

int HeapBlockManager::SizeClassOf(size_t size) {
  if (size < 16) return 0;
  if (size < 32) return 1;
  if (size >= 262144) return kThresholdCount;
  int k = 63 - __builtin_clzll(size);
  return 2 + 2 * (k - 5) + (size >= (static_cast<size_t>(3) << (k - 1)) ? 1 : 0);
}

int HeapBlockManager::BandOf(uintptr_t header) const {
  if (header < lowest_) return 0;
  return bands_.Band(header - lowest_);
}

void HeapBlockManager::FileFree(uintptr_t h) {
  uintptr_t classing = ehd::NextOf(h) - ehd::AlignUp(h + ehd::kHeaderBytes, 16);
  int c = SizeClassOf(classing);
  int b = BandOf(h);
  ListNode& list = lists_[c][b];
  uintptr_t head = reinterpret_cast<uintptr_t>(&list);
  ehd::Word(h, 2) = list.next;
  ehd::Word(h, 3) = head;
  if (list.next != 0) ehd::Word(list.next, 3) = h;
  list.next = h;
  ++listCounts_[c][b];
  bandMasks_[c] |= 1u << b;
  classMask_ |= 1u << c;
}

void HeapBlockManager::UnlinkFree(uintptr_t h) {
  uintptr_t classing = ehd::NextOf(h) - ehd::AlignUp(h + ehd::kHeaderBytes, 16);
  int c = SizeClassOf(classing);
  int b = BandOf(h);
  uintptr_t next = ehd::Word(h, 2);
  uintptr_t prev = ehd::Word(h, 3);
  ehd::Word(prev, 2) = next;
  if (next != 0) ehd::Word(next, 3) = prev;
  if (--listCounts_[c][b] == 0) {
    bandMasks_[c] &= ~(1u << b);
    if (bandMasks_[c] == 0) classMask_ &= ~(1u << c);
  }
}

void HeapBlockManager::RefileAllFree() {
  uintptr_t chain = 0;
  for (int c = 0; c < kSizeClassCount; ++c) {
    for (int b = 0; b < kBandCount; ++b) {
      uintptr_t h = lists_[c][b].next;
      while (h != 0) {
        uintptr_t n = ehd::Word(h, 2);
        ehd::Word(h, 2) = chain;
        chain = h;
        h = n;
      }
      lists_[c][b].next = 0;
      listCounts_[c][b] = 0;
    }
    bandMasks_[c] = 0;
  }
  classMask_ = 0;
  while (chain != 0) {
    uintptr_t n = ehd::Word(chain, 2);
    FileFree(chain);
    chain = n;
  }
}

uint32_t HeapBlockManager::FreeBlockCount() const {
  uint32_t total = 0;
  for (int c = 0; c < kSizeClassCount; ++c) {
    for (int b = 0; b < kBandCount; ++b) total += listCounts_[c][b];
  }
  return total;
}

uint32_t HeapBlockManager::DecommittedSpanCount() const {
  uint32_t n = 0;
  for (uintptr_t s = spans_.next; s != 0; s = ehd::Word(s, 2)) ++n;
  return n;
}

uint32_t HeapBlockManager::SmallPageCount(int elementClass) const {
  uint32_t n = 0;
  for (SmallPage* p = pageLists_[elementClass]; p != nullptr; p = p->next) ++n;
  return n;
}

void HeapBlockManager::CountAllocation(size_t bytes, bool internal) {
  ++allocationCount_;
  if (internal || internalDepth_ != 0) return;
  bytesInUse_ += static_cast<int64_t>(bytes);
  if (bytesInUse_ > 0 && static_cast<uint64_t>(bytesInUse_) > peakBytesInUse_) {
    peakBytesInUse_ = static_cast<uint64_t>(bytesInUse_);
  }
}

void HeapBlockManager::CountFree(size_t bytes, bool internal) {
  if (internal || internalDepth_ != 0) return;
  bytesInUse_ -= static_cast<int64_t>(bytes);
}

uintptr_t HeapBlockManager::FitSearch(uintptr_t alignment, size_t size) {
  uint32_t classes = classMask_ & ~((1u << SizeClassOf(size)) - 1);
  while (classes != 0) {
    int c = __builtin_ctz(classes);
    classes &= classes - 1;
    uint32_t mask = bandMasks_[c];
    while (mask != 0) {
      int b = __builtin_ctz(mask);
      mask &= mask - 1;
      for (uintptr_t h = lists_[c][b].next; h != 0; h = ehd::Word(h, 2)) {
        uintptr_t payload = ehd::AlignUp(h + ehd::kHeaderBytes, alignment);
        if (payload - h + size <= ehd::NextOf(h) - h) return h;
      }
    }
  }
  return 0;
}

// --- decommitted spans ------------------------------------------------------

void HeapBlockManager::LinkSpan(uintptr_t span) {
  uintptr_t prev = reinterpret_cast<uintptr_t>(&spans_);
  uintptr_t next = spans_.next;
  while (next != 0 && next < span) {
    prev = next;
    next = ehd::Word(next, 2);
  }
  ehd::Word(span, 2) = next;
  ehd::Word(span, 3) = prev;
  ehd::Word(prev, 2) = span;
  if (next != 0) ehd::Word(next, 3) = span;
}

void HeapBlockManager::UnlinkSpan(uintptr_t span) {
  uintptr_t next = ehd::Word(span, 2);
  uintptr_t prev = ehd::Word(span, 3);
  ehd::Word(prev, 2) = next;
  if (next != 0) ehd::Word(next, 3) = prev;
}

// Moves the decommitted pages of a span from [oldStart, oldEnd) to
// [newStart, newEnd) (either may be empty): decommits what becomes part of the
// new range, commits what leaves the old one. False when a commit failed (the
// pages are then as before).
bool HeapBlockManager::SetSpanPages(uintptr_t oldStart, uintptr_t oldEnd, uintptr_t newStart, uintptr_t newEnd) {
  if (oldEnd < oldStart) oldEnd = oldStart;
  if (newEnd < newStart) newEnd = newStart;
  // Commit old \ new first (it can fail), then decommit new \ old.
  uintptr_t c1s = oldStart, c1e = oldEnd < newStart ? oldEnd : newStart;
  uintptr_t c2s = oldStart > newEnd ? oldStart : newEnd, c2e = oldEnd;
  if (c1e > c1s && !CommitPages(c1s, c1e)) return false;
  if (c2e > c2s && !CommitPages(c2s, c2e)) {
    if (c1e > c1s) DecommitPages(c1s, c1e);
    return false;
  }
  uintptr_t d1s = newStart, d1e = newEnd < oldStart ? newEnd : oldStart;
  uintptr_t d2s = newStart > oldEnd ? newStart : oldEnd, d2e = newEnd;
  if (d1e > d1s) DecommitPages(d1s, d1e);
  if (d2e > d2s) DecommitPages(d2s, d2e);
  return true;
}

// Two spans become one: decommits the pages of [start, end) that lie in
// neither of the two old page ranges (the header pages between them).
void HeapBlockManager::DecommitBetween(uintptr_t start, uintptr_t end, uintptr_t r1s, uintptr_t r1e, uintptr_t r2s,
                                       uintptr_t r2e) {
  uintptr_t cursor = start;
  const uintptr_t ranges[2][2] = {{r1s, r1e}, {r2s, r2e}};
  for (const auto& r : ranges) {
    if (r[1] <= r[0]) continue;
    if (r[0] > cursor) DecommitPages(cursor, r[0] < end ? r[0] : end);
    if (r[1] > cursor) cursor = r[1];
  }
  if (cursor < end) DecommitPages(cursor, end);
}

// Page release of a free block h that is committed and in no list. Files
// whatever remains a free block.
void HeapBlockManager::ReleasePages(uintptr_t h) {
  const uintptr_t page = ehd::PageSize();
  uintptr_t e = ehd::NextOf(h);
  uintptr_t pv = ehd::PrevOf(h);
  bool prevSpan = pv < top_ && (ehd::Word(pv, 0) & ehd::kFlagSpan) != 0;
  bool nextSpan = (ehd::Word(e, 0) & ehd::kFlagSpan) != 0;
  if (prevSpan && nextSpan) {
    // All three become one span.
    // (Headers are read and unlinked before their pages may be decommitted.)
    uintptr_t n2 = ehd::NextOf(e);
    UnlinkSpan(e);
    ehd::Word(pv, 0) = n2 | ehd::kFlagSpan;
    ehd::SetPrev(n2, pv);
    DecommitBetween(ehd::SpanPagesStart(pv), ehd::SpanPagesEnd(n2), ehd::SpanPagesStart(pv), ehd::SpanPagesEnd(h),
                    ehd::SpanPagesStart(e), ehd::SpanPagesEnd(n2));
    return;
  }
  if (prevSpan) {
    uintptr_t last = ehd::AlignDown(e, page);
    if (e - last < ehd::kKeepBesideSpan) last -= page;
    if (last <= h) {
      FileFree(h);
      return;
    }
    SetSpanPages(ehd::SpanPagesStart(pv), ehd::SpanPagesEnd(h), ehd::SpanPagesStart(pv), ehd::SpanPagesEnd(last));
    ehd::Word(last, 0) = e;
    ehd::Word(last, 1) = pv;
    ehd::SetPrev(e, last);
    ehd::Word(pv, 0) = last | ehd::kFlagSpan;
    FileFree(last);
    return;
  }
  if (nextSpan) {
    uintptr_t n2 = ehd::NextOf(e);
    uintptr_t boundary = ehd::AlignUp(h + ehd::kKeepBesideSpan + ehd::kSpanHeaderBytes, page);
    uintptr_t span = boundary - ehd::kSpanHeaderBytes;
    if (span >= e) {
      FileFree(h);
      return;
    }
    uintptr_t listPrev = ehd::Word(e, 3);
    uintptr_t listNext = ehd::Word(e, 2);
    ehd::Word(span, 0) = n2 | ehd::kFlagSpan;
    ehd::Word(span, 1) = h;
    ehd::Word(span, 2) = listNext;
    ehd::Word(span, 3) = listPrev;
    ehd::Word(listPrev, 2) = span;
    if (listNext != 0) ehd::Word(listNext, 3) = span;
    ehd::SetPrev(n2, span);
    ehd::Word(h, 0) = span;
    FileFree(h);
    SetSpanPages(ehd::SpanPagesStart(e), ehd::SpanPagesEnd(n2), ehd::SpanPagesStart(span), ehd::SpanPagesEnd(n2));
    return;
  }
  // Between committed neighbours: the whole pages inside become a new span
  // whose header sits just below the first of them.
  uintptr_t first = ehd::AlignUp(h + ehd::kSpanHeaderBytes, page);
  uintptr_t front = first - ehd::kSpanHeaderBytes - h;
  if (front != 0 && front < ehd::kFragmentBytes) {
    first += page;
    front += page;
  }
  uintptr_t last = ehd::AlignDown(e, page);
  uintptr_t back = e - last;
  if (back != 0 && back < ehd::kFragmentBytes) {
    last -= page;
    back += page;
  }
  if (last <= first || last > e) {
    FileFree(h);
    return;
  }
  uintptr_t span = first - ehd::kSpanHeaderBytes;
  uintptr_t spanEnd = back != 0 ? last : e;
  DecommitPages(first, last);
  ehd::Word(span, 0) = spanEnd | ehd::kFlagSpan;
  ehd::Word(span, 1) = front != 0 ? h : ehd::PrevOf(h);
  LinkSpan(span);
  if (back != 0) {
    ehd::Word(last, 0) = e;
    ehd::Word(last, 1) = span;
    ehd::SetPrev(e, last);
    FileFree(last);
  } else {
    ehd::SetPrev(e, span);
  }
  if (front != 0) {
    ehd::Word(h, 0) = span;
    FileFree(h);
  }
}

// Walks from block h over free blocks and spans until needEnd is reached;
// commits the pages of the crossed spans that are needed, absorbs the walked
// blocks into h (a span only partly needed keeps its remainder) and keeps h's
// in-use flag. h itself may be a span (it becomes a free block). The free
// list membership of h itself is the caller's. False (nothing changed) when
// the walk cannot reach needEnd or a commit failed.
bool HeapBlockManager::TakeForward(uintptr_t h, uintptr_t needEnd) {
  uintptr_t end = ehd::NextOf(h);
  uintptr_t last = h;
  while (end < needEnd) {
    uintptr_t w = ehd::Word(end, 0);
    if ((w & (ehd::kFlagSentinel | ehd::kFlagInUse)) != 0) return false;
    last = end;
    end = w & ~ehd::kFlagMask;
  }
  const uintptr_t page = ehd::PageSize();
  // A span at the end of the walk that is only partly needed keeps the rest.
  uintptr_t remainder = 0;
  if ((ehd::Word(last, 0) & ehd::kFlagSpan) != 0) {
    uintptr_t boundary = ehd::AlignUp(needEnd + ehd::kSpanHeaderBytes, page);
    if (boundary < ehd::SpanPagesEnd(end)) remainder = boundary - ehd::kSpanHeaderBytes;
  }
  // Commit first so that a failure changes nothing.
  auto spanPages = [&](uintptr_t span, uintptr_t* from, uintptr_t* to) {
    *from = ehd::SpanPagesStart(span);
    *to = ehd::SpanPagesEnd(ehd::NextOf(span));
    if (span == last && remainder != 0) *to = remainder + ehd::kSpanHeaderBytes;
  };
  uintptr_t failedAt = 0;
  for (uintptr_t b = h;; b = ehd::NextOf(b)) {
    uintptr_t from, to;
    if ((ehd::Word(b, 0) & ehd::kFlagSpan) != 0) {
      spanPages(b, &from, &to);
      if (to > from && !CommitPages(from, to)) {
        failedAt = b;
        break;
      }
    }
    if (b == last) break;
  }
  if (failedAt != 0) {
    for (uintptr_t b = h; b != failedAt; b = ehd::NextOf(b)) {
      uintptr_t from, to;
      if ((ehd::Word(b, 0) & ehd::kFlagSpan) == 0) continue;
      spanPages(b, &from, &to);
      if (to > from) DecommitPages(from, to);
    }
    return false;
  }
  // Unlink the walked blocks.
  for (uintptr_t b = h;;) {
    uintptr_t next = ehd::NextOf(b);
    bool isLast = b == last;
    if ((ehd::Word(b, 0) & ehd::kFlagSpan) != 0) {
      UnlinkSpan(b);
    } else if (b != h && ehd::IsFree(b)) {
      UnlinkFree(b);
    }
    if (isLast) break;
    b = next;
  }
  uintptr_t newEnd = end;
  if (remainder != 0) {
    ehd::Word(remainder, 0) = end | ehd::kFlagSpan;
    ehd::Word(remainder, 1) = h;
    ehd::SetPrev(end, remainder);
    LinkSpan(remainder);
    newEnd = remainder;
  } else {
    ehd::SetPrev(end, h);
  }
  ehd::Word(h, 0) = newEnd | (ehd::Word(h, 0) & ehd::kFlagInUse);
  return true;
}

// Splits the part of block h beyond usedEnd off as a free block when it is at
// least 40 bytes; it merges with a free successor.
void HeapBlockManager::SplitTail(uintptr_t h, uintptr_t usedEnd) {
  uintptr_t e = ehd::NextOf(h);
  if (e - usedEnd < ehd::kTailSplitBytes) return;
  ehd::Word(usedEnd, 0) = e;
  ehd::Word(usedEnd, 1) = h;
  ehd::SetPrev(e, usedEnd);
  ehd::Word(h, 0) = usedEnd | (ehd::Word(h, 0) & ehd::kFlagMask);
  MergeAndFile(usedEnd);
}

void HeapBlockManager::MergeAndFile(uintptr_t h) {
  uintptr_t n = ehd::NextOf(h);
  if (ehd::IsFree(n)) {
    UnlinkFree(n);
    uintptr_t nn = ehd::NextOf(n);
    ehd::Word(h, 0) = nn;
    ehd::SetPrev(nn, h);
  }
  uintptr_t pv = ehd::PrevOf(h);
  if (pv < top_ && ehd::IsFree(pv)) {
    UnlinkFree(pv);
    uintptr_t e = ehd::NextOf(h);
    ehd::Word(pv, 0) = e;
    ehd::SetPrev(e, pv);
    h = pv;
  }
  if ((flags_ & kHeapFlagDecommitOnFree) != 0 && UsesVirtualMemory()) {
    ReleasePages(h);
  } else {
    FileFree(h);
  }
}

void HeapBlockManager::FreeOrdinary(uintptr_t h) {
  CountFree(ehd::NextOf(h) - h, false);
  ehd::Word(h, 0) = ehd::NextOf(h);
  ehd::Word(h, 1) = ehd::PrevOf(h);
  MergeAndFile(h);
}

void* HeapBlockManager::Place(uintptr_t h, uintptr_t alignment, size_t size, uint32_t flags) {
  uintptr_t e = ehd::NextOf(h);
  uintptr_t payload = ehd::AlignUp(h + ehd::kHeaderBytes, alignment);
  uintptr_t b = h;
  if (payload - h > ehd::kFrontSplitGap) {
    uintptr_t f = ehd::AlignDown(payload - ehd::kHeaderBytes, 8);
    ehd::Word(f, 0) = e;
    ehd::Word(f, 1) = h;
    ehd::SetPrev(e, f);
    ehd::Word(h, 0) = f;
    FileFree(h);
    b = f;
  }
  ehd::Word(b, 0) = e | ehd::kFlagInUse;
  ehd::Word(b, 1) = ehd::PrevOf(b);
  SplitTail(b, payload + size);
  if (payload != b + ehd::kHeaderBytes) {
    ehd::Word(b, 1) |= ehd::kPayloadMoved;
    uintptr_t distance = (payload - b) | 1;
    ehd::Word(b, 2) = distance;
    reinterpret_cast<uintptr_t*>(payload)[-1] = distance;
  }
  CountAllocation(ehd::NextOf(b) - b, (flags & kAllocFlagInternal) != 0);
  return reinterpret_cast<void*>(payload);
}

uintptr_t HeapBlockManager::SpanSearch(uintptr_t alignment, size_t size) {
  for (uintptr_t s = spans_.next; s != 0; s = ehd::Word(s, 2)) {
    uintptr_t pv = ehd::PrevOf(s);
    uintptr_t start = (pv < top_ && ehd::IsFree(pv)) ? pv : s;
    uintptr_t need = ehd::AlignUp(start + ehd::kHeaderBytes, alignment) + size;
    // Reach check before touching anything.
    uintptr_t end = ehd::NextOf(start);
    bool reach = true;
    while (end < need) {
      uintptr_t w = ehd::Word(end, 0);
      if ((w & (ehd::kFlagSentinel | ehd::kFlagInUse)) != 0) {
        reach = false;
        break;
      }
      end = w & ~ehd::kFlagMask;
    }
    if (!reach) continue;
    if (start != s) UnlinkFree(start);
    if (TakeForward(start, need)) return start;
    if (start != s) FileFree(start);
    return 0;
  }
  return 0;
}

bool HeapBlockManager::Grow(uintptr_t alignment, size_t size) {
  if ((flags_ & (kHeapFlagSingleRegion | kHeapFlagNoGrowth)) != 0 || growing_) return false;
  growing_ = true;
  size_t minimum = ehd::AlignDown(alignment + size + ehd::kHeaderBytes + ehd::kSentinelBytes, 8);
  bool added = AddRegion(ehd::kGrowthWant, minimum);
  growing_ = false;
  return added;
}

void* HeapBlockManager::AllocateBlock(uint32_t alignment, size_t size, uint32_t flags) {
  void* result = AllocateUnpoisoned(alignment, size, flags);
  if (result != nullptr) HEAP_UNPOISON(flags_, result, size);
  return result;
}

void* HeapBlockManager::AllocateUnpoisoned(uint32_t alignment, size_t size, uint32_t flags) {
  if (disabled_) return nullptr;
  if ((alignment & (alignment - 1)) != 0 || size > ehd::kLargestRequest) return nullptr;
  const bool internal = (flags & kAllocFlagInternal) != 0;
  if ((flags_ & kHeapFlagSmallPages) != 0 && alignment <= 16 && size <= 128 && (flags & kAllocFlagNoSmallPage) == 0) {
    void* element = AllocateSmall(size);
    if (element != nullptr) return element;
  }
  uintptr_t a = alignment < 16 ? 16 : alignment;
  size_t s = ehd::NormalSize(size);
  if (internal) ++internalDepth_;
  uintptr_t h = FitSearch(a, s);
  if (h == 0 && (flags_ & kHeapFlagSmallPages) != 0) {
    ReleasePass(true);
    h = FitSearch(a, s);
  }
  if (h != 0) {
    UnlinkFree(h);
  } else {
    h = SpanSearch(a, s);
  }
  // A region added below the others widens the small-page map, whose new
  // block the heap takes from that region first: a region of just the
  // request's size would then no longer hold it, so the region has room
  // for the map beside the request.
  if (h == 0 && Grow(a, (flags_ & kHeapFlagSmallPages) != 0 ? s + SmallPageMapBytes() : s)) {
    h = FitSearch(a, s);
    if (h != 0) {
      UnlinkFree(h);
    } else {
      h = SpanSearch(a, s);
    }
  }
  void* result = h != 0 ? Place(h, a, s, flags) : nullptr;
  if (internal) --internalDepth_;
  return result;
}

void HeapBlockManager::FreeBlock(void* pointer) {
  if (pointer == nullptr) return;
#if defined(ENGINE_HEAP_POISONING)
  const size_t usable = BlockSize(pointer);
  FreeUnpoisoned(pointer);
  HEAP_POISON(flags_, pointer, usable);
#else
  FreeUnpoisoned(pointer);
#endif
}

void HeapBlockManager::FreeUnpoisoned(void* pointer) {
  if (flags_ & kHeapFlagSmallPages) {
    if (--releaseCountdown_ == 0) {
      releaseCountdown_ = kSmallPageReleaseInterval;
      ReleasePass(false);
    }

    if (BitmapTest(reinterpret_cast<uintptr_t>(pointer))) {
      FreeSmall(pointer);
      return;
    }
  }
  FreeOrdinary(ehd::HeaderOfPayload(reinterpret_cast<uintptr_t>(pointer)));
}

size_t HeapBlockManager::BlockSize(const void* pointer) const {
  if (pointer == nullptr) return 0;
  uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
  if ((flags_ & kHeapFlagSmallPages) && BitmapTest(p)) {
    return reinterpret_cast<const SmallPage*>(ehd::AlignDown(p, ehd::kChunkBytes))->elementSize;
  }
  return ehd::NextOf(ehd::HeaderOfPayload(p)) - p;
}

bool HeapBlockManager::IsSmallPageElement(const void* pointer) const {
  return (flags_ & kHeapFlagSmallPages) && BitmapTest(reinterpret_cast<uintptr_t>(pointer));
}

void* HeapBlockManager::Resize(void* pointer, uint32_t alignment, size_t size, bool moveAllowed, uint32_t flags) {
  if (pointer == nullptr) return nullptr;
  if ((alignment & (alignment - 1)) != 0 || size > ehd::kLargestRequest) return nullptr;
  uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
  if ((flags_ & kHeapFlagSmallPages) && BitmapTest(p)) {
    uint32_t elementSize = reinterpret_cast<SmallPage*>(ehd::AlignDown(p, ehd::kChunkBytes))->elementSize;
    if (size <= elementSize) {
      ++allocationCount_;
      return pointer;
    }
    if (!moveAllowed) return nullptr;
    void* moved = AllocateBlock(alignment, size, flags);
    if (moved == nullptr) return nullptr;
    HEAP_UNPOISON(flags_, pointer, elementSize);
    std::memcpy(moved, pointer, elementSize);
    FreeBlock(pointer);
    return moved;
  }
  uintptr_t h = ehd::HeaderOfPayload(p);
  size_t s = ehd::NormalSize(size);
  uintptr_t oldEnd = ehd::NextOf(h);
  uintptr_t need = p + s;
  if (oldEnd >= need) {
    SplitTail(h, need);
    CountFree(oldEnd - ehd::NextOf(h), (flags & kAllocFlagInternal) != 0);
    HEAP_UNPOISON(flags_, pointer, size);
    HEAP_POISON(flags_, reinterpret_cast<void*>(p + size), oldEnd - (p + size));
    return pointer;
  }
  if (TakeForward(h, need)) {
    SplitTail(h, need);
    HEAP_UNPOISON(flags_, pointer, size);
    HEAP_POISON(flags_, reinterpret_cast<void*>(p + size), ehd::NextOf(h) - (p + size));
    size_t grown = ehd::NextOf(h) - oldEnd;
    if (!(flags & kAllocFlagInternal) && internalDepth_ == 0) {
      bytesInUse_ += static_cast<int64_t>(grown);
      if (bytesInUse_ > 0 && static_cast<uint64_t>(bytesInUse_) > peakBytesInUse_) {
        peakBytesInUse_ = static_cast<uint64_t>(bytesInUse_);
      }
    }
    return pointer;
  }
  if (!moveAllowed) return nullptr;
  void* moved = AllocateBlock(alignment, size, flags);
  if (moved == nullptr) return nullptr;
  HEAP_UNPOISON(flags_, pointer, oldEnd - p);
  std::memcpy(moved, pointer, oldEnd - p);
  FreeBlock(pointer);
  return moved;
}

// --- small pages ------------------------------------------------------------

bool HeapBlockManager::BitmapTest(uintptr_t address) const {
  if (bitmap_ == nullptr || address < bitmapBase_) return false;
  uintptr_t chunk = (address - bitmapBase_) >> 16;
  if (chunk >= bitmapBytes_ * 8) return false;
  return (__atomic_load_n(&bitmap_[chunk >> 3], __ATOMIC_RELAXED) >> (chunk & 7)) & 1;
}

void HeapBlockManager::BitmapSet(uintptr_t address, bool value) {
  // Bytes are read without the lock by threads freeing their own blocks.
  uintptr_t chunk = (address - bitmapBase_) >> 16;
  uint8_t* byte = &bitmap_[chunk >> 3];
  uint8_t bits = __atomic_load_n(byte, __ATOMIC_RELAXED);
  if (value) {
    bits = static_cast<uint8_t>(bits | (1u << (chunk & 7)));
  } else {
    bits = static_cast<uint8_t>(bits & ~(1u << (chunk & 7)));
  }
  __atomic_store_n(byte, bits, __ATOMIC_RELAXED);
}

size_t HeapBlockManager::SmallPageMapBytes() const {
  // The map as it is, twice over for the region to come and its own growth,
  // with a chunk to spare.
  const size_t map = bitmapBytes_ * (CachesAllowed() ? 9 : 1);
  return 2 * map + ehd::kChunkBytes;
}

void HeapBlockManager::ResizeBitmap() {
  if (regionCount_ == 0) return;
  uintptr_t base = ehd::AlignDown(regions_[0].start, ehd::kChunkBytes);
  uintptr_t end = ehd::AlignUp(top_, ehd::kChunkBytes);
  size_t chunks = (end - base) >> 16;
  size_t bytes = (chunks + 7) / 8;
  if (bitmap_ != nullptr && base == bitmapBase_ && bytes <= bitmapBytes_) return;
  bool wasGrowing = growing_;
  growing_ = true;
  // The owner map shares the block.
  const size_t ownerBytes = CachesAllowed() ? bytes * 8 : 0;
  void* fresh = AllocateBlock(16, bytes + ownerBytes, kAllocFlagInternal | kAllocFlagNoSmallPage);
  growing_ = wasGrowing;
  if (fresh == nullptr) return;  // pages outside the old map are then not created
  uint8_t* bits = static_cast<uint8_t*>(fresh);
  std::memset(bits, 0, bytes + ownerBytes);
  uint8_t* owners = ownerBytes != 0 ? bits + bytes : nullptr;
  if (bitmap_ != nullptr) {
    for (size_t i = 0; i < bitmapBytes_ * 8; ++i) {
      if ((bitmap_[i >> 3] >> (i & 7)) & 1) {
        size_t j = ((bitmapBase_ + (i << 16)) - base) >> 16;
        bits[j >> 3] |= static_cast<uint8_t>(1u << (j & 7));
        if (owners != nullptr && owners_ != nullptr) owners[j] = owners_[i];
      }
    }
    // Threads may still read the old maps without the lock: they are kept
    // until shutdown (freed only when the keep list is full, after which
    // no thread reads maps without the lock).
    if (retiredBitmapCount_ < kRetiredBitmapCount) {
      retiredBitmaps_[retiredBitmapCount_++] = bitmap_;
    } else {
      bitmapSequence_.store(1, std::memory_order_seq_cst);
      ++internalDepth_;
      FreeOrdinary(ehd::HeaderOfPayload(reinterpret_cast<uintptr_t>(bitmap_)));
      --internalDepth_;
    }
  }
  owners_ = owners;
  bitmap_ = bits;
  bitmapBytes_ = bytes;
  bitmapBase_ = base;
  PublishBitmap();
}

void HeapBlockManager::PublishBitmap() {
  const uint32_t sequence = bitmapSequence_.load(std::memory_order_relaxed);
  if (sequence & 1) return;  // readers are off for good
  // Each field's release store keeps the odd number ahead of it; a reader
  // that sees any new field sees the number changed.
  bitmapSequence_.store(sequence + 1, std::memory_order_relaxed);
  sharedBitmap_.store(bitmap_, std::memory_order_release);
  sharedOwners_.store(owners_, std::memory_order_release);
  sharedBitmapBase_.store(bitmapBase_, std::memory_order_release);
  sharedBitmapBytes_.store(bitmapBytes_, std::memory_order_release);
  bitmapSequence_.store(sequence + 2, std::memory_order_release);
}

// --- page owners --------------------------------------------------------------

uint32_t HeapBlockManager::OwnerOf(const SmallPage* page) const {
  if (owners_ == nullptr) return 0;
  return owners_[(reinterpret_cast<uintptr_t>(page) - bitmapBase_) >> 16];
}

void HeapBlockManager::SetOwner(const SmallPage* page, uint32_t owner) {
  if (owners_ == nullptr) return;
  // Read without the lock by threads freeing elements of the page.
  __atomic_store_n(&owners_[(reinterpret_cast<uintptr_t>(page) - bitmapBase_) >> 16], static_cast<uint8_t>(owner),
                   __ATOMIC_RELAXED);
}

uint32_t HeapBlockManager::ClaimOwner() {
  // Without the map (or with readers of the maps off) no page has an owner.
  if (owners_ == nullptr || (bitmapSequence_.load(std::memory_order_relaxed) & 1) != 0) return 0;
  for (uint32_t i = 0; i < kOwnerCount; ++i) {
    OwnerSlot& slot = ownerSlots_[i];
    if (slot.claimed.load(std::memory_order_relaxed)) continue;
    slot.claimed.store(true, std::memory_order_relaxed);
    // Blocks pushed by threads that read the last owner's number late.
    ReturnRemoteList(slot.remote.exchange(nullptr, std::memory_order_acquire));
    ReturnRemoteMediumList(slot.mediumRemote.exchange(nullptr, std::memory_order_acquire));
    return i + 1;
  }
  return 0;
}

uint32_t HeapBlockManager::ReleaseOwner(uint32_t owner) {
  if (owner == 0) return 0;
  if (owners_ != nullptr) {
    for (int k = 0; k < kSmallClassCount; ++k) {
      for (SmallPage* page = pageLists_[k]; page != nullptr; page = page->next) {
        if (OwnerOf(page) == owner) SetOwner(page, 0);
      }
    }
  }
  OwnerSlot& slot = ownerSlots_[owner - 1];
  slot.claimed.store(false, std::memory_order_relaxed);
  ReturnRemoteMediumList(slot.mediumRemote.exchange(nullptr, std::memory_order_acquire));
  const uint32_t returned = ReturnRemoteList(slot.remote.exchange(nullptr, std::memory_order_acquire));
  // Medium blocks pushed for owners that had already left (a freeing
  // thread read the number just before the owner went) go back too.
  for (OwnerSlot& other : ownerSlots_) {
    if (other.claimed.load(std::memory_order_relaxed) ||
        other.mediumRemote.load(std::memory_order_relaxed) == nullptr) {
      continue;
    }
    ReturnRemoteMediumList(other.mediumRemote.exchange(nullptr, std::memory_order_acquire));
  }
  return returned;
}

uint32_t HeapBlockManager::PageElementSize(const void* element) {
  return reinterpret_cast<const SmallPage*>(ehd::AlignDown(reinterpret_cast<uintptr_t>(element), ehd::kChunkBytes))
      ->elementSize;
}

void HeapBlockManager::PushRemoteFree(uint32_t owner, void* element) {
  std::atomic<void*>& head = ownerSlots_[owner - 1].remote;
  void* old = head.load(std::memory_order_relaxed);
  do {
    *static_cast<void**>(element) = old;
  } while (!head.compare_exchange_weak(old, element, std::memory_order_release, std::memory_order_relaxed));
}

void HeapBlockManager::PushRemoteMedium(uint32_t owner, void* block) {
  std::atomic<void*>& head = ownerSlots_[owner - 1].mediumRemote;
  void* old = head.load(std::memory_order_relaxed);
  do {
    *static_cast<void**>(block) = old;
  } while (!head.compare_exchange_weak(old, block, std::memory_order_release, std::memory_order_relaxed));
}

void* HeapBlockManager::TakeRemoteMedium(uint32_t owner) {
  std::atomic<void*>& head = ownerSlots_[owner - 1].mediumRemote;
  if (head.load(std::memory_order_relaxed) == nullptr) return nullptr;
  return head.exchange(nullptr, std::memory_order_acquire);
}

bool HeapBlockManager::OwnerClaimed(uint32_t owner) const {
  return ownerSlots_[owner - 1].claimed.load(std::memory_order_relaxed);
}

void HeapBlockManager::ReturnRemoteMediumList(void* list) {
  // They counted as frees when they were pushed.
  while (list != nullptr) {
    void* next = *static_cast<void**>(list);
    ReturnCachedBlock(list);
    list = next;
  }
}

void* HeapBlockManager::TakeRemoteFrees(uint32_t owner) {
  std::atomic<void*>& head = ownerSlots_[owner - 1].remote;
  if (head.load(std::memory_order_relaxed) == nullptr) return nullptr;
  return head.exchange(nullptr, std::memory_order_acquire);
}

uint32_t HeapBlockManager::ReturnRemoteList(void* list) {
  uint32_t n = 0;
  while (list != nullptr) {
    void* next = *static_cast<void**>(list);
    ReturnSmallElement(list);
    list = next;
    ++n;
  }
  return n;
}

void HeapBlockManager::ReturnRemoteFrees(bool claimedToo) {
  // An owner takes its list whole too: each list goes to one of them.
  for (uint32_t i = 0; i < kOwnerCount; ++i) {
    OwnerSlot& slot = ownerSlots_[i];
    const bool claimed = slot.claimed.load(std::memory_order_relaxed);
    if (claimed && !claimedToo) continue;
    if (slot.remote.load(std::memory_order_relaxed) != nullptr) {
      ReturnRemoteList(slot.remote.exchange(nullptr, std::memory_order_acquire));
    }
    // A live owner's medium blocks wait for it between the countdown's
    // passes, as its small elements do: an owner that no longer takes those
    // sizes would otherwise hold every block handed back to it for good.
    if (slot.mediumRemote.load(std::memory_order_relaxed) != nullptr) {
      ReturnRemoteMediumList(slot.mediumRemote.exchange(nullptr, std::memory_order_acquire));
    }
  }
}

HeapBlockManager::SmallPage* HeapBlockManager::NewSmallPage(int k) {
  if (bitmap_ == nullptr) return nullptr;
  void* memory = AllocateBlock(static_cast<uint32_t>(ehd::kChunkBytes), ehd::kSmallPageBytes,
                               kAllocFlagInternal | kAllocFlagNoSmallPage);
  if (memory == nullptr) return nullptr;
  uintptr_t address = reinterpret_cast<uintptr_t>(memory);
  if (address < bitmapBase_ || ((address - bitmapBase_) >> 16) >= bitmapBytes_ * 8) {
    ++internalDepth_;
    FreeOrdinary(ehd::HeaderOfPayload(address));
    --internalDepth_;
    return nullptr;
  }
  SmallPage* page = static_cast<SmallPage*>(memory);
  uint32_t elementSize = 16u * static_cast<uint32_t>(k + 1);
  page->elementSize = elementSize;
  page->usableBytes = static_cast<uint32_t>(ehd::kSmallPageBytes - ehd::kPageHeaderBytes);
  page->firstElement = address + ehd::kPageHeaderBytes;
  page->capacity = page->usableBytes / elementSize;
  page->usedCount = 0;
  // Thread the elements in address order.
  uintptr_t element = page->firstElement;
  for (uint32_t i = 0; i + 1 < page->capacity; ++i, element += elementSize) {
    *reinterpret_cast<uintptr_t*>(element) = element + elementSize;
  }
  *reinterpret_cast<uintptr_t*>(element) = 0;
  page->freeHead = reinterpret_cast<void*>(page->firstElement);
  // Insert in address order.
  SmallPage** link = &pageLists_[k];
  while (*link != nullptr && *link < page) link = &(*link)->next;
  page->next = *link;
  page->prevLink = link;
  if (*link != nullptr) (*link)->prevLink = &page->next;
  *link = page;
  BitmapSet(address, true);
  SetOwner(page, 0);
  return page;
}

void* HeapBlockManager::AllocateSmall(size_t size) {
  int k = size == 0 ? 0 : static_cast<int>((size - 1) / 16);
  SmallPage* page = cachedPages_[k];
  if (page == nullptr || page->freeHead == nullptr) {
    page = pageLists_[k];
    while (page != nullptr && page->freeHead == nullptr) page = page->next;
    if (page == nullptr) page = NewSmallPage(k);
    if (page == nullptr) return nullptr;
    cachedPages_[k] = page;
  }
  void* element = page->freeHead;
  page->freeHead = *static_cast<void**>(element);
  ++page->usedCount;
  ++smallPageAllocationCount_;
  CountAllocation(page->elementSize, false);
  return element;
}

void HeapBlockManager::FreeSmall(void* pointer) {
  SmallPage* page =
      reinterpret_cast<SmallPage*>(ehd::AlignDown(reinterpret_cast<uintptr_t>(pointer), ehd::kChunkBytes));
  *static_cast<void**>(pointer) = page->freeHead;
  page->freeHead = pointer;
  --page->usedCount;
  int k = static_cast<int>(page->elementSize / 16) - 1;
  if (page->usedCount > 0) {
    cachedPages_[k] = page;
  } else if (cachedPages_[k] == page) {
    cachedPages_[k] = nullptr;
  }
  CountFree(page->elementSize, false);
}

bool HeapBlockManager::CachesAllowed() const {
#if defined(ENGINE_HEAP_POISONING)
  return false;
#else
  return (flags_ & kHeapFlagSmallPages) != 0 && (flags_ & kHeapFlagIgnoreFrees) == 0 && !disabled_ && owner_ != nullptr;
#endif
}

uint32_t HeapBlockManager::SmallElementSizeUnlocked(const void* pointer, uint32_t* owner) const {
  *owner = 0;
  const uint32_t before = bitmapSequence_.load(std::memory_order_acquire);
  if (before & 1) return 0;
  const uint8_t* bits = sharedBitmap_.load(std::memory_order_acquire);
  const uint8_t* owners = sharedOwners_.load(std::memory_order_acquire);
  const uintptr_t base = sharedBitmapBase_.load(std::memory_order_acquire);
  const size_t bytes = sharedBitmapBytes_.load(std::memory_order_acquire);
  if (bitmapSequence_.load(std::memory_order_relaxed) != before) return 0;
  const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  if (bits == nullptr || address < base) return 0;
  const uintptr_t chunk = (address - base) >> 16;
  if (chunk >= bytes * 8) return 0;
  if (((__atomic_load_n(&bits[chunk >> 3], __ATOMIC_RELAXED) >> (chunk & 7)) & 1) == 0) return 0;
  if (owners != nullptr) *owner = __atomic_load_n(&owners[chunk], __ATOMIC_RELAXED);
  // The page lives while the caller's element does.
  return reinterpret_cast<const SmallPage*>(ehd::AlignDown(address, ehd::kChunkBytes))->elementSize;
}

uint32_t HeapBlockManager::TakeSmallElements(int k, void** out, uint32_t want, uint32_t owner) {
  if (owner != 0 && owners_ != nullptr) {
    // The owner's own pages first, then one that no one owns, else a new
    // one; each page it takes from becomes its own.
    uint32_t taken = 0;
    while (taken < want) {
      SmallPage* page = pageLists_[k];
      while (page != nullptr && (page->freeHead == nullptr || OwnerOf(page) != owner)) page = page->next;
      if (page == nullptr) {
        page = pageLists_[k];
        while (page != nullptr && (page->freeHead == nullptr || OwnerOf(page) != 0)) page = page->next;
      }
      if (page == nullptr) page = NewSmallPage(k);
      if (page == nullptr) break;
      SetOwner(page, owner);
      while (taken < want && page->freeHead != nullptr) {
        void* element = page->freeHead;
        page->freeHead = *static_cast<void**>(element);
        ++page->usedCount;
        out[taken++] = element;
      }
      if (cachedPages_[k] == page && page->freeHead == nullptr) cachedPages_[k] = nullptr;
    }
    return taken;
  }
  uint32_t taken = 0;
  while (taken < want) {
    SmallPage* page = cachedPages_[k];
    if (page == nullptr || page->freeHead == nullptr) {
      page = pageLists_[k];
      while (page != nullptr && page->freeHead == nullptr) page = page->next;
      if (page == nullptr) page = NewSmallPage(k);
      if (page == nullptr) break;
      cachedPages_[k] = page;
    }
    while (taken < want && page->freeHead != nullptr) {
      void* element = page->freeHead;
      page->freeHead = *static_cast<void**>(element);
      ++page->usedCount;
      out[taken++] = element;
    }
  }
  return taken;
}

void HeapBlockManager::ReturnSmallElement(void* element) {
  SmallPage* page =
      reinterpret_cast<SmallPage*>(ehd::AlignDown(reinterpret_cast<uintptr_t>(element), ehd::kChunkBytes));
  *static_cast<void**>(element) = page->freeHead;
  page->freeHead = element;
  --page->usedCount;
  int k = static_cast<int>(page->elementSize / 16) - 1;
  if (page->usedCount > 0) {
    cachedPages_[k] = page;
  } else if (cachedPages_[k] == page) {
    cachedPages_[k] = nullptr;
  }
}

uint32_t HeapBlockManager::TakeBlocks(size_t size, void** out, size_t* blockBytes, uint32_t want, uint32_t owner) {
  // Taken as internal blocks, so bytes in use and the peak do not see them;
  // the allocation count is given back below.
  // Only the first block may make the heap release pages, search its spans
  // or grow; the others are cut from what the free lists hold.
  uint32_t taken = 0;
  const size_t s = ehd::NormalSize(size);
  ++internalDepth_;
  while (taken < want) {
    void* block = nullptr;
    if (taken == 0) {
      block = AllocateUnpoisoned(16, size, kAllocFlagNoSmallPage);
    } else if (uintptr_t h = FitSearch(16, s)) {
      UnlinkFree(h);
      block = Place(h, 16, s, kAllocFlagNoSmallPage);
    }
    if (block == nullptr) break;
    const uintptr_t h = ehd::HeaderOfPayload(reinterpret_cast<uintptr_t>(block));
    if (owner != 0 && ehd::kBlockOwners) {
      // Read without the lock by the thread that frees the block.
      __atomic_store_n(&ehd::Word(h, 1), ehd::Word(h, 1) ^ (static_cast<uintptr_t>(owner) << ehd::kOwnerShift),
                       __ATOMIC_RELAXED);
    }
    out[taken] = block;
    blockBytes[taken] = ehd::NextOf(h) - h;
    ++taken;
  }
  --internalDepth_;
  allocationCount_ -= taken;
  return taken;
}

void HeapBlockManager::ReturnCachedBlock(void* pointer) {
  const uintptr_t h = ehd::HeaderOfPayload(reinterpret_cast<uintptr_t>(pointer));
  ehd::Word(h, 0) = ehd::NextOf(h);
  ehd::Word(h, 1) = ehd::PrevOf(h);
  MergeAndFile(h);
}

size_t HeapBlockManager::UnlockedBlockBytes(const void* pointer, size_t* usable, uint32_t* owner) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
  if (p == 0 || (p & 15) != 0) return 0;
  const uintptr_t before = __atomic_load_n(reinterpret_cast<const uintptr_t*>(p) - 1, __ATOMIC_RELAXED);
  const uintptr_t h = (before & 1) ? p - (before & ~static_cast<uintptr_t>(1)) : p - ehd::kHeaderBytes;
  const uintptr_t word0 = __atomic_load_n(reinterpret_cast<const uintptr_t*>(h), __ATOMIC_RELAXED);
  if ((word0 & ehd::kFlagMask) != ehd::kFlagInUse) return 0;
  const uintptr_t end = word0 & ~ehd::kFlagMask;
  if (end <= p) return 0;
  *usable = end - p;
  if (owner != nullptr) {
    const uintptr_t word1 = __atomic_load_n(reinterpret_cast<const uintptr_t*>(h) + 1, __ATOMIC_RELAXED);
    *owner = ehd::OwnerOfWord(word1);
  }
  return end - h;
}

void HeapBlockManager::FoldCacheCounts(uint32_t allocations, uint32_t smallAllocations, int64_t bytes,
                                       int64_t peakBytes) {
  allocationCount_ += allocations;
  smallPageAllocationCount_ += smallAllocations;
  const int64_t peak = bytesInUse_ + peakBytes;
  if (peak > 0 && static_cast<uint64_t>(peak) > peakBytesInUse_) peakBytesInUse_ = static_cast<uint64_t>(peak);
  bytesInUse_ += bytes;
}

void HeapBlockManager::CountReturnedFrees(uint32_t n) {
  while (n > 0) {
    if (n < releaseCountdown_) {
      releaseCountdown_ -= n;
      return;
    }
    n -= releaseCountdown_;
    releaseCountdown_ = kSmallPageReleaseInterval;
    ReleasePass(false);
  }
}

void HeapBlockManager::ReleaseEmptySmallPages() {
  for (int k = 0; k < kSmallClassCount; ++k) {
    SmallPage* page = pageLists_[k];
    while (page != nullptr) {
      SmallPage* next = page->next;
      if (page->usedCount == 0) {
        *page->prevLink = next;
        if (next != nullptr) next->prevLink = page->prevLink;
        uintptr_t address = reinterpret_cast<uintptr_t>(page);
        SetOwner(page, 0);
        BitmapSet(address, false);
        ++internalDepth_;
        FreeOrdinary(ehd::HeaderOfPayload(address));
        --internalDepth_;
      }
      page = next;
    }
    SmallPage* cached = pageLists_[k];
    while (cached != nullptr && cached->freeHead == nullptr) cached = cached->next;
    cachedPages_[k] = cached;
  }
}

void HeapBlockManager::Shutdown() {
  if (regionCount_ == 0) return;
  ReturnRemoteFrees(true);
  ReleaseEmptySmallPages();
  if (bitmap_ != nullptr) {
    ++internalDepth_;
    FreeOrdinary(ehd::HeaderOfPayload(reinterpret_cast<uintptr_t>(bitmap_)));
    --internalDepth_;
    bitmap_ = nullptr;
    bitmapBytes_ = 0;
  }
  for (int i = 0; i < retiredBitmapCount_; ++i) {
    ++internalDepth_;
    FreeOrdinary(ehd::HeaderOfPayload(reinterpret_cast<uintptr_t>(retiredBitmaps_[i])));
    --internalDepth_;
  }
  retiredBitmapCount_ = 0;
  owners_ = nullptr;
  PublishBitmap();
}

// --- regions ----------------------------------------------------------------

void HeapBlockManager::SetUpRegion(uintptr_t previousEnd, uintptr_t start, uintptr_t end, uintptr_t nextStart) {
  // Bands depend on the span of all regions.
  lowest_ = regions_[0].start;
  bands_.SetWidth((top_ - lowest_) / kBandCount, kBandCount);
  RefileAllFree();

  const bool intoPrevious = previousEnd != 0 && previousEnd == start;
  const bool intoNext = nextStart != 0 && nextStart == end;
  uintptr_t b = intoPrevious ? start - ehd::kSentinelBytes : start;
  uintptr_t e = intoNext ? end : end - ehd::kSentinelBytes;
  if (e < b + ehd::kMinFreeBlockBytes) return;  // too small to hold a block
  uintptr_t before = intoPrevious ? ehd::PrevOf(b) : ehd::kNoBlock;
  const bool virtualMemory = UsesVirtualMemory();
  if (virtualMemory) {
    const uintptr_t page = ehd::PageSize();
    uintptr_t headerFrom = ehd::AlignDown(b, page) > start ? ehd::AlignDown(b, page) : start;
    uintptr_t headerTo = ehd::AlignUp(b + ehd::kSpanHeaderBytes, page);
    if (headerFrom < headerTo && !CommitPages(headerFrom, headerTo)) return;
    if (!intoNext) {
      uintptr_t tailFrom = ehd::AlignDown(e, page);
      if (tailFrom < headerTo) tailFrom = headerTo;
      if (tailFrom < end && !CommitPages(tailFrom, end)) {
        DecommitPages(headerFrom, headerTo);
        return;
      }
    }
  }
  if (!intoNext) {
    ehd::Word(e, 0) = top_ | ehd::kFlagSentinel;
    ehd::Word(e, 1) = b;
    ehd::Word(e, 2) = 0;
    ehd::Word(e, 3) = 0;
  } else {
    ehd::SetPrev(e, b);
  }
  if (virtualMemory && ehd::SpanPagesStart(b) < ehd::SpanPagesEnd(e)) {
    // The rest of the region stays reserved: it is one decommitted span,
    // merged with neighbouring spans; free neighbours give their pages to it.
    ehd::Word(b, 0) = e | ehd::kFlagSpan;
    ehd::Word(b, 1) = before;
    LinkSpan(b);
    uintptr_t s = b;
    if (before < top_ && (ehd::Word(before, 0) & ehd::kFlagSpan) != 0) {
      UnlinkSpan(b);
      ehd::Word(before, 0) = e | ehd::kFlagSpan;
      ehd::SetPrev(e, before);
      DecommitBetween(ehd::SpanPagesStart(before), ehd::SpanPagesEnd(e), ehd::SpanPagesStart(before),
                      ehd::SpanPagesEnd(b), ehd::SpanPagesStart(b), ehd::SpanPagesEnd(e));
      s = before;
    }
    uintptr_t n = ehd::NextOf(s);
    if ((ehd::Word(n, 0) & ehd::kFlagSpan) != 0) {
      uintptr_t n2 = ehd::NextOf(n);
      UnlinkSpan(n);
      ehd::Word(s, 0) = n2 | ehd::kFlagSpan;
      ehd::SetPrev(n2, s);
      DecommitBetween(ehd::SpanPagesStart(s), ehd::SpanPagesEnd(n2), ehd::SpanPagesStart(s), ehd::SpanPagesEnd(n),
                      ehd::SpanPagesStart(n), ehd::SpanPagesEnd(n2));
      n = n2;
    }
    if (ehd::IsFree(n)) {
      UnlinkFree(n);
      ReleasePages(n);
    }
    uintptr_t pv = ehd::PrevOf(s);
    if (pv < top_ && ehd::IsFree(pv)) {
      UnlinkFree(pv);
      ReleasePages(pv);
    }
  } else {
    ehd::Word(b, 0) = e;
    ehd::Word(b, 1) = before;
    MergeAndFile(b);
  }
  if (flags_ & kHeapFlagSmallPages) ResizeBitmap();
}

// ---------------------------------------------------------------------------
// EngineHeap

EngineHeap::EngineHeap(size_t initialSize, void* regionMemory, uint32_t flags, uint32_t reserved, uint8_t mode)
    : HeapRegionSet(flags | kHeapFlagEngineHeap, this),
      blocks_(flags | kHeapFlagEngineHeap | kHeapFlagInner, this, mode),
      self_(this) {
  (void)reserved;
  blocks_.ObtainInitialRegions(initialSize, regionMemory);
  if ((flags & kHeapFlagInner) == 0) {
    HeapRegistry* registry = GetHeapRegistry();
    listed_ = registry != nullptr && registry->AddHeap(this);
    if (registry != nullptr && !listed_) {
      // The heap list is full: the heap is refused and serves no request.
      blocks_.Shutdown();
      blocks_.Disable();
    }
  }
}

EngineHeap::~EngineHeap() {
  HeapThreadCache::DetachHeap(this);
  blocks_.Shutdown();
  if (listed_) {
    HeapRegistry* registry = GetHeapRegistry();
    if (registry != nullptr) registry->RemoveHeap(this);
    listed_ = false;
  }
}

uint32_t EngineHeap::AllocationCount() {
  Lock();
  uint32_t n = blocks_.AllocationCount();
  Unlock();
  return n;
}

uint32_t EngineHeap::SmallPageAllocationCount() {
  Lock();
  uint32_t n = blocks_.SmallPageAllocationCount();
  Unlock();
  return n;
}

void EngineHeap::Free(void* pointer) {
  Lock();
  blocks_.FreeBlock(pointer);
  Unlock();
}

size_t EngineHeap::TotalBytes() {
  Lock();
  size_t n = blocks_.TotalBytes();
  Unlock();
  return n;
}

bool EngineHeap::ContainsAddress(const void* address) {
  Lock();
  bool in = blocks_.Contains(address);
  Unlock();
  return in;
}
