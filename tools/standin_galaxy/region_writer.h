// Writes region records ("GalaxyRegions") and override records
// ("OverrideData") into blocks, for the stand-in galaxy and for tests.
// Single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/standin_generator_data/pack_writer.h"

namespace standin {

struct RegionSource {
  std::string name;
  uint16_t id = 0;
  uint8_t flag = 0;
  int32_t boxMin[3] = {0, 0, 0};  // 1/32 LY
  int32_t boxMax[3] = {0, 0, 0};
  struct Sphere {
    float x, y, z, radius;  // LY
  };
  std::vector<Sphere> spheres;
};

struct OverrideSource {
  uint64_t address = 0;
  uint8_t fields[96] = {};
};

// Each writes its root (aligned to 16) and what it points at; returns the
// root's offset.
uint32_t WriteGalaxyRegions(const std::vector<RegionSource>& regions, BlockBuilder* block);
// Records are grouped by their cell in first-seen order.
uint32_t WriteSystemOverrides(const std::vector<OverrideSource>& overrides, BlockBuilder* block);

// The stand-in galaxy's three regions (the second flagged) and its one
// override record.
std::vector<RegionSource> StandInRegions();
std::vector<OverrideSource> StandInOverrides();

}  // namespace standin
