// The galaxy model's hot queries on the stand-in galaxy: a cell's mass from
// the density model, a sector name spelt and read back, a system name built
// and read back.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "galaxy/data/galaxy_density_map.h"
#include "galaxy/data/star_data.h"
#include "galaxy/sectors/region_index.h"
#include "galaxy/sectors/system_names.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/arena_image.h"
#include "tools/standin_galaxy/milky_way.h"
#include "tools/standin_galaxy/region_writer.h"
#include "tools/standin_galaxy/star_data_writer.h"

namespace {

// Builds one galaxy in memory and times three queries on it: a cell's mass, and round trips of
// sector and system names. Each block is written with a BlockBuilder, placed in an image and then
// bound. The images are members, so the bytes handed to Bind last as long as the pointers made
// from them. The benchmarks share one instance through Galaxy() and fetch it before their loops,
// which keeps the setup out of the timings.
struct StandIn {
  StandIn() {
    ResourceArena::Start(256);
    std::string error;
    standin::MilkyWayParameters parameters;
    standin::ReadMilkyWayParameters(STANDIN_GALAXY_SOURCE "/milky_way.tsv", &parameters, &error);
    BlockBuilder model;
    standin::WriteMilkyWay(parameters, &model);
    modelImage.Place(model);
    map = GalaxyDensityMap::Bind(modelImage.Data(), modelImage.Size(), nullptr);
    standin::NameTablesSource names;
    standin::ReadNameTables(STANDIN_GALAXY_SOURCE "/name_parts.tsv", &names, &error);
    BlockBuilder starBlock;
    standin::WriteStarData({}, names, standin::StarDataLayout(), &starBlock);
    starImage.Place(starBlock);
    stars = StarData::Bind(starImage.Data(), starImage.Size(), nullptr);
    stars->PrepareNameTables();
    BlockBuilder regionBlock;
    standin::WriteGalaxyRegions(standin::StandInRegions(), &regionBlock);
    regionImage.Place(regionBlock);
    regions.Build(*GalaxyRegions::Bind(regionImage.Data(), regionImage.Size(), nullptr));
    // Cells of every level around the reference point and across the disc.
    uint32_t state = 7;
    // The seed is fixed, so each run asks for the same 4096 addresses. The coordinates fall in
    // 3000..6999, 4000..4199 and 1000..4999, and i % 8 gives each of the eight levels 512 cells.
    for (int i = 0; i < 4096; ++i) {
      state = state * 1664525u + 1013904223u;
      const uint32_t x = 3000 + (state >> 8) % 4000;
      state = state * 1664525u + 1013904223u;
      const uint32_t z = 1000 + (state >> 8) % 4000;
      cells.push_back(SystemAddress::PackSystem(x, 4000 + (state >> 20) % 200, z, i % 8, (state >> 4) % 2000));
    }
  }
  ArenaImage modelImage, starImage, regionImage;
  const GalaxyDensityMap* map = nullptr;
  StarData* stars = nullptr;
  RegionIndex regions;
  std::vector<SystemAddress> cells;
};

StandIn& Galaxy() {
  static StandIn* galaxy = new StandIn;
  return *galaxy;
}

void BM_CellMass(benchmark::State& state) {
  StandIn& g = Galaxy();
  size_t i = 0;
  for (auto _ : state) {
    // The mask works as a modulo because the list holds 4096 cells, a power of two: call 4096
    // reads cell 0 again.
    benchmark::DoNotOptimize(g.map->CellMass(g.cells[i++ & 4095].CellPart()));
  }
}
BENCHMARK(BM_CellMass);

void BM_SectorNameRoundTrip(benchmark::State& state) {
  StandIn& g = Galaxy();
  uint32_t s = 0;
  for (auto _ : state) {
    const oStringA name = g.stars->SectorName(s);
    benchmark::DoNotOptimize(g.stars->ParseSectorName(name.Text(), name.Length()));
    // An odd step modulo 2^21 visits every index before repeating. After 265 steps the sum 2098535
    // wraps to 1383.
    s = (s + 7919) & ((1u << 21) - 1);
  }
}
BENCHMARK(BM_SectorNameRoundTrip);

void BM_SystemNameRoundTrip(benchmark::State& state) {
  StandIn& g = Galaxy();
  const SystemNames names(&g.regions, g.stars);
  size_t i = 0;
  for (auto _ : state) {
    // A fresh string each time, so its construction and destruction are timed too.
    oStringA name;
    names.BuildSystemName(&name, g.cells[i++ & 4095], 0, 0, 0);
    benchmark::DoNotOptimize(names.ParseSystemName(name.Text()));
  }
}
BENCHMARK(BM_SystemNameRoundTrip);

}  // namespace
