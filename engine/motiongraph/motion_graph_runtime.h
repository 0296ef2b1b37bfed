// MotionGraphRuntime: what one motion graph instance runs: the current
// state and its activities, the transitions in progress, the decider, and
// the apply pass that turns a decision into state changes in a fixed order
// (events, cut or transition, restart, updates, advance, weights, finished
// transitions, settle).
//
// Decide runs in the decision job (any thread for native decisions) and only
// reads the lists; everything else runs on the main game thread inside the
// instance's apply. Every change of the running activities is bracketed on
// the animation instance (BeginChanges ... PruneFinishedSources(true)).
#pragma once

#include <cstdint>

#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_status.h"
#include "src/core/containers/array.h"

class omAnimInstance;
class MotionGraphNodeRegistry;
class StdHierarchy;
class MotionGraphVariableStore;
class MotionGraphBoneBinder;
class SyncGroupRegistry;

class MotionGraphRuntime : public MotionGraphStateStatus, public MotionGraphActivityHost {
 public:
  // The settle interface's type id.
  static constexpr uint32_t kSettleTypeId = 0x6D677374u;  // "mgst"

  MotionGraphRuntime();
  ~MotionGraphRuntime() override;
  MotionGraphRuntime(const MotionGraphRuntime&) = delete;
  MotionGraphRuntime& operator=(const MotionGraphRuntime&) = delete;

  // Creates the data-stream hub over the bone binder and the decider
  // through the definition; no current, target or
  // requested state; the stop state is the empty state. animation and the
  // slots may be null (no brackets; placeholders only).
  void Initialise(MotionGraphDefinition* definition, omAnimInstance* animation, void* owner,
                  ActivityFactorySlot* activities, TransitionFactorySlot* transitions,
                  MotionGraphNodeRegistry* registry, TransitionRequestProvider* provider,
                  MotionGraphBoneBinder* binder = nullptr);

  // The decision phase: DecideUpdate of every activity, then the decider's
  // decision (cleared when there is no decider).
  void Decide(float dt, MotionGraphVariableStore* store, MotionGraphDecision& out);
  // The apply pass.
  void Apply(float dt, MotionGraphVariableStore* store, const MotionGraphDecision& decision);

  void EnterState(const MotionGraphStateData* requested, MotionGraphDecisionFrame& frame);
  void StartTransition(const MotionGraphStateData* requested, MotionGraphDecisionFrame& frame);
  void FinishCompletedTransitions(MotionGraphDecisionFrame& frame);
  void ExitAll(MotionGraphDecisionFrame& frame);
  // ExitAll, then the hub and the decider go and the definition and slots
  // are cleared.
  void Shutdown(MotionGraphVariableStore* store);

  // Nested stop requests hold the graph cut to the empty state until the
  // last is removed. A removal without a request is ignored (logged once).
  void AddStopRequest() { ++stopCount_; }
  void RemoveStopRequest();
  uint32_t StopCount() const { return stopCount_; }
  const MotionGraphStateData* StopState() const { return stopState_; }

  // MotionGraphStateStatus.
  bool IsSettled() const override { return current_ == target_; }
  const MotionGraphStateData* CurrentState() const override { return current_; }
  const MotionGraphStateData* RequestedState() const override { return requested_; }
  const MotionGraphStateData* TargetState() const override { return target_; }
  const MotionGraphTransitionDef* CurrentTransitionDefinition() const override { return currentTransition_; }
  bool IsMortal() const override;
  bool IsComplete() const override;
  bool IsReadyToLeave() const override;
  float TimeToCompletion() const override;

  // The settle interface.
  uint32_t SettleTypeId() const { return kSettleTypeId; }
  bool IsFullySettled() const { return current_ == target_ && target_ == requested_; }
  bool IsFullySettledAndComplete() const { return IsFullySettled() && IsMortal() && IsComplete(); }

  // The lookup interface: the listener of the running activity whose
  // definition's display name equals name (ignoring case), or null.
  void* FindActivityListener(const char* name) const;

  // MotionGraphActivityHost (for a runtime without an animation instance,
  // whose activities have no hierarchy): an activity asks for a rebuild
  // during the advance of an apply pass; the pass closes the bracket this
  // opens.
  void RequestRebuild() override;

  // The requests of the running transitions (what the definition must keep).
  void RunningRequests(oArray<TransitionRequest*>& out) const;

  MotionGraphDecisionObject* Decider() const { return decider_; }
  // The activities' hierarchy host (null without an animation instance).
  StdHierarchy* Hierarchy() const { return hierarchy_; }
  DataStreamHub* Hub() const { return hub_; }
  SyncGroupRegistry* SyncGroups() const { return sync_; }
  MotionGraphDefinition* Definition() const { return definition_; }
  const oArray<MotionGraphActivity*>& Activities() const { return activities_; }
  const oArray<MotionGraphTransition*>& Transitions() const { return transitions_; }
  uint32_t HierarchyFlags() const { return hierarchyFlags_; }

 private:
  void OpenBracket();
  void CloseBracket();
  MotionGraphStartContext StartContext();
  MotionGraphDecisionFrame Frame(MotionGraphVariableStore* store);
  // An activity made through the slot (the placeholder when the slot has no
  // object to give).
  MotionGraphActivity* CreateActivity(const ActivityDefinition* definition);

  MotionGraphDefinition* definition_ = nullptr;
  omAnimInstance* animation_ = nullptr;
  void* owner_ = nullptr;
  ActivityFactorySlot* activitySlot_ = nullptr;
  TransitionFactorySlot* transitionSlot_ = nullptr;
  MotionGraphNodeRegistry* registry_ = nullptr;
  TransitionRequestProvider* provider_ = nullptr;
  MotionGraphDecisionObject* decider_ = nullptr;
  DataStreamHub* hub_ = nullptr;
  SyncGroupRegistry* sync_ = nullptr;  // made empty with the runtime
  StdHierarchy* hierarchy_ = nullptr;
  uint32_t hierarchyFlags_ = 0;  // bit 0: advancing; bit 1: rebuilt during the advance
  const MotionGraphStateData* current_ = nullptr;
  const MotionGraphStateData* target_ = nullptr;
  const MotionGraphStateData* requested_ = nullptr;
  uint32_t stopCount_ = 0;
  const MotionGraphStateData* stopState_ = nullptr;
  const MotionGraphTransitionDef* currentTransition_ = nullptr;
  uint32_t random_ = 1;
  bool unpairedRemovalLogged_ = false;
  oArray<MotionGraphTransition*> transitions_;
  oArray<MotionGraphActivity*> activities_;
};
