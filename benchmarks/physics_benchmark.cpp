// Convex geometry against Bullet: penetration of two 32-vertex hulls per
// pair (GJK then EPA), support queries on a 256-vertex hull through the
// support tree against a scan of the vertices, and hull builds of 10,000
// points. Bullet's runs are built only when its package is found.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/physics/convex_hull.h"
#include "engine/physics/convex_penetration.h"
#include "engine/physics/support_mapping.h"
#include "engine/physics/support_vertex_tree.h"

#if ENGINE_HAVE_BULLET
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btConvexHullComputer.h>
#endif

namespace {

// Input is generated from a fixed seed by a fresh Random in each place that needs it, so
// benchmarks meant for comparison, including Bullet's, work on the same pairs, hulls and
// directions. The engine side turns points into a support tree through OwnHull before timing, and
// the penetration loop then wraps two trees and their transforms in support mappings for each
// test. The two penetration benchmarks also report hits per pass, which shows whether both
// libraries agree on which pairs overlap.
constexpr int kPairs = 512;

struct Random {
  std::mt19937 rng{20261217};
  // A new distribution for each draw carries no state between calls, so the sequence depends on
  // the engine alone.
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  oVector4 Direction() {
    for (;;) {
      oVector4 p(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
      const float l = Length3f(p);
      // Rejecting points outside the unit sphere keeps directions even: cube corners such as (1,
      // 1, 1), of length 1.73, would otherwise crowd the diagonals. The lower bound avoids
      // dividing by a tiny length.
      if (l > 0.1f && l <= 1.0f) return p * (1.0f / l);
    }
  }
};

// Points on an ellipsoid of random radii, all of them hull corners.
std::vector<oVector4> HullPoints(Random& random, int n) {
  const oVector4 radii(random.Uniform(0.6f, 1.4f), random.Uniform(0.6f, 1.4f), random.Uniform(0.6f, 1.4f));
  std::vector<oVector4> points;
  // Scaling a unit direction by the radii, axis by axis, puts the point on the ellipsoid's
  // surface.
  for (int i = 0; i < n; ++i) points.push_back(random.Direction() * radii);
  return points;
}

// Points are in each hull's own space; ta and tb place them in the world.
struct Pair {
  std::vector<oVector4> a, b;
  oMatrix44 ta, tb;
};

// Pairs that overlap: centres 1.2 apart in a random direction, turned at random.
std::vector<Pair> MakePairs() {
  // Seeding afresh here gives every caller identical pairs.
  Random random;
  std::vector<Pair> pairs(kPairs);
  for (Pair& p : pairs) {
    p.a = HullPoints(random, 32);
    p.b = HullPoints(random, 32);
    p.ta = oMatrix44::Identity();
    p.tb = oMatrix44::Identity();
    p.ta.RotateAboutAxis(random.Direction(), random.Uniform(0, 3));
    p.tb.RotateAboutAxis(random.Direction(), random.Uniform(0, 3));
    // Hull a stays at the origin and b moves. No radius is below 0.6, so two full ellipsoids 1.2
    // apart at least touch, but the 32-point hulls lie inside them, which is why hits are counted
    // and not assumed. SetW restores the 1 a position needs.
    p.tb.translation = SetW(random.Direction() * 1.2f, 1.0f);
  }
  return pairs;
}

// Builds the support tree from raw points by way of a point list and a convex hull. Both of those
// are locals that end with the constructor; the tree is what the benchmarks query.
struct OwnHull {
  oPhysics::SupportVertexTree tree;
  explicit OwnHull(const std::vector<oVector4>& points) {
    oPhysics::HullPointList list;
    oPhysics::HullPointList::FromVectors(&list, points.data(), static_cast<uint32_t>(points.size()));
    oPhysics::ConvexHull hull;
    oPhysics::ConvexHull::Build(&hull, list);
    tree.Build(hull);
  }
};

void BM_PenetrationHullPairs(benchmark::State& state) {
  const std::vector<Pair> pairs = MakePairs();
  std::vector<OwnHull*> hulls;
  for (const Pair& p : pairs) {
    // Pair i owns hulls 2i and 2i + 1, so pair 5 uses 10 and 11. The Bullet version lays out its
    // shapes the same way.
    hulls.push_back(new OwnHull(p.a));
    hulls.push_back(new OwnHull(p.b));
  }
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      oPhysics::SupportMapping a, b;
      // The mappings are set up inside the timed loop, as Bullet's transforms and detector are in
      // its version.
      oPhysics::SupportMapping::Hull(&a, &hulls[2 * i]->tree, pairs[i].ta);
      oPhysics::SupportMapping::Hull(&b, &hulls[2 * i + 1]->tree, pairs[i].tb);
      oVector4 point, normal;
      float depth;
      hits += oPhysics::ConvexPenetration(a, b, &point, &normal, &depth) ? 1 : 0;
      benchmark::DoNotOptimize(depth);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
  // Hits add up over all iterations; dividing gives hits per pass, at most 512.
  state.counters["hits"] = hits / double(state.iterations());
  for (OwnHull* h : hulls) delete h;
}
BENCHMARK(BM_PenetrationHullPairs);

void BM_SupportTree256(benchmark::State& state) {
  // The same seed and the same order of draws as in BM_SupportScan256, so both search one hull
  // with the same 1,024 directions.
  Random random;
  OwnHull hull(HullPoints(random, 256));
  std::vector<oVector4> directions;
  for (int i = 0; i < 1024; ++i) directions.push_back(random.Direction());
  state.counters["vertices"] = hull.tree.Vertices().Count();
  float sum = 0;
  for (auto _ : state) {
    // Summing a coordinate of each answer gives the queries a result that DoNotOptimize can keep
    // alive.
    for (const oVector4& d : directions) sum += hull.tree.GetSupportVertex(d).x();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * directions.size());
}
BENCHMARK(BM_SupportTree256);

void BM_SupportScan256(benchmark::State& state) {
  Random random;
  OwnHull hull(HullPoints(random, 256));
  std::vector<oVector4> directions;
  for (int i = 0; i < 1024; ++i) directions.push_back(random.Direction());
  // The scan reads the tree's own vertex array, so both methods choose among the same candidates.
  const oVector4* v = hull.tree.Vertices().Data();
  const uint32_t n = hull.tree.Vertices().Count();
  float sum = 0;
  for (auto _ : state) {
    for (const oVector4& d : directions) {
      uint32_t best = 0;
      // Starting from vertex 0 needs at least one vertex. The strict comparison below keeps the
      // earliest of equal dots.
      float bestDot = Dot3f(v[0], d);
      for (uint32_t i = 1; i < n; ++i) {
        const float dot = Dot3f(v[i], d);
        if (dot > bestDot) {
          bestDot = dot;
          best = i;
        }
      }
      sum += v[best].x();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * directions.size());
}
BENCHMARK(BM_SupportScan256);

std::vector<oVector4> Cloud10k() {
  Random random;
  std::vector<oVector4> points;
  // A uniform radius crowds points toward the centre: about half fall within 0.5, where an even
  // fill would put an eighth. Much of the cloud is therefore interior and must be discarded by the
  // build.
  for (int i = 0; i < 10000; ++i) points.push_back(random.Direction() * random.Uniform(0.0f, 1.0f));
  return points;
}

void BM_HullBuild10k(benchmark::State& state) {
  const std::vector<oVector4> cloud = Cloud10k();
  oPhysics::HullPointList list;
  // The point list is made once, so its conversion is not timed; the hull's construction and
  // destruction are.
  oPhysics::HullPointList::FromVectors(&list, cloud.data(), static_cast<uint32_t>(cloud.size()));
  for (auto _ : state) {
    oPhysics::ConvexHull hull;
    oPhysics::ConvexHull::Build(&hull, list);
    benchmark::DoNotOptimize(hull.faces.Count());
  }
  // One item is a whole hull, not a point.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HullBuild10k);

#if ENGINE_HAVE_BULLET
btVector3 Bt(oVector4 v) { return btVector3(v.x(), v.y(), v.z()); }

btTransform BtTransform(const oMatrix44& m) {
  // Rows are the images of the axes: Bullet's basis holds them as columns.
  btMatrix3x3 basis(m.rows[0].x(), m.rows[1].x(), m.rows[2].x(), m.rows[0].y(), m.rows[1].y(), m.rows[2].y(),
                    m.rows[0].z(), m.rows[1].z(), m.rows[2].z());
  return btTransform(basis, Bt(m.translation));
}

void BM_BulletPenetrationHullPairs(benchmark::State& state) {
  const std::vector<Pair> pairs = MakePairs();
  std::vector<btConvexHullShape*> shapes;
  for (const Pair& p : pairs) {
    for (const auto* points : {&p.a, &p.b}) {
      btConvexHullShape* shape = new btConvexHullShape();
      // Passing false puts off the bounds update, which recalcLocalAabb then does once for all 32
      // points.
      for (const oVector4& v : *points) shape->addPoint(Bt(v), false);
      shape->recalcLocalAabb();
      shape->setMargin(0.0125f);
      shapes.push_back(shape);
    }
  }
  // Both solvers are working storage lent to each detector in turn, which keeps their construction
  // out of the timed loop.
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      btGjkPairDetector detector(shapes[2 * i], shapes[2 * i + 1], &simplex, &epa);
      btGjkPairDetector::ClosestPointInput input;
      input.m_transformA = BtTransform(pairs[i].ta);
      input.m_transformB = BtTransform(pairs[i].tb);
      btPointCollector out;
      detector.getClosestPoints(input, out, nullptr);
      // A negative distance means penetration. m_hasResult is tested first because the distance
      // means nothing without a result.
      hits += out.m_hasResult && out.m_distance < 0 ? 1 : 0;
      benchmark::DoNotOptimize(out.m_distance);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
  state.counters["hits"] = hits / double(state.iterations());
  for (btConvexHullShape* s : shapes) delete s;
}
BENCHMARK(BM_BulletPenetrationHullPairs);

void BM_BulletHullBuild10k(benchmark::State& state) {
  const std::vector<oVector4> cloud = Cloud10k();
  std::vector<float> coords;
  for (const oVector4& p : cloud) {
    coords.push_back(p.x());
    coords.push_back(p.y());
    coords.push_back(p.z());
  }
  for (auto _ : state) {
    btConvexHullComputer computer;
    // The stride is 12 bytes for packed x, y, z, and the two zeros ask for no shrinking of the
    // hull.
    benchmark::DoNotOptimize(computer.compute(coords.data(), 3 * sizeof(float), int(cloud.size()), 0, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletHullBuild10k);
#endif

}  // namespace
