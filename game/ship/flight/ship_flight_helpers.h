// Helpers the ship components share: the uniform Catmull-Rom spline, the
// three-point power curve, and the once-per-type report of a settings block
// shorter than the record its component reads.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/maths/vector.h"

namespace ShipFlight {

// The point at t (the first lane of t) on the uniform Catmull-Rom spline
// through p0..p3: 0.5 (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2 +
// (3 p1 - p0 - 3 p2 + p3) t^3), on all four lanes.
oVector4 CatmullRom(oVector4 p0, oVector4 p1, oVector4 p2, oVector4 p3, oVector4 t);

// The curve through (x0, c), (x1, b) and (x2, a): a + (c - a)(1 - t)^p with
// t = (x - x0) / (x2 - x0) clamped to [0, 1] and the exponent p fitted so
// that the curve passes through the middle point; 1 when x1 <= 0.
float PowerCurve3(float x0, float x1, float x2, float a, float b, float c, float x);

// True when a settings block of `bytes` holds a record of `needed` bytes.
// Otherwise logs "<type>: settings block of <bytes> bytes is shorter than
// its <needed>; the defaults are used" once per flag and answers false (a
// missing block answers false without a report).
bool SettingsBlockFits(const void* data, uint32_t bytes, uint32_t needed, const char* type,
                       std::atomic<bool>& reported);

}  // namespace ShipFlight
