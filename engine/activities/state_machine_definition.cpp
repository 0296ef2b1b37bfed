/*
 * Searches, checks and builds state machine definitions. A definition is one block in the resource
 * arena: header, states, transitions, activity entries, parameter words and names, linked by
 * 32-bit arena offsets. The lookups do no range checks of their own and rely on ValidateDefinition
 * having passed first. The builder gathers its input in ordinary containers; Build then resolves
 * the names, measures everything, allocates once and fills the block front to back.
 */
#include "engine/activities/state_machine_definition.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"

namespace {

// Returns false so that a check can report and leave in one statement; error may be null when the
// caller does not want the text.
bool Fail(oStringA* error, const oStringA& text) {
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace

// The first word of a block names the class in one of two ways: with kLoaded it is the offset of a
// cell holding the factory, otherwise a class key looked up in the registry. Null tells the caller
// to skip the activity.
ActivityFactory* StateMachineDefinition::FactoryOf(const ActivityEntry& entry) const {
  const uint32_t* block = entry.block.Get();
  if (block == nullptr || entry.wordCount == 0) return nullptr;
  if ((flags & kLoaded) != 0) {
    const OutsideCell<ActivityFactory>* cell = Ptr32<OutsideCell<ActivityFactory>>::FromOffset(block[0]).Get();
    return cell != nullptr ? cell->object : nullptr;
  }
  return FindActivityFactory(block[0]);
}

// Identity, not content: -1 for a record that is not in this table, which is how the machine
// refuses foreign records. Testing for equality avoids subtracting pointers into different arrays,
// which C++ leaves undefined.
int32_t StateMachineDefinition::IndexOf(const StateRecord* state) const {
  const StateRecord* table = states.Get();
  if (state == nullptr || table == nullptr) return -1;
  for (uint32_t i = 0; i < stateCount; ++i) {
    if (&table[i] == state) return static_cast<int32_t>(i);
  }
  return -1;
}

// Ignores case, so "dock" finds "Dock"; of several matching names the first in the table wins.
const StateRecord* StateMachineDefinition::FindState(const char* name) const {
  const StateRecord* table = states.Get();
  if (name == nullptr || table == nullptr) return nullptr;
  for (uint32_t i = 0; i < stateCount; ++i) {
    const char* stateName = table[i].name.Get();
    if (stateName != nullptr && strcasecmp(stateName, name) == 0) return &table[i];
  }
  return nullptr;
}

const TransitionRecord* StateMachineDefinition::FindTransition(const StateRecord* from, const StateRecord* to) const {
  const TransitionRecord* table = transitions.Get();
  if (table == nullptr) return nullptr;
  // Best match: both ends exact (3), then from exact (2), then to exact (1),
  // then any to any (0); the first record of the best rank wins.
  const TransitionRecord* best = nullptr;
  // Below the lowest rank, so that an any-to-any record of rank 0 can still be chosen.
  int bestRank = -1;
  for (uint32_t i = 0; i < transitionCount; ++i) {
    const StateRecord* f = table[i].from.Get();
    const StateRecord* t = table[i].to.Get();
    if ((f != nullptr && f != from) || (t != nullptr && t != to)) continue;
    // For A to B, a record A to any ranks 2 and beats any to B, which ranks 1, wherever they stand
    // in the table. The strict comparison below keeps the earlier of two equal ranks.
    const int rank = (f != nullptr ? 2 : 0) + (t != nullptr ? 1 : 0);
    if (rank > bestRank) {
      best = &table[i];
      bestRank = rank;
    }
  }
  return best;
}

// Stops at the first failure. The order matters: each table, name or block is shown to lie inside
// the definition before anything is read through it, so new checks must follow the range check of
// the data they use.
bool ValidateDefinition(const StateMachineDefinition* definition, uint32_t bytes, oStringA* error) {
  const ResourceArena* arena = ResourceArena::Get();
  if (definition == nullptr || arena == nullptr) return Fail(error, "no definition");
  // The header itself must fit before any of its fields is read.
  if (bytes < sizeof(StateMachineDefinition) || !arena->Contains(definition, bytes)) {
    return Fail(error, oStringA::FromFormat("the definition's %u bytes do not lie in the resource arena", bytes));
  }
  const uint64_t base = arena->OffsetOf(definition);
  // 64 bits wide, so that adding the size to the base cannot wrap.
  const uint64_t end = base + bytes;
  // A slot is good when it names `size` bytes inside the definition.
  auto inside = [&](uint32_t offset, uint64_t size) {
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 gives 0x100000010 and is
    // compared in full, where 32 bits would wrap to 0x10 and pass as small. Offsets must also be
    // multiples of 4.
    return offset != 0 && (offset & 3u) == 0 && offset >= base && static_cast<uint64_t>(offset) + size <= end;
  };
  const StateMachineDefinition& d = *definition;
  // A count that could not fit into the definition is refused before its offset is looked at.
  // Without states the table slot is not checked, since nothing reads through it.
  if (d.stateCount > bytes / sizeof(StateRecord) ||
      (d.stateCount != 0 && !inside(d.states.Offset(), uint64_t{d.stateCount} * sizeof(StateRecord)))) {
    return Fail(error, oStringA::FromFormat("the table of %u states lies outside the definition", d.stateCount));
  }
  if (d.transitionCount > bytes / sizeof(TransitionRecord) ||
      (d.transitionCount != 0 &&
       !inside(d.transitions.Offset(), uint64_t{d.transitionCount} * sizeof(TransitionRecord)))) {
    return Fail(error,
                oStringA::FromFormat("the table of %u transitions lies outside the definition", d.transitionCount));
  }
  const uint32_t statesOffset = d.states.Offset();
  // A state reference must hit the start of a record: an offset two whole records into the table
  // passes if there are at least three states, one that lands inside a record leaves a remainder
  // and fails. The comparison with statesOffset comes first because the unsigned subtraction would
  // wrap.
  auto isState = [&](Ptr32<StateRecord> slot, bool allowNull) {
    if (slot.IsNull()) return allowNull;
    const uint32_t offset = slot.Offset();
    if (d.stateCount == 0 || offset < statesOffset) return false;
    const uint32_t delta = offset - statesOffset;
    return delta % sizeof(StateRecord) == 0 && delta / sizeof(StateRecord) < d.stateCount;
  };
  auto blockOk = [&](Ptr32<uint32_t> block, uint32_t words) {
    return words <= bytes / 4 && inside(block.Offset(), uint64_t{words} * 4);
  };
  // FactoryOf reads through the first word of a loaded definition, so below it must be 0 or a real
  // cell. Without the flag it is a plain key, and an unknown one shows up only when the state is
  // entered.
  const bool loaded = (d.flags & StateMachineDefinition::kLoaded) != 0;
  for (uint32_t i = 0; i < d.stateCount; ++i) {
    const StateRecord& state = d.states.Get()[i];
    const uint32_t nameOffset = state.name.Offset();
    // Names may start at any byte, so the aligned range check used for tables and blocks does not
    // fit here.
    if (nameOffset == 0 || nameOffset < base || nameOffset >= end) {
      return Fail(error, oStringA::FromFormat("state %u: its name lies outside the definition", i));
    }
    const char* name = state.name.Get();
    // The search is limited to the bytes left in the definition. Only after it succeeds may the
    // name be hashed or printed as a string.
    if (std::memchr(name, 0, end - nameOffset) == nullptr) {
      return Fail(error, oStringA::FromFormat("state %u: its name does not end inside the definition", i));
    }
    // The listener is told this key along with the index, so it has to agree with the name.
    if (state.key != ClassKeyOf(name)) {
      return Fail(error, oStringA::FromFormat("state '%s': key 0x%08X is not the key of its name", name, state.key));
    }
    if (!isState(state.defaultNext, true)) {
      return Fail(error, oStringA::FromFormat("state '%s': the default next state is not a state", name));
    }
    if (state.activityCount > bytes / sizeof(ActivityEntry) ||
        (state.activityCount != 0 &&
         !inside(state.activities.Offset(), uint64_t{state.activityCount} * sizeof(ActivityEntry)))) {
      return Fail(error, oStringA::FromFormat("state '%s': its %u activities lie outside the definition", name,
                                              state.activityCount));
    }
    for (uint32_t a = 0; a < state.activityCount; ++a) {
      const ActivityEntry& entry = state.activities.Get()[a];
      // At least one word is required, since the first one names the class.
      if (entry.wordCount == 0 || !blockOk(entry.block, entry.wordCount)) {
        return Fail(error, oStringA::FromFormat("state '%s': activity %u has no block inside the definition", name, a));
      }
      // 0: the loader knew no factory of the class (logged and skipped when entered).
      if (loaded && entry.block.Get()[0] != 0 && !arena->IsCell(entry.block.Get()[0])) {
        return Fail(error, oStringA::FromFormat("state '%s': activity %u names no factory cell", name, a));
      }
    }
  }
  for (uint32_t i = 0; i < d.transitionCount; ++i) {
    const TransitionRecord& transition = d.transitions.Get()[i];
    // A null end is valid and stands for any state.
    if (!isState(transition.from, true) || !isState(transition.to, true)) {
      return Fail(error, oStringA::FromFormat("transition %u: an end is not a state", i));
    }
    // Unlike an activity, a transition may come without words; its block is then not examined.
    if (transition.wordCount != 0 && !blockOk(transition.block, transition.wordCount)) {
      return Fail(error, oStringA::FromFormat("transition %u: its block lies outside the definition", i));
    }
  }
  return true;
}

// --- Builder -------------------------------------------------------------------

struct StateMachineBuilder::Data {
  struct ActivityEntryDescription {
    uint32_t first;  // class key or cell offset
    std::vector<uint32_t> params;
    // Positions in params whose value is a state index; Build replaces that index with the offset
    // of the state's record.
    std::vector<uint32_t> stateParams;
  };
  struct StateDescription {
    std::string name;
    std::string defaultNext;
    // Keeps "no default" apart from a default whose name is empty; anyFrom and anyTo do the same
    // for the ends of a transition.
    bool hasDefaultNext;
    std::vector<ActivityEntryDescription> activities;
  };
  struct TransitionDescription {
    std::string from, to;
    bool anyFrom, anyTo;
    uint32_t key;
    std::vector<uint32_t> params;
  };
  std::vector<StateDescription> states;
  std::vector<TransitionDescription> transitions;
  // One flag for the whole definition: once set, every first word is read as a cell offset, so
  // class keys and cells cannot be mixed in one builder.
  bool loaded = false;
};

StateMachineBuilder::StateMachineBuilder() : data_(new Data) {}
// Frees only the gathered input. Built definitions lie in the arena and outlive the builder.
StateMachineBuilder::~StateMachineBuilder() { delete data_; }

// The returned index is the value to pass for a parameter marked with MarkStateParam. defaultNext
// may name a state that is added later, because names are resolved in Build.
uint32_t StateMachineBuilder::AddState(const char* name, const char* defaultNext) {
  data_->states.push_back(
      {name != nullptr ? name : "", defaultNext != nullptr ? defaultNext : "", defaultNext != nullptr, {}});
  return static_cast<uint32_t>(data_->states.size() - 1);
}

// Belongs to the state added last, so AddState has to come first. The parameters are copied.
void StateMachineBuilder::AddActivity(uint32_t classKey, const uint32_t* params, uint32_t paramCount) {
  ENGINE_ASSERT(!data_->states.empty());
  data_->states.back().activities.push_back({classKey, std::vector<uint32_t>(params, params + paramCount), {}});
}

void StateMachineBuilder::AddActivityFromCell(Ptr32<OutsideCell<ActivityFactory>> cell, const uint32_t* params,
                                              uint32_t paramCount) {
  data_->loaded = true;
  AddActivity(cell.Offset(), params, paramCount);
}

// Applies to the activity added last. n counts parameters from 0 and leaves out the class word, so
// n = 0 is word 1 of the finished block.
void StateMachineBuilder::MarkStateParam(uint32_t n) {
  ENGINE_ASSERT(!data_->states.empty() && !data_->states.back().activities.empty());
  data_->states.back().activities.back().stateParams.push_back(n);
}

// A null from or to means any state. Names are kept as text and looked up in Build, so transitions
// may be added before their states.
void StateMachineBuilder::AddTransition(const char* from, const char* to, uint32_t key, const uint32_t* params,
                                        uint32_t paramCount) {
  data_->transitions.push_back({from != nullptr ? from : "", to != nullptr ? to : "", from == nullptr, to == nullptr,
                                key, std::vector<uint32_t>(params, params + paramCount)});
}

// The first pass measures and checks all names, so a bad name fails before any memory is taken;
// the second pass relies on that and uses indexOf without testing for -1. The caller owns the
// result and returns it through FreeDefinition.
StateMachineDefinition* StateMachineBuilder::Build(uint32_t* bytes, oStringA* error) {
  const Data& d = *data_;
  // Same rule as FindState: case is ignored and the first match wins.
  auto indexOf = [&](const std::string& name) -> int32_t {
    for (size_t i = 0; i < d.states.size(); ++i) {
      if (strcasecmp(d.states[i].name.c_str(), name.c_str()) == 0) return static_cast<int32_t>(i);
    }
    return -1;
  };
  // Sizes: header, states, transitions, activity entries, words, names.
  size_t entries = 0, words = 0, names = 0;
  for (const Data::StateDescription& state : d.states) {
    entries += state.activities.size();
    // One extra word for the class: an activity with three parameters takes four words.
    for (const Data::ActivityEntryDescription& activity : state.activities) words += 1 + activity.params.size();
    names += state.name.size() + 1;
    if (state.hasDefaultNext && indexOf(state.defaultNext) < 0) {
      Fail(error, oStringA::FromFormat("state '%s': no state '%s'", state.name.c_str(), state.defaultNext.c_str()));
      return nullptr;
    }
  }
  for (const Data::TransitionDescription& transition : d.transitions) {
    words += transition.params.size();
    if ((!transition.anyFrom && indexOf(transition.from) < 0) || (!transition.anyTo && indexOf(transition.to) < 0)) {
      Fail(error, oStringA::FromFormat("transition %s -> %s names an unknown state", transition.from.c_str(),
                                       transition.to.c_str()));
      return nullptr;
    }
  }
  // Must match the layout laid out by the pointers below, part for part. The names come last
  // because they need no alignment; their size is rounded up to a multiple of 4, so 13 bytes take
  // 16.
  const size_t total = sizeof(StateMachineDefinition) + d.states.size() * sizeof(StateRecord) +
                       d.transitions.size() * sizeof(TransitionRecord) + entries * sizeof(ActivityEntry) + words * 4 +
                       ((names + 3) & ~size_t{3});
  ResourceArena* arena = ResourceArena::Get();
  char* memory = arena != nullptr ? static_cast<char*>(arena->Allocate(total, 16)) : nullptr;
  if (memory == nullptr) {
    Fail(error, "no room in the resource arena");
    return nullptr;
  }
  // Clears padding and the rounded-up tail too, so no stale arena bytes end up in the definition.
  std::memset(memory, 0, total);
  auto* definition = reinterpret_cast<StateMachineDefinition*>(memory);
  auto* states = reinterpret_cast<StateRecord*>(memory + sizeof(StateMachineDefinition));
  auto* transitions = reinterpret_cast<TransitionRecord*>(states + d.states.size());
  auto* entry = reinterpret_cast<ActivityEntry*>(transitions + d.transitions.size());
  auto* word = reinterpret_cast<uint32_t*>(entry + entries);
  char* name = reinterpret_cast<char*>(word + words);

  definition->flags = d.loaded ? StateMachineDefinition::kLoaded : 0;
  definition->stateCount = static_cast<uint32_t>(d.states.size());
  definition->states = d.states.empty() ? nullptr : states;
  definition->transitionCount = static_cast<uint32_t>(d.transitions.size());
  definition->transitions = d.transitions.empty() ? nullptr : transitions;
  for (size_t i = 0; i < d.states.size(); ++i) {
    const Data::StateDescription& description = d.states[i];
    StateRecord& state = states[i];
    std::memcpy(name, description.name.c_str(), description.name.size() + 1);
    // Hashed from the copy just made, the same bytes ValidateDefinition will hash again.
    state.key = ClassKeyOf(name);
    state.name = name;
    name += description.name.size() + 1;
    // The state table already has its final place, so a reference to a state not filled in yet is
    // fine.
    state.defaultNext = description.hasDefaultNext ? &states[indexOf(description.defaultNext)] : nullptr;
    state.activityCount = static_cast<uint32_t>(description.activities.size());
    state.activities = description.activities.empty() ? nullptr : entry;
    for (const Data::ActivityEntryDescription& activity : description.activities) {
      entry->block = word;
      entry->wordCount = static_cast<uint32_t>(1 + activity.params.size());
      word[0] = activity.first;
      for (size_t p = 0; p < activity.params.size(); ++p) word[1 + p] = activity.params[p];
      // With params {5, 1} and parameter 1 marked, word 2 becomes the offset of state 1 while word
      // 1 stays 5. A value that is not a valid state index is left as it was.
      for (uint32_t n : activity.stateParams) {
        if (n < activity.params.size() && activity.params[n] < d.states.size()) {
          word[1 + n] = Ptr32<StateRecord>(&states[activity.params[n]]).Offset();
        }
      }
      // entry and word run on across all states, so each state's entries and each block's words
      // lie together in the order they were added.
      word += entry->wordCount;
      ++entry;
    }
  }
  for (size_t i = 0; i < d.transitions.size(); ++i) {
    const Data::TransitionDescription& description = d.transitions[i];
    TransitionRecord& transition = transitions[i];
    transition.from = description.anyFrom ? nullptr : &states[indexOf(description.from)];
    transition.to = description.anyTo ? nullptr : &states[indexOf(description.to)];
    transition.key = description.key;
    transition.wordCount = static_cast<uint32_t>(description.params.size());
    // No parameters means a null block with a count of 0, the form validation accepts.
    transition.block = description.params.empty() ? nullptr : word;
    for (uint32_t value : description.params) *word++ = value;
  }
  if (bytes != nullptr) *bytes = static_cast<uint32_t>(total);
  return definition;
}

// Frees all tables, words and names at once, as they share one allocation. A machine using the
// definition keeps pointers into it and has to let go of it first.
void StateMachineBuilder::FreeDefinition(StateMachineDefinition* definition) {
  if (definition != nullptr && ResourceArena::Get() != nullptr) ResourceArena::Get()->Free(definition);
}
