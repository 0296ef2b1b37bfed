/*
 * Walks a packed motion graph from its root record and refuses it at the first offset, count or
 * text that leaves the block. Inside or Text has to accept an offset before Word or Record reads
 * there, since those two test nothing themselves. States, transitions and decision trees are
 * walked directly, while transition requests and activity definitions wait in a queue that Drain
 * empties. State references found in decision nodes are collected and compared last, once the sets
 * of states and definitions are filled. The two smaller validators use the same checker for its
 * range tests.
 */
#include "engine/motiongraph/motion_graph_validate.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/motiongraph/activity_param.h"
#include "engine/motiongraph/motion_graph_data.h"
#include "engine/motiongraph/motion_graph_node.h"

// The reason is recorded here, so a caller such as Streams only passes the false on.
bool MotionGraphRecordCheck::Curve(uint32_t count, uint32_t points) {
  if (!Table(points, count, sizeof(MotionGraphPackedPoint)))
    return Fail("a curve's %u points do not fit the block", count);
  return true;
}

// The caller must already have had Inside accept the parameter's own bytes, because the first Word
// reads them untested.
bool MotionGraphRecordCheck::Param(uint32_t offset) {
  // Without hasSource the source word is not looked at, so whatever it holds cannot refuse the
  // graph.
  if (Word(offset + offsetof(ActivityParamData, hasSource)) == 0) return true;
  const uint32_t source = Word(offset + offsetof(ActivityParamData, source));
  if (source == 0) return true;
  // This one test covers the name and curve words read below, which are fields of the source
  // record.
  if (!Inside(source, sizeof(ActivityParamSourceData))) return Fail("a parameter's source lies outside the block");
  if (!OptionalText(Word(source + offsetof(ActivityParamSourceData, name))))
    return Fail("a parameter's variable name does not end in the block");
  return Curve(Word(source + offsetof(ActivityParamSourceData, curve)),
               Word(source + offsetof(ActivityParamSourceData, curve) + 4));
}

bool MotionGraphRecordCheck::Streams(uint32_t count, uint32_t records) {
  if (!Table(records, count, sizeof(DataStreamDefData))) return Fail("%u data streams do not fit the block", count);
  for (uint32_t i = 0; i < count; ++i) {
    // The product cannot wrap in 32 bits, because Table has accepted count times the record size
    // as no larger than the block. With 20-byte records at 1000, record 3 is read at 1060.
    const uint32_t at = records + i * static_cast<uint32_t>(sizeof(DataStreamDefData));
    if (!OptionalText(Word(at + offsetof(DataStreamDefData, name))) ||
        !OptionalText(Word(at + offsetof(DataStreamDefData, type))) ||
        !OptionalText(Word(at + offsetof(DataStreamDefData, boneId))))
      return Fail("data stream %u: a name does not end in the block", i);
    if (!Curve(Word(at + offsetof(DataStreamDefData, pointCount)), Word(at + offsetof(DataStreamDefData, points))))
      return false;
  }
  return true;
}

bool MotionGraphRecordCheck::StreamLists(uint32_t count, uint32_t lists) {
  if (!Table(lists, count, sizeof(DataStreamDefList))) return Fail("%u stream lists do not fit the block", count);
  for (uint32_t i = 0; i < count; ++i) {
    // For lists at 400, list 1 has its count at 408 and the offset of its records at 412.
    const uint32_t at = lists + i * static_cast<uint32_t>(sizeof(DataStreamDefList));
    if (!Streams(Word(at), Word(at + 4))) return false;
  }
  return true;
}

namespace {

// One checker serves one validation: its sets and queue are never cleared, so a second graph needs
// a new checker.
class GraphChecker : public MotionGraphRecordCheck {
 public:
  // The end is summed in 64 bits, so a block near the top of the 32-bit range keeps its true end:
  // 0xFFFFFFF0 plus 0x20 gives 0x100000010, not 0x10.
  GraphChecker(const uint8_t* base, uint32_t start, uint32_t size, MotionGraphRecordRules rules, oStringA* error)
      : base_(base), start_(start), end_(static_cast<uint64_t>(start) + size), rules_(rules), error_(error) {}

  bool Fail(const char* format, uint32_t a = 0, uint32_t b = 0) override {
    if (error_ != nullptr) {
      // snprintf cuts a message after 159 characters, and a number the format does not use is
      // ignored.
      char text[160];
      std::snprintf(text, sizeof text, format, a, b);
      *error_ = text;
    }
    return false;
  }

  // [offset, offset + bytes) inside the block, offset not null, aligned to 4.
  bool Inside(uint32_t offset, uint64_t bytes) const override {
    // bytes is 64 bits wide, so the sum is too. In a block from 256 to 512, 16 bytes at 496 end
    // exactly at the limit and are accepted; at 500 they would end at 516 and are refused.
    return offset != 0 && offset >= start_ && (offset & 3u) == 0 && offset + bytes <= end_;
  }
  // A text at offset ending inside the block (any alignment).
  bool Text(uint32_t offset) const override {
    // An offset equal to end_ is refused, which leaves memchr at least one byte to search.
    if (offset == 0 || offset < start_ || offset >= end_) return false;
    const void* nul = std::memchr(base_ + offset, 0, static_cast<size_t>(end_ - offset));
    return nul != nullptr;
  }
  uint32_t Word(uint32_t offset) const override {
    uint32_t word;
    // Copying the bytes allows any alignment. There is no range test, so the offset must lie in
    // bytes already accepted.
    std::memcpy(&word, base_ + offset, 4);
    return word;
  }
  template <class T>
  const T& Record(uint32_t offset) const {
    // The reference points into the arena itself, so it is valid only as long as those bytes are,
    // and Inside must have accepted the record's full size.
    return *reinterpret_cast<const T*>(base_ + offset);
  }
  const char* TextAt(uint32_t offset) const { return reinterpret_cast<const char*>(base_ + offset); }

  // A table of count 4-byte slots; count 0 may have a null table.
  bool SlotTable(uint32_t offset, uint32_t count) const { return count == 0 || Inside(offset, uint64_t{count} * 4); }

  bool Graph(uint32_t offset);
  bool State(uint32_t offset);
  bool TransitionDef(uint32_t offset);
  bool DecisionTree(uint32_t root);
  // A native parameter or edge value: strings end inside, parameter tables
  // (nested ones too) lie inside; state references are kept for StateIds.
  bool NativeValue(uint32_t payload, uint32_t kind);
  // Every state reference names a state or transition definition of this
  // graph.
  bool StateIds();
  // Requests and activity definitions refer to each other: they are queued
  // when first met and checked by Drain, so the walk needs no recursion.
  void Request(uint32_t offset) {
    // A null request is queued like the rest and then refused by CheckRequest, whereas Activity
    // drops null.
    if (requests_.insert(offset).second) pending_.push_back({offset, false});
  }
  void Activity(uint32_t offset) override {
    if (offset != 0 && activities_.insert(offset).second) pending_.push_back({offset, true});
  }
  bool Drain();
  bool CheckRequest(uint32_t offset);
  bool CheckActivity(uint32_t offset);

 private:
  const uint8_t* base_;
  uint64_t start_;
  uint64_t end_;
  MotionGraphRecordRules rules_;
  oStringA* error_;
  // Filled from the graph's state table before a transition is looked at. A destination is valid
  // when its offset is in here, not merely because it lies in the block.
  std::unordered_set<uint32_t> states_;
  // Serves twice: it keeps a shared definition from being checked again, and it tells StateIds
  // which definitions a decision node may name.
  std::unordered_set<uint32_t> definitions_;
  std::unordered_set<uint32_t> requests_;
  std::unordered_set<uint32_t> activities_;
  // Nodes whose whole subtree has passed. The graph's tree and the transitions' trees share this
  // set, so a subtree used by both is walked once.
  std::unordered_set<uint32_t> decisionNodes_;
  std::unordered_set<uint32_t> parameterBlocks_;
  std::vector<uint32_t> stateIds_;
  // The flag picks the check: true for CheckActivity, false for CheckRequest.
  struct Pending {
    uint32_t offset;
    bool activity;
  };
  std::vector<Pending> pending_;
};

// Runs until no check adds more work. An activity queues its requests and a request its sources
// and products, but the sets admit each offset once, so the loop ends.
bool GraphChecker::Drain() {
  while (!pending_.empty()) {
    // Copied and popped before the check, because the check may push and move the vector's
    // storage.
    const Pending next = pending_.back();
    pending_.pop_back();
    if (!(next.activity ? CheckActivity(next.offset) : CheckRequest(next.offset))) return false;
  }
  return true;
}

bool GraphChecker::Graph(uint32_t offset) {
  if (!Inside(offset, sizeof(MotionGraphData))) return Fail("the graph record lies outside its block");
  const auto& graph = Record<MotionGraphData>(offset);

  // The list is a count and the offset of a slot table. Each slot leads to an entry whose first
  // word is the offset of the name, so every step on the way is tested before the next is read.
  if (!graph.variableDefs.IsNull()) {
    const uint32_t list = graph.variableDefs.Offset();
    if (!Inside(list, 8)) return Fail("the variable definition list lies outside the block");
    const uint32_t count = Word(list);
    const uint32_t table = Word(list + 4);
    if (!SlotTable(table, count)) return Fail("the %u variable definition names do not fit the block", count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t entry = Word(table + 4 * i);
      if (!Inside(entry, 4) || !Text(Word(entry))) return Fail("variable definition name %u lies outside the block", i);
    }
  }
  // states_ is still empty here, so state references in this tree are only collected; StateIds
  // judges them at the end.
  if (!graph.decisionRoot.IsNull() && !DecisionTree(graph.decisionRoot.Offset())) return false;
  if (!SlotTable(graph.scriptModules.Offset(), graph.scriptModuleCount))
    return Fail("the %u script module names do not fit the block", graph.scriptModuleCount);
  for (uint32_t i = 0; i < graph.scriptModuleCount; ++i) {
    if (!Text(Word(graph.scriptModules.Offset() + 4 * i)))
      return Fail("script module name %u does not end in the block", i);
  }
  if (!OptionalText(graph.parameterScript.Offset())) return Fail("the parameter script does not end in the block");

  // The state table first: transitions are checked against it.
  if (!SlotTable(graph.states.Offset(), graph.stateCount))
    return Fail("the %u states do not fit the block", graph.stateCount);
  // Every state goes into states_ before the next loop calls State, since a transition of state 0
  // may lead to state 5. A null slot is refused too, as Inside rejects offset 0.
  for (uint32_t i = 0; i < graph.stateCount; ++i) {
    const uint32_t state = Word(graph.states.Offset() + 4 * i);
    if (!Inside(state, sizeof(MotionGraphStateData))) return Fail("state %u lies outside the block", i);
    states_.insert(state);
  }
  for (uint32_t i = 0; i < graph.stateCount; ++i) {
    if (!State(Word(graph.states.Offset() + 4 * i))) return false;
  }
  if (!graph.defaultTransition.IsNull() && !TransitionDef(graph.defaultTransition.Offset())) return false;
  // By now each transition definition reached from a state or as the default is in definitions_,
  // so StateIds can compare against full sets. If Drain fails, StateIds is skipped and Drain's
  // reason stands.
  return Drain() && StateIds();
}

bool GraphChecker::NativeValue(uint32_t payload, uint32_t kind) {
  // Nested tables go on this list instead of the call stack, so their depth in the data does not
  // deepen the recursion.
  std::vector<MotionGraphValueRecord> work{{payload, kind}};
  while (!work.empty()) {
    const MotionGraphValueRecord value = work.back();
    work.pop_back();
    if (value.kind == kMgvStaticString && !Text(value.payload))
      return Fail("a decision node's string parameter does not end in the block");
    if (value.kind == kMgvStateId) stateIds_.push_back(value.payload);
    // Only a table not met before goes on. Skipping known ones also ends the walk when a table
    // contains itself.
    if (value.kind != kMgvStaticTable || !parameterBlocks_.insert(value.payload).second) continue;
    if (!Inside(value.payload, sizeof(MotionGraphParameterBlock)))
      return Fail("a decision node's parameter table lies outside the block");
    const auto& block = Record<MotionGraphParameterBlock>(value.payload);
    if (block.count != 0 && !Inside(block.entries.Offset(), uint64_t{block.count} * sizeof(MotionGraphParameterEntry)))
      return Fail("a decision node's %u parameters do not fit the block", block.count);
    for (uint32_t i = 0; i < block.count; ++i) {
      const auto& entry = Record<MotionGraphParameterEntry>(
          block.entries.Offset() + i * static_cast<uint32_t>(sizeof(MotionGraphParameterEntry)));
      if (!Text(entry.name.Offset())) return Fail("decision parameter %u: its name does not end in the block", i);
      work.push_back(entry.value);
    }
  }
  return true;
}

// Offsets are compared, not contents: a reference must be the exact start of a state or of a
// transition definition already reached.
bool GraphChecker::StateIds() {
  for (uint32_t id : stateIds_) {
    if (states_.count(id) == 0 && definitions_.count(id) == 0)
      return Fail("a decision node names a state that is not one of this graph");
  }
  return true;
}

// Graph has already had Inside accept this offset, so the record is read without another test.
bool GraphChecker::State(uint32_t offset) {
  const auto& state = Record<MotionGraphStateData>(offset);
  // SlotTable multiplies in 64 bits: an activityCount of 0x40000000 needs 2^32 bytes and is
  // refused, where a 32-bit product would wrap to 0 and fit.
  if (!SlotTable(state.activities.Offset(), state.activityCount))
    return Fail("a state's %u activities do not fit the block", state.activityCount);
  for (uint32_t i = 0; i < state.activityCount; ++i) {
    Activity(Word(state.activities.Offset() + 4 * i));
  }
  if (state.entryCount != 0 &&
      !Inside(state.entries.Offset(), uint64_t{state.entryCount} * sizeof(MotionGraphTransitionEntry)))
    return Fail("a state's %u transition entries do not fit the block", state.entryCount);
  for (uint32_t e = 0; e < state.entryCount; ++e) {
    const auto& entry = Record<MotionGraphTransitionEntry>(
        state.entries.Offset() + e * static_cast<uint32_t>(sizeof(MotionGraphTransitionEntry)));
    if (!SlotTable(entry.destinations.Offset(), entry.destinationCount))
      return Fail("transition entry %u: its %u destinations do not fit the block", e, entry.destinationCount);
    for (uint32_t d = 0; d < entry.destinationCount; ++d) {
      if (states_.count(Word(entry.destinations.Offset() + 4 * d)) == 0)
        return Fail("transition entry %u: destination %u is no state of this graph", e, d);
    }
    // Each entry must bring its own definition; the graph's default transition does not stand in
    // for a null one.
    if (entry.definition.IsNull()) return Fail("transition entry %u has no definition", e);
    if (!TransitionDef(entry.definition.Offset())) return false;
  }
  return true;
}

bool GraphChecker::TransitionDef(uint32_t offset) {
  // Entered before it is checked, so the next entry using the same definition returns true at
  // once. That cannot hide a bad definition, because its first failure ends the whole validation.
  if (!definitions_.insert(offset).second) return true;
  if (!Inside(offset, sizeof(MotionGraphTransitionDef))) return Fail("a transition definition lies outside the block");
  const auto& def = Record<MotionGraphTransitionDef>(offset);
  if (!def.fixedDestination.IsNull() && states_.count(def.fixedDestination.Offset()) == 0)
    return Fail("a transition's fixed destination is no state of this graph");
  if (!def.curve.IsNull()) {
    if (!Inside(def.curve.Offset(), sizeof(MotionGraphCurveData))) return Fail("a blend curve lies outside the block");
    const auto& curve = Record<MotionGraphCurveData>(def.curve.Offset());
    if (curve.pointCount != 0 &&
        !Inside(curve.points.Offset(), uint64_t{curve.pointCount} * sizeof(MotionGraphPackedPoint)))
      return Fail("a blend curve's %u points do not fit the block", curve.pointCount);
  }
  if (!OptionalText(def.conditionName.Offset())) return Fail("a transition's condition name does not end in the block");
  // The tree's root is a plain offset here, with 0 for none. Its state references join those of
  // the graph's own tree.
  if (def.dynamicDecision != 0 && !DecisionTree(def.dynamicDecision)) return false;
  if (!SlotTable(def.requests.Offset(), def.requestCount))
    return Fail("a transition's %u requests do not fit the block", def.requestCount);
  for (uint32_t i = 0; i < def.requestCount; ++i) {
    Request(Word(def.requests.Offset() + 4 * i));
  }
  return true;
}

// Every node of the tree inside the block with its type name, expression
// and children; a node that is its own descendant is refused (the builders
// walk trees depth first). Trees may share subtrees.
bool GraphChecker::DecisionTree(uint32_t root) {
  // One level of the branch being walked; next lets the loop resume at the right input after a
  // child is done.
  struct Step {
    uint32_t node;
    uint32_t next;  // the next child to visit
  };
  std::vector<Step> path;
  // The same nodes as path, for quick lookup; both must change together.
  std::unordered_set<uint32_t> onPath;
  // Tests one node's own fields and puts it on the path, leaving its children to the loop below.
  // It returns true without a push when the node was finished earlier.
  auto enter = [&](uint32_t node) -> bool {
    if (decisionNodes_.count(node) != 0) return true;  // checked whole already
    // A node is on the path until all its inputs are done, so meeting it again now means a ring. A
    // node shared by two siblings has already moved to decisionNodes_ when the second sibling
    // reaches it, and passes above.
    if (onPath.count(node) != 0) return Fail("a decision node is its own descendant");
    if (!Inside(node, sizeof(MotionGraphDecisionNode))) return Fail("a decision node lies outside the block");
    const auto& record = Record<MotionGraphDecisionNode>(node);
    if (!Text(record.typeName.Offset())) return Fail("a decision node's type name does not end in the block");
    // The payload is taken as a text offset only for parameterKind 0; with another kind it is not
    // examined.
    if (record.parameterKind == 0 && !OptionalText(record.parameterPayload))
      return Fail("a decision node's parameter expression does not end in the block");
    if (record.childCount != 0 &&
        !Inside(record.children.Offset(), uint64_t{record.childCount} * sizeof(MotionGraphDecisionChild)))
      return Fail("a decision node's %u inputs do not fit the block", record.childCount);
    if (!NativeValue(record.nativeValue[0], record.nativeValue[1])) return false;
    for (uint32_t i = 0; i < record.childCount; ++i) {
      const auto& child = Record<MotionGraphDecisionChild>(record.children.Offset() +
                                                           i * static_cast<uint32_t>(sizeof(MotionGraphDecisionChild)));
      if (!NativeValue(child.edge[0], child.edge[1])) return false;
    }
    onPath.insert(node);
    path.push_back({node, 0});
    return true;
  };
  if (!enter(root)) return false;
  while (!path.empty()) {
    Step& top = path.back();
    const auto& record = Record<MotionGraphDecisionNode>(top.node);
    // All inputs are done, so the node leaves the path and counts as checked whole. A node without
    // inputs gets here on its first turn, with next and childCount both 0.
    if (top.next == record.childCount) {
      onPath.erase(top.node);
      decisionNodes_.insert(top.node);
      path.pop_back();
      continue;
    }
    // next moves on before enter is called, because enter may push to path and move its storage,
    // after which top must not be used.
    const auto& child = Record<MotionGraphDecisionChild>(
        record.children.Offset() + top.next++ * static_cast<uint32_t>(sizeof(MotionGraphDecisionChild)));
    // An input without a node is accepted; enter has already checked its edge value.
    if (child.node.IsNull()) continue;
    if (!enter(child.node.Offset())) return false;
  }
  return true;
}

bool GraphChecker::CheckRequest(uint32_t offset) {
  if (!Inside(offset, sizeof(MotionGraphTransitionRequestData)))
    return Fail("a transition request lies outside the block");
  const auto& request = Record<MotionGraphTransitionRequestData>(offset);
  if (!SlotTable(request.sources.Offset(), request.sourceCount) ||
      !SlotTable(request.products.Offset(), request.productCount))
    return Fail("a transition request's %u sources and %u products do not fit the block", request.sourceCount,
                request.productCount);
  if (!OptionalText(request.typeName.Offset()))
    return Fail("a transition request's type name does not end in the block");
  // Null slots among the sources and products are accepted, because Activity skips them.
  for (uint32_t i = 0; i < request.sourceCount; ++i) {
    Activity(Word(request.sources.Offset() + 4 * i));
  }
  for (uint32_t i = 0; i < request.productCount; ++i) {
    Activity(Word(request.products.Offset() + 4 * i));
  }
  return true;
}

bool GraphChecker::CheckActivity(uint32_t offset) {
  if (!Inside(offset, sizeof(ActivityDefinition))) return Fail("an activity definition lies outside the block");
  const auto& def = Record<ActivityDefinition>(offset);
  // The type name must pass before it is used to look up the rule and to build the message below.
  if (!Text(def.typeName.Offset())) return Fail("an activity definition's type name does not end in the block");
  if (!OptionalText(def.displayName.Offset())) return Fail("an activity definition's name does not end in the block");
  // Without a rule function the default rule applies: the record may be null, but one that is
  // present must hold 4 bytes.
  const MotionGraphRecordRule rule =
      rules_ != nullptr ? rules_(TextAt(def.typeName.Offset())) : MotionGraphRecordRule{};
  // The size is tested before the rule's own check runs, so that check can read fields up to
  // rule.size with Word.
  if (!def.typeRecord.IsNull() && !Inside(def.typeRecord.Offset(), rule.size))
    return Fail("activity definition of type record size %u: its record lies outside the block", rule.size);
  if (def.typeRecord.IsNull() && rule.needed)
    return Fail("activity definition of type record size %u has no record", rule.size);
  if (!def.typeRecord.IsNull() && rule.check != nullptr && !rule.check(*this, def.typeRecord.Offset())) {
    if (error_ != nullptr) {
      // Composed in a separate string because the old reason is still read from error_ while the
      // activity's name is put before it.
      oStringA reason("activity '");
      reason.AppendCString(TextAt(def.typeName.Offset()));
      reason.AppendCString("': ");
      reason.AppendCString(error_->Text());
      *error_ = reason;
    }
    return false;
  }
  if (!SlotTable(def.requests.Offset(), def.requestCount))
    return Fail("an activity definition's %u transition requests do not fit the block", def.requestCount);
  for (uint32_t i = 0; i < def.requestCount; ++i) {
    Request(Word(def.requests.Offset() + 4 * i));
  }
  return true;
}

}  // namespace

bool ValidateMotionGraph(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t graphOffset,
                         MotionGraphRecordRules rules, oStringA* error) {
  // The checker is local to the call, so calls on different threads share none of its sets.
  GraphChecker checker(base, blockStart, blockSize, rules, error);
  return checker.Graph(graphOffset);
}

bool ValidateMotionGraphVariableDefs(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t offset,
                                     oStringA* error) {
  // No activity is reached from these records, so no rules are needed.
  GraphChecker checker(base, blockStart, blockSize, nullptr, error);
  if (!checker.Inside(offset, sizeof(MotionGraphVariableDefsData)))
    return checker.Fail("the definition record lies outside its block");
  const auto& defs = checker.Record<MotionGraphVariableDefsData>(offset);
  if (defs.count != 0 &&
      !checker.Inside(defs.records.Offset(), uint64_t{defs.count} * sizeof(MotionGraphVariableRecord)))
    return checker.Fail("the %u variable records do not fit the block", defs.count);
  for (uint32_t i = 0; i < defs.count; ++i) {
    const auto& record = checker.Record<MotionGraphVariableRecord>(
        defs.records.Offset() + i * static_cast<uint32_t>(sizeof(MotionGraphVariableRecord)));
    if (!checker.Text(record.name.Offset())) return checker.Fail("variable %u: its name does not end in the block", i);
    // An unknown type refuses the whole resource here, whereas AddDefinitions would only leave
    // that variable out.
    if (record.type >= kMotionGraphVariableTypes)
      return checker.Fail("variable %u: type %u is unknown", i, record.type);
  }
  return true;
}

bool ValidateMotionGraphActionEnum(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t offset,
                                   oStringA* error) {
  GraphChecker checker(base, blockStart, blockSize, nullptr, error);
  // The eight bytes are the count and the offset of the name table, read by the next two lines.
  if (!checker.Inside(offset, 8)) return checker.Fail("the enumeration record lies outside its block");
  const uint32_t count = checker.Word(offset);
  const uint32_t table = checker.Word(offset + 4);
  if (!checker.SlotTable(table, count)) return checker.Fail("the %u enumeration names do not fit the block", count);
  for (uint32_t i = 0; i < count; ++i) {
    // A null slot is refused as well, so an enumeration cannot have gaps.
    if (!checker.Text(checker.Word(table + 4 * i)))
      return checker.Fail("enumeration name %u does not end in the block", i);
  }
  return true;
}
