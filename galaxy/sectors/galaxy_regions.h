// GalaxyRegions: the galaxy's region records ("GalaxyRegions", group
// "Project", tag "grx") as they lie in a loaded image: named sets of spheres
// with an id, a flag byte and a bounding box.
//
// Bind checks a loaded image before anything reads it: the record array,
// every name (inside the image, terminated), every sphere array inside the
// image and every sphere finite (below 10^9 light years, radius not
// negative). A root that fails gives null and a message. A bound root is
// read-only and may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct RegionSphereRecord {
  float x, y, z;  // centre, light years
  float radius;   // light years
};
static_assert(sizeof(RegionSphereRecord) == 16, "RegionSphereRecord mirrors the 16-byte sphere");

struct RegionRecord {
  Ptr32<const char> name;
  uint8_t unused4[12];
  uint16_t id;
  uint8_t flag;  // 0: an unflagged region
  uint8_t unused19;
  int32_t boxMin[3];  // 1/32 LY
  int32_t boxMax[3];
  Ptr32<const RegionSphereRecord> spheres;
  uint32_t sphereCount;
};
static_assert(sizeof(RegionRecord) == 52, "RegionRecord mirrors the 52-byte region record");

struct GalaxyRegions {
  Ptr32<const RegionRecord> records;
  uint32_t count;

  static const GalaxyRegions* Bind(const void* image, size_t size, oStringA* error);
  const RegionRecord& Record(uint32_t i) const { return records.Get()[i]; }
};
