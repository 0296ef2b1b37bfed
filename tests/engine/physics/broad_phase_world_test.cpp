/*
 * Three overlapping bodies are stepped through a real world to check how the grid and the pair
 * cache treat a position that is not a number. The same scene is advanced three times: healthy,
 * with one NaN coordinate, and healthy again, with pairs, grid handle and unplaceable count read
 * after the steps. The job system must be acquired before the world is initialised, and the two
 * are shut down in the reverse order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/physics/body.h"
#include "engine/physics/grid_broad_phase.h"
#include "engine/physics/hash_grid.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"

using namespace oPhysics;

namespace {

class SteppingWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(World::Initialise());
  }
  static void TearDownTestSuite() {
    World::Shutdown();
    JobSystem::Release();
  }
};

// A body whose transform turns non-finite (as game code's forces can make
// it) leaves the grid at the next step without stopping the step; the
// other pairs go on, and the body returns once it is finite again.
TEST_F(SteppingWorld, NonFiniteBodyStaysOutOfTheGridUntilFinite) {
  World::Params params;
  params.serial = true;
  World world(params);
  auto* box = new BoxShape(oVector4(1, 1, 1));
  BodyKind1 lost(oMatrix44::Identity());
  BodyKind2 sensor(oMatrix44::Identity());
  BodyKind1 other(oMatrix44::Identity());
  for (Body* b : {static_cast<Body*>(&lost), static_cast<Body*>(&sensor), static_cast<Body*>(&other)}) {
    b->SetShape(box, oMatrix44::Identity());
  }
  // Gives up the creating reference; the shape lives on through the bodies until they drop it at
  // the end of the test.
  box->Release();
  Body* all[] = {&lost, &sensor, &other};
  world.AddBodies(all, 3);
  world.Advance(1.0f / 60.0f, 1.0f / 60.0f, 4);
  auto* cache = static_cast<OverlapPairCache*>(world.GetPairCache());
  EXPECT_NE(cache->FindPair(&lost, &sensor), nullptr);
  EXPECT_NE(cache->FindPair(&other, &sensor), nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  lost.transform.translation = oVector4(nan, 0, 0, 1);
  // Called for its effect, as the result is discarded. Both direct writes to the transform are
  // followed by this call before the next step.
  lost.GetMotionState();
  world.Advance(1.0f / 60.0f, 1.0f / 60.0f, 4);
  EXPECT_EQ(lost.gridHandle, -1);
  EXPECT_EQ(cache->FindPair(&lost, &sensor), nullptr);
  EXPECT_NE(cache->FindPair(&other, &sensor), nullptr);
  auto* grid = static_cast<GridBroadPhase*>(world.GetBroadPhase())->Grid();
  EXPECT_EQ(grid->UnplaceableCount(), 1u);
  // Half a unit along x still overlaps the sensor's box near the origin, so the pair has to come
  // back.
  lost.transform.translation = oVector4(0.5f, 0, 0, 1);
  lost.GetMotionState();
  world.Advance(1.0f / 60.0f, 1.0f / 60.0f, 4);
  EXPECT_GE(lost.gridHandle, 0);
  EXPECT_NE(cache->FindPair(&lost, &sensor), nullptr);
  EXPECT_EQ(grid->UnplaceableCount(), 0u);
  // The bodies are locals declared after the world and so are destroyed before it. They have to
  // leave it while they are still alive.
  world.RemoveBodies(all, 3);
  for (Body* b : all) b->RemoveShape();
}

}  // namespace
