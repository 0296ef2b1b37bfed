// The values the radar display update computes each frame besides its
// entries: the plane effect, the jamming sphere, the power state, the scale
// range in supercruise, the nearby rocks' colour, the weak contacts'
// markers and the size of a body's overlay and sphere.
// Pure over the display source; game thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>

#include "game/radar/radar_display_source.h"
#include "src/core/maths/vector.h"

namespace radar_display {
constexpr float kPlaneRiseEnd = 4.5f;
constexpr float kMarkerColour[3] = {1.0f, 0.34f, 0.0f};
constexpr float kCruiseSmoothing = 0.2f;
}  // namespace radar_display

// Restarts the plane effect: parameter 1 = 0 and each plane direction the
// normalised (a, b, 0, 0) of its two uniforms in [-1, 1) ((0, 1, 0, 0) when
// that is not a number).
void ResetRadarPlaneEffect(RadarDisplaySource& source, float a0, float b0, float a1, float b1);
// Parameter 1 grows by dt up to 4.5; parameter 2 rises linearly with it
// from about 0.844 to 0.999999 (reached at 0.77777).
void AdvanceRadarPlaneEffect(RadarDisplaySource& source, float dt);
// The jamming state: leaving it doubles ecmAlpha; the sphere's range is the
// scaled ecmRange / R (0 for a range up to 1.1920929e-7 or an unknown mode).
void UpdateRadarEcm(RadarDisplaySource& source, bool jammed, float ecmRange, float scaleRange, int32_t mode);
// Off or powering down with an active source -> powering up; on or
// powering up without one -> powering down.
void UpdateRadarPower(RadarDisplaySource& source, bool anyActive);
// The scale range in supercruise: twice the target's distance, else the
// reach scaled by currentRange / lastStep; smoothed by 0.2 towards it once
// *smoothed is set (not negative), which then takes the result.
float CruiseScaleRange(bool hasTarget, float targetDistance, float reach, float currentRange, float lastStep,
                       float* smoothed);
// The nearby rocks' colour at the current range: full (times 0.75) up to
// 500 m, three quarters of that at 1000 m, none from 2000 m.
oVector4 RadarRockColour(const oVector4& rockColour, float currentRange);
// Creates or updates the marker of a weak contact (signal below 1): kinds
// (2, 0), one orange colour, the overlay, the position and the size
// 0.25 - 0.15 * signal; a new marker gets a random offset (random01 gives
// uniforms in [0, 1)). The marker is marked touched.
template <class Random01>
RadarMarker& UpdateWeakMarker(std::map<uint64_t, RadarMarker>& markers, uint64_t key, int32_t overlay,
                              const oVector4& position, float signal, Random01&& random01);
// Removes every marker not touched since the touched flags were cleared.
void RemoveUntouchedMarkers(std::map<uint64_t, RadarMarker>& markers);
// f(d) - f(max(0, d - radius)) with f the length RadarScale gives: the
// radar size of a body of that radius at distance d.
float RadarBodySpan(float distance, float radius, float scaleRange, int32_t mode);

// --- template definition ----------------------------------------------------

void SetWeakMarkerValues(RadarMarker& marker, int32_t overlay, const oVector4& position, float size);

template <class Random01>
RadarMarker& UpdateWeakMarker(std::map<uint64_t, RadarMarker>& markers, uint64_t key, int32_t overlay,
                              const oVector4& position, float signal, Random01&& random01) {
  const auto [it, isNew] = markers.try_emplace(key);
  RadarMarker& marker = it->second;
  const float size = 0.25f - 0.15f * signal;
  SetWeakMarkerValues(marker, overlay, position, size);
  if (isNew) {
    float x = random01(), y = random01(), z = random01();
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0.0f) {
      x /= length, y /= length, z /= length;
    } else {
      x = 0.0f, y = 0.0f, z = 1.0f;
    }
    const float scale = -size + 2.0f * size * random01();
    marker.offset = oVector4(x * scale, y * scale, z * scale, 0.0f);
    marker.targetOffset = marker.offset;
  }
  return marker;
}
