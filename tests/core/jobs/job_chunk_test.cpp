// Records taken in chunks under eight job threads: barriers and fence order
// hold across chunks, each record runs once, records a thread has claimed
// are reachable by its own helping waits, a batch closed while records are
// still reserved and unpublished waits for them, and queues come and go
// (pausing every thread) while workers fall asleep and wake.
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "job_test_support.h"

namespace {

class JobChunkTest : public JobSystemFixture {
 protected:
  void SetUp() override {
    StartJobs(8);
    const int32_t bits[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(system_->StartWorkers(nullptr, 0, 7, bits), 0xFEu);
  }
};

// Each job checks, as it starts, that the fence of the barrier ahead of it
// has completed, and counts its own run.
struct OrderedJob : JobDescriptor {
  struct Payload {
    int32_t index;
    uint32_t barrierFence;  // 0: no barrier ahead
  };
  explicit OrderedJob(JobQueue* q, int32_t jobs) : JobDescriptor("OrderedJob", 0), queue(q), runs(jobs) {}
  void Run(void* payload) override {
    const Payload* p = static_cast<const Payload*>(payload);
    if (!queue->IsFenceComplete(p->barrierFence)) earlyStarts.fetch_add(1);
    runs[p->index].fetch_add(1);
  }
  JobQueue* queue;
  std::vector<std::atomic<int32_t>> runs;
  std::atomic<int32_t> earlyStarts{0};
};

TEST_F(JobChunkTest, BarriersAndFenceOrderHoldAcrossChunks) {
  constexpr int32_t kBatches = 40;
  constexpr int32_t kPerBatch = 200;
  struct Case {
    uint32_t mask;
    const char* what;
  };
  const Case cases[] = {{kJobMaskAllJobThreads, "poster helps"}, {0xFEu, "workers only"}};
  for (const Case& c : cases) {
    JobQueue* queue = MakeQueue(1u << 16, c.mask, 0);
    ASSERT_NE(queue, nullptr);
    OrderedJob job(queue, kBatches * kPerBatch);
    std::vector<uint32_t> fences;
    uint32_t barrierFence = 0;
    for (int32_t b = 0; b < kBatches; ++b) {
      // Published in groups of varying size, so that chunks meet group and
      // batch ends at different places.
      const int32_t group = 1 + (b * 7) % 50;
      for (int32_t i = 0; i < kPerBatch; ++i) {
        auto* payload = static_cast<OrderedJob::Payload*>(queue->Reserve(&job, sizeof(OrderedJob::Payload), 0));
        ASSERT_NE(payload, nullptr);
        *payload = {b * kPerBatch + i, barrierFence};
        if ((i + 1) % group == 0) queue->Publish();
      }
      queue->Publish();
      // A batch that has already completed keeps the fence before it.
      const uint32_t closed = queue->CloseBatch();
      ASSERT_TRUE(closed == barrierFence + 1 || closed == barrierFence) << closed;
      ASSERT_TRUE(queue->PostBarrier(closed));
      barrierFence = closed;
      fences.push_back(closed);
    }
    // Fences complete in closing order: whenever a later one is seen
    // complete, every earlier one is.
    for (auto it = fences.rbegin(); it != fences.rend(); ++it) {
      ASSERT_TRUE(queue->WaitForFence(*it, kJobWaitHelp));
      for (uint32_t earlier = 1; earlier < *it; ++earlier) ASSERT_TRUE(queue->IsFenceComplete(earlier)) << c.what;
    }
    EXPECT_EQ(job.earlyStarts.load(), 0) << c.what << ": a job started before the barrier ahead of it let go";
    for (int32_t i = 0; i < kBatches * kPerBatch; ++i) ASSERT_EQ(job.runs[i].load(), 1) << c.what << ", job " << i;
    DestroyJobQueue(queue, kJobWaitHelp);
  }
}

// A waiter helps until the signal right behind it in the same batch has run.
// When one thread has claimed both, only its own helping can run the signal.
TEST_F(JobChunkTest, HelpingWaitRunsRecordsItsThreadHasClaimed) {
  constexpr int32_t kPairs = 400;
  struct Signal : JobDescriptor {
    Signal() : JobDescriptor("Signal", 0) {}
    void Run(void* payload) override { (*static_cast<std::atomic<int32_t>* const*>(payload))->store(1); }
  } signal;
  struct Waiter : JobDescriptor {
    Waiter() : JobDescriptor("Waiter", 0) {}
    void Run(void* payload) override {
      std::atomic<int32_t>* flag = *static_cast<std::atomic<int32_t>* const*>(payload);
      // The deadline only guards against a hang of the whole test.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (flag->load() == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          stuck.fetch_add(1);
          return;
        }
        if (!JobSystem::RunOneJobNow()) std::this_thread::yield();
      }
    }
    std::atomic<int32_t> stuck{0};
  } waiter;
  JobQueue* queue = MakeQueue(1u << 16, kJobMaskAllJobThreads, 0);
  ASSERT_NE(queue, nullptr);
  std::unique_ptr<std::atomic<int32_t>[]> flags(new std::atomic<int32_t>[kPairs]);
  for (int32_t i = 0; i < kPairs; ++i) flags[i].store(0);
  for (int32_t i = 0; i < kPairs; ++i) {
    std::atomic<int32_t>* flag = &flags[i];
    *static_cast<std::atomic<int32_t>**>(queue->Reserve(&waiter, sizeof(flag), 0)) = flag;
    *static_cast<std::atomic<int32_t>**>(queue->Reserve(&signal, sizeof(flag), 0)) = flag;
  }
  queue->Publish();
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(waiter.stuck.load(), 0);
  for (int32_t i = 0; i < kPairs; ++i) ASSERT_EQ(flags[i].load(), 1) << i;
  DestroyJobQueue(queue, kJobWaitHelp);
}

// The pending count of a batch is raised once per publish: a batch closed
// between reserving and publishing still waits for the reserved records,
// and the records reserved after the close run in the next batch.
TEST_F(JobChunkTest, BatchClosedBeforePublishWaitsForItsReservedRecords) {
  CountingJob first, second;
  JobQueue* queue = MakeQueue(4096, kJobMaskAllJobThreads, 0);
  for (int32_t i = 0; i < 3; ++i) *static_cast<int32_t*>(queue->Reserve(&first, 4, 0)) = i;
  const uint32_t fence1 = queue->CloseBatch();
  EXPECT_EQ(fence1, 1u) << "reserved records are outstanding";
  EXPECT_FALSE(queue->IsFenceComplete(fence1));
  for (int32_t i = 0; i < 2; ++i) *static_cast<int32_t*>(queue->Reserve(&second, 4, 0)) = i;
  queue->Publish();
  EXPECT_TRUE(queue->WaitForFence(fence1, kJobWaitHelp));
  EXPECT_EQ(first.runs.load(), 3);
  EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(second.runs.load(), 2);
  DestroyJobQueue(queue, kJobWaitHelp);
}

// Sleeping workers give up their active bit, so a pause does not wait for
// them; one that wakes during a pause must wait for its end before it reads
// the queue lists again. Queues are created and destroyed (each a pause)
// while the workers keep falling asleep and waking for new records.
TEST_F(JobChunkTest, QueuesComeAndGoWhileWorkersSleepAndWake) {
  CountingJob job;
  JobQueue* steady = MakeQueue(4096, 0xFEu, 0);
  int32_t posted = 0;
  for (int32_t round = 0; round < 60; ++round) {
    JobQueue* queue = MakeQueue(4096, round % 2 == 0 ? 0xFEu : kJobMaskAllJobThreads, round % 3);
    ASSERT_NE(queue, nullptr);
    for (int32_t i = 0; i < 12; ++i) {
      ASSERT_TRUE(queue->PostJob(&job, 0));
      ASSERT_TRUE(steady->PostJob(&job, 0));
      posted += 2;
    }
    EXPECT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
    DestroyJobQueue(queue, kJobWaitHelp);
    // Now and then every worker reaches its sleep before the next round.
    if (round % 10 == 9) {
      ASSERT_TRUE(steady->WaitForFence(steady->CloseBatch(), kJobWaitHelp));
      ASSERT_TRUE(EventuallyTrue([] { return JobSystem::SleepingThreadCount() == 7; }));
    }
  }
  EXPECT_TRUE(steady->WaitForFence(steady->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(job.runs.load(), posted);
  DestroyJobQueue(steady, kJobWaitHelp);
}

}  // namespace
