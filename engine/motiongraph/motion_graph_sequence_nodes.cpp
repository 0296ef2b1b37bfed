/*
 * Picks one input at random or in order and stays with it until its state lets the node move on.
 * Weights must be set up in sequence: SetInputCount allocates them, OnInput overwrites single
 * entries, and InputsComplete sums them into the starts that ChooseWeightedInput reads. The
 * sequence nodes share one pattern: evaluate the current element into r and return it if it stays,
 * otherwise advance, evaluate the new element into n and combine both in SequenceNextResult, so a
 * switch completes within one update. The linear sequences are reached through
 * LinearSequenceWrapper, which resets them and hands out a reference.
 */
#include "engine/motiongraph/motion_graph_sequence_nodes.h"

#include <new>

namespace {

bool SequenceFlag(const MotionGraphValue& parameters, const char* name) {
  return ReadParameter(parameters, name).IsTrue();
}

// r replaced by n, restarting when n names the state r finished in.
MotionGraphNodeResult& SequenceNextResult(MotionGraphNodeResult& result, const MotionGraphNodeResult& r,
                                          const MotionGraphNodeResult& n, bool restart) {
  // SameChoice is reached only when both results hold at least one slot; an empty n is passed on
  // unchanged.
  result = restart && n.count >= 1 && r.count >= 1 && SameChoice(n, r) ? MakeRestartResult(n) : n;
  return result;
}

template <class T>
class SequenceNodeFactory : public MotionGraphNodeFactory {
 public:
  MotionGraphNode* Create() override { return new (std::nothrow) T(); }
};

}  // namespace

void RandomNodeBase::SetInputCount(uint32_t inputCount, uint32_t highestInputNumber) {
  MotionGraphNodeWithInputs::SetInputCount(inputCount, highestInputNumber);
  // An existing array is left alone, so a repeated call does not wipe weights already read. Both
  // arrays need the same size, because the loops index starts_ up to weights_.Size().
  if (inputCount_ > 0 && weights_.Empty()) {
    // Without both arrays the node weighs nothing.
    if (!weights_.Assign(static_cast<uint32_t>(inputCount_), 1.0f) ||
        !starts_.Assign(static_cast<uint32_t>(inputCount_), 0.0f)) {
      weights_.Clear();
      starts_.Clear();
    }
  }
}

void RandomNodeBase::OnInput(uint32_t index, const MotionGraphValue* edgeParameters,
                             const MotionGraphVariableMap& /*variableMap*/) {
  float weight = 0;
  // The index test also covers the case where allocation failed and weights_ is empty. Numeric
  // comes last, so the default of 1 is overwritten only when a number was read.
  if (edgeParameters != nullptr && index < weights_.Size() && ReadParameter(*edgeParameters, "Weight").Numeric(&weight))
    weights_[index] = weight;
}

void RandomNodeBase::InputsComplete() {
  // Weights 1, 3 and 2 give starts 0, 1 and 4 and a total of 6. Starting again from 0 lets the
  // call be repeated.
  total_ = 0;
  for (uint32_t i = 0; i < weights_.Size(); ++i) {
    starts_[i] = total_;
    total_ += weights_[i];
  }
}

void RandomNodeBase::Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) {
  avoidRepeats_ = SequenceFlag(parameters, "AvoidRepeats");
  standard_.Resolve(variableMap);
  updateIdIndex_ = LookupVariable(variableMap, "CurrentUpdateID");
}

int32_t RandomNodeBase::ChooseWeightedInput(NodeDecisionContext& context) {
  // Copied first, because the loop overwrites lastChoice_ with every candidate it passes.
  const int32_t last = lastChoice_;
  const bool skip = avoidRepeats_ && last >= 0 && static_cast<uint32_t>(last) < weights_.Size();
  // The skipped input's weight is left out of the draw and added back once the loop passes it.
  // With weights 1, 3, 2 and last choice 1, the range is 3: a draw of 2 passes input 0, becomes 5
  // at the skipped input and reaches input 2, whose start is 4. A draw of 0.5 becomes 3.5 and
  // stays with input 0.
  float r = NextRandom(context, 0, 1) * (skip ? total_ - weights_[static_cast<uint32_t>(last)] : total_);
  for (uint32_t i = 0; i < weights_.Size(); ++i) {
    if (skip && static_cast<int32_t>(i) == last) {
      r += weights_[i];
      continue;
    }
    if (r >= starts_[i]) lastChoice_ = static_cast<int32_t>(i);
  }
  // The old value comes back when no candidate qualified: a lone input is repeated even when
  // repeats are avoided, and a node without weights returns the initial -1.
  return lastChoice_;
}

MotionGraphNodeResult& RandomChoiceEndDecisionScopeNode::Evaluate(MotionGraphNodeResult& result,
                                                                  NodeDecisionContext& context) {
  // Every call draws again and updates lastChoice_, so evaluating this node has a side effect even
  // if the reference goes unused.
  const int32_t pick = ChooseWeightedInput(context);
  result = MotionGraphNodeResult();
  result.slots[0] = MotionGraphValue::NodeRef(Input(static_cast<uint32_t>(pick)));
  result.count = 1;
  return result;
}

MotionGraphNodeResult& RandomChoiceOnEntryNode::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) {
  ReadUpdateId(context, updateIdIndex_, &lastUpdateId_, &continuing_);
  // lastChoice_ outlives a gap in evaluation, so "AvoidRepeats" compares the new pick with that of
  // the previous entry.
  if (!continuing_) current_ = ChooseWeightedInput(context);
  return EvaluateInput(*this, static_cast<uint32_t>(current_), context, result);
}

MotionGraphNodeResult& RandomSequenceBeginDecisionScopeNode::Evaluate(MotionGraphNodeResult& result,
                                                                      NodeDecisionContext& context) {
  ReadUpdateId(context, updateIdIndex_, &lastUpdateId_, &continuing_);
  if (current_ == nullptr)
    current_ = ResolveNodeReference(*this, static_cast<uint32_t>(ChooseWeightedInput(context)), context);
  MotionGraphNodeResult r;
  // The old pick is evaluated even after a gap, because r is needed below to tell whether the new
  // pick names the same state.
  if (current_ != nullptr) current_->Evaluate(r, context);
  const bool finished = HasResultStateFinished(standard_, context, r);
  const bool restarting = r.count == 3 && r.slots[2].IsTrue();
  // A finished state whose result asks for a restart in its third slot keeps its pick. A gap
  // always leads to a new one.
  if (continuing_ && (!finished || restarting)) {
    result = r;
    return result;
  }
  current_ = ResolveNodeReference(*this, static_cast<uint32_t>(ChooseWeightedInput(context)), context);
  MotionGraphNodeResult n;
  if (current_ != nullptr) current_->Evaluate(n, context);
  return SequenceNextResult(result, r, n, HasResultStateFinishedWithoutRestart(standard_, context, r));
}

MotionGraphNodeResult& RandomSequenceNode::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) {
  // No update ID is read here, so a gap in evaluation does not cause a new pick; only a finished
  // state does.
  if (current_ == -1) current_ = ChooseWeightedInput(context);
  MotionGraphNodeResult r;
  EvaluateInput(*this, static_cast<uint32_t>(current_), context, r);
  if (!HasResultStateFinished(standard_, context, r) || (r.count == 3 && r.slots[2].IsTrue())) {
    result = r;
    return result;
  }
  current_ = ChooseWeightedInput(context);
  MotionGraphNodeResult n;
  EvaluateInput(*this, static_cast<uint32_t>(current_), context, n);
  // Restart can be passed as true because this line is reached only after the state in r has
  // finished.
  return SequenceNextResult(result, r, n, true);
}

void LinearSequenceBase::Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) {
  waitForCompletion_ = SequenceFlag(parameters, "WaitForCompletion");
  looping_ = SequenceFlag(parameters, "Looping");
  standard_.Resolve(variableMap);
}

void LinearSequenceOfScopes::Reset() {
  next_ = 0;
  last_ = nullptr;
  // A null current_ makes the next Evaluate call Step, which resolves the first input anew.
  current_ = nullptr;
  atEnd_ = false;
}

void LinearSequenceOfScopes::Step(NodeDecisionContext& context) {
  const int32_t n = inputCount_ > 0 ? inputCount_ : 0;
  // Wrapping comes before the bounds test, so a looping sequence of two inputs steps 0, 1, 0.
  // Without any inputs it still falls through to the end branch and current_ stays null.
  if (next_ >= n && looping_) next_ = 0;
  if (next_ < n) {
    current_ = ResolveNodeReference(*this, static_cast<uint32_t>(next_), context);
    ++next_;
    last_ = current_;
    return;
  }
  next_ = n > 0 ? n - 1 : 0;
  atEnd_ = true;
  // Past the last input the sequence keeps the reference it already holds. With two inputs and no
  // looping, the third step lands here.
  current_ = last_;
}

MotionGraphNodeResult& LinearSequenceOfScopes::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) {
  if (current_ == nullptr) Step(context);
  MotionGraphNodeResult r;
  if (current_ != nullptr) current_->Evaluate(r, context);
  // When waiting, the element stays until its state has finished with no restart requested.
  // Otherwise it stays only until its state has become the current one.
  const bool stay = waitForCompletion_
                        ? !(HasResultStateFinished(standard_, context, r) && !(r.count > 2 && r.slots[2].IsTrue()))
                        : !IsResultStateCurrent(standard_, context, r);
  if (stay) {
    result = r;
    return result;
  }
  Step(context);
  MotionGraphNodeResult n;
  if (current_ != nullptr) current_->Evaluate(n, context);
  // atEnd_ is read after Step may have set it, so a sequence that has just run out does not
  // restart its last state.
  return SequenceNextResult(result, r, n, HasResultStateFinishedWithoutRestart(standard_, context, r) && !atEnd_);
}

void LinearSequenceOfInputs::Reset() {
  next_ = 0;
  current_ = -1;
  atEnd_ = false;
}

int32_t LinearSequenceOfInputs::NextPosition() {
  const int32_t n = inputCount_ > 0 ? inputCount_ : 0;
  // The position is saved before next_ advances. With three inputs, repeated calls return 0, 1, 2,
  // 0 when looping and 0, 1, 2, 2 otherwise.
  const int32_t position = next_;
  if (looping_) {
    next_ = n > 0 ? (next_ + 1) % n : 0;
  } else {
    atEnd_ = true;
    next_ = n > 0 && next_ + 1 > n - 1 ? n - 1 : next_ + 1;
  }
  return position;
}

MotionGraphNodeResult& LinearSequenceOfInputs::Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) {
  // -1 marks a sequence that was just created or reset, so the first position is taken here and
  // later ones only when an element gives way.
  if (current_ == -1) current_ = NextPosition();
  MotionGraphNodeResult r;
  EvaluateInput(*this, static_cast<uint32_t>(current_), context, r);
  const bool stay = waitForCompletion_
                        ? !(HasResultStateFinished(standard_, context, r) && !(r.count > 2 && r.slots[2].IsTrue()))
                        : !IsResultStateCurrent(standard_, context, r);
  if (stay) {
    result = r;
    return result;
  }
  current_ = NextPosition();
  MotionGraphNodeResult n;
  // Only the position is stored, so the input is looked up again on each update and no resolved
  // reference is kept between them.
  EvaluateInput(*this, static_cast<uint32_t>(current_), context, n);
  return SequenceNextResult(result, r, n, HasResultStateFinishedWithoutRestart(standard_, context, r) && !atEnd_);
}

void RegisterMotionGraphSequenceNodeTypes(MotionGraphNodeRegistry& registry) {
  // The registered node is the wrapper, so each evaluation of it restarts the sequence, while
  // evaluating the returned reference advances it.
  registry.Register("MotionGraphEventHandling.LinearSequenceEndDecisionScopeBeginDecisionScope",
                    new (std::nothrow) SequenceNodeFactory<LinearSequenceWrapper<LinearSequenceOfScopes>>());
  registry.Register("MotionGraphEventHandling.LinearSequenceEndDecisionScope",
                    new (std::nothrow) SequenceNodeFactory<LinearSequenceWrapper<LinearSequenceOfInputs>>());
  registry.Register("MotionGraphEventHandling.RandomChoiceEndDecisionScope",
                    new (std::nothrow) SequenceNodeFactory<RandomChoiceEndDecisionScopeNode>());
  registry.Register("MotionGraph.RandomChoiceOnEntry",
                    new (std::nothrow) SequenceNodeFactory<RandomChoiceOnEntryNode>());
  registry.Register("MotionGraphEventHandling.RandomSequenceBeginDecisionScope",
                    new (std::nothrow) SequenceNodeFactory<RandomSequenceBeginDecisionScopeNode>());
  registry.Register("MotionGraph.RandomSequence", new (std::nothrow) SequenceNodeFactory<RandomSequenceNode>());
}
