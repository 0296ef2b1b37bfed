// The trade view's stars around Sol on a generated octree: the octree's
// point entries and the catalogue stars of its cells, which the octree
// itself never enters (Sol, Sirius), each once and where their systems lie;
// the destination lookup within 20 light years.
#include "game/galaxymap/trade_route_stars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "game/galaxymap/galaxy_octree.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

const SystemAddress kSol(10477373803ull);
const SystemAddress kSirius(1310721204ull);
// Doubles from 20 up to 1280, with the last value repeated to fill the eighth place.
constexpr float kRadii[8] = {20.0f, 40.0f, 80.0f, 160.0f, 320.0f, 640.0f, 1280.0f, 1280.0f};

// The galaxy and octree are built once and shared by both tests through static pointers. The tests
// only read them, so their order does not matter.
class TradeRouteStarsTest : public ::testing::Test {
 protected:
  // Each object is built from the ones before it: the cell cache reads the world, the requests
  // read the cells, the access reads the requests, and the octree uses both cells and access. The
  // arena is started ahead of them all.
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    cells_ = new SectorCellCache(64);
    cells_->Bind(sources);
    requests_ = new SystemRequestCache(*cells_, nullptr, nullptr);
    access_ = new SystemAccess(*requests_, world_->stars, nullptr, {}, {});
    octree_ = new GalaxyOctree({cells_, access_, nullptr});
    // Position goes through requests_, so the focus can only be worked out once the request cache
    // exists. Rebuild lays out the nodes around Sol; the loop after it generates their contents,
    // which the first test reads as node->points.
    octree_->Rebuild(OctreeFocusRegion::FromFocus(Position(kSol), kRadii));
    for (GalaxyOctreeNode* node : octree_->Nodes()) GalaxyOctree::GenerateNode(node, cells_, access_);
  }
  // Runs in the reverse order of construction, so nothing is deleted while a later object still
  // points to it. The arena stops last.
  static void TearDownTestSuite() {
    octree_->Reset();
    delete octree_;
    delete access_;
    delete requests_;
    delete cells_;
    delete world_;
    ResourceArena::Stop();
  }
  static oVector4 Position(SystemAddress address) { return requests_->GetSystem(address).GetPosition(); }
  // Compares axis by axis with a tolerance of 0.001, since the two positions may be reached by
  // different float arithmetic.
  static void Near(const float p[3], const oVector4& q) {
    EXPECT_NEAR(p[0], q.x(), 1e-3f);
    EXPECT_NEAR(p[1], q.y(), 1e-3f);
    EXPECT_NEAR(p[2], q.z(), 1e-3f);
  }

  static inline standin::StandInWorld* world_ = nullptr;
  static inline SectorCellCache* cells_ = nullptr;
  static inline SystemRequestCache* requests_ = nullptr;
  static inline SystemAccess* access_ = nullptr;
  static inline GalaxyOctree* octree_ = nullptr;
};

TEST_F(TradeRouteStarsTest, CatalogueStarsJoinTheOctreesPointsOnceWhereTheirSystemsLie) {
  const oVector4 sol = Position(kSol);
  const float centre[3] = {sol.x(), sol.y(), sol.z()};
  constexpr float kRadius = 20.0f;
  // The octree's own entries: no catalogue star among them.
  std::map<uint64_t, int> points;
  for (const GalaxyOctreeNode* node : octree_->Nodes()) {
    for (const OctreePointEntry& entry : node->points) {
      const float dx = entry.x - centre[0], dy = entry.y - centre[1], dz = entry.z - centre[2];
      // Squared distances are compared, which saves the root: with a radius of 20 the limit is
      // 400, and a point exactly on it counts as inside.
      if (dx * dx + dy * dy + dz * dz <= kRadius * kRadius) ++points[entry.request.GetAddress().Value()];
    }
  }
  ASSERT_FALSE(points.empty());
  // These two checks give the test its meaning: with Sol and Sirius absent from the octree's
  // points, finding them in the collected list shows that they came from somewhere else.
  ASSERT_EQ(points.count(kSol.Value()), 0u);
  ASSERT_EQ(points.count(kSirius.Value()), 0u);

  std::vector<TradeRouteParticles::Star> stars;
  trade_route_stars::CollectNear(*octree_, centre, kRadius, stars);
  std::map<uint64_t, int> seen;
  for (const TradeRouteParticles::Star& star : stars) {
    // Counted by id instead of put in a set, so that a star delivered twice shows up as 2 in the
    // check below.
    ++seen[star.id];
    const float dx = star.position[0] - centre[0], dy = star.position[1] - centre[1], dz = star.position[2] - centre[2];
    EXPECT_LE(dx * dx + dy * dy + dz * dz, kRadius * kRadius) << star.id;
  }
  for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;
  for (const auto& [id, count] : points) EXPECT_EQ(seen.count(id), 1u) << id;
  for (SystemAddress catalogue : {kSol, kSirius}) {
    SCOPED_TRACE(catalogue.Value());
    ASSERT_EQ(seen.count(catalogue.Value()), 1u);
    for (const TradeRouteParticles::Star& star : stars) {
      if (star.id == catalogue.Value()) Near(star.position, Position(catalogue));
    }
  }
  // The two extra are Sol and Sirius. With 40 points in range, at least 42 different ids must be
  // collected.
  EXPECT_GE(seen.size(), points.size() + 2) << "the catalogue stars come besides the points";
}

TEST_F(TradeRouteStarsTest, TheDestinationIsFoundWithinTwentyLightYearsOfTheOrigin) {
  const oVector4 sol = Position(kSol);
  const oVector4 sirius = Position(kSirius);
  const float distance =
      std::sqrt((sirius.x() - sol.x()) * (sirius.x() - sol.x()) + (sirius.y() - sol.y()) * (sirius.y() - sol.y()) +
                (sirius.z() - sol.z()) * (sirius.z() - sol.z()));
  // Sirius must be well inside the 20 light years for the first two cases to succeed. The origin
  // computed next lies on the line through both stars, 20 beyond Sol, so its distance to Sirius is
  // 20 plus this one: 28 if they were 8 apart.
  ASSERT_LT(distance, 12.0f);
  // An origin 20 LY from Sol on the far side from Sirius leaves Sirius
  // beyond the range; one 19.5 LY off along y keeps Sol in it.
  const float away[3] = {sol.x() - (sirius.x() - sol.x()) * 20.0f / distance,
                         sol.y() - (sirius.y() - sol.y()) * 20.0f / distance,
                         sol.z() - (sirius.z() - sol.z()) * 20.0f / distance};
  struct Case {
    const char* what;
    uint64_t id;
    float origin[3];
    bool found;
    oVector4 at;
  };
  // The 19.5 case sits just inside the limit. The last case asks for an id that belongs to no
  // star, from an origin where the range cannot be the reason for the refusal.
  const Case cases[] = {
      {"Sirius from Sol", kSirius.Value(), {sol.x(), sol.y(), sol.z()}, true, sirius},
      {"Sol from Sirius", kSol.Value(), {sirius.x(), sirius.y(), sirius.z()}, true, sol},
      {"Sol from 19.5 LY", kSol.Value(), {sol.x(), sol.y() + 19.5f, sol.z()}, true, sol},
      {"Sirius from beyond Sol", kSirius.Value(), {away[0], away[1], away[2]}, false, sirius},
      {"a system that is no star", 1ull, {sol.x(), sol.y(), sol.z()}, false, sol},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The position is compared only for the cases that succeed; after a refusal just the return
    // value counts.
    float out[3] = {-1.0f, -1.0f, -1.0f};
    EXPECT_EQ(trade_route_stars::FindNear(*octree_, c.id, c.origin, out), c.found);
    if (c.found) Near(out, c.at);
  }
}

}  // namespace
