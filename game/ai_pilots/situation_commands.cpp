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
  if (!(dt > 0.0f)) return false;
  const GameObjectHandle target = target_ != nullptr ? target_->GetTargetObject() : GameObjectHandle();
  if (!target.IsGoingLiveOrLater()) {
    ++completions_;
    return false;
  }
  if (situation_ == nullptr) return false;
  situation_->Evaluate(&snapshot_, own_, target, target);
  if (AnyGroupHolds()) ++completions_;
  return false;
}

bool CheckSituation::AnyGroupHolds() {
  const uint32_t count = Param(1);
  if (count == 0) return false;
  const ConditionGroup* groups = DataTable<ConditionGroup>(Param(0), count);
  bool refused = groups == nullptr;
  if (groups != nullptr) {
    for (uint32_t i = count; i-- > 0;) {
      const ConditionGroup& group = groups[i];
      const SituationCondition* conditions = DataTable<SituationCondition>(group.conditions, group.count);
      if (group.count != 0 && conditions == nullptr) {
        refused = true;
        continue;
      }
      if (situation_->Fitness(1.0f, conditions, group.count, snapshot_.values) > 0.5f) return true;
    }
  }
  if (refused && !reported_) {
    reported_ = true;
    ObjectLogFormat(0, "CheckSituation: a condition table does not lie in the command's data");
  }
  return false;
}
