// One frame of the loose octree's intended load: 10,000 moving items and
// 1,000 sphere queries, against a brute-force scan of the same items.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/physics/loose_octree.h"

using oPhysics::LooseOctree;
using oPhysics::LooseOctreeItem;

namespace {

constexpr int kItems = 10000;
constexpr int kQueries = 1000;
constexpr float kQueryRadius = 50.0f;

struct Scene {
  std::vector<oVector4> velocity;
  std::vector<oVector4> queries;
  std::vector<float> radius;
  std::vector<oVector4> start;

  Scene() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-2000.0f, 2000.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < kItems; ++i) {
      start.emplace_back(coord(rng), coord(rng), coord(rng));
      const float s = unit(rng);
      radius.push_back(0.5f + s * s * 20.0f);
      velocity.emplace_back(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f);
    }
    for (int q = 0; q < kQueries; ++q) queries.emplace_back(coord(rng), coord(rng), coord(rng));
  }
};

class Counter : public oPhysics::ILooseOctreeVisitor {
 public:
  void Visit(LooseOctreeItem*) override { ++count; }
  size_t count = 0;
};

void BM_LooseOctreeFrame(benchmark::State& state) {
  Scene scene;
  LooseOctree tree;
  std::vector<LooseOctreeItem> items(kItems);
  for (int i = 0; i < kItems; ++i) tree.Add(&items[i], scene.start[i], scene.radius[i]);
  Counter counter;
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) tree.SetPosition(&items[i], items[i].position + scene.velocity[i]);
    for (const oVector4& q : scene.queries) tree.QuerySphere(q, kQueryRadius, &counter);
  }
  benchmark::DoNotOptimize(counter.count);
  state.counters["reported_per_query"] =
      static_cast<double>(counter.count) / (static_cast<double>(state.iterations()) * kQueries);
  for (LooseOctreeItem& item : items) tree.Remove(&item);
}
BENCHMARK(BM_LooseOctreeFrame)->Unit(benchmark::kMicrosecond);

// The same frame over a plain array: every query tests every item.
void BM_BruteForceFrame(benchmark::State& state) {
  Scene scene;
  std::vector<oVector4> position = scene.start;
  size_t count = 0;
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) position[i] = position[i] + scene.velocity[i];
    for (const oVector4& q : scene.queries) {
      for (int i = 0; i < kItems; ++i) {
        const oVector4 d = position[i] - q;
        const float r = scene.radius[i] + kQueryRadius;
        count += (d.x() * d.x() + d.y() * d.y() + d.z() * d.z() < r * r) ? 1 : 0;
      }
    }
  }
  benchmark::DoNotOptimize(count);
}
BENCHMARK(BM_BruteForceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
