// State-machine definitions: the records a CodeStateMachine runs, laid out
// in the resource arena with 32-bit slots so that packed files and the
// builder below produce the same bytes.
//
//   definition {flags, state count, states, transition count, transitions}
//   state      {key (ClassKeyOf the name), name, activities, activity count,
//               default next state or 0}                         20 bytes
//   activity   {block, word count}: the block's first word names the
//               factory: with flag kLoaded a slot to an outside cell of the
//               ActivityFactory (an empty cell: unknown class), else the
//               factory's class key; parameters follow
//   transition {from or 0 (any), to or 0 (any), transition key, block,
//               word count}
//
// A definition is used only after ValidateDefinition has checked every slot
// and count against the definition's bytes; bad data is refused with a
// text, never followed. Read-only once built: any thread may read it.
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

class ActivityFactory;

struct ActivityEntry {
  Ptr32<uint32_t> block;
  uint32_t wordCount;
};
static_assert(sizeof(ActivityEntry) == 8);

struct StateRecord {
  uint32_t key;
  Ptr32<char> name;
  Ptr32<ActivityEntry> activities;
  uint32_t activityCount;
  Ptr32<StateRecord> defaultNext;
};
static_assert(sizeof(StateRecord) == 20);

struct TransitionRecord {
  Ptr32<StateRecord> from;
  Ptr32<StateRecord> to;
  uint32_t key;
  Ptr32<uint32_t> block;
  uint32_t wordCount;
};
static_assert(sizeof(TransitionRecord) == 20);

struct StateMachineDefinition {
  static constexpr uint32_t kLoaded = 1;
  uint32_t flags;
  uint32_t stateCount;
  Ptr32<StateRecord> states;
  uint32_t transitionCount;
  Ptr32<TransitionRecord> transitions;

  // The factory an activity entry names (null: unknown class).
  ActivityFactory* FactoryOf(const ActivityEntry& entry) const;
  // Index of a record in the state table, -1 when it is not one of them.
  int32_t IndexOf(const StateRecord* state) const;
  // The first state whose name equals name without regard to ASCII case.
  const StateRecord* FindState(const char* name) const;
  // The first record for (from, to): exact ends win over 0 (any) ends,
  // from before to. Null when none matches.
  const TransitionRecord* FindTransition(const StateRecord* from, const StateRecord* to) const;
};
static_assert(sizeof(StateMachineDefinition) == 20);

// Checks that the definition lies in the arena within bytes from its start
// and that every slot points inside those bytes at a whole record or block
// of the stated count, every name ends inside them, every state slot names
// an entry of the state table, every block has its first word and, for a
// loaded definition, every factory slot is an arena cell or 0 (no factory
// was known for the class). False with the
// reason in error.
bool ValidateDefinition(const StateMachineDefinition* definition, uint32_t bytes, oStringA* error);

// Builds a definition in the arena: states and their activities by name,
// then transitions; Build lays them out in one block. Tests and the writer
// of packed machines use it. Game thread (or a loader thread).
class StateMachineBuilder {
 public:
  StateMachineBuilder();
  ~StateMachineBuilder();
  StateMachineBuilder(const StateMachineBuilder&) = delete;
  StateMachineBuilder& operator=(const StateMachineBuilder&) = delete;

  // A new state; defaultNext may name a state added later (null: none).
  // Answers the state's index.
  uint32_t AddState(const char* name, const char* defaultNext = nullptr);
  // An activity of the last added state, by class key and parameters.
  void AddActivity(uint32_t classKey, const uint32_t* params = nullptr, uint32_t paramCount = 0);
  // The same through an outside cell naming the factory: the definition is
  // then a loaded one (flag kLoaded), as if resolved by the loader. All
  // activities of a definition must be added the same way.
  void AddActivityFromCell(Ptr32<OutsideCell<ActivityFactory>> cell, const uint32_t* params = nullptr,
                           uint32_t paramCount = 0);
  // Marks the last activity's parameter n as naming a state: its value is
  // a state index, which Build turns into the state's slot.
  void MarkStateParam(uint32_t n);
  // A transition; null from / to: any.
  void AddTransition(const char* from, const char* to, uint32_t key, const uint32_t* params = nullptr,
                     uint32_t paramCount = 0);

  // The definition in one arena block (free it with FreeDefinition), its
  // size in bytes; null with the reason when a name is unknown or the arena
  // is full.
  StateMachineDefinition* Build(uint32_t* bytes, oStringA* error);
  static void FreeDefinition(StateMachineDefinition* definition);

 private:
  struct Data;
  Data* data_;
};
