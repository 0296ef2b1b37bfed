/*
 * Plays one-off action inputs over a looping input, chosen by integer variables that are read on
 * every evaluation. SetInput sorts the connected nodes into loops and actions, and Init finds the
 * variables by name; both must come before Evaluate. Evaluate carries the running action, the last
 * request and a pending phase from one call to the next. When an action finishes, it raises the
 * completion event and moves on to the queued action or the loop within the same call.
 */
#include "engine/motiongraph/motion_graph_action_nodes.h"

#include <new>

#include "engine/animation/anim_log.h"

namespace {

// A variable of another kind counts as the fallback; Evaluate passes -1, which means no action or
// no loop.
int32_t ActionIntOr(const MotionGraphValue& value, int32_t fallback) {
  return value.Kind() == kMgvInt ? value.AsInt() : fallback;
}

class ActionHandlerFactory : public MotionGraphNodeFactory {
 public:
  explicit ActionHandlerFactory(bool scopes) : scopes_(scopes) {}
  MotionGraphNode* Create() override { return new (std::nothrow) ActionHandlerNode(scopes_); }

 private:
  bool scopes_;
};

}  // namespace

// Gives back the references SetInput took; unconnected positions are null. No reference is taken
// on currentNode_, so none is released.
ActionHandlerNode::~ActionHandlerNode() {
  for (MotionGraphNode* node : loops_) {
    if (node != nullptr) node->Release();
  }
  for (MotionGraphNode* node : actions_) {
    if (node != nullptr) node->Release();
  }
}

// Input 0 is ignored. Input 1 becomes loops_[0] and 1000 loops_[999]; 1001 becomes actions_[0] and
// 2024 actions_[1023]; 2025 is the first one refused.
void ActionHandlerNode::SetInput(uint32_t /*ordinal*/, uint32_t inputNumber, MotionGraphNode* node,
                                 const MotionGraphValue* /*edgeParameters*/,
                                 const MotionGraphVariableMap& /*variableMap*/) {
  if (inputNumber == 0) return;
  if (inputNumber >= kMotionGraphFirstActionInput + kMotionGraphMaxActionInputs) {
    if (!refusedLogged_)
      AnimLog("MotionGraph: action handler input %u refused (at most %u action inputs)", inputNumber,
              kMotionGraphMaxActionInputs);
    refusedLogged_ = true;
    return;
  }
  std::vector<MotionGraphNode*>& inputs = inputNumber < kMotionGraphFirstActionInput ? loops_ : actions_;
  const uint32_t index =
      inputNumber < kMotionGraphFirstActionInput ? inputNumber - 1 : inputNumber - kMotionGraphFirstActionInput;
  // Inputs may arrive in any order. Skipped positions stay null, and Loop and Action return them
  // as null.
  if (index >= inputs.size()) inputs.resize(index + 1, nullptr);
  // The new reference is taken before the old one is released, so setting the same node again
  // cannot drop its last reference.
  if (node != nullptr) node->AddReference();
  if (inputs[index] != nullptr) inputs[index]->Release();
  inputs[index] = node;
}

void ActionHandlerNode::InputsComplete() {
  loops_.shrink_to_fit();
  actions_.shrink_to_fit();
}

// The pattern must equal the prefix of the action block's handler: "Body" looks up "Body_Loop",
// "Body_Action" and so on. Without the parameter nothing is looked up and the four indices stay at
// -1.
void ActionHandlerNode::Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) {
  oStringA pattern;
  if (!ReadStringParameter(parameters, "VariableNamePattern", &pattern)) return;
  completionEvent_ = oSymbol(oStringA::FromFormat("%s_CompletionEvent", pattern.Text()));
  loopIndex_ = LookupVariable(variableMap, oStringA::FromFormat("%s_Loop", pattern.Text()));
  actionIndex_ = LookupVariable(variableMap, oStringA::FromFormat("%s_Action", pattern.Text()));
  pendingIndex_ = LookupVariable(variableMap, oStringA::FromFormat("%s_ActionPending", pattern.Text()));
  updateIndex_ = LookupVariable(variableMap, oStringA::FromFormat("%s_Update", pattern.Text()));
  standard_.Resolve(variableMap);
}

MotionGraphNodeResult& ActionHandlerNode::EvaluateAction(int32_t index, NodeDecisionContext& context,
                                                         MotionGraphNodeResult& result) {
  // Cleared first, so a missing action yields an empty result and not the caller's earlier one.
  result = MotionGraphNodeResult();
  MotionGraphNode* node = index >= 0 ? Action(static_cast<uint32_t>(index)) : nullptr;
  return node != nullptr ? node->Evaluate(result, context) : result;
}

// Evaluates the action input once and keeps the node reference from its first slot. Evaluate then
// runs that node directly, so the choice made inside the input is not repeated while the action
// plays.
MotionGraphNodeEvaluator* ActionHandlerNode::ResolveAction(int32_t index, NodeDecisionContext& context) {
  MotionGraphNode* node = index >= 0 ? Action(static_cast<uint32_t>(index)) : nullptr;
  if (node == nullptr) return nullptr;
  MotionGraphNodeResult result;
  node->Evaluate(result, context);
  return result.count >= 1 ? result.slots[0].AsNodeRef() : nullptr;
}

MotionGraphNodeResult& ActionHandlerNode::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) {
  // 1. The update strobe switches the request back to the action variable.
  if (ReadVariable(context, updateIndex_).IsTrue()) {
    const MotionGraphValue action = ReadVariable(context, actionIndex_);
    // Outside the pending phase, an update restarts the action even if its number is unchanged. In
    // the pending phase the action was already started from the pending variable, so it keeps
    // running if the action variable now holds the same number.
    if (!pendingPhase_ || lastRequested_ != static_cast<int32_t>(action.Word())) {
      currentAction_ = -1;
      currentNode_ = nullptr;
      lastRequested_ = -1;
    }
    pendingPhase_ = false;
  }
  // 2. The request and the queued action, both read before anything moves.
  const int32_t requested = ActionIntOr(ReadVariable(context, pendingPhase_ ? pendingIndex_ : actionIndex_), -1);
  const int32_t pending = ActionIntOr(ReadVariable(context, pendingIndex_), -1);
  // 3. A changed request starts its action at once.
  if (requested < 0) {
    // A negative request also drops an action that is still running, and step 5 then plays the
    // loop.
    currentAction_ = -1;
    currentNode_ = nullptr;
  } else if (requested != lastRequested_) {
    currentAction_ = requested;
    if (scopes_) currentNode_ = ResolveAction(requested, context);
  }
  lastRequested_ = requested;
  // 4. The running action, and what follows its completion.
  MotionGraphNodeResult r;
  if (scopes_) {
    if (currentNode_ != nullptr) currentNode_->Evaluate(r, context);
  } else if (currentAction_ != -1) {
    EvaluateAction(currentAction_, context, r);
  }
  const bool finished = scopes_ ? HasResultStateFinishedWithoutRestart(standard_, context, r)
                                : HasResultStateFinished(standard_, context, r);
  if (finished) {
    context.events.push_back(completionEvent_);
    // Nothing is queued behind the finished action, so clearing it lets step 5 return the loop in
    // this same call.
    if (pending < 0) {
      currentAction_ = -1;
      currentNode_ = nullptr;
      if (scopes_) lastRequested_ = -1;
    } else if (scopes_) {
      currentNode_ = ResolveAction(pending, context);
      lastRequested_ = pending;
      if (currentNode_ != nullptr) {
        MotionGraphNodeResult n;
        currentNode_->Evaluate(n, context);
        // If the queued action makes the same choice as the finished one, as when one action is
        // queued twice, the result is turned into a restart.
        r = n.count >= 1 && r.count >= 1 && SameChoice(n, r) ? MakeRestartResult(n) : n;
      }
    } else {
      currentAction_ = pending;
      if (Action(static_cast<uint32_t>(pending)) != nullptr) {
        MotionGraphNodeResult n;
        EvaluateAction(pending, context, n);
        lastRequested_ = pending;
        r = n.count >= 1 && r.count >= 1 && SameChoice(n, r) ? MakeRestartResult(n) : n;
      }
    }
    // The action variable still names the finished action until the block has retired it, so
    // requests are read from the pending variable until the next update. With 4 and 7 queued,
    // finishing 4 starts 7 here; the update then shows 7 as the action, and it plays on without a
    // restart.
    pendingPhase_ = true;
  }
  // 5. Without an action, the loop input the loop variable chooses.
  if (scopes_ ? currentNode_ == nullptr : currentAction_ == -1) {
    // With scopes the test is on the resolved node, so an action that resolves to nothing falls
    // back to the loop. Without scopes, an action number with no connected input returns an empty
    // result instead.
    const int32_t loop = ActionIntOr(ReadVariable(context, loopIndex_), -1);
    result = MotionGraphNodeResult();
    MotionGraphNode* node = loop >= 0 ? Loop(static_cast<uint32_t>(loop)) : nullptr;
    return node != nullptr ? node->Evaluate(result, context) : result;
  }
  result = r;
  return result;
}

// Both names create the same node class; the flag decides whether an action is evaluated through
// its input each time or held as a resolved node.
void RegisterMotionGraphActionNodeTypes(MotionGraphNodeRegistry& registry) {
  registry.Register("MotionGraphActions.ActionHandlerNoDecisionScopes", new (std::nothrow) ActionHandlerFactory(false));
  registry.Register("MotionGraphActions.ActionHandlerWithDecisionScopes",
                    new (std::nothrow) ActionHandlerFactory(true));
}
