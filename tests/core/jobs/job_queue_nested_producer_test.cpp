// A producer inside a job that fills another queue's ring, with no other
// job thread to drain it: the job system runs on a guarded thread of its own
// (bit 0, no workers), so that a wait that never ends fails the test.
#include <cstdint>
#include <vector>

#include "job_test_support.h"
#include "tests/support/hang_guard.h"

namespace {

// Appends each record's number to a list (one thread runs them all).
class SequenceJob : public JobDescriptor {
 public:
  SequenceJob() : JobDescriptor("SequenceJob", 0) {}
  void Run(void* payload) override { seen.push_back(*static_cast<int32_t*>(payload)); }
  std::vector<int32_t> seen;
};

// The outer job: posts `count` numbered records into the inner queue, far
// more than its ring holds, then waits for them.
class ProducerJob : public JobDescriptor {
 public:
  ProducerJob() : JobDescriptor("ProducerJob", 0) {}
  void Run(void* /*payload*/) override {
    for (int32_t i = 0; i < count; ++i) {
      auto* number = static_cast<int32_t*>(inner->Reserve(&sequence, sizeof(int32_t), 0));
      if (number == nullptr) return;
      *number = i;
      inner->Publish();
    }
    // A job cannot wait for a later batch of its own queue: that batch
    // completes only after the job's own.
    if (waitInner) innerWaited = inner->WaitForFence(inner->CloseBatch(), kJobWaitHelp);
  }
  JobQueue* inner = nullptr;
  int32_t count = 0;
  bool waitInner = true;
  bool innerWaited = false;
  SequenceJob sequence;
};

// The inner ring (128 bytes) holds three 48-byte records; forty are posted.
// Inside a job of a level, the scheduler helps only with higher levels, so
// each case once found no job it was allowed to run and spun for good.
TEST(JobQueueNestedProducer, FullRingWaiterRunsTheQueuesOwnRecordsInOrder) {
  struct Case {
    const char* name;
    uint32_t outerLevel;
    uint32_t innerLevel;
    uint32_t innerMask;
    bool sameQueue;  // the job posts into its own queue
  };
  const Case cases[] = {
      {"level 0 inside level 0", 0, 0, 0xFFFFFFFFu, false},
      {"level 0 inside level 0, one thread's queue", 0, 0, 1u, false},
      {"level 1 inside level 1", 1, 1, 0xFFFFFFFFu, false},
      {"level 0 inside level 2", 2, 0, 0xFFFFFFFFu, false},
      {"level 2 inside level 0 (the scheduler's own reach)", 0, 2, 0xFFFFFFFFu, false},
      {"a one-thread queue's job posting into its own ring", 0, 0, 1u, true},
  };
  constexpr int32_t kRecords = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::RunWithHangGuard([&] {
      ASSERT_TRUE(JobSystem::Init(2));
      JobSystem* system = JobSystem::Instance();
      JobQueue* inner = system->CreateQueueNamed("Inner", 128, c.innerMask, c.innerLevel);
      JobQueue* outer = c.sameQueue ? inner : system->CreateQueueNamed("Outer", 1024, 0xFFFFFFFFu, c.outerLevel);
      ProducerJob producer;
      producer.inner = inner;
      producer.count = kRecords;
      producer.waitInner = !c.sameQueue;
      ASSERT_TRUE(outer->PostJob(&producer, 0));
      EXPECT_TRUE(outer->WaitForFence(outer->CloseBatch(), kJobWaitHelp));
      EXPECT_EQ(producer.innerWaited, !c.sameQueue);
      EXPECT_TRUE(inner->WaitForFence(inner->CloseBatch(), kJobWaitHelp));
      EXPECT_GT(inner->FullCount(), 0u) << "the ring was full while the job posted";
      std::vector<int32_t> expected;
      for (int32_t i = 0; i < kRecords; ++i) expected.push_back(i);
      EXPECT_EQ(producer.sequence.seen, expected) << "every record once, in posting order";
      if (!c.sameQueue) DestroyJobQueue(outer, kJobWaitHelp);
      DestroyJobQueue(inner, kJobWaitHelp);
      JobSystem::Shutdown();
    });
  }
}

}  // namespace
