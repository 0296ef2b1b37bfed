/*
 * Evaluates the nodes that end or steer a decision: a leaf writes a state into the caller's
 * result, while a selector picks one input and passes the same result on to it through
 * EvaluateInput. Init and OnInput read the parameters once, and Evaluate then works only from the
 * stored members and the variable's current value. Inputs are indexed from 0 here, so index 0 is
 * the one the class comments call input 1. The factories at the end tie each node class to its
 * type name.
 */
#include "engine/motiongraph/motion_graph_result_nodes.h"

#include <limits>
#include <new>

#include "engine/motiongraph/motion_graph_action_nodes.h"
#include "engine/motiongraph/motion_graph_scope_nodes.h"
#include "engine/motiongraph/motion_graph_sequence_nodes.h"

namespace {

MotionGraphNodeResult& EmptyResult(MotionGraphNodeResult& result) {
  result = MotionGraphNodeResult();
  return result;
}

template <class T>
class SimpleNodeFactory : public MotionGraphNodeFactory {
 public:
  MotionGraphNode* Create() override { return new (std::nothrow) T(); }
};

// SimpleNodeFactory default-constructs its node, which leaves cut false, so the cutting variant
// needs a factory of its own.
class CutToStateOutputFactory : public MotionGraphNodeFactory {
 public:
  MotionGraphNode* Create() override { return new (std::nothrow) StateOutputNode(true); }
};

}  // namespace

MotionGraphNodeResult& ConstResultNode::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) {
  return EvaluateInput(*this, 0, context, result);
}

// A parameter of another kind leaves the payload at 0, and Evaluate still outputs a State holding
// that 0.
void StateOutputNode::Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& /*variableMap*/) {
  if (parameters.Kind() == kMgvStateId) state_ = parameters.Word();
}

MotionGraphNodeResult& StateOutputNode::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& /*context*/) {
  EmptyResult(result);
  result.slots[0] = MotionGraphValue::State(state_);
  result.count = 1;
  if (cut_) {
    result.slots[1] = MotionGraphValue::Bool(true);
    result.count = 2;
  }
  return result;
}

// Without a "VariableName" string the index stays at -1.
void VariableSelectorNode::Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) {
  oStringA name;
  if (ReadStringParameter(parameters, "VariableName", &name)) variable_ = LookupVariable(variableMap, name);
}

MotionGraphNodeResult& VariableResultBoolNode::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) {
  const MotionGraphValue value = ReadVariable(context, variable_);
  if (value.Kind() != kMgvBool && value.Kind() != kMgvInt) return EmptyResult(result);
  return EvaluateInput(*this, value.IsTrue() ? 1 : 0, context, result);
}

// With value 2 and an input at index 2, that input is evaluated; with value 7 and nothing at index
// 7, index 0 is the fallback. A negative value becomes a very large index, so the fallback then
// depends on Input returning null for it. A value that isn't an Int gives an empty result, not the
// fallback.
MotionGraphNodeResult& VariableResultEnumNode::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) {
  const MotionGraphValue value = ReadVariable(context, variable_);
  if (value.Kind() != kMgvInt) return EmptyResult(result);
  const auto v = static_cast<uint32_t>(value.AsInt());
  if (Input(v) != nullptr) return EvaluateInput(*this, v, context, result);
  return EvaluateInput(*this, 0, context, result);
}

void VariableResultFloatNode::SetInputCount(uint32_t inputCount, uint32_t highestInputNumber) {
  MotionGraphNodeWithInputs::SetInputCount(inputCount, highestInputNumber);
  if (inputCount_ <= 0 || lower_ != nullptr) return;
  lower_.reset(new (std::nothrow) float[static_cast<uint32_t>(inputCount_)]);
  upper_.reset(new (std::nothrow) float[static_cast<uint32_t>(inputCount_)]);
  // Both arrays exist or neither does, so the other methods need to test lower_ alone.
  if (lower_ == nullptr || upper_ == nullptr) {
    lower_.reset();
    upper_.reset();
    return;
  }
  for (int32_t i = 0; i < inputCount_; ++i) {
    // Comparisons with NaN are false, so an input that never gets bounds can't match in Evaluate.
    lower_[i] = std::numeric_limits<float>::quiet_NaN();
    upper_[i] = std::numeric_limits<float>::quiet_NaN();
  }
}

void VariableResultFloatNode::OnInput(uint32_t index, const MotionGraphValue* edgeParameters,
                                      const MotionGraphVariableMap& /*variableMap*/) {
  if (edgeParameters == nullptr || lower_ == nullptr) return;
  float bound = 0;
  if (!ReadParameter(*edgeParameters, "Min").Numeric(&bound)) return;
  lower_[index] = bound;
  // If "Max" is missing or not numeric, the upper bound stays NaN and the input matches nothing
  // despite its valid "Min".
  if (ReadParameter(*edgeParameters, "Max").Numeric(&bound)) upper_[index] = bound;
}

MotionGraphNodeResult& VariableResultFloatNode::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) {
  float x = 0;
  if (!ReadVariable(context, variable_).Numeric(&x)) return EmptyResult(result);
  // Ranges are tried in index order and include both ends: with [0, 1] and [1, 2], a value of 1
  // picks index 0 and 1.5 picks index 1. A value of 5 fits neither and falls through to index 0.
  for (int32_t i = 0; lower_ != nullptr && i < inputCount_; ++i) {
    if (lower_[i] <= x && x <= upper_[i]) return EvaluateInput(*this, static_cast<uint32_t>(i), context, result);
  }
  return EvaluateInput(*this, 0, context, result);
}

void RegisterMotionGraphNodeTypes(MotionGraphNodeRegistry& registry) {
  registry.Register("MotionGraph.ConstResult", new (std::nothrow) SimpleNodeFactory<ConstResultNode>());
  registry.Register("MotionGraph.CutToStateOutput", new (std::nothrow) CutToStateOutputFactory());
  registry.Register("MotionGraph.StateOutput", new (std::nothrow) SimpleNodeFactory<StateOutputNode>());
  registry.Register("MotionGraph.StateTransitionOutput", new (std::nothrow) SimpleNodeFactory<StateOutputNode>());
  registry.Register("MotionGraph.VariableResultBool", new (std::nothrow) SimpleNodeFactory<VariableResultBoolNode>());
  registry.Register("MotionGraph.VariableResultEnum", new (std::nothrow) SimpleNodeFactory<VariableResultEnumNode>());
  registry.Register("MotionGraph.VariableResultFloat", new (std::nothrow) SimpleNodeFactory<VariableResultFloatNode>());
  RegisterMotionGraphActionNodeTypes(registry);
  RegisterMotionGraphScopeNodeTypes(registry);
  RegisterMotionGraphSequenceNodeTypes(registry);
}
