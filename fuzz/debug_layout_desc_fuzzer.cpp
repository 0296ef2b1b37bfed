// libFuzzer target for layout descriptions read from data: the input is
// placed in the resource arena and every word that would point inside it
// (from 16 up) becomes an arena slot there (as the loader relocates them); a layout node
// over its first record is measured, laid out and drawn, growing up and
// down, with rows in the groups its names may give. Whatever the records
// hold (names without terminators, tables past the end, levels that lead
// back to themselves), nothing reads outside the input and every walk ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/devtools/debug_message_node.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

constexpr size_t kMaxBytes = 4096;

uint8_t* Arena() {
  static uint8_t* block = [] {
    FrameworkEarlySetUp();
    if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) std::abort();
    return static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kMaxBytes + 64, 16));
  }();
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Arena();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(DebugLayoutDesc) || size > kMaxBytes) return 0;
  uint8_t* block = Arena();
  std::memset(block, 0, kMaxBytes + 64);
  std::memcpy(block, data, size);
  const uint32_t base = ResourceArena::Get()->OffsetOf(block);
  // Words from 16 up to the input's size are offsets into it: relocated
  // (smaller ones are left as counts).
  for (size_t at = 0; at + 4 <= size; at += 4) {
    uint32_t word;
    std::memcpy(&word, block + at, 4);
    if (word >= 16 && word < size) {
      word += base;
      std::memcpy(block + at, &word, 4);
    }
  }
  const auto* description = reinterpret_cast<const DebugLayoutDesc*>(block);
  for (bool up : {true, false}) {
    DebugRef<DebugLayoutNode> root(new DebugLayoutNode());
    root->growsUp = up;
    root->description = description;
    root->dataSpan = DebugDataSpan{block, size};
    for (const char* group : {"", "A", "CSM", "Motivations"}) {
      DebugRef<DebugBoxNode> box(new DebugBoxNode());
      box->width = 3.0f;
      box->height = 2.0f;
      root->AddChild(group, box);
    }
    DebugRef<DebugLabelValueRow> row(new DebugLabelValueRow(DebugLabelValueRow::Value::kText));
    root->AddChild("A", row);
    (void)root->Bounds(nullptr);
    root->Layout(nullptr);
    root->Draw(nullptr);
  }
  return 0;
}
