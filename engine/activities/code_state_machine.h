// CodeStateMachine: runs a state-machine definition on an owner. Entering a
// state creates its activities (an unknown class is logged and skipped),
// polls them until they are ready, then starts them (Start, OnEnterBegins,
// OnStarted); while the state is current the machine keeps it as long as
// any activity is blocking, follows a requested target at once, and
// otherwise takes the state's default next state. Leaving a state runs the
// (from, to) transition: OnStopping on the leaving activities and Start,
// OnEnterBegins on the entering ones, the progress written into the float
// of both sets each frame, then OnLeaveEnds and Stop on the leaving and
// OnStarted on the entering; leaving activities are destroyed once they are
// ready to destroy. Stop clears the machine through Clearing back to
// Quiescent.
//
// Run states: 0 Quiescent, 1 Readying, 2 Ready, 3 Starting, 4 Running,
// 5 MidTransition, 6 Clearing. Runner status: 0 not started, 1 begun,
// 2 running (a state has been entered).
//
// The machine belongs to its owner and runs on the game thread, one Update
// per frame. A definition is taken only after it validated; requests for a
// state not in the definition are refused (false) and change nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/activities/state_machine_definition.h"
#include "engine/objects/readiness_reporter.h"
#include "src/core/text/string.h"

class Transition;
class TransitionFactory;

// Told of every new target: the state's index and its first word (key).
class IStateMachineListener {
 public:
  virtual void OnTargetState(uint32_t index, uint32_t key) = 0;

 protected:
  ~IStateMachineListener() = default;
};

// The machine's interface as other code reaches it (registered under this
// name in the owner's own registry).
class ICodeStateMachine {
 public:
  static constexpr const char* kInterfaceName = "ICodeStateMachine";
  enum RunState : int32_t {
    kQuiescent = 0,
    kReadying = 1,
    kReady = 2,
    kStarting = 3,
    kRunning = 4,
    kMidTransition = 5,
    kClearing = 6,
  };
  virtual int32_t GetRunState() const = 0;
  // First state whose name matches without regard to case; false (and no
  // change) when none does.
  virtual bool GoToStateByName(const char* name) = 0;
  // A record of this machine's state table becomes the target and the
  // listener is told; any other record is refused.
  virtual bool GoToState(const StateRecord* state) = 0;
  virtual const StateRecord* GetCurrentState() const = 0;
  // Holds: in MidTransition the entering state, in Running the current
  // state becomes the target (the listener is told); otherwise nothing.
  virtual void Hold() = 0;
  virtual const char* GetCurrentStateName() const = 0;

  bool SetTargetStateByName(const char* name) { return GoToStateByName(name); }
  bool SetTargetState(const StateRecord* state) { return GoToState(state); }

 protected:
  ~ICodeStateMachine() = default;
};

class CodeStateMachine final : public ICodeStateMachine, public IActivityOwner {
 public:
  // hostName names the machine in log lines (its host entry's name).
  CodeStateMachine(IActivityOwner* owner, const char* hostName);
  ~CodeStateMachine();
  CodeStateMachine(const CodeStateMachine&) = delete;
  CodeStateMachine& operator=(const CodeStateMachine&) = delete;

  // Takes a definition of bytes bytes (null: none) after validating it;
  // only while quiescent. False with the reason logged otherwise.
  bool SetDefinition(const StateMachineDefinition* definition, uint32_t bytes);
  const StateMachineDefinition* Definition() const { return definition_; }
  void SetListener(IStateMachineListener* listener) { listener_ = listener; }

  // Runner.
  int32_t Status() const { return status_; }
  // Begins in the named state; false when quiescent is not the run state or
  // there is no such state.
  bool Start(const char* initialState);
  bool RequestState(const char* name) { return GoToStateByName(name); }
  // Clears: every activity is stopped and destroyed through Clearing.
  void Stop();
  // One step.
  void Update(float dt);
  // Why the machine is not settled (activities not ready, to destroy).
  bool AppendWaitReason(ReadinessReporter& reporter) const;
  bool IsQuiescent() const { return runState_ == kQuiescent; }
  const StateRecord* GetTargetState() const { return target_; }
  const char* GetTargetStateName() const;
  // Whether the current state has finished what leads into it: each of its
  // blocking activities reports a completion (int query not 0), so a state
  // whose flight command finishes on arrival settles once the ship is
  // there. False without a current state.
  bool HasSettled() const;

  // ICodeStateMachine.
  int32_t GetRunState() const override { return runState_; }
  bool GoToStateByName(const char* name) override;
  bool GoToState(const StateRecord* state) override;
  const StateRecord* GetCurrentState() const override { return current_; }
  void Hold() override;
  const char* GetCurrentStateName() const override;

  // IActivityOwner: the machine's owner, with the machine itself found as
  // ICodeStateMachine.
  GameObject* GetGameObject() const override;
  ComponentBase* GetComponent() const override { return owner_ != nullptr ? owner_->GetComponent() : nullptr; }
  void* LookupInterface(InterfaceId id) const override;
  using IActivityOwner::LookupInterface;
  // The definition's validated bytes.
  ActivityDataSpan DataSpan() const override {
    return {reinterpret_cast<const uint8_t*>(definition_), definitionBytes_};
  }

  // The activities of the current (or entering) state, for tests and
  // reports.
  const std::vector<Activity*>& CurrentActivities() const { return currentActivities_; }
  const std::vector<Activity*>& EnteringActivities() const { return entering_; }

 private:
  void Notify(const StateRecord* state);
  void CreateEntering();
  bool EnteringReady(ReadinessReporter& reporter) const;
  bool AnyBlocking() const;
  void StartEntering();
  void BeginTransition();
  void StepTransition(float dt);
  void EndTransition();
  void Enter(const StateRecord* state);
  void LeaveFor(const StateRecord* state);
  void QueueForDestruction(std::vector<Activity*>& activities);
  void PollDying();
  void EndTransitionObject();

  IActivityOwner* owner_;
  oStringA hostName_;
  const StateMachineDefinition* definition_ = nullptr;
  uint32_t definitionBytes_ = 0;
  IStateMachineListener* listener_ = nullptr;
  int32_t runState_ = kQuiescent;
  int32_t status_ = 0;
  const StateRecord* current_ = nullptr;
  const StateRecord* target_ = nullptr;
  const StateRecord* enteringState_ = nullptr;
  std::vector<Activity*> currentActivities_;
  std::vector<Activity*> entering_;
  std::vector<Activity*> leaving_;
  std::vector<Activity*> dying_;
  Transition* transition_ = nullptr;
  TransitionFactory* transitionFactory_ = nullptr;
  bool created_ = false;
  bool holdPending_ = false;
};
