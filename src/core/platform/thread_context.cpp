#include "src/core/platform/thread_context.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>

namespace {

thread_local ThreadContext tlsContext;

std::atomic<uint32_t> gThreadSerialCounter{0};

// The reader-slot pool: one bit per slot, set while a thread holds it.
constexpr int kReaderSlotWords = kReaderSlotCount / 32;
std::atomic<uint32_t> gReaderSlotBits[kReaderSlotWords] = {};

}  // namespace

// One record per thread, allocated with the C runtime on the thread's first
// exit callback: 32 pairs inline, then a growable array.
struct FiberExitList {
  struct Entry {
    ThreadExitCallback function;
    void* argument;
  };
  static constexpr int kInline = 32;

  Entry inlineEntries[kInline];
  // Growable part, used once the inline entries are full.
  Entry* inlineStorage;  // points at inlineEntries
  int32_t capacity;
  int32_t count;
  Entry* items;

  int32_t Total() const { return count; }
  Entry& At(int32_t i) { return i < kInline ? inlineEntries[i] : items[i - kInline]; }
};

namespace {

void RunFiberExitList(void* value) {
  FiberExitList* list = static_cast<FiberExitList*>(value);
  if (list == nullptr) return;
  // A callback may add further callbacks; they run in turn.
  for (int32_t i = 0; i < list->Total(); ++i) {
    FiberExitList::Entry entry = list->At(i);
    entry.function(entry.argument);
  }
  std::free(list->items);
  std::free(list);
}

pthread_key_t FiberExitKey() {
  struct KeyHolder {
    pthread_key_t key;
    KeyHolder() {
      if (pthread_key_create(&key, &RunFiberExitList) != 0) std::abort();
    }
  };
  static KeyHolder holder;
  return holder.key;
}

void ReleaseReaderSlot(void* argument) {
  const int32_t slot = static_cast<int32_t>(reinterpret_cast<intptr_t>(argument));
  gReaderSlotBits[slot / 32].fetch_and(~(1u << (slot % 32)), std::memory_order_release);
  ThreadContext& context = tlsContext;
  if (context.readerSlot == slot) context.readerSlot = -1;
}

int32_t ClaimReaderSlot() {
  for (int w = 0; w < kReaderSlotWords; ++w) {
    uint32_t bits = gReaderSlotBits[w].load(std::memory_order_relaxed);
    while (bits != 0xFFFFFFFFu) {
      const int bit = __builtin_ctz(~bits);
      if (gReaderSlotBits[w].compare_exchange_weak(bits, bits | (1u << bit), std::memory_order_acquire,
                                                   std::memory_order_relaxed)) {
        return w * 32 + bit;
      }
    }
  }
  return -1;
}

}  // namespace

bool AddThreadExitCallback(ThreadExitCallback function, void* argument) {
  const pthread_key_t key = FiberExitKey();
  FiberExitList* list = static_cast<FiberExitList*>(pthread_getspecific(key));
  if (list == nullptr) {
    list = static_cast<FiberExitList*>(std::calloc(1, sizeof(FiberExitList)));
    if (list == nullptr) return false;
    list->inlineStorage = list->inlineEntries;
    if (pthread_setspecific(key, list) != 0) {
      std::free(list);
      return false;
    }
  }
  if (list->count >= FiberExitList::kInline) {
    const int32_t overflow = list->count - FiberExitList::kInline;
    if (overflow >= list->capacity) {
      const int32_t capacity = list->capacity == 0 ? 16 : list->capacity * 2;
      void* grown = std::realloc(list->items, sizeof(FiberExitList::Entry) * static_cast<size_t>(capacity));
      if (grown == nullptr) return false;
      list->items = static_cast<FiberExitList::Entry*>(grown);
      list->capacity = capacity;
    }
  }
  list->At(list->count) = {function, argument};
  ++list->count;
  return true;
}

ThreadContext& ThreadContext::Current() { return tlsContext; }

int32_t ThreadContext::CurrentIndex() { return tlsContext.registrySlot; }

int32_t GetThreadSerial() {
  ThreadContext& context = tlsContext;
  if (context.threadSerial == -1) {
    int32_t serial;
    do {
      serial = static_cast<int32_t>(gThreadSerialCounter.fetch_add(1, std::memory_order_relaxed) + 1u);
    } while (serial == 0 || serial == -1);
    context.threadSerial = serial;
  }
  return context.threadSerial;
}

int32_t ThreadContext::ReaderSlot() {
  ThreadContext& context = tlsContext;
  if (context.readerSlot >= 0) return context.readerSlot;
  if (context.readerSlot == kNoReaderSlot) return -1;
  const int32_t slot = ClaimReaderSlot();
  if (slot < 0) {
    context.readerSlot = kNoReaderSlot;
    return -1;
  }
  if (!AddThreadExitCallback(&ReleaseReaderSlot, reinterpret_cast<void*>(static_cast<intptr_t>(slot)))) {
    // Without the exit callback the slot would never come back: give it up
    // now and work without one.
    gReaderSlotBits[slot / 32].fetch_and(~(1u << (slot % 32)), std::memory_order_release);
    context.readerSlot = kNoReaderSlot;
    return -1;
  }
  context.readerSlot = slot;
  return slot;
}
