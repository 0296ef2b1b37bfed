// Fuzzes the name generator data: the rest of the input after the first
// byte is the record at the start of one arena block. A word is taken as a
// slot and rebased, as the loader's relocation would leave it, when its
// value is a multiple of 4 from 8 up inside the block, unless its bit in
// the first byte's pattern (word i takes bit i mod 8) says otherwise; a
// set bit also makes a slot of any other value inside the block.
// Whatever the bytes, the check never reads outside the block, and from
// data it passes every key of every group makes a name (or none) whose
// words and format all lie inside the block, for any draw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/objects/random_service.h"
#include "fuzz/arena_copy_input.h"
#include "game/ai_groups/npc_name_data.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const uint8_t pattern = data[0];
  const size_t bytes = size - 1;
  arena_copy_input::ArenaCopy copy(data + 1, bytes);
  if (!copy.Ok() || bytes == 0) return 0;
  for (size_t at = 0; at + 4 <= bytes; at += 4) {
    const uint32_t word = copy.Word(at);
    const bool natural = word >= 8 && word % 4 == 0;
    const bool flipped = (pattern >> ((at / 4) % 8) & 1) != 0;
    if (word != 0 && word < bytes && natural != flipped) copy.Rebase(at);
  }
  const ResourceBlock block{copy.Bytes(), bytes};
  if (CheckNpcNameData(copy.Bytes(), block) != nullptr) return 0;
  const auto* d = reinterpret_cast<const NpcNameData*>(copy.Bytes());
  RandomService random(pattern);
  for (uint32_t g = 0; g < d->groupCount; ++g) {
    for (int draw = 0; draw < 4; ++draw) {
      oStringA name;
      if (GenerateNpcName(*d, d->groups.Get()[g].key.Get(), random, &name) && name.Length() > 8 * 1024 * 5) {
        std::abort();
      }
    }
  }
  return 0;
}
