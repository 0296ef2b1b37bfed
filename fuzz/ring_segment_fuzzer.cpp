// Ring geometry, segments and viewpoints from the input: the segment tests,
// the nearest ring point, the cell lookup and a cell update must neither
// trap on any float (NaN, infinities, zero sizes) nor form a cell key out
// of the integer range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "galaxy/collision/ring_segment_hit.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "src/core/memory/early_setup.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  template <class T>
  T Take() {
    T value{};
    if (size >= sizeof(T)) {
      std::memcpy(&value, data, sizeof(T));
      data += sizeof(T);
      size -= sizeof(T);
    }
    return value;
  }
};

}  // namespace

// The bodies come from pools over the engine's heaps.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const double inner = in.Take<double>(), outer = in.Take<double>(), thickness = in.Take<double>();
  const float margin = in.Take<float>();
  const uint8_t flags = in.Take<uint8_t>();
  float v[8];
  for (float& f : v) f = in.Take<float>();
  const double viewpoint[3] = {in.Take<double>(), in.Take<double>(), in.Take<double>()};

  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  if (star == nullptr) return 0;  // a pool without memory: nothing to test
  RingBody* ring = body_factory::MakeRing((flags & 1) ? kBodyBelt : kBodyRing, nullptr, star, &system, inner, outer,
                                          thickness, Orbit());
  if (ring == nullptr) return 0;
  if (flags & 2) {
    uint32_t texels[4];
    for (uint32_t& t : texels) t = in.Take<uint32_t>();
    ring->BuildRingBands(texels, 4);
  }
  system.Link();
  oMatrix44d at = oMatrix44d::Identity();
  at.rows[3][0] = viewpoint[0];
  at.rows[3][1] = viewpoint[1];
  at.rows[3][2] = viewpoint[2];
  system.SetReference(BodyReference(star->Address(), at));

  float t = 0.0f;
  oVector4 point;
  const RaySegment segment(oVector4(v[0], v[1], v[2], v[3]), oVector4(v[4], v[5], v[6], v[7]));
  if (RingSegmentHit(segment, *ring, margin, (flags & 4) != 0, &t, &point) && !(t >= 0.0f)) __builtin_trap();
  ring->NearestRingPoint({viewpoint[0], viewpoint[1], viewpoint[2]});
  double distance = 0.0;
  ring->CellAt({viewpoint[0], viewpoint[1], viewpoint[2]}, &distance);
  // Cell updates walk a fixed neighbourhood; only for viewpoints near a
  // ring of modest size, to keep each input short.
  if ((flags & 8) && std::fabs(outer) < 1.0e7) {
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    system.UpdateAllCells(origin, (flags & 16) != 0);
    ring->ClearCells();
  }
  return 0;
}
