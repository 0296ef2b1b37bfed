#include "game/ship/flight/ship_flight_helpers.h"

#include <cmath>

#include "engine/replication/object_log.h"
#include "src/core/maths/catmull_rom.h"

namespace ShipFlight {

oVector4 CatmullRom(oVector4 p0, oVector4 p1, oVector4 p2, oVector4 p3, oVector4 t) {
  return ::CatmullRom(p0, p1, p2, p3, t);
}

float PowerCurve3(float x0, float x1, float x2, float a, float b, float c, float x) {
  if (x1 <= 0.0f) return 1.0f;
  const float u = (x1 - x0) / (x2 - x0);
  const float p = u < 1.0f ? std::log((b - a) / (c - a)) / std::log(1.0f - u) : 1.0f;
  float t = (x - x0) / (x2 - x0);
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return a + (c - a) * std::pow(1.0f - t, p);
}

bool SettingsBlockFits(const void* data, uint32_t bytes, uint32_t needed, const char* type,
                       std::atomic<bool>& reported) {
  if (data == nullptr) return false;
  if (bytes >= needed) return true;
  if (!reported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings block of %u bytes is shorter than its %u; the defaults are used", type, bytes,
                    needed);
  }
  return false;
}

}  // namespace ShipFlight
