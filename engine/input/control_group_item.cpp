/*
 * Checks a loaded control group from the outside in, so that no word is read before the range
 * holding it has passed the checker. The group's 12 bytes come first, then its table of slots,
 * then each definition with its names and arrays. The first failure ends the walk and its reason
 * goes to the caller.
 */
#include "engine/input/control_group_item.h"

#include <cstring>

namespace {

// Returns false so that a check can report and leave in one statement. A null error drops the
// reason.
bool Refuse(oStringA* error, const oStringA& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

// Does no range check itself; the caller must have passed the offset through the checker.
uint32_t WordAt(uint32_t offset) {
  uint32_t word = 0;
  std::memcpy(&word, ResourceArena::Get()->PointerAt(offset), 4);
  return word;
}

// Every name slot of a record: null or a text ending inside its block.
bool NamesGood(uint32_t record, const uint8_t* offsets, uint32_t count, const ArenaItemChecker& checker,
               uint32_t* bad) {
  // The offsets come from the layout and have to lie within the record size that the caller
  // checked.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t slot = WordAt(record + offsets[i]);
    if (slot != 0 && !checker.Text(slot)) {
      *bad = offsets[i];
      return false;
    }
  }
  return true;
}

}  // namespace

bool ValidateControlGroupItem(uint32_t arenaOffset, const ArenaItemChecker& checker, NodeLayoutLookup lookup,
                              const void* context, oStringA* error) {
  if (ResourceArena::Get() == nullptr) return Refuse(error, "the resource arena is down");
  if (!checker.Inside(arenaOffset, sizeof(ControlGroupData), 4)) {
    return Refuse(error, "the group does not lie wholly inside a loaded block");
  }
  const uint32_t table = WordAt(arenaOffset);
  const uint32_t count = WordAt(arenaOffset + 4);
  // An empty group is valid whatever its table slot holds.
  if (count == 0) return true;
  // In 32 bits a count of 0x40000000 times 4 would wrap to 0 and pass as an empty range.
  if (!checker.Inside(table, uint64_t{count} * 4u, 4)) {
    return Refuse(error, oStringA::FromFormat("its %u definition slots run past their block", count));
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t definition = WordAt(table + 4 * i);
    // The size depends on the type, and the type on the first word, so the 8-byte head is checked
    // before the lookup and the full record after it.
    if (!checker.Inside(definition, sizeof(InputNodeDefinitionHead), 4)) {
      return Refuse(error, oStringA::FromFormat("definition %u does not lie inside a loaded block", i));
    }
    const NodeLayout* layout = lookup != nullptr ? lookup(context, WordAt(definition)) : nullptr;
    if (layout == nullptr) return Refuse(error, oStringA::FromFormat("definition %u names no input node type", i));
    if (!checker.Inside(definition, layout->recordSize, 4)) {
      return Refuse(error, oStringA::FromFormat("definition %u (%s) is shorter than its %u bytes", i, layout->typeName,
                                                layout->recordSize));
    }
    uint32_t bad = 0;
    if (!NamesGood(definition, layout->nameOffsets, layout->nameCount, checker, &bad)) {
      return Refuse(error,
                    oStringA::FromFormat("definition %u (%s): the name at offset %u does not end inside its block", i,
                                         layout->typeName, bad));
    }
    for (uint32_t a = 0; a < layout->arrayCount; ++a) {
      const NodeArrayLayout& array = layout->arrays[a];
      const uint32_t elements = WordAt(definition + array.pointerOffset);
      const uint32_t n = WordAt(definition + array.countOffset);
      // An empty array's pointer is not examined, so it may hold anything.
      if (n == 0) continue;
      if (!checker.Inside(elements, uint64_t{n} * array.elementSize, 4)) {
        return Refuse(error,
                      oStringA::FromFormat("definition %u (%s): its %u entries at offset %u run past their block", i,
                                           layout->typeName, n, array.pointerOffset));
      }
      for (uint32_t e = 0; e < n; ++e) {
        if (!NamesGood(elements + e * array.elementSize, array.nameOffsets, array.nameCount, checker, &bad)) {
          return Refuse(error, oStringA::FromFormat(
                                   "definition %u (%s): entry %u names a text that does not end inside its block", i,
                                   layout->typeName, e));
        }
      }
    }
  }
  return true;
}
