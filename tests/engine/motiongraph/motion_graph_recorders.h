// Activities, transitions and a decider that record what the runtime asks
// of them, in one shared log.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/motiongraph/motion_graph_activity.h"
#include "engine/motiongraph/motion_graph_curve.h"
#include "engine/motiongraph/motion_graph_definition.h"

using CallLog = std::vector<std::string>;

// Appends one line. Decisions of instances on the job queues run their
// activities on worker threads at once, so every recorder writes through
// one lock.
inline void AppendToLog(CallLog* log, std::string line) {
  // A static in an inline function is one object for the whole program, and C++ makes its
  // initialisation thread-safe. The lock covers appends only, so a test should read or clear the
  // log when no recorder is running.
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  log->push_back(std::move(line));
}

// Fixed answers for the status queries. The defaults describe a looping activity that can be
// interrupted at any time.
struct ActivityTraits {
  bool mortal = false;
  bool complete = false;
  float timeToCompletion = 0.0f;
  bool canInterrupt = true;
};

// Does no work of its own: the calls that change it write a line such as "start Body", and the
// status queries answer from a copy of the traits taken at construction.
class RecordingActivity : public MotionGraphActivity {
 public:
  RecordingActivity(const ActivityDefinition* definition, CallLog* log, const ActivityTraits& traits)
      : MotionGraphActivity(definition), log_(log), traits_(traits) {}
  // The name is read through the definition, so both the definition and the log must outlive the
  // activity.
  ~RecordingActivity() override { Note("destroy"); }
  void Start(const MotionGraphStartContext&, MotionGraphDecisionFrame&) override { Note("start"); }
  void DecideUpdate(MotionGraphVariableWriter*, float, MotionGraphDecisionFrame&) override { Note("decide"); }
  void Advance(float, MotionGraphDecisionFrame&, float) override { Note("advance"); }
  void Stop(MotionGraphActivityHost*) override { Note("stop"); }
  bool IsMortal() const override { return traits_.mortal; }
  bool IsComplete() const override { return traits_.complete; }
  float TimeToCompletion() const override { return traits_.timeToCompletion; }
  bool CanInterrupt() const override { return traits_.canInterrupt; }
  // Gives the activity's own address, so a test can compare the result of a lookup with the
  // activity itself.
  void* GetAnimListener() const override { return const_cast<RecordingActivity*>(this); }
  oStringA Describe() const override { return oStringA(ActivityDisplayName(definition_)); }
  uint32_t GetTypeId() const override { return 0x52656321u; }

 private:
  // With a null log the activity stays silent.
  void Note(const char* what) {
    if (log_ != nullptr && traitsLogged_) AppendToLog(log_, std::string(what) + " " + ActivityDisplayName(definition_));
  }
  CallLog* log_;
  ActivityTraits traits_;
  bool traitsLogged_ = true;
};

// Makes recording activities for every definition whose type is
// "RecordingActivity"; null for the others. Traits by display name.
class RecordingCreator : public ActivityCreator {
 public:
  explicit RecordingCreator(CallLog* log) : log_(log) {}
  MotionGraphActivity* CreateActivity(const ActivityDefinition* definition) override {
    const char* type = definition != nullptr ? definition->typeName.Get() : nullptr;
    // The type is compared by content and case. Null tells the caller that this creator doesn't
    // know the type, which leads the runtime to its placeholder activity.
    if (type == nullptr || std::string(type) != "RecordingActivity") return nullptr;
    ActivityTraits traits;
    // The loop runs to the end, so the last entry wins for a repeated name; a name without an
    // entry keeps the defaults.
    for (const auto& entry : traits_) {
      if (entry.first == ActivityDisplayName(definition)) traits = entry.second;
    }
    return new RecordingActivity(definition, log_, traits);
  }
  // Read when an activity is created, so a change here doesn't reach activities that already
  // exist.
  std::vector<std::pair<std::string, ActivityTraits>> traits_;

 private:
  CallLog* log_;
};

// A transition that runs until told to end; Finish hands over the new
// activities (made through the context's factory) and destroys the old.
class HeldTransition : public MotionGraphTransition {
 public:
  // The flag is read through the pointer at each IsFinished call, so it must outlive the
  // transition.
  HeldTransition(TransitionRequest* request, CallLog* log, bool* finished)
      : MotionGraphTransition(request), log_(log), finished_(finished) {}
  void Start(oArray<MotionGraphActivity*>& oldActivities, MotionGraphDecisionFrame& frame,
             const MotionGraphStartContext& context, const MotionGraphCurve& curve) override {
    // From here on the transition is in charge of the old activities: it keeps them running and
    // deletes them in Finish.
    old_ = oldActivities;
    curve_ = curve;
    for (const ActivityDefinition* definition : request_->newDefinitions) {
      MotionGraphActivity* activity = context.factory->Create(definition);
      // New activities start before the transition logs its own start, so a log reads "start Legs"
      // and then "transition start CrossFade".
      activity->Start(context, frame);
      new_.Append(activity);
    }
    AppendToLog(log_, std::string("transition start ") + request_->GetName());
  }
  bool IsFinished() const override { return *finished_; }
  void Finish(oArray<MotionGraphActivity*>& survivors, MotionGraphDecisionFrame&,
              const MotionGraphStartContext& context, bool forced) override {
    AppendToLog(log_, forced ? "transition finish forced" : "transition finish");
    for (MotionGraphActivity* activity : old_) {
      if (activity == nullptr) continue;
      // Stop comes before delete, which puts "stop Body" ahead of "destroy Body" in the log.
      activity->Stop(context.host);
      delete activity;
    }
    // The new activities are handed to the caller's list and are not deleted here.
    for (MotionGraphActivity* activity : new_) survivors.Append(activity);
  }
  oStringA Describe() const override { return oStringA("HeldTransition"); }
  const MotionGraphCurve& Curve() const { return curve_; }

 private:
  CallLog* log_;
  bool* finished_;
  oArray<MotionGraphActivity*> old_;
  oArray<MotionGraphActivity*> new_;
  MotionGraphCurve curve_;
};

class HeldTransitions : public TransitionCreator {
 public:
  explicit HeldTransitions(CallLog* log) : log_(log) {}
  MotionGraphTransition* CreateTransition(TransitionRequest* request, const MotionGraphDefinition*) override {
    // Only a request with a name gets a held transition.
    if (request->name.IsEmpty()) return nullptr;
    // The pointer is kept for the test without owning the transition, so it may be used only while
    // the transition still exists.
    last = new HeldTransition(request, log_, &finished);
    return last;
  }
  // One flag serves all transitions of this creator: once true, it also ends those made later,
  // until a test sets it back.
  bool finished = false;
  HeldTransition* last = nullptr;

 private:
  CallLog* log_;
};

// A decider whose decision the test sets.
class SetDecider : public MotionGraphDecisionObject {
 public:
  bool IsReady() override { return true; }
  const MotionGraphDecisionNode* GetRoot() const override { return nullptr; }
  void SetRoot(const MotionGraphDecisionNode*) override {}
  // Copies the test's settings into the decision. The events stay in the list, so they are raised
  // again with each decision until the test clears them.
  void Decide(MotionGraphDecision& out, MotionGraphDecisionFrame&) override {
    out.target = target;
    out.flags = flags;
    for (const oSymbol& event : events) out.events.Append(event);
    ++decisions;
  }
  bool CanDecideOnAnyThread() const override { return anyThread; }
  const MotionGraphStateData* target = nullptr;
  uint32_t flags = 0;
  std::vector<oSymbol> events;
  bool anyThread = true;
  int decisions = 0;
};

// A definition whose decider is a SetDecider the test keeps a pointer to.
class SetDecidedDefinition : public MotionGraphDefinition {
 public:
  using MotionGraphDefinition::MotionGraphDefinition;
  // The caller gets the new decider to keep; the member is only a second pointer to it. Each call
  // makes another decider and points the member at the newest.
  MotionGraphDecisionObject* CreateDecider(uint32_t* out, MotionGraphNodeRegistry*, DataStreamHub*) override {
    if (out != nullptr) *out = 0;
    decider = new SetDecider();
    return decider;
  }
  SetDecider* decider = nullptr;
};
