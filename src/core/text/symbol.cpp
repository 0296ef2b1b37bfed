/*
 * Stores each name once in a chained hash table and hands out 16-bit handles to it. The bucket
 * array and the entries all live in the table's own HandleHeap, and chains are linked by handle,
 * with 0 as the end. Intern, Find and the removal step of Release walk or change chains under the
 * table lock, while reference counts change by compare-and-swap. A count that reaches 0 is never
 * raised again; the thread that brought it there unlinks and frees the entry. oSymbol forwards to
 * the global table, which must have been acquired before non-empty names can be interned.
 */
#include "src/core/text/symbol.h"

#include <strings.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "src/core/memory/handle_heap.h"
#include "src/core/text/string.h"

// Entry: {reference count (i32), next handle in the chain (u16), text with
// its NUL}; text length + 7 bytes.
struct oSymbolTable::Entry {
  // Atomic because AddRef and Release change it without the lock.
  std::atomic<int32_t> refCount;
  // Read and written under the table lock, except when the table is being destroyed.
  uint16_t next;

  char* Text() { return reinterpret_cast<char*>(this) + kTextOffset; }
  const char* Text() const { return reinterpret_cast<const char*>(this) + kTextOffset; }

  // The text begins right behind next, inside what may be the struct's tail padding, so
  // sizeof(Entry) must not be used to locate it.
  static constexpr size_t kTextOffset = 6;
};

// These are plain variables without a lock. The heap size is read when Acquire creates a table, so
// setting it later does not affect a table that already exists.
oSymbolTable* oSymbolTable::global_ = nullptr;
int32_t oSymbolTable::globalUses_ = 0;
size_t oSymbolTable::globalHeapInitialSize_ = oSymbolTable::kDefaultGlobalHeapSize;

namespace {

// Intern failures go to the standard error stream until the process log
// takes them.
void ReportInternFailure(const char* text) {
  // At most 64 bytes of the name are printed, which keeps the line short for very long names.
  std::fprintf(stderr, "oSymbolTable: no room to intern \"%.64s\": symbol heap exhausted\n", text);
}

// A name interned with no table to hold it: the global table was never
// acquired, or could not be made.
void ReportNoTable(const char* text) {
  std::fprintf(stderr, "oSymbolTable: cannot intern \"%.64s\": no symbol table\n", text);
}

}  // namespace

oSymbolTable::oSymbolTable(size_t heapInitialSize, uint32_t requestedBuckets, uint8_t caseSensitive)
    : bucketCount_(requestedBuckets > kMinBucketCount ? requestedBuckets : kMinBucketCount),
      caseSensitive_(caseSensitive) {
  static_assert(offsetof(Entry, next) == 4 && sizeof(uint16_t) == 2, "entry text follows the next handle");
  heap_ = new (std::nothrow) HandleHeap(heapInitialSize, 16, nullptr, 0, nullptr);
  // On any early return buckets_ stays null, which is what IsReady tests; the destructor still
  // deletes whatever heap was made.
  if (heap_ == nullptr) return;
  if (!heap_->IsReady()) return;
  HandleHeapDescriptor* descriptor = heap_->Alloc(size_t{bucketCount_} * sizeof(uint16_t), 0);
  if (descriptor == nullptr) return;
  bucketHandle_ = heap_->HandleOf(descriptor);
  buckets_ = static_cast<uint16_t*>(heap_->BlockAddress(bucketHandle_));
  // Zero marks an empty chain, so the array has to be cleared before first use. 1024 buckets take
  // 2048 bytes.
  std::memset(buckets_, 0, size_t{bucketCount_} * sizeof(uint16_t));
}

// Frees every entry whatever its count, permanent ones included, so text pointers from GetText die
// with the table. The heap goes last because the entries and the bucket array are stored in it.
oSymbolTable::~oSymbolTable() {
  if (buckets_ != nullptr) {
    for (uint32_t i = 0; i < bucketCount_; ++i) {
      uint16_t handle = buckets_[i];
      while (handle != 0) {
        Entry* entry = EntryOf(handle);
        // Must be read before the entry is destroyed and its block freed.
        const uint16_t next = entry->next;
        entry->~Entry();
        heap_->Free(heap_->Descriptor(handle));
        handle = next;
      }
      buckets_[i] = 0;
    }
    heap_->Free(heap_->Descriptor(bucketHandle_));
    buckets_ = nullptr;
  }
  delete heap_;
  heap_ = nullptr;
}

uint32_t oSymbolTable::Hash(const char* text) const {
  return caseSensitive_ != 0 ? HashString(text) : HashStringNoCase(text);
}

oSymbolTable::Entry* oSymbolTable::EntryOf(uint16_t handle) const {
  return static_cast<Entry*>(heap_->BlockAddress(handle));
}

bool oSymbolTable::Matches(const Entry* entry, const char* text) const {
  return caseSensitive_ != 0 ? std::strcmp(entry->Text(), text) == 0 : strcasecmp(entry->Text(), text) == 0;
}

// The hash must be this table's own Hash(text): Release recomputes it from the stored text to find
// the bucket, and an entry filed under another value would not be found there for removal.
uint16_t oSymbolTable::Intern(const char* text, uint32_t hash, bool permanent) {
  if (text == nullptr || text[0] == '\0') return 0;
  if (buckets_ == nullptr) {
    ReportNoTable(text);
    return kInvalidSymbol;
  }
  Lock();
  // link points at the slot that holds the current handle, either the bucket or the previous
  // entry's next. After an unsuccessful walk it is the chain's final zero slot, where the new
  // entry is attached.
  uint16_t* link = &buckets_[hash % bucketCount_];
  for (uint16_t handle = *link; handle != 0; handle = *link) {
    Entry* entry = EntryOf(handle);
    if (Matches(entry, text)) {
      int32_t count = entry->refCount.load(std::memory_order_relaxed);
      // A failed exchange reloads count, so the loop retries with the current value and notices if
      // the entry has meanwhile become permanent or dropped to 0.
      while (count != 0) {
        if (count == kPermanent) {
          Unlock();
          return handle;
        }
        if (entry->refCount.compare_exchange_weak(count, permanent ? kPermanent : count + 1, std::memory_order_acq_rel,
                                                  std::memory_order_relaxed)) {
          Unlock();
          return handle;
        }
      }
      // Count 0: its last releaser is waiting for the lock to remove it.
    }
    link = &entry->next;
  }

  const size_t length = std::strlen(text);
  // Room for the header, the text and its NUL: "Door" takes 4 + 6 + 1 = 11 bytes. Lengths whose
  // total exceeds 32 bits are refused before Alloc.
  HandleHeapDescriptor* descriptor =
      length + Entry::kTextOffset + 1 <= UINT32_MAX ? heap_->Alloc(length + Entry::kTextOffset + 1, 0) : nullptr;
  const uint16_t handle = heap_->HandleOf(descriptor);
  // Handles 0 and 0xFFFF already mean the empty name and a failed intern, so a block that received
  // either is given back.
  if (descriptor == nullptr || handle == 0 || handle == kInvalidSymbol) {
    if (descriptor != nullptr) heap_->Free(descriptor);
    // The lock is released before the message is written, so other threads don't wait on the
    // output.
    Unlock();
    ReportInternFailure(text);
    return kInvalidSymbol;
  }
  Entry* entry = ::new (heap_->BlockAddress(handle)) Entry{{permanent ? kPermanent : 1}, 0};
  // Copied after the entry is constructed, as its first bytes may share the struct's padding. The
  // handle is linked only once the entry is complete.
  std::memcpy(entry->Text(), text, length + 1);
  *link = handle;
  Unlock();
  return handle;
}

uint16_t oSymbolTable::Find(const char* text, uint32_t hash) {
  if (text == nullptr || text[0] == '\0' || buckets_ == nullptr) return 0;
  Lock();
  uint16_t found = 0;
  for (uint16_t handle = buckets_[hash % bucketCount_]; handle != 0;) {
    const Entry* entry = EntryOf(handle);
    if (Matches(entry, text)) {
      found = handle;
      break;
    }
    handle = entry->next;
  }
  Unlock();
  return found;
}

void oSymbolTable::AddRef(uint16_t handle, bool permanent) {
  if (!IsEntryHandle(handle)) return;
  Entry* entry = EntryOf(handle);
  int32_t count = entry->refCount.load(std::memory_order_relaxed);
  // A permanent entry needs no counting, and one at 0 is already being removed and can't be
  // revived. Making an entry permanent replaces its count with -1, so later releases by earlier
  // holders change nothing.
  while (count != kPermanent && count != 0) {
    if (entry->refCount.compare_exchange_weak(count, permanent ? kPermanent : count + 1, std::memory_order_acq_rel,
                                              std::memory_order_relaxed)) {
      return;
    }
  }
}

void oSymbolTable::Release(uint16_t handle) {
  if (!IsEntryHandle(handle)) return;
  Entry* entry = EntryOf(handle);
  int32_t count = entry->refCount.load(std::memory_order_relaxed);
  for (;;) {
    if (count == kPermanent || count == 0) return;
    if (entry->refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      break;
    }
  }
  // count still holds the value before the decrement, so 1 means this call dropped the last
  // reference and alone must remove the entry.
  if (count != 1) return;

  Lock();
  // The search goes by handle and not by name, because Intern may have added a new entry with the
  // same text between the count reaching 0 and the lock being taken.
  uint16_t* link = &buckets_[Hash(entry->Text()) % bucketCount_];
  while (*link != 0 && *link != handle) link = &EntryOf(*link)->next;
  if (*link == handle) {
    *link = entry->next;
    entry->~Entry();
    heap_->Free(heap_->Descriptor(handle));
  }
  Unlock();
}

const char* oSymbolTable::GetText(uint16_t handle) const {
  if (!IsEntryHandle(handle)) return "";
  return EntryOf(handle)->Text();
}

int32_t oSymbolTable::RefCount(uint16_t handle) const {
  if (!IsEntryHandle(handle)) return 0;
  return EntryOf(handle)->refCount.load(std::memory_order_relaxed);
}

oSymbolTable* oSymbolTable::Acquire() {
  // The use is counted even if creation fails, so a null result still needs its matching
  // ReleaseGlobal. A later Acquire tries again to create the table.
  ++globalUses_;
  if (global_ == nullptr) {
    oSymbolTable* table = new (std::nothrow) oSymbolTable(globalHeapInitialSize_, kGlobalBucketCount, 0);
    if (table != nullptr && !table->IsReady()) {
      delete table;
      table = nullptr;
    }
    global_ = table;
  }
  return global_;
}

void oSymbolTable::ReleaseGlobal() {
  if (globalUses_ <= 0) return;
  if (--globalUses_ == 0) {
    delete global_;
    global_ = nullptr;
  }
}

oSymbol::oSymbol(const oStringA& name, bool permanent) {
  const char* text = name.Text();
  // The empty name keeps handle 0 and needs no table.
  if (text[0] == '\0') return;
  oSymbolTable* table = oSymbolTable::Global();
  if (table == nullptr) {
    ReportNoTable(text);
    handle_ = oSymbolTable::kInvalidSymbol;
    return;
  }
  handle_ = table->Intern(text, table->Hash(text), permanent);
}

void oSymbol::Assign(uint16_t handle) {
  // Without this check, reassigning the same handle could drop its last reference and free the
  // entry before AddRef ran.
  if (handle == handle_) return;
  Release(handle_);
  handle_ = handle;
  AddRef(handle_);
}

const char* oSymbol::Text() const {
  oSymbolTable* table = oSymbolTable::Global();
  return table != nullptr ? table->GetText(handle_) : "";
}

void oSymbol::AddRef(uint16_t handle) {
  if (oSymbolTable* table = oSymbolTable::Global()) table->AddRef(handle, false);
}

void oSymbol::Release(uint16_t handle) {
  // With no global table there is nothing to count, so symbols that outlive it can still be
  // destroyed.
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(handle);
}
