/*
 * Computes the per-frame values that are not entries, mostly by updating state kept in the
 * RadarDisplaySource or its markers. The plane effect, jamming and power functions each compare or
 * advance what the previous frame left, so they are meant to run once per update. CruiseScaleRange
 * keeps its history in the caller's variable instead, and the colour and span functions hold no
 * state.
 */
#include "game/radar/radar_display_values.h"

#include <algorithm>
#include <cmath>

#include "game/radar/radar_range.h"

// Dividing comes before the check: a = b = 0 yields 0 / 0, a NaN, which selects the fallback
// direction. Otherwise (0.3, 0.4) becomes (0.6, 0.8). The second parameter keeps its old value
// until AdvanceRadarPlaneEffect next runs.
void ResetRadarPlaneEffect(RadarDisplaySource& source, float a0, float b0, float a1, float b1) {
  source.planeParameters[0] = 0.0f;
  const float values[2][2] = {{a0, b0}, {a1, b1}};
  for (int i = 0; i < 2; ++i) {
    const float a = values[i][0], b = values[i][1];
    const float length = std::sqrt(a * a + b * b);
    const float x = a / length, y = b / length;
    source.planeVectors[i] =
        std::isnan(x) || std::isnan(y) ? oVector4(0.0f, 1.0f, 0.0f, 0.0f) : oVector4(x, y, 0.0f, 0.0f);
  }
}

void AdvanceRadarPlaneEffect(RadarDisplaySource& source, float dt) {
  float& rise = source.planeParameters[0];
  if (rise < radar_display::kPlaneRiseEnd) rise = std::min(rise + dt, radar_display::kPlaneRiseEnd);
  source.planeParameters[1] = std::clamp((rise - 0.27777f) * 2.0000002f * 0.099999f + 0.9f, 0.0f, 0.999999f);
}

void UpdateRadarEcm(RadarDisplaySource& source, bool jammed, float ecmRange, float scaleRange, int32_t mode) {
  // The old flag has to be read before it is overwritten, so the doubling happens once, on the
  // frame jamming ends.
  if (source.ecm && !jammed) source.ecmAlpha *= 2.0f;
  source.ecm = jammed;
  float factor = 0.0f;
  if (ecmRange <= radar_range::kMinLength ||
      !RadarScaleFactor(ecmRange / scaleRange, mode, radar_range::kEcmLogOffset, &factor)) {
    // Discards whatever a failed call may have left in factor.
    factor = 0.0f;
  }
  source.ecmRange = factor;
}

// Starts transitions in either direction, even reversing one under way; reaching kOn or kOff is
// not decided here.
void UpdateRadarPower(RadarDisplaySource& source, bool anyActive) {
  const int32_t state = source.powerState;
  if (anyActive && (state == RadarDisplaySource::kOff || state == RadarDisplaySource::kPoweringDown)) {
    source.powerState = RadarDisplaySource::kPoweringUp;
  } else if (!anyActive && (state == RadarDisplaySource::kOn || state == RadarDisplaySource::kPoweringUp)) {
    source.powerState = RadarDisplaySource::kPoweringDown;
  }
}

float CruiseScaleRange(bool hasTarget, float targetDistance, float reach, float currentRange, float lastStep,
                       float* smoothed) {
  float range = hasTarget ? 2.0f * targetDistance : reach * currentRange / lastStep;
  // A negative *smoothed means no history, so the first range is taken whole. After that each call
  // covers a fifth of the gap, whatever time has passed: from 1000 towards 2000 gives 1200.
  if (*smoothed >= 0.0f) range = *smoothed + radar_display::kCruiseSmoothing * (range - *smoothed);
  *smoothed = range;
  return range;
}

// The two ramps meet at 1000, where near has settled at 0.75 and far begins to fall. At 1500 the
// factor is 0.75 * 0.75 * 0.5, about 0.28.
oVector4 RadarRockColour(const oVector4& rockColour, float currentRange) {
  const float near = 1.0f - 0.25f * std::clamp((currentRange - 500.0f) / 500.0f, 0.0f, 1.0f);
  const float far = 1.0f - std::clamp((currentRange - 1000.0f) / 1000.0f, 0.0f, 1.0f);
  return rockColour * (0.75f * near * far);
}

void SetWeakMarkerValues(RadarMarker& marker, int32_t overlay, const oVector4& position, float size) {
  static constexpr int32_t kKinds[2] = {2, 0};
  const uint32_t colour = PackRadarColour(radar_display::kMarkerColour[0], radar_display::kMarkerColour[1],
                                          radar_display::kMarkerColour[2]);
  // A sequence of another length starts over.
  if (marker.kinds.size() != 2) {
    marker.kinds.assign(kKinds, kKinds + 2);
    marker.kindIndex = 0;
  }
  if (marker.colours.size() != 1) marker.colours.assign(1, colour);
  marker.colours[0] = colour;
  marker.colour = colour;
  marker.overlay = overlay;
  marker.floats[0] = 1.0f;
  marker.position = position;
  marker.basePosition = position;
  marker.size = oVector4(size, size, size, 0.0f);
  marker.touched = true;
}

// Has to follow the contact pass; straight after FillRadarDisplayValues every marker would be
// untouched and go.
void RemoveUntouchedMarkers(std::map<uint64_t, RadarMarker>& markers) {
  std::erase_if(markers, [](const auto& entry) { return !entry.second.touched; });
}

// Both ends are scaled before subtracting, so the span follows the scale at that distance. Inside
// the body the near end stops at 0: distance 5 with radius 8 measures from 0 to 5.
float RadarBodySpan(float distance, float radius, float scaleRange, int32_t mode) {
  return RadarScaleLength(distance, scaleRange, mode) -
         RadarScaleLength(std::max(0.0f, distance - radius), scaleRange, mode);
}
