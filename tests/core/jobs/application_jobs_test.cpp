// The application's job set-up: the worker plan as a table, the switches,
// and the start and shutdown of threads, queues and masks.
#include <vector>

#include "job_test_support.h"
#include "src/core/jobs/application_jobs.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/platform/thread.h"

namespace {

// One row of the table: the first five fields are input, the next four the expected plan, and the
// two flags at the end are settings that most rows leave on.
struct PlanCase {
  uint32_t processors;
  bool display;
  uint32_t numWorkerThreads;
  uint32_t minSpareCores;
  std::vector<const char*> arguments;
  uint32_t workers;
  int32_t renderBit;
  int32_t priority;
  // Tells whether there are more processors than reserved threads, not whether there are workers:
  // 4 processors with 20 spare cores give true with 0 workers.
  bool startWorkers;
  bool optimise = true;
  bool usePriorities = true;
};

constexpr int32_t kNormal = kThreadPriorityCodeNormal;
constexpr int32_t kHigh = kThreadPriorityCodeHighest;

TEST(WorkerPlan, Table) {
  // The rows follow one sum: processors, at most 8, minus spare cores minus reserved threads (2
  // with a display, 1 without), held between 0 and the smaller of the worker setting and 6. For 8
  // processors with a display, 8 - 0 - 2 = 6; with the limit switch the spare cores become 4, and
  // 8 - 4 - 2 = 2. "Render" takes the highest processor bit, at least bit 1, or bit 0 when there
  // is no display.
  const PlanCase cases[] = {
      // E  display NWT spare switches             n  render prio   start
      {1, false, 6, 0, {}, 0, 0, kNormal, false},
      {1, true, 6, 0, {}, 0, 1, kNormal, false},  // "Render" on bit 1, never the RunLoop's bit 0
      {2, false, 6, 0, {}, 1, 0, kNormal, true},
      {2, true, 6, 0, {}, 0, 1, kNormal, false},
      {3, false, 6, 0, {}, 2, 0, kNormal, true},
      {3, true, 6, 0, {}, 1, 2, kNormal, true},
      {3, false, 6, 1, {}, 1, 0, kNormal, true},
      {4, false, 6, 0, {}, 3, 0, kHigh, true},
      {4, true, 6, 0, {}, 2, 3, kHigh, true},
      {4, false, 6, 20, {}, 0, 0, kHigh, true},  // spare cores capped at E: no room
      {8, false, 6, 0, {}, 6, 0, kHigh, true},
      {8, true, 6, 0, {}, 6, 7, kHigh, true},
      {16, false, 6, 0, {}, 6, 0, kHigh, true},  // capped at 8 processors
      {16, true, 6, 0, {}, 6, 7, kHigh, true},
      {8, false, 7, 0, {}, 6, 0, kHigh, true},  // 7 or more counts as 6
      {8, false, 12, 0, {}, 6, 0, kHigh, true},
      {8, false, 3, 0, {}, 3, 0, kHigh, true},
      {8, false, 0, 0, {}, 0, 0, kHigh, true},
      {8, true, 6, 3, {}, 3, 7, kHigh, true},
      {8, true, 6, 0, {"-LimitWorkers"}, 2, 7, kHigh, true},  // S raised to E / 2
      {8, false, 6, 0, {"-limitworkers"}, 3, 0, kHigh, true},
      {8, false, 6, 3, {"-LIMITWORKERS"}, 3, 0, kHigh, true},  // 3 raised to 4
      {8, false, 6, 6, {"-LimitWorkers"}, 1, 0, kHigh, true},  // 6 is already above E / 2
      {8, false, 6, 0, {"-MultipleClients"}, 3, 0, kNormal, true},
      {8, true, 6, 0, {"-multipleCLIENTS"}, 2, 7, kNormal, true},
      {8, false, 6, 0, {"-NoPerfOpt"}, 6, 0, kNormal, true},
      {8, false, 6, 0, {"-noperfopt", "-limitworkers"}, 3, 0, kNormal, true},
      {4, true, 6, 0, {"-LimitWorkers"}, 0, 3, kHigh, true},                    // 4 - 2 - 2 leaves none
      {8, false, 6, 0, {"-LimitWorkersX", "LimitWorkers"}, 6, 0, kHigh, true},  // not the switch
      {8, false, 6, 0, {}, 6, 0, kNormal, true, false, true},                   // OptimiseForPerformance off
      {8, false, 6, 0, {}, 6, 0, kNormal, true, true, false},                   // UseThreadPriorities off
  };
  for (const PlanCase& c : cases) {
    ApplicationThreadSettings settings;
    settings.numWorkerThreads = c.numWorkerThreads;
    settings.minSpareCores = c.minSpareCores;
    settings.optimiseForPerformance = c.optimise;
    settings.useThreadPriorities = c.usePriorities;
    const ApplicationThreadSwitches switches =
        FindThreadSwitches(c.arguments.data(), static_cast<int32_t>(c.arguments.size()));
    const WorkerPlan plan = PlanWorkers(c.processors, c.display, settings, switches);
    // The table runs in one test, so the label is what identifies the failing row.
    const std::string label = "E=" + std::to_string(c.processors) + (c.display ? " display" : " headless") +
                              " NWT=" + std::to_string(c.numWorkerThreads) +
                              " spare=" + std::to_string(c.minSpareCores) +
                              " switches=" + std::to_string(c.arguments.size());
    EXPECT_EQ(plan.workerCount, c.workers) << label;
    EXPECT_EQ(plan.renderBit, c.renderBit) << label;
    EXPECT_EQ(plan.createRenderThread, c.display) << label;
    EXPECT_EQ(plan.priorityCode, c.priority) << label;
    EXPECT_EQ(plan.startWorkers, c.startWorkers) << label;
    EXPECT_EQ(plan.reservedThreads, c.display ? 2u : 1u) << label;
    uint32_t mask = 0;
    for (uint32_t i = 0; i < plan.workerCount; ++i) {
      EXPECT_EQ(plan.workerBits[i], static_cast<int32_t>(i + 1)) << label;
      // Workers sit on bits 1 upwards without gaps, since bit 0 belongs to the RunLoop: 2 workers
      // give 0b110 = 6.
      mask |= 1u << (i + 1);
    }
    EXPECT_EQ(plan.workersMask, mask) << label;
    // Never more threads than max(E, 2), and "Render" never shares a bit.
    const uint32_t e = plan.processorCount;
    // Counts the RunLoop, the workers and, with a display, "Render". One processor with a display
    // still needs 2 threads, hence the lower bound of 2 in the limit.
    const uint32_t threads = 1 + plan.workerCount + (c.display ? 1 : 0);
    EXPECT_LE(threads, e > 2 ? e : 2u) << label;
    if (c.display) {
      EXPECT_EQ(plan.workersMask & (1u << plan.renderBit), 0u) << label;
      EXPECT_NE(plan.renderBit, 0) << label;
    }
  }
}

TEST(WorkerPlan, SwitchesAreFoundInAnyCase) {
  // The null entry must be stepped over and not end the search, since a switch that has to be
  // found comes after it.
  const char* arguments[] = {"-game", "-nOpErFoPt", nullptr, "-MULTIPLECLIENTS"};
  const ApplicationThreadSwitches switches = FindThreadSwitches(arguments, 4);
  EXPECT_FALSE(switches.limitWorkers);
  EXPECT_TRUE(switches.multipleClients);
  EXPECT_TRUE(switches.noPerfOpt);
  const ApplicationThreadSwitches none = FindThreadSwitches(nullptr, 0);
  EXPECT_FALSE(none.limitWorkers || none.multipleClients || none.noPerfOpt);
}

TEST(ApplicationThreadSettings, Defaults) {
  const ApplicationThreadSettings settings;
  EXPECT_EQ(settings.numWorkerThreads, 6u);
  EXPECT_EQ(settings.minSpareCores, 0u);
  EXPECT_EQ(settings.workerThreadStackSize, 524288u);
  EXPECT_EQ(settings.kernelJobQueueSize, 10240u);
  EXPECT_EQ(settings.renderJobQueueSize, 10240u);
  EXPECT_TRUE(settings.optimiseForPerformance);
  EXPECT_TRUE(settings.performanceScaling);
  EXPECT_TRUE(settings.useThreadPriorities);
}

// Expected masks for one start. Without a display there is no "Render" thread, so its mask is 0,
// but the render queue still needs a thread and uses bit 0, mask 1.
struct StartCase {
  uint32_t processors;
  bool display;
  uint32_t workersMask;
  uint32_t renderMask;  // of the render queue
  uint32_t renderThreadMask;
};

// Runs once for each StartCase. The job system is shared by the process, so TearDown releases it
// until the start count is 0; a case that stops at a failed ASSERT would otherwise leave it
// running for the next one.
class ApplicationJobsStart : public ::testing::TestWithParam<StartCase> {
 protected:
  void TearDown() override {
    while (JobSystem::StartCount() > 0) JobSystem::Release();
  }
};

struct NoteCall : KernelCall {
  explicit NoteCall(std::atomic<int32_t>* out) : out_(out) {}
  // Three outcomes can be told apart: a bit number if it ran on the render thread, -2 if it ran
  // elsewhere, and the caller's initial -1 if it never ran.
  void Run() override { out_->store(IsRenderThread() ? ThreadContext::Current().jobThreadBit : -2); }
  std::atomic<int32_t>* out_;
};

TEST_P(ApplicationJobsStart, StartsThreadsQueuesAndMasksAndShutsThemDown) {
  const StartCase c = GetParam();
  // StartApplicationJobs needs a running job system and does not start one itself, so the test
  // acquires it first.
  ASSERT_TRUE(JobSystem::Acquire(c.processors));
  ApplicationJobs jobs;
  ApplicationThreadSettings settings;
  // Not a multiple of 16, to show that the capacity is rounded up: 1000 becomes 1008, while the
  // default 10240 stays as it is.
  settings.kernelJobQueueSize = 1000;
  ASSERT_TRUE(StartApplicationJobs(&jobs, settings, ApplicationThreadSwitches(), c.display, nullptr));
  JobSystem* system = JobSystem::Instance();

  EXPECT_EQ(jobs.workersMask, c.workersMask);
  EXPECT_EQ(jobs.renderThreadMask, c.renderThreadMask);
  EXPECT_EQ(gRunLoopThreadMask.load(), 1u);
  EXPECT_EQ(gRenderThreadMask.load(), c.renderMask);
  EXPECT_EQ(gWorkerThreadsMask.load(), c.workersMask);
  EXPECT_TRUE(IsRunLoopThread());
  // Without a display the calling thread is RunLoop and render thread at once.
  EXPECT_EQ(IsRenderThread(), !c.display);

  ASSERT_NE(jobs.kernelQueue, nullptr);
  EXPECT_EQ(jobs.kernelQueue->Capacity(), 1008u);
  EXPECT_EQ(jobs.kernelQueue->AffinityMask(), 1u);
  EXPECT_EQ(jobs.kernelQueue->Level(), 1u);
  ASSERT_NE(jobs.renderQueue, nullptr);
  EXPECT_EQ(jobs.renderQueue->Capacity(), 10240u);
  EXPECT_EQ(jobs.renderQueue->AffinityMask(), c.renderMask);
  EXPECT_EQ(jobs.renderQueue->Level(), 1u);
  EXPECT_EQ(KernelJobManager::KernelBit(), 0);
  // Turns a mask with one bit set into its bit number: 0x80 has 24 leading zeros, and 31 - 24 = 7.
  EXPECT_EQ(KernelJobManager::RenderBit(), 31 - __builtin_clz(c.renderMask));
  if (c.display) {
    oThread* render = system->ThreadForMask(c.renderThreadMask);
    ASSERT_NE(render, nullptr);
    EXPECT_STREQ(render->GetName(), "Render");
  }
  // The calling thread counts as running too: 4 processors with a display give 1 + 2 workers + 1
  // "Render" = 4.
  EXPECT_EQ(system->CountRunningThreads(),
            1u + static_cast<uint32_t>(__builtin_popcount(c.workersMask)) + (c.display ? 1u : 0u));

  std::atomic<int32_t> bit{-1};
  // The result is read right after this returns, so the call must have finished by then, even when
  // it ran on another thread. The test does not touch the call object again once it is handed
  // over.
  EXPECT_TRUE(RunOnRenderThread(new NoteCall(&bit)));
  EXPECT_EQ(bit.load(), KernelJobManager::RenderBit()) << "ran where IsRenderThread holds";

  const ApplicationJobQueueMasks masks = GetApplicationJobQueueMasks();
  EXPECT_EQ(masks.defaultMask, 1u | c.renderMask | c.workersMask);
  // With no workers the alternative mask falls back to the default one, as an empty mask would
  // name no thread. With 8 processors and a display the masks are 0xFF and 0x7E.
  EXPECT_EQ(masks.alternativeMask, c.workersMask != 0 ? c.workersMask : masks.defaultMask);
  EXPECT_EQ(masks.resourceThreadBit, KernelJobManager::RenderBit());

  // Compared as a difference, so the test does not depend on where the frame counter stands.
  const uint32_t frame = JobSystem::FrameNumber();
  ApplicationJobsFrameUpdate();
  EXPECT_EQ(JobSystem::FrameNumber(), frame + 1);

  // Also gives back the reference acquired at the start of the test, which is why no system is
  // left afterwards.
  ShutDownApplicationJobs(&jobs);
  EXPECT_EQ(JobSystem::Instance(), nullptr);
  EXPECT_EQ(jobs.kernelQueue, nullptr);
  EXPECT_EQ(KernelJobManager::RenderBit(), -1);
  EXPECT_EQ(gRunLoopThreadMask.load(), 0u);
  EXPECT_EQ(gRenderThreadMask.load(), 0u);
  EXPECT_EQ(gWorkerThreadsMask.load(), 0u);
}

// Covers a plan with no workers, both with and without a display, up to the full six. For 4
// processors with a display, workers on bits 1 and 2 give 6 and "Render" on bit 3 gives 8.
INSTANTIATE_TEST_SUITE_P(Plans, ApplicationJobsStart,
                         ::testing::Values(StartCase{1, false, 0u, 1u, 0u}, StartCase{1, true, 0u, 2u, 2u},
                                           StartCase{2, false, 2u, 1u, 0u}, StartCase{4, true, 6u, 8u, 8u},
                                           StartCase{8, false, 0x7Eu, 1u, 0u},
                                           StartCase{8, true, 0x7Eu, 0x80u, 0x80u}));

TEST(ApplicationJobs, ShutdownKeepsTheSystemForOtherUsers) {
  ASSERT_TRUE(JobSystem::Acquire(2));  // another user, such as the file system
  ASSERT_TRUE(JobSystem::Acquire(2));
  ApplicationJobs jobs;
  ASSERT_TRUE(StartApplicationJobs(&jobs, ApplicationThreadSettings(), ApplicationThreadSwitches(), false, nullptr));
  ShutDownApplicationJobs(&jobs);
  EXPECT_NE(JobSystem::Instance(), nullptr);
  // Of the two references taken above, shutdown gave back one; the other user's keeps the system
  // alive until its own Release.
  EXPECT_EQ(JobSystem::StartCount(), 1);
  JobSystem::Release();
  EXPECT_EQ(JobSystem::Instance(), nullptr);
}

// Relies on earlier tests having released the job system, since a running one would let the start
// succeed.
TEST(ApplicationJobs, RefusedWithoutARunningJobSystem) {
  ApplicationJobs jobs;
  EXPECT_FALSE(StartApplicationJobs(&jobs, ApplicationThreadSettings(), ApplicationThreadSwitches(), false, nullptr));
  EXPECT_FALSE(jobs.started);
}

}  // namespace
