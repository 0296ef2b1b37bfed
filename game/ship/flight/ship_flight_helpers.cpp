/*
 * Forwards two curve functions to the core maths code and checks a settings block's size before it
 * is read.
 */
#include "game/ship/flight/ship_flight_helpers.h"

#include "engine/replication/object_log.h"
#include "src/core/maths/catmull_rom.h"
#include "src/core/maths/power_curve.h"

namespace ShipFlight {

oVector4 CatmullRom(oVector4 p0, oVector4 p1, oVector4 p2, oVector4 p3, oVector4 t) {
  return ::CatmullRom(p0, p1, p2, p3, t);
}

float PowerCurve3(float x0, float x1, float x2, float a, float b, float c, float x) {
  // Without the leading :: the name would find this function itself and recurse without end.
  return ::PowerCurve3(x0, x1, x2, a, b, c, x);
}

bool SettingsBlockFits(const void* data, uint32_t bytes, uint32_t needed, const char* type,
                       std::atomic<bool>& reported) {
  if (data == nullptr) return false;
  if (bytes >= needed) return true;
  // The exchange sets the flag and reads its old value in one step, so two threads cannot both
  // report.
  if (!reported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings block of %u bytes is shorter than its %u; the defaults are used", type, bytes,
                    needed);
  }
  return false;
}

}  // namespace ShipFlight
