// Fuzzes the checks on the faction package's records: the first byte picks
// the kind ("Faction", "FactionRelationships", "Permit"); the rest is laid
// into a block of the resource arena, where every aligned word below the
// block's size is taken for a slot and rebased as a loader's relocation
// would. A record the checks pass is read into the registries.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/arena_copy_input.h"
#include "game/factions/faction_package.h"
#include "game/factions/faction_registry.h"
#include "game/factions/permit_registry_component.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

struct FuzzBlock {
  uint32_t start;
  uint32_t size;
};

ArenaBlockSpan FuzzBlockOf(const void* context, uint32_t offset) {
  const auto* block = static_cast<const FuzzBlock*>(context);
  if (offset < block->start || offset - block->start >= block->size) return {};
  return {block->start, block->size};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  oSymbolTable::Acquire();
  RegisterFactionKinds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const uint8_t kind = data[0] % 3;
  ++data;
  --size;
  arena_copy_input::ArenaCopy copy(data, size);
  if (!copy.Ok()) return 0;
  const uint32_t base = copy.Base();
  auto word = [&](size_t at) { return copy.Word(at); };
  auto rebase = [&](size_t at) { copy.Rebase(at); };
  rebase(0);
  if (kind == 0) rebase(4);
  if (kind == 1) {
    for (size_t list : {size_t{0}, size_t{8}}) {
      const uint64_t first = word(list);
      const uint32_t count = word(list + 4);
      if (list != 0) rebase(list);
      for (uint64_t i = 0; i < uint64_t{count} * 2 && first + 4 * i + 4 <= size; ++i) {
        rebase(static_cast<size_t>(first + 4 * i));
      }
    }
  }
  const FuzzBlock span{base, static_cast<uint32_t>(size)};
  const ArenaItemChecker checker(&FuzzBlockOf, &span);
  if (kind == 2) {
    PermitRegistryComponent permits(nullptr, nullptr);
    permits.OnResource("fuzz", base, PermitKindType(), checker);
  } else {
    FactionRegistry registry;
    registry.OnResource("fuzz", base, kind == 0 ? FactionKindType() : FactionRelationshipsKindType(), checker);
    registry.ApplyRelationships();
  }
  return 0;
}
