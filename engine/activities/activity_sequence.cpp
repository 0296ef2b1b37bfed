/*
 * Runs a table of steps one at a time, each as a single activity in the underlying container.
 * Begin starts the first step and Advance, called repeatedly, polls it, stops it once it no longer
 * blocks and starts the next.
 */
#include "engine/activities/activity_sequence.h"

#include <algorithm>

ActivitySequence::ActivitySequence(IActivityOwner* owner, const SequenceSteps& steps)
    : ActivityContainer(owner), steps_(steps) {
  if (steps_.steps == nullptr) steps_.count = 0;
  Registry().Register(InterfaceIdFor<GenericParamTable>(), &params_);
}

// Ends here, not in the base destructor, because activities may still use params_ while stopping
// and it is gone by then.
ActivitySequence::~ActivitySequence() { End(); }

void ActivitySequence::StartStep() {
  StartSet(&steps_.steps[stepIndex_], 1);
  if (IsReadyToStart()) StartReady();
}

void ActivitySequence::Begin() {
  if (running_) return;
  stepIndex_ = 0;
  // An empty table completes at once and never runs, so StartStep always has a valid index.
  if (steps_.count == 0) {
    completions_ = 1;
    return;
  }
  running_ = true;
  StartStep();
}

bool ActivitySequence::Advance(float dt) {
  Update(dt);
  if (!running_) return IsReadyToDestroy();
  if (!ready_.empty() && readying_.empty()) StartReady();
  // A step whose activity could not be created counts as done, so it is passed over instead of
  // stalling the sequence.
  const bool made = !readying_.empty() || !ready_.empty() || !started_.empty();
  const bool done =
      !made || (!started_.empty() && std::none_of(started_.begin(), started_.end(),
                                                  [](const Activity* activity) { return activity->IsBlocking(); }));
  if (!done) return false;
  StopAll();
  // With two steps and no loop, the index goes 0, 1, then 2, which counts one completion and
  // resets it to 0.
  if (++stepIndex_ >= static_cast<int32_t>(steps_.count)) {
    ++completions_;
    stepIndex_ = 0;
    if (steps_.loop == 0) {
      running_ = false;
      return IsReadyToDestroy();
    }
  }
  StartStep();
  return false;
}

void ActivitySequence::End() {
  running_ = false;
  StopAll();
}

float ActivitySequence::GetRemaining() const {
  // Only the last step has an answer: with three steps, indices 0 and 1 give 0.
  if (stepIndex_ + 1 < static_cast<int32_t>(steps_.count)) return 0.0f;
  float remaining = 0.0f;
  for (const Activity* activity : started_) {
    if (activity->IsBlocking()) remaining = std::max(remaining, activity->GetFloat());
  }
  return remaining;
}
