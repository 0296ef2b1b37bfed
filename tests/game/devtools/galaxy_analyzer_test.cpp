// The galaxy analyzer over the stand-in galaxy: the slicing order, a walk
// whose report equals the galaxy dump's for the same columns, stopping
// mid-walk, the parameters it mends or refuses, and the mass image's
// pixels.
#include "game/devtools/galaxy_analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/graphics/render_pass_services.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/galaxydump/galaxy_dump.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

TEST(GalaxySliceCursor, RegionsAreSlicedInRowsOfXAndColumnsOfZ) {
  using Slice = GalaxySliceCursor::Slice;
  struct Case {
    const char* name;
    std::vector<AnalyzerRegion> regions;
    std::vector<Slice> slices;
  } cases[] = {
      {"no regions: the one column at 0, 0", {}, {{0, 0, 0, 0}}},
      {"2 x 2", {{5, 7, 10, 12}}, {{5, 10, 0, 0}, {5, 11, 0, 1}, {6, 10, 1, 0}, {6, 11, 1, 1}}},
      {"x0 = x1 still issues one slice", {{5, 5, 10, 12}, {8, 9, 3, 4}}, {{5, 10, 0, 0}, {8, 3, 0, 1}}},
      {"z0 = z1 likewise", {{5, 7, 10, 10}}, {{5, 10, 0, 0}, {6, 10, 1, 0}}},
      {"the counters run on over regions", {{0, 1, 0, 1}, {3, 4, 0, 2}}, {{0, 0, 0, 0}, {3, 0, 1, 0}, {3, 1, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GalaxySliceCursor cursor(c.regions);
    std::vector<Slice> issued;
    while (!cursor.AllIssued() && issued.size() < 100) issued.push_back(cursor.Issue());
    ASSERT_EQ(issued.size(), c.slices.size());
    for (size_t i = 0; i < issued.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(issued[i].x, c.slices[i].x);
      EXPECT_EQ(issued[i].z, c.slices[i].z);
      EXPECT_EQ(issued[i].row, c.slices[i].row);
      EXPECT_EQ(issued[i].column, c.slices[i].column);
    }
  }
}

TEST(GalaxyAnalyzerImage, EachSliceColoursOnePixelByItsShareOfTheMass) {
  using Result = GalaxyAnalyzer::SliceResult;
  struct Case {
    const char* name;
    std::vector<Result> results;
    uint64_t total;
    uint32_t skipped;
    std::vector<uint32_t> pixels;  // 2 x 2, row-major (y = column)
  } cases[] = {
      {"shares", {{0, 0, 1}, {1, 0, 3}, {0, 1, 0}}, 4, 0, {0xFF3F3F3Fu, 0xFFBFBFBFu, 0xFF000000u, 0x1u}},
      {"no mass: black, not NaN", {{0, 0, 0}, {1, 1, 0}}, 0, 0, {0xFF000000u, 0x1u, 0x1u, 0xFF000000u}},
      {"outside the image: skipped and counted",
       {{2, 0, 5}, {0, 9, 5}, {1, 1, 10}},
       20,
       2,
       {0x1u, 0x1u, 0x1u, 0xFF7F7F7Fu}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t pixels[4] = {1, 1, 1, 1};
    EXPECT_EQ(GalaxyAnalyzer::FillMassPixels(c.results, c.total, 2, pixels), c.skipped);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixels[i], c.pixels[i]) << i;
  }
}

// The render pipeline's holder list, told by the test.
class RecordingPipeline final : public IRenderPipelineService {
 public:
  bool RegisterRenderPass(const char*, IPipelinePassRenderer*) override { return true; }
  void UnregisterRenderPass(const char*, IPipelinePassRenderer*) override {}
  void AddDeviceObjectHolder(IDeviceObjectHolder* holder) override {
    if (std::find(holders.begin(), holders.end(), holder) == holders.end()) holders.push_back(holder);
  }
  void RemoveDeviceObjectHolder(IDeviceObjectHolder* holder) override {
    holders.erase(std::remove(holders.begin(), holders.end(), holder), holders.end());
  }
  // The teardown: each holder told once, then forgotten.
  void TellHolders() {
    const std::vector<IDeviceObjectHolder*> told = std::move(holders);
    holders.clear();
    for (IDeviceObjectHolder* holder : told) holder->ReleaseDeviceObjects();
  }
  std::vector<IDeviceObjectHolder*> holders;
};

// An owner offering the galaxy's system access (and a render pipeline
// when given one).
class AccessOwner final : public IActivityOwner {
 public:
  explicit AccessOwner(SystemAccess* access, IRenderPipelineService* pipeline = nullptr)
      : access_(access), pipeline_(pipeline) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<SystemAccess>()) return access_;
    if (id == InterfaceIdFor<IRenderPipelineService>()) return pipeline_;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;

 private:
  SystemAccess* access_;
  IRenderPipelineService* pipeline_;
};

class GalaxyAnalyzerTest : public o3d_test::DeviceTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(512), ResourceArena::StartResult::kStarted);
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
    DeviceTest::SetUp();
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    sources.overrides = &world_->overrides;
    cells_ = std::make_unique<SectorCellCache>(64);
    cells_->Bind(sources);
    names_ = std::make_unique<SystemNames>(world_->regions ? &world_->regionIndex : nullptr, world_->stars);
    requests_ = std::make_unique<SystemRequestCache>(*cells_, names_.get(), nullptr);
    access_ = std::make_unique<SystemAccess>(*requests_, world_->stars, nullptr, std::vector<int32_t>{},
                                             std::vector<int32_t>{});
    access_->SetReady(true);
    owner_ = std::make_unique<AccessOwner>(access_.get());
  }
  void TearDown() override {
    owner_.reset();
    access_.reset();
    requests_.reset();
    names_.reset();
    cells_.reset();
    DeviceTest::TearDown();
  }
  // The record {key, jobs per frame, grid side, regions, count} with the
  // region table after it, all in the arena.
  const uint32_t* Record(uint32_t jobsPerFrame, uint32_t side, const std::vector<AnalyzerRegion>& regions,
                         uint32_t* words, uint32_t count = ~0u) {
    *words = 5 + 4 * static_cast<uint32_t>(regions.size());
    auto* block = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(*words * 4));
    block[0] = GalaxyAnalyzer::kClassKey;
    block[1] = jobsPerFrame;
    block[2] = side;
    block[3] = regions.empty() ? 0 : ResourceArena::Get()->OffsetOf(&block[5]);
    block[4] = count != ~0u ? count : static_cast<uint32_t>(regions.size());
    for (size_t i = 0; i < regions.size(); ++i) std::memcpy(&block[5 + 4 * i], &regions[i], 16);
    return block;
  }
  // Updates until the walk is done (the count only guards against a hang).
  static void RunToTheEnd(GalaxyAnalyzer& analyzer) {
    for (int frame = 0; frame < 1000000 && !analyzer.AllFinished(); ++frame) analyzer.Update(0.016f);
    analyzer.Update(0.016f);
  }

  static inline standin::StandInWorld* world_ = nullptr;
  std::unique_ptr<SectorCellCache> cells_;
  std::unique_ptr<SystemNames> names_;
  std::unique_ptr<SystemRequestCache> requests_;
  std::unique_ptr<SystemAccess> access_;
  std::unique_ptr<AccessOwner> owner_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A 2 x 3 block of columns near Sol in two regions: every slice walked once,
// the report written once and equal to the galaxy dump's for the same
// columns, one result per slice whose masses add up to the total.
TEST_F(GalaxyAnalyzerTest, AWalkWritesTheDumpsReportOnceAndOneResultPerSlice) {
  test_support::TempFolder folder("galaxy_analyzer_test_");
  ASSERT_TRUE(folder.Made());
  uint32_t words = 0;
  const uint32_t* block = Record(2, 16, {{4997, 4998, 2409, 2412}, {4998, 4999, 2409, 2412}}, &words);
  GalaxyAnalyzer analyzer(owner_.get(), block, words);
  analyzer.SetReportFolder(folder.Path().c_str());
  ReadinessReporter reporter(true);
  ASSERT_TRUE(analyzer.IsReadyToStart(reporter)) << reporter.Text().Text();
  analyzer.Start();
  RunToTheEnd(analyzer);
  ASSERT_TRUE(analyzer.AllFinished());
  EXPECT_TRUE(analyzer.ReportWritten());
  EXPECT_EQ(analyzer.JobsCreated(), 6u);
  EXPECT_EQ(analyzer.JobsFinished(), 6u);
  EXPECT_EQ(analyzer.InFlight(), 0u);
  // Every slice let go of the requests it kept, over as many runs as that took.
  EXPECT_EQ(requests_->Count(), 0u);

  GalaxyDump dump(*cells_, *world_->stars, world_->regions ? &world_->regionIndex : nullptr, 0);
  GalaxyStatistics expected;
  EXPECT_EQ(dump.Report(4997, 4999, 2409, 2412, 1, &expected), 6u);
  const std::string path = folder.Path() + "/GeneratorReport.txt";
  EXPECT_EQ(ReadFile(path), expected.ReportText());
  EXPECT_GT(expected.Sum(GalaxyStatistics::kStars), 0u);

  std::set<std::pair<uint32_t, uint32_t>> pixels;
  uint64_t mass = 0;
  for (const auto& r : analyzer.Results()) {
    pixels.emplace(r.row, r.column);
    mass += r.mass;
  }
  EXPECT_EQ(pixels.size(), 6u);  // rows 0 and 1, columns 0 to 2
  EXPECT_EQ(mass, analyzer.TotalMass());
  EXPECT_GT(mass, 0u);

  // The image: each slice's pixel holds its share of the mass.
  const std::vector<GalaxyAnalyzer::SliceResult> results = analyzer.Results();
  std::vector<uint32_t> expectedPixels(16 * 16, 0xFF000000u);
  EXPECT_EQ(GalaxyAnalyzer::FillMassPixels(results, analyzer.TotalMass(), 16, expectedPixels.data()), 0u);
  ASSERT_TRUE(MakeDevice());
  ASSERT_TRUE(analyzer.MakeMassImage(device));
  EXPECT_TRUE(analyzer.Results().empty());
  // The written bytes, read from the recording device's resource.
  const o3dTextureGpu* gpu = analyzer.MassImage()->Gpu();
  ASSERT_TRUE(gpu != nullptr && gpu->resource != nullptr);
  const sd3d::SubresourceLayout& layout = gpu->resource->Layout(0);
  const uint8_t* bytes = gpu->resource->SubresourceBytes(0);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, bytes + y * layout.rowPitch + x * 4, 4);
      EXPECT_EQ(pixel, expectedPixels[y * 16 + x]) << x << ", " << y;
    }
  }

  // Cycling the report mode changes the lines only; the report stays as
  // written.
  std::remove(path.c_str());
  analyzer.Update(0.016f);
  EXPECT_FALSE(std::ifstream(path).good());
  analyzer.Stop();
  EXPECT_TRUE(analyzer.BuildMassImage(0.016f));  // the image pass leaves by itself
  EXPECT_TRUE(analyzer.ImageReleased());
}

// With job threads the update posts a batch and picks the jobs up again
// only in a later frame once the batch is done: every slice is still
// walked once and the report is the dump's.
TEST_F(GalaxyAnalyzerTest, OnJobThreadsEverySliceIsWalkedOnceAndTheReportIsTheDumps) {
  JobSystem::Init(2);
  const int32_t bits[1] = {1};
  const uint32_t workers = JobSystem::Instance()->StartWorkers(nullptr, 524288, 1, bits);
  ASSERT_NE(workers, 0u);
  gWorkerThreadsMask.store(workers, std::memory_order_release);
  test_support::TempFolder folder("galaxy_analyzer_test_");
  ASSERT_TRUE(folder.Made());
  uint32_t words = 0;
  const uint32_t* block = Record(3, 16, {{4996, 4999, 2408, 2411}}, &words);
  {
    GalaxyAnalyzer analyzer(owner_.get(), block, words);
    analyzer.SetReportFolder(folder.Path().c_str());
    analyzer.Start();
    RunToTheEnd(analyzer);
    ASSERT_TRUE(analyzer.AllFinished());
    EXPECT_EQ(analyzer.JobsCreated(), 9u);
    EXPECT_EQ(analyzer.JobsFinished(), 9u);
    EXPECT_EQ(analyzer.Results().size(), 9u);
    EXPECT_EQ(requests_->Count(), 0u);
    GalaxyDump dump(*cells_, *world_->stars, world_->regions ? &world_->regionIndex : nullptr, 0);
    GalaxyStatistics expected;
    dump.Report(4996, 4999, 2408, 2411, 1, &expected);
    EXPECT_EQ(ReadFile(folder.Path() + "/GeneratorReport.txt"), expected.ReportText());
    analyzer.Stop();
  }
  JobSystem::Instance()->StopThreads(workers);
  gWorkerThreadsMask.store(0, std::memory_order_release);
  JobSystem::Shutdown();
}

// At shutdown the pipeline may tear down before the activity goes: the
// image is let go when the pipeline tells its holders, and the analyzer
// then releases nothing more; one destroyed first leaves the holders.
TEST_F(GalaxyAnalyzerTest, TheMassImageGoesWithThePipelinesTeardown) {
  const IScreenDrawer* drawer = nullptr;
  RecordingPipeline pipeline;
  AccessOwner owner(access_.get(), &pipeline);
  uint32_t words = 0;
  const uint32_t* block = Record(2, 4, {{4997, 4998, 2409, 2410}}, &words);
  ASSERT_TRUE(MakeDevice());
  {
    GalaxyAnalyzer analyzer(&owner, block, words);
    test_support::TempFolder folder("galaxy_analyzer_test_");
    ASSERT_TRUE(folder.Made());
    analyzer.SetReportFolder(folder.Path().c_str());
    EXPECT_FALSE(screen_draw::Contains(&analyzer));
    analyzer.Start();
    // The client draws the image from the start until the stop.
    EXPECT_TRUE(screen_draw::Contains(&analyzer));
    RunToTheEnd(analyzer);
    ASSERT_TRUE(analyzer.MakeMassImage(device));
    o3dTexture* image = analyzer.MassImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pipeline.holders, (std::vector<IDeviceObjectHolder*>{&analyzer}));
    image->AddRef();  // the test's own reference
    EXPECT_EQ(image->RefCount(), 2);
    pipeline.TellHolders();
    EXPECT_EQ(analyzer.MassImage(), nullptr);
    EXPECT_EQ(image->RefCount(), 1);
    analyzer.Stop();
    EXPECT_FALSE(screen_draw::Contains(&analyzer));
    analyzer.BuildMassImage(0.016f);
    EXPECT_EQ(image->RefCount(), 1);
    image->Release();
  }
  {
    GalaxyAnalyzer analyzer(&owner, block, words);
    test_support::TempFolder folder("galaxy_analyzer_test_");
    ASSERT_TRUE(folder.Made());
    analyzer.SetReportFolder(folder.Path().c_str());
    analyzer.Start();
    RunToTheEnd(analyzer);
    ASSERT_TRUE(analyzer.MakeMassImage(device));
    EXPECT_EQ(pipeline.holders.size(), 1u);
    drawer = &analyzer;
  }
  // One that goes without a stop is no longer drawn either.
  EXPECT_FALSE(screen_draw::Contains(drawer));
  EXPECT_TRUE(pipeline.holders.empty());
}

// Stopping mid-walk destroys the jobs in flight and writes no report; 0
// jobs per frame is read as 1.
TEST_F(GalaxyAnalyzerTest, StoppingMidWalkWritesNoReportAndZeroJobsPerFrameIsOne) {
  test_support::TempFolder folder("galaxy_analyzer_test_");
  uint32_t words = 0;
  const uint32_t* block = Record(0, 16, {{4996, 5000, 2408, 2412}}, &words);
  GalaxyAnalyzer analyzer(owner_.get(), block, words);
  analyzer.SetReportFolder(folder.Path().c_str());
  EXPECT_EQ(analyzer.JobsPerFrame(), 1u);
  analyzer.Start();
  EXPECT_TRUE(analyzer.IsBlocking());  // nothing in flight yet
  analyzer.Update(0.016f);
  EXPECT_EQ(analyzer.JobsCreated(), 1u);
  EXPECT_EQ(analyzer.InFlight(), 1u);
  EXPECT_FALSE(analyzer.IsBlocking());
  analyzer.Update(0.016f);
  EXPECT_LE(analyzer.JobsCreated(), 2u);
  analyzer.Stop();
  EXPECT_EQ(analyzer.InFlight(), 0u);
  EXPECT_FALSE(analyzer.AllFinished());
  EXPECT_FALSE(analyzer.ReportWritten());
  EXPECT_FALSE(std::ifstream(folder.Path() + "/GeneratorReport.txt").good());
}

// A slice job's runs take on a kind of step only once they know what it
// costs: the first run makes the first cell and counts nothing; the walk's
// end lets go of no reference in the same run, the release starting in a
// run of its own; at the end every reference is let go of.
TEST_F(GalaxyAnalyzerTest, ASliceJobTakesOnAKindOfStepItHasNotMetInARunOfItsOwn) {
  GalaxyStatistics statistics;
  GalaxySliceJob job(&statistics, access_.get(), GalaxySliceCursor::Slice{4998, 2410, 0, 0});
  job.Run(nullptr);
  EXPECT_EQ(job.State(), GalaxySliceJob::kWalking);
  EXPECT_EQ(statistics.Sum(GalaxyStatistics::kStars), 0u);
  EXPECT_EQ(job.VisitedCount(), 0u);
  EXPECT_GT(job.LongestStep(GalaxySliceJob::kCellStep), 0.0);

  uint64_t counted = 0;
  for (uint32_t runs = 1; job.State() != GalaxySliceJob::kFinished && runs < 1000000; ++runs) {
    job.Run(nullptr);
    const uint64_t now = statistics.Sum(GalaxyStatistics::kStars);
    if (now == counted) continue;
    counted = now;
    // Counting and letting go never share a run: every request the walk
    // kept is still there, the last run's too, besides at most the one the
    // iterator stands on when a run ends before counting it.
    EXPECT_GE(requests_->Count(), job.VisitedCount()) << "run " << runs;
    EXPECT_LE(requests_->Count(), job.VisitedCount() + 1) << "run " << runs;
  }
  ASSERT_EQ(job.State(), GalaxySliceJob::kFinished);
  EXPECT_GT(counted, 0u);
  EXPECT_EQ(requests_->Count(), 0u);
  EXPECT_GT(job.LongestStep(GalaxySliceJob::kStarStep), 0.0);
  EXPECT_GT(job.LongestStep(GalaxySliceJob::kReleaseStep), 0.0);
}

// A clock that moves on by a set tick each time it is read, so that every
// step of a run seems to take one tick.
struct TickingClock {
  static inline uint64_t now = 0;
  static inline uint64_t tick = 0;
  static inline uint32_t reads = 0;
  static uint64_t Read() {
    ++reads;
    return now += tick;
  }
};

// Whatever its steps take, a run takes on steps only while they still end
// within its 5 ms (its first step always goes), reads the clock once a step
// (start, steps, end), counts up to 32 stars a step, and the walk it makes
// over many runs counts what the galaxy dump counts for the column.
TEST_F(GalaxyAnalyzerTest, ARunTakesStepsWhileTheyStillEndWithinItsTimeAndCountsManyStarsAStep) {
  GalaxyDump dump(*cells_, *world_->stars, world_->regions ? &world_->regionIndex : nullptr, 0);
  GalaxyStatistics expected;
  dump.Report(4998, 4999, 2410, 2411, 1, &expected);
  ASSERT_GT(expected.Sum(GalaxyStatistics::kStars), 0u);
  struct Case {
    uint64_t tickNanos;
    uint32_t stepsAtMost;
  };
  for (const Case& c : {Case{1000000, 5}, Case{2000000, 2}, Case{300000, 16}, Case{7000000, 1}}) {
    SCOPED_TRACE(c.tickNanos);
    TickingClock::tick = c.tickNanos;
    GalaxyStatistics statistics;
    GalaxySliceJob job(&statistics, access_.get(), GalaxySliceCursor::Slice{4998, 2410, 0, 0});
    job.SetClock(&TickingClock::Read);
    uint32_t fullRuns = 0, batchedRuns = 0;
    for (uint32_t runs = 0; job.State() != GalaxySliceJob::kFinished && runs < 1000000; ++runs) {
      const size_t visitedBefore = job.VisitedCount();
      TickingClock::reads = 0;
      job.Run(nullptr);
      ASSERT_GE(TickingClock::reads, 3u);
      const uint32_t steps = TickingClock::reads - 2;
      ASSERT_LE(steps, c.stepsAtMost) << "run " << runs;
      if (steps == c.stepsAtMost) ++fullRuns;
      const size_t kept = job.VisitedCount() - visitedBefore;
      ASSERT_LE(kept, size_t{GalaxySliceJob::kStarsPerStep} * steps) << "run " << runs;
      if (kept > steps) ++batchedRuns;
    }
    ASSERT_EQ(job.State(), GalaxySliceJob::kFinished);
    EXPECT_GT(fullRuns, 0u);
    EXPECT_GT(batchedRuns, 0u);
    EXPECT_EQ(statistics.ReportText(), expected.ReportText());
    EXPECT_EQ(requests_->Count(), 0u);
  }
}

// A region table that does not lie in the activity's data, or no system
// access, keeps it from starting, each with its reason.
TEST_F(GalaxyAnalyzerTest, AnUnreadableRegionTableOrNoAccessKeepsItFromStarting) {
  uint32_t words = 0;
  const uint32_t* block = Record(1, 16, {{0, 1, 0, 1}}, &words, 50);  // 50 regions claimed, 1 held
  GalaxyAnalyzer tooMany(owner_.get(), block, words);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(tooMany.IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("50 regions"), std::string::npos) << reporter.Text().Text();

  const uint32_t* fine = Record(1, 16, {}, &words);
  AccessOwner nobody(nullptr);
  GalaxyAnalyzer unbound(&nobody, fine, words);
  ReadinessReporter second(true);
  EXPECT_FALSE(unbound.IsReadyToStart(second));
  EXPECT_STREQ(second.Text().Text(), "Waiting for interface ISystemAccess that isn't bound");
  access_->SetReady(false);
  GalaxyAnalyzer notReady(owner_.get(), fine, words);
  ReadinessReporter third(true);
  EXPECT_FALSE(notReady.IsReadyToStart(third));
}

}  // namespace
