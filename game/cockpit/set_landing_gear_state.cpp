/*
 * Looks up the owner's landing-gear control once at construction and hands it the state from the
 * data in Start.
 */
#include "game/cockpit/set_landing_gear_state.h"

#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/landing_gear.h"

SetLandingGearState::SetLandingGearState(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      control_(owner != nullptr ? owner->LookupInterface<LandingGearControl>() : nullptr) {}

bool SetLandingGearState::IsReadyToStart(ReadinessReporter& reporter) {
  if (ParamCount() >= 1) return true;
  return reporter.AppendFormat("%s: its data holds no gear state", kClassName);
}

void SetLandingGearState::Start() {
  // Without a gear control the activity still starts and simply changes nothing.
  if (control_ != nullptr && ParamCount() >= 1) control_->SetGearState(static_cast<int32_t>(Param(0)));
}
