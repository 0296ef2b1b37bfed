// Fuzzes the star texture generator's record reader: any block with its
// relocations (relocated_block_input.h), the record at the block's start;
// a record that reads is then turned into its particle simulations, which
// must hold the counts the reader allowed.
#include <cstddef>
#include <cstdint>

#include "galaxy/bodyrender/star_texgen_data.h"
#include "relocated_block_input.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResourceArena* arena = ResourceArena::Get();
  relocated_block_input::Block block;
  if (arena == nullptr || !relocated_block_input::Lay(data, size, &block)) return 0;
  const ArenaItemChecker checker(&relocated_block_input::OneBlock, &block.span);
  star_texgen::Config config;
  oStringA reason;
  if (star_texgen::ReadRecord(block.span.start, checker, &config, &reason)) {
    for (const star_texgen::ParticleSetEntry& set : config.sets) {
      if (set.settings.count > star_texgen::kMaxParticlesPerSet) __builtin_trap();
      (void)set.name.Length();
    }
  } else if (reason.Length() == 0) {
    __builtin_trap();
  }
  arena->Free(block.bytes);
  return 0;
}
