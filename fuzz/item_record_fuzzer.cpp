// libFuzzer target for item records: the input is a block and its
// relocations (see relocated_block_input.h). The block's start is checked
// as an item definition and as a fitting record; an accepted record is read
// whole: the data folder name, every dependency name and the class text.
// A refused record must say why.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/relocated_block_input.h"
#include "game/items/item_database.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

namespace {
volatile uint32_t gSink = 0;

uint32_t TextSum(uint32_t offset) {
  const char* text = Ptr32<const char>::FromOffset(offset).Get();
  uint32_t sum = 0;
  for (; text != nullptr && *text != 0; ++text) sum += static_cast<uint8_t>(*text);
  return sum;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  relocated_block_input::Block laid;
  if (!relocated_block_input::Lay(data, size, &laid)) return 0;
  const ArenaBlockSpan span = laid.span;
  const ArenaItemChecker checker(&relocated_block_input::OneBlock, &span);
  uint32_t sum = 0;
  oStringA error;
  if (CheckItemDefinition(span.start, checker, &error)) {
    const uint32_t* root = Ptr32<const uint32_t>::FromOffset(span.start).Get();
    sum += TextSum(root[0]);
    const uint32_t* names = Ptr32<const uint32_t>::FromOffset(root[1]).Get();
    for (uint32_t i = 0; i < root[2]; ++i) sum += TextSum(names[i]);
  } else if (error.IsEmpty()) {
    std::abort();
  }
  error = oStringA();
  if (CheckItemFitting(span.start, checker, &error)) {
    const uint32_t* root = Ptr32<const uint32_t>::FromOffset(span.start).Get();
    sum += TextSum(root[ItemResourceTypes::kFittingClassWord]);
  } else if (error.IsEmpty()) {
    std::abort();
  }
  gSink = gSink + sum;
  ResourceArena::Get()->Free(laid.bytes);
  return 0;
}
