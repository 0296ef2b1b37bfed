/*
 * Hands a jink from call to call: Evaluate sets pending_, Start turns it into running_ and a state
 * name, and Finish, called from Update or Stop, clears all three. Start without a pending jink
 * begins no manoeuvre. The update subscription is made in Start and released in Stop, with the
 * destructor as a second release.
 */
#include "game/ai_pilots/reaction_duty.h"

#include "game/ai_pilots/simple_duties.h"
#include "game/interfaces/situation_assessment.h"
#include "game/interfaces/tactic_data.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/serialisation/random.h"

namespace reaction_duty {

constexpr uint32_t kTheirApproachSpeedToMe = 20;

const UpdatePass<ReactionDuty, &ReactionDuty::updateSlot_, float, &ReactionDuty::Update> kUpdate;

// Each entry is the time left of one counted reaction, and one at exactly 0 is dropped too. erase
// returns the following entry, so the loop must not step on after it.
void CountDown(std::deque<float>& queue, float dt) {
  for (float& left : queue) left -= dt;
  for (auto it = queue.begin(); it != queue.end();) it = *it <= 0.0f ? queue.erase(it) : it + 1;
}

}  // namespace reaction_duty

ReactionDuty::ReactionDuty(IUnitController* unit) : Duty(unit) {}

ReactionDuty::~ReactionDuty() { SubscriberSlot::UnsubscribeLocal(updateSlot_, reaction_duty::kUpdate); }

void ReactionDuty::BindShip(const DutyShip& ship, const ReactionShip& reaction) {
  reaction_ = reaction;
  updateSlot_.BindHub(ship.updateHub);
}

oVector4 ReactionDuty::Evaluate(float dt) {
  // Counted down before the target check, so the cooldowns also run out while the ship has no
  // target.
  reaction_duty::CountDown(queues_[kJink], dt);
  reaction_duty::CountDown(queues_[kEvade], dt);
  const GameObjectHandle target =
      reaction_.combat != nullptr ? reaction_.combat->GetTargetObject() : GameObjectHandle();
  if (!target.IsSet()) return oVector4::Zero();
  SituationRecord record{};
  if (reaction_.situation != nullptr) reaction_.situation->Evaluate(&record, reaction_.own, target, target);
  pending_ = kNone;
  const auto* tactic = Unit() != nullptr ? static_cast<const TacticData*>(Unit()->GetStoredWord()) : nullptr;
  const bool tacticAllows = tactic == nullptr || (tactic->flags & kTacticHoldsReactions) == 0;
  // With an allowance of 1, a queue of 0 or 1 entries passes and a queue of 2 holds the next jink
  // back.
  if (running_ == kNone && reaction_.classValue <= 2 && tacticAllows && queues_[kJink].size() <= kJinkAllowance &&
      record.values[reaction_duty::kTheirApproachSpeedToMe] > 0.0f) {
    pending_ = kJink;
    return oVector4(kDueScore, 0.0f, 0.0f, 0.0f);
  }
  if (running_ != kNone && !stateName_.IsEmpty()) return oVector4(kDueScore, 0.0f, 0.0f, 0.0f);
  return oVector4::Zero();
}

void ReactionDuty::Start() {
  SubscriberSlot::SubscribeLocal(updateSlot_, reaction_duty::kUpdate);
  if (pending_ == kJink) {
    running_ = kJink;
    stateName_ = oStringA(RandomUnit() < 0.5f ? "Manoeuvre_JinkLeft_End" : "Manoeuvre_JinkRight_End");
    SetUnitState(stateName_.Text());
    queues_[kJink].push_back(kJinkCooldown);
  }
}

void ReactionDuty::Stop() {
  SubscriberSlot::UnsubscribeLocal(updateSlot_, reaction_duty::kUpdate);
  Finish();
}

bool ReactionDuty::Update(float) {
  // A missing unit counts as not there yet, so the reaction then runs on until Stop.
  if (!stateName_.IsEmpty() && (Unit() == nullptr || !Unit()->IsInState(stateName_.Text()))) return false;
  Finish();
  return true;
}

void ReactionDuty::Finish() {
  stateName_ = oStringA();
  running_ = kNone;
  pending_ = kNone;
}
