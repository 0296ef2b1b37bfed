// The "ControlGroup" item as a loaded packed file holds it (all slots 32-bit
// arena offsets) and its validator:
//
//   group       {definitions, definition count, priority}          12 bytes
//   definitions count slots, each naming one node definition
//   definition  {activity factory cell, order number, the type's fields}
//
// The first word of a definition names an "activity" item: the cell that
// holds the node type's factory. The type gives the definition's size,
// the offsets of its control names (null or a text that ends inside its
// block) and its arrays (a slot and a count; count times element size
// inside the block, the elements' names checked the same way).
//
// The validator runs before anything is read through the item; counts
// times sizes are computed in 64 bits. Any thread; it reads only.
#pragma once

#include <cstdint>

#include "engine/objects/prototype_item.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

class ActivityFactory;

struct ControlGroupData {
  Ptr32<Ptr32<uint32_t>> definitions;
  uint32_t count;
  uint32_t priority;
};
static_assert(sizeof(ControlGroupData) == 12);

struct InputNodeDefinitionHead {
  Ptr32<OutsideCell<ActivityFactory>> factory;
  int32_t order;
};
static_assert(sizeof(InputNodeDefinitionHead) == 8);

// An array of a definition: {slot offset, count offset, element size, the
// name offsets of an element}.
struct NodeArrayLayout {
  uint8_t pointerOffset;
  uint8_t countOffset;
  uint8_t elementSize;
  uint8_t nameCount;
  uint8_t nameOffsets[2];
};

// What a node type's definition holds.
struct NodeLayout {
  const char* typeName;
  uint32_t recordSize;
  bool hasOrder;  // word 1 is the order number (else the type's own field)
  uint8_t nameCount;
  uint8_t nameOffsets[12];
  uint8_t arrayCount;
  NodeArrayLayout arrays[2];
};

// The layout of the node type whose factory cell lies at the offset (null:
// no input node type).
using NodeLayoutLookup = const NodeLayout* (*)(const void* context, uint32_t factoryCellOffset);

// False with the reason when the item at arenaOffset is not a whole, valid
// control group.
bool ValidateControlGroupItem(uint32_t arenaOffset, const ArenaItemChecker& checker, NodeLayoutLookup lookup,
                              const void* context, oStringA* error);
