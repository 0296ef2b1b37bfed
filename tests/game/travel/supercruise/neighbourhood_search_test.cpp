// The walk for the systems around the ship's system over the stand-in
// galaxy: what it keeps, how far each lies, the access's verdict, a centre
// without a star, and a walk spread over many steps.
#include "game/travel/supercruise/neighbourhood_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_request_cache.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

const SystemAddress kSol(10477373803ull);

class NeighbourhoodSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    world_ = std::make_unique<standin::StandInWorld>();
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    cells_ = std::make_unique<SectorCellCache>(64);
    cells_->Bind(sources);
    requests_ = std::make_unique<SystemRequestCache>(*cells_, nullptr, nullptr);
    sirius_ = world_->stars->FindByName("Sirius", false);
  }
  void TearDown() override {
    requests_.reset();
    cells_.reset();
    world_.reset();
    ResourceArena::Stop();
  }

  // Every star a plain sphere walk of `radius` yields, by address, with its
  // distance from Sol in light years.
  std::map<uint64_t, double> StarsAround(float radius) {
    const oVector4 sol = requests_->GetSystem(kSol).GetPosition();
    const SphereSystemFilter filter(requests_.get(), sol, radius, ~uint64_t{0});
    std::map<uint64_t, double> stars;
    GalaxySystemIterator it = GalaxySystemIterator::Start(&filter);
    while (it.Advance() && it.State() != GalaxySystemIterator::kEnded) {
      SystemRequestRef request = it.Current();
      it.Next();
      if (!request.Resolve() || request->Star()->source != NeighbourhoodSearch::kStarSource) continue;
      const oVector4 at = request.GetPosition();
      stars[request.GetAddress().Value()] =
          std::sqrt(double(at.x() - sol.x()) * (at.x() - sol.x()) + double(at.y() - sol.y()) * (at.y() - sol.y()) +
                    double(at.z() - sol.z()) * (at.z() - sol.z()));
    }
    return stars;
  }
  std::vector<NearbySystem> Search(SystemAccess& access, SystemAddress centre,
                                   double stepSeconds = NeighbourhoodSearch::kStepSeconds, uint32_t* steps = nullptr) {
    NeighbourhoodSearch search;
    EXPECT_TRUE(search.Start(access, centre, NeighbourhoodSearch::kRadiusLY, stepSeconds));
    uint32_t calls = 1;
    while (!search.Step()) ++calls;
    if (steps != nullptr) *steps = calls;
    EXPECT_TRUE(search.Ended());
    return search.Take();
  }

  std::unique_ptr<standin::StandInWorld> world_;
  std::unique_ptr<SectorCellCache> cells_;
  std::unique_ptr<SystemRequestCache> requests_;
  SystemAddress sirius_;
};

TEST_F(NeighbourhoodSearchTest, EveryStarWithinTwentyLightYearsOfTheSystemIsFoundOnceWithItsDistance) {
  SystemAccess access(*requests_, world_->stars, nullptr, {}, {});
  const std::vector<NearbySystem> found = Search(access, kSol);
  // A wider walk, cut at 20 light years, is the truth.
  std::map<uint64_t, double> expected;
  for (const auto& [address, distance] : StarsAround(25.0f)) {
    if (distance <= NeighbourhoodSearch::kRadiusLY) expected[address] = distance;
  }
  ASSERT_GT(expected.size(), 2u);
  std::map<uint64_t, double> got;
  for (const NearbySystem& system : found) {
    EXPECT_TRUE(got.emplace(system.address, system.distance).second) << "found twice: " << system.address;
    EXPECT_TRUE(system.accepted);
  }
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [address, distance] : expected) {
    ASSERT_EQ(got.count(address), 1u) << "missing: " << address;
    EXPECT_NEAR(got[address], distance, 1e-3);
  }
  EXPECT_EQ(got[kSol.Value()], 0.0) << "the centre's own system is among them";
  ASSERT_EQ(got.count(sirius_.Value()), 1u);
  EXPECT_NEAR(got[sirius_.Value()], 8.6, 0.2);
}

TEST_F(NeighbourhoodSearchTest, ALockedSystemIsFoundButNotAccepted) {
  const int32_t siriusId = requests_->GetSystem(sirius_)->Star()->ownId;
  SystemAccess access(*requests_, world_->stars, nullptr, {siriusId}, {});
  bool sawSirius = false;
  for (const NearbySystem& system : Search(access, kSol)) {
    const bool isSirius = system.address == sirius_.Value();
    sawSirius = sawSirius || isSirius;
    EXPECT_EQ(system.accepted, !isSirius) << system.address;
  }
  EXPECT_TRUE(sawSirius);
}

// A step with no time left walks one system and leaves the rest to the
// next: the walk takes a step per system and finds what one long step
// finds, in the same order.
TEST_F(NeighbourhoodSearchTest, AWalkSpreadOverStepsFindsWhatOneStepFinds) {
  SystemAccess access(*requests_, world_->stars, nullptr, {}, {});
  uint32_t slicedSteps = 0;
  const std::vector<NearbySystem> sliced = Search(access, kSol, 0.0, &slicedSteps);
  const std::vector<NearbySystem> whole = Search(access, kSol, 1e9);
  ASSERT_GT(whole.size(), 2u);
  EXPECT_GE(slicedSteps, whole.size());
  ASSERT_EQ(sliced.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(sliced[i].address, whole[i].address) << i;
    EXPECT_EQ(sliced[i].distance, whole[i].distance) << i;
    EXPECT_EQ(sliced[i].accepted, whole[i].accepted) << i;
  }
}

TEST_F(NeighbourhoodSearchTest, ACentreWithoutAStarSearchesNothing) {
  SystemAccess access(*requests_, world_->stars, nullptr, {}, {});
  // The last index of Sol's level-3 cell, past every star it holds.
  const SystemAddress empty(kSol.Value() | (uint64_t{0xFFFFF} << 35));
  NeighbourhoodSearch search;
  EXPECT_FALSE(search.Start(access, empty));
  EXPECT_TRUE(search.Step());
  EXPECT_TRUE(search.Take().empty());
}

}  // namespace
