// HudCruiseInfo: the target location and the supercruise approach gauges
// of the gauge movie while the target panel shows no ship target. The
// location block goes with "SetTargetLocation" (or "ClearTargetLocation"
// while it names nothing) when it changes; the cruise gauges with
// "SetCruiseInfo" while supercruise has cruise data and "ClearCruiseInfo"
// once it has none.
//
// The gauges are logarithmic: the distance above 10 km in hundreds of
// light-seconds and the speed above 20 km/s in light speeds, each raised
// to its exponent. A base at or below 0 (a speed limit or a speed below
// 20 km/s, a distance range below 10 km) gives 0, never a value that is
// not a number. Game thread.
#pragma once

#include "engine/ui/ui_value.h"
#include "game/frontend/location_texts.h"
#include "game/interfaces/cruise_record.h"

class GaugePanelProxy;

namespace hud_cruise {
// Every field equal.
bool SameLocation(const LocationInfo& a, const LocationInfo& b);
}  // namespace hud_cruise

namespace UIData {
// {"min", "max", "prop", "text"}.
UIValueRef MakeGauge(float min, float max, float prop, const oStringA& text);
// {"aligned", "distance", "speed"}.
UIValueRef MakeCruise(bool aligned, UIValueRef distance, UIValueRef speed);
}  // namespace UIData

class HudCruiseInfo {
 public:
  // 1 / log10(2997924.6592) and 1 / log10(14989.6224).
  static double DistanceExponent();
  static double SpeedExponent();
  static constexpr double kPerDistance = 3.3356408e-11;  // per metre: 1 / (100 c)
  static constexpr double kPerSpeed = 3.3356410e-9;      // per m/s: 1 / c
  static constexpr float kDistanceFloor = 10000.0f;
  static constexpr float kSpeedFloor = 20000.0f;

  // The binding's state, also after a ship was shown: the next update
  // sends the location and the gauges again.
  void Reset();
  // The location block the target gives (its distance is set here from
  // the cruise data while there is some) and supercruise's cruise data.
  void Update(LocationInfo location, const CruiseRecord& cruise, GaugePanelProxy* gauge);

  // "SetCruiseInfo"'s object for the data.
  static UIValueRef MakeCruiseInfo(const CruiseRecord& cruise);
  // base^exponent as a float; 0 for a base at or below 0 or not a number.
  static float GaugePower(double base, double exponent);

 private:
  LocationInfo lastLocation_;
  CruiseRecord lastCruise_;
  bool cruiseShown_ = false;
};
