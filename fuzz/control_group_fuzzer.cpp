// libFuzzer target for "ControlGroup" items: the input is a block and its
// relocations (byte 0: relocation count n; then n pairs of 16-bit source
// and target offsets; the rest is the block), laid into the arena as the
// prototype target does. A definition's first word, as the block gives it
// (before relocation), names its node type: 1 to the number of types picks
// a type by its index in the layout table, anything else no type. The
// validator runs on the item at the block's start; a refused item must say
// why, an accepted one is read whole: every definition, every name and every
// array entry it names.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/input/control_group_item.h"
#include "engine/input/node_definitions.h"
#include "fuzz/relocated_block_input.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

const NodeLayout* LayoutOfCell(const void*, uint32_t cell) {
  uint32_t count = 0;
  const NodeLayout* layouts = NodeLayouts(&count);
  return cell >= 1 && cell <= count ? &layouts[cell - 1] : nullptr;
}

uint32_t WordAt(uint32_t offset) {
  uint32_t word;
  std::memcpy(&word, ResourceArena::Get()->PointerAt(offset), 4);
  return word;
}

volatile uint32_t gSink = 0;

uint32_t Touch(uint32_t textOffset) {
  if (textOffset == 0) return 0;
  const char* text = static_cast<const char*>(ResourceArena::Get()->PointerAt(textOffset));
  return static_cast<uint32_t>(std::strlen(text));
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
  ResourceArena* arena = ResourceArena::Get();
  const uint8_t* block = laid.bytes;
  const ArenaBlockSpan span = laid.span;
  const ArenaItemChecker checker(&relocated_block_input::OneBlock, &span);
  oStringA error;
  if (!ValidateControlGroupItem(span.start, checker, &LayoutOfCell, &span, &error)) {
    if (error.IsEmpty()) std::abort();
  } else {
    uint32_t sum = 0;
    const uint32_t group = span.start;
    const uint32_t count = WordAt(group + 4);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t definition = WordAt(WordAt(group) + 4 * i);
      const NodeLayout* layout = LayoutOfCell(nullptr, WordAt(definition));
      for (uint32_t b = 0; b < layout->recordSize; ++b) sum += block[definition - group + b];
      for (uint32_t n = 0; n < layout->nameCount; ++n) sum += Touch(WordAt(definition + layout->nameOffsets[n]));
      for (uint32_t a = 0; a < layout->arrayCount; ++a) {
        const NodeArrayLayout& array = layout->arrays[a];
        const uint32_t elements = WordAt(definition + array.pointerOffset);
        const uint32_t n = WordAt(definition + array.countOffset);
        for (uint32_t e = 0; e < n; ++e) {
          for (uint32_t k = 0; k < array.nameCount; ++k) {
            sum += Touch(WordAt(elements + e * array.elementSize + array.nameOffsets[k]));
          }
        }
      }
    }
    gSink = gSink + sum;
  }
  arena->Free(laid.bytes);
  return 0;
}
