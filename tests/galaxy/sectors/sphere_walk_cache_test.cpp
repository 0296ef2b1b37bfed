// Sphere walks over kept cells against the galaxy iterator's walk of the
// same sphere, on the stand-in galaxy.
#include "galaxy/sectors/sphere_walk_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "galaxy/sectors/galaxy_system_iterator.h"
#include "galaxy/sectors/system_filter.h"
#include "galaxy/sectors/system_request_cache.h"
#include "sector_fixture.h"

namespace {

struct Found {
  const SystemRequest* request;
  float x, y, z;
  bool operator==(const Found&) const = default;
};

class Recorder final : public SphereWalkCache::Visitor {
 public:
  void Visit(const SystemRequestRef& system, oVector4 p) override {
    found.push_back({system.Get(), p.x(), p.y(), p.z()});
    held.push_back(system);
  }
  bool Stop() override { return stopAfter >= 0 && stops++ >= stopAfter; }

  std::vector<Found> found;
  std::vector<SystemRequestRef> held;
  int stopAfter = -1;
  int stops = 0;
};

class SphereWalkCacheTest : public StandInGalaxyTest {
 protected:
  void SetUp() override {
    BindCells(false);
    if (HasFatalFailure()) return;
    requests_ = std::make_unique<SystemRequestCache>(*cells_, nullptr, nullptr);
  }
  void TearDown() override {
    held_.clear();
    requests_.reset();
    cells_.reset();
  }

  // What the iterator yields for the sphere, with each star's position.
  std::vector<Found> Iterate(oVector4 centre, float radius, uint64_t kinds) {
    SphereSystemFilter filter(requests_.get(), centre, radius, kinds);
    std::vector<Found> found;
    GalaxySystemIterator it = GalaxySystemIterator::Start(&filter);
    for (;;) {
      if (!it.Advance()) continue;
      if (it.State() == GalaxySystemIterator::kEnded) break;
      const oVector4 p = it.Current().GetPosition();
      found.push_back({it.Current().Get(), p.x(), p.y(), p.z()});
      held_.push_back(it.Current());
      it.Next();
    }
    return found;
  }

  std::unique_ptr<SystemRequestCache> requests_;
  std::vector<SystemRequestRef> held_;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One cache per kind set walks every sphere of the table in turn, so grids
// made for one radius serve the others.
TEST_F(SphereWalkCacheTest, WalksYieldWhatTheIteratorYieldsInItsOrder) {
  const oVector4 sol(49985.0f, 40985.0f, 24105.0f);
  struct Sphere {
    const char* name;
    oVector4 centre;
    float radius;
  };
  const Sphere spheres[] = {
      {"around Sol", sol, 15.0f},
      {"wide around Sol", sol, 60.0f},
      {"small after wide", sol + oVector4(3.0f, -2.0f, 1.0f, 0.0f), 7.5f},
      {"on a sector corner", oVector4(49920.0f, 40960.0f, 24320.0f, 0.0f), 30.0f},
      {"a thousand light years out", sol + oVector4(700.0f, 20.0f, -700.0f, 0.0f), 30.0f},
      {"radius 0 on an empty point", sol + oVector4(0.37f, 0.11f, 0.53f, 0.0f), 0.0f},
      {"negative radius", sol, -12.0f},
      {"NaN radius", sol, kNaN},
      {"outside the galaxy", oVector4(-500.0f, -500.0f, -500.0f, 0.0f), 30.0f},
  };
  const uint64_t kindSets[] = {~uint64_t{0}, KindSet(0xFFFFFFFFu, 0x4FFFu), KindSet(0x1Fu, 0u), 0u};
  for (uint64_t kinds : kindSets) {
    SphereWalkCache cache(*requests_, kinds);
    for (const Sphere& sphere : spheres) {
      SCOPED_TRACE(testing::Message() << sphere.name << ", kinds " << std::hex << kinds);
      const std::vector<Found> expected = Iterate(sphere.centre, sphere.radius, kinds);
      Recorder walk;
      EXPECT_TRUE(cache.Walk(sphere.centre, sphere.radius, walk));
      EXPECT_EQ(walk.found, expected);
    }
  }
}

TEST_F(SphereWalkCacheTest, AZeroRadiusOnAStarFindsIt) {
  const oVector4 sol(49985.0f, 40985.0f, 24105.0f);
  const std::vector<Found> near = Iterate(sol, 30.0f, ~uint64_t{0});
  ASSERT_GT(near.size(), 40u);
  SphereWalkCache cache(*requests_, ~uint64_t{0});
  Recorder warm;
  ASSERT_TRUE(cache.Walk(sol, 30.0f, warm));
  for (size_t i : {size_t{0}, near.size() / 2, near.size() - 1}) {
    const oVector4 at(near[i].x, near[i].y, near[i].z, 0.0f);
    Recorder exact;
    ASSERT_TRUE(cache.Walk(at, 0.0f, exact));
    EXPECT_EQ(exact.found, Iterate(at, 0.0f, ~uint64_t{0}));
    bool hit = false;
    for (const Found& f : exact.found) hit = hit || f.request == near[i].request;
    EXPECT_TRUE(hit) << i;
  }
}

TEST_F(SphereWalkCacheTest, AStoppedWalkVisitsNoMoreCellsAndAnswersFalse) {
  const oVector4 sol(49985.0f, 40985.0f, 24105.0f);
  SphereWalkCache cache(*requests_, ~uint64_t{0});
  Recorder first;
  first.stopAfter = 0;
  EXPECT_FALSE(cache.Walk(sol, 30.0f, first));
  EXPECT_TRUE(first.found.empty());
  EXPECT_EQ(cache.CellCount(), 0u);
  Recorder some;
  some.stopAfter = 3;
  EXPECT_FALSE(cache.Walk(sol, 30.0f, some));
  EXPECT_LE(cache.CellCount(), 3u);
  // The cells kept so far serve a whole walk after it.
  Recorder whole;
  EXPECT_TRUE(cache.Walk(sol, 30.0f, whole));
  EXPECT_EQ(whole.found, Iterate(sol, 30.0f, ~uint64_t{0}));
  cache.Clear();
  EXPECT_EQ(cache.CellCount(), 0u);
}

}  // namespace
