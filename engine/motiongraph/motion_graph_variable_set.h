// MotionGraphVariableSet: the typed variables one motion graph knows, by
// name: the six standard variables every set starts with, then the
// definitions of the graph's "motiongraphvars" resources in their order.
// Each definition gets an index within its type (that type's counter) and a
// global index (the total counter), in the order of first definition.
//
// Built on the owner's thread while an instance binds; read-only afterwards
// and then readable from decision jobs on any thread. A name defined twice
// keeps its first definition; a second with another type is refused.
#pragma once

#include <cstdint>

#include "engine/motiongraph/motion_graph_data.h"
#include "src/core/containers/tree_map.h"
#include "src/core/text/string.h"

// A 32-bit value whose meaning the variable's type gives: a float for type 1,
// an integer for the others (bool: non-zero is true).
union MotionGraphWord {
  float f;
  int32_t i;
};

MotionGraphWord MotionGraphFloatWord(float value);
MotionGraphWord MotionGraphIntWord(int32_t value);

struct MotionGraphVariableDef {
  oStringA name;
  int32_t type = kMotionGraphUnknownType;
  uint32_t index = 0;        // within its type
  uint32_t globalIndex = 0;  // over all types
  MotionGraphWord min{};
  MotionGraphWord max{};
  MotionGraphWord defaultValue{};
};

// Visits definitions; Visit returns 1 to stop the walk.
class MotionGraphVariableVisitor {
 public:
  virtual ~MotionGraphVariableVisitor() = default;
  virtual int Visit(const MotionGraphVariableDef& definition) = 0;
};

class MotionGraphVariableSet {
 public:
  // Global indices of the standard variables.
  enum StandardVariable : uint32_t {
    kCurrentState = 0,
    kCurrentStateIsMortal = 1,
    kCurrentStateIsComplete = 2,
    kCurrentStateTimeToCompletion = 3,
    kCurrentUpdateID = 4,
    kLoopEvent = 5,
    kStandardVariables = 6,
  };

  MotionGraphVariableSet() = default;
  MotionGraphVariableSet(const MotionGraphVariableSet&) = delete;
  MotionGraphVariableSet& operator=(const MotionGraphVariableSet&) = delete;

  // "CurrentState", "CurrentStateIsMortal", "CurrentStateIsComplete",
  // "CurrentStateTimeToCompletion", "CurrentUpdateID", "LoopEvent".
  void AddStandardVariables();

  // A new name: true and the new definition. A known name of the same type:
  // true and the existing definition (this call's bounds and default are
  // ignored). A known name of another type: false, nothing changes.
  bool AddVariable(const oStringA& name, int32_t type, MotionGraphWord min, MotionGraphWord max,
                   MotionGraphWord defaultValue, MotionGraphVariableDef* out = nullptr);
  // AddVariable for each record in order: float fields for type 1, integer
  // fields otherwise. The records must have been validated.
  void AddDefinitions(const MotionGraphVariableDefsData& data);

  // The definition, or one of type -1 when the name is unknown.
  MotionGraphVariableDef Find(const oStringA& name) const;
  MotionGraphVariableDef Find(const char* name) const;

  // Every definition in name order until the visitor stops.
  void ForEach(MotionGraphVariableVisitor& visitor) const;

  uint32_t TypeCount(int32_t type) const { return type >= 0 && type < kMotionGraphVariableTypes ? counts_[type] : 0; }
  uint32_t TotalCount() const { return total_; }
  bool IsBeingBuilt() const { return beingBuilt_; }
  void FinishBuilding() { beingBuilt_ = false; }

 private:
  struct ByStrcmp {
    bool operator()(const oStringA& a, const oStringA& b) const { return a.CompareCString(b.Text()) < 0; }
  };
  using Tree = oTreeMap<oStringA, MotionGraphVariableDef, ByStrcmp>;

  mutable Tree names_;
  uint32_t counts_[kMotionGraphVariableTypes] = {};
  uint32_t total_ = 0;
  bool beingBuilt_ = true;
};
