#include "src/core/platform/virtual_memory.h"

#include <sys/mman.h>
#include <unistd.h>

size_t SystemPageSize() {
  static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return pageSize;
}

void* VirtualReserve(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool VirtualCommit(void* address, size_t bytes) { return mprotect(address, bytes, PROT_READ | PROT_WRITE) == 0; }

bool VirtualDecommit(void* address, size_t bytes) {
  // Drop the pages first so that the memory goes back to the system, then
  // take the access away so that a stray touch faults.
  if (madvise(address, bytes, MADV_DONTNEED) != 0) return false;
  return mprotect(address, bytes, PROT_NONE) == 0;
}

bool VirtualRelease(void* address, size_t bytes) { return munmap(address, bytes) == 0; }
