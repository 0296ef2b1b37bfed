// WeightedEventTable: the reactions gathered while one game event is
// dispatched. Listeners add themselves as candidates to named groups with a
// weight; Trigger then fires one candidate of every named group, chosen by
// weight, and every candidate of the group with the empty name, and leaves
// the table empty.
//
// A table belongs to the dispatch that made it (one thread). A candidate
// added twice to a group keeps one entry with the last weight. Candidates
// may add to the table while it fires: such additions land in the emptied
// table and wait for the next Trigger.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "src/core/text/string.h"

// What a table fires.
class IWeightedEventCandidate {
 public:
  virtual void OnTriggered() = 0;

 protected:
  ~IWeightedEventCandidate() = default;
};

class WeightedEventTable {
 public:
  // Answers a uniform draw in [0, sum).
  using Draw = std::function<float(float sum)>;

  // Finds or makes the group (null name: the empty group) and stores the
  // candidate's weight, replacing an earlier one.
  void AddCandidate(IWeightedEventCandidate* candidate, const char* groupName, float weight);
  // Fires and clears. Per named group the first candidate (in the order
  // they were first added) whose running total of weights reaches the draw
  // fires; draw defaults to the process-wide generator.
  void Trigger(const Draw& draw = Draw());

  bool IsEmpty() const { return groups_.empty(); }
  uint32_t GroupCount() const { return static_cast<uint32_t>(groups_.size()); }
  // The weight stored for a candidate in a group; -1 when absent.
  float WeightOf(const IWeightedEventCandidate* candidate, const char* groupName) const;

 private:
  struct Entry {
    IWeightedEventCandidate* candidate;
    float weight;
  };
  struct Group {
    uint32_t hash;
    oStringA name;
    std::vector<Entry> entries;
  };
  const Group* FindGroup(const char* groupName) const;

  std::vector<Group> groups_;
};
