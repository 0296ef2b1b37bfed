// libFuzzer target for "Prototype" items: the input is a block and its
// relocations (byte 0: relocation count n; then n pairs of 16-bit source
// and target offsets; the rest is the block). The block is copied into the
// arena, each relocation writes the arena offset of block + target at
// block + source (when both lie inside), and the validator runs on the item
// at the block's start. A refused item must say why; an accepted one is
// read whole through its view and every byte it names.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/objects/object_prototype.h"
#include "engine/objects/prototype_item.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {
ArenaBlockSpan OneBlock(const void* context, uint32_t offset) {
  const auto* span = static_cast<const ArenaBlockSpan*>(context);
  return offset >= span->start && offset - span->start < span->size ? *span : ArenaBlockSpan();
}
volatile uint32_t gSink = 0;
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
  const ArenaBlockSpan span{arena->OffsetOf(block), bytes};
  for (size_t r = 0; r < relocations; ++r) {
    uint16_t source, target;
    std::memcpy(&source, data + 1 + 4 * r, 2);
    std::memcpy(&target, data + 3 + 4 * r, 2);
    if (source + 4u > bytes || target >= bytes) continue;
    const uint32_t value = span.start + target;
    std::memcpy(block + source, &value, 4);
  }
  const ArenaItemChecker checker(&OneBlock, &span);
  oStringA error;
  if (!ValidatePrototypeItem(span.start, checker, &error)) {
    if (error.IsEmpty()) std::abort();
  } else {
    std::unique_ptr<ObjectPrototype> view = MakePrototypeView(span.start, "fuzz");
    if (view == nullptr) std::abort();
    uint32_t sum = view->Name().Length();
    for (const ObjectPrototype::ComponentEntry& c : view->Components()) {
      sum += ObjectPrototype::KeyOf(c) + c.className.Length();
      for (uint32_t i = 0; i < c.dataBytes; ++i) sum += c.data.Get()[i];
    }
    for (const ObjectPrototype::SetupRecord& s : view->SetupRecords()) {
      for (uint32_t i = 0; i < s.bytes; ++i) sum += s.record.Get()[i];
    }
    gSink = gSink + sum;
  }
  arena->Free(block);
  return 0;
}
