// GridData: the size report of the cargo hold's grid data resource ("griddata",
// tag "grid"); the resource's content belongs to its consumer. The caller
// resolves the root's slot at offset 24 to the heap block it names (null for
// none). Any thread.
#pragma once

#include <cstdint>

struct ResourceMemorySize {
  uint32_t first;
  uint32_t second;
};

struct GridData {
  static constexpr uint32_t kRootSize = 28;
  // (0, 28 + the allocated size of the heap block, as the engine heap reports it).
  static ResourceMemorySize MemorySize(const void* heapBlock);
};
