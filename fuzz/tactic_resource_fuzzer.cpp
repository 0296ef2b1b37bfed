// Fuzzes the tactic resources' check: the first byte picks a Tactic (even)
// or a TacticSet (odd) record; the rest is laid out in one arena block with
// the record at its start. The record's slots, and the slots inside the
// arrays they name when those arrays lie inside the block, are taken as
// offsets from the block's start (a 0 word stays null), as the loader's
// relocation would leave them. Whatever the bytes, the check never reads
// outside the block, and a record it passes reads, every array and name
// of it followed, only inside the block.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/arena_copy_input.h"
#include "game/ai_groups/situation_values.h"
#include "game/ai_groups/tactic_resources.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

struct TacticFuzzInput {
  arena_copy_input::ArenaCopy& copy;
  size_t size;

  // Rebases the slot at `at` unless it is 0.
  void Slot(size_t at) {
    if (at + 4 <= size && copy.Word(at) != 0) copy.Rebase(at);
  }
  // The block-relative offset of an array named by the original word, and
  // whether count records of `bytes` fit inside the block from there.
  bool Fits(uint32_t word, uint64_t count, uint64_t bytes, size_t* at) const {
    *at = word;
    return word != 0 && uint64_t{word} + count * bytes <= size;
  }
  void Groups(size_t slotAt, uint32_t count) {
    size_t at = 0;
    if (!Fits(copy.Word(slotAt), count, 8, &at)) return Slot(slotAt);
    for (uint32_t i = 0; i < count; ++i) Slot(at + 8 * i);
    Slot(slotAt);
  }
  void Names(size_t slotAt, uint32_t count, uint64_t stride) {
    size_t at = 0;
    if (!Fits(copy.Word(slotAt), count, stride, &at)) return Slot(slotAt);
    for (uint32_t i = 0; i < count; ++i) Slot(at + stride * i);
    Slot(slotAt);
  }
};

void Inside(const void* pointer, size_t bytes, const TacticBlock& block) {
  const auto* at = static_cast<const uint8_t*>(pointer);
  if (at < block.start || at + bytes > block.start + block.bytes) std::abort();
}

void Name(const char* name, const TacticBlock& block) {
  if (name == nullptr) std::abort();
  Inside(name, std::strlen(name) + 1, block);
}

void Conditions(const SituationCondition* conditions, uint32_t count, const TacticBlock& block) {
  if (count == 0) return;
  Inside(conditions, sizeof(SituationCondition) * count, block);
  SituationRecord record = {};
  for (uint32_t i = 0; i < SituationRecord::kCount; ++i) record.values[i] = static_cast<float>(i) * 0.1f;
  const float fitness = SituationFitness(1.0f, conditions, count, record.values);
  if (!(fitness >= 0.0f && fitness <= 1.0f)) std::abort();
}

void Groups(const SituationConditionGroup* groups, uint32_t count, const TacticBlock& block) {
  if (count == 0) return;
  Inside(groups, sizeof(SituationConditionGroup) * count, block);
  for (uint32_t i = 0; i < count; ++i) Conditions(groups[i].conditions.Get(), groups[i].count, block);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const bool set = (data[0] & 1) != 0;
  arena_copy_input::ArenaCopy copy(data + 1, size - 1);
  if (!copy.Ok()) return 0;
  TacticFuzzInput in{copy, size - 1};
  if (set) {
    in.Slot(8);
    in.Groups(12, copy.Word(28));
    in.Names(16, copy.Word(32), 4);
    in.Slot(20);
  } else {
    in.Slot(28);
    in.Names(32, copy.Word(48), 4);
    in.Groups(36, copy.Word(52));
    in.Names(40, copy.Word(56), 16);
  }
  const TacticBlock block{copy.Bytes(), size - 1};
  if (set) {
    if (CheckTacticSet(copy.Bytes(), block) != nullptr) return 0;
    const auto* s = reinterpret_cast<const TacticSetData*>(copy.Bytes());
    Conditions(s->conditions.Get(), s->conditionCount, block);
    Groups(s->vetoGroups.Get(), s->vetoGroupCount, block);
    if (s->tacticNameCount != 0) Inside(s->tacticNames.Get(), 4ull * s->tacticNameCount, block);
    for (uint32_t i = 0; i < s->tacticNameCount; ++i) Name(s->tacticNames.Get()[i].Get(), block);
    if (!s->extraTactic.IsNull()) Name(s->extraTactic.Get(), block);
    return 0;
  }
  if (CheckTactic(copy.Bytes(), block) != nullptr) return 0;
  const auto* t = reinterpret_cast<const TacticData*>(copy.Bytes());
  Conditions(t->conditions.Get(), t->conditionCount, block);
  Groups(t->abortGroups.Get(), t->abortGroupCount, block);
  if (t->interruptingCount != 0) Inside(t->interruptingTactics.Get(), 4ull * t->interruptingCount, block);
  for (uint32_t i = 0; i < t->interruptingCount; ++i) Name(t->interruptingTactics.Get()[i].Get(), block);
  if (t->manoeuvreCount != 0) Inside(t->manoeuvres.Get(), sizeof(TacticManoeuvre) * t->manoeuvreCount, block);
  for (uint32_t i = 0; i < t->manoeuvreCount; ++i) {
    const TacticManoeuvre& m = t->manoeuvres.Get()[i];
    if (!m.name.IsNull()) Name(m.name.Get(), block);
    if (!std::isfinite(m.minimumDuration) || !std::isfinite(m.maximumDuration)) std::abort();
  }
  return 0;
}
