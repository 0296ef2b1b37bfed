/*
 * Checks a loaded image of region records before its contents are used. Bind goes from the root to
 * the record array, then through each record's name and spheres, and returns the image's own
 * memory as the root. The image must therefore outlive the returned pointer.
 */
#include "galaxy/sectors/galaxy_regions.h"

#include <cmath>
#include <cstring>

#include "galaxy/data/density_grid.h"

namespace {
constexpr float kMaxCoordinate = 1e9f;
}  // namespace

const GalaxyRegions* GalaxyRegions::Bind(const void* image, size_t size, oStringA* error) {
  auto fail = [error](const char* what) -> const GalaxyRegions* {
    if (error) error->Format("galaxy regions: %s", what);
    return nullptr;
  };
  const ImageSpan span{static_cast<const uint8_t*>(image), size};
  if (image == nullptr || size < sizeof(GalaxyRegions)) return fail("image smaller than the root");
  if (!IsAlignedTo(image, 4)) return fail("image not aligned");
  const GalaxyRegions* root = static_cast<const GalaxyRegions*>(image);
  // An empty root passes before its record pointer is looked at, so that pointer may hold
  // anything.
  if (root->count == 0) return root;
  const RegionRecord* records = root->records.Get();
  // The product is taken in 64 bits, since a large count times 52 bytes could wrap in 32 bits and
  // look small.
  if (!span.Holds(records, uint64_t{root->count} * sizeof(RegionRecord)) || !IsAlignedTo(records, 4)) {
    return fail("region records outside the image");
  }
  for (uint32_t i = 0; i < root->count; ++i) {
    const char* name = records[i].name.Get();
    if (!span.Holds(name, 1)) return fail("a region name outside the image");
    const size_t room = span.size - static_cast<size_t>(reinterpret_cast<const uint8_t*>(name) - span.begin);
    if (std::memchr(name, 0, room) == nullptr) return fail("a region name not terminated");
    const RegionSphereRecord* spheres = records[i].spheres.Get();
    if (records[i].sphereCount != 0 &&
        (!span.Holds(spheres, uint64_t{records[i].sphereCount} * sizeof(RegionSphereRecord)) ||
         !IsAlignedTo(spheres, 4))) {
      return fail("region spheres outside the image");
    }
    for (uint32_t k = 0; k < records[i].sphereCount; ++k) {
      const RegionSphereRecord& sphere = spheres[k];
      const float values[4] = {sphere.x, sphere.y, sphere.z, sphere.radius};
      for (float v : values) {
        // Negated so that NaN, which fails the comparison, is refused together with infinity and
        // 10^9 itself.
        if (!(std::fabs(v) < kMaxCoordinate)) return fail("a sphere beyond 10^9 light years or not a number");
      }
      if (sphere.radius < 0.0f) return fail("a sphere of negative radius");
    }
  }
  return root;
}
