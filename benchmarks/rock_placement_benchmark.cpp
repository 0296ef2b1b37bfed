// Rock placement's overlap test: the loose octree of placed spheres against
// a pairwise test over the same spheres, at 2,000 spheres.
#include <benchmark/benchmark.h>

#include <vector>

#include "galaxy/bodyrender/loose_octree.h"
#include "galaxy/bodyrender/rock_placement.h"
#include "src/core/serialisation/random.h"

namespace {

constexpr uint32_t kSpheres = 2000;

struct Field {
  std::vector<OctreeSphereItem> items;
  std::vector<oVector4> spheres;
  std::vector<oVector4> probes;
  LooseOctree tree{LooseOctree::Shape::kSphere};

  explicit Field(float region) {
    MersenneTwister mt;
    mt.Seed(77);
    items.resize(kSpheres);
    for (uint32_t i = 0; i < kSpheres; ++i) {
      const float r = 2.0f + mt.NextFloat() * 10.0f;
      const oVector4 s(mt.NextFloat() * region, mt.NextFloat() * region, mt.NextFloat() * region, r);
      spheres.push_back(s);
      items[i].centreRadius = s;
      items[i].copy = s;
      items[i].tree = &tree;
      tree.InsertSphere(&items[i]);
    }
    for (uint32_t i = 0; i < 1024; ++i) {
      probes.emplace_back(mt.NextFloat() * region, mt.NextFloat() * region, mt.NextFloat() * region, 0.0f);
    }
  }
};

// A sparse field (2000 m on a side) and one packed as tightly as a ring
// cell (600 m, about 2 % of the volume).
Field& TheField(int64_t region) {
  static Field sparse(2000.0f);
  static Field packed(600.0f);
  return region == 2000 ? sparse : packed;
}

bool PairwiseOverlaps(const std::vector<oVector4>& spheres, oVector4 c, float h) {
  for (const oVector4& p : spheres) {
    const float dx = p.x() - c.x(), dy = p.y() - c.y(), dz = p.z() - c.z();
    const float reach = h + p.w();
    if (dx * dx + dy * dy + dz * dz < reach * reach) return true;
  }
  return false;
}

void BM_OctreeOverlap(benchmark::State& state) {
  Field& f = TheField(state.range(0));
  uint32_t i = 0, hits = 0;
  for (auto _ : state) {
    hits += RockPlacement::Overlaps(f.tree, f.probes[i++ & 1023], 8.0f) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_OctreeOverlap)->Arg(2000)->Arg(600);

void BM_PairwiseOverlap(benchmark::State& state) {
  Field& f = TheField(state.range(0));
  uint32_t i = 0, hits = 0;
  for (auto _ : state) {
    hits += PairwiseOverlaps(f.spheres, f.probes[i++ & 1023], 8.0f) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_PairwiseOverlap)->Arg(2000)->Arg(600);

}  // namespace
