/*
 * Counts the frames in which a pilot's combat situation meets the command's record, for two
 * commands that share one group test. Start fetches the target tracker, then joins the update
 * list; each Update turns the tracked object into a snapshot, scores the groups against it and
 * raises the count. Neither update ever returns true, so the count is the only result. A target
 * that is not there counts by itself in one command, while the other still evaluates.
 */
#include "game/ai_pilots/situation_commands.h"

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/target_calculation.h"

namespace {

// One condition group of the record.
struct ConditionGroup {
  uint32_t conditions;
  uint32_t count;
};
static_assert(sizeof(ConditionGroup) == 8, "a condition group entry is two words");

}  // namespace

CheckSituation::CheckSituation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words) {
  if (owner == nullptr) return;
  situation_ = owner->LookupInterface<ISituationAssessment>();
  if (GameObject* object = owner->GetGameObject()) own_ = object->Handle();
}

void CheckSituation::Start() {
  ITargetCalculation* targeting = Owner() != nullptr ? Owner()->LookupInterface<ITargetCalculation>() : nullptr;
  target_ = targeting != nullptr ? targeting->GetTargetState(1) : nullptr;
  JoinList();
}

bool CheckSituation::Update(float dt) {
  // The negated comparison turns away a NaN step along with zero and negative ones; such a frame
  // adds nothing to the count.
  if (!(dt > 0.0f)) return false;
  const GameObjectHandle target = target_ != nullptr ? target_->GetTargetObject() : GameObjectHandle();
  if (!target.IsGoingLiveOrLater()) {
    // Counted before situation_ is tested, so a missing target registers even without a situation
    // service.
    ++completions_;
    return false;
  }
  if (situation_ == nullptr) return false;
  situation_->Evaluate(&snapshot_, own_, target, target);
  if (AnyGroupHolds()) ++completions_;
  return false;
}

bool AnyConditionGroupHolds(const Activity& activity, const ISituationAssessment& situation,
                            const SituationRecord& snapshot, bool* refused) {
  const uint32_t count = activity.Param(1);
  if (count == 0) return false;
  const ConditionGroup* groups = activity.DataTable<ConditionGroup>(activity.Param(0), count);
  if (groups == nullptr) {
    *refused = true;
    return false;
  }
  // With a count of 3 the entries tested are 2, 1, 0. The first group that holds ends the loop, so
  // the tables of lower groups are then not looked at and cannot set *refused.
  for (uint32_t i = count; i-- > 0;) {
    const ConditionGroup& group = groups[i];
    const SituationCondition* conditions = activity.DataTable<SituationCondition>(group.conditions, group.count);
    // An empty group needs no table, so null is a refusal only when the group's count is not zero.
    if (group.count != 0 && conditions == nullptr) {
      *refused = true;
      continue;
    }
    if (situation.Fitness(1.0f, conditions, group.count, snapshot.values) > 0.5f) return true;
  }
  return false;
}

namespace {

void ReportRefusedTable(const char* className, bool refused, bool* reported) {
  // The flag belongs to the command object, so a bad record logs once per command, not once per
  // frame.
  if (!refused || *reported) return;
  *reported = true;
  ObjectLogFormat(0, "%s: a condition table does not lie in the command's data", className);
}

}  // namespace

bool CheckSituation::AnyGroupHolds() {
  bool refused = false;
  const bool holds = AnyConditionGroupHolds(*this, *situation_, snapshot_, &refused);
  ReportRefusedTable(kClassName, refused, &reported_);
  return holds;
}

CheckParentSituation::CheckParentSituation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words) {
  if (owner == nullptr) return;
  situation_ = owner->LookupInterface<ISituationAssessment>();
  if (GameObject* object = owner->GetGameObject()) own_ = object->Handle();
}

void CheckParentSituation::Start() {
  ITargetCalculation* targeting = Owner() != nullptr ? Owner()->LookupInterface<ITargetCalculation>() : nullptr;
  target_ = targeting != nullptr ? targeting->GetTargetState(1) : nullptr;
  JoinList();
}

bool CheckParentSituation::Update(float dt) {
  if (!(dt > 0.0f) || situation_ == nullptr) return false;
  const GameObjectHandle target = target_ != nullptr ? target_->GetTargetObject() : GameObjectHandle();
  situation_->Evaluate(&snapshot_, own_, target, target);
  bool refused = false;
  if (AnyConditionGroupHolds(*this, *situation_, snapshot_, &refused)) ++completions_;
  ReportRefusedTable(kClassName, refused, &reported_);
  return false;
}
