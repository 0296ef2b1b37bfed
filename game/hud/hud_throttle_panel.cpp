#include "game/hud/hud_throttle_panel.h"

#include "engine/ui/ui_value.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/jump_stage.h"

int32_t HudThrottlePanel::JumpInfoOfStage(const IJumpStage* stage, bool* clears) {
  *clears = false;
  if (stage == nullptr) return 1;
  switch (stage->GetJumpStage()) {
    case 0:
      *clears = true;
      return 1;
    case 1:
      return 2;
    case 2:
      return 3;
    default:
      return 1;
  }
}

LocationInfo HudThrottlePanel::UnknownLocation() {
  LocationInfo info;
  info.type = 0;
  info.locationName = oStringA("$LOCATION_unknown;");
  info.systemName = oStringA("$LOCATION_unknown;");
  info.jurisdiction = oStringA("$faction_UNDEFINED;");
  info.government = oStringA("$Government_None;");
  info.economy = oStringA("$Economy_None;");
  info.scanInProgress = false;
  return info;
}

void HudThrottlePanel::Bind(ExternalDataPanelProxy* external, InternalDataPanelProxy* internal, HUDRingProxy* ring,
                            GaugePanelProxy* gauge, InfoPanelProxy* info, ServicesPanelProxy* services) {
  external_ = external;
  internal_ = internal;
  ring_ = ring;
  gauge_ = gauge;
  info_ = info;
  services_ = services;
  word_ = 0;
  direction_[0] = 0.0f;
  direction_[1] = 0.0f;
  direction_[2] = 1.0f;
  direction_[3] = 0.0f;
  cleared_ = false;

  const int32_t jumpInfo = JumpInfoOfStage(stage_, &cleared_);

  if (cleared_ && gauge_ != nullptr) {
    gauge_->Target()->Invoke("ClearTarget", nullptr);
    gauge_->Target()->Invoke("ClearTargetLocation", nullptr);
    gauge_->Invoke("SetLocationInfo", UIData::MakeLocationInfo(UnknownLocation()));
    gauge_->SetSignature(UIValue::MakeFloat(1.0f), UIValue::MakeFloat(1.0f), UIValue::MakeBool(false));
    gauge_->Invoke("SetLocalLegalStatus", UIValue::MakeInt(0));
  }
  if (info_ != nullptr) {
    info_->SetCentralWarning(UIValue::MakeInt(0), UIValue::MakeFloat(0.0f), UIValue::MakeText(""));
    for (const char* lamp :
         {"SetProximityAlert", "SetNavigationAlert", "SetMissileAlert", "SetGForceAlert", "SetFlightAlert"}) {
      info_->Invoke(lamp, UIValue::MakeInt(0));
    }
  }
  if (external_ != nullptr) external_->SetJumpingInfo(UIValue::MakeInt(jumpInfo));
  if (internal_ != nullptr) internal_->Target()->Invoke("ShowJumpingPanel", nullptr);
  if (external_ != nullptr) external_->Target()->Invoke("ShowJumpingPanel", nullptr);
}
