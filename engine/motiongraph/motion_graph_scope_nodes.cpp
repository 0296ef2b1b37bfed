/*
 * Separates choosing a branch from playing it: a reference is resolved once through
 * ResolveNodeReference and stored as a plain evaluator pointer, and later updates call Evaluate on
 * that pointer without resolving again. Both latching nodes call ReadUpdateId first, because the
 * continuing flag it sets decides whether the stored choice still holds. The factories tie the
 * nodes to the names registered at the bottom, and one handler class serves two of those names
 * through its scope flag.
 */
#include "engine/motiongraph/motion_graph_scope_nodes.h"

#include <new>

namespace {

class EndDecisionScopeFactory : public MotionGraphNodeFactory {
 public:
  MotionGraphNode* Create() override { return new (std::nothrow) EndDecisionScopeNode(); }
};

class OnEntryBeginDecisionScopeFactory : public MotionGraphNodeFactory {
 public:
  MotionGraphNode* Create() override { return new (std::nothrow) OnEntryBeginDecisionScopeNode(); }
};

class MultiTriggerHandlerFactory : public MotionGraphNodeFactory {
 public:
  explicit MultiTriggerHandlerFactory(bool scope) : scope_(scope) {}
  MotionGraphNode* Create() override { return new (std::nothrow) MultiTriggerHandlerNode(scope_); }

 private:
  bool scope_;
};

}  // namespace

MotionGraphNodeResult& EndDecisionScopeNode::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& /*context*/) {
  result = MotionGraphNodeResult();
  result.slots[0] = MotionGraphValue::NodeRef(Input(0));
  result.count = 1;
  return result;
}

void OnEntryBeginDecisionScopeNode::Init(const MotionGraphValue& /*parameters*/,
                                         const MotionGraphVariableMap& variableMap) {
  updateIdIndex_ = LookupVariable(variableMap, "CurrentUpdateID");
}

MotionGraphNodeResult& OnEntryBeginDecisionScopeNode::Evaluate(MotionGraphNodeResult& result,
                                                               NodeDecisionContext& context) {
  ReadUpdateId(context, updateIdIndex_, &lastUpdateId_, &continuing_);
  // A null resolution is kept as well, so the node answers an empty result until its next entry.
  if (!continuing_) latched_ = ResolveNodeReference(*this, 0, context);
  result = MotionGraphNodeResult();
  return latched_ != nullptr ? latched_->Evaluate(result, context) : result;
}

void MultiTriggerHandlerNode::Init(const MotionGraphValue& /*parameters*/, const MotionGraphVariableMap& variableMap) {
  standard_.Resolve(variableMap);
  updateIdIndex_ = LookupVariable(variableMap, "CurrentUpdateID");
}

void MultiTriggerHandlerNode::SetInputCount(uint32_t inputCount, uint32_t highestInputNumber) {
  // The base call comes first because the sizing below reads InputCount(). With 4 inputs triggers_
  // gets 3 entries, each -1 until OnInput finds a variable for it.
  MotionGraphNodeWithInputs::SetInputCount(inputCount, highestInputNumber);
  // Sized by the inputs the node took (none for a runaway input number).
  if (InputCount() > 1 && triggers_.empty()) triggers_.assign(static_cast<uint32_t>(InputCount()) - 1, -1);
}

void MultiTriggerHandlerNode::OnInput(uint32_t index, const MotionGraphValue* edgeParameters,
                                      const MotionGraphVariableMap& variableMap) {
  // Input index i keeps its trigger at i - 1, so index 3 fills triggers_[2]. Index 0 is the
  // default branch and has no entry.
  if (index == 0 || index > triggers_.size() || edgeParameters == nullptr) return;
  oStringA name;
  if (ReadStringParameter(*edgeParameters, "Trigger", &name)) triggers_[index - 1] = LookupVariable(variableMap, name);
}

MotionGraphNodeResult& MultiTriggerHandlerNode::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) {
  ReadUpdateId(context, updateIdIndex_, &lastUpdateId_, &continuing_);
  bool fired = false;
  // The lowest true trigger wins, and it replaces a branch that is still being held.
  for (uint32_t i = 0; i < triggers_.size() && !fired; ++i) {
    if (!ReadVariable(context, triggers_[i]).IsTrue()) continue;
    fired = true;
    if (scope_) {
      latchedNode_ = ResolveNodeReference(*this, i + 1, context);
    } else {
      latchedIndex_ = static_cast<int32_t>(i + 1);
      latched_ = true;
    }
  }
  result = MotionGraphNodeResult();
  bool holding = false;
  // With a scope, a trigger whose reference resolved to null holds nothing, and the default branch
  // answers instead.
  if (scope_ ? latchedNode_ != nullptr : latched_) {
    if (scope_) {
      latchedNode_->Evaluate(result, context);
    } else {
      EvaluateInput(*this, static_cast<uint32_t>(latchedIndex_), context, result);
    }
    // The branch has to be evaluated before this test, which needs its result to look up the
    // state. A trigger that fires on re-entry keeps its branch, although continuing_ is false.
    holding = !(HasResultStateFinished(standard_, context, result) || (!continuing_ && !fired));
    if (!holding) {
      latchedNode_ = nullptr;
      latched_ = false;
    }
  }
  // When the latch was released just above, the default branch is evaluated in this same update.
  if (holding) return result;
  return EvaluateInput(*this, 0, context, result);
}

void RegisterMotionGraphScopeNodeTypes(MotionGraphNodeRegistry& registry) {
  registry.Register("MotionGraphEventHandling.EndDecisionScope", new (std::nothrow) EndDecisionScopeFactory());
  registry.Register("MotionGraphEventHandling.MultiTriggerHandlerBeginDecisionScope",
                    new (std::nothrow) MultiTriggerHandlerFactory(true));
  registry.Register("MotionGraphEventHandling.MultiTriggerHandlerNoDecisionScope",
                    new (std::nothrow) MultiTriggerHandlerFactory(false));
  registry.Register("MotionGraphEventHandling.OnEntryBeginDecisionScope",
                    new (std::nothrow) OnEntryBeginDecisionScopeFactory());
}
