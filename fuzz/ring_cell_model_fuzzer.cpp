// Fuzzes the ring cell model reader: the input is laid out in one arena
// block as a "RingCellModel" record at its start, with its rock entries,
// variant records, size classes, pockets and item names, every slot taken
// as an offset from the block's start and rebased as the loader's
// relocation would (wrapping is fine: the reader must refuse whatever lands
// outside the block). An accepted model never holds more records than its
// block has room for, and each item name it copied lies in the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/arena_copy_input.h"
#include "galaxy/bodyrender/ring_cell_model.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 16384) return 0;
  arena_copy_input::ArenaCopy copy(data, size);
  if (!copy.Ok()) return 0;
  // The four array slots, then each rock's name slot where the rocks lie
  // in the block.
  for (size_t slot = 4; slot <= 28; slot += 8) copy.Rebase(slot);
  const uint32_t rockCount = copy.Word(0);
  const uint64_t rocks = static_cast<uint64_t>(copy.Word(4) - copy.Base());
  if (rocks + uint64_t{rockCount} * sizeof(RingCellRockRecord) <= size) {
    for (uint32_t i = 0; i < rockCount; ++i) copy.Rebase(static_cast<size_t>(rocks + uint64_t{i} * 24));
  }
  RingCellModelContents model;
  oStringA error;
  const uint32_t blockSize = static_cast<uint32_t>(size);
  if (!ReadRingCellModel(copy.Bytes(), blockSize, copy.Bytes(), &model, &error)) {
    if (error.IsEmpty()) std::abort();  // a refusal always says why
    return 0;
  }
  // Arrays may share bytes, so each alone must fit.
  if (model.rocks.size() * sizeof(RingCellRockRecord) > size || model.variants.size() * 12 > size ||
      model.sizeClasses.size() * sizeof(RingCellSizeClassRecord) > size ||
      model.pockets.size() * sizeof(RingCellPocketRecord) > size) {
    std::abort();
  }
  for (const RingCellModelRef& rock : model.rocks) {
    if (static_cast<size_t>(rock.itemName.Length()) >= size) std::abort();
  }
  RingCellModelEntry entry;
  FillCellModelEntry(model, &entry);
  if (entry.count != model.rocks.size() || entry.variants.size() != model.variants.size()) std::abort();
  return 0;
}
