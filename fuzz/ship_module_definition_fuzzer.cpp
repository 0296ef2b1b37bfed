// Fuzzes the word-addressed definition records of the module components:
// the input is laid out in one arena block whose every word is taken as
// an offset from the block's start. Every text and list the reader hands
// out must lie inside the block (a text with its terminator), and the gaze
// areas' entry list is walked as the component walks it. The gunsight's
// two pools are read from the block (whatever their counts and columns)
// and numbers are taken, registered and given back as the input's bytes
// say: every number handed out lies in its pools.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/arena_copy_input.h"
#include "game/ship_modules/cockpit_gunsight.h"
#include "game/ship_modules/gaze_areas_component.h"
#include "game/ship_modules/module_definition.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

const uint8_t* gBlock = nullptr;
size_t gSize = 0;

void CheckInside(const void* p, size_t bytes) {
  const auto* b = static_cast<const uint8_t*>(p);
  if (b == nullptr) return;
  if (b < gBlock || b + bytes > gBlock + gSize) std::abort();
}

void CheckText(const char* text) {
  if (text == nullptr) return;
  CheckInside(text, std::strlen(text) + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  arena_copy_input::ArenaCopy copy(data, size);
  if (!copy.Ok() && size != 0) return 0;
  for (size_t at = 0; at + 4 <= size; at += 4) copy.Rebase(at);
  gBlock = copy.Bytes();
  gSize = size;
  const ModuleDefinition definition(copy.Bytes(), static_cast<uint32_t>(size));
  for (uint32_t i = 0; i <= definition.WordCount(); ++i) {
    CheckText(definition.Text(i));
    (void)definition.Float(i);
    // The word after as a count of records of a few sizes.
    const uint32_t count = definition.Word(i + 1) - copy.Base();
    for (uint32_t recordBytes : {4u, 12u, static_cast<uint32_t>(sizeof(GazeAreaEntry))}) {
      if (const uint8_t* list = definition.List(i, count, recordBytes)) {
        CheckInside(list, static_cast<size_t>(count) * recordBytes);
      }
    }
  }
  // The gaze areas' list: slot word 2, count word 3, each entry's node name.
  const uint32_t count = definition.Word(3) - copy.Base();
  if (const uint8_t* list = definition.List(2, count, sizeof(GazeAreaEntry))) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = list + i * sizeof(GazeAreaEntry);
      CheckText(definition.TextAt(entry + offsetof(GazeAreaEntry, nodeName)));
    }
  }
  // A slot outside the block is never read.
  CheckText(definition.TextAt(copy.Bytes() + size));
  GunsightIndicators numbers;
  numbers.Read(definition, "Fuzz");
  const uint64_t pooled = uint64_t{numbers.PoolA().count} + numbers.PoolB().count;
  if (numbers.PoolA().columns == 0 || numbers.PoolB().columns == 0) std::abort();
  for (size_t i = 0; i < size && i < 64; ++i) {
    const int32_t kind = static_cast<int32_t>(data[i] % 20) - 2;
    const int32_t number = numbers.Take(kind);
    if (number < -1 || (number >= 0 && static_cast<uint64_t>(number) >= pooled)) std::abort();
    numbers.Register(number);
    if ((data[i] & 0x80) != 0) numbers.GiveBack(number);
  }
  return 0;
}
