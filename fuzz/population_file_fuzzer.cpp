// Fuzzes the population file's check: the first byte's bits pick which
// words are slots (word i takes bit i mod 8, flipping the rule below); the
// rest is laid out in one arena block with the file record at its start. A
// word is rebased, as the loader's relocation would leave it, when its
// value is a multiple of 4 from 8 up inside the block, unless its bit says
// otherwise. Whatever the bytes, the check never reads outside the block;
// a file it passes reads, every entry, choice, text and customisation
// followed, only inside it, with finite figures and weights.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/arena_copy_input.h"
#include "game/ai_traffic/population_file.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

void Inside(const void* pointer, size_t bytes, const ResourceBlock& block) {
  const auto* at = static_cast<const uint8_t*>(pointer);
  if (at < block.start || at + bytes > block.start + block.bytes) std::abort();
}

void Name(const char* name, const ResourceBlock& block) {
  if (name == nullptr) std::abort();
  Inside(name, std::strlen(name) + 1, block);
}

void Customisations(const Ptr32<const uint32_t>* records, uint32_t count, const ResourceBlock& block) {
  if (count == 0) return;
  Inside(records, 4ull * count, block);
  for (uint32_t i = 0; i < count; ++i) Inside(records[i].Get(), 4, block);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  const uint8_t pattern = data[0];
  const size_t bytes = size - 1;
  arena_copy_input::ArenaCopy copy(data + 1, bytes);
  if (!copy.Ok()) return 0;
  for (size_t at = 0; at + 4 <= bytes; at += 4) {
    const uint32_t word = copy.Word(at);
    const bool natural = word >= 8 && word % 4 == 0;
    const bool flipped = (pattern >> ((at / 4) % 8) & 1) != 0;
    if (word != 0 && word < bytes && natural != flipped) copy.Rebase(at);
  }
  const ResourceBlock block{copy.Bytes(), bytes};
  if (CheckPopulationFile(copy.Bytes(), block) != nullptr) return 0;
  const auto* file = reinterpret_cast<const ShipPopulationFile*>(copy.Bytes());
  if (file->count != 0) Inside(file->entries.Get(), sizeof(ShipPopulationEntry) * file->count, block);
  for (uint32_t i = 0; i < file->count; ++i) {
    const ShipPopulationEntry& e = file->entries.Get()[i];
    Name(e.groupName.Get(), block);
    if (!e.limitTag.IsNull()) Name(e.limitTag.Get(), block);
    if (!e.role.IsNull()) Name(e.role.Get(), block);
    for (float axis : e.ellipsoid) {
      if (!std::isfinite(axis)) std::abort();
    }
    if (!std::isfinite(e.clearance) || !std::isfinite(e.interval)) std::abort();
    Customisations(e.customisations.Get(), e.customisationCount, block);
    if (e.choiceCount != 0) Inside(e.choices.Get(), sizeof(ShipPopulationChoice) * e.choiceCount, block);
    for (uint32_t c = 0; c < e.choiceCount; ++c) {
      const ShipPopulationChoice& choice = e.choices.Get()[c];
      Name(choice.model.Get(), block);
      if (!std::isfinite(choice.weight)) std::abort();
      Customisations(choice.customisations.Get(), choice.customisationCount, block);
    }
  }
  return 0;
}
