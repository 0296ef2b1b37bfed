// The Milky Way layers' requests (the snapped box, the slab clamp, the
// quarter-region rule and one job per box), the plane band, and the fence
// list's waits over a real job queue.
#include "game/galaxymap/milky_way_layers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"

namespace milky_way_layers_test {
namespace {

using namespace milky_way;

TEST(MilkyWayLayers, ARequestSnapsTheBoxAroundTheViewerInsideTheSlab) {
  struct Case {
    const char* what;
    oVector4 p;
    uint32_t level, thickness;
    uint32_t lower[3], upper[3];
    uint32_t step;
    float y;  // the requested height after the clamp
    uint8_t key[3];
  };
  const Case cases[] = {
      // Level 1: regions of 25000 by 20477; the x box would start below 0.
      {"x 3000 on level 1, 20000 LY above the plane",
       oVector4(3000, 60959, 50000, 0),
       1,
       kSetBThickness,
       {0, 39975, 37310},
       {15500, 41599, 62500},
       533,
       41599.0f,
       {0, 2, 2}},
      {"level 2 near the far edge",
       oVector4(99000, 40959, 6000, 0),
       2,
       kSetBThickness,
       {92568, 40166, 0},
       {100000, 41599, 12250},
       266,
       40959.0f,
       {7, 4, 0}},
      // Set A: the whole galaxy between 32959 and 48959 (then lowered to the
      // step).
      {"set A",
       oVector4(50000, 40000, 50000, 0),
       0,
       kSetAThickness,
       {0, 31980, 0},
       {100000, 48959, 100000},
       1066,
       40000.0f,
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerRecord record;
    ASSERT_EQ(PlanRequest(record, c.p, c.level, true, c.thickness, kDefaultStepBase), Request::kPosted);
    EXPECT_EQ(record.state.load(), kPending);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(record.lower[i], c.lower[i]) << "lower " << i;
      EXPECT_EQ(record.upper[i], c.upper[i]) << "upper " << i;
      EXPECT_EQ(record.running[i], c.lower[i]) << "the walk starts at the lower corner";
      EXPECT_EQ(record.requestKey[i], c.key[i]) << "key " << i;
    }
    EXPECT_EQ(record.step, c.step);
    EXPECT_EQ(record.stepY, c.step);
    EXPECT_EQ(record.requested.y(), c.y);
    EXPECT_EQ(record.level, c.level);
  }
}

TEST(MilkyWayLayers, AStepBaseBelowFourStillStepsOneLightYearOnTheFinestLevel) {
  // A large point budget makes the step base 1: shifted by level 2 it would
  // be 0, and the snap would divide by it.
  for (uint32_t base : {1u, 3u}) {
    SCOPED_TRACE(base);
    LayerRecord record;
    ASSERT_EQ(PlanRequest(record, oVector4(30000.5f, 40959, 30000, 0), 2, true, kSetBThickness, base),
              Request::kPosted);
    EXPECT_EQ(record.step, 1u);
    EXPECT_EQ(record.lower[0], 30000u - 6250u) << "half of the 12500 LY region";
  }
}

TEST(MilkyWayLayers, PendingRecordsUnmovedViewersAndTheSameBoxPostNoJob) {
  LayerRecord record;
  const oVector4 p(30000, 40959, 30000, 0);
  ASSERT_EQ(PlanRequest(record, p, 1, true, kSetBThickness, kDefaultStepBase), Request::kPosted);
  EXPECT_EQ(PlanRequest(record, p, 1, true, kSetBThickness, kDefaultStepBase), Request::kPending)
      << "set B drops a request while its job runs";
  EXPECT_EQ(PlanRequest(record, p, 1, true, kSetBThickness, kDefaultStepBase, true), Request::kSameBox)
      << "set A, after waiting for its jobs: the same box";
  // The job published the region: centre and half size.
  record.state.store(kIdle);
  record.centre = record.requested;
  record.halfSize = record.requestHalfSize;
  EXPECT_EQ(record.halfSize, 12500.0f);
  struct Step {
    const char* what;
    float dx;
    bool force;
    Request result;
  };
  const Step steps[] = {
      {"moved less than a quarter of the region", 6000, false, Request::kNotMoved},
      {"forced, but the same snapped box", 0, true, Request::kSameBox},
      {"moved more than a quarter", 6300, false, Request::kPosted},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(
        PlanRequest(record, oVector4(30000 + s.dx, 40959, 30000, 0), 1, s.force, kSetBThickness, kDefaultStepBase),
        s.result);
  }
}

TEST(MilkyWayLayers, APositionThatIsNotFiniteIsDroppedAndLaterRequestsStillMove) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const oVector4 bad[] = {oVector4(nan, 40959, 30000, 0), oVector4(30000, nan, 30000, 0),
                          oVector4(30000, 40959, -inf, 0)};
  LayerRecord record;
  for (const oVector4& p : bad) {
    EXPECT_EQ(PlanRequest(record, p, 1, true, kSetBThickness, kDefaultStepBase), Request::kOutsideSlab);
    EXPECT_EQ(record.state.load(), kIdle);
    EXPECT_TRUE(std::isfinite(record.requested.y()));
  }
  // The record's centre stayed finite, so an unforced request that moved
  // is posted.
  EXPECT_EQ(PlanRequest(record, oVector4(30000, 40959, 30000, 0), 1, false, kSetBThickness, kDefaultStepBase),
            Request::kPosted);
}

TEST(MilkyWayLayers, ThePlaneBandIsOneStepAboutTheMiddle) {
  struct Case {
    uint32_t y, step;
    bool inside;
  };
  for (const Case& c :
       {Case{40959, 1066, true}, Case{40426, 1066, true}, Case{40425, 1066, false}, Case{41491, 1066, true},
        Case{41492, 1066, false}, Case{40959, 0, false}, Case{0, 0xFFFFFFFFu, true}}) {
    SCOPED_TRACE(testing::Message() << c.y << " step " << c.step);
    EXPECT_EQ(InPlaneBand(c.y, c.step), c.inside);
  }
}

// A job that runs once its gate opens.
class GatedJob final : public JobDescriptor {
 public:
  GatedJob() : JobDescriptor("MilkyWayLayers test job", 0) {}
  void Run(void*) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // hang guard
    while (!open.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    done.fetch_add(1);
  }
  std::atomic<bool> open{false};
  std::atomic<int> done{0};
};

TEST(MilkyWayLayers, TheFenceListWaitsOldestFirstByAgeOrAll) {
  ASSERT_TRUE(JobSystem::Init(2));
  uint32_t workers = 0;
  JobSystem::Instance()->StartWorkers(&workers, 0, 1, nullptr);
  ASSERT_NE(workers, 0u);
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("SkyboxMapQueue test", 896, workers, 0);
  ASSERT_NE(queue, nullptr);
  {
    GatedJob job;
    LayerJobFences fences(queue);
    uint32_t posted[3];
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(queue->PostJob(&job, 0));
      posted[i] = queue->CloseBatch();
      fences.Add(100 + 10 * i, posted[i]);
    }
    EXPECT_EQ(fences.Count(), 3u);
    job.open.store(true);
    fences.WaitOldest();
    EXPECT_TRUE(queue->IsFenceComplete(posted[0]));
    EXPECT_EQ(fences.Count(), 2u);
    // At 125 with age 10: the job stamped 110 is old enough, 120 is not.
    fences.WaitOlderThan(125, 10);
    EXPECT_TRUE(queue->IsFenceComplete(posted[1]));
    EXPECT_EQ(fences.Count(), 1u);
    // Listed exactly the age ago is not more than it.
    fences.WaitOlderThan(130, 10);
    EXPECT_EQ(fences.Count(), 1u);
    fences.WaitAll();
    EXPECT_EQ(fences.Count(), 0u);
    EXPECT_EQ(job.done.load(), 3);
    fences.WaitOldest();  // nothing listed: returns at once
  }
  JobSystem::Shutdown();
}

}  // namespace
}  // namespace milky_way_layers_test
