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
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

struct Context {
  ArenaBlockSpan span;
};

ArenaBlockSpan OneBlock(const void* context, uint32_t offset) {
  const ArenaBlockSpan& span = static_cast<const Context*>(context)->span;
  return offset >= span.start && offset - span.start < span.size ? span : ArenaBlockSpan();
}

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
  if (size == 0) return 0;
  const size_t relocations = data[0];
  const size_t head = 1 + 4 * relocations;
  if (size <= head || size - head > 65536) return 0;
  const uint32_t bytes = static_cast<uint32_t>(size - head);
  ResourceArena* arena = ResourceArena::Get();
  auto* block = static_cast<uint8_t*>(arena->Allocate(bytes, 16));
  if (block == nullptr) return 0;
  std::memcpy(block, data + head, bytes);
  Context context;
  context.span = {arena->OffsetOf(block), bytes};
  for (size_t r = 0; r < relocations; ++r) {
    uint16_t source, target;
    std::memcpy(&source, data + 1 + 4 * r, 2);
    std::memcpy(&target, data + 3 + 4 * r, 2);
    if (source + 4u > bytes || target >= bytes) continue;
    const uint32_t value = context.span.start + target;
    std::memcpy(block + source, &value, 4);
  }
  const ArenaItemChecker checker(&OneBlock, &context);
  oStringA error;
  if (!ValidateControlGroupItem(context.span.start, checker, &LayoutOfCell, &context, &error)) {
    if (error.IsEmpty()) std::abort();
  } else {
    uint32_t sum = 0;
    const uint32_t group = context.span.start;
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
  arena->Free(block);
  return 0;
}
