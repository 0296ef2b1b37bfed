/*
 * Checks the clipping of a segment to a plane, and a double buffer that passes lists of system
 * requests from a publisher to the frame that swaps them in. The buffer tests watch the reference
 * count of one request: every copy held in a list adds one, so the count shows when a list is let
 * go. One world serves the whole suite, while each test gets its own cell and request caches over
 * it.
 */
#include "game/galaxymap/map_utility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_request_cache.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace map_utility_test {

TEST(ClipSegmentToPlane, MeetsThePlaneOrKeepsAnEnd) {
  // The plane y = 2.
  const oVector4 plane(0.0f, 1.0f, 0.0f, 2.0f);
  struct Case {
    oVector4 start, end, expected;
  } cases[] = {
      // Crossing: the meeting point.
      {{1.0f, 0.0f, 3.0f, 0.0f}, {1.0f, 4.0f, 3.0f, 0.0f}, {1.0f, 2.0f, 3.0f, 0.0f}},
      {{0.0f, 4.0f, 0.0f, 0.0f}, {8.0f, 0.0f, 0.0f, 0.0f}, {4.0f, 2.0f, 0.0f, 0.0f}},
      // Parallel to the plane: the start.
      {{0.0f, 5.0f, 0.0f, 0.0f}, {9.0f, 5.0f, 1.0f, 0.0f}, {0.0f, 5.0f, 0.0f, 0.0f}},
      // The plane lies beyond the end (t > 1): the end.
      {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
      // The plane lies behind the start (t < 0): the start.
      {{0.0f, 3.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    // In the second case y runs from 4 to 0 and meets 2 at t = 0.5, so x is half of 8, which is 4.
    const oVector4 p = ClipSegmentToPlane(plane, c.start, c.end);
    EXPECT_FLOAT_EQ(p.x(), c.expected.x());
    EXPECT_FLOAT_EQ(p.y(), c.expected.y());
    EXPECT_FLOAT_EQ(p.z(), c.expected.z());
  }
}

class RequestBufferTest : public ::testing::Test {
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
  }
  void TearDown() override {
    // The request cache was built on a reference to the cell cache, so it must go first.
    requests_.reset();
    cells_.reset();
  }
  SystemRequestRef Sol() { return requests_->GetSystem(SystemAddress(10477373803ull)); }

  static inline standin::StandInWorld* world_ = nullptr;
  std::unique_ptr<SectorCellCache> cells_;
  std::unique_ptr<SystemRequestCache> requests_;
};

TEST_F(RequestBufferTest, ASwapTakesOnlyAPublishedListAndReleasesTheOldFront) {
  SystemRequestDoubleBuffer buffer;
  const SystemRequestRef sol = Sol();
  // Later counts are compared with this baseline, so references held elsewhere do not matter.
  const int32_t held = sol->References();
  // Nothing published: the front stays.
  EXPECT_TRUE(buffer.Swap().empty());
  buffer.Publish({sol, sol});
  EXPECT_EQ(sol->References(), held + 2);
  EXPECT_TRUE(buffer.HasPublished());
  EXPECT_TRUE(buffer.Front().empty());
  ASSERT_EQ(buffer.Swap().size(), 2u);
  EXPECT_FALSE(buffer.HasPublished());
  EXPECT_EQ(buffer.Swap().size(), 2u);
  // A second list replaces the first: its requests are let go at the swap.
  buffer.Publish({sol});
  // Two copies are still in the front and one is in the published list; the swap then drops the
  // two.
  EXPECT_EQ(sol->References(), held + 3);
  EXPECT_EQ(buffer.Swap().size(), 1u);
  EXPECT_EQ(sol->References(), held + 1);
  // A list published twice before a swap: the first is released at once.
  buffer.Publish({sol, sol, sol});
  buffer.Publish({});
  // The empty list pushes out the three waiting copies, leaving the one in front. It still counts
  // as published, so the next swap takes it and empties the front.
  EXPECT_EQ(sol->References(), held + 1);
  EXPECT_TRUE(buffer.Swap().empty());
  EXPECT_EQ(sol->References(), held);
}

TEST_F(RequestBufferTest, AWriterThreadPublishesWhileTheFrameSwaps) {
  SystemRequestDoubleBuffer buffer;
  const SystemRequestRef sol = Sol();
  const int32_t held = sol->References();
  std::thread writer([&] {
    // List lengths cycle through 0 to 4, so empty lists are handed over too.
    for (int i = 0; i < 2000; ++i) buffer.Publish(std::vector<SystemRequestRef>(static_cast<size_t>(i % 5), sol));
  });
  for (int i = 0; i < 2000; ++i) {
    // The list returned by Swap is read while the writer goes on publishing, so Publish must not
    // touch the front.
    for (const SystemRequestRef& request : buffer.Swap()) ASSERT_EQ(request, sol);
  }
  writer.join();
  // The writer's last list may still be waiting. This swap brings it to the front, and the empty
  // list then replaces it, so no copies remain to be counted.
  buffer.Swap();
  buffer.Publish({});
  buffer.Swap();
  EXPECT_EQ(sol->References(), held);
}

}  // namespace map_utility_test
