// Fuzzes the group resources' checks: the first byte picks GroupMembers
// (even) or FormationData (odd); the rest is laid out in one arena block
// with the record at its start. A word is taken as a slot and rebased, as
// the loader's relocation would leave it, when its value is a multiple of
// 4 from 8 up inside the block, unless its bit in the second byte's
// pattern (word i takes bit i mod 8) says otherwise; a set bit also makes
// a slot of any other value inside the block. Whatever the bytes, the check never reads outside the
// block; a record it passes reads, every entry, text and customisation
// record followed, only inside it, and its slot positions are finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/arena_copy_input.h"
#include "game/ai_groups/group_resources.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

void Inside(const void* pointer, size_t bytes, const ResourceBlock& block) {
  const auto* at = static_cast<const uint8_t*>(pointer);
  if (at < block.start || at + bytes > block.start + block.bytes) std::abort();
}

void Name(const char* name, const ResourceBlock& block) {
  if (name == nullptr) std::abort();
  Inside(name, std::strlen(name) + 1, block);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  const bool formation = (data[0] & 1) != 0;
  const uint8_t pattern = data[1];
  const size_t bytes = size - 2;
  arena_copy_input::ArenaCopy copy(data + 2, bytes);
  if (!copy.Ok() || bytes == 0) return 0;
  for (size_t at = 0; at + 4 <= bytes; at += 4) {
    const uint32_t word = copy.Word(at);
    const bool natural = word >= 8 && word % 4 == 0;
    const bool flipped = (pattern >> ((at / 4) % 8) & 1) != 0;
    if (word != 0 && word < bytes && natural != flipped) copy.Rebase(at);
  }
  const ResourceBlock block{copy.Bytes(), bytes};
  if (formation) {
    if (CheckFormationData(copy.Bytes(), block) != nullptr) return 0;
    const auto* f = reinterpret_cast<const FormationData*>(copy.Bytes());
    if (f->count != 0) Inside(f->entries.Get(), sizeof(FormationEntry) * f->count, block);
    for (uint32_t i = 0; i < f->count; ++i) {
      const FormationEntry& e = f->entries.Get()[i];
      Name(e.role.Get(), block);
      if (FindFormationEntry(*f, e.role.Get()) == nullptr) std::abort();
      for (int32_t slot : {0, 1, 7, 1000}) {
        const oVector4 p = FormationSlotPosition(*f, e, slot);
        // Finite distances may still overflow to infinity; never NaN from
        // finite inputs in range of the small slots.
        if (slot < 8 && std::fabs(e.spacing) < 1e30f && std::fabs(e.secondDistance) < 1e30f &&
            std::fabs(e.offset[0]) < 1e30f && std::fabs(e.offset[1]) < 1e30f && std::fabs(e.offset[2]) < 1e30f &&
            (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))) {
          std::abort();
        }
      }
    }
    return 0;
  }
  if (CheckGroupMembers(copy.Bytes(), block) != nullptr) return 0;
  const auto* m = reinterpret_cast<const GroupMembersData*>(copy.Bytes());
  if (m->count != 0) Inside(m->entries.Get(), sizeof(GroupMembersEntry) * m->count, block);
  for (uint32_t i = 0; i < m->count; ++i) {
    const GroupMembersEntry& e = m->entries.Get()[i];
    Name(e.shipName.Get(), block);
    Name(e.role.Get(), block);
    if (e.customiserCount != 0) Inside(e.customisers.Get(), 4ull * e.customiserCount, block);
    for (uint32_t r = 0; r < e.customiserCount; ++r) Inside(e.customisers.Get()[r].Get(), 4, block);
  }
  return 0;
}
