// Access tests of systems: locked and restricted lists, permits and regions,
// and dense cells.
#include "galaxy/sectors/system_access.h"

#include <gtest/gtest.h>

#include "galaxy/data/galaxy_model_queries.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_names.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

const SystemAddress kSolSystem(10477373803ull);

class CountingRegions : public IRegionOfPosition {
 public:
  explicit CountingRegions(const RegionIndex& index) : index_(index) {}
  uint16_t RegionOfPosition(const float point[3]) const override {
    ++calls;
    return index_.RegionOfPosition(point);
  }
  mutable int calls = 0;

 private:
  const RegionIndex& index_;
};

class SystemAccessTest : public ::testing::Test {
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
    regions_ = std::make_unique<CountingRegions>(world_->regionIndex);
    sirius_ = world_->stars->FindByName("Sirius", false);
    siriusId_ = requests_->GetSystem(sirius_)->Star()->ownId;
  }
  void TearDown() override {
    requests_.reset();
    cells_.reset();
    world_.reset();
    ResourceArena::Stop();
  }

  std::unique_ptr<standin::StandInWorld> world_;
  std::unique_ptr<SectorCellCache> cells_;
  std::unique_ptr<SystemRequestCache> requests_;
  std::unique_ptr<CountingRegions> regions_;
  SystemAddress sirius_;
  int32_t siriusId_ = 0;
};

TEST_F(SystemAccessTest, ListsDecideInNormalAndRestrictedMode) {
  // A generated star of Sol's level-3 cell (catalogue id -1).
  const SystemAddress generated(kSolSystem.Value() | (uint64_t{5} << 35));
  struct Case {
    std::vector<int32_t> a, b;
    bool restricted;
    bool sol, sirius, generatedStar, empty;
  } cases[] = {
      {{siriusId_}, {}, false, true, false, true, true},
      {{-1}, {}, false, true, true, false, false},
      {{}, {0}, true, true, false, false, false},
      {{siriusId_}, {siriusId_, -1}, true, false, true, true, true},
  };
  for (const Case& c : cases) {
    SystemAccess access(*requests_, world_->stars, regions_.get(), c.a, c.b);
    access.SetRestricted(c.restricted);
    EXPECT_EQ(access.IsAccessible(access.GetSystem(kSolSystem)), c.sol);
    EXPECT_EQ(access.IsAccessible(access.GetSystem(sirius_)), c.sirius);
    EXPECT_EQ(access.IsAccessible(access.GetSystem(generated)), c.generatedStar);
    EXPECT_EQ(access.IsAccessible(SystemRequestRef()), c.empty);
    EXPECT_EQ(access.IsLocked(access.GetSystem(sirius_)), !c.sirius);
  }
}

TEST_F(SystemAccessTest, PermitsAndRegionsMustBeHeldAndTheRegionIsComputedOnce) {
  SystemAccess access(*requests_, world_->stars, regions_.get(), {}, {});
  // Sol lies in the stand-in region 1; a star 3000 LY away in none.
  EXPECT_FALSE(access.IsAccessibleWithPermits(access.GetSystem(kSolSystem), {}, {}));
  EXPECT_EQ(regions_->calls, 1);
  EXPECT_TRUE(access.IsAccessibleWithPermits(access.GetSystem(kSolSystem), {}, {1}));
  EXPECT_EQ(regions_->calls, 1);
  EXPECT_EQ(requests_->GetSystem(kSolSystem)->Star()->regionId, 1);
  SystemRequestRef far = access.GetSystem(SystemAddress::PackSystem(4998 + 300, 4098, 2410, 3, 0));
  ASSERT_TRUE(far.Resolve());
  far->Star()->permitId = 7;
  EXPECT_FALSE(access.IsAccessibleWithPermits(far, {}, {}));
  EXPECT_TRUE(access.IsAccessibleWithPermits(far, {3, 7}, {}));
  EXPECT_EQ(far->Star()->regionId, 0);
  // Locked systems stay locked whatever is held.
  SystemAccess locked(*requests_, world_->stars, regions_.get(), {-1}, {});
  EXPECT_FALSE(locked.IsAccessibleWithPermits(far, {7}, {}));
}

TEST_F(SystemAccessTest, CatalogueOriginAndListAndDenseCells) {
  SystemAccess access(*requests_, world_->stars, regions_.get(), {}, {});
  const oVector4 origin = access.GetCatalogueOrigin();
  EXPECT_FLOAT_EQ(origin.x(), 49985.0f);
  EXPECT_FLOAT_EQ(origin.y(), 40985.0f);
  EXPECT_FLOAT_EQ(origin.z(), 24105.0f);
  EXPECT_EQ(access.GetCatalogueListEntry(access.GetCatalogueListCount()), nullptr);
  const GalaxyModelQueries model(world_->density, world_->stars);
  EXPECT_TRUE(IsDenseCell(model, SystemAddress::Pack(4998, 4095, 5010, 2)));   // the bulge
  EXPECT_FALSE(IsDenseCell(model, SystemAddress::Pack(4998, 4098, 2410, 0)));  // Sol
  EXPECT_FALSE(IsDenseCell(model, SystemAddress::Pack(0, 0, 0, 0)));
}

}  // namespace
