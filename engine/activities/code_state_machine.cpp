/*
 * Moves a state machine along one Update at a time. Start and the state requests only record a
 * wish; Update acts on it, creating a state's activities, waiting until they are ready and
 * swapping them in. Activity pointers travel through entering_, currentActivities_, leaving_ and
 * dying_, and whichever list holds a pointer decides which calls it gets next. Stop ends the
 * started activities at once but leaves the return to Quiescent to Update. The state pointers
 * refer into the definition's own table, so the definition must stay in place while the machine
 * runs.
 */
#include "engine/activities/code_state_machine.h"

#include <algorithm>

#include "engine/activities/activity_type.h"
#include "engine/activities/transition.h"
#include "engine/replication/object_log.h"

CodeStateMachine::CodeStateMachine(IActivityOwner* owner, const char* hostName) : owner_(owner), hostName_(hostName) {}

CodeStateMachine::~CodeStateMachine() {
  // A machine destroyed while running takes its activities with it: every
  // started one is stopped first.
  if (runState_ != kQuiescent) Stop();
  // No further Update will poll these, so what Stop left waiting is destroyed here without asking
  // whether it is ready.
  for (Activity* activity : dying_) activity->Destroy();
  dying_.clear();
}

bool CodeStateMachine::SetDefinition(const StateMachineDefinition* definition, uint32_t bytes) {
  if (runState_ != kQuiescent) {
    ObjectLogFormat(0, "State machine '%s': its definition cannot change while it runs", hostName_.Text());
    return false;
  }
  if (definition != nullptr) {
    oStringA error;
    if (!ValidateDefinition(definition, bytes, &error)) {
      ObjectLogFormat(0, "State machine '%s': bad definition: %s", hostName_.Text(), error.Text());
      return false;
    }
  }
  definition_ = definition;
  definitionBytes_ = definition != nullptr ? bytes : 0;
  // Both point into the table of the previous definition and must not outlive it.
  current_ = nullptr;
  target_ = nullptr;
  return true;
}

// Creates nothing yet: the next Update in Readying makes the activities. Any target requested
// before the start is dropped, so the machine really begins in the named state.
bool CodeStateMachine::Start(const char* initialState) {
  if (runState_ != kQuiescent || definition_ == nullptr) return false;
  const StateRecord* state = definition_->FindState(initialState);
  if (state == nullptr) {
    ObjectLogFormat(0, "State machine '%s' has no state '%s'", hostName_.Text(),
                    initialState != nullptr ? initialState : "");
    return false;
  }
  enteringState_ = state;
  target_ = nullptr;
  holdPending_ = false;
  created_ = false;
  runState_ = kReadying;
  status_ = 1;
  return true;
}

void CodeStateMachine::Notify(const StateRecord* state) {
  if (listener_ != nullptr) {
    listener_->OnTargetState(static_cast<uint32_t>(definition_->IndexOf(state)), state->key);
  }
}

bool CodeStateMachine::GoToStateByName(const char* name) {
  if (definition_ == nullptr) return false;
  const StateRecord* state = definition_->FindState(name);
  return state != nullptr && GoToState(state);
}

// IndexOf compares addresses, so a record copied from this table or taken from another definition
// is refused. The run state is not checked: a request made during a transition waits in target_
// until the machine is Running, and a later request replaces it.
bool CodeStateMachine::GoToState(const StateRecord* state) {
  if (definition_ == nullptr || definition_->IndexOf(state) < 0) return false;
  target_ = state;
  holdPending_ = false;
  Notify(state);
  return true;
}

// A target equal to the current state is what keeps Update from leaving; even the default next
// state is then not taken until another state is requested.
void CodeStateMachine::Hold() {
  const StateRecord* held = nullptr;
  if (runState_ == kMidTransition || runState_ == kRunning) held = current_;
  if (held == nullptr) return;
  target_ = held;
  holdPending_ = true;
  Notify(held);
}

const char* CodeStateMachine::GetCurrentStateName() const {
  return current_ != nullptr ? current_->name.Get() : nullptr;
}

const char* CodeStateMachine::GetTargetStateName() const { return target_ != nullptr ? target_->name.Get() : nullptr; }

GameObject* CodeStateMachine::GetGameObject() const { return owner_ != nullptr ? owner_->GetGameObject() : nullptr; }

void* CodeStateMachine::LookupInterface(InterfaceId id) const {
  if (id == InterfaceIdFor<ICodeStateMachine>()) {
    // The cast picks the ICodeStateMachine base before the pointer becomes void*; with two bases,
    // the address of the whole object need not be that of the base the caller casts back to.
    return static_cast<ICodeStateMachine*>(const_cast<CodeStateMachine*>(this));
  }
  return owner_ != nullptr ? owner_->LookupInterface(id) : nullptr;
}

void CodeStateMachine::CreateEntering() {
  // Set before the loop, so a skipped class is logged once per entry and not again in each frame
  // spent Readying.
  created_ = true;
  const StateRecord& state = *enteringState_;
  for (uint32_t i = 0; i < state.activityCount; ++i) {
    const ActivityEntry& entry = state.activities.Get()[i];
    ActivityFactory* factory = definition_->FactoryOf(entry);
    if (factory == nullptr) {
      ObjectLogFormat(0, "State machine '%s': state '%s' names an unknown activity class (0x%08X); skipped",
                      hostName_.Text(), state.name.Get(), entry.block.Get()[0]);
      continue;
    }
    Activity* activity = factory->Create(this, entry.block.Get(), entry.wordCount);
    if (activity == nullptr) {
      ObjectLogFormat(0, "State machine '%s': no %s could be made for state '%s'; skipped", hostName_.Text(),
                      factory->ClassName(), state.name.Get());
      continue;
    }
    entering_.push_back(activity);
  }
}

// Asks all activities even after one has said no, so each gets its poll every frame and can add
// its reason to the reporter.
bool CodeStateMachine::EnteringReady(ReadinessReporter& reporter) const {
  bool ready = true;
  for (Activity* activity : entering_) {
    if (!activity->IsReadyToStart(reporter)) ready = false;
  }
  return ready;
}

bool CodeStateMachine::HasSettled() const {
  if (current_ == nullptr) return false;
  // A state without blocking activities passes at once. During a transition current_ is already
  // the entered state, so the answer is about that one.
  return std::none_of(currentActivities_.begin(), currentActivities_.end(),
                      [](const Activity* activity) { return activity->IsBlocking() && activity->GetInt() == 0; });
}

bool CodeStateMachine::AnyBlocking() const {
  return std::any_of(currentActivities_.begin(), currentActivities_.end(),
                     [](const Activity* activity) { return activity->IsBlocking(); });
}

void CodeStateMachine::Enter(const StateRecord* state) {
  current_ = state;
  // A reached target is cleared so that the default next state can apply again; left in place it
  // would hold the machine here.
  if (target_ == state && !holdPending_) target_ = nullptr;
  holdPending_ = false;
  status_ = 2;
  ObjectLogFormat(1, "State machine '%s' entering '%s'", hostName_.Text(), state->name.Get());
}

// current_ and its activities stay as they are and keep running until the new ones are ready.
void CodeStateMachine::LeaveFor(const StateRecord* state) {
  enteringState_ = state;
  created_ = false;
  runState_ = kReadying;
}

// Path for the first state after Start: there is nothing to leave, hence no transition.
void CodeStateMachine::StartEntering() {
  for (Activity* activity : entering_) activity->StartAll();
  currentActivities_.swap(entering_);
  entering_.clear();
  Enter(enteringState_);
  enteringState_ = nullptr;
  runState_ = kRunning;
}

void CodeStateMachine::BeginTransition() {
  for (Activity* activity : currentActivities_) activity->OnStopping();
  for (Activity* activity : entering_) {
    activity->Start();
    activity->OnEnterBegins();
  }
  // leaving_ and entering_ are empty after their last use, so the two swaps hand each list on
  // without copying: current to leaving, entering to current.
  leaving_.swap(currentActivities_);
  currentActivities_.swap(entering_);
  entering_.clear();
  // Must come before Enter, which overwrites current_, the from end of the search. With no record,
  // an unknown key or a failed Create, transition_ stays null and StepTransition finishes in the
  // same frame.
  const TransitionRecord* record = definition_->FindTransition(current_, enteringState_);
  if (record != nullptr) {
    transitionFactory_ = FindTransitionFactory(record->key);
    if (transitionFactory_ == nullptr) {
      ObjectLogFormat(0, "State machine '%s': unknown transition 0x%08X from '%s' to '%s'", hostName_.Text(),
                      record->key, current_->name.Get(), enteringState_->name.Get());
    } else {
      transition_ = transitionFactory_->Create(this, record->block.Get(), record->wordCount);
    }
  }
  Enter(enteringState_);
  enteringState_ = nullptr;
  runState_ = kMidTransition;
}

void CodeStateMachine::StepTransition(float dt) {
  float progress = transition_ != nullptr ? transition_->Advance(dt) : 1.0f;
  // Both sets get the same clamped value: an Advance of 1.3 writes 1.0 into each activity and then
  // ends the transition in this very call.
  progress = std::min(1.0f, std::max(0.0f, progress));
  for (Activity* activity : leaving_) activity->SetBaseFloat(progress);
  for (Activity* activity : currentActivities_) activity->SetBaseFloat(progress);
  if (progress >= 1.0f) EndTransition();
}

void CodeStateMachine::EndTransitionObject() {
  if (transition_ != nullptr) transitionFactory_->Destroy(transition_);
  transition_ = nullptr;
  transitionFactory_ = nullptr;
}

void CodeStateMachine::EndTransition() {
  for (Activity* activity : leaving_) {
    activity->OnLeaveEnds();
    activity->Stop();
  }
  for (Activity* activity : currentActivities_) activity->OnStarted();
  EndTransitionObject();
  QueueForDestruction(leaving_);
  runState_ = kRunning;
}

// Takes over the pointers and empties the source list. The poll that follows destroys those
// already ready; the rest wait for later Updates.
void CodeStateMachine::QueueForDestruction(std::vector<Activity*>& activities) {
  dying_.insert(dying_.end(), activities.begin(), activities.end());
  activities.clear();
  PollDying();
}

void CodeStateMachine::PollDying() {
  ReadinessReporter quiet;
  size_t kept = 0;
  for (Activity* activity : dying_) {
    if (activity->IsReadyToDestroy(quiet)) {
      activity->Destroy();
    } else {
      // Compacts in place: of {A, B, C} with only B not ready, B moves to slot 0 and the list
      // shrinks to one. kept never passes the slot being read.
      dying_[kept++] = activity;
    }
  }
  dying_.resize(kept);
}

void CodeStateMachine::Stop() {
  if (runState_ == kQuiescent || runState_ == kClearing) return;
  // Entering activities were started only once a transition began.
  if (runState_ == kMidTransition) {
    for (Activity* activity : leaving_) {
      activity->OnLeaveEnds();
      activity->Stop();
    }
  }
  for (Activity* activity : currentActivities_) activity->StopAll();
  EndTransitionObject();
  QueueForDestruction(leaving_);
  // Activities still in entering_ were never started, so they are destroyed without a Stop call.
  QueueForDestruction(entering_);
  QueueForDestruction(currentActivities_);
  current_ = nullptr;
  target_ = nullptr;
  enteringState_ = nullptr;
  holdPending_ = false;
  // Even with nothing left to destroy, Quiescent is reached only in the next Update, so a Start
  // right after Stop is refused.
  runState_ = kClearing;
}

// The cases fall through on purpose: if the new activities are ready at once, a single call goes
// from Running through Readying and Ready into the transition and takes its first step.
void CodeStateMachine::Update(float dt) {
  PollDying();
  switch (runState_) {
    case kQuiescent:
      return;
    case kClearing:
      if (dying_.empty()) {
        runState_ = kQuiescent;
        status_ = 0;
      }
      return;
    case kRunning: {
      const StateRecord* next = nullptr;
      if (target_ != nullptr) {
        // Also reached when the current state was requested by name, or when such a request
        // cancelled a change while readying.
        if (target_ == current_) return;  // held
        // A requested target wins even while activities block; blocking only delays the default
        // next state.
        next = target_;
      } else if (current_->defaultNext && !AnyBlocking()) {
        next = current_->defaultNext.Get();
      }
      if (next == nullptr) return;
      LeaveFor(next);
      [[fallthrough]];
    }
    case kReadying: {
      // A new request while readying: the entering activities were never
      // started; they go and the new target is readied instead (a request
      // for the current state cancels the change).
      if (target_ != nullptr && target_ != enteringState_) {
        // Not started yet, so no Stop is needed. The replacement's activities are created further
        // down in the same call.
        QueueForDestruction(entering_);
        if (current_ != nullptr && target_ == current_) {
          enteringState_ = nullptr;
          runState_ = kRunning;
          return;
        }
        enteringState_ = target_;
        created_ = false;
      }
      if (!created_) CreateEntering();
      ReadinessReporter quiet;
      if (!EnteringReady(quiet)) return;
      runState_ = kReady;
      [[fallthrough]];
    }
    case kReady:
      if (current_ == nullptr) {
        runState_ = kStarting;
        // Activities that ask for the run state while they start read Starting; StartEntering sets
        // Running at its end.
        StartEntering();
        return;
      }
      BeginTransition();
      StepTransition(dt);
      return;
    case kStarting:
      StartEntering();
      return;
    case kMidTransition:
      StepTransition(dt);
      return;
    default:
      return;
  }
}

// Gives the reasons that the polls in Update gather into a throwaway reporter. True means nothing
// is being waited for.
bool CodeStateMachine::AppendWaitReason(ReadinessReporter& reporter) const {
  bool settled = true;
  if (runState_ == kReadying) {
    for (Activity* activity : entering_) {
      if (!activity->IsReadyToStart(reporter)) settled = false;
    }
  }
  for (Activity* activity : dying_) {
    if (!activity->IsReadyToDestroy(reporter)) settled = false;
  }
  return settled;
}
