// The activities of the generic parameter logic:
//
//   Consequence       reacts to one kind of game event by offering itself,
//                     with its weight, to a named group of the event's
//                     WeightedEventTable; when fired it runs a sequence of
//                     activities (the event's object as "ShipObject")
//   Sequence          runs a sequence of activities itself
//   GenericParamOperatorPower / GenericParamOperatorThreshold /
//   GenericParamSetLerpTime
//                     write a float parameter every frame
//   KillThisObject, LockCursor, ReferenceKillObjectWhenUnreferenced
//
// Data (parameter N is word N + 1 of the activity's block; texts are
// arena slots, a step list is a slot to ActivityEntry records, its flags
// word holds loop in bits 0-7 and blocking in bits 8-15):
//   Consequence: event kind, weight (f32), group name, steps, step count,
//                step flags, single-runner (16 bits), condition text
//   Sequence: steps, step count, step flags
//   Power: input name, input from ancestor, output name, output from
//          ancestor, exponent
//   Threshold: input, from ancestor, output, from ancestor, threshold,
//              value above, value below, transition seconds
//   SetLerpTime: name, from ancestor, start, end, duration seconds
//   ReferenceKillObjectWhenUnreferenced: the handle parameter's name
//
// Game thread: the frame-update hub runs the consequences' and operators'
// passes with the frame time; events are dispatched on the game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/activities/activity_sequence.h"
#include "engine/activities/state_machine_definition.h"
#include "engine/objects/weighted_event_table.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"

class GenericParamTable;
class IKillWhenUnreferenced;

// The steps of a data block as a sequence description: none when the list
// does not lie in the activity's data (Activity::DataTable), an unknown step
// for a block that does not.
SequenceSteps ReadSequenceSteps(const Activity& activity, uint32_t stepsParam,
                                std::vector<ActivityDescription>& storage);

// --- Events -------------------------------------------------------------------

struct ConsequenceEvent {
  static constexpr uint32_t kKinds = 14;
  uint32_t kind = 0;
  uint32_t value = 0;       // kind 2
  uint8_t flag = 0;         // kind 2
  GameObjectHandle object;  // kinds 3, 4 and 5
};

class Consequence;

// Fourteen event kinds through thirteen lists (3 and 4 share one).
class ConsequenceEventLists {
 public:
  static constexpr uint32_t kLists = 13;
  // The list of a kind; -1 past the kinds.
  static int32_t ListOf(uint32_t kind) {
    return kind < 4 ? static_cast<int32_t>(kind) : (kind < 14 ? static_cast<int32_t>(kind) - 1 : -1);
  }
  static void Subscribe(Consequence* consequence, uint32_t kind);
  static void Unsubscribe(Consequence* consequence, uint32_t kind);
  static uint32_t ListenerCount(uint32_t kind);
  // Offers the event to the listeners of its list, then fires the table
  // (draw: the weighted choice's draw; empty: the process's generator).
  static void Dispatch(const ConsequenceEvent& event, const WeightedEventTable::Draw& draw = {});
};

// --- Consequence -----------------------------------------------------------------

class Consequence final : public Activity, public IWeightedEventCandidate {
 public:
  static constexpr uint32_t kPoolBlock = 32;

  Consequence(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~Consequence() override;
  const char* TypeName() const override { return "Consequence"; }
  bool IsReadyToStart(ReadinessReporter&) override { return true; }
  // Listens to its event kind's list.
  void Start() override;
  bool IsBlocking() const override { return true; }
  // The smallest remaining time of the running sequences (0 without any).
  float GetFloat() const override;
  // The completed total and the running sequences' completion counts.
  int32_t GetInt() const override;
  // Stops listening; every pending and running sequence is stopped and
  // destroyed by the update once it lets go.
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The offers (each answers false: the consequence stays subscribed).
  bool Offer(WeightedEventTable& table);
  bool OfferOnFlaggedEvent(WeightedEventTable& table, uint32_t value, uint8_t flag);
  bool OfferInStarSystem(WeightedEventTable& table);
  bool OfferForTarget(WeightedEventTable& table, const GameObjectHandle& object);
  // The target-description test alone (the event's object in handle).
  bool AcceptsTarget(const char* condition, const GameObjectHandle& object);
  bool OfferFor(const ConsequenceEvent& event, WeightedEventTable& table);

  // Fired by the table: a sequence of the steps starts.
  void OnTriggered() override;
  bool Update(float seconds);

  int32_t EventKind() const { return static_cast<int32_t>(Param(0)); }
  float Weight() const { return ParamFloat(1); }
  const char* GroupName() const;
  const char* Condition() const;
  bool SingleRunner() const { return (Param(6) & 0xFFFFu) != 0; }
  const GameObjectHandle& LastMatched() const { return lastMatched_; }
  uint32_t PendingCount() const { return static_cast<uint32_t>(pending_.size()); }
  uint32_t RunningCount() const { return static_cast<uint32_t>(running_.size()); }
  uint32_t FinishingCount() const { return static_cast<uint32_t>(finishing_.size()); }

  // The name of the star system at an address (tests replace it; empty:
  // through the star-system manager of the owner).
  using SystemNameLookup = std::function<bool(IActivityOwner* owner, uint64_t address, oStringA& name)>;
  static void SetSystemNameLookup(SystemNameLookup lookup);

  SubscriberSlot slot_;
  static const UpdatePass<Consequence, &Consequence::slot_, float, &Consequence::Update> kPass;

 private:
  bool CountDeadOf(const char* rest, const GameObjectHandle& object);
  GenericParamTable* OwnerTable() const;
  GameObjectHandle OwnerHandle() const;

  std::vector<ActivityDescription> steps_;
  SequenceSteps sequenceSteps_{};
  std::vector<ActivitySequence*> pending_;
  std::vector<ActivitySequence*> running_;
  std::vector<ActivitySequence*> finishing_;
  int32_t completedTotal_ = 0;
  GameObjectHandle lastMatched_;
  bool listening_ = false;
};

// --- Sequence --------------------------------------------------------------------------

class SequenceActivity final : public Activity {
 public:
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr const char* kClassName = "Sequence";

  SequenceActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SequenceActivity() override;
  const char* TypeName() const override { return "Sequence"; }
  bool IsReadyToStart(ReadinessReporter&) override { return sequence_.IsReadyToStart(); }
  void Start() override;
  bool IsBlocking() const override { return sequenceSteps_.blocking != 0; }
  float GetFloat() const override { return sequence_.GetRemaining(); }
  int32_t GetInt() const override { return sequence_.CompletionCount(); }
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter&) override { return sequence_.IsReadyToDestroy(); }
  bool Update(float seconds);

  ActivitySequence& Sequence() { return sequence_; }

  SubscriberSlot slot_;
  static const UpdatePass<SequenceActivity, &SequenceActivity::slot_, float, &SequenceActivity::Update> kPass;

 private:
  std::vector<ActivityDescription> steps_;
  SequenceSteps sequenceSteps_;
  ActivitySequence sequence_;
};

// --- Parameter operators ---------------------------------------------------------------

// Binds a float parameter: found or made (with the default) in the nearest
// ancestor's table when fromAncestor is set, else in the owner's; null when
// there is no such table or the name holds a value of another kind.
float* BindFloatParameter(const Activity& activity, const char* name, bool fromAncestor, float defaultValue);

class GenericParamOperatorPower final : public Activity {
 public:
  static constexpr uint32_t kPoolBlock = 20;
  using Activity::Activity;
  ~GenericParamOperatorPower() override;
  const char* TypeName() const override { return "GenericParamOperatorPower"; }
  void Start() override;
  float GetFloat() const override { return 0.0f; }
  void Stop() override;
  bool Update(float seconds);

  SubscriberSlot slot_;
  static const UpdatePass<GenericParamOperatorPower, &GenericParamOperatorPower::slot_, float,
                          &GenericParamOperatorPower::Update>
      kPass;

 private:
  float* input_ = nullptr;
  float* output_ = nullptr;
};

class GenericParamOperatorThreshold final : public Activity {
 public:
  static constexpr uint32_t kPoolBlock = 20;
  using Activity::Activity;
  ~GenericParamOperatorThreshold() override;
  const char* TypeName() const override { return "GenericParamOperatorThreshold"; }
  void Start() override;
  float GetFloat() const override { return 0.0f; }
  void Stop() override;
  bool Update(float seconds);
  float State() const { return state_; }

  SubscriberSlot slot_;
  static const UpdatePass<GenericParamOperatorThreshold, &GenericParamOperatorThreshold::slot_, float,
                          &GenericParamOperatorThreshold::Update>
      kPass;

 private:
  float* input_ = nullptr;
  float* output_ = nullptr;
  float state_ = 0.0f;
};

class GenericParamSetLerpTime final : public Activity {
 public:
  static constexpr uint32_t kPoolBlock = 20;
  using Activity::Activity;
  ~GenericParamSetLerpTime() override;
  const char* TypeName() const override { return "GenericParamSetLerpTime"; }
  void Start() override;
  float GetFloat() const override { return 0.0f; }
  void Stop() override;
  // f = elapsed / duration in [0, 1] (1 at once for a duration of 0 or
  // less); output = start + (end - start) f.
  bool Update(float seconds);
  float Elapsed() const { return elapsed_; }

  SubscriberSlot slot_;
  static const UpdatePass<GenericParamSetLerpTime, &GenericParamSetLerpTime::slot_, float,
                          &GenericParamSetLerpTime::Update>
      kPass;

 private:
  float* output_ = nullptr;
  float elapsed_ = 0.0f;
};

class KillThisObject final : public Activity {
 public:
  static constexpr uint32_t kPoolBlock = 20;
  using Activity::Activity;
  const char* TypeName() const override { return "KillThisObject"; }
  void Start() override;
  float GetFloat() const override { return 0.0f; }
};

class LockCursor final : public Activity {
 public:
  static constexpr uint32_t kPoolBlock = 1;
  using Activity::Activity;
  const char* TypeName() const override { return "LockCursor"; }
  void Start() override;
  float GetFloat() const override { return 0.0f; }
  void Stop() override;
};

class ReferenceKillObjectWhenUnreferenced final : public Activity {
 public:
  static constexpr uint32_t kPoolBlock = 20;
  using Activity::Activity;
  const char* TypeName() const override { return "ReferenceKillObjectWhenUnreferenced"; }
  void Start() override;
  float GetFloat() const override { return 0.0f; }
  void Stop() override;

 private:
  IKillWhenUnreferenced* held_ = nullptr;
  GameObjectHandle object_;
};
