/*
 * Turns the scoop's state, the target's position and the refinery's state into the scoop gauge's
 * data and one message code. Bind chooses the gauge and the scoop module and resets what is
 * remembered as shown. While the scoop is busy, Update measures the target, picks a code, lets
 * Apply show or hide the message and then sends the data; message_ carries the last code between
 * updates so that a lasting message is sent once.
 */
#include "game/hud/cargo_scoop_display.h"

#include "engine/ui/ui_value.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cargo_scoop.h"
#include "game/interfaces/cockpit_alert_conditions.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/targeting.h"

namespace hud_cargo_scoop {

// The member after is what message_ becomes once the message is sent. The timed messages store 0,
// so a following code 0 matches and does not hide them early. The others store their own code:
// code 3 is sent once, is skipped while it repeats, and is hidden when the code turns 0.
struct Message {
  const char* text;
  bool warning;
  float seconds;
  int32_t after;
};

// Codes 1 to 11.
constexpr Message kMessages[] = {
    {"$GAUGE_PANEL_canister_destroyed;", true, 2.0f, 0},     {"$GAUGE_PANEL_acquired_cargo;", false, 2.0f, 0},
    {"$GAUGE_PANEL_cargo_bay_full;", true, 0.0f, 3},         {"$GAUGE_PANEL_no_refinery;", true, 0.0f, 4},
    {"$GAUGE_PANEL_refinery_not_on;", true, 0.0f, 5},        {"$GAUGE_PANEL_refinery_processed;", false, 2.0f, 0},
    {"$GAUGE_PANEL_refinery_processing;", true, 0.0f, 7},    {"$GAUGE_PANEL_refinery_unprocessed;", true, 0.0f, 8},
    {"$GAUGE_PANEL_refinery_processed;", false, 2.0f, 0},    {"$GAUGE_PANEL_refinery_processing;", false, 0.0f, 10},
    {"$GAUGE_PANEL_refinery_unprocessed;", false, 0.0f, 11},
};

// value / scale, or 0 when the scale is 0.
float Scaled(float value, float scale) { return scale != 0.0f ? value / scale : 0.0f; }

}  // namespace hud_cargo_scoop

void CargoScoopDisplay::Bind(GaugePanelProxy* gauge) {
  gauge_ = gauge;
  shown_ = false;
  message_ = 0;
  scoopObject_ = sources_.cargo != nullptr ? sources_.cargo->GetEjectModule() : GameObjectHandle();
}

// A module that was set but is no longer live gives no scoop at all; the fallback source serves
// when no module was set or the live one has no scoop interface.
const ICargoScoop* CargoScoopDisplay::Scoop() const {
  if (scoopObject_.IsSet()) {
    if (!scoopObject_.IsLive()) return nullptr;
    if (const ICargoScoop* scoop = scoopObject_.GetInterfacePlain<ICargoScoop>()) return scoop;
  }
  return sources_.scoop;
}

// Returns one of the caller's three codes: processed when nothing is pending, unprocessed when
// busy with material in the hopper, processing when busy without. With (8, 7, 6), a busy refinery
// whose hopper holds material gives 8.
int32_t CargoScoopDisplay::RefineryPick(int32_t unprocessed, int32_t processing, int32_t processed) const {
  const IRefinery* refinery = sources_.refinery != nullptr ? sources_.refinery->GetCurrentRefinery() : nullptr;
  const bool busy = refineryEvent_ || (refinery != nullptr && refinery->HasPendingOperations());
  if (!busy) return processed;
  return refinery != nullptr && refinery->HasHopperContents() ? unprocessed : processing;
}

void CargoScoopDisplay::Apply(int32_t code) {
  if (code == message_) return;
  if (code == 0) {
    if (gauge_ != nullptr) gauge_->HideCargoScoopMessage();
    message_ = 0;
    return;
  }
  // Codes outside the table are remembered but show nothing; this also keeps the index code - 1
  // within 0 to 10.
  if (code > 11 || code < 0) {
    message_ = code;
    return;
  }
  const hud_cargo_scoop::Message& message = hud_cargo_scoop::kMessages[code - 1];
  if (gauge_ != nullptr) {
    gauge_->ShowCargoScoopMessage(UIValue::MakeText(message.text), UIValue::MakeBool(message.warning),
                                  UIValue::MakeFloat(message.seconds));
  }
  if (code == 2 && sources_.alerts != nullptr) sources_.alerts->OnCargoAcquired();
  message_ = message.after;
}

void CargoScoopDisplay::Update() {
  const ICargoScoop* scoop = Scoop();
  if (scoop == nullptr || !scoop->IsBusy(kBusyWindow)) {
    // The flag makes the clearing call go out once, not on each idle update.
    if (shown_) {
      shown_ = false;
      message_ = 0;
      if (gauge_ != nullptr) gauge_->ClearScoopData();
    }
    return;
  }
  shown_ = true;
  // A position of 1 or -1 lies at the scoop's limit, so -10 is far outside it. These values stand
  // when there is no target or it is out of view.
  float x = -10.0f, y = -10.0f, distance = 0.0f, rawDistance = 0.0f;
  bool validSpeed = true;
  int32_t type = 0;

  const GameObjectHandle target = sources_.targeting != nullptr ? sources_.targeting->GetTarget() : GameObjectHandle();
  if (target.IsGoingLiveOrLater()) {
    const CargoScoopLimits limits = scoop->GetLimits();
    CargoScoopGeometry geometry;
    if (target.GetInterfacePlain<ICollectable>() != nullptr) scoop->GetRelativeGeometry(target, &geometry);
    if (!geometry.outOfView) {
      // The limits are half angles in degrees, converted before dividing. An angle at half the
      // horizontal limit gives x = 0.5; the same share vertically gives y = -0.5, as the vertical
      // axis is flipped. A limit of 0 gives 0.
      x = hud_cargo_scoop::Scaled(geometry.horizontalAngle, limits.horizontalHalfAngle * kDegreesToRadians);
      y = -hud_cargo_scoop::Scaled(geometry.verticalAngle, limits.verticalHalfAngle * kDegreesToRadians);
      distance = hud_cargo_scoop::Scaled(geometry.distance, limits.range);
      validSpeed = geometry.relativeSpeed < limits.maxRelativeSpeed;
    }
    rawDistance = geometry.distance;
  }

  const IRefinery* refinery = sources_.refinery != nullptr ? sources_.refinery->GetCurrentRefinery() : nullptr;
  int32_t code = 0;
  // With scoopTarget_ set, the pickup branches below are still reached in an update where the
  // target is not live; otherwise the refinery alone can supply a message.
  if (!target.IsLive() && !scoopTarget_) {
    const bool busy = refineryEvent_ || (refinery != nullptr && refinery->HasPendingOperations());
    code = refinery != nullptr && busy ? RefineryPick(11, 10, 9) : 0;
  } else if (scoop->GetPickupKind() == ICargoScoop::kCanister) {
    const int32_t result = scoop->GetPickupResult();
    if (result == ICargoScoop::kDestroyed) {
      code = 1;
    } else if (result == ICargoScoop::kCollected) {
      code = 2;
    } else {
      code = sources_.cargo != nullptr && sources_.cargo->IsFull() ? 3 : 0;
    }
  } else if (scoop->GetPickupKind() == ICargoScoop::kFragment) {
    type = 1;
    const IModuleState* power = sources_.refinery != nullptr ? sources_.refinery->GetCurrentModuleState() : nullptr;
    const bool busy = refineryEvent_ || (refinery != nullptr && refinery->HasPendingOperations());
    // The order matters: a missing refinery is reported before one that is off, and its progress
    // is looked at last.
    if (refinery == nullptr) {
      code = 4;
    } else if (power == nullptr || !power->IsOn()) {
      code = 5;
    } else {
      code = busy ? RefineryPick(8, 7, 6) : 0;
    }
  }
  // Both flags count for one busy update; the idle return above leaves them set.
  scoopTarget_ = false;
  refineryEvent_ = false;

  Apply(code);
  if (gauge_ != nullptr) {
    const float pos[4] = {x, y, 0.0f, 0.0f};
    UIRef<UIDataObject> data = UIDataObject4::Create();
    if (data) {
      data->SetVector2Field(0, "pos", pos);
      data->SetValue(1, "distance", UIValue::MakeNumber(distance));
      data->SetBoolField(2, "validSpeed", validSpeed);
      data->SetIntField(3, "type", type);
      gauge_->SetScoopData(data);
    }
  }
  // The alerts get the unscaled distance, unlike the gauge, and are told even when no gauge is
  // bound.
  if (sources_.alerts != nullptr) sources_.alerts->OnScoopGeometry(x, y, rawDistance, validSpeed);
}
