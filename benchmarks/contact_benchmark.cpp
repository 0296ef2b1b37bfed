// Box-box and capsule-triangle contact tests over a few thousand random
// pairs, with full manifolds (normal, depth and contact points).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "src/core/maths/contact_manifold.h"

namespace {

// Times BoxBoxOverlap and CapsuleTriangleOverlap over 4,096 pairs that are generated before the
// timed loop. Each benchmark starts its own Random from the same fixed seed, so repeated runs of
// one build measure the same shapes. Every call gets a fresh ContactResult, while all of them
// write their points into one nine-entry buffer that the next pair reuses.
constexpr int kPairs = 4096;

// Each draw advances the one generator, so adding or reordering draws changes every later shape.
struct Random {
  std::mt19937 rng{12345};
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  oVector4 Point(float e) { return oVector4(Uniform(-e, e), Uniform(-e, e), Uniform(-e, e)); }
  oVector4 Direction() { return Normalise3(Point(1.0f)); }
  oBox Box(float spread) {
    oBox b;
    b.centre = Point(spread);
    b.axes[0] = Direction();
    // The cross product is perpendicular to axis 0 but shorter than one unit unless the random
    // direction is too, hence the normalising. Axis 2 is the product of two perpendicular unit
    // vectors and already has length one.
    b.axes[1] = Normalise3(Cross3(b.axes[0], Direction()));
    b.axes[2] = Cross3(b.axes[0], b.axes[1]);
    b.halfExtents = oVector4(Uniform(0.2f, 1.2f), Uniform(0.2f, 1.2f), Uniform(0.2f, 1.2f));
    return b;
  }
};

void BM_BoxBoxContact(benchmark::State& state) {
  Random random;
  std::vector<oBox> a(kPairs), b(kPairs);
  for (int i = 0; i < kPairs; ++i) {
    a[i] = random.Box(1.0f);
    b[i] = random.Box(1.0f);
  }
  oVector4 points[9];
  int overlaps = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      ContactResult result{oVector4::Zero(), 0.0f, 0, points};
      overlaps += BoxBoxOverlap(a[i], b[i], &result) ? 1 : 0;
      benchmark::DoNotOptimize(result);
    }
  }
  benchmark::DoNotOptimize(overlaps);
  state.SetItemsProcessed(state.iterations() * kPairs);
  // kIsRate divides the pair count by the elapsed time and kInvert turns the result over, giving
  // seconds per pair. With 1,000 iterations, 4,096,000 pairs in 0.2048 s come out as 0.00000005,
  // printed as 50n.
  state.counters["ns_per_pair"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPairs,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The count has grown over all iterations, so it is divided by all pairs tested and gives a
  // share from 0 to 1.
  state.counters["overlapping"] = static_cast<double>(overlaps) / static_cast<double>(state.iterations() * kPairs);
}
BENCHMARK(BM_BoxBoxContact);

void BM_CapsuleTriangleContact(benchmark::State& state) {
  Random random;
  std::vector<oCapsule> capsules(kPairs);
  std::vector<oTriangle> triangles(kPairs);
  for (int i = 0; i < kPairs; ++i) {
    const oVector4 c = random.Point(1.0f);
    const oVector4 half = random.Direction() * random.Uniform(0.1f, 1.2f);
    capsules[i] = oCapsule{c - half, c + half, random.Uniform(0.1f, 0.8f)};
    const oVector4 v0 = random.Point(1.5f), v1 = random.Point(1.5f), v2 = random.Point(1.5f);
    const oVector4 n = Normalise3(Cross3(v1 - v0, v2 - v0));
    // The fourth plane component is chosen so that Dot(n, p) + w is zero on the triangle. With n =
    // (0, 1, 0) and v0 = (0, 2, 0), w is -2, and a point at height 5 gives 3.
    triangles[i] = oTriangle{{v0, v1, v2}, SetW(n, -Dot3f(n, v0))};
  }
  oVector4 points[9];
  int overlaps = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      ContactResult result{oVector4::Zero(), 0.0f, 0, points};
      TriangleFeature feature;
      overlaps += CapsuleTriangleOverlap(capsules[i], triangles[i], &result, false, &feature) ? 1 : 0;
      benchmark::DoNotOptimize(result);
      benchmark::DoNotOptimize(feature);
    }
  }
  benchmark::DoNotOptimize(overlaps);
  state.SetItemsProcessed(state.iterations() * kPairs);
  state.counters["ns_per_pair"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPairs,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["overlapping"] = static_cast<double>(overlaps) / static_cast<double>(state.iterations() * kPairs);
}
BENCHMARK(BM_CapsuleTriangleContact);

}  // namespace
