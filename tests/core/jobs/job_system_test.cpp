// The job system with real threads: bits and thread creation, many jobs
// across workers on 2 and 8 processors, levels of helping waits, strict
// fence order across threads, pauses, sleeping workers and the kernel and
// render calls.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "job_test_support.h"
#include "src/core/platform/thread.h"

namespace {

class JobSystemTest : public JobSystemFixture {};

TEST(JobSystemLifetime, SharedStartCountCreatesOnceAndDestroysLast) {
  ASSERT_EQ(JobSystem::Instance(), nullptr);
  EXPECT_TRUE(JobSystem::Acquire(2));
  JobSystem* first = JobSystem::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(JobSystem::Acquire(8));
  EXPECT_EQ(JobSystem::Instance(), first);
  EXPECT_EQ(first->ProcessorCount(), 2u) << "the second user does not start it again";
  EXPECT_EQ(JobSystem::StartCount(), 2);
  EXPECT_EQ(JobSystem::CurrentThreadMask(), 1u);
  JobSystem::Release();
  EXPECT_NE(JobSystem::Instance(), nullptr);
  JobSystem::Release();
  EXPECT_EQ(JobSystem::Instance(), nullptr);
  EXPECT_EQ(JobSystem::CurrentThreadMask(), 0u);
  EXPECT_EQ(ThreadContext::Current().jobThreadBit, -1);
  JobSystem::Release();  // an extra release is ignored
  EXPECT_EQ(JobSystem::StartCount(), 0);
}

TEST_F(JobSystemTest, ProcessorCountIsCappedAtEightAndUsableBitsAtLeastTwo) {
  StartJobs(16);
  EXPECT_EQ(system_->ProcessorCount(), 8u);
  JobSystem::Shutdown();
  StartJobs(1);
  EXPECT_EQ(system_->ProcessorCount(), 1u);
  EXPECT_EQ(system_->UsableBits(), 2u);
  EXPECT_EQ(system_->CountRunningThreads(), 1u);
  EXPECT_EQ(system_->ClaimedMask(), 1u);
}

TEST_F(JobSystemTest, FreeBitsAreChosenEvenFirst) {
  struct Case {
    uint32_t processors;
    std::vector<uint32_t> masks;  // successive choices, 0 when none is left
  };
  const Case cases[] = {
      {4, {1u << 2, 1u << 1, 1u << 3, 0}},
      {1, {1u << 1, 0}},
      {8, {1u << 2, 1u << 4, 1u << 6, 1u << 1, 1u << 3, 1u << 5, 1u << 7, 0}},
  };
  for (const Case& c : cases) {
    StartJobs(c.processors);
    for (uint32_t expected : c.masks) EXPECT_EQ(system_->ClaimFreeBit(), expected) << c.processors << " processors";
    JobSystem::Shutdown();
  }
}

TEST_F(JobSystemTest, WorkersWithoutBitListTakeFreeBits) {
  StartJobs(4);
  EXPECT_EQ(system_->StartWorkers(nullptr, 0, 3, nullptr), (1u << 2) | (1u << 1) | (1u << 3));
  EXPECT_STREQ(system_->ThreadForMask(1u << 2)->GetName(), "Worker 1");
  EXPECT_STREQ(system_->ThreadForMask(1u << 1)->GetName(), "Worker 2");
  EXPECT_STREQ(system_->ThreadForMask(1u << 3)->GetName(), "Worker 3");
  EXPECT_EQ(system_->CountRunningThreads(), 4u);
  EXPECT_EQ(JobSystem::StartedWorkerCount(), 3u);
}

TEST_F(JobSystemTest, StartWorkersNeverExceedsTheUsableBits) {
  struct Case {
    uint32_t processors;
    uint32_t requested;
    uint32_t expectedMask;
  };
  const Case cases[] = {
      {1, 4, 0x2},   // bits 0 and 1 usable, bit 0 is the test thread
      {8, 8, 0xFE},  // seven workers on bits 1..7
      {2, 1, 0x2},
  };
  const int32_t bits[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const Case& c : cases) {
    StartJobs(c.processors);
    uint32_t mask = 0;
    EXPECT_EQ(system_->StartWorkers(&mask, 0, c.requested, bits), c.expectedMask);
    EXPECT_EQ(mask, c.expectedMask);
    for (int32_t bit = 1; bit < 8; ++bit) {
      oThread* thread = system_->ThreadForMask(1u << bit);
      if ((c.expectedMask & (1u << bit)) == 0) {
        EXPECT_EQ(thread, nullptr);
        continue;
      }
      ASSERT_NE(thread, nullptr);
      const std::string name = "Worker " + std::to_string(bit);
      EXPECT_EQ(name, thread->GetName());
      EXPECT_EQ(thread->GetJobThreadNumber(), bit);
    }
    JobSystem::Shutdown();
  }
}

TEST_F(JobSystemTest, CreatingOnAClaimedOrUnusableBitIsRefused) {
  StartJobs(2);
  const uint32_t mask =
      system_->CreateThread(nullptr, &JobWorkerLoop, nullptr, 0, nullptr, 1, kThreadPriorityCodeNormal);
  EXPECT_EQ(mask, 2u);
  EXPECT_STREQ(system_->ThreadForMask(2)->GetName(), "JobSystem");
  uint32_t out = 77;
  EXPECT_EQ(system_->CreateThread(&out, &JobWorkerLoop, nullptr, 0, nullptr, 1, kThreadPriorityCodeNormal), 0u);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(system_->CreateThread(nullptr, &JobWorkerLoop, nullptr, 0, nullptr, 5, kThreadPriorityCodeNormal), 0u);
  EXPECT_EQ(system_->CreateThread(nullptr, &JobWorkerLoop, nullptr, 0, nullptr, -1, kThreadPriorityCodeNormal), 0u);
  EXPECT_EQ(system_->ClaimedMask(), 3u);
}

TEST_F(JobSystemTest, StoppedThreadsUnregisterAndTheirBitCanBeUsedAgain) {
  StartJobs(4);
  const int32_t bits[2] = {1, 2};
  ASSERT_EQ(system_->StartWorkers(nullptr, 0, 2, bits), 6u);
  system_->StopThreads(2u);
  EXPECT_EQ(system_->ThreadForMask(2u), nullptr);
  EXPECT_EQ(system_->Context(1)->state.load(), kJobContextFree);
  EXPECT_EQ(system_->CountRunningThreads(), 2u);
  EXPECT_EQ(system_->CreateThread(nullptr, &JobWorkerLoop, nullptr, 0, "Again", 1, kThreadPriorityCodeNormal), 2u);
  // The new thread on the old bit runs jobs.
  CountingJob job;
  JobQueue* queue = MakeQueue(1024, 2u, 0);
  ASSERT_TRUE(queue->PostJob(&job, 0));
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(job.runs.load(), 1);
  DestroyJobQueue(queue, kJobWaitHelp);
}

// The scheduler's state letter of one of this process's threads ('R'
// running or runnable, 'S' asleep), or 0 when it cannot be read.
char ThreadStateLetter(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

// A thread that ends only once it has been asked to stop and the test lets
// it go; before it ends it may wait for a job that only bit 0 can run.
struct HeldThread {
  std::atomic<bool> release{false};
  JobQueue* bitZeroQueue = nullptr;
  CountingJob job;

  static void Entry(void* argument) {
    HeldThread* held = static_cast<HeldThread*>(argument);
    JobThreadContext* context = JobSystem::CurrentContext();
    while (!context->stopRequest.load() || !held->release.load()) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (held->bitZeroQueue != nullptr && held->bitZeroQueue->PostJob(&held->job, 0)) {
      held->bitZeroQueue->WaitForFence(held->bitZeroQueue->CloseBatch(), kJobWaitHelp);
    }
  }
};

TEST_F(JobSystemTest, AStopperSleepsUntilTheThreadsItStopsHaveEnded) {
  // A stopper that keeps its core while it waits (spinning or yielding) is
  // taken off it on a busy machine while the stopping threads' pauses wait
  // for it.
  StartJobs(4);
  HeldThread held;
  ASSERT_EQ(system_->CreateThread(nullptr, &HeldThread::Entry, &held, 0, "Held", 1, kThreadPriorityCodeNormal), 2u);
  const pid_t stopper = gettid();
  bool sawItAsleep = false;
  std::thread observer([&] {
    EXPECT_TRUE(EventuallyTrue([&] { return system_->Context(1)->stopRequest.load(); }));
    sawItAsleep = test_support::WaitUntil([&] { return ThreadStateLetter(stopper) == 'S'; }, std::chrono::seconds(30));
    held.release.store(true);
  });
  system_->StopThreads(2u);
  observer.join();
  EXPECT_TRUE(sawItAsleep) << "the stopper never slept while the thread it stopped ran";
  EXPECT_EQ(system_->Context(1)->state.load(), kJobContextFree);
  EXPECT_EQ(system_->ThreadForMask(2u), nullptr);
}

TEST_F(JobSystemTest, AStopperRunsTheJobsAStoppingThreadWaitsFor) {
  // The stopping thread waits for a job only the stopper's bit may run: a
  // stopper that only slept until the thread ended would never return.
  StartJobs(4);
  HeldThread held;
  held.bitZeroQueue = MakeQueue(64, 1u, 0);
  ASSERT_NE(held.bitZeroQueue, nullptr);
  held.release.store(true);
  ASSERT_EQ(system_->CreateThread(nullptr, &HeldThread::Entry, &held, 0, "Held", 1, kThreadPriorityCodeNormal), 2u);
  system_->StopThreads(2u);
  EXPECT_EQ(held.job.runs.load(), 1);
  EXPECT_EQ(system_->Context(1)->state.load(), kJobContextFree);
  DestroyJobQueue(held.bitZeroQueue, kJobWaitHelp);
}

// Each job squares its index and notes the bit of the thread that ran it.
struct SquareJob : JobDescriptor {
  SquareJob() : JobDescriptor("SquareJob", 0) {}
  void Run(void* payload) override {
    const int32_t index = *static_cast<int32_t*>(payload);
    // A little work, so that the workers share the jobs.
    volatile int32_t spin = 0;
    for (int32_t i = 0; i < 2000; ++i) spin = spin + i;
    results[index] = static_cast<int64_t>(index) * index;
    bits[index] = ThreadContext::Current().jobThreadBit;
  }
  int64_t results[1000] = {};
  int32_t bits[1000] = {};
};

class ThousandJobs : public JobSystemFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ThousandJobs, RunOnceEachAcrossTheWorkers) {
  const uint32_t processors = GetParam();
  StartJobs(processors);
  const int32_t bits[7] = {1, 2, 3, 4, 5, 6, 7};
  const uint32_t workers = system_->StartWorkers(nullptr, 0, processors - 1, bits);
  EXPECT_EQ(workers, ((1u << processors) - 1u) & ~1u);
  // First every job thread, the poster included; then the workers alone.
  for (const uint32_t mask : {kJobMaskAllJobThreads, workers}) {
    JobQueue* queue = MakeQueue(4096, mask, 0);
    SquareJob job;
    for (int32_t i = 0; i < 1000; ++i) {
      int32_t* payload = static_cast<int32_t*>(queue->Reserve(&job, sizeof(int32_t), 0));
      ASSERT_NE(payload, nullptr);
      *payload = i;
      queue->Publish();
    }
    const uint32_t fence = queue->CloseBatch();
    EXPECT_TRUE(queue->WaitForFence(fence, kJobWaitHelp));
    for (int32_t i = 0; i < 1000; ++i) {
      ASSERT_EQ(job.results[i], static_cast<int64_t>(i) * i) << i;
      ASSERT_GE(job.bits[i], 0);
      ASSERT_NE(mask & (1u << job.bits[i]), 0u) << "job " << i << " ran on bit " << job.bits[i];
      ASSERT_LT(job.bits[i], static_cast<int32_t>(processors));
    }
    EXPECT_EQ(queue->CompletedFence(), fence);
    DestroyJobQueue(queue, kJobWaitHelp);
  }
}

INSTANTIATE_TEST_SUITE_P(Processors, ThousandJobs, ::testing::Values(2u, 8u));

// Jobs that record what a waiting thread may run inside them.
struct HelpingJob : JobDescriptor {
  HelpingJob() : JobDescriptor("HelpingJob", 0) {}
  void Run(void* /*payload*/) override {
    level = JobSystem::CurrentContext()->currentLevel;
    while (JobSystem::RunOneJobNow()) ++helped;
  }
  int32_t level = -2;
  int32_t helped = 0;
};

TEST_F(JobSystemTest, WaitingInsideAJobRunsOnlyHigherLevels) {
  StartJobs(2);
  struct Case {
    uint32_t outerLevel;
    int32_t expectedHelped;  // of one job on each level 0, 1, 2 (queued before the outer one)
    bool ran[3];
  };
  const Case cases[] = {
      {0, 2, {false, true, true}},
      {1, 1, {false, false, true}},
      {2, 0, {false, false, false}},
  };
  for (const Case& c : cases) {
    JobQueue* outer = MakeQueue(1024, 1, c.outerLevel);
    JobQueue* levels[3] = {MakeQueue(1024, 1, 0), MakeQueue(1024, 1, 1), MakeQueue(1024, 1, 2)};
    CountingJob counted[3];
    HelpingJob helping;
    for (int32_t l = 0; l < 3; ++l) ASSERT_TRUE(levels[l]->PostJob(&counted[l], 0));
    ASSERT_TRUE(outer->PostJob(&helping, 0));
    // The outer queue comes first among the queues of its level, and lower
    // levels are scanned first: each pass runs the outer job before the
    // others of its level.
    if (c.outerLevel > 0) {
      for (uint32_t l = 0; l < c.outerLevel; ++l) EXPECT_TRUE(levels[l]->WaitForFence(levels[l]->CloseBatch(), 1));
    }
    while (helping.level == -2) ASSERT_TRUE(JobSystem::RunOneJobNow());
    EXPECT_EQ(helping.level, static_cast<int32_t>(c.outerLevel));
    EXPECT_EQ(helping.helped, c.expectedHelped) << "outer level " << c.outerLevel;
    for (uint32_t l = c.outerLevel; l < 3; ++l) {
      EXPECT_EQ(counted[l].runs.load() == 1, c.ran[l]) << "outer " << c.outerLevel << ", level " << l;
    }
    EXPECT_EQ(JobSystem::CurrentContext()->currentLevel, -1);
    for (JobQueue* queue : levels) DestroyJobQueue(queue, kJobWaitHelp);
    DestroyJobQueue(outer, kJobWaitHelp);
    for (const CountingJob& job : counted) EXPECT_EQ(job.runs.load(), 1);
  }
}

// The last queue a thread took a job from is tried first when it is a
// level-0 queue, even inside a level-0 job.
TEST_F(JobSystemTest, LastLevelZeroQueueIsTriedFirstEvenInsideALevelZeroJob) {
  StartJobs(2);
  JobQueue* outer = MakeQueue(1024, 1, 0);
  JobQueue* last = MakeQueue(1024, kJobMaskAllJobThreads, 0);
  CountingJob counted;
  ASSERT_TRUE(last->PostJob(&counted, 0));
  ASSERT_TRUE(JobSystem::RunOneJobNow());  // the last queue is now `last`
  ASSERT_TRUE(last->PostJob(&counted, 0));
  struct Outer : JobDescriptor {
    Outer() : JobDescriptor("Outer", 0) {}
    void Run(void*) override { ranInside = JobSystem::RunOneJobNow(); }
    bool ranInside = false;
  } outerJob;
  ASSERT_TRUE(outer->PostJob(&outerJob, 0));
  // The outer job runs through its own fence wait, so `last` stays the last
  // queue taken from a scan.
  EXPECT_TRUE(outer->WaitForFence(outer->CloseBatch(), kJobWaitOwnJobsOnly));
  EXPECT_TRUE(outerJob.ranInside);
  EXPECT_EQ(counted.runs.load(), 2);
  DestroyJobQueue(outer, kJobWaitHelp);
  DestroyJobQueue(last, kJobWaitHelp);
}

// A queue bound to one thread never nests into itself while one of its jobs
// waits on another queue.
TEST_F(JobSystemTest, SingleBitQueueDoesNotNestIntoItself) {
  StartJobs(4);
  const int32_t bits[1] = {1};
  ASSERT_EQ(system_->StartWorkers(nullptr, 0, 1, bits), 2u);
  JobQueue* own = MakeQueue(1024, 1, 0);
  JobQueue* worker = MakeQueue(1024, 2, 0);
  struct Slow : JobDescriptor {
    Slow() : JobDescriptor("Slow", 0) {}
    void Run(void*) override { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
  } slow;
  CountingJob first, later;
  struct Waiter : JobDescriptor {
    Waiter(JobQueue* q, JobDescriptor* s, CountingJob* l)
        : JobDescriptor("Waiter", 0), queue(q), slowJob(s), later(l) {}
    void Run(void*) override {
      queue->PostJob(slowJob, 0);
      queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp);
      laterRunsDuringWait = later->runs.load();
    }
    JobQueue* queue;
    JobDescriptor* slowJob;
    CountingJob* later;
    int32_t laterRunsDuringWait = -1;
  } waiter(worker, &slow, &later);
  ASSERT_TRUE(own->PostJob(&first, 0));
  ASSERT_TRUE(JobSystem::RunOneJobNow());  // `own` becomes the last queue
  ASSERT_TRUE(own->PostJob(&waiter, 0));
  ASSERT_TRUE(own->PostJob(&later, 0));
  EXPECT_TRUE(own->WaitForFence(own->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(waiter.laterRunsDuringWait, 0);
  EXPECT_EQ(later.runs.load(), 1);
  DestroyJobQueue(own, kJobWaitHelp);
  DestroyJobQueue(worker, kJobWaitHelp);
}

// Fences complete strictly in closing order even when a later batch's job
// finishes first.
TEST_F(JobSystemTest, FencesCompleteInClosingOrder) {
  StartJobs(4);
  const int32_t bits[2] = {1, 2};
  ASSERT_EQ(system_->StartWorkers(nullptr, 0, 2, bits), 6u);
  JobQueue* queue = MakeQueue(1024, 6u, 0);
  struct Gate : JobDescriptor {
    Gate() : JobDescriptor("Gate", 0) {}
    void Run(void*) override {
      started.store(true);
      while (!open.load()) std::this_thread::yield();
    }
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
  } gate;
  CountingJob quick;
  ASSERT_TRUE(queue->PostJob(&gate, 0));
  EXPECT_EQ(queue->CloseBatch(), 1u);
  ASSERT_TRUE(EventuallyTrue([&] { return gate.started.load(); }));
  ASSERT_TRUE(queue->PostJob(&quick, 0));
  EXPECT_EQ(queue->CloseBatch(), 2u);
  ASSERT_TRUE(EventuallyTrue([&] { return quick.runs.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(queue->CompletedFence(), 0u) << "batch 2 waits for batch 1";
  EXPECT_FALSE(queue->WaitForFence(2, kJobWaitPoll));
  gate.open.store(true);
  EXPECT_TRUE(queue->WaitForFence(1, kJobWaitHelp));
  EXPECT_TRUE(EventuallyTrue([&] { return queue->CompletedFence() == 2u; }));
  DestroyJobQueue(queue, kJobWaitHelp);
}

// Creating a queue pauses every job thread: it returns only once a thread
// inside a long job has come back to its scheduling loop.
TEST_F(JobSystemTest, CreatingAQueueWaitsForRunningJobsToReachTheirLoop) {
  StartJobs(2);
  ASSERT_EQ(system_->StartWorkers(nullptr, 0, 1, nullptr), 2u);
  JobQueue* queue = MakeQueue(1024, 2u, 0);
  struct Long : JobDescriptor {
    Long() : JobDescriptor("Long", 0) {}
    void Run(void*) override {
      started.store(true);
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
      while (std::chrono::steady_clock::now() < end) {
      }
      finished.store(true);
    }
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
  } longJob;
  ASSERT_TRUE(queue->PostJob(&longJob, 0));
  ASSERT_TRUE(EventuallyTrue([&] { return longJob.started.load(); }));
  JobQueue* second = MakeQueue(1024, 3u, 0);
  EXPECT_TRUE(longJob.finished.load());
  // The worker sees the new queue.
  CountingJob job;
  ASSERT_TRUE(second->PostJob(&job, 0));
  EXPECT_TRUE(EventuallyTrue([&] { return job.runs.load() == 1; }));
  DestroyJobQueue(second, kJobWaitHelp);
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobSystemTest, IdleWorkersSleepAndAPostWakesThem) {
  StartJobs(8);
  ASSERT_EQ(system_->StartWorkers(nullptr, 0, 7, nullptr), 0xFEu);
  // A spinning worker never reaches the idle wait: all seven there at once
  // shows that every one of them went to sleep.
  EXPECT_TRUE(EventuallyTrue([] { return JobSystem::SleepingThreadCount() == 7; }))
      << "idle workers sleep instead of spinning";

  JobQueue* queue = MakeQueue(1024, 0xFEu, 0);
  CountingJob job;
  std::thread([&] { queue->PostJob(&job, 0); }).join();
  EXPECT_TRUE(EventuallyTrue([&] { return job.runs.load() == 1; }));
  // One wake for one record: a sleeper takes it (starting a new wake
  // generation), or a worker between two timed waits takes it on its way
  // back into the wait and looks for the work itself. Either way it is
  // taken: a wake left lying would keep a thread from sleeping.
  EXPECT_TRUE(EventuallyTrue([] { return JobSystem::WakeTokens() == 0; })) << "the wake was taken";
  EXPECT_TRUE(EventuallyTrue([] { return JobSystem::SleepingThreadCount() == 7; }))
      << "back to sleep after finding no work";
  DestroyJobQueue(queue, kJobWaitHelp);
}

TEST_F(JobSystemTest, IdleWorkersSleepThroughBatchesThatOnlyTheCallerRuns) {
  // A frame's phases are batches of a queue only the calling thread serves:
  // posting them and seeing them complete wakes no idle worker (each wake
  // for records or for a change would start a new wake generation once a
  // worker took it). With several records a batch, each record taken leaves
  // the next behind; records posted by a thread that is not a job thread
  // come to the caller as well. The sleep bound is lengthened so that no
  // timed wake-up starts a generation of its own.
  struct SleepBound {
    SleepBound() { JobSystem::SetSleepBound(600000); }
    ~SleepBound() { JobSystem::SetSleepBound(0); }
  } bound;
  struct Case {
    const char* what;
    int recordsPerBatch;
    bool postedByOtherThread;
  };
  const Case cases[] = {
      {"one record a batch", 1, false},
      {"three records a batch", 3, false},
      {"sixteen records a batch", 16, false},
      {"three records a batch from another thread", 3, true},
  };
  for (const Case& c : cases) {
    StartJobs(8);
    ASSERT_EQ(system_->StartWorkers(nullptr, 0, 7, nullptr), 0xFEu);
    ASSERT_TRUE(EventuallyTrue([] { return JobSystem::SleepingThreadCount() == 7; }));
    JobQueue* own = MakeQueue(1024, 1u, 0);
    // Making the queue may wake every sleeper: the generation is read once
    // that wake has been taken and all seven sleep again.
    ASSERT_TRUE(EventuallyTrue([] { return !JobSystem::WakeIsPending() && JobSystem::SleepingThreadCount() == 7; }));
    const uint32_t generation = JobSystem::WakeGeneration();
    CountingJob job;
    for (int i = 0; i < 100; ++i) {
      const auto post = [&] {
        for (int r = 0; r < c.recordsPerBatch; ++r) ASSERT_TRUE(own->PostJob(&job, 0));
      };
      if (c.postedByOtherThread) {
        std::thread(post).join();
      } else {
        post();
      }
      ASSERT_TRUE(own->WaitForFence(own->CloseBatch(), kJobWaitHelp)) << c.what;
    }
    EXPECT_EQ(job.runs.load(), 100 * c.recordsPerBatch) << c.what;
    if (!c.postedByOtherThread) {
      EXPECT_EQ(JobSystem::WakeTokens(), 0) << c.what;
      EXPECT_EQ(JobSystem::WakeGeneration(), generation) << c.what << ": an idle worker was woken";
    } else {
      // The poster's wake stays for a thread on its way into the wait: a
      // worker that was still there may take it once or twice; none that
      // waits is woken (before, each batch woke them all).
      EXPECT_LE(JobSystem::WakeGeneration() - generation, 10u) << c.what << ": idle workers were woken";
    }
    EXPECT_EQ(JobSystem::SleepingThreadCount(), 7) << c.what;
    DestroyJobQueue(own, kJobWaitHelp);
    JobSystem::Shutdown();
  }
}

TEST_F(JobSystemTest, RecordsOfAQueueOneSleeperServesWakeThatSleeper) {
  // Seven idle workers; the queue is served by the last one only. A single
  // wake given to any sleeper would mostly go to one that cannot run the
  // record and sleeps again, leaving the record until the sleep bound: with
  // the bound lengthened past the hang guard, such a lost wake fails here.
  struct SleepBound {
    SleepBound() { JobSystem::SetSleepBound(600000); }
    ~SleepBound() { JobSystem::SetSleepBound(0); }
  } bound;
  StartJobs(8);
  ASSERT_EQ(system_->StartWorkers(nullptr, 0, 7, nullptr), 0xFEu);
  JobQueue* last = MakeQueue(1024, 0x80u, 0);
  CountingJob job;
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(EventuallyTrue([] { return JobSystem::SleepingThreadCount() == 7; }));
    ASSERT_TRUE(last->PostJob(&job, 0));
    last->CloseBatch();
    ASSERT_TRUE(EventuallyTrue([&] { return job.runs.load() == i; })) << "record " << i;
  }
  DestroyJobQueue(last, kJobWaitHelp);
  JobSystem::Shutdown();
}

TEST_F(JobSystemTest, FrameNumberCounts) {
  const uint32_t frame = JobSystem::FrameNumber();
  JobSystem::NextFrame();
  JobSystem::NextFrame();
  EXPECT_EQ(JobSystem::FrameNumber(), frame + 2);
}

// A kernel call that notes the bit it ran on.
struct BitCall : KernelCall {
  explicit BitCall(std::atomic<int32_t>* out, std::atomic<int32_t>* releases) : out_(out), releases_(releases) {}
  void Run() override { out_->store(ThreadContext::Current().jobThreadBit); }
  void Release() override {
    releases_->fetch_add(1);
    delete this;
  }
  std::atomic<int32_t>* out_;
  std::atomic<int32_t>* releases_;
};

TEST_F(JobSystemTest, RenderCallsRunOnTheRenderThread) {
  StartJobs(4);
  const uint32_t renderMask =
      JobSystem::CreateNamedThread(nullptr, &JobWorkerLoop, nullptr, 0, "Render", 3, kThreadPriorityCodeNormal);
  ASSERT_EQ(renderMask, 8u);
  JobQueue* kernel = MakeQueue(1024, 1, 1);
  JobQueue* render = MakeQueue(1024, renderMask, 1);
  KernelJobManager::Init(kernel, render, 0, 3);
  EXPECT_EQ(KernelJobManager::RenderBit(), 3);
  std::atomic<int32_t> bit{-1};
  std::atomic<int32_t> releases{0};

  EXPECT_TRUE(RunOnRenderThread(new BitCall(&bit, &releases)));
  EXPECT_EQ(bit.load(), 3);
  EXPECT_EQ(releases.load(), 1);

  bit.store(-1);
  RenderCallFence fence{nullptr, 0};
  EXPECT_TRUE(PostRenderThreadCall(new BitCall(&bit, &releases), &fence));
  EXPECT_EQ(fence.queue, render);
  EXPECT_NE(fence.fence, 0u);
  EXPECT_TRUE(fence.queue->WaitForFence(fence.fence, kJobWaitHelp));
  EXPECT_EQ(bit.load(), 3);

  // Called on the render thread, the call runs at once inside the job.
  struct Nested : KernelCall {
    Nested(std::atomic<int32_t>* out, std::atomic<int32_t>* releases) : out_(out), releases_(releases) {}
    void Run() override {
      const uint32_t before = KernelJobManager::RenderPoster()->Queue()->WriteOffset();
      RunOnRenderThread(new BitCall(out_, releases_));
      untouched = before == KernelJobManager::RenderPoster()->Queue()->WriteOffset();
    }
    std::atomic<int32_t>* out_;
    std::atomic<int32_t>* releases_;
    bool untouched = false;
  };
  bit.store(-1);
  Nested* nested = new Nested(&bit, &releases);
  struct Keep : KernelCall {
    explicit Keep(Nested* n) : inner(n) {}
    void Run() override {
      inner->Run();
      untouched = inner->untouched;
    }
    void Release() override {}
    Nested* inner;
    bool untouched = false;
  } keep(nested);
  EXPECT_TRUE(RunOnRenderThread(&keep));
  EXPECT_TRUE(keep.untouched);
  EXPECT_EQ(bit.load(), 3);
  delete nested;

  // Many posters on several threads through the poster's lock.
  KernelJobPoster* poster = KernelJobManager::KernelPoster();
  std::atomic<int32_t> kernelBit{-1};
  std::atomic<int32_t> kernelReleases{0};
  std::vector<std::thread> posters;
  for (int32_t t = 0; t < 3; ++t) {
    posters.emplace_back([&] {
      for (int32_t i = 0; i < 20; ++i) {
        BitCall* call = new BitCall(&kernelBit, &kernelReleases);
        // Not job threads: a full ring is a failure, tried again later.
        for (;;) {
          poster->Lock();
          const bool posted = poster->Post(call);
          poster->Unlock();
          if (posted) break;
          std::this_thread::yield();
        }
      }
    });
  }
  // The kernel queue is served by bit 0 alone: the test thread runs the calls
  // while the posters wait for room.
  while (kernelReleases.load() < 60) {
    if (!JobSystem::RunOneJobNow()) std::this_thread::yield();
  }
  for (std::thread& t : posters) t.join();
  EXPECT_EQ(kernelBit.load(), 0);

  KernelJobManager::Shutdown();
  EXPECT_EQ(KernelJobManager::RenderBit(), -1);
  EXPECT_EQ(KernelJobManager::KernelPoster(), nullptr);
  DestroyJobQueue(kernel, kJobWaitHelp);
  DestroyJobQueue(render, kJobWaitHelp);
  system_->StopThreads(renderMask);
  EXPECT_EQ(system_->ThreadForMask(renderMask), nullptr);
}

}  // namespace
