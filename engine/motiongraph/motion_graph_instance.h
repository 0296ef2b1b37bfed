// MotionGraphInstance: one running motion graph driving one object's
// animation instance. Its frame has two phases: Decide (the decision job,
// on a job thread when the current decision allows it, else on the main
// thread) writes the standard variables and asks the graph where to go;
// Apply (main game thread, after the owner has waited for every decision of
// the frame) turns that decision into state changes. The decision mark is
// the handshake: a decision sets it, the apply resets it, and an apply that
// finds it unset decides itself.
//
// Bind, Start, Apply and Release run on the owner's thread. Game code
// reaches an instance only through its owner component.
#pragma once

#include <cstdint>

#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "src/core/text/string.h"

class MotionGraphBoneBinder;
class MotionGraphActionBlock;
class MotionGraphRuntime;
class DataStreamHub;
class SyncGroupRegistry;
class MotionGraphVariableSet;
class MotionGraphNodeRegistry;
class ResourceListener;
class ResourceObject;
class ScriptHost;
class omAnimInstance;

struct MotionGraphStartArgs {
  const char* hookName = nullptr;
  omAnimInstance* animation = nullptr;
  ActivityCreator* activityOverride = nullptr;
  TransitionCreator* transitionOverride = nullptr;
  MotionGraphNodeRegistry* registry = nullptr;
  TransitionRequestProvider* provider = nullptr;
  MotionGraphBoneBinder* boneBinder = nullptr;
};

class MotionGraphInstance {
 public:
  explicit MotionGraphInstance(ScriptHost* holder);
  virtual ~MotionGraphInstance();
  MotionGraphInstance(const MotionGraphInstance&) = delete;
  MotionGraphInstance& operator=(const MotionGraphInstance&) = delete;

  // Loads what is not given (the variable set, then the definition, from
  // the graph resource looked up in scope), creates the runtime and the
  // variable store and resolves the standard-variable handles. False when
  // the graph is not loaded or refused: such an instance must not start.
  bool Bind(const char* graphName, ResourceListener* listener, uint32_t flags, MotionGraphVariableSet* set,
            MotionGraphDefinition* definition, ResourceObject* scope);
  // Once the animation instance exists: the factory overrides, the runtime
  // initialised inside one change bracket; started.
  void Start(const MotionGraphStartArgs& args);
  void Decide(float dt);
  void Apply(float dt);
  virtual bool CanDecideOnAnyThread() const;
  void Release();

  void AddStopRequest();
  void RemoveStopRequest();

  // Accessors the owner offers to game code; null without runtime or store.
  MotionGraphRuntime* GetSettleInterface() const { return runtime_; }
  DataStreamHub* GetDataStreamHub() const;
  DataStreamHub* GetStreamQueries() const { return GetDataStreamHub(); }
  SyncGroupRegistry* GetSyncGroupRegistry() const;
  MotionGraphVariableWriter* GetVariableWriter() const { return store_; }
  MotionGraphActionBlock* GetActionBlock() const { return actions_; }

  bool IsStarted() const { return started_; }
  float DecisionMark() const { return mark_; }
  const MotionGraphDecision& PendingDecision() const { return pending_; }
  MotionGraphRuntime* Runtime() const { return runtime_; }
  MotionGraphVariableStore* Store() const { return store_; }
  MotionGraphDefinition* Definition() const { return definition_; }
  const oStringA& GraphName() const { return name_; }
  const MotionGraphVariableHandle& StandardHandle(uint32_t i) const { return standard_[i]; }

 private:
  void WriteStandardVariables();

  ResourceListener* listener_ = nullptr;
  oStringA name_;
  MotionGraphDefinition* definition_ = nullptr;
  MotionGraphRuntime* runtime_ = nullptr;
  bool started_ = false;
  float mark_ = -1.0f;
  MotionGraphDecision pending_;
  ActivityFactorySlot activitySlot_;
  TransitionFactorySlot transitionSlot_;
  // "CurrentState", "CurrentStateIsMortal", "CurrentStateIsComplete",
  // "CurrentStateTimeToCompletion".
  MotionGraphVariableHandle standard_[4];
  MotionGraphVariableStore* store_ = nullptr;
  MotionGraphActionBlock* actions_ = nullptr;  // made by Start
  ResourceObject* scope_ = nullptr;
  MotionGraphDefinition* ownedDefinition_ = nullptr;
  MotionGraphVariableSet* ownedSet_ = nullptr;
  ScriptHost* holder_ = nullptr;
};
