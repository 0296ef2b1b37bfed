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
#include "fuzz/relocated_block_input.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {
volatile uint32_t gSink = 0;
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
  ResourceArena* arena = ResourceArena::Get();
  const ArenaItemChecker checker(&relocated_block_input::OneBlock, &span);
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
  arena->Free(laid.bytes);
  return 0;
}
