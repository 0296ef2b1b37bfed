// Random and linear choice nodes. Random nodes pick an input by weight
// (optionally never the same twice in a row) once per entry or each time
// the picked state finishes; linear sequences play their inputs one after
// another and end a decision scope, restarting whenever they are resolved.
#pragma once

#include <vector>

#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/motion_graph_node_pool.h"

// Weights from each edge's "Weight" (an input without a numeric one weighs
// 1), and the weighted choice over them.
class RandomNodeBase : public MotionGraphNodeWithInputs {
 public:
  void SetInputCount(uint32_t inputCount, uint32_t highestInputNumber) override;
  void InputsComplete() override;
  void Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) override;
  // The highest input whose cumulative start does not exceed the draw,
  // skipping the last choice when repeats are avoided.
  int32_t ChooseWeightedInput(NodeDecisionContext& context);
  float Weight(uint32_t index) const { return index < weights_.Size() ? weights_[index] : 0.0f; }

 protected:
  void OnInput(uint32_t index, const MotionGraphValue* edgeParameters,
               const MotionGraphVariableMap& variableMap) override;

  MotionGraphWeightArray weights_;
  MotionGraphWeightArray starts_;
  float total_ = 0;
  bool avoidRepeats_ = false;
  int32_t lastChoice_ = -1;
  StandardVariableIndices standard_;
  int32_t updateIdIndex_ = -1;
  int32_t lastUpdateId_ = -99;
  bool continuing_ = false;
};

// A reference to a freshly picked input, once per resolution.
class RandomChoiceEndDecisionScopeNode : public RandomNodeBase {
 public:
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;
};

// Picks on each entry and evaluates the pick every update.
class RandomChoiceOnEntryNode : public RandomNodeBase {
 public:
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;

 private:
  int32_t current_ = -1;
};

// Holds a reference to its pick until the picked state finishes (without a
// restart) or the node is re-entered after a gap.
class RandomSequenceBeginDecisionScopeNode : public RandomNodeBase {
 public:
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;

 private:
  MotionGraphNodeEvaluator* current_ = nullptr;
};

// Evaluates its pick directly and picks again when its state finishes.
class RandomSequenceNode : public RandomNodeBase {
 public:
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;

 private:
  int32_t current_ = -1;
};

// "WaitForCompletion", "Looping" and the standard indices.
class LinearSequenceBase : public MotionGraphNodeWithInputs {
 public:
  void Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) override;

 protected:
  bool waitForCompletion_ = false;
  bool looping_ = false;
  bool atEnd_ = false;
  int32_t next_ = 0;
  StandardVariableIndices standard_;
};

// Each element resolved to a reference when the sequence steps onto it.
class LinearSequenceOfScopes : public LinearSequenceBase {
 public:
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;
  void Reset();

 private:
  void Step(NodeDecisionContext& context);
  MotionGraphNodeEvaluator* last_ = nullptr;
  MotionGraphNodeEvaluator* current_ = nullptr;
};

// Each element evaluated directly every update.
class LinearSequenceOfInputs : public LinearSequenceBase {
 public:
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;
  void Reset();

 private:
  int32_t NextPosition();
  int32_t current_ = -1;
};

// The registered node: restarts the embedded sequence and answers a
// reference to it; configuration calls pass through to the sequence.
template <class Sequence>
class LinearSequenceWrapper : public MotionGraphNode {
 public:
  void SetInputCount(uint32_t inputCount, uint32_t highestInputNumber) override {
    sequence_.SetInputCount(inputCount, highestInputNumber);
  }
  void SetInput(uint32_t ordinal, uint32_t inputNumber, MotionGraphNode* node, const MotionGraphValue* edgeParameters,
                const MotionGraphVariableMap& variableMap) override {
    sequence_.SetInput(ordinal, inputNumber, node, edgeParameters, variableMap);
  }
  void InputsComplete() override { sequence_.InputsComplete(); }
  void Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) override {
    sequence_.Init(parameters, variableMap);
  }
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& /*context*/) override {
    sequence_.Reset();
    result = MotionGraphNodeResult();
    result.slots[0] = MotionGraphValue::NodeRef(&sequence_);
    result.count = 1;
    return result;
  }
  Sequence& Embedded() { return sequence_; }

 private:
  Sequence sequence_;
};

void RegisterMotionGraphSequenceNodeTypes(MotionGraphNodeRegistry& registry);
