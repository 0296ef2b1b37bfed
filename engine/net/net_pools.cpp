/*
 * Keeps two fixed-size element pools for the whole process and counts what keeps them alive:
 * registered transports and elements handed out. Both counters and both pool pointers are guarded
 * by one mutex, which each entry point takes. Acquiring builds the pools, and whichever call
 * brings both counters to zero, a release or a free, deletes them.
 */
#include "engine/net/net_pools.h"

#include <mutex>

#include "src/core/memory/fixed_allocator.h"

namespace oNet2 {

namespace {

std::mutex& PoolMutex() {
  static std::mutex mutex;
  return mutex;
}

OwnedFixedAllocator* gLetterPool = nullptr;
OwnedFixedAllocator* gQueuedLetterPool = nullptr;
uint32_t gTransports = 0;
uint32_t gLive = 0;

// Under the mutex.
void DestroyPoolsWhenUnused() {
  if (gTransports != 0 || gLive != 0) return;
  delete gLetterPool;
  delete gQueuedLetterPool;
  gLetterPool = nullptr;
  gQueuedLetterPool = nullptr;
}

// Takes the pool pointer by reference so that it is read under the mutex, not when the caller
// evaluates it.
void* AllocFrom(OwnedFixedAllocator*& pool) {
  std::lock_guard<std::mutex> guard(PoolMutex());
  if (pool == nullptr) return nullptr;
  void* element = pool->Alloc();
  if (element != nullptr) ++gLive;
  return element;
}

void FreeTo(OwnedFixedAllocator*& pool, void* element) {
  if (element == nullptr) return;
  std::lock_guard<std::mutex> guard(PoolMutex());
  if (pool != nullptr) pool->Free(element);
  if (gLive > 0) --gLive;
  DestroyPoolsWhenUnused();
}

}  // namespace

void NetPools::AcquireForTransport(uint32_t letterBytes, uint32_t queuedLetterBytes) {
  std::lock_guard<std::mutex> guard(PoolMutex());
  // Element sizes count only when a pool is built; a later transport shares the existing one,
  // whatever sizes it passes.
  if (gLetterPool == nullptr) gLetterPool = new OwnedFixedAllocator(letterBytes);
  if (gQueuedLetterPool == nullptr) gQueuedLetterPool = new OwnedFixedAllocator(queuedLetterBytes);
  ++gTransports;
}

void NetPools::ReleaseForTransport() {
  std::lock_guard<std::mutex> guard(PoolMutex());
  if (gTransports > 0) --gTransports;
  DestroyPoolsWhenUnused();
}

void* NetPools::AllocLetter() { return AllocFrom(gLetterPool); }
void NetPools::FreeLetter(void* element) { FreeTo(gLetterPool, element); }
void* NetPools::AllocQueuedLetter() { return AllocFrom(gQueuedLetterPool); }
void NetPools::FreeQueuedLetter(void* element) { FreeTo(gQueuedLetterPool, element); }

uint32_t NetPools::LiveElements() {
  std::lock_guard<std::mutex> guard(PoolMutex());
  return gLive;
}

bool NetPools::Exist() {
  std::lock_guard<std::mutex> guard(PoolMutex());
  return gLetterPool != nullptr;
}

}  // namespace oNet2
