/*
 * Puts the panel movies into their jump state and then animates the speed and compass read-outs.
 * Bind reads the stage once and keeps the outcome in cleared_, which gates Update, so a later
 * stage change has no effect until the next Bind. Unbind hides the panels but leaves cleared_
 * alone; an Update after it still computes values but sends none.
 */
#include "game/hud/hud_throttle_panel.h"

#include <cmath>
#include <cstdio>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_value.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/target_compass.h"
#include "game/interfaces/jump_stage.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/serialisation/random.h"

// The clears pointer must not be null, since it is written before the stage is looked at. It alone
// tells stage 0 from an unlisted stage such as 7: both return 1, but only stage 0 sets it.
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
  // The wander starts straight ahead after each binding. The speed is not reset and keeps its last
  // value until Update draws a new one.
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
  // The external movie gets its jump info before its panel is shown.
  if (external_ != nullptr) external_->SetJumpingInfo(UIValue::MakeInt(jumpInfo));
  if (internal_ != nullptr) internal_->Target()->Invoke("ShowJumpingPanel", nullptr);
  if (external_ != nullptr) external_->Target()->Invoke("ShowJumpingPanel", nullptr);
}

void HudThrottlePanel::Update() {
  if (!cleared_) return;
  // A draw of 0.5 gives about 1.5e12, some 5000 times light speed.
  speed_ = kLightSpeed + GlobalRandom().NextFloat() * kSpeedRange;
  char number[64];
  // A speed equal to kLightSpeed yields "$SPEED:#value=299792448.000000;". The top of the range
  // has 13 digits before the point, 20 characters in all, so the buffer has ample room.
  std::snprintf(number, sizeof number, "%f", static_cast<double>(speed_));
  oStringA text("$SPEED:#value=");
  text.Append(number);
  text.AppendChar(';');
  if (gauge_ != nullptr) {
    gauge_->SetThrottle(UIData::MakeThrottleData(1.0f, 1.0f, 1.0f, false, UIValue::MakeText(text.Text()), 1.0f));
  }
  // The compass wanders: half a random step from where it pointed, then
  // back to unit length; a lane that is not a number points ahead.
  float r[4];
  RandomVector3Range(oVector4(-1.0f, -1.0f, -1.0f, 0.0f), oVector4(1.0f, 1.0f, 1.0f, 0.0f)).Store(r);
  float d[3];
  // From (0, 0, 1) with r = (1, 0, 0), d is (0.5, 0, 1) of length 1.118, and the new direction is
  // about (0.447, 0, 0.894).
  for (int i = 0; i < 3; ++i) d[i] = direction_[i] + 0.5f * r[i];
  const float scale = 1.0f / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float ahead[3] = {0.0f, 0.0f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    direction_[i] = d[i] * scale;
    // A zero d would make scale infinite and each product not a number. Left in direction_, that
    // would carry over into every later step, as each starts from the last.
    if (std::isnan(direction_[i])) direction_[i] = ahead[i];
  }
  if (gauge_ != nullptr) {
    gauge_->SetCompassData(UIData::MakeVector3(direction_[0], direction_[1], direction_[2]), UIValue::MakeBool(false),
                           UIValue::MakeBool(false));
  }
}

// The panels are hidden while the proxies are still held; a second call finds them null and does
// nothing. The class has no destructor that calls this, so the owner has to.
void HudThrottlePanel::Unbind() {
  if (internal_ != nullptr) internal_->HideJumpingPanel();
  if (external_ != nullptr) external_->HideJumpingPanel();
  external_ = nullptr;
  internal_ = nullptr;
  ring_ = nullptr;
  gauge_ = nullptr;
  info_ = nullptr;
  services_ = nullptr;
}
