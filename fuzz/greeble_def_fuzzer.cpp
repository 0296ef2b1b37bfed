// Fuzzes the checks on "GreebleDef" records: the input is laid into a
// block of the resource arena (slots hold offsets from the block's start;
// the model slots of the record and its placements, imports in a loaded
// file, name one fake model when their low bit is set and are null
// otherwise); a definition that passes
// is built into a greeble set and spun.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/modelparts/material_binding_provider.h"
#include "game/kinematics/combined_model.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {
omModel2Model* gModel = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(8);
  oSymbolTable::Acquire();
  gModel = static_cast<omModel2Model*>(ResourceArena::Get()->Allocate(sizeof(omModel2Model), 16));
  std::memset(static_cast<void*>(gModel), 0, sizeof(omModel2Model));
  gModel->sphere[3] = 1.0f;
  gModel->levelCount = 2;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(GreebleDef) || size > 8192) return 0;
  ResourceArena* arena = ResourceArena::Get();
  auto* block = static_cast<uint8_t*>(arena->Allocate(size, 16));
  if (block == nullptr) return 0;
  std::memcpy(block, data, size);
  const uint32_t base = arena->OffsetOf(block);
  const uint32_t model = arena->OffsetOf(gModel);
  // Offsets come from wrapped sums: the test itself must not wrap.
  auto word = [&](size_t at) -> uint32_t* {
    return at <= size - 4 ? reinterpret_cast<uint32_t*>(block + at) : nullptr;
  };
  auto rebase = [&](size_t at) {
    if (uint32_t* w = word(at)) *w = *w == 0 ? 0 : *w + base;
  };
  auto modelSlot = [&](size_t at) {
    // Model slots are imports: the loader binds them to a loaded model or
    // leaves them 0.
    if (uint32_t* w = word(at)) *w = (*w & 1u) != 0 ? model : 0;
  };
  rebase(0);
  modelSlot(4);
  rebase(8);
  rebase(16);
  const uint32_t placements = *word(8) - base, count = *word(12);
  for (uint64_t i = 0; i < count && placements + 44 * i + 44 <= size; ++i) modelSlot(placements + 44 * i);
  const uint64_t list = uint64_t{*word(16)} - base;
  if (list <= size - 8) rebase(static_cast<size_t>(list));
  std::string error;
  if (CheckGreebleDef(base, base, static_cast<uint32_t>(size), &error)) {
    MaterialBindingProvider provider;
    {
      GreebleSet set(nullptr, &provider, nullptr, nullptr);
      set.CreateCombinedModel(*reinterpret_cast<const GreebleDef*>(block));
      set.UpdateSpinners(0.016f);
    }
    MaterialBinding::RunRebuildList(nullptr);
  }
  arena->Free(block);
  return 0;
}
