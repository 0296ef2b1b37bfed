/*
 * Gathers speed, throttle demand and supercruise state and sends them to the gauge movie. Update
 * runs in two halves: it first settles the scale and the drop message for the current flight mode,
 * then builds the throttle data from that scale. The message is sent only when it differs from
 * dropMessage_, the throttle data on every update outside docked mode. Absent sources are replaced
 * by neutral values such as zero speed or an identity transform.
 */
#include "game/hud/throttle_gauge.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/operation_mode.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"

void ThrottleGauge::Bind(GaugePanelProxy* gauge, InputControlRef flightAssist) {
  gauge_ = gauge;
  flightAssist_ = std::move(flightAssist);
  // The bound gauge is taken to show no message, so nothing is sent until a message applies.
  dropMessage_ = kNoMessage;
}

void ThrottleGauge::Unbind() { flightAssist_ = InputControlRef(); }

void ThrottleGauge::Update() {
  // Docked mode leaves before any state is touched, so dropMessage_ keeps its value until the ship
  // is undocked.
  if (sources_.flightState != nullptr && sources_.flightState->GetMode() == kDockedMode) return;

  oVector4 velocity = oVector4::Zero();
  if (sources_.physics != nullptr) sources_.physics->GetLinearVelocity(&velocity);
  oMatrix44 transform = oMatrix44::Identity();
  if (sources_.location != nullptr) sources_.location->GetTransform(&transform);
  // This is the part of the velocity along the transform's third row. Anything not above the
  // threshold counts as backwards and turns the shown speed negative below.
  const bool forward = Dot3f(transform.rows[2], velocity) > kForwardThreshold;

  const float top = sources_.drive != nullptr ? sources_.drive->GetMaxSpeed() : 0.0f;
  const bool cruising = sources_.supercruise != nullptr && sources_.supercruise->IsSupercruising();
  float scale = top;
  float optimal = 0.5f * top;
  // Outside supercruise the desired mark shows when there is no flight-assist control or its value
  // is 0; supercruise shows it regardless.
  bool desiredVisible = !flightAssist_ || flightAssist_->value == 0.0f;
  int32_t kind = kNoMessage;
  if (cruising) {
    // The eighth root squeezes a very wide speed range onto the gauge: a top of 256 gives scale 2
    // and optimal 1.5. Outside supercruise a top of 200 gives 200 and 100.
    scale = std::pow(top, 0.125f);
    optimal = 0.75f * scale;
    desiredVisible = true;
    const DropConditions* drop = sources_.supercruise->GetDropConditions();
    const bool allClear = drop != nullptr && drop->inDropRange && drop->slowEnough && drop->aligned;
    oVector4 travel = oVector4::Zero();
    if (sources_.location != nullptr) sources_.location->GetVelocity(&travel);
    const float safe = drop != nullptr ? drop->maxDropSpeed : 0.0f;
    const bool tooFast = Length3f(travel) > safe * kTooFastFactor;
    // An interdiction silences both messages. Otherwise the all-clear is tested first and wins
    // over the speed warning.
    if (sources_.cruiseModule != nullptr && sources_.cruiseModule->IsInterdicted()) {
      kind = kNoMessage;
    } else {
      kind = allClear ? kDropSafe : tooFast ? kTooFast : kNoMessage;
    }
  }
  // Outside supercruise kind is still kNoMessage, so leaving it with a message up takes the last
  // branch and clears the text.
  if (kind != dropMessage_) {
    dropMessage_ = kind;
    if (gauge_ != nullptr) {
      if (kind == kDropSafe) {
        gauge_->SetDockingInfoText(UIValue::MakeBool(true), UIValue::MakeText(kDropSafeText), UIValue::MakeInt(0));
      } else if (kind == kTooFast) {
        gauge_->SetDockingInfoText(UIValue::MakeBool(true), UIValue::MakeText(kTooFastText), UIValue::MakeInt(1));
      } else {
        gauge_->SetDockingInfoText(UIValue::MakeBool(false), UIValue::MakeText(""), UIValue::MakeInt(0));
      }
    }
  }

  const float direction = forward ? 1.0f : -1.0f;
  const float fraction = sources_.drive != nullptr ? sources_.drive->GetSpeedProportion() : 0.0f;
  // A fraction of 0.5 on a scale of 200 gives 100 forwards and -100 backwards.
  const float speedProp = fraction * scale * direction;
  const float speed = sources_.drive != nullptr ? sources_.drive->GetCurrentSpeed() : 0.0f;
  char number[64];
  // The longest finite float takes 47 characters in this format, so 64 is enough.
  std::snprintf(number, sizeof number, "%f", static_cast<double>(speed));
  // The text is a key with one argument, closed by the semicolon: a speed of 250 in supercruise
  // gives "$SPEED:#value=250.000000;".
  oStringA text(cruising ? "$SPEED:#value=" : "$UNIT:#value=");
  text.Append(number);
  text.AppendChar(';');
  const float demand =
      sources_.control != nullptr ? sources_.control->controls[IShipControl::kDemandForward].Lane(0) : 0.0f;
  // The demand uses the same scale as speedProp, so both marks can be compared on one gauge.
  const float desired = demand * scale;
  if (gauge_ != nullptr) {
    gauge_->SetThrottle(
        UIData::MakeThrottleData(speedProp, scale, desired, desiredVisible, UIValue::MakeText(text.Text()), optimal));
  }
}
