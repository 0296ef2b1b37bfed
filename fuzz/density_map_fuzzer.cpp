// Fuzzes the galaxy density map's bind checks and, when an image binds, its
// queries over a spread of cells. The input is the image as the resource
// loader leaves it in the arena: every pointer slot an arena offset.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "galaxy/data/galaxy_density_map.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || size > (1u << 20)) return 0;
  uint8_t* image = static_cast<uint8_t*>(arena->Allocate(size == 0 ? 1 : size, 16));
  if (image == nullptr) return 0;
  if (size > 0) std::memcpy(image, data, size);
  oStringA error;
  const GalaxyDensityMap* root = GalaxyDensityMap::Bind(image, size, &error);
  if (root != nullptr) {
    uint64_t sink = root->MemorySize();
    for (uint32_t level = 0; level < 8; ++level) {
      for (uint32_t x : {0u, 1u, 4998u, 16383u}) {
        for (uint32_t y : {0u, 4095u, 8191u}) {
          const SystemAddress cell = SystemAddress::Pack(x, y, x ^ 0x155u, level);
          sink += root->CellMass(cell) + root->PlaneDensity(cell) + root->CoreDensity(cell);
          const PopulationWeights w = root->PopulationWeightsFor(root->PopulationMapValue(cell));
          sink += w.w0 + w.w1 + w.w2;
        }
      }
    }
    if (sink == 1) std::memset(image, 0, 1);
  }
  arena->Free(image);
  return 0;
}
