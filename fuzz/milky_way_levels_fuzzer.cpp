// libFuzzer target for the Milky Way level records: a request for any
// position, level, slab and step base plans a box inside the galaxy and the
// slab, snapped to a step of at least 1 LY; the layer job over that box
// ends, publishes, and makes at most one star per grid point. Boxes of more
// than 2^16 grid points are planned but not walked (time, not safety).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "galaxy/sectors/galaxy_sectors.h"
#include "game/galaxymap/milky_way_job.h"
#include "game/galaxymap/milky_way_layers.h"
#include "src/core/memory/early_setup.h"

namespace {

class FuzzDensity final : public IGalaxySectors {
 public:
  float volume = 0, second = 0, probability = 0;
  uint32_t sector = 0;
  float VolumeDensity(SystemAddress) const override { return volume; }
  float SecondVolumeValue(SystemAddress) const override { return second; }
  uint32_t SectorDensity(SystemAddress cell) const override { return sector ^ cell.FullY(); }
  float StarProbability(SystemAddress) const override { return probability; }
  SectorCellCache* SectorCells() override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool setA = in.ConsumeBool();
  const uint32_t level = setA ? 0 : in.ConsumeIntegralInRange<uint32_t>(0, 2);
  const uint32_t thickness = setA ? milky_way::kSetAThickness : in.ConsumeIntegralInRange<uint32_t>(0, 81918);
  const uint32_t stepBase = in.ConsumeIntegral<uint32_t>();
  const oVector4 p(in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>(),
                   0.0f);
  FuzzDensity density;
  density.volume = in.ConsumeFloatingPoint<float>();
  density.second = in.ConsumeFloatingPoint<float>();
  density.probability = in.ConsumeFloatingPoint<float>();
  density.sector = in.ConsumeIntegral<uint32_t>();

  milky_way::LayerRecord record;
  const milky_way::Request r = milky_way::PlanRequest(record, p, level, true, thickness, stepBase);
  if (r != milky_way::Request::kPosted) {
    if (record.state.load() != milky_way::kIdle) std::abort();
    return 0;
  }
  const uint32_t bottom = milky_way::kPlaneY - thickness / 2, top = milky_way::kPlaneY + thickness / 2;
  if (record.step == 0 || record.stepY == 0) std::abort();
  if (record.upper[0] > milky_way::kGalaxyEdge || record.upper[2] > milky_way::kGalaxyEdge) std::abort();
  if (record.upper[1] > top || record.lower[1] + record.step <= bottom) std::abort();
  if (!(record.requested.y() >= static_cast<float>(bottom) && record.requested.y() <= static_cast<float>(top))) {
    std::abort();
  }
  uint64_t points = 1;
  for (int i = 0; i < 3; ++i) {
    if (record.upper[i] < record.lower[i]) return 0;  // an empty axis walks nothing
    const uint32_t step = i == 1 ? record.stepY : record.step;
    points *= (uint64_t{record.upper[i] - record.lower[i]} + step - 1) / step;
    if (points > (1u << 16)) return 0;
  }
  milky_way::LayerJobParams params;
  params.density = &density;
  params.record = &record;
  params.mode = setA ? milky_way::kSetA : milky_way::kSetB;
  milky_way::RunLayerJob(params);
  if (record.state.load() != milky_way::kNewData || record.stars.size() > points) std::abort();
  return 0;
}
