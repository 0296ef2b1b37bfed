// Fuzzes the readers of the crime prototype data: the first byte picks the
// record kind (crime, watch, response); the rest is laid out in one arena
// block as the record, with its slots taken as offsets from the block's
// start. Every entry list and text a reader accepts must lie inside the
// record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/arena_copy_input.h"
#include "game/law/crime_prototype_data.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const uint8_t kind = data[0] % 3;
  ++data;
  --size;
  arena_copy_input::ArenaCopy copy(data, size);
  if (!copy.Ok()) return 0;
  uint8_t* block = copy.Bytes();
  auto word = [&](size_t at) { return copy.Word(at); };
  auto rebase = [&](size_t at) { copy.Rebase(at); };
  const uint32_t bytes = static_cast<uint32_t>(size);
  oStringA error;
  if (kind == 0) {
    const uint64_t first = word(8);
    const uint32_t count = word(12);
    rebase(8);
    for (uint64_t i = 0; i < count && first + 12 * i + 4 <= size; ++i) rebase(static_cast<size_t>(first + 12 * i));
    CrimePrototypeView view;
    ReadCrimePrototypeData(block, bytes, &view, &error);
  } else if (kind == 1) {
    rebase(4);
    std::vector<int32_t> kinds;
    if (ReadCrimeWatchPrototypeData(block, bytes, &kinds, &error) && kinds.size() * 4 > size) std::abort();
  } else {
    const uint64_t first = word(4);
    const uint32_t count = word(8);
    rebase(4);
    for (uint64_t i = 0; i < count && first + 12 * i + 12 <= size; ++i) {
      rebase(static_cast<size_t>(first + 12 * i + 8));
    }
    std::vector<CrimeResponseEntry> entries;
    if (ReadCrimeResponsePrototypeData(block, bytes, &entries, &error) && entries.size() * 12 > size) std::abort();
  }
  return 0;
}
