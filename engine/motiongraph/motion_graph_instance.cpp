/*
 * Takes one motion graph from loading to teardown. Bind gathers the variable set, definition,
 * runtime and store, and Start then connects the runtime to the animation and builds the action
 * block. Each frame, Decide fills the store and leaves its answer in pending_, which Apply
 * consumes and clears. Both phases share store_, pending_ and mark_ without a lock, so they must
 * not overlap for one instance. A set or definition passed in is borrowed, while one loaded here
 * is also kept in an owned pointer, which Release deletes.
 */
#include "engine/motiongraph/motion_graph_instance.h"

#include <new>

#include "engine/animation/anim_instance.h"
#include "engine/motiongraph/motion_graph_action_block.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/std_hierarchy.h"
#include "src/core/resource/resource_ref.h"

MotionGraphInstance::MotionGraphInstance(ScriptHost* holder) : holder_(holder) {}

MotionGraphInstance::~MotionGraphInstance() {
  // The owner releases first; this only catches an instance it forgot.
  if (runtime_ != nullptr || ownedDefinition_ != nullptr || ownedSet_ != nullptr) Release();
}

bool MotionGraphInstance::Bind(const char* graphName, ResourceListener* listener, uint32_t flags,
                               MotionGraphVariableSet* set, MotionGraphDefinition* definition, ResourceObject* scope) {
  name_ = graphName != nullptr ? graphName : "";
  listener_ = listener;
  scope_ = scope;
  // The set comes first because a definition built below is constructed from it.
  if (set == nullptr) {
    ownedSet_ = LoadMotionGraphVariableSet(name_.Text(), listener, scope);
    set = ownedSet_;
    if (set == nullptr) return false;
  }
  if (definition == nullptr) {
    ResourceRef graphRef(MotionGraphResourceName(name_.Text(), true), scope);
    const MotionGraphData* graph = CheckedMotionGraph(graphRef, name_.Text());
    // The graph is not tested here. A null one still gives a definition, and the return at the end
    // of Bind turns that into false.
    ownedDefinition_ = new (std::nothrow) MotionGraphDefinition(graph, set, flags, holder_);
    definition = ownedDefinition_;
    if (definition == nullptr) return false;
  }
  definition_ = definition;
  runtime_ = new (std::nothrow) MotionGraphRuntime();
  store_ = new (std::nothrow) MotionGraphVariableStore(set);
  if (runtime_ == nullptr || store_ == nullptr) return false;
  // The order is fixed: WriteStandardVariables addresses these handles by index, 0 for the state
  // up to 3 for the time.
  const char* names[4] = {"CurrentState", "CurrentStateIsMortal", "CurrentStateIsComplete",
                          "CurrentStateTimeToCompletion"};
  for (uint32_t i = 0; i < 4; ++i) standard_[i] = store_->Find(names[i]);
  // A false result can leave a runtime, a store and owned objects behind. They stay until Release
  // runs, at the latest from the destructor.
  return definition_->Graph() != nullptr;
}

// Needs a Bind that got as far as making the runtime. Without one it returns early and started_
// stays false.
void MotionGraphInstance::Start(const MotionGraphStartArgs& args) {
  if (runtime_ == nullptr) return;
  // Both slots are filled before Initialise, which receives their addresses. They are members, so
  // the pointers stay valid after this call.
  activitySlot_.override_ = args.activityOverride;
  transitionSlot_.override_ = args.transitionOverride;
  if (args.animation != nullptr) args.animation->BeginChanges();
  runtime_->Initialise(definition_, args.animation, listener_, &activitySlot_, &transitionSlot_, args.registry,
                       args.provider, args.boneBinder);
  // The graph's blend root hangs under the hook node of the given name; with
  // none the graph runs without adding to the pose.
  StdHierarchy* hierarchy = runtime_->Hierarchy();
  omAnimNode* root = args.animation != nullptr ? args.animation->Root() : nullptr;
  if (hierarchy != nullptr && root != nullptr && args.hookName != nullptr) {
    const oSymbol hook(oStringA(args.hookName));
    if (omAnimNode* node = root->FindDescendant(&hook)) {
      AnimListenerLink hookLink;
      hookLink.Bind(node);
      node->AddChild(hierarchy->Root());
    }
  }
  if (args.animation != nullptr) args.animation->PruneFinishedSources(true);
  // A repeated Start replaces the block. It is built after Initialise because it takes the hub
  // from the runtime.
  delete actions_;
  actions_ = new (std::nothrow) MotionGraphActionBlock(store_, runtime_->Hub(), runtime_, listener_, scope_);
  started_ = true;
}

void MotionGraphInstance::WriteStandardVariables() {
  // Each value is set once, at its final value, so that a value that does
  // not change keeps its age.
  const MotionGraphStateData* state = nullptr;
  bool mortal = false;
  // These defaults stand for a runtime that is not settled: no state, not mortal, complete, no
  // time left. A settled state that is not mortal changes only the state. A mortal, incomplete one
  // with 0.4 left writes the state, true, false and 0.4.
  bool complete = true;
  float timeToCompletion = 0.0f;
  if (runtime_->IsSettled()) {
    state = runtime_->CurrentState();
    if (runtime_->IsMortal()) {
      mortal = true;
      complete = runtime_->IsComplete();
      timeToCompletion = runtime_->TimeToCompletion();
    }
  }
  store_->SetState(standard_[0], state);
  store_->SetBool(standard_[1], mortal);
  store_->SetBool(standard_[2], complete);
  store_->SetFloat(standard_[3], timeToCompletion);
}

void MotionGraphInstance::Decide(float dt) {
  if (runtime_ == nullptr || store_ == nullptr) return;
  // All variables go into the store before runtime_->Decide receives it, so the decision works on
  // this frame's values and not the last frame's.
  if (actions_ != nullptr) actions_->WriteVariables();
  WriteStandardVariables();
  runtime_->Decide(dt, store_, pending_);
  mark_ = dt;
  store_->SetDecided(true);
}

void MotionGraphInstance::Apply(float dt) {
  if (runtime_ == nullptr || store_ == nullptr) return;
  // -1 means no decision was made since the last Apply. After a decision job with dt 0.016 the
  // mark is 0.016 and this is skipped; if posting failed, the mark is still -1 and the decision is
  // made here.
  if (mark_ == -1.0f) Decide(dt);
  store_->SetDecided(false);
  runtime_->Apply(dt, store_, pending_);
  pending_.Clear();
  mark_ = -1.0f;
  store_->Age();
  if (MotionGraphDefinition* definition = runtime_->Definition()) {
    // The running requests are collected after the apply, so those started by this frame's
    // decision are counted before the definition drops unused ones.
    oArray<TransitionRequest*> running;
    runtime_->RunningRequests(running);
    definition->DropUnusedRequests(running);
  }
  if (MotionGraphDecisionObject* decider = runtime_->Decider()) decider->DropUnused();
  if (actions_ != nullptr) actions_->EndFrame();
}

DataStreamHub* MotionGraphInstance::GetDataStreamHub() const { return runtime_ != nullptr ? runtime_->Hub() : nullptr; }

SyncGroupRegistry* MotionGraphInstance::GetSyncGroupRegistry() const {
  return runtime_ != nullptr ? runtime_->SyncGroups() : nullptr;
}

// Without a runtime or a current decider the answer is false, which sends the decision to the
// main-thread queue.
bool MotionGraphInstance::CanDecideOnAnyThread() const {
  const MotionGraphDecisionObject* decider = runtime_ != nullptr ? runtime_->Decider() : nullptr;
  return decider != nullptr && decider->CanDecideOnAnyThread();
}

void MotionGraphInstance::AddStopRequest() {
  if (runtime_ != nullptr) runtime_->AddStopRequest();
}

void MotionGraphInstance::RemoveStopRequest() {
  if (runtime_ != nullptr) runtime_->RemoveStopRequest();
}

// Tears down in reverse order of dependence. The action block goes first because it was built on
// the store and runtime; Shutdown still needs the store; the definition outlives the runtime
// initialised with it, and the set outlives the definition constructed from it. Each pointer is
// nulled, so a second call finds nothing to delete.
void MotionGraphInstance::Release() {
  delete actions_;
  actions_ = nullptr;
  if (runtime_ != nullptr) {
    runtime_->Shutdown(store_);
    delete runtime_;
    runtime_ = nullptr;
  }
  delete store_;
  store_ = nullptr;
  pending_.Clear();
  delete ownedDefinition_;
  ownedDefinition_ = nullptr;
  definition_ = nullptr;
  delete ownedSet_;
  ownedSet_ = nullptr;
  started_ = false;
}
