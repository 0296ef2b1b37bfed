// Fuzzes the chatter categories' lines: the input is laid out in one arena
// block as a chatter table {count, records, global gap} with its 28-byte
// category records and their line lists, every slot taken as an offset
// from the block's start, as a loaded resource's slots (which the loader
// keeps inside their block) would be. A category counts as usable only when every line
// key it answers lies inside the arena and ends there; the line a roll
// picks from a usable category is always one of its keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/arena_copy_input.h"
#include "game/ship/cockpit/chatter_component.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(ChatterTableHeader) || size > 8192) return 0;
  arena_copy_input::ArenaCopy copy(data, size);
  if (!copy.Ok()) return 0;
  copy.Rebase(4);
  const uint64_t records = copy.Word(4) - copy.Base();
  const uint32_t count = copy.Word(0);
  // The records the directory's check would pass: inside the block.
  // (Offsets come from wrapped sums: the tests must not wrap themselves.)
  if (records > size || uint64_t{count} * sizeof(ChatterCategoryRecord) > size - records) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t record = static_cast<size_t>(records + i * sizeof(ChatterCategoryRecord));
    copy.Rebase(record + 12);
    const uint64_t lines = copy.Word(record + 12) - copy.Base();
    const uint32_t lineCount = copy.Word(record + 16);
    if (lineCount != 0 && (lines > size || uint64_t{lineCount} * 4 > size - lines)) return 0;
    for (uint64_t l = 0; l < lineCount; ++l) {
      // A loaded table's slots point inside its block (the loader refuses
      // any other), so inputs whose line keys leave the block are skipped.
      if (copy.Word(static_cast<size_t>(lines + 4 * l)) >= size) return 0;
      copy.Rebase(static_cast<size_t>(lines + 4 * l));
    }
  }
  // Line slots may overlap the header: the records the directory's check
  // would pass are those of the header as it now stands.
  const auto* table = reinterpret_cast<const ChatterTableHeader*>(copy.Bytes());
  const uint64_t finalRecords = copy.Word(4) - copy.Base();
  if (table->count != count || finalRecords != records) return 0;
  const ChatterCategoryRecord* categories = table->records.Get();
  const ResourceArena* arena = ResourceArena::Get();
  SeedGlobalRandom(static_cast<int32_t>(size));
  for (uint32_t i = 0; i < count && categories != nullptr; ++i) {
    const ChatterCategoryRecord& category = categories[i];
    if (!ChatterComponent::LinesUsable(category)) continue;
    const int32_t line = RandomIntRange(0, static_cast<int32_t>(category.lineCount) - 1);
    const char* key = ChatterComponent::LineKey(category, static_cast<uint32_t>(line));
    if (key == nullptr || !arena->Contains(key, std::strlen(key) + 1)) std::abort();
    const oStringA text = oStringA::FromFormat("$%s;", key);
    if (static_cast<size_t>(text.Length()) != std::strlen(key) + 2) std::abort();
  }
  return 0;
}
