// Fuzzes the override records' bind checks and, when an image binds, the
// override index and its lookups. The input is the image as the resource
// loader leaves it in the arena: every pointer slot an arena offset.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "galaxy/sectors/system_overrides.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || size > (1u << 16)) return 0;
  uint8_t* image = static_cast<uint8_t*>(arena->Allocate(size == 0 ? 1 : size, 16));
  if (image == nullptr) return 0;
  if (size > 0) std::memcpy(image, data, size);
  const SystemOverrides* root = SystemOverrides::Bind(image, size, nullptr);
  if (root != nullptr) {
    SystemOverrideIndex index;
    if (index.Add(*root) && root->count > 0) {
      const OverrideCellEntry& cell = root->cells.Get()[0];
      index.HasOverridesInCell(SystemAddress(cell.cell));
      if (cell.count > 0) index.GetOverride(SystemAddress(cell.records.Get()[0].address));
      index.GetOverride(SystemAddress(cell.cell));
    }
  }
  arena->Free(image);
  return 0;
}
