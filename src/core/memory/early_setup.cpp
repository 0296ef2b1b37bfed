#include "src/core/memory/early_setup.h"

#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/memory/static_allocators.h"

namespace {
constexpr size_t kDefaultHeapReserve = 0x40000000;  // 1 GiB of address space
constexpr uint32_t kDefaultHeapFlags = kHeapFlagVirtualMemory;
}  // namespace

void FrameworkEarlySetUp() {
  PlatformStartUp();
  CreateDefaultHeap(kDefaultHeapReserve, nullptr, kDefaultHeapFlags, 0);
}

void FrameworkFinalShutDown() {
  ClearStaticAllocators();
  PlatformShutDown();
}
