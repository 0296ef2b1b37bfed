// Fuzzes the checks on "TrackPool" blocks: the input is laid into a block of
// the resource arena, each word with its top bit set becoming the block's
// offset plus its low 31 bits. A pool that passes is built, requested by
// name and by each of its levels, and stepped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/audio/track_pool_manager.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(8);
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(TrackPoolRecord) || size > 65536) return 0;
  ResourceArena* arena = ResourceArena::Get();
  auto* block = static_cast<uint8_t*>(arena->Allocate(size, 16));
  if (block == nullptr) return 0;
  std::memcpy(block, data, size);
  const uint32_t base = arena->OffsetOf(block);
  for (size_t at = 0; at + 4 <= size; at += 4) {
    uint32_t w;
    std::memcpy(&w, block + at, 4);
    if ((w & 0x80000000u) != 0) {
      w = base + (w & 0x7FFFFFFFu);
      std::memcpy(block + at, &w, 4);
    }
  }
  {
    TrackPoolManager manager(nullptr, nullptr);
    std::string reason;
    if (manager.AddPool(base, base, static_cast<uint32_t>(size), &reason)) {
      manager.BuildPools();
      for (const auto& [name, pool] : manager.Pools()) {
        const oSymbol chosen = name;
        const std::vector<uint32_t> levels = pool.hostileLevels;
        manager.RequestPoolGroup(chosen);
        for (uint32_t level : levels) manager.RequestPoolGroupByLevel(level);
        break;
      }
      manager.Update(0.1f);
    }
  }
  arena->Free(block);
  return 0;
}
