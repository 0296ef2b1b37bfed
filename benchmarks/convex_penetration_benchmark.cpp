// Penetration of convex pairs: the body collision shapes' queries (GJK and
// the expanding polytope driven through support callbacks) against the
// physics layer's own ConvexPenetration, on the same 4,096 pairs.
//
// Two sets: a sphere, box or capsule against a mesh triangle (what the
// scaled mesh shapes ask), and those shapes against each other. Centres lie
// within a unit of each other, so most pairs overlap and go on to the
// polytope; the rest stop after GJK.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/physics/convex_penetration.h"
#include "galaxy/bodyrender/convex_queries.h"

namespace {

// Builds two fixed sets of 4,096 support-mapped shape pairs and runs two penetration solvers over
// them. MakeConvex and MakeTriangle place shapes through RandomPlace, ThePairs keeps the finished
// sets for the whole run, and both benchmarks choose a set by their argument and finish in Report.
// Since the solvers read the same stored pairs, their times and overlap shares can be compared
// directly.
constexpr int kPairs = 4096;

// Entry i of a is tested against entry i of b, so both must hold kPairs shapes.
struct Pairs {
  std::vector<oPhysics::SupportMapping> a, b;
};

// Makes a random rigid placement. The first axis is a random direction, the second is
// perpendicular to it, and their cross product completes a right-handed frame without further
// normalising. Axes carry w = 0 and the translation w = 1; each translation coordinate lies within
// spread of zero.
oMatrix44 RandomPlace(std::mt19937& rng, float spread) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const oVector4 x = Normalise3(oVector4(unit(rng), unit(rng), unit(rng), 0.0f));
  const oVector4 y = Normalise3(Cross3(x, Normalise3(oVector4(unit(rng), unit(rng), unit(rng), 0.0f))));
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = x;
  m.rows[1] = y;
  m.rows[2] = Cross3(x, y);
  m.translation = oVector4(unit(rng) * spread, unit(rng) * spread, unit(rng) * spread, 1.0f);
  return m;
}

void MakeConvex(std::mt19937& rng, int kind, oPhysics::SupportMapping* out) {
  std::uniform_real_distribution<float> size(0.3f, 0.9f);
  const oMatrix44 place = RandomPlace(rng, 0.5f);
  // The remainder lets callers pass any non-negative counter as the kind. Capsules scale the
  // common 0.3 to 0.9 range, to 0.18 to 0.54 for the first size and 0.6 to 1.8 for the second.
  switch (kind % 3) {
    case 0:
      oPhysics::SupportMapping::Sphere(out, size(rng), place);
      break;
    case 1:
      oPhysics::SupportMapping::Box(out, oVector4(size(rng), size(rng), size(rng), 0.0f), place);
      break;
    default:
      oPhysics::SupportMapping::Capsule(out, size(rng) * 0.6f, size(rng) * 2.0f, place);
      break;
  }
}

void MakeTriangle(std::mt19937& rng, oPhysics::SupportMapping* out) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const oMatrix44 place = RandomPlace(rng, 0.3f);
  // The triangle lies flat in its local plane y = 0, and only the third corner varies, by up to
  // 0.2 along x; the placement supplies the rest of the variety.
  const oVector4 corners[3] = {oVector4(-2.0f, 0.0f, -1.5f, 1.0f), oVector4(2.0f, 0.0f, -1.5f, 1.0f),
                               oVector4(0.2f * unit(rng), 0.0f, 2.5f, 1.0f)};
  oVector4 world[3];
  for (int i = 0; i < 3; ++i) {
    // The corners have w = 1 as points to be placed, while the world copies handed to the mapping
    // have w = 0.
    const oVector4 p = place.TransformPoint(corners[i]);
    world[i] = oVector4(p.x(), p.y(), p.z(), 0.0f);
  }
  oPhysics::TriangleSupportMapping(out, world[0], world[1], world[2]);
}

// Set 0: convex against triangle; set 1: convex against convex.
const Pairs& ThePairs(int64_t set) {
  // Both sets are built on the first call and then shared, and that call comes before a timed
  // loop, so generation is never measured.
  static const Pairs sets[2] = {
      [] {
        Pairs p;
        std::mt19937 rng(20261231);
        p.a.resize(kPairs);
        p.b.resize(kPairs);
        for (int i = 0; i < kPairs; ++i) {
          MakeConvex(rng, i, &p.a[i]);
          MakeTriangle(rng, &p.b[i]);
        }
        return p;
      }(),
      [] {
        Pairs p;
        std::mt19937 rng(7);
        p.a.resize(kPairs);
        p.b.resize(kPairs);
        for (int i = 0; i < kPairs; ++i) {
          MakeConvex(rng, i, &p.a[i]);
          // Dividing by 3 makes b change its kind once for every full cycle of a. Nine pairs in a
          // row thus cover all nine combinations: 0 to 2 put a sphere in b, 3 to 5 a box, 6 to 8 a
          // capsule.
          MakeConvex(rng, i / 3, &p.b[i]);
        }
        return p;
      }(),
  };
  // The argument is used as an index unchecked, so benchmarks may register only 0 and 1.
  return sets[set];
}

// The overlaps passed in must be the total over all iterations, since the share is taken over all
// pairs tested.
void Report(benchmark::State& state, int overlaps) {
  state.SetItemsProcessed(state.iterations() * kPairs);
  state.counters["ns_per_pair"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPairs,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["overlapping"] = static_cast<double>(overlaps) / static_cast<double>(state.iterations() * kPairs);
}

void BM_BodyConvexPenetration(benchmark::State& state) {
  const Pairs& pairs = ThePairs(state.range(0));
  int overlaps = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      body_convex::PenetrationResult result;
      // The callbacks are wrapped anew for each pair inside the loop, so that cost belongs to this
      // solver's time.
      overlaps += body_convex::ComputePenetration(body_convex::CallbackOf(pairs.a[i]),
                                                  body_convex::CallbackOf(pairs.b[i]), &result)
                      ? 1
                      : 0;
      benchmark::DoNotOptimize(result);
    }
  }
  Report(state, overlaps);
}
BENCHMARK(BM_BodyConvexPenetration)->Arg(0)->Arg(1);

void BM_PhysicsConvexPenetration(benchmark::State& state) {
  const Pairs& pairs = ThePairs(state.range(0));
  int overlaps = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      oVector4 point, normal;
      float depth = 0.0f;
      overlaps += oPhysics::ConvexPenetration(pairs.a[i], pairs.b[i], &point, &normal, &depth) ? 1 : 0;
      // Each output is marked as used, which keeps the compiler from dropping the work that
      // produces it.
      benchmark::DoNotOptimize(point);
      benchmark::DoNotOptimize(normal);
      benchmark::DoNotOptimize(depth);
    }
  }
  Report(state, overlaps);
}
BENCHMARK(BM_PhysicsConvexPenetration)->Arg(0)->Arg(1);

}  // namespace
