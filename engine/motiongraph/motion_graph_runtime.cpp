/*
 * Runs one graph instance by splitting each update into Decide, which fills a decision, and Apply,
 * which carries it out. Both passes hand activities, transitions and the decider a frame pointing
 * at the shared random value. A running activity is owned either by activities_ or by the
 * transition that took it over, and finished transitions hand their survivors back. The requested,
 * target and current states track progress: a transition moves target_ first, and current_ catches
 * up once no transition is left. Shutdown has to stop everything while the hub and hierarchy still
 * exist.
 */
#include "engine/motiongraph/motion_graph_runtime.h"

#include "engine/motiongraph/std_hierarchy.h"

#include <strings.h>

#include <new>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_log.h"
#include "engine/motiongraph/data_stream_hub.h"
#include "engine/motiongraph/motion_graph_curve.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "engine/motiongraph/std_hierarchy.h"
#include "engine/motiongraph/sync_group.h"
#include "src/core/serialisation/random.h"

namespace {

// Zero is replaced by 1, so a pass always starts with a nonzero value.
uint32_t DrawPassValue() {
  const uint32_t value = RandomUInt32();
  return value != 0 ? value : 1;
}

}  // namespace

MotionGraphRuntime::MotionGraphRuntime() : sync_(new (std::nothrow) SyncGroupRegistry()) {}

// Shutdown clears definition_, so after an explicit call only the sync registry is left to delete
// here. It goes last because activities were given it in their start context.
MotionGraphRuntime::~MotionGraphRuntime() {
  if (definition_ != nullptr) Shutdown(nullptr);
  delete hub_;
  delete decider_;
  delete hierarchy_;
  delete sync_;
}

// Doesn't stop activities or transitions that are still running, so a runtime in use needs
// Shutdown first.
void MotionGraphRuntime::Initialise(MotionGraphDefinition* definition, omAnimInstance* animation, void* owner,
                                    ActivityFactorySlot* activities, TransitionFactorySlot* transitions,
                                    MotionGraphNodeRegistry* registry, TransitionRequestProvider* provider,
                                    MotionGraphBoneBinder* binder) {
  definition_ = definition;
  animation_ = animation;
  owner_ = owner;
  activitySlot_ = activities;
  transitionSlot_ = transitions;
  registry_ = registry;
  provider_ = provider;
  delete hub_;
  // The hub is made before the decider, which receives it on creation.
  hub_ = new (std::nothrow) DataStreamHub(binder);
  delete decider_;
  decider_ = definition_ != nullptr ? definition_->CreateDecider(nullptr, registry_, hub_) : nullptr;
  delete hierarchy_;
  hierarchy_ = animation_ != nullptr ? new (std::nothrow) StdHierarchy(animation_, owner_) : nullptr;
  current_ = target_ = requested_ = nullptr;
  stopState_ = MotionGraphDefinition::EmptyState();
  currentTransition_ = nullptr;
}

void MotionGraphRuntime::OpenBracket() {
  if (animation_ != nullptr) animation_->BeginChanges();
}

void MotionGraphRuntime::CloseBracket() {
  if (animation_ != nullptr) animation_->PruneFinishedSources(true);
}

MotionGraphStartContext MotionGraphRuntime::StartContext() {
  MotionGraphStartContext context;
  // With a hierarchy, activities send their host calls there; otherwise the runtime itself is the
  // host and RequestRebuild below serves them.
  context.host = hierarchy_ != nullptr ? static_cast<MotionGraphActivityHost*>(hierarchy_) : this;
  context.hub = hub_;
  context.factory = activitySlot_;
  context.definition = definition_;
  context.sync = sync_;
  return context;
}

MotionGraphDecisionFrame MotionGraphRuntime::Frame(MotionGraphVariableStore* store) {
  MotionGraphDecisionFrame frame;
  frame.store = store;
  frame.random = &random_;
  frame.runtime = this;
  return frame;
}

// Null only when out of memory: a missing slot, or one that returns nothing, yields a
// TestActivity.
MotionGraphActivity* MotionGraphRuntime::CreateActivity(const ActivityDefinition* definition) {
  MotionGraphActivity* activity = activitySlot_ != nullptr ? activitySlot_->Create(definition) : nullptr;
  if (activity == nullptr) activity = new (std::nothrow) TestActivity(definition);
  return activity;
}

void MotionGraphRuntime::Decide(float dt, MotionGraphVariableStore* store, MotionGraphDecision& out) {
  random_ = DrawPassValue();
  MotionGraphDecisionFrame frame = Frame(store);
  // Activities update ahead of the decider, so anything they write to the store is already there
  // when it decides.
  for (MotionGraphActivity* activity : activities_) activity->DecideUpdate(store, dt, frame);
  out.Clear();
  if (decider_ != nullptr) decider_->Decide(out, frame);
}

void MotionGraphRuntime::Apply(float dt, MotionGraphVariableStore* store, const MotionGraphDecision& decision) {
  random_ = DrawPassValue();
  MotionGraphDecisionFrame frame = Frame(store);
  const MotionGraphStateData* target = decision.target;
  uint32_t flags = decision.flags;
  const bool stopped = stopCount_ != 0;
  // A stop request overrides the decision: the target becomes the stop state, the cut flag is
  // forced and the decision's events are dropped.
  if (stopped) {
    target = stopState_;
    flags |= kMotionGraphCut;
  } else if (target == nullptr) {
    // No decision: the graph keeps heading where it was.
    target = target_;
  }

  // The decision's events reach the hub's listeners as streams made and
  // removed at once.
  if (!stopped && hub_ != nullptr && !decision.events.IsEmpty()) {
    const oSymbol decisionEvent(oStringA("DecisionEvent"));
    const oSymbol none;
    const float noDelta = 0.0f;
    for (const oSymbol& event : decision.events) {
      // The stream is released before NotifyListeners runs at the end of the pass, so an event
      // lasts for this one pass only.
      const DataStreamHandle handle = hub_->Register(decisionEvent, none, event);
      hub_->SetContribution(handle, 1.0f, 1.0f, &noDelta);
      hub_->Release(handle);
    }
  }

  requested_ = target;
  // The first state and any state that follows the stop state are entered directly, without a
  // blend. EnterState leaves target_ equal to requested_, so the transition check below then does
  // nothing.
  if ((flags & kMotionGraphCut) != 0 || current_ == nullptr || current_ == stopState_) EnterState(requested_, frame);
  // A new transition waits until all running ones have finished. If the request changes from B to
  // C while A to B is blending, C is only taken up in a later pass, and only if it is still
  // requested then.
  if (transitions_.IsEmpty() && requested_ != target_) StartTransition(requested_, frame);

  const MotionGraphStartContext context = StartContext();
  if ((flags & kMotionGraphRestart) != 0) {
    OpenBracket();
    // Only activities in activities_ restart; those taken over by a transition are left alone. One
    // started by EnterState in this same pass is stopped and started again.
    for (MotionGraphActivity* activity : activities_) {
      activity->Stop(this);
      activity->Start(context, frame);
    }
    CloseBracket();
  }

  for (MotionGraphTransition* transition : transitions_) transition->ApplyUpdate(store, dt, frame);
  for (MotionGraphActivity* activity : activities_) activity->ApplyUpdate(store, dt, frame);

  // Bit 0 is set only around the advance, which is the only time RequestRebuild may open a
  // bracket.
  hierarchyFlags_ |= 1u;
  if (hierarchy_ != nullptr) hierarchy_->SetApplying(true);
  for (MotionGraphTransition* transition : transitions_) {
    transition->Tick(dt, frame);
    transition->Advance(dt, frame);
  }
  for (MotionGraphActivity* activity : activities_) activity->Advance(dt, frame, 1.0f);
  hierarchyFlags_ &= ~1u;
  if (hierarchy_ != nullptr) {
    hierarchy_->SetApplying(false);
    hierarchy_->CloseRebuild();
  }
  // Bit 1 means RequestRebuild opened a bracket during the advance; it is closed here exactly
  // once, however many activities asked.
  if ((hierarchyFlags_ & 2u) != 0) {
    CloseBracket();
    hierarchyFlags_ &= ~2u;
  }

  for (MotionGraphTransition* transition : transitions_) transition->ApplyWeight(hub_, nullptr);
  for (MotionGraphActivity* activity : activities_) activity->ApplyWeight(hub_, 1.0f, nullptr);
  // Listeners are told after all weights are applied, so they see this pass's final contributions.
  if (hub_ != nullptr) hub_->NotifyListeners();

  FinishCompletedTransitions(frame);
  // A transition that produced no running objects also settles here, in the same pass that started
  // it.
  if (transitions_.IsEmpty()) {
    current_ = target_;
    currentTransition_ = nullptr;
  }
}

void MotionGraphRuntime::EnterState(const MotionGraphStateData* requested, MotionGraphDecisionFrame& frame) {
  // Already settled in the requested state, so a cut repeated every pass, as during a stop,
  // doesn't restart its activities.
  if (current_ == target_ && target_ == requested) return;
  target_ = requested;
  OpenBracket();
  ExitAll(frame);
  const MotionGraphStartContext context = StartContext();
  if (requested != nullptr) {
    const Ptr32<ActivityDefinition>* items = requested->activities.Get();
    for (uint32_t i = 0; items != nullptr && i < requested->activityCount; ++i) {
      const ActivityDefinition* id = items[i].Get();
      MotionGraphActivity* activity = CreateActivity(definition_ != nullptr ? definition_->LookupActivity(id) : id);
      if (activity == nullptr) continue;
      activities_.Append(activity);
      activity->Start(context, frame);
    }
  }
  CloseBracket();
  current_ = target_;
}

// Transitions finish first because their survivors join activities_, which the second loop then
// stops and deletes. Each item leaves its list before it is finished or stopped, so the lists
// never hold an object being torn down.
void MotionGraphRuntime::ExitAll(MotionGraphDecisionFrame& frame) {
  OpenBracket();
  const MotionGraphStartContext context = StartContext();
  while (!transitions_.IsEmpty()) {
    MotionGraphTransition* transition = transitions_[0];
    transitions_.EraseAt(0);
    oArray<MotionGraphActivity*> survivors;
    // The last argument is true for this forced end and false in FinishCompletedTransitions.
    transition->Finish(survivors, frame, context, true);
    for (MotionGraphActivity* activity : survivors) activities_.Append(activity);
    delete transition;
  }
  while (!activities_.IsEmpty()) {
    MotionGraphActivity* activity = activities_[0];
    activities_.EraseAt(0);
    activity->Stop(this);
    delete activity;
  }
  CloseBracket();
}

void MotionGraphRuntime::FinishCompletedTransitions(MotionGraphDecisionFrame& frame) {
  bool any = false;
  for (MotionGraphTransition* transition : transitions_) any = any || transition->IsFinished();
  // Returns before opening a bracket, since closing one prunes the animation's finished sources.
  if (!any) return;
  OpenBracket();
  const MotionGraphStartContext context = StartContext();
  for (uint32_t i = 0; i < transitions_.Count();) {
    MotionGraphTransition* transition = transitions_[i];
    if (!transition->IsFinished()) {
      ++i;
      continue;
    }
    // The index stays put after an erase because the next item moves into its place: with A
    // finished and B running, A is erased at 0 and B is then checked at 0.
    transitions_.EraseAt(i);
    oArray<MotionGraphActivity*> survivors;
    transition->Finish(survivors, frame, context, false);
    delete transition;
    for (MotionGraphActivity* activity : survivors) activities_.Append(activity);
  }
  CloseBracket();
}

void MotionGraphRuntime::StartTransition(const MotionGraphStateData* requested, MotionGraphDecisionFrame& frame) {
  oArray<TransitionRequest*> requests;
  const MotionGraphTransitionDef* chosen = nullptr;
  const MotionGraphStateData* next =
      definition_ != nullptr
          ? definition_->FindTransition(current_, requested, frame, provider_, registry_, requests, &chosen)
          : nullptr;
  if (next == nullptr) {
    // No way to the requested state: the target falls back to the current state, so the graph
    // counts as settled and the search is repeated in each pass that still requests it.
    target_ = current_;
    return;
  }
  // The state found may differ from the requested one. In that case a later pass starts another
  // transition from there, as long as the request stands.
  target_ = next;
  currentTransition_ = chosen;

  MotionGraphCurve curve;
  if (chosen != nullptr && chosen->curve.Get() != nullptr) {
    curve.FromPacked(chosen->curve.Get());
  } else {
    // A duration of 0.5 gives a ramp from 0 at time 0 to 1 at 0.5. An explicit 0 is kept, while a
    // negative duration or no definition gives 0.2.
    const float duration = chosen != nullptr && chosen->duration >= 0.0f ? chosen->duration : 0.2f;
    curve.MakeRamp(0.0f, 0.0f, duration, 1.0f);
  }

  OpenBracket();
  const MotionGraphStartContext context = StartContext();
  for (TransitionRequest* request : requests) {
    MotionGraphTransition* transition =
        transitionSlot_ != nullptr ? transitionSlot_->Create(request, definition_) : nullptr;
    if (transition == nullptr) transition = new (std::nothrow) TestTransition(request);
    if (transition == nullptr) continue;
    oArray<MotionGraphActivity*> taken;
    for (const ActivityDefinition* source : request->oldDefinitions) {
      MotionGraphActivity* found = nullptr;
      // Definitions are matched by address, and a match moves from activities_ to the transition,
      // so a later request can't claim it too. Activities that no request names stay in
      // activities_ and keep running.
      for (uint32_t i = 0; i < activities_.Count(); ++i) {
        if (activities_[i]->GetDefinition() == source) {
          found = activities_[i];
          activities_.EraseAt(i);
          break;
        }
      }
      // Null is appended for a source that isn't running, which keeps taken in step with
      // oldDefinitions: for {A, B} with only B running, it holds {null, B}.
      taken.Append(found);
    }
    transition->Start(taken, frame, context, curve);
    transitions_.Append(transition);
  }
  CloseBracket();
}

void MotionGraphRuntime::Shutdown(MotionGraphVariableStore* store) {
  MotionGraphDecisionFrame frame = Frame(store);
  ExitAll(frame);
  delete hub_;
  hub_ = nullptr;
  delete decider_;
  decider_ = nullptr;
  delete hierarchy_;
  hierarchy_ = nullptr;
  definition_ = nullptr;
  activitySlot_ = nullptr;
  transitionSlot_ = nullptr;
}

void MotionGraphRuntime::RemoveStopRequest() {
  // Decrementing the unsigned count at 0 would wrap to a huge value and keep the graph stopped.
  if (stopCount_ == 0) {
    if (!unpairedRemovalLogged_) AnimLog("MotionGraph: a stop request was removed that was never added");
    unpairedRemovalLogged_ = true;
    return;
  }
  --stopCount_;
}

bool MotionGraphRuntime::IsMortal() const {
  for (const MotionGraphActivity* activity : activities_) {
    if (activity->IsMortal()) return true;
  }
  return false;
}

// Activities that aren't mortal are ignored, so this is also true with none running; callers that
// need a real ending check IsMortal too.
bool MotionGraphRuntime::IsComplete() const {
  for (const MotionGraphActivity* activity : activities_) {
    if (activity->IsMortal() && !activity->IsComplete()) return false;
  }
  return true;
}

// Either every mortal activity is complete, with at least one present, or each activity allows
// interruption. A finished one-shot can therefore be left even beside a loop that refuses
// interruption.
bool MotionGraphRuntime::IsReadyToLeave() const {
  if (IsMortal() && IsComplete()) return true;
  for (const MotionGraphActivity* activity : activities_) {
    if (!activity->CanInterrupt()) return false;
  }
  return true;
}

// The slowest mortal activity decides: with 0.4 and 1.1 left the answer is 1.1, and with no mortal
// activity it is 0.
float MotionGraphRuntime::TimeToCompletion() const {
  float longest = 0.0f;
  for (const MotionGraphActivity* activity : activities_) {
    if (activity->IsMortal() && activity->TimeToCompletion() > longest) longest = activity->TimeToCompletion();
  }
  return longest;
}

void* MotionGraphRuntime::FindActivityListener(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const MotionGraphActivity* activity : activities_) {
    if (strcasecmp(ActivityDisplayName(activity->GetDefinition()), name) == 0) return activity->GetAnimListener();
  }
  return nullptr;
}

void MotionGraphRuntime::RequestRebuild() {
  // Ignored outside the advance, where nothing would close the bracket, and after the first
  // request of a pass, whose bracket is still open.
  if ((hierarchyFlags_ & 1u) == 0 || (hierarchyFlags_ & 2u) != 0) return;
  OpenBracket();
  hierarchyFlags_ |= 2u;
}

void MotionGraphRuntime::RunningRequests(oArray<TransitionRequest*>& out) const {
  out.Clear();
  for (const MotionGraphTransition* transition : transitions_) out.Append(transition->GetRequest());
}
