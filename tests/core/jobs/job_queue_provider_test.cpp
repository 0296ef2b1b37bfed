// The named job-queue provider: queue creation from the definition, lookup
// by name, pools that lend and take back queues, and the provider's
// destruction while pooled queues are still out.
#include "src/core/jobs/job_queue_provider.h"
#include "job_test_support.h"
#include "src/core/text/string.h"

namespace {

TEST(JobQueueProviderRules, ClassSelectorGivesTheFlagsValue) {
  // Selectors 0, 1 and 2 count down to 2, 1 and 0; those tested from 3 up give all ones, 0xFFFF
  // included.
  const uint32_t expected[] = {2, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (uint16_t selector = 0; selector < 6; ++selector) {
    EXPECT_EQ(JobQueueFlagsValue(selector), expected[selector]) << selector;
  }
  EXPECT_EQ(JobQueueFlagsValue(0xFFFF), 0xFFFFFFFFu);
}

TEST(JobQueueProviderRules, MaskFromFlags) {
  const JobQueueProviderMasks masks{0x0Fu, 0x0Cu, 3};
  struct Case {
    uint16_t flags;
    uint32_t running;
    uint32_t expected;
  };
  // Flag bit 0 picks the second mask and flag bit 1 takes out the bit numbered by the third field.
  // With flags 3, 0x0C loses 1 << 3 and leaves 0x04. With one thread running the bit stays, so
  // flags 2 give the full 0x0F.
  const Case cases[] = {
      {0, 4, 0x0F}, {1, 4, 0x0C}, {2, 4, 0x07},  // resource thread's bit removed
      {3, 4, 0x04}, {2, 1, 0x0F},                // one job thread: kept
  };
  for (const Case& c : cases) {
    const JobQueueDefinition definition{"Q", 256, 0, c.flags};
    EXPECT_EQ(JobQueueDefinitionMask(definition, masks, c.running), c.expected) << c.flags << "/" << c.running;
  }
}

class JobQueueProviderTest : public JobSystemFixture {
 protected:
  void SetUp() override {
    StartJobs(4);
    const int32_t bits[2] = {1, 2};
    // The result is the mask of the started bits: 1 << 1 plus 1 << 2 is 6.
    ASSERT_EQ(system_->StartWorkers(nullptr, 0, 2, bits), 6u);
  }

  // Bits 0 to 2 by default, bits 1 and 2 as the alternative, and bit 2 as the one that flag 2
  // takes away.
  JobQueueProviderMasks Masks() const { return {7u, 6u, 2}; }
};

TEST_F(JobQueueProviderTest, NamedQueuesAreFoundIgnoringCaseAndUnknownNamesGetTheDefault) {
  const JobQueueDefinition named[] = {
      {"Physics", 512, 1, 0},
      {nullptr, 1024, 2, 1},  // found as "QuorlanDefault"
      {"Audio", 256, 5, 2},
  };
  // The two trailing numbers are the lengths of the named and pool arrays. One default queue and
  // three named ones make the four counted below.
  const JobQueueProviderDefinition definition{{"Main", 2048, 0, 0}, named, nullptr, 3, 0};
  JobQueueProvider provider(definition, Masks());
  EXPECT_EQ(system_->QueueCount(), 4u);

  TrackedObject* fallback = provider.GetQueue(oStringA());
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback, provider.DefaultHandle());
  EXPECT_EQ(fallback->Queue()->Capacity(), 2048u);
  // The definition holds selector 0, which stands for level 2; the numbers run in opposite
  // directions.
  EXPECT_EQ(fallback->Queue()->Level(), 2u);
  EXPECT_EQ(fallback->Queue()->AffinityMask(), 7u);
  // One reference is the provider's own and one was added by GetQueue, so each successful lookup
  // needs its own Release.
  EXPECT_EQ(fallback->References(), 2);
  fallback->Release();

  TrackedObject* unknown = provider.GetQueue(oStringA("Nothing"));
  EXPECT_EQ(unknown, provider.DefaultHandle()) << "never null";
  unknown->Release();

  TrackedObject* physics = provider.GetQueue(oStringA("pHYSICS"));
  ASSERT_NE(physics, provider.DefaultHandle());
  EXPECT_EQ(physics->Queue()->Capacity(), 512u);
  EXPECT_EQ(physics->Queue()->Level(), 1u);

  // A definition without a name still gets a queue of its own, separate from the default handle
  // that unknown names receive.
  TrackedObject* unnamed = provider.GetQueue(oStringA("quorlandefault"));
  ASSERT_NE(unnamed, provider.DefaultHandle());
  EXPECT_EQ(unnamed->Queue()->Capacity(), 1024u);
  EXPECT_EQ(unnamed->Queue()->Level(), 0u);
  EXPECT_EQ(unnamed->Queue()->AffinityMask(), 6u) << "alternative mask";

  TrackedObject* audio = provider.GetQueue(oStringA("AUDIO"));
  EXPECT_EQ(audio->Queue()->AffinityMask(), 7u & ~(1u << 2)) << "kept off the resource thread";
  EXPECT_EQ(audio->Queue()->Level(), 2u) << "a flags value beyond 2 is served as level 2";

  // The queues run jobs.
  CountingJob job;
  ASSERT_TRUE(physics->Queue()->PostJob(&job, 0));
  EXPECT_TRUE(physics->Queue()->WaitForFence(physics->Queue()->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(job.runs.load(), 1);

  physics->Release();
  unnamed->Release();
  audio->Release();
  EXPECT_EQ(system_->QueueCount(), 4u) << "the provider still holds its handles";
}

TEST_F(JobQueueProviderTest, PoolLendsEachQueueToOneUserAtATime) {
  // The pool is looked up by its own name, "Workers", not by the name in its queue definition. The
  // final 2 is the number of queues it lends, and flags 1 give them the alternative mask 6.
  const JobQueuePoolDefinition pools[] = {{"Workers", {"Pooled", 512, 2, 1}, 2}};
  const JobQueueProviderDefinition definition{{nullptr, 1024, 0, 0}, nullptr, pools, 0, 1};
  JobQueueProvider provider(definition, Masks());
  EXPECT_EQ(provider.AcquirePooledQueue(oStringA("NoSuchPool")), nullptr);

  TrackedObject* first = provider.AcquirePooledQueue(oStringA("workers"));
  TrackedObject* second = provider.AcquirePooledQueue(oStringA("WORKERS"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Queue()->AffinityMask(), 6u);
  // Unlike GetQueue, which falls back to the default queue, an exhausted or unknown pool answers
  // null, so callers must check.
  EXPECT_EQ(provider.AcquirePooledQueue(oStringA("Workers")), nullptr) << "both are in use";

  first->Release();
  // A lent handle carries the pool's reference and the user's. Dropping the user's is what makes
  // the queue available again; there is no separate call to give it back.
  EXPECT_EQ(first->References(), 1) << "back with the pool's reference only";
  TrackedObject* again = provider.AcquirePooledQueue(oStringA("Workers"));
  EXPECT_EQ(again, first);
  again->Release();
  second->Release();
}

TEST_F(JobQueueProviderTest, PoolOutlivesTheProviderUntilItsLastHandleReturns) {
  const JobQueuePoolDefinition pools[] = {{"Pool", {"P", 512, 1, 0}, 2}};
  const JobQueueDefinition named[] = {{"Named", 512, 1, 0}};
  const JobQueueProviderDefinition definition{{nullptr, 1024, 0, 0}, named, pools, 1, 1};
  JobQueueProvider* provider = new JobQueueProvider(definition, Masks());
  // One default, one named and two pooled queues.
  EXPECT_EQ(system_->QueueCount(), 4u);
  TrackedObject* lent = provider->AcquirePooledQueue(oStringA("Pool"));
  TrackedObject* named_handle = provider->GetQueue(oStringA("named"));
  ASSERT_NE(lent, nullptr);
  delete provider;
  EXPECT_EQ(system_->QueueCount(), 3u) << "the default queue is gone; the pool and the held named queue stay";

  CountingJob job;
  // A lent queue must stay fully usable after the provider is deleted, not merely allocated.
  ASSERT_TRUE(lent->Queue()->PostJob(&job, 0));
  EXPECT_TRUE(lent->Queue()->WaitForFence(lent->Queue()->CloseBatch(), kJobWaitHelp));
  EXPECT_EQ(job.runs.load(), 1);

  lent->Release();
  // The last returned handle takes down both pooled queues, the idle one too: 3 - 2 leaves the
  // named queue, which lives until its own handle is released.
  EXPECT_EQ(system_->QueueCount(), 1u) << "the pool and both its queues are gone";
  named_handle->Release();
  EXPECT_EQ(system_->QueueCount(), 0u);
}

TEST_F(JobQueueProviderTest, PoolWithNothingOutGoesWithTheProvider) {
  const JobQueuePoolDefinition pools[] = {{"A", {nullptr, 256, 0, 0}, 3}, {"B", {nullptr, 256, 0, 0}, 1}};
  const JobQueueProviderDefinition definition{{nullptr, 1024, 0, 0}, nullptr, pools, 0, 2};
  {
    JobQueueProvider provider(definition, Masks());
    // The default queue plus pools of three and one.
    EXPECT_EQ(system_->QueueCount(), 5u);
    TrackedObject* b = provider.AcquirePooledQueue(oStringA("b"));
    ASSERT_NE(b, nullptr);
    // With this handle back before the scope ends, nothing is out when the provider is destroyed,
    // so its destructor alone must bring the count to 0.
    b->Release();
  }
  EXPECT_EQ(system_->QueueCount(), 0u);
}

}  // namespace
