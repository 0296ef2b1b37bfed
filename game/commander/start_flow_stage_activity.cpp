/*
 * Resolves the data service once, at construction, and looks up the character anew at each Start,
 * so it acts on whichever commander object is held then.
 */
#include "game/commander/start_flow_stage_activity.h"

#include "engine/activities/activity_owner.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/preflight_check.h"

SetStartFlowStageActivity::SetStartFlowStageActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      host_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr) {}

void SetStartFlowStageActivity::Start() {
  if (host_ == nullptr) return;
  // Arguments (0, 3) give stage 3 and (2, 3) give 2; stage 0 results only when both are 0.
  const uint32_t stage = Param(0) != 0 ? Param(0) : Param(1);
  const GameObjectHandle character = host_->GetCommanderObject();
  if (!character.IsGoingLiveOrLater()) return;
  auto* preflight = character.GetInterface<IPreflightCheck>();
  if (preflight != nullptr) preflight->SetStage(static_cast<int32_t>(stage));
}
