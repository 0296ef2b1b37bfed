// Fuzzes the patrol route text: any bytes are a route. Whatever they hold,
// the parse reads nothing outside them, appends at most 256 points and
// every coordinate, radius and dwell it appends is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/ai_pilots/patrol_route.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  oArray<PatrolPoint> points;
  ParsePatrolRoute(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), &points);
  if (points.Count() > kMaxPatrolRoutePoints) std::abort();
  for (const PatrolPoint& p : points) {
    float values[2];
    std::memcpy(values, p.values, sizeof values);
    if (!std::isfinite(p.position.x()) || !std::isfinite(p.position.y()) || !std::isfinite(p.position.z()) ||
        !std::isfinite(values[0]) || !std::isfinite(values[1])) {
      std::abort();
    }
  }
  return 0;
}
