/*
 * Feeds the gauge movie with the target location and the two supercruise gauges, sending each only
 * when it differs from what was last handled. Update first writes the formatted cruise distance
 * into the location, then compares location and cruise record with their caches separately.
 * MakeCruiseInfo builds the gauge object from a record, scaling values through GaugePower and
 * taking the texts from clamped values.
 */
#include "game/hud/hud_cruise_info.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/ui/ui_movie_interface.h"
#include "game/frontend/value_keys.h"
#include "game/hud/hud_movie_calls.h"

namespace hud_cruise {

// The distance is compared as formatted text, so a moving ship causes a new location block only
// when the displayed distance changes.
bool SameLocation(const LocationInfo& a, const LocationInfo& b) {
  return a.type == b.type && a.locationName == b.locationName && a.systemName == b.systemName &&
         a.jurisdiction == b.jurisdiction && a.government == b.government && a.economy == b.economy &&
         a.distance == b.distance && a.detailOne == b.detailOne && a.detailTwo == b.detailTwo &&
         a.scanInProgress == b.scanInProgress;
}

// Puts a key inside another key's parameter and closes it with a semicolon. The opening part must
// therefore end in "#value=" or the like.
oStringA Wrapped(const char* key, const oStringA& inner) {
  oStringA out(key);
  out.Append(inner);
  out.AppendChar(';');
  return out;
}

}  // namespace hud_cruise

UIValueRef UIData::MakeGauge(float min, float max, float prop, const oStringA& text) {
  UIRef<UIDataObject> gauge = UIDataObject4::Create();
  if (!gauge) return nullptr;
  gauge->SetFloatField(0, "min", min);
  gauge->SetFloatField(1, "max", max);
  gauge->SetFloatField(2, "prop", prop);
  gauge->SetCountedStringField(3, "text", text);
  return gauge;
}

UIValueRef UIData::MakeCruise(bool aligned, UIValueRef distance, UIValueRef speed) {
  UIRef<UIDataObject> cruise = UIDataObject3::Create();
  if (!cruise) return nullptr;
  cruise->SetBoolField(0, "aligned", aligned);
  cruise->SetObjectField(1, "distance", std::move(distance));
  cruise->SetObjectField(2, "speed", std::move(speed));
  return cruise;
}

// Raising N to 1 / log10(N) gives 10, so a base equal to the number in the logarithm lands at 10
// on the gauge, and a base of 1 stays at 1.
double HudCruiseInfo::DistanceExponent() { return 1.0 / std::log10(2997924.6592); }

double HudCruiseInfo::SpeedExponent() { return 1.0 / std::log10(14989.6224); }

float HudCruiseInfo::GaugePower(double base, double exponent) {
  // A negative base with a fractional exponent would make pow return NaN. The negated test also
  // turns a NaN base into 0.
  if (!(base > 0.0)) return 0.0f;
  return static_cast<float>(std::pow(base, exponent));
}

UIValueRef HudCruiseInfo::MakeCruiseInfo(const CruiseRecord& c) {
  // Distance: clamped to the gauge's range, with a note when outside it.
  const float clampedDistance = std::min(std::max(c.distance, c.distanceMin), c.distanceMax);
  const oStringA distanceKey = FormatDistanceKey(true, clampedDistance);
  oStringA distanceText = distanceKey;
  if (c.distance > c.distanceMax) {
    distanceText = hud_cruise::Wrapped("$GAUGE_PANEL_greater_than:#value=", distanceKey);
  } else if (c.distance < c.distanceMin) {
    distanceText = hud_cruise::Wrapped("$GAUGE_PANEL_less_than:#value=", distanceKey);
  }
  // A distance of 10 km gives base 0 and so 0; one 100 light-seconds beyond that gives base 1 and
  // so 1. Min, max and prop must share the same floor, scale and exponent to be comparable.
  const UIValueRef distance = UIData::MakeGauge(
      GaugePower((static_cast<double>(c.distanceMin) - kDistanceFloor) * kPerDistance, DistanceExponent()),
      GaugePower((static_cast<double>(c.distanceMax) - kDistanceFloor) * kPerDistance, DistanceExponent()),
      GaugePower(std::max(static_cast<double>(c.distance) - kDistanceFloor, 0.0) * kPerDistance, DistanceExponent()),
      distanceText);

  // Speed: never a less-than form.
  const float clampedSpeed = std::min(std::max(c.speed, 0.0f), c.speedMax);
  const oStringA speedKey = FormatSpeedKey(clampedSpeed, true);
  const oStringA speedText =
      c.speed > c.speedMax ? hud_cruise::Wrapped("$GAUGE_PANEL_greater_than:#value=", speedKey) : speedKey;
  // Speeds up to 20 km/s give a base at or below 0, which GaugePower turns into 0, so no clamp is
  // needed here.
  const UIValueRef speed = UIData::MakeGauge(
      0.0f, GaugePower((static_cast<double>(c.speedMax) - kSpeedFloor) * kPerSpeed, SpeedExponent()),
      GaugePower((static_cast<double>(c.speed) - kSpeedFloor) * kPerSpeed, SpeedExponent()), speedText);
  return UIData::MakeCruise(c.aligned, distance, speed);
}

void HudCruiseInfo::Reset() {
  lastLocation_ = LocationInfo();
  lastCruise_ = CruiseRecord();
  cruiseShown_ = false;
}

void HudCruiseInfo::Update(LocationInfo location, const CruiseRecord& cruise, GaugePanelProxy* gauge) {
  const bool available = cruise.IsAvailable();
  // Has to happen before the comparison, otherwise a changed distance would not be noticed. The
  // location is passed by value, so the caller's copy stays as it was.
  if (available) location.distance = FormatDistanceKey(true, cruise.distance);
  if (!hud_cruise::SameLocation(location, lastLocation_)) {
    lastLocation_ = location;
    if (gauge != nullptr) {
      if (location.locationName.Length() != 0) {
        gauge->SetTargetLocation(UIData::MakeLocationInfo(location));
      } else {
        gauge->Target()->Invoke("ClearTargetLocation", nullptr);
      }
    }
  }
  // The availability test catches cruise data appearing or ending even if the record equals the
  // cached one, as a default record does after Reset.
  if (available != cruiseShown_ || !(cruise == lastCruise_)) {
    lastCruise_ = cruise;
    if (available) {
      cruiseShown_ = true;
      if (gauge != nullptr) gauge->Invoke("SetCruiseInfo", MakeCruiseInfo(cruise));
    } else {
      if (gauge != nullptr) gauge->Target()->Invoke("ClearCruiseInfo", nullptr);
      cruiseShown_ = false;
    }
  }
}
