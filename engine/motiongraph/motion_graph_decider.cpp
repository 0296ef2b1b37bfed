/*
 * Chooses the engine that evaluates a decision tree and keeps the object it makes between
 * decisions. The decider builds the engines its flags ask for; Select then offers them the root,
 * creates an object from the chosen one, and hands that object later roots while the choice stays
 * the same. Decide only forwards to it. Two engines are implemented here: one answers trees that
 * reduce to a fixed state, the other runs several engines side by side on one tree and reports
 * just the primary's result.
 */
#include "engine/motiongraph/motion_graph_decider.h"

#include <cstring>
#include <new>

#include "engine/motiongraph/node_graph_decision.h"
#include "engine/motiongraph/script_decision_function.h"

namespace {

// A null node or a node without a type name matches nothing, so the result of a chain walk can be
// passed in directly.
bool TypeIs(const MotionGraphDecisionNode* node, const char* name) {
  const char* type = node != nullptr ? node->typeName.Get() : nullptr;
  return type != nullptr && std::strcmp(type, name) == 0;
}

const MotionGraphDecisionNode* FirstInput(const MotionGraphDecisionNode* node) {
  const MotionGraphDecisionChild* children = node->children.Get();
  // A node without inputs gives null, which ends the walk in FollowConstResultChain.
  return node->childCount != 0 && children != nullptr ? children[0].node.Get() : nullptr;
}

// Answers with one state that depends only on the definition and the root. The lookup waits for
// the first Decide and is kept in target_, so repeated decisions walk no tree; SetRoot merely
// marks the kept answer as stale.
class ConstResultDecision : public MotionGraphDecisionObject {
 public:
  ConstResultDecision(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root)
      : definition_(definition), root_(root) {}
  bool IsReady() override { return true; }
  void Decide(MotionGraphDecision& out, MotionGraphDecisionFrame& /*frame*/) override {
    if (resolve_) Resolve();
    out.target = target_;
    // Flags and events are reset along with the target, so nothing from an earlier use of out
    // remains.
    out.flags = 0;
    out.events.Clear();
  }
  bool CanDecideOnAnyThread() const override { return false; }
  const MotionGraphDecisionNode* GetRoot() const override { return root_; }
  void SetRoot(const MotionGraphDecisionNode* root) override {
    root_ = root;
    resolve_ = true;
  }

 private:
  void Resolve() {
    const MotionGraphDecisionNode* output = FollowConstResultChain(root_);
    // The state output names its state in its third word; only a state of
    // this graph is taken.
    const MotionGraphStateData* state =
        output != nullptr ? Ptr32<MotionGraphStateData>::FromOffset(output->parameterPayload).Get() : nullptr;
    // IsState comes first, so LookupState sees only a record the definition has accepted. A
    // missing definition or a foreign address gives a null target.
    target_ = definition_ != nullptr && definition_->IsState(state) ? definition_->LookupState(state) : nullptr;
    // Cleared even when the target is null, so a fruitless lookup is not repeated until SetRoot is
    // called.
    resolve_ = false;
  }

  bool resolve_ = true;
  const MotionGraphStateData* target_ = nullptr;
  MotionGraphDefinition* definition_;
  const MotionGraphDecisionNode* root_;
};

// One member object per accepting member; the primary is the first present
// member in member order (the native one when it accepted).
class CompositeDecision : public MotionGraphDecisionObject {
 public:
  // Takes ownership of the objects. A null slot stands for a member that takes no part, and the
  // methods below skip it.
  explicit CompositeDecision(MotionGraphDecisionObject* const (&members)[CompositeDecisionEngine::kMembers]) {
    for (uint32_t i = 0; i < CompositeDecisionEngine::kMembers; ++i) members_[i] = members[i];
  }
  ~CompositeDecision() override {
    for (MotionGraphDecisionObject* member : members_) delete member;
  }
  CompositeDecision(const CompositeDecision&) = delete;
  CompositeDecision& operator=(const CompositeDecision&) = delete;

  bool IsReady() override {
    bool ready = true;
    for (MotionGraphDecisionObject* member : members_) {
      // There is no early exit: each present member is asked even after one has said no. Null
      // members do not hold readiness back.
      if (member != nullptr && !member->IsReady()) ready = false;
    }
    return ready;
  }
  void Decide(MotionGraphDecision& out, MotionGraphDecisionFrame& frame) override {
    // Every member starts from the random value the frame held before the
    // primary decided; only the primary advances the frame's own value.
    const uint32_t before = frame.random != nullptr ? *frame.random : 0;
    MotionGraphDecisionObject* primary = Primary();
    // Without a primary, out stays as the caller passed it.
    if (primary != nullptr) primary->Decide(out, frame);
    for (MotionGraphDecisionObject* member : members_) {
      if (member == nullptr || member == primary) continue;
      uint32_t random = before;
      // The copy shares the store and runtime pointers with the caller's frame; only the random
      // pointer is redirected. If the frame holds 7 and the primary moves it to 9, the frame keeps
      // 9 while the other members each begin at 7.
      MotionGraphDecisionFrame copy = frame;
      copy.random = frame.random != nullptr ? &random : nullptr;
      MotionGraphDecision scratch;
      member->Decide(scratch, copy);
    }
  }
  bool CanDecideOnAnyThread() const override { return false; }
  const MotionGraphDecisionNode* GetRoot() const override {
    const MotionGraphDecisionObject* primary = Primary();
    return primary != nullptr ? primary->GetRoot() : nullptr;
  }
  void SetRoot(const MotionGraphDecisionNode* root) override {
    for (MotionGraphDecisionObject* member : members_) {
      if (member != nullptr) member->SetRoot(root);
    }
  }

 private:
  MotionGraphDecisionObject* Primary() const {
    for (MotionGraphDecisionObject* member : members_) {
      if (member != nullptr) return member;
    }
    return nullptr;
  }
  MotionGraphDecisionObject* members_[CompositeDecisionEngine::kMembers] = {};
};

// Follows the scheme of CompositeDecision for conditions that choose a transition: it owns its
// members, lets the first present one answer and runs the rest on random values of their own.
class CompositeCondition : public MotionGraphDecisionCondition {
 public:
  explicit CompositeCondition(MotionGraphDecisionCondition* const (&members)[CompositeDecisionEngine::kMembers]) {
    for (uint32_t i = 0; i < CompositeDecisionEngine::kMembers; ++i) members_[i] = members[i];
  }
  ~CompositeCondition() override {
    for (MotionGraphDecisionCondition* member : members_) delete member;
  }
  CompositeCondition(const CompositeCondition&) = delete;
  CompositeCondition& operator=(const CompositeCondition&) = delete;

  void Choose(const MotionGraphTransitionDef** out, MotionGraphDecisionFrame& frame) override {
    // Read before the primary runs, because Choose can change the value through frame.random.
    const uint32_t before = frame.random != nullptr ? *frame.random : 0;
    MotionGraphDecisionCondition* primary = nullptr;
    for (MotionGraphDecisionCondition* member : members_) {
      // Assigning a null member leaves primary null, so the loop settles on the first member that
      // is present.
      if (primary == nullptr) primary = member;
    }
    *out = nullptr;
    if (primary != nullptr) primary->Choose(out, frame);
    for (MotionGraphDecisionCondition* member : members_) {
      if (member == nullptr || member == primary) continue;
      uint32_t random = before;
      MotionGraphDecisionFrame copy = frame;
      copy.random = frame.random != nullptr ? &random : nullptr;
      // A separate target for each secondary member keeps its choice from overwriting the
      // primary's in out.
      const MotionGraphTransitionDef* scratch = nullptr;
      member->Choose(&scratch, copy);
    }
  }

 private:
  MotionGraphDecisionCondition* members_[CompositeDecisionEngine::kMembers] = {};
};

}  // namespace

// Steps through nested ConstResult nodes by their first input and returns the first node of
// another type, or null when an input is missing. A root that is no ConstResult comes back
// unchanged.
const MotionGraphDecisionNode* FollowConstResultChain(const MotionGraphDecisionNode* root) {
  const MotionGraphDecisionNode* node = root;
  // A checked tree has no cycle; the bound keeps an unchecked one finite.
  for (uint32_t steps = 0; node != nullptr && TypeIs(node, "MotionGraph.ConstResult"); ++steps) {
    // After 65536 wrappers a node that is still a ConstResult ends the walk with null, which
    // ConstResultDecisionEngine::Accepts turns into a refusal.
    if (steps == 1u << 16) return nullptr;
    node = FirstInput(node);
  }
  return node;
}

// The index is also the bit position in the decider's flags and the slot in its engines_, so this
// numbering must stay in step with Select and the composite's constructor. The caller owns the
// result, which is null for an unknown index or a failed allocation.
MotionGraphDecisionEngine* CreateMotionGraphDecisionEngine(uint32_t index, MotionGraphNodeRegistry* registry) {
  switch (index) {
    case 0:
      return new (std::nothrow) NodeGraphDecisionEngine(registry);
    case 1:
      return new (std::nothrow) ScriptDecisionEngine(registry);
    case 2:
      return new (std::nothrow) CompositeDecisionEngine(registry);
    case 3:
      return new (std::nothrow) ConstResultDecisionEngine(registry);
    default:
      return nullptr;
  }
}

bool ConstResultDecisionEngine::Accepts(MotionGraphDefinition* /*definition*/, const MotionGraphDecisionNode* root,
                                        MotionGraphEngineModules* /*modules*/) {
  // A bare StateOutput is accepted as well as one below ConstResult wrappers.
  return TypeIs(FollowConstResultChain(root), "MotionGraph.StateOutput");
}

MotionGraphDecisionObject* ConstResultDecisionEngine::Create(MotionGraphDefinition* definition,
                                                             const MotionGraphDecisionNode* root,
                                                             MotionGraphEngineModules* /*modules*/,
                                                             const MotionGraphVariableSet* /*variables*/,
                                                             DataStreamHub* /*hub*/) {
  return new (std::nothrow) ConstResultDecision(definition, root);
}

CompositeDecisionEngine::CompositeDecisionEngine(MotionGraphNodeRegistry* registry) {
  // Index 2 is left out because it is the composite itself, and making it here would recurse
  // without end. Slot 2 therefore holds engine 3, so slots and engine indices differ. The slot
  // order also decides which member becomes the primary.
  members_[0] = CreateMotionGraphDecisionEngine(0, registry);
  members_[1] = CreateMotionGraphDecisionEngine(1, registry);
  members_[2] = CreateMotionGraphDecisionEngine(3, registry);
}

CompositeDecisionEngine::~CompositeDecisionEngine() {
  for (MotionGraphDecisionEngine* member : members_) delete member;
}

bool CompositeDecisionEngine::Accepts(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                                      MotionGraphEngineModules* modules) {
  uint32_t accepting = 0;
  for (MotionGraphDecisionEngine* member : members_) {
    if (member != nullptr && member->Accepts(definition, root, modules)) ++accepting;
  }
  // At least two members must accept: if slots 0 and 2 agree the count is 2 and the composite
  // takes the tree, while a single taker makes it decline.
  return accepting > 1;
}

MotionGraphDecisionObject* CompositeDecisionEngine::Create(MotionGraphDefinition* definition,
                                                           const MotionGraphDecisionNode* root,
                                                           MotionGraphEngineModules* modules,
                                                           const MotionGraphVariableSet* variables,
                                                           DataStreamHub* hub) {
  MotionGraphDecisionObject* objects[kMembers] = {};
  for (uint32_t i = 0; i < kMembers; ++i) {
    // Accepts is asked again because the count taken in the composite's own Accepts does not
    // record who agreed. A refusing member leaves its slot null, so the others keep their order.
    if (members_[i] != nullptr && members_[i]->Accepts(definition, root, modules))
      objects[i] = members_[i]->Create(definition, root, modules, variables, hub);
  }
  return new (std::nothrow) CompositeDecision(objects);
}

MotionGraphDecisionCondition* CompositeDecisionEngine::CreateCondition(MotionGraphDefinition* definition,
                                                                       const MotionGraphDecisionNode* root,
                                                                       MotionGraphEngineModules* modules,
                                                                       const MotionGraphVariableSet* variables,
                                                                       DataStreamHub* hub) {
  MotionGraphDecisionCondition* conditions[kMembers] = {};
  for (uint32_t i = 0; i < kMembers; ++i) {
    // The same test as in Create selects the members, each of which makes a condition here instead
    // of a decision object.
    if (members_[i] != nullptr && members_[i]->Accepts(definition, root, modules))
      conditions[i] = members_[i]->CreateCondition(definition, root, modules, variables, hub);
  }
  return new (std::nothrow) CompositeCondition(conditions);
}

MotionGraphDecider::MotionGraphDecider(MotionGraphDefinition* definition, MotionGraphNodeRegistry* registry,
                                       const MotionGraphDecisionNode* root, MotionGraphEngineModules* modules,
                                       const MotionGraphVariableSet* variables, DataStreamHub* hub, uint32_t flags)
    : definition_(definition), nativeOnly_(flags == 1), modules_(modules), variables_(variables), hub_(hub) {
  // Bit i asks for engine i: flags of 9, binary 1001, ask for engines 0 and 3. Flags of exactly 1
  // also set nativeOnly_, which gives Select a shorter path.
  for (uint32_t i = 0; i < kMotionGraphEngineCount; ++i) {
    if ((flags & (1u << i)) != 0) engines_[i] = CreateMotionGraphDecisionEngine(i, registry);
  }
  // Has to come last, since Select reads the engines made above.
  Select(root);
}

MotionGraphDecider::~MotionGraphDecider() {
  // The object goes before the engines, so it does not outlive the one that made it.
  delete current_;
  for (MotionGraphDecisionEngine* engine : engines_) delete engine;
}

MotionGraphDecisionObject* MotionGraphDecider::Select(const MotionGraphDecisionNode* root) {
  // With engine 0 alone, its Accepts is not asked. Here engineIndex_ marks whether creation has
  // been tried: the first call creates the object, and later calls only change its root.
  if (nativeOnly_) {
    if (engineIndex_ == kMotionGraphNoEngine) {
      engineIndex_ = 0;
      if (engines_[0] != nullptr) current_ = engines_[0]->Create(definition_, root, modules_, variables_, hub_);
    } else if (current_ != nullptr) {
      current_->SetRoot(root);
    }
    return current_;
  }
  uint32_t chosen = kMotionGraphNoEngine;
  // Engine 3 is asked ahead of index order; otherwise a lower engine that also accepts a constant
  // tree would take it.
  if (engines_[3] != nullptr && engines_[3]->Accepts(definition_, root, modules_)) {
    chosen = 3;
  } else {
    // The first engine to accept wins, so the composite at index 2 gets its turn only when engines
    // 0 and 1 are absent or have declined.
    for (uint32_t i = 0; i < kMotionGraphEngineCount && chosen == kMotionGraphNoEngine; ++i) {
      if (engines_[i] != nullptr && engines_[i]->Accepts(definition_, root, modules_)) chosen = i;
    }
  }
  // Dropping the old object keeps Decide from answering for the previous root. Resetting the index
  // makes the next accepted root create a new object.
  if (chosen == kMotionGraphNoEngine) {
    delete current_;
    current_ = nullptr;
    engineIndex_ = kMotionGraphNoEngine;
    return nullptr;
  }
  // A null current_ with an unchanged index means the last Create gave nothing, so it is tried
  // again. Otherwise the same engine keeps its object, which just receives the new root.
  if (chosen != engineIndex_ || current_ == nullptr) {
    delete current_;
    current_ = engines_[chosen]->Create(definition_, root, modules_, variables_, hub_);
    engineIndex_ = chosen;
  } else {
    current_->SetRoot(root);
  }
  return current_;
}

void MotionGraphDecider::Decide(MotionGraphDecision& out, MotionGraphDecisionFrame& frame) {
  // Without an object out is not written, so the values the caller put there stand.
  if (current_ != nullptr) current_->Decide(out, frame);
}
