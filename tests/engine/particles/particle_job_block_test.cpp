// The collision-job block, the forwarding record and particle effect
// references.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>

#include "engine/particles/particle_job_block.h"
#include "src/core/file/file_system.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"

namespace {

// The payload is an int copied out bytewise. The totals are atomic because jobs may run on several
// threads at once.
class CountingCollision : public JobDescriptor {
 public:
  CountingCollision() : JobDescriptor("TestCollision", 0) {}
  void Run(void* payload) override {
    int value;
    std::memcpy(&value, payload, sizeof value);
    sum.fetch_add(value);
    runs.fetch_add(1);
  }
  std::atomic<int> runs{0};
  std::atomic<int> sum{0};
};

// Each reservation takes one record and 96 bytes.
TEST(ParticleJobBlock, BlocksPublishWhenFullAndChargeNinetySixBytes) {
  ASSERT_TRUE(JobSystem::Init(2));
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("ParticleTest", 1u << 14, 0xFFFFFFFFu, 0);
  ASSERT_NE(queue, nullptr);
  CountingCollision job;
  // 200 bytes: two records, then the block is short of bytes with records left.
  ParticleJobBlock block{queue, 32, 200, 32, 200};
  const int values[] = {1, 10, 100, 1000, 10000};
  // From 200 bytes, 200 - 96 = 104 and 104 - 96 = 8. The third reservation needs more than 8, so a
  // new block starts and the counts return to 31 and 104.
  const uint32_t wantLeft[][2] = {{31, 104}, {30, 8}, {31, 104}, {30, 8}, {31, 104}};
  for (int i = 0; i < 5; ++i) {
    void* payload = block.ReserveCollisionJob(&job);
    ASSERT_NE(payload, nullptr);
    std::memcpy(payload, &values[i], sizeof values[i]);
    EXPECT_EQ(block.recordsLeft, wantLeft[i][0]) << i;
    EXPECT_EQ(block.bytesLeft, wantLeft[i][1]) << i;
  }
  // A block with no records left starts a new one as well.
  ParticleJobBlock single{queue, 1, 3584, 1, 3584};
  for (int i = 0; i < 2; ++i) {
    void* payload = single.ReserveCollisionJob(&job);
    ASSERT_NE(payload, nullptr);
    std::memcpy(payload, &values[i], sizeof values[i]);
    // The one record is used up each time although most of the 3584 bytes remain, so here the
    // record count alone forces the new block.
    EXPECT_EQ(single.recordsLeft, 0u);
  }
  // The last blocks have no later reservation to push them out, so the queue is published before
  // its batch is closed and waited for.
  queue->Publish();
  ASSERT_TRUE(queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp));
  // Five jobs from the first block and two from the second, which add 1 + 10. The counters are
  // read only after the fence, when all have run.
  EXPECT_EQ(job.runs.load(), 7);
  EXPECT_EQ(job.sum.load(), 11111 + 11);
  DestroyJobQueue(queue, kJobWaitHelp);
  JobSystem::Shutdown();
}

// Records its arguments and returns a marker address. The node values are made up and must not be
// dereferenced.
class Owner final : public ParticleListOwner {
 public:
  virtual ~Owner() = default;
  Node* ListOperation(Node* node, void* context) override {
    seen = node;
    seenContext = context;
    return reinterpret_cast<Node*>(0x40);
  }
  Node* seen = nullptr;
  void* seenContext = nullptr;
};

TEST(ParticleForward, TheRecordReachesTheOwnersListOperation) {
  Owner owner;
  // The last field starts at 7 so that the later check for 0 proves it was written.
  ParticleForwardRecord record{nullptr, nullptr, 7};
  SetParticleForward(&record, &owner);
  EXPECT_EQ(record.self, &owner);
  EXPECT_EQ(record.cleared, 0u);
  auto* node = reinterpret_cast<ParticleListOwner::Node*>(0x20);
  int context = 0;
  // The callback is a plain function, so the owner has to be passed back in as its first argument.
  EXPECT_EQ(record.callback(record.self, node, &context), reinterpret_cast<ParticleListOwner::Node*>(0x40));
  EXPECT_EQ(owner.seen, node);
  EXPECT_EQ(owner.seenContext, &context);
}

TEST(ParticleEffectRef, NamesAreQualifiedWithTheEffectTagOrKept) {
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_TRUE(ResourceSystem::Init(64));
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(1);
  struct Case {
    const char* name;
    bool qualify;
    const char* want;
  } cases[] = {{"sparks", true, "sparks:ParticleEffect"},
               {"", false, ""},
               {nullptr, false, ""},
               {"plain:tex", false, "plain:tex"}};
  for (const Case& c : cases) {
    // The reference is built in raw storage of the right size and alignment, so its destructor is
    // called by hand and nothing is deleted.
    alignas(ResourceRef) unsigned char storage[sizeof(ResourceRef)];
    ResourceRef* ref = ParticleEffectRef(reinterpret_cast<ResourceRef*>(storage), c.name, node, c.qualify);
    // A null name gives an empty one, so the trace prints the expected text rather than the
    // possibly null input.
    EXPECT_STREQ(ref->Name().Text(), c.want) << c.want;
    ref->~ResourceRef();
  }
  node->Release();
  ResourceSystem::Shutdown();
  oFileSystem::ShutDown();
}

}  // namespace
