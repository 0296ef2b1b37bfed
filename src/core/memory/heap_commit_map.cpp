/*
 * Keeps one bit per page of an address range, set while the page is marked committed, and answers
 * queries about runs of pages. Bit 0 stands for the page at the range's start, and calloc makes
 * every page start out uncommitted. Mark changes bits with atomic operations, and both queries
 * scan up to 64 pages a step.
 */
#include "src/core/memory/heap_commit_map.h"

#include <bit>
#include <cstdlib>
#include <new>

HeapCommitMap* HeapCommitMap::Create(uintptr_t start, uintptr_t end, size_t pageBytes) {
  if (end <= start || pageBytes == 0 || !std::has_single_bit(pageBytes)) return nullptr;
  const unsigned shift = static_cast<unsigned>(std::countr_zero(pageBytes));
  const size_t pages = ((end - start) + pageBytes - 1) >> shift;
  const size_t wordCount = (pages + 63) / 64;
  auto* words = static_cast<uint64_t*>(std::calloc(wordCount, sizeof(uint64_t)));
  if (words == nullptr) return nullptr;
  void* memory = std::malloc(sizeof(HeapCommitMap));
  if (memory == nullptr) {
    std::free(words);
    return nullptr;
  }
  return new (memory) HeapCommitMap(start, end, shift, words);
}

void HeapCommitMap::Destroy(HeapCommitMap* map) {
  if (map == nullptr) return;
  std::free(map->words_);
  map->~HeapCommitMap();
  std::free(map);
}

void HeapCommitMap::Mark(uintptr_t start, uintptr_t end, bool committed) {
  if (start < start_) start = start_;
  if (end > end_) end = end_;
  if (end <= start) return;
  const uintptr_t pageMask = (uintptr_t{1} << shift_) - 1;
  // Only whole pages: a part page is neither committed nor decommitted.
  const uintptr_t firstPage = ((start - start_) + pageMask) >> shift_;
  // Rounds down while firstPage rounds up: with 4096-byte pages, offsets 100 to 12288 mark pages 1
  // and 2.
  const uintptr_t endPage = (end - start_) >> shift_;
  for (uintptr_t page = firstPage; page < endPage;) {
    const size_t index = page >> 6;
    const unsigned bit = static_cast<unsigned>(page & 63);
    const uintptr_t count = endPage - page < 64 - bit ? endPage - page : 64 - bit;
    // A full word needs its own case, since shifting a 64-bit value by 64 is undefined.
    const uint64_t bits = (count == 64 ? ~uint64_t{0} : ((uint64_t{1} << count) - 1)) << bit;
    std::atomic_ref<uint64_t> word(words_[index]);
    if (committed) {
      word.fetch_or(bits, std::memory_order_relaxed);
    } else {
      word.fetch_and(~bits, std::memory_order_relaxed);
    }
    page += count;
  }
}

// Both page numbers are inclusive and are not checked against the map's size; an empty range
// yields true.
bool HeapCommitMap::AllCommitted(uintptr_t firstPage, uintptr_t lastPage) const {
  for (uintptr_t page = firstPage; page <= lastPage;) {
    const unsigned bit = static_cast<unsigned>(page & 63);
    const uintptr_t count = lastPage - page + 1 < 64 - bit ? lastPage - page + 1 : 64 - bit;
    const uint64_t bits = (count == 64 ? ~uint64_t{0} : ((uint64_t{1} << count) - 1)) << bit;
    if ((Word(page >> 6) & bits) != bits) return false;
    page += count;
  }
  return true;
}

uintptr_t HeapCommitMap::CommittedEnd(uintptr_t address, uintptr_t limit) const {
  if (limit > end_) limit = end_;
  if (address < start_ || address >= limit) return address;
  uintptr_t page = (address - start_) >> shift_;
  const uintptr_t lastPage = (limit - 1 - start_) >> shift_;
  for (;;) {
    // Ones where pages are not committed, from this page on.
    const uint64_t gaps = ~Word(page >> 6) >> (page & 63);
    // The shift brings in zeros from the top, so zero means the rest of this word is committed.
    if (gaps != 0) {
      page += static_cast<uintptr_t>(std::countr_zero(gaps));
      break;
    }
    page = (page | 63) + 1;
    if (page > lastPage) break;
  }
  // The gap may lie past the last page asked about, so the limit caps the result.
  if (page > lastPage) return limit;
  const uintptr_t runEnd = start_ + (page << shift_);
  // If address's own page is uncommitted, runEnd is that page's start, and returning address
  // reports an empty run.
  return runEnd < address ? address : runEnd;
}
