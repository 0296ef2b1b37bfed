// The Milky Way layer job: which grid points of a box become stars (set A's
// two volume thresholds, set B's plane band, star probability and parent
// test), where the stars lie, their seeded draws, the publish step, the
// job's run through its descriptor on a real queue, and the lists it makes
// over the stand-in galaxy's model, asked a point or a column at a time.
#include "game/galaxymap/milky_way_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "galaxy/data/galaxy_density_map.h"
#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/arena_image.h"
#include "tools/standin_galaxy/milky_way.h"

namespace milky_way_job_test {
namespace {

using milky_way::LayerJobParams;
using milky_way::LayerRecord;
using milky_way::LayerStar;

// Cells are 10 light years wide, so this row covers y 40960 to 40969.
constexpr uint32_t kPlaneCellRow = 4096;

// Density queries from fixed values; the plane row (y cell 4096) may have
// its own sector density. The cells asked are kept.
class FakeDensity final : public IGalaxySectors {
 public:
  float volume = 0.5f, second = 0.5f, probability = 1.0f;
  // 32768 stands for a density of 1.0. With both values equal, a point passes set B's parent test
  // unless a case lowers its own density.
  uint32_t sector = 32768, planeSector = 32768;
  float VolumeDensity(SystemAddress cell) const override {
    Note(cell);
    return volume;
  }
  float SecondVolumeValue(SystemAddress) const override { return second; }
  uint32_t SectorDensity(SystemAddress cell) const override {
    // Answered before the note is taken, so lookups of the plane cell do not show up among the
    // cells asked. A grid point that itself lies in this row gets the plane value too.
    if (cell.FullY() == kPlaneCellRow) return planeSector;
    Note(cell);
    return sector;
  }
  float StarProbability(SystemAddress) const override { return probability; }
  SectorCellCache* SectorCells() override { return nullptr; }
  // Hands out a copy made under the lock, so the caller can read it without holding the mutex.
  std::vector<SystemAddress> Asked() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return asked_;
  }

 private:
  // The queries are const and may come from a worker thread, hence the lock and the mutable
  // members.
  void Note(SystemAddress cell) const {
    std::lock_guard<std::mutex> guard(mutex_);
    asked_.push_back(cell);
  }
  mutable std::mutex mutex_;
  mutable std::vector<SystemAddress> asked_;
};

// Fills in a request by hand instead of through PlanRequest, so that a test can pick a tiny box.
// The upper corner is exclusive: 50000 to 50030 by 10 gives the three points 50000, 50010 and
// 50020 on that axis.
void MakePending(LayerRecord& record, const uint32_t (&lower)[3], const uint32_t (&upper)[3], uint32_t step,
                 uint32_t stepY, uint8_t level) {
  for (int i = 0; i < 3; ++i) {
    record.lower[i] = lower[i];
    record.upper[i] = upper[i];
    record.running[i] = lower[i];
  }
  record.step = step;
  record.stepY = stepY;
  record.level = level;
  // These request values reach halfSize, key and centre only when the job publishes its stars, so
  // a test can tell a published record from an untouched one.
  record.requestHalfSize = 6250.0f;
  record.requestKey[0] = 1;
  record.requestKey[1] = 2;
  record.requestKey[2] = 3;
  record.requested = oVector4(50015, 40915, 50015, 0);
  // RunLayerJob works only on a pending record, so without this state the request would be passed
  // over.
  record.state.store(milky_way::kPending);
}

// Leaves the settings at their defaults and sets neither queue nor lock. Tests that need them add
// them, and the density and record must outlive the job because only their addresses are kept.
LayerJobParams ParamsFor(LayerRecord& record, const IGalaxySectors& density, uint8_t mode) {
  LayerJobParams params;
  params.density = &density;
  params.record = &record;
  params.mode = mode;
  return params;
}

TEST(MilkyWayLayerJob, GaussianDrawsHaveTheirMeanAndSpread) {
  uint32_t state = 12345;
  double sum = 0.0, squares = 0.0;
  // With a spread of 2 the mean of 20000 draws has a standard error of about 0.014, so the
  // tolerance of 0.05 is some three and a half times that. The seed is fixed, so the outcome does
  // not vary between runs.
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double v = milky_way::GaussianRandom(state, 10.0f, 2.0f);
    sum += v;
    squares += v * v;
  }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 10.0, 0.05);
  EXPECT_NEAR(std::sqrt(squares / n - mean * mean), 2.0, 0.05);
  // A spread of 0 gives the mean, and each call takes at least two draws.
  uint32_t a = 7, once = 7;
  // Exact equality holds because a spread of 0 leaves nothing to add to the mean.
  EXPECT_EQ(milky_way::GaussianRandom(a, 3.5f, 0.0f), 3.5f);
  // Advances a second state by a single draw from the same seed; if the Gaussian took only one,
  // the two states would now match.
  MinstdNext(once);
  EXPECT_NE(a, once) << "one draw is never enough";
}

TEST(MilkyWayLayerJob, SetAMakesOneStarPerGridPointAboveBothThresholds) {
  struct Case {
    const char* what;
    float volume, second;
    size_t stars;
  };
  // Both comparisons are strict and both must pass: a value of exactly 0.001 gives no star, 0.0011
  // does. The box has 3 x 3 x 3 = 27 grid points.
  const Case cases[] = {
      {"both above", 0.5f, 0.5f, 27},
      {"volume density at 0.001", 0.001f, 0.5f, 0},
      {"second value at 0.001", 0.5f, 0.001f, 0},
      {"both just above", 0.0011f, 0.0011f, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDensity density;
    density.volume = c.volume;
    density.second = c.second;
    LayerRecord record;
    MakePending(record, {50000, 40900, 50000}, {50030, 40930, 50030}, 10, 10, 0);
    milky_way::RunLayerJob(ParamsFor(record, density, milky_way::kSetA));
    ASSERT_EQ(record.stars.size(), c.stars);
    // A box without stars is published as well, with its centre, half size and key, so the state
    // moves on even when the list is empty.
    EXPECT_EQ(record.state.load(), milky_way::kNewData);
    EXPECT_EQ(record.centre.x(), 50015.0f);
    EXPECT_EQ(record.halfSize, 6250.0f);
    EXPECT_EQ(record.key[0], 1);
    EXPECT_EQ(record.key[2], 3);
    for (const LayerStar& s : record.stars) {
      EXPECT_EQ(s.brightness, c.volume);
      // Each level has three colours of its own, starting at three times the level, so level 0
      // draws from 0 to 2.
      EXPECT_LT(s.colourIndex, 3u);
      EXPECT_GE(s.size, 0.75f);
      EXPECT_LT(s.size, 1.5f);
      EXPECT_GE(s.angle, 0.0f);
      EXPECT_LE(s.angle, 6.2831855f);
      // Scattered about a cell centre (x5 + 10k) with spread 5 LY.
      EXPECT_GT(s.x, 50000.0f - 30.0f);
      // The outermost cell centres are 50005 and 50025, so the limits 49970 and 50060 lie 35 light
      // years out, seven times the spread.
      EXPECT_LT(s.x, 50030.0f + 30.0f);
      EXPECT_GT(s.y, 40900.0f - 30.0f);
      EXPECT_LT(s.y, 40930.0f + 30.0f);
    }
  }
}

TEST(MilkyWayLayerJob, TheSameBoxGivesTheSameStarsAndTheLevelPicksColoursAndCells) {
  FakeDensity density;
  LayerRecord a, b;
  // Two equal boxes of 2 x 2 x 2 points. The start 1003 is deliberately not a multiple of 4, so
  // that the clearing of the low bits at level 2 shows in the cells asked.
  MakePending(a, {1003, 40900, 2003}, {1043, 40940, 2043}, 20, 20, 2);
  MakePending(b, {1003, 40900, 2003}, {1043, 40940, 2043}, 20, 20, 2);
  milky_way::RunLayerJob(ParamsFor(a, density, milky_way::kSetA));
  milky_way::RunLayerJob(ParamsFor(b, density, milky_way::kSetA));
  ASSERT_EQ(a.stars.size(), 8u);
  ASSERT_EQ(a.stars.size(), b.stars.size());
  for (size_t i = 0; i < a.stars.size(); ++i) {
    EXPECT_EQ(a.stars[i].x, b.stars[i].x);
    EXPECT_EQ(a.stars[i].angle, b.stars[i].angle);
    EXPECT_GE(a.stars[i].colourIndex, 6u) << "level 2 colours are 6 to 8";
    EXPECT_LT(a.stars[i].colourIndex, 9u);
  }
  EXPECT_NE(a.stars[0].x - 1005.0f, a.stars[1].x - 1005.0f) << "each cell has its own seed";
  // Level 2 clears the low two bits: 1003 is asked as 1000 (cell 100), the
  // last row as 1023 -> 1020 (cell 102).
  const std::vector<SystemAddress> asked = density.Asked();
  ASSERT_FALSE(asked.empty());
  // The z axis is treated the same way: 2003 is asked as 2000, which is cell 200.
  EXPECT_EQ(asked.front().FullX(), 100u);
  EXPECT_EQ(asked.front().FullZ(), 200u);
  EXPECT_EQ(asked.back().FullX(), 102u);
  // The walk itself keeps the unaligned positions and stops at the last point below the upper
  // corner, 1003 + 20 = 1023; only the cell lookup uses the rounded value.
  EXPECT_EQ(a.running[0], 1023u);
  EXPECT_EQ(a.running[2], 2023u);
}

TEST(MilkyWayLayerJob, SetBTakesPlaneBandPointsByProbabilityAndParentTest) {
  struct Case {
    const char* what;
    uint32_t own, plane;
    uint8_t parentTest;
    float probability;
    bool star;
  };
  // Five per cent of 32768 is 1638.4, so 1600 fails and 1639 passes. With the parent test off even
  // a density of 0 makes stars, while a probability of 0 prevents them whatever the density.
  const Case cases[] = {
      {"own density below 5 per cent of the plane cell's", 1600, 32768, 1, 1.0f, false},
      {"own density at 5 per cent", 1639, 32768, 1, 1.0f, true},
      {"parent test off", 0, 32768, 0, 1.0f, true},
      {"probability 0", 32768, 32768, 1, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDensity density;
    density.sector = c.own;
    density.planeSector = c.plane;
    density.probability = c.probability;
    LayerRecord record;
    // One row at y 40500 (in the band 40426..41492 of step 1066), 2 x 2 points.
    MakePending(record, {50000, 40500, 50000}, {50020, 40501, 50020}, 10, 1066, 0);
    LayerJobParams params = ParamsFor(record, density, milky_way::kSetB);
    params.settings.probability = 10.0f;  // b x 10 >= 1: every draw passes when b = 1
    params.settings.parentTest = c.parentTest;
    milky_way::RunLayerJob(params);
    // Two points along x, two along z and a single row in y give four, because the upper y corner
    // is just one above the lower.
    ASSERT_EQ(record.stars.size(), c.star ? 4u : 0u);
    for (const LayerStar& s : record.stars) {
      EXPECT_EQ(s.brightness, 0.5f);
      // Set A uses colours 0 to 8 for its three levels, so set B's level 0 starts at 9.
      EXPECT_GE(s.colourIndex, 9u);
      EXPECT_LT(s.colourIndex, 12u);
    }
  }
  // With the component's factor 0.1 about a tenth of the points show a star.
  FakeDensity density;
  LayerRecord record;
  // 100 x 100 points in one row at a chance of 0.1 give about 1000 stars with a standard deviation
  // of 30, so the limits of 700 and 1300 are ten deviations away.
  MakePending(record, {50000, 40500, 50000}, {51000, 40501, 51000}, 10, 1066, 0);
  milky_way::RunLayerJob(ParamsFor(record, density, milky_way::kSetB));
  EXPECT_GT(record.stars.size(), 700u);
  EXPECT_LT(record.stars.size(), 1300u);
}

// The band is one step wide and centred on y 40959, so a grid whose rows are a step apart has a
// single row in it, however tall the box is.
TEST(MilkyWayLayerJob, SetBSkipsPointsOutsideThePlaneBand) {
  FakeDensity density;
  LayerRecord record;
  // Step 10: the band is 40954 <= y < 40964, so of the rows 40900..40990
  // only 40960 counts.
  MakePending(record, {50000, 40900, 50000}, {50030, 41000, 50030}, 10, 10, 0);
  LayerJobParams params = ParamsFor(record, density, milky_way::kSetB);
  params.settings.probability = 10.0f;
  milky_way::RunLayerJob(params);
  // Three points along x times three along z, all from the row at 40960.
  ASSERT_EQ(record.stars.size(), 9u);
  for (const LayerStar& s : record.stars) {
    // 40965 is the centre of the cell that holds y 40960; stars scatter about the centre, not
    // about the grid point.
    EXPECT_GT(s.y, 40965.0f - 30.0f);
    EXPECT_LT(s.y, 40965.0f + 30.0f);
  }
}

TEST(MilkyWayLayerJob, IdleRecordsAreLeftAloneAndAZeroStepStillEnds) {
  FakeDensity density;
  LayerRecord idle;
  MakePending(idle, {0, 40900, 0}, {30, 40930, 30}, 10, 10, 0);
  // MakePending has just marked the record pending, so the state is put back to make a record with
  // a request filled in but none outstanding.
  idle.state.store(milky_way::kIdle);
  idle.stars.push_back(LayerStar{});
  milky_way::RunLayerJob(ParamsFor(idle, density, milky_way::kSetA));
  EXPECT_EQ(idle.state.load(), milky_way::kIdle);
  EXPECT_EQ(idle.stars.size(), 1u);
  // The request asked for 6250, so a half size still at 0 shows that nothing was published.
  EXPECT_EQ(idle.halfSize, 0.0f);

  LayerRecord zero;
  // A box three light years wide walked by 1 gives 3 x 3 x 3 points. Taken literally, a step of 0
  // would never reach the upper corner.
  MakePending(zero, {0, 40900, 0}, {3, 40903, 3}, 0, 0, 0);
  milky_way::RunLayerJob(ParamsFor(zero, density, milky_way::kSetA));
  EXPECT_EQ(zero.state.load(), milky_way::kNewData);
  EXPECT_EQ(zero.stars.size(), 27u) << "a step of 0 walks by 1 light year";
}

TEST(MilkyWayLayerJob, APlannedRequestRunsAsMilkyWayLayerJobOnAQueue) {
  EXPECT_STREQ(milky_way::LayerJobDescriptor().Name(), "MilkyWayLayerJob");
  ASSERT_TRUE(JobSystem::Init(2));
  uint32_t workers = 0;
  JobSystem::Instance()->StartWorkers(&workers, 0, 1, nullptr);
  // Without a worker the posted job would have no thread to run on and the wait below could hang,
  // so the test stops here.
  ASSERT_NE(workers, 0u);
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("SkyboxMapQueue job test", 896, workers, 0);
  ASSERT_NE(queue, nullptr);
  {
    // The job works on these locals through pointers. The inner scope ends their lives, and that
    // of the fences, before the job system is shut down.
    FakeDensity density;
    oCriticalSection lock;
    LayerRecord record;
    record.lock = &lock;
    // Fills the record's box and marks it pending; any other answer would leave the job without a
    // request to serve.
    ASSERT_EQ(milky_way::PlanRequest(record, oVector4(50000, 40959, 50000, 0), 2, true, milky_way::kSetBThickness,
                                     milky_way::kDefaultStepBase),
              milky_way::Request::kPosted);
    milky_way::LayerJobFences fences(queue);
    LayerJobParams params = ParamsFor(record, density, milky_way::kSetB);
    params.queue = queue;
    params.lock = &lock;
    ASSERT_TRUE(milky_way::PostLayerJob(*queue, params, fences, 100));
    EXPECT_EQ(fences.Count(), 1u);
    // The worker writes the record, so nothing in it may be read before the fence has passed.
    fences.WaitAll();
    EXPECT_EQ(record.state.load(), milky_way::kNewData);
    EXPECT_FALSE(record.stars.empty());
    // The half size for level 2, half of level 1's 12500. The centre is the position the request
    // was planned at.
    EXPECT_EQ(record.halfSize, 6250.0f);
    EXPECT_EQ(record.centre.x(), 50000.0f);
  }
  JobSystem::Shutdown();
}

// The galaxy service's density queries over the stand-in model, asked a
// cell at a time (the interface's own column query over them).
class PointModelDensity : public IGalaxySectors {
 public:
  // Keeps only the pointer, so the map must outlive this object; the suite holds it until all its
  // tests are done.
  explicit PointModelDensity(const GalaxyDensityMap* map) : map_(map) {}
  virtual ~PointModelDensity() = default;
  float VolumeDensity(SystemAddress cell) const override {
    // The model's values are fixed point with 32768 as 1.0, so 16384 becomes 0.5.
    return static_cast<float>(map_->PopulationMapValue(cell)) / 32768.0f;
  }
  float SecondVolumeValue(SystemAddress cell) const override {
    return static_cast<float>(map_->VerticalFraction(cell)) / 32768.0f;
  }
  uint32_t SectorDensity(SystemAddress cell) const override { return map_->VerticalFraction(cell); }
  float StarProbability(SystemAddress cell) const override {
    // Capped because a plane density above 32768 would otherwise give a probability greater than
    // 1.
    return std::min(1.0f, static_cast<float>(map_->PlaneDensity(cell)) / 32768.0f);
  }
  SectorCellCache* SectorCells() override { return nullptr; }

 protected:
  const GalaxyDensityMap* map_;
};

// The same with the column query as the galaxy service answers it, from the
// model's column values.
class ColumnModelDensity final : public PointModelDensity {
 public:
  using PointModelDensity::PointModelDensity;
  // Must agree with the single-cell queries to the bit, so it divides the same integers by the
  // same 32768. The lists from both are held to one digest.
  void ColumnVolumeValues(const SystemAddress* cells, size_t n, float* volume, float* second) const override {
    // The stack buffers hold 64 cells, so a longer column is asked in blocks: 150 cells go as 64,
    // 64 and 22. No cells means no query.
    uint32_t population[64], vertical[64];
    for (size_t at = 0; at < n; at += 64) {
      const size_t count = n - at < 64 ? n - at : 64;
      map_->ColumnValues(cells + at, count, population, vertical);
      for (size_t k = 0; k < count; ++k) {
        volume[at + k] = static_cast<float>(population[k]) / 32768.0f;
        second[at + k] = static_cast<float>(vertical[k]) / 32768.0f;
      }
    }
  }
};

// FNV-1a over the list's bytes, so a list is pinned to the bit.
uint64_t DigestOf(const std::vector<LayerStar>& stars) {
  // This start value is 0xcbf29ce484222325, so an empty list digests to just that, as the cases
  // far outside the galaxy expect.
  uint64_t hash = 14695981039346656037ull;
  for (const LayerStar& star : stars) {
    // Takes in each byte of the record, so a change of field order or type alters the digests even
    // when the stars are the same. The order of the list counts too.
    unsigned char bytes[sizeof(LayerStar)];
    std::memcpy(bytes, &star, sizeof(star));
    for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
  }
  return hash;
}

// The job over the stand-in galaxy's density model, built once for the suite.
class MilkyWayLayerJobOverTheModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The arena must run before the image can be placed in it. If this or a later step fails, map_
    // stays null and SetUp fails each test instead of letting it use the map.
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    standin::MilkyWayParameters parameters;
    std::string error;
    ASSERT_TRUE(standin::ReadMilkyWayParameters(STANDIN_GALAXY_SOURCE "/milky_way.tsv", &parameters, &error)) << error;
    BlockBuilder block;
    ASSERT_EQ(standin::WriteMilkyWay(parameters, &block), 0u);
    image_ = new ArenaImage;
    ASSERT_TRUE(image_->Place(block));
    oStringA bindError;
    map_ = GalaxyDensityMap::Bind(image_->Data(), image_->Size(), &bindError);
    ASSERT_NE(map_, nullptr) << bindError.Text();
  }
  static void TearDownTestSuite() {
    // The map is bound over the image's bytes and not deleted by itself, so both pointers are
    // cleared together, and the arena stops only once the image is gone.
    delete image_;
    image_ = nullptr;
    map_ = nullptr;
    ResourceArena::Stop();
  }
  void SetUp() override { ASSERT_NE(map_, nullptr); }

  // The list the job makes for a request planned at p.
  static std::vector<LayerStar> Run(const IGalaxySectors& density, uint8_t mode, uint32_t level, const oVector4& p,
                                    uint32_t stepBase) {
    // Plans and runs one request on the calling thread, with no queue, so the list is ready on
    // return. Lock and record are local, so the stars are returned as a copy.
    oCriticalSection lock;
    LayerRecord record;
    record.lock = &lock;
    record.level = static_cast<uint8_t>(level);
    const bool setA = mode == milky_way::kSetA;
    // The mode decides both the thickness of the box and the set flag; the two must match the mode
    // given to the job, or the box planned would not suit the walk.
    const milky_way::Request planned = milky_way::PlanRequest(
        record, p, level, true, setA ? milky_way::kSetAThickness : milky_way::kSetBThickness, stepBase, setA);
    EXPECT_EQ(planned, milky_way::Request::kPosted);
    LayerJobParams params = ParamsFor(record, density, mode);
    params.lock = &lock;
    milky_way::RunLayerJob(params);
    EXPECT_EQ(record.state.load(), milky_way::kNewData);
    return record.stars;
  }

  static ArenaImage* image_;
  static const GalaxyDensityMap* map_;
};
ArenaImage* MilkyWayLayerJobOverTheModel::image_ = nullptr;
const GalaxyDensityMap* MilkyWayLayerJobOverTheModel::map_ = nullptr;

// Every list is pinned to what the walk made asking each grid point's cell
// one query at a time, and the galaxy's own column query must give it too.
TEST_F(MilkyWayLayerJobOverTheModel, TheListsAreThoseOfTheQueriesAskedPointByPoint) {
  struct Case {
    const char* what;
    uint8_t mode;
    uint32_t level;
    oVector4 focus;
    uint32_t stepBase;
    size_t stars;
    uint64_t digest;
  };
  const oVector4 sol(49985.0f, 40991.0f, 24105.0f, 0.0f);
  const oVector4 core(50000.0f, 40959.0f, 50000.0f, 0.0f);
  const oVector4 outside(150000.0f, 40959.0f, 150000.0f, 0.0f);
  // Counts and digests hold for exactly this model, focus and step base; changing the parameter
  // file, the seeding or the walk's order moves them. The foci include the corner, the far edge
  // and places outside the galaxy, where clamped or empty boxes could go wrong.
  const Case cases[] = {
      {"set A for 10,000 points", milky_way::kSetA, 0, sol, 1259, 13010, 0xc79ef26383c569bfull},
      {"set A, a coarse odd step", milky_way::kSetA, 0, core, 2003, 5000, 0xace6a0d32be2fda2ull},
      {"set A's level 1 about the core", milky_way::kSetA, 1, core, 1066, 17705, 0x1f87ddb1941b7fd8ull},
      {"set A's level 2 at the corner (x0 = z0 = 0)", milky_way::kSetA, 2, oVector4(3000, 33000, 3000, 0), 1066, 15925,
       0x525b7de19790df0full},
      {"set A's level 2 at the far edge", milky_way::kSetA, 2, oVector4(99990, 48000, 61000, 0), 1066, 14976,
       0x18c14ba33429ea1dull},
      {"set A's level 2, a fine step (rows asked in blocks)", milky_way::kSetA, 2, sol, 600, 169477,
       0x97ecfb2e19c9c096ull},
      {"set A's level 2 far outside the galaxy", milky_way::kSetA, 2, outside, 1066, 0, 0xcbf29ce484222325ull},
      {"set B's level 0", milky_way::kSetB, 0, sol, 1066, 5, 0xe9c11fabe8eb1809ull},
      {"set B's level 1 about the core", milky_way::kSetB, 1, core, 1066, 10, 0xe6f659ed30cbbde3ull},
      {"set B's level 2 in the plane band", milky_way::kSetB, 2, oVector4(50000, 40959, 30000, 0), 1066, 3,
       0x3696e84641a54ef9ull},
      {"set B's level 2 far above the plane", milky_way::kSetB, 2, oVector4(49985, 60991, 24105, 0), 1066, 4,
       0xd35574caca107899ull},
      {"set B's level 1 far outside the galaxy", milky_way::kSetB, 1, outside, 1066, 0, 0xcbf29ce484222325ull},
  };
  const PointModelDensity pointByPoint(map_);
  const ColumnModelDensity byColumns(map_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This model inherits the interface's column query, which asks cell by cell, while the second
    // run uses the block query. Checking both against the pinned values, and not only against each
    // other, also catches a change that affects the two alike.
    const std::vector<LayerStar> stars = Run(pointByPoint, c.mode, c.level, c.focus, c.stepBase);
    EXPECT_EQ(stars.size(), c.stars);
    EXPECT_EQ(DigestOf(stars), c.digest);
    const std::vector<LayerStar> columnStars = Run(byColumns, c.mode, c.level, c.focus, c.stepBase);
    EXPECT_EQ(columnStars.size(), c.stars);
    EXPECT_EQ(DigestOf(columnStars), c.digest);
  }
}

}  // namespace
}  // namespace milky_way_job_test
