/*
 * Builds a graph of live nodes from decision records and runs it to pick a motion state or a
 * transition. Accepts tells whether the engine can handle a graph, and the objects it creates each
 * own one evaluation. IsReady builds the graph in time slices, and Evaluate finishes any build
 * left over, so no result comes from half a graph. Each evaluation first copies the store's
 * variables into a context that the nodes were attached to, then runs the root. The target is read
 * from slot 0, and decisions also read flags from slots 1 and 2.
 */
#include "engine/motiongraph/node_graph_decision.h"

#include <new>
#include <unordered_set>

#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "src/core/platform/time.h"
#include "src/core/serialisation/random.h"

namespace {

constexpr int64_t kNodeGraphBuildBudgetNs = 5'000'000;

// Maps names to global indices, the same numbering NodeGraphValueWriter stores under, so names
// resolved during the build match the values written at evaluation.
class NodeGraphVariableMapFiller : public MotionGraphVariableVisitor {
 public:
  explicit NodeGraphVariableMapFiller(MotionGraphVariableMap& map) : map_(map) {}
  int Visit(const MotionGraphVariableDef& definition) override {
    map_[definition.name] = static_cast<int32_t>(definition.globalIndex);
    return 0;
  }

 private:
  MotionGraphVariableMap& map_;
};

// Stores each element's value at its global index as one kind.
class NodeGraphValueWriter : public MotionGraphValueVisitor {
 public:
  NodeGraphValueWriter(NodeDecisionContext& context, uint32_t kind) : context_(context), kind_(kind) {}
  int Visit(const MotionGraphValueElement& element) override {
    // The kind belongs to the writer, not to the element, which lets Prepare send fired events
    // through the bool writer.
    switch (kind_) {
      case kMgvBool:
        context_.Write(element.globalIndex, MotionGraphValue::Bool(element.value.i != 0));
        break;
      case kMgvFloat:
        context_.Write(element.globalIndex, MotionGraphValue::Float(element.value.f));
        break;
      case kMgvState:
        context_.Write(element.globalIndex,
                       MotionGraphValue::State(Ptr32<const MotionGraphStateData>(element.state).Offset()));
        break;
      default:
        context_.Write(element.globalIndex, MotionGraphValue::Int(element.value.i));
        break;
    }
    return 0;
  }

 private:
  NodeDecisionContext& context_;
  uint32_t kind_;
};

const MotionGraphDecisionChild* NodeGraphChildren(const MotionGraphDecisionNode* record) {
  return record->childCount != 0 ? record->children.Get() : nullptr;
}

}  // namespace

NodeGraphBuilder::NodeGraphBuilder(const MotionGraphNodeRegistry* registry, const MotionGraphVariableSet* variables,
                                   NodeDecisionContext* context, const MotionGraphDecisionNode* root)
    : registry_(registry), context_(context) {
  if (variables != nullptr) {
    NodeGraphVariableMapFiller filler(variableMap_);
    variables->ForEach(filler);
  }
  created_.reserve(17);
  if (root != nullptr) stack_.push_back({root, nullptr, 0});
}

NodeGraphBuilder::~NodeGraphBuilder() {
  // Gives back the reference Step took for each node. A node referenced elsewhere, such as the
  // root after TakeRoot, outlives the builder.
  for (MotionGraphNode* node : held_) node->Release();
}

void NodeGraphBuilder::Link(Frame& frame, MotionGraphNode* child) {
  // frame.next picks the connection, and connection.input the input it feeds; connection 0 may
  // feed input 3. Step comes here only for a frame whose child list is not null.
  const MotionGraphDecisionChild& connection = NodeGraphChildren(frame.record)[frame.next];
  const MotionGraphValue edge = MotionGraphValue::FromRecord({connection.edge[0], connection.edge[1]});
  // edge is a local, so the pointer passed on is valid only during the call. next advances even
  // when nothing was linked, or Step would meet the same connection forever.
  if (frame.node != nullptr && child != nullptr)
    frame.node->SetInput(frame.next, connection.input, child, &edge, variableMap_);
  ++frame.next;
}

// A depth-first walk on an explicit stack, so it can pause between calls. A frame gets its node,
// then its connections are handled one by one, then it is completed and linked to its parent. A
// root with leaves A and B takes 8 steps: create the root, push, create and finish A, the same for
// B, finish the root. If both connections name one record it takes 6, as the second links the
// existing node.
void NodeGraphBuilder::Step() {
  if (stack_.empty()) return;
  Frame& top = stack_.back();
  if (top.node == nullptr && top.next == 0 && created_.count(top.record) == 0) {
    const char* type = top.record->typeName.Get();
    MotionGraphNode* node = registry_ != nullptr ? registry_->Create(type) : nullptr;
    // Stored before the children are visited, and also when null. A record that leads back to
    // itself then finds this entry and is linked rather than built without end, and an unknown
    // type isn't tried twice.
    created_[top.record] = node;
    if (node == nullptr) {
      // An unknown type: the parent's connection stays unconnected.
      stack_.pop_back();
      if (!stack_.empty()) {
        ++stack_.back().next;
      }
      return;
    }
    node->AddReference();
    held_.push_back(node);
    top.node = node;
    node->Attach(context_);
    node->Init(MotionGraphValue::FromRecord({top.record->nativeValue[0], top.record->nativeValue[1]}), variableMap_);
    // The highest input can exceed the number of connections: children feeding inputs 0 and 3 give
    // a count of 2 and a highest of 3.
    uint32_t highest = 0;
    const MotionGraphDecisionChild* children = NodeGraphChildren(top.record);
    for (uint32_t i = 0; children != nullptr && i < top.record->childCount; ++i) {
      if (children[i].input > highest) highest = children[i].input;
    }
    node->SetInputCount(top.record->childCount, highest);
    return;
  }
  const MotionGraphDecisionChild* children = NodeGraphChildren(top.record);
  if (children != nullptr && top.next < top.record->childCount) {
    const MotionGraphDecisionNode* child = children[top.next].node.Get();
    if (child == nullptr) {
      ++top.next;
      return;
    }
    auto found = created_.find(child);
    if (found != created_.end()) {
      Link(top, found->second);
      return;
    }
    // push_back may move the stack's storage and leave top dangling, so top must not be used after
    // it.
    stack_.push_back({child, nullptr, 0});
    return;
  }
  // Copied out because pop_back destroys the frame top refers to.
  MotionGraphNode* node = top.node;
  if (node != nullptr) node->InputsComplete();
  stack_.pop_back();
  if (stack_.empty()) {
    root_ = node;
    return;
  }
  Link(stack_.back(), node);
}

MotionGraphNode* NodeGraphBuilder::TakeRoot() {
  // The caller's reference is taken while the builder still holds its own; FinishBuild deletes the
  // builder next, which could otherwise free the root.
  if (root_ != nullptr) root_->AddReference();
  MotionGraphNode* root = root_;
  root_ = nullptr;
  return root;
}

NodeGraphEvaluation::NodeGraphEvaluation(MotionGraphNodeRegistry* registry, MotionGraphDefinition* definition,
                                         const MotionGraphDecisionNode* root, const MotionGraphNativeSettings* native,
                                         const MotionGraphVariableSet* variables)
    : registry_(registry), definition_(definition), root_(root), variables_(variables) {
  if (variables != nullptr) {
    const MotionGraphVariableDef updateId = variables->Find("CurrentUpdateID");
    if (updateId.type != kMotionGraphUnknownType) updateIdIndex_ = static_cast<int32_t>(updateId.globalIndex);
  }
  // Xorshift never leaves a state of 0, so a missing or zero seed becomes 1. Prepare replaces this
  // value at each evaluation.
  context_.random = native != nullptr && native->seed != 0 ? native->seed : 1u;
}

NodeGraphEvaluation::~NodeGraphEvaluation() {
  if (rootNode_ != nullptr) rootNode_->Release();
  delete builder_;
}

void NodeGraphEvaluation::StartBuild() {
  if (rootNode_ != nullptr) rootNode_->Release();
  rootNode_ = nullptr;
  delete builder_;
  builder_ = nullptr;
  // Cleared before the root test, so a null root counts as built: IsReady returns true and
  // Evaluate gives a default result.
  dirty_ = false;
  if (root_ == nullptr) return;
  builder_ = new (std::nothrow) NodeGraphBuilder(registry_, variables_, &context_, root_);
}

void NodeGraphEvaluation::FinishBuild() {
  rootNode_ = builder_->TakeRoot();
  delete builder_;
  builder_ = nullptr;
}

bool NodeGraphEvaluation::IsReady() {
  // SetRoot only marks the graph dirty, so the old graph stays until this call or Evaluate
  // replaces it.
  if (dirty_) StartBuild();
  if (builder_ != nullptr) {
    const int64_t start = ElapsedNanoseconds();
    // At least one step runs per call, and the clock is read only between steps, so one slow step
    // can exceed the budget.
    do {
      builder_->Step();
    } while (!builder_->Done() && ElapsedNanoseconds() - start < kNodeGraphBuildBudgetNs);
    if (builder_->Done()) FinishBuild();
  }
  return builder_ == nullptr;
}

void NodeGraphEvaluation::Prepare(MotionGraphDecisionFrame& frame) {
  uint32_t random = 0;
  // A frame's own random state is advanced and stored back, so equal starting states give equal
  // sequences.
  if (frame.random != nullptr) {
    random = MotionGraphXorshift(*frame.random);
    *frame.random = random;
  } else {
    random = RandomUInt32();
  }
  context_.random = random != 0 ? random : 1u;
  // Decide copies these names after the evaluation, so leftovers from the last run would be sent
  // again.
  context_.events.clear();
  MotionGraphVariableStore* store = frame.store;
  if (store == nullptr) return;
  NodeGraphValueWriter bools(context_, kMgvBool);
  NodeGraphValueWriter floats(context_, kMgvFloat);
  NodeGraphValueWriter states(context_, kMgvState);
  NodeGraphValueWriter ints(context_, kMgvInt);
  const std::pair<int32_t, NodeGraphValueWriter*> walks[] = {{kMotionGraphBool, &bools},
                                                             {kMotionGraphFloat, &floats},
                                                             {kMotionGraphState, &states},
                                                             {kMotionGraphEvent, &bools},
                                                             {kMotionGraphInteger, &ints}};
  for (const auto& [type, writer] : walks) {
    // The first copy takes everything, since an untouched default may already be too old for
    // ForEachChanged. Later copies take recent changes only, which keeps the context current as
    // long as at most one Age falls between evaluations.
    if (context_.variablesSeen) {
      store->ForEachChanged(type, *writer);
    } else {
      store->ForEach(type, *writer);
    }
  }
  context_.variablesSeen = true;
}

MotionGraphNodeResult NodeGraphEvaluation::Evaluate(MotionGraphDecisionFrame& frame) {
  Prepare(frame);
  if (dirty_) StartBuild();
  if (builder_ != nullptr) {
    while (!builder_->Done()) builder_->Step();
    FinishBuild();
  }
  if (updateIdIndex_ >= 0) {
    // Written after Prepare, so the counter wins over the store's value for the same variable. The
    // first evaluation sees 0, the next 1.
    context_.Write(static_cast<uint32_t>(updateIdIndex_), MotionGraphValue::Int(updateCounter_));
    ++updateCounter_;
  }
  MotionGraphNodeResult result;
  if (rootNode_ != nullptr) rootNode_->Evaluate(result, context_);
  return result;
}

void NodeGraphDecision::Decide(MotionGraphDecision& out, MotionGraphDecisionFrame& frame) {
  const MotionGraphNodeResult result = evaluation_.Evaluate(frame);
  out.Clear();
  if (result.count >= 1 && result.slots[0].Kind() == kMgvState) {
    // Only a state of this graph is taken; anything else keeps the heading.
    const MotionGraphStateData* state = Ptr32<const MotionGraphStateData>::FromOffset(result.slots[0].Word()).Get();
    if (definition_ != nullptr && definition_->IsState(state)) out.target = definition_->LookupState(state);
  }
  // A slot is read only when the count covers it. Slots holding a known state, false and true give
  // a target and a restart without a cut.
  if (result.count > 1 && result.slots[1].IsTrue()) out.flags |= kMotionGraphCut;
  if (result.count > 2 && result.slots[2].IsTrue()) out.flags |= kMotionGraphRestart;
  for (const oSymbol& name : evaluation_.Context().events) out.events.Append(name);
}

void NodeGraphCondition::Choose(const MotionGraphTransitionDef** out, MotionGraphDecisionFrame& frame) {
  const MotionGraphNodeResult result = evaluation_.Evaluate(frame);
  *out = nullptr;
  if (result.count < 1 || result.slots[0].Kind() != kMgvState) return;
  // Transitions arrive with the same State kind as states, so the kind doesn't tell them apart;
  // IsTransition decides before the lookup.
  const MotionGraphTransitionDef* def = Ptr32<const MotionGraphTransitionDef>::FromOffset(result.slots[0].Word()).Get();
  if (definition_ != nullptr && definition_->IsTransition(def)) *out = definition_->LookupTransition(def);
}

bool NodeGraphDecisionEngine::Accepts(MotionGraphDefinition* /*definition*/, const MotionGraphDecisionNode* root,
                                      MotionGraphEngineModules* modules) {
  if (modules == nullptr || modules->native == nullptr || (modules->native->graphFlag & 1u) == 0) return false;
  if (root == nullptr) return true;
  if (registry_ == nullptr) return false;
  std::vector<const MotionGraphDecisionNode*> work{root};
  // A record enters the work list once, so shared children are checked a single time and a cycle
  // of records ends.
  std::unordered_set<const MotionGraphDecisionNode*> seen{root};
  while (!work.empty()) {
    const MotionGraphDecisionNode* record = work.back();
    work.pop_back();
    if (!registry_->Has(record->typeName.Get())) return false;
    const MotionGraphDecisionChild* children = NodeGraphChildren(record);
    // Children pushed in reverse so they are checked in connection order.
    for (uint32_t i = record->childCount; children != nullptr && i > 0; --i) {
      const MotionGraphDecisionNode* child = children[i - 1].node.Get();
      if (child != nullptr && seen.insert(child).second) work.push_back(child);
    }
  }
  return true;
}

MotionGraphDecisionObject* NodeGraphDecisionEngine::Create(MotionGraphDefinition* definition,
                                                           const MotionGraphDecisionNode* root,
                                                           MotionGraphEngineModules* modules,
                                                           const MotionGraphVariableSet* variables,
                                                           DataStreamHub* /*hub*/) {
  // Gives null when memory runs out. Missing modules only mean no seed, and the evaluation then
  // starts from 1.
  return new (std::nothrow)
      NodeGraphDecision(registry_, definition, root, modules != nullptr ? modules->native : nullptr, variables);
}

MotionGraphDecisionCondition* NodeGraphDecisionEngine::CreateCondition(MotionGraphDefinition* definition,
                                                                       const MotionGraphDecisionNode* root,
                                                                       MotionGraphEngineModules* modules,
                                                                       const MotionGraphVariableSet* variables,
                                                                       DataStreamHub* /*hub*/) {
  // NodeGraphCondition never calls IsReady, so its graph is built inside the first Choose, without
  // a time limit.
  return new (std::nothrow)
      NodeGraphCondition(registry_, definition, root, modules != nullptr ? modules->native : nullptr, variables);
}
