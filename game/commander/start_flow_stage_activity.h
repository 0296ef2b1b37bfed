// SetStartFlowStageActivity: the start flow's step that sets the player
// character's start-flow stage. At its start it takes the stage from its
// first argument (the second when the first is 0) and hands it to the
// IPreflightCheck of the character the commander data service holds, when
// that character is going live or later; without a held character or its
// interface it does nothing. Ready at once, never blocking, nothing at its
// stop.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class ICommanderDataService;

class SetStartFlowStageActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "SetStartFlowStageActivity";
  static constexpr uint32_t kClassKey = 0xFC99B458;

  SetStartFlowStageActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  ICommanderDataService* host_;
};
