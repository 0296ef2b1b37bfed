// The location directory: registration by machine, the range rule, region
// overlaps counted per owner (begin once, end once), segment regions of
// 1000 m, authority by the largest object id, machine choice with the
// closing fallback, and islands released through their wake sessions.
#include "game/gameflow/location_directory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/gameflow/location.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;
using location_test::PlaceAt;

// All locations in these tests share this address, so the distance between them depends on their x
// alone.
constexpr uint64_t kDirectoryPlace = uint64_t{5} << 55;

// Counts both notifications separately, so a repeated begin or a missing end can be seen. The use
// count that the tests read comes from the base class.
struct RegionOwnerProbe final : LocationRegionOwner {
  void OnOverlapBegin() override { ++begins; }
  void OnOverlapEnd() override { ++ends; }
  int begins = 0;
  int ends = 0;
};

class LocationDirectoryTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    Prototype("Root", {"#897FD17F"});
    const LocationParameters params{100.0f, 200.0f, 1000.0f, 1000.0f};
    // The parameters are passed as raw bytes with their size, so the layout of this block must be
    // the one Location reads. The radius of 1000 m behind the range cases comes from here.
    auto& focus = Prototype("PointOfFocus", {});
    EXPECT_TRUE(focus.AddComponentByKey(Location::kClassKey, &params, sizeof(params)));
    root_ = Make("Root", true);
    GameObject::FromHandle(root_)->GoLive();
    directory_ = ComponentOf<LocationDirectory>(root_);
    ASSERT_NE(directory_, nullptr);
    // The directory has to be registered before any location goes live. The locations enter it by
    // themselves, and no test calls a register method.
    global_.Register(InterfaceIdFor<ILocationDirectory>(), static_cast<ILocationDirectory*>(directory_));
  }
  // A live local location at x (metres along the x axis).
  Location* At(double x) {
    GameObjectHandle focus = Make("PointOfFocus", true);
    Location* location = ComponentOf<Location>(focus);
    if (location == nullptr) return nullptr;
    location->SetLocation(GameObjectHandle(), PlaceAt(kDirectoryPlace, x, 0.0, 0.0), 0, 0, false, false, {});
    GameObject::FromHandle(focus)->GoLive();
    // Stops as soon as the object is live, and after 20 passes (0.32 s of game time) at the
    // latest, so a failed start cannot hang the test.
    for (int i = 0; i < 20 && !focus.IsLive(); ++i) objects_->RunPass(0.016f);
    location->OnVariablesReceived();  // takes the record's position
    return focus.IsLive() ? location : nullptr;
  }
  // Setting the place changes the record; the second call makes the location take it over. The
  // overlap counts are up to date when this returns, and the owner test reads them straight after.
  void Move(Location* location, double x) {
    location->SetLocation(GameObjectHandle(), PlaceAt(kDirectoryPlace, x, 0.0, 0.0), 0, 0, false, false, {});
    location->OnVariablesReceived();
  }

  ComponentType<LocationDirectory> directoryType_{LocationDirectory::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                                  LocationDirectory::kClassKey};
  ComponentType<Location> locationType_{Location::kClassName, Location::kPoolSize, FixedPool::kUnlimitedBlocks,
                                        Location::kClassKey};
  GameObjectHandle root_;
  LocationDirectory* directory_ = nullptr;
};

TEST_F(LocationDirectoryTest, ActiveLocationsRegisterByMachineAndLeave) {
  Location* a = At(0.0);
  Location* b = At(50000.0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(directory_->LocationCount(), 2);
  EXPECT_EQ(directory_->LocalLocationCount(), 2);
  // Both locations are local and so share one machine, which is why asking for a's machine finds b
  // as well.
  EXPECT_EQ(directory_->LocationsOfMachine(a->GetAuthorityMachine()).size(), 2u);
  directory_->Unregister(*a);
  // The counts below must be 1 and not 0, since the repeated call may not take b out or count a
  // twice.
  directory_->Unregister(*a);  // a second time changes nothing
  EXPECT_EQ(directory_->LocationCount(), 1);
  EXPECT_EQ(directory_->LocalLocationCount(), 1);
  directory_->Unregister(*b);
  // Once its last location is gone, the machine answers with an empty list.
  EXPECT_TRUE(directory_->LocationsOfMachine(a->GetAuthorityMachine()).empty());
}

TEST_F(LocationDirectoryTest, TheRangeRuleTakesTheLargerOfFactorTimesRadiusAndTheMinimum) {
  Location* a = At(0.0);  // radius 1000
  ASSERT_NE(a, nullptr);
  struct Case {
    double x;
    float factor;
    float minimum;
    bool inRange;
  };
  // The range is the larger of factor times 1000 and the minimum, and the distance must be
  // strictly below it. With factor 2, 1999 is inside and 2000 is not. A minimum of 3000 beats 2000
  // and takes in 2500. With factor 1, 2500 lies beyond 1000. A range of 0 excludes even a distance
  // of 0.
  const Case cases[] = {
      {1999.0, 2.0f, 0.0f, true},  {2000.0, 2.0f, 0.0f, false}, {2500.0, 2.0f, 3000.0f, true},
      {2500.0, 1.0f, 0.0f, false}, {0.0, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(LocationDirectory::InRange(*a, oVector3d{c.x, 0.0, 0.0}, c.factor, c.minimum), c.inRange);
    // With a single location registered, being clear of others is the exact opposite of being in
    // its range.
    EXPECT_EQ(directory_->IsClearOfOthers(c.factor, c.minimum, oVector3d{c.x, 0.0, 0.0}, nullptr), !c.inRange);
    // Passing a leaves it out of the check, and no other location remains, so the point is clear
    // in every case.
    EXPECT_TRUE(directory_->IsClearOfOthers(c.factor, c.minimum, oVector3d{c.x, 0.0, 0.0}, a));
  }
}

TEST_F(LocationDirectoryTest, SegmentRegionsAreCutInPiecesOfAThousandMetres) {
  struct Case {
    double length;
    std::vector<double> ends;
  };
  // Lists the x at which each element ends. 5000 m gives four elements of 1000 m, 1500 m gives one
  // of 750 m, and 900 m gives none.
  const Case cases[] = {
      {5000.0, {1000.0, 2000.0, 3000.0, 4000.0}},
      {1500.0, {750.0}},
      {900.0, {}},
  };
  auto owner = std::make_shared<RegionOwnerProbe>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    LocationRegionRef region =
        directory_->CreateSegmentRegion(owner, oVector3d{0.0, 0.0, 0.0}, oVector3d{c.length, 0.0, 0.0}, 1.0f, 0.0f);
    ASSERT_EQ(region->Elements().size(), c.ends.size());
    // Carries the end of one element over as the expected start of the next, so the elements must
    // join without a gap.
    double start = 0.0;
    for (size_t i = 0; i < c.ends.size(); ++i) {
      EXPECT_DOUBLE_EQ(region->Elements()[i]->a.x, start);
      EXPECT_DOUBLE_EQ(region->Elements()[i]->b.x, c.ends[i]);
      start = c.ends[i];
    }
  }
}

TEST_F(LocationDirectoryTest, AnOwnerIsToldOfItsFirstOverlapOnceAndOfItsLastOnce) {
  Location* a = At(0.0);
  ASSERT_NE(a, nullptr);
  auto owner = std::make_shared<RegionOwnerProbe>();
  // 500 m away with a factor of 1 (range 1000 m): overlapping from the start.
  LocationRegionRef near = directory_->CreateSphereRegion(owner, oVector3d{1200.0, 0.0, 0.0}, 700.0, 1.0f, 0.0f);
  EXPECT_EQ(owner->begins, 1);
  EXPECT_EQ(owner->UseCount(), 1u);
  // Two more overlap updates keep the count at 1 across the swaps.
  directory_->UpdateOverlaps(*a);
  directory_->UpdateOverlaps(*a);
  EXPECT_EQ(owner->begins, 1);
  EXPECT_EQ(owner->ends, 0);
  // A second location overlapping the same element counts it twice.
  Location* b = At(2000.0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(owner->UseCount(), 2u);
  // Takes a far out of range. The overlap with b remains, so the use count drops to 1 and no end
  // is reported.
  Move(a, 100000.0);
  EXPECT_EQ(owner->UseCount(), 1u);
  EXPECT_EQ(owner->ends, 0);
  // Removing the last overlapping location ends the overlap just as moving it away would.
  directory_->Unregister(*b);
  EXPECT_EQ(owner->ends, 1);
  // Back in range, then the region goes while overlapped.
  Move(a, 0.0);
  EXPECT_EQ(owner->begins, 2);
  // Drops the test's reference to the region while a still overlaps it. The owner must still get
  // its end, and the region's element must leave the octree.
  near.reset();
  EXPECT_EQ(owner->ends, 2);
  EXPECT_EQ(owner->UseCount(), 0u);
  EXPECT_EQ(directory_->Octree().NodeCount(), 0u);
}

TEST_F(LocationDirectoryTest, AuthorityAtAPointFollowsTheLargestObjectIdAndTheClosingFallback) {
  // No location exists yet, so there is nothing to have authority, even at the origin.
  EXPECT_FALSE(directory_->HasLocalAuthorityAt(oVector3d{0.0, 0.0, 0.0}, 1.0f, 0.0f));
  Location* a = At(0.0);
  Location* b = At(500.0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The point lies 250 m from both locations, so both are in range of 1000 m and both are local.
  EXPECT_TRUE(directory_->HasLocalAuthorityAt(oVector3d{250.0, 0.0, 0.0}, 1.0f, 0.0f));
  EXPECT_FALSE(directory_->HasLocalAuthorityAt(oVector3d{90000.0, 0.0, 0.0}, 1.0f, 0.0f));

  const GameObjectHandle object = a->GetOwnerHandle();
  const oNet2::MachineHandle here = a->GetAuthorityMachine();
  EXPECT_EQ(directory_->ChooseMachineAt(1.0f, 0.0f, object, oVector3d{250.0, 0.0, 0.0}, false), here);
  // Both locations are open and local but out of range. That alone does not make their machine an
  // answer.
  EXPECT_FALSE(directory_->ChooseMachineAt(1.0f, 0.0f, object, oVector3d{90000.0, 0.0, 0.0}, false));
  // A closing local location is the fallback when nothing is in range; a
  // closed one is not.
  a->Close(false);
  EXPECT_EQ(directory_->ChooseMachineAt(1.0f, 0.0f, object, oVector3d{90000.0, 0.0, 0.0}, false), here);
  // The last argument is now true, which switches the fallback off although a is still closing.
  EXPECT_FALSE(directory_->ChooseMachineAt(1.0f, 0.0f, object, oVector3d{90000.0, 0.0, 0.0}, true));
  a->Close(true);
  EXPECT_FALSE(directory_->ChooseMachineAt(1.0f, 0.0f, object, oVector3d{90000.0, 0.0, 0.0}, false));
  // Without candidates unsettled for long, nothing is handed on by load.
  EXPECT_FALSE(directory_->ChooseLeastLoadedMachine(1.0f, 0.0f, object, oVector3d{250.0, 0.0, 0.0}, false));
}

TEST_F(LocationDirectoryTest, AnIslandWithoutAWakeSessionIsDroppedAtOnce) {
  // The 0 means that this claim has no wake session to wait for.
  auto island = std::make_shared<IslandClaim>(0u);
  std::weak_ptr<IslandClaim> watch = island;
  directory_->ReleaseIsland(island);
  island.reset();
  // The test has given up its own reference, so the weak pointer can only have expired if the
  // directory kept none.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(directory_->ReleasingCount(), 0u);
}

}  // namespace
