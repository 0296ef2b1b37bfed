// ActivitySequence: a container that runs the steps of a sequence one after
// another. A step is one activity; it is done once it has started and no
// longer blocks; it is then stopped and the next step starts (after the
// last: the completion count goes up and, with the loop flag, the first
// step starts again, otherwise the sequence ends). A step whose activity
// cannot be made counts as done. A sequence without steps is complete at
// once (completion count 1). The sequence blocks while it runs when its
// blocking flag is set.
//
// Its activities find the sequence's own parameter table (GenericParamTable)
// and registry first, then what the sequence's owner provides. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity_container.h"
#include "engine/objects/generic_param_table.h"
#include "src/core/app/subscriber_hub.h"

struct SequenceSteps {
  const ActivityDescription* steps;
  uint32_t count;
  uint8_t loop;
  uint8_t blocking;
};

class ActivitySequence final : public ActivityContainer {
 public:
  ActivitySequence(IActivityOwner* owner, const SequenceSteps& steps);
  ~ActivitySequence() override;

  // Starts the first step (its activity starts at once when it is ready).
  void Begin();
  // One frame: readies and starts the current step, moves on when it is
  // done. True once the sequence has ended.
  bool Advance(float dt);
  // Stops whatever runs; the sequence is then ended.
  void End();

  bool IsRunning() const { return running_; }
  bool IsBlocking() const { return running_ && steps_.blocking != 0; }
  int32_t StepIndex() const { return stepIndex_; }
  int32_t CompletionCount() const { return completions_; }
  // 0 while a later step exists; in the last step the largest float of its
  // blocking activities (never below 0).
  float GetRemaining() const;
  GenericParamTable& Params() { return params_; }

  // The slot in the sequence update list of whoever drives the sequence.
  SubscriberSlot slot_;

 private:
  void StartStep();

  SequenceSteps steps_;
  GenericParamTable params_;
  int32_t stepIndex_ = 0;
  int32_t completions_ = 0;
  bool running_ = false;
};
