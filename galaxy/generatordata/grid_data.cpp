#include "galaxy/generatordata/grid_data.h"

#include "src/core/memory/allocator.h"

ResourceMemorySize GridData::MemorySize(const void* heapBlock) {
  const size_t block = heapBlock != nullptr ? EngineHeapBlockSize(heapBlock) : 0;
  return {0, kRootSize + static_cast<uint32_t>(block)};
}
