// ReactionDuty: a short manoeuvre an AI ship flies when a fight turns
// against it: a jink to the left or the right while the combat target
// (targeting state 1) closes in. Each score counts down the duty's
// cooldown queues and sizes up the fight through the ship's situation
// assessment; a jink becomes due when none runs, the ship's class value
// is 0-2, the unit's current tactic (its stored word) does not forbid
// reactions (flags bit 1), at most one jink is counted in the last 25 s
// and the target is closing ("TheirApproachSpeedToMe" above 0). While a
// jink is due or running the duty scores 5.0, otherwise 0. The start
// picks "Manoeuvre_JinkLeft_End" or "Manoeuvre_JinkRight_End" with equal
// chance and counts the jink; the update ends the reaction once the unit
// reaches that state. The evade reaction (kind 2, "EvadeManoeuvre_End",
// one in 30 s) is held beside the jink but nothing makes it due.
//
// The ship's services come through BindShip; a duty without them scores
// 0. Game thread.
#pragma once

#include <cstdint>
#include <deque>

#include "game/ai_pilots/duty.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class ISituationAssessment;
class ITargetState;
struct DutyShip;

// What the reaction reads of its ship (null where the ship has none).
struct ReactionShip {
  ITargetState* combat = nullptr;  // targeting state 1
  ISituationAssessment* situation = nullptr;
  GameObjectHandle own;
  // From the ship item's AI record; 0 when the item has none.
  uint32_t classValue = 0;
};

class ReactionDuty final : public Duty {
 public:
  static constexpr uint32_t kNone = 0;
  static constexpr uint32_t kJink = 1;
  static constexpr uint32_t kEvade = 2;
  static constexpr uint32_t kJinkAllowance = 1;
  static constexpr float kJinkCooldown = 25.0f;  // s
  static constexpr uint32_t kEvadeAllowance = 1;
  static constexpr float kEvadeCooldown = 30.0f;  // s
  static constexpr float kDueScore = 5.0f;
  // A tactic with this flag holds reactions off while it runs.
  static constexpr uint8_t kTacticHoldsReactions = 1u << 1;

  explicit ReactionDuty(IUnitController* unit);
  ~ReactionDuty() override;
  void BindShip(const DutyShip& ship, const ReactionShip& reaction);
  oStringA Name() const override { return oStringA("Reaction duty"); }
  oVector4 Evaluate(float dt) override;
  uint32_t Key() const override { return 8; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(0.8f, 0.0f, 0.0f, 0.0f); }
  void Start() override;
  void Stop() override;
  // Ends the reaction once the unit is in its state; true then.
  bool Update(float dt);

  uint32_t RunningKind() const { return running_; }
  uint32_t PendingKind() const { return pending_; }
  const oStringA& StateName() const { return stateName_; }
  // Entries counted in the queue (1 jinks, 2 evades).
  uint32_t Counted(uint32_t queue) const { return queue < 3 ? static_cast<uint32_t>(queues_[queue].size()) : 0; }
  // Written by a direct reaction call; nothing here reads it.
  float reactionValue = 0.35f;

  UpdateSlot updateSlot_;

 private:
  void Finish();

  ReactionShip reaction_;
  uint32_t running_ = kNone;
  uint32_t pending_ = kNone;
  oStringA stateName_;
  std::deque<float> queues_[3];
};
