// The map's route search over the stand-in galaxy around Sol: the octree
// wait, one expansion then evaluations, shortest costs against a plain
// reference search, the same records whichever way the neighbours are
// collected, and criteria whose costs run below zero.
#include "game/galaxymap/map_route_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "game/galaxymap/octree_iterators.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace route_search_test {

const SystemAddress kSolSystem(10477373803ull);
// The stand-in galaxy is sparse near Sol: its nearest ordinary star is
// about 7 light years away.
constexpr float kRadius = 40.0f;
constexpr float kRange = 15.0f;

float Distance(const oVector4& a, const oVector4& b) {
  const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Jumps cost their length (or a fixed cost when set) and one jump each.
class Criteria final : public MapRouteCriteria {
 public:
  explicit Criteria(float range) : range_(range) {}
  float JumpRange() override { return range_; }
  bool Accept(const SystemRequestRef&) override { return true; }
  void StepCost(const SystemRequestRef& from, const SystemRequestRef& to, float* cost, float* second) override {
    ++steps;
    *cost = fixed ? fixedCost : Distance(from.GetPosition(), to.GetPosition());
    *second = fixed ? fixedCost : 1.0f;
  }
  bool fixed = false;
  float fixedCost = 0.0f;
  int steps = 0;

 private:
  float range_;
};

class MapRouteSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
    ResourceArena::Stop();
  }
  void SetUp() override {
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    cells_ = std::make_unique<SectorCellCache>(64);
    cells_->Bind(sources);
    requests_ = std::make_unique<SystemRequestCache>(*cells_, nullptr, nullptr);
    access_ = std::make_unique<SystemAccess>(*requests_, world_->stars, nullptr, std::vector<int32_t>{},
                                             std::vector<int32_t>{});
    sol_ = requests_->GetSystem(kSolSystem);
    search_ = std::make_unique<MapRouteSearch>(GalaxyOctreeServices{cells_.get(), access_.get(), nullptr});
  }
  void TearDown() override {
    search_.reset();
    sol_ = SystemRequestRef();
    access_.reset();
    requests_.reset();
    cells_.reset();
  }
  // Generates the octree's nodes in place (parents before children), as the
  // sector jobs would.
  void Generate() {
    GalaxyOctree& octree = search_->Octree();
    for (int pass = 0; pass < 16 && !octree.AllNodesGenerated(); ++pass) {
      for (GalaxyOctreeNode* node : octree.Nodes()) GalaxyOctree::GenerateNode(node, cells_.get(), access_.get());
    }
    ASSERT_TRUE(octree.AllNodesGenerated());
  }
  // Ticks until the search has ended (a hang guard of frames).
  void RunToEnd() {
    for (int frame = 0; frame < 100000; ++frame) {
      search_->Tick();
      if (search_->LowestOpenCost() == MapRouteSearch::kNoCost) return;
    }
    FAIL() << "the search did not end";
  }

  static inline standin::StandInWorld* world_ = nullptr;
  std::unique_ptr<SectorCellCache> cells_;
  std::unique_ptr<SystemRequestCache> requests_;
  std::unique_ptr<SystemAccess> access_;
  SystemRequestRef sol_;
  std::unique_ptr<MapRouteSearch> search_;
};

TEST_F(MapRouteSearchTest, WaitsForTheOctreeThenExpandsTheOriginAndFindsTheShortestCosts) {
  Criteria criteria(kRange);
  search_->Start(sol_, &criteria, kRadius);
  // Before the octree is generated a tick makes no step.
  search_->Tick();
  search_->Tick();
  EXPECT_FALSE(search_->IsReady());
  EXPECT_EQ(search_->RecordCount(), 1u);
  EXPECT_EQ(search_->LowestOpenCost(), 0.0f);
  ASSERT_NO_FATAL_FAILURE(Generate());
  search_->Tick();
  ASSERT_TRUE(search_->IsReady());
  // The first step expands the origin and ends the tick.
  search_->Tick();
  EXPECT_EQ(criteria.steps, 0);
  EXPECT_EQ(search_->LowestOpenCost(), 0.0f);
  search_->Tick();
  EXPECT_GT(criteria.steps, 0);
  ASSERT_NO_FATAL_FAILURE(RunToEnd());

  // A plain search over the same stars: every point entry strictly inside
  // the radius, jumps strictly shorter than the range.
  std::vector<SystemRequestRef> stars{sol_};
  for (OctreeEntryIterator<octree_walk::Points> it(search_->Octree()); !it.Done(); it.Advance()) {
    const SystemRequestRef& star = it.Current().request;
    if (star && star->Star() != nullptr && Distance(star.GetPosition(), sol_.GetPosition()) < kRadius) {
      stars.push_back(star);
    }
  }
  ASSERT_GT(stars.size(), 20u);
  std::vector<float> best(stars.size(), MapRouteSearch::kNoCost);
  std::vector<bool> done(stars.size(), false);
  best[0] = 0.0f;
  for (;;) {
    size_t u = stars.size();
    for (size_t i = 0; i < stars.size(); ++i) {
      if (!done[i] && best[i] < MapRouteSearch::kNoCost && (u == stars.size() || best[i] < best[u])) u = i;
    }
    if (u == stars.size()) break;
    done[u] = true;
    for (size_t v = 0; v < stars.size(); ++v) {
      const float d = Distance(stars[u].GetPosition(), stars[v].GetPosition());
      if (v != u && d < kRange && best[u] + d < best[v]) best[v] = best[u] + d;
    }
  }
  size_t reached = 0;
  for (size_t i = 0; i < stars.size(); ++i) {
    float cost = 0.0f, jumps = 0.0f;
    const bool found = search_->Reached(stars[i].GetAddress(), &cost, &jumps);
    ASSERT_EQ(found, best[i] < MapRouteSearch::kNoCost) << i;
    if (!found) continue;
    ++reached;
    EXPECT_NEAR(cost, best[i], 1e-3f) << i;
    // The predecessors lead back to the origin, one jump a step.
    SystemAddress at = stars[i].GetAddress();
    float walked = 0.0f;
    size_t steps = 0;
    while (at != kSolSystem && steps <= search_->RecordCount()) {
      at = search_->PredecessorOf(at);
      walked += 1.0f;
      ++steps;
    }
    EXPECT_EQ(at, kSolSystem) << i;
    EXPECT_EQ(walked, jumps) << i;
  }
  EXPECT_GT(reached, 1u);
  // A star the search never reached has no predecessor.
  EXPECT_EQ(search_->PredecessorOf(SystemAddress(12345)), SystemAddress());
  EXPECT_EQ(search_->PredecessorOf(kSolSystem), SystemAddress());
}

TEST_F(MapRouteSearchTest, NoJumpRangeOrNoNeighbourEndsAtTheFirstExpansion) {
  struct Case {
    float range;
    size_t records;
  } cases[] = {{0.0f, 0}, {-1.0f, 0}, {5.0f, 1}};
  for (const Case& c : cases) {
    Criteria criteria(c.range);
    search_->Start(sol_, &criteria, kRadius);
    ASSERT_NO_FATAL_FAILURE(Generate());
    search_->Tick();
    for (int i = 0; i < 4; ++i) search_->Tick();
    EXPECT_EQ(search_->RecordCount(), c.records) << c.range;
    EXPECT_EQ(search_->LowestOpenCost(), MapRouteSearch::kNoCost) << c.range;
    EXPECT_EQ(criteria.steps, 0) << c.range;
    EXPECT_FALSE(search_->Step()) << c.range;
  }
}

// Ties between equal costs go to the first star evaluated, so the records
// show the order the neighbours came in, and each frame's progress shows
// how many were evaluated. Steps alone never build the walk index (the
// trees are descended for every expansion); Ticks build it a part at a
// time and read it once it is whole. Frames of Steps as a Tick runs them
// must match the Ticks frame by frame.
TEST_F(MapRouteSearchTest, TicksAndStepsAloneLeaveTheSameRecordsFrameByFrame) {
  struct Record {
    uint64_t predecessor;
    float cost, second;
    bool operator==(const Record& o) const {
      return predecessor == o.predecessor && cost == o.cost && second == o.second;
    }
  };
  using Records = std::map<uint64_t, Record>;
  struct Run {
    Records records;
    // Per frame: the records held and the lowest open cost.
    std::vector<std::pair<size_t, float>> frames;
  };
  const auto run = [&](MapRouteCriteria* criteria, float radius, bool ticks) {
    Run out;
    search_->Start(sol_, criteria, radius);
    Generate();
    search_->Tick();
    for (int frame = 0; frame < 100000 && search_->LowestOpenCost() != MapRouteSearch::kNoCost; ++frame) {
      if (ticks) {
        search_->Tick();
      } else {
        for (uint32_t i = 0; i < MapRouteSearch::kEvaluationsPerTick && search_->Step(); ++i) {
        }
      }
      out.frames.push_back({search_->RecordCount(), search_->LowestOpenCost()});
    }
    search_->ForEachRecord([&](const SystemRequestRef& star, SystemAddress predecessor, float cost, float second) {
      out.records[star.GetAddress().Value()] = {predecessor.Value(), cost, second};
    });
    return out;
  };
  // Jumps of 40 LY give stars of more than 100 neighbours, some beyond the
  // radius, which are evaluated (and refused) as the others are.
  struct Case {
    const char* name;
    bool fixed;
    float radius, range;
  } cases[] = {{"lengths", false, 60.0f, kRange},
               {"one a jump", true, 60.0f, kRange},
               {"one a jump, wide", true, 100.0f, kRange},
               {"lengths, long jumps", false, 60.0f, 40.0f}};
  for (const Case& c : cases) {
    Criteria criteria(c.range);
    criteria.fixed = c.fixed;
    criteria.fixedCost = 1.0f;
    const Run ticked = run(&criteria, c.radius, true);
    const Run stepped = run(&criteria, c.radius, false);
    ASSERT_GT(ticked.records.size(), 50u) << c.name;
    EXPECT_TRUE(ticked.records == stepped.records)
        << c.name << ": " << ticked.records.size() << " against " << stepped.records.size();
    EXPECT_TRUE(ticked.frames == stepped.frames)
        << c.name << ": " << ticked.frames.size() << " frames against " << stepped.frames.size();
  }
}

TEST_F(MapRouteSearchTest, NegativeJumpCostsCountAsZeroSoNoPredecessorsFormACycle) {
  Criteria criteria(kRange);
  criteria.fixed = true;
  criteria.fixedCost = -5.0f;
  search_->Start(sol_, &criteria, kRadius);
  ASSERT_NO_FATAL_FAILURE(Generate());
  search_->Tick();
  ASSERT_NO_FATAL_FAILURE(RunToEnd());
  ASSERT_GT(search_->RecordCount(), 2u);
  std::vector<SystemAddress> reached;
  for (OctreeEntryIterator<octree_walk::Points> it(search_->Octree()); !it.Done(); it.Advance()) {
    if (it.Current().request && search_->Reached(it.Current().request.GetAddress())) {
      reached.push_back(it.Current().request.GetAddress());
    }
  }
  ASSERT_FALSE(reached.empty());
  for (SystemAddress star : reached) {
    float cost = -1.0f, second = -1.0f;
    ASSERT_TRUE(search_->Reached(star, &cost, &second));
    EXPECT_EQ(cost, 0.0f);
    EXPECT_EQ(second, 0.0f);
    SystemAddress at = star;
    size_t steps = 0;
    while (at != kSolSystem && at.Value() != 0 && steps <= search_->RecordCount()) {
      at = search_->PredecessorOf(at);
      ++steps;
    }
    EXPECT_EQ(at, kSolSystem);
  }
}

}  // namespace route_search_test
