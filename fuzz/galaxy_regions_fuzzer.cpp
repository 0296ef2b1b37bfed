// Fuzzes the region records' bind checks and, when an image binds, the region
// index (map, spheres, loose octree) and its queries. The input is the image
// as the resource loader leaves it in the arena: every pointer slot an arena
// offset.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "galaxy/sectors/region_index.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || size > (1u << 16)) return 0;
  uint8_t* image = static_cast<uint8_t*>(arena->Allocate(size == 0 ? 1 : size, 16));
  if (image == nullptr) return 0;
  if (size > 0) std::memcpy(image, data, size);
  const GalaxyRegions* root = GalaxyRegions::Bind(image, size, nullptr);
  if (root != nullptr) {
    RegionIndex index;
    if (index.Build(*root)) {
      const float points[3][3] = {{0, 0, 0}, {1000, 1000, 1000}, {-5e8f, 3, 7e8f}};
      for (const auto& p : points) {
        index.NamingRegion(p);
        index.RegionOfPosition(p);
        index.IsOutsideUnflaggedRegions(p);
      }
      index.IsCellCentreInRegion(SystemAddress::Pack(100, 100, 100, 2));
      index.FindRegion("a");
    }
  }
  arena->Free(image);
  return 0;
}
