// libFuzzer target for loaded "CodeStateMachine" items: the input is a
// block and its relocations as for prototype items (byte 0: relocation
// count n; n pairs of 16-bit source and target offsets; the rest is the
// block), plus factory cells: a relocation whose target has its top bit set
// writes the offset of a real factory cell instead. The definition at the
// block's start goes through the validator the resource type uses; an
// accepted one is walked whole: every state, name, activity block, factory
// and transition.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_definition.h"
#include "fuzz/relocated_block_input.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {
volatile uint32_t gSink = 0;
uint32_t gCell = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  static int factory = 0;
  gCell = ResourceArena::Get()->NewCellOffset(&factory);
  if (gCell == 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  relocated_block_input::Block laid;
  if (!relocated_block_input::Lay(data, size, &laid, gCell)) return 0;
  ResourceArena* arena = ResourceArena::Get();
  uint8_t* block = laid.bytes;
  const uint32_t bytes = laid.span.size;
  const auto* definition = reinterpret_cast<const StateMachineDefinition*>(block);
  oStringA error;
  if (bytes < sizeof(StateMachineDefinition) || (definition->flags & StateMachineDefinition::kLoaded) == 0 ||
      !ValidateDefinition(definition, bytes, &error)) {
    if (bytes >= sizeof(StateMachineDefinition) && (definition->flags & StateMachineDefinition::kLoaded) != 0 &&
        error.IsEmpty()) {
      std::abort();
    }
  } else {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < definition->stateCount; ++i) {
      const StateRecord& state = definition->states.Get()[i];
      sum += static_cast<uint32_t>(std::strlen(state.name.Get()));
      if (definition->FindState(state.name.Get()) == nullptr) std::abort();
      if (state.defaultNext && definition->IndexOf(state.defaultNext.Get()) < 0) std::abort();
      for (uint32_t a = 0; a < state.activityCount; ++a) {
        const ActivityEntry& entry = state.activities.Get()[a];
        for (uint32_t w = 0; w < entry.wordCount; ++w) sum += entry.block.Get()[w];
        sum += definition->FactoryOf(entry) != nullptr ? 1 : 0;
      }
    }
    for (uint32_t i = 0; i < definition->transitionCount; ++i) {
      const TransitionRecord& t = definition->transitions.Get()[i];
      for (uint32_t w = 0; w < t.wordCount; ++w) sum += t.block.Get()[w];
      sum += definition->FindTransition(t.from.Get(), t.to.Get()) != nullptr ? 1 : 0;
    }
    gSink = gSink + sum;
  }
  arena->Free(block);
  return 0;
}
