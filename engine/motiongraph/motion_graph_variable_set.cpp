/*
 * Builds a motion graph's table of variables by name and hands out each variable's two indices.
 * AddVariable is the one place that inserts and counts; the standard variables and the resource
 * records both go through it. AddStandardVariables has to run first on an empty set, or the fixed
 * global indices 0 to 5 would not match. Find returns copies, so a caller may keep a definition.
 */
#include "engine/motiongraph/motion_graph_variable_set.h"

#include <limits>

MotionGraphWord MotionGraphFloatWord(float value) {
  MotionGraphWord word;
  word.f = value;
  return word;
}

MotionGraphWord MotionGraphIntWord(int32_t value) {
  MotionGraphWord word;
  word.i = value;
  return word;
}

void MotionGraphVariableSet::AddStandardVariables() {
  const MotionGraphWord zero = MotionGraphIntWord(0);
  const MotionGraphWord intMax = MotionGraphIntWord(std::numeric_limits<int32_t>::max());
  // The order of these calls must follow StandardVariable, because each call takes the next global
  // index.
  AddVariable(oStringA("CurrentState"), kMotionGraphState, zero, intMax, zero);
  AddVariable(oStringA("CurrentStateIsMortal"), kMotionGraphBool, zero, intMax, zero);
  AddVariable(oStringA("CurrentStateIsComplete"), kMotionGraphBool, zero, intMax, zero);
  AddVariable(oStringA("CurrentStateTimeToCompletion"), kMotionGraphFloat, MotionGraphFloatWord(0.0f),
              MotionGraphFloatWord(std::numeric_limits<float>::max()), MotionGraphFloatWord(0.0f));
  AddVariable(oStringA("CurrentUpdateID"), kMotionGraphInteger, zero, intMax, zero);
  AddVariable(oStringA("LoopEvent"), kMotionGraphEvent, zero, intMax, zero);
}

bool MotionGraphVariableSet::AddVariable(const oStringA& name, int32_t type, MotionGraphWord min, MotionGraphWord max,
                                         MotionGraphWord defaultValue, MotionGraphVariableDef* out) {
  // Tested first because type indexes counts_ below.
  if (type < 0 || type >= kMotionGraphVariableTypes) return false;
  if (Tree::Node* known = names_.Find(name)) {
    if (known->value.type != type) return false;
    if (out != nullptr) *out = known->value;
    return true;
  }
  MotionGraphVariableDef def;
  def.name = name;
  def.type = type;
  // Both indices are the counts before this variable. After the standard six, the graph's first
  // own float gets index 1, as CurrentStateTimeToCompletion took 0, and global index 6.
  def.index = counts_[type];
  def.globalIndex = total_;
  def.min = min;
  def.max = max;
  def.defaultValue = defaultValue;
  const Tree::InsertResult result = names_.Insert(name, def);
  // The counters advance only after the insertion, so a failed one leaves no gap in the indices.
  if (result.node == nullptr) return false;
  ++counts_[type];
  ++total_;
  if (out != nullptr) *out = def;
  return true;
}

void MotionGraphVariableSet::AddDefinitions(const MotionGraphVariableDefsData& data) {
  const MotionGraphVariableRecord* records = data.records.Get();
  if (records == nullptr) return;
  for (uint32_t i = 0; i < data.count; ++i) {
    const MotionGraphVariableRecord& record = records[i];
    const char* name = record.name.Get();
    if (name == nullptr) continue;
    const int32_t type = static_cast<int32_t>(record.type);
    // AddVariable's answer is not used: a name already known with another type is dropped and the
    // loop goes on.
    if (type == kMotionGraphFloat) {
      AddVariable(oStringA(name), type, MotionGraphFloatWord(record.minFloat), MotionGraphFloatWord(record.maxFloat),
                  MotionGraphFloatWord(record.defaultFloat));
    } else {
      AddVariable(oStringA(name), type, MotionGraphIntWord(record.minInt), MotionGraphIntWord(record.maxInt),
                  MotionGraphIntWord(record.defaultInt));
    }
  }
}

MotionGraphVariableDef MotionGraphVariableSet::Find(const oStringA& name) const {
  if (Tree::Node* node = names_.Find(name)) return node->value;
  return MotionGraphVariableDef{};
}

MotionGraphVariableDef MotionGraphVariableSet::Find(const char* name) const {
  // Null is answered like an unknown name, before a string is made from it.
  if (name == nullptr) return MotionGraphVariableDef{};
  return Find(oStringA(name));
}

void MotionGraphVariableSet::ForEach(MotionGraphVariableVisitor& visitor) const {
  // Name order is not index order: CurrentStateIsComplete, global index 2, comes before
  // CurrentStateIsMortal, index 1.
  for (oTreeLink* link = names_.Begin(); link != names_.End(); link = names_.Next(link)) {
    if (visitor.Visit(Tree::AsNode(link)->value) == 1) return;
  }
}
