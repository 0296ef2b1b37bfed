// ValidateMotionGraph: the checks a packed motion graph passes before any
// definition is made over it. Every record the graph reaches (its variable
// definition list, module names, parameter script, states, transition
// entries and definitions, blend curves, transition requests, activity
// definitions and their type records, the nodes of the decision trees of
// the graph and of its dynamically decided transitions) must lie inside
// the graph's loaded
// block, counts times record sizes must fit, texts must end inside it, and
// every state a transition names (a destination or a fixed destination)
// must be one of the graph's own states. Shared records are checked once,
// so records that refer to each other in a ring end the walk; a decision
// node may be shared but never be its own descendant.
//
// Pure function over bytes: base is the arena's base (offsets are arena
// offsets, 0 is null), the block is [blockStart, blockStart + blockSize).
// Any thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

// The size of the type record an activity type keeps, by type name; 0 when
// the type keeps none. Unknown types answer 4 (one word must be there).
using MotionGraphRecordSizeFn = uint32_t (*)(const char* typeName);

// False with the reason when the graph record at graphOffset is not a whole
// graph. recordSize may be null (every type record must hold one word).
bool ValidateMotionGraph(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t graphOffset,
                         MotionGraphRecordSizeFn recordSize, oStringA* error);

// False with the reason when the "motiongraphvars" record at offset is not
// whole: its record table inside the block, every name a text of it, every
// type 0 to 4.
bool ValidateMotionGraphVariableDefs(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t offset,
                                     oStringA* error);

// False with the reason when the action enumeration record at offset
// ({u32 count; pointer to count text pointers}) is not whole.
bool ValidateMotionGraphActionEnum(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t offset,
                                   oStringA* error);
