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

// What an activity type's record rule checks the record with. Offsets are
// arena offsets; a record's fields are read with Word once Inside has
// accepted them.
class MotionGraphRecordCheck {
 public:
  virtual ~MotionGraphRecordCheck() = default;
  // [offset, offset + bytes) inside the block, offset not null, aligned to 4.
  virtual bool Inside(uint32_t offset, uint64_t bytes) const = 0;
  // A text at offset ending inside the block.
  virtual bool Text(uint32_t offset) const = 0;
  virtual uint32_t Word(uint32_t offset) const = 0;
  // Records the reason (printf form with up to two numbers); false.
  virtual bool Fail(const char* format, uint32_t a = 0, uint32_t b = 0) = 0;
  // A child activity definition the record names (null is skipped): checked
  // with the graph's own activities.
  virtual void Activity(uint32_t definition) = 0;

  bool OptionalText(uint32_t offset) const { return offset == 0 || Text(offset); }
  // count records of size bytes at offset; count 0 may have a null table.
  bool Table(uint32_t offset, uint32_t count, uint32_t size) const {
    return count == 0 || Inside(offset, uint64_t{count} * size);
  }
  // count 12-byte packed curve points at offset.
  bool Curve(uint32_t count, uint32_t points);
  // An activity parameter (12 bytes at offset) with its source and curve.
  bool Param(uint32_t offset);
  // count 20-byte data stream definitions at records, their names and curves.
  bool Streams(uint32_t count, uint32_t records);
  // count 8-byte stream lists {count, records} at lists, each whole.
  bool StreamLists(uint32_t count, uint32_t lists);
};

// What the graph check knows of an activity type's record.
struct MotionGraphRecordRule {
  // Bytes the record holds at least.
  uint32_t size = 4;
  // The type reads its record: a null one refuses the graph (unknown types
  // run as the placeholder and read nothing).
  bool needed = false;
  // What the record refers to, checked once its size is (null: nothing).
  bool (*check)(MotionGraphRecordCheck& check, uint32_t record) = nullptr;
};
// The rule of an activity type by its name; unknown types answer the default
// rule (one word must be there).
using MotionGraphRecordRules = MotionGraphRecordRule (*)(const char* typeName);

// False with the reason when the graph record at graphOffset is not a whole
// graph. rules may be null (every type record must hold one word).
bool ValidateMotionGraph(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t graphOffset,
                         MotionGraphRecordRules rules, oStringA* error);

// False with the reason when the "motiongraphvars" record at offset is not
// whole: its record table inside the block, every name a text of it, every
// type 0 to 4.
bool ValidateMotionGraphVariableDefs(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t offset,
                                     oStringA* error);

// False with the reason when the action enumeration record at offset
// ({u32 count; pointer to count text pointers}) is not whole.
bool ValidateMotionGraphActionEnum(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t offset,
                                   oStringA* error);
