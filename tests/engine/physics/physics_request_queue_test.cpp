#include "engine/physics/physics_request_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"

using namespace oPhysics;

namespace {

class RequestQueue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(World::Initialise());
  }
  static void TearDownTestSuite() {
    World::Shutdown();
    JobSystem::Release();
  }

  RequestQueue() : world_(SerialParams()), queue_(&world_) { box_ = new BoxShape(oVector4(1, 1, 1)); }
  ~RequestQueue() override {
    for (auto& b : bodies_) {
      if (b->GetWorld() != nullptr) {
        Body* one = b.get();
        world_.RemoveBodies(&one, 1);
      }
      b->RemoveShape();
    }
    box_->Release();
  }
  static World::Params SerialParams() {
    World::Params params;
    params.serial = true;
    return params;
  }
  // A body apart from the others (no contacts between them).
  Body* NewBody() {
    oMatrix44 at = oMatrix44::Identity();
    at.translation = oVector4(10.0f * static_cast<float>(bodies_.size()), 0, 0, 1);
    bodies_.push_back(std::make_unique<BodyKind1>(at));
    bodies_.back()->SetShape(box_, oMatrix44::Identity());
    return bodies_.back().get();
  }

  World world_;
  PhysicsRequestQueue queue_;
  BoxShape* box_;
  std::vector<std::unique_ptr<Body>> bodies_;
};

TEST_F(RequestQueue, AnAddCancelledByARemovalNeverReachesTheWorld) {
  Body* b = NewBody();
  queue_.QueueAddBodies(&b, 1);
  queue_.QueueAddBodies(&b, 1);  // queued once
  EXPECT_EQ(queue_.BodiesToAdd(), 1u);
  queue_.QueueRemoveBodies(&b, 1);
  EXPECT_EQ(queue_.BodiesToAdd(), 0u);
  EXPECT_EQ(queue_.BodiesToRemove(), 0u);  // a body in no world only loses its add
  queue_.Flush(true);
  EXPECT_EQ(b->GetWorld(), nullptr);
}

TEST_F(RequestQueue, AdditionsWaitForTheOwnerToGoLiveRemovalsDoNot) {
  Body* present = NewBody();
  world_.AddBodies(&present, 1);
  Body* a = NewBody();
  Body* c = NewBody();
  queue_.QueueAddBodies(&a, 1);
  queue_.QueueAddBodies(&c, 1);
  queue_.QueueRemoveBodies(&present, 1);
  queue_.QueueRemoveBodies(&present, 1);  // queued once
  queue_.QueueAddException(a, c);
  EXPECT_EQ(queue_.BodiesToRemove(), 1u);

  queue_.Flush(false);
  EXPECT_EQ(present->GetWorld(), nullptr);
  EXPECT_EQ(a->GetWorld(), nullptr);
  EXPECT_EQ(queue_.BodiesToAdd(), 2u);
  EXPECT_EQ(queue_.BodiesToRemove(), 0u);
  EXPECT_EQ(queue_.ExceptionsToAdd(), 1u);

  queue_.Flush(true);
  EXPECT_EQ(a->GetWorld(), &world_);
  EXPECT_EQ(c->GetWorld(), &world_);
  EXPECT_EQ(queue_.BodiesToAdd(), 0u);
  EXPECT_EQ(queue_.ExceptionsToAdd(), 0u);
  EXPECT_FALSE(PhysicsRequestQueue::IsFlushing());

  // A body of the world queued for removal and then for adding stays
  // queued for removal: only bodies in no world are added.
  queue_.QueueRemoveBodies(&a, 1);
  queue_.QueueAddBodies(&a, 1);
  EXPECT_EQ(queue_.BodiesToAdd(), 0u);
  EXPECT_EQ(queue_.BodiesToRemove(), 1u);
  queue_.Flush(true);
  EXPECT_EQ(a->GetWorld(), nullptr);
  // A body of another world is left alone.
  World other(SerialParams());
  PhysicsRequestQueue otherQueue(&other);
  otherQueue.QueueRemoveBodies(&c, 1);
  EXPECT_EQ(otherQueue.BodiesToRemove(), 0u);
}

// Four threads queue their own bodies, cancel every other one and queue
// removals of bodies already in the world, all at once.
TEST_F(RequestQueue, QueueOperationsFromFourThreadsKeepEveryRequest) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 64;
  std::vector<std::vector<Body*>> mine(kThreads), present(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) mine[t].push_back(NewBody());
    for (int i = 0; i < 8; ++i) {
      Body* b = NewBody();
      world_.AddBodies(&b, 1);
      present[t].push_back(b);
    }
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        queue_.QueueAddBodies(&mine[t][i], 1);
        if (i % 2 == 1) queue_.QueueRemoveBodies(&mine[t][i], 1);
        if (i < 8) queue_.QueueRemoveBodies(&present[t][i], 1);
        queue_.QueueAddException(mine[t][0], mine[t][i]);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(queue_.BodiesToAdd(), static_cast<uint32_t>(kThreads * kPerThread / 2));
  EXPECT_EQ(queue_.BodiesToRemove(), static_cast<uint32_t>(kThreads * 8));
  EXPECT_EQ(queue_.ExceptionsToAdd(), static_cast<uint32_t>(kThreads * kPerThread));
  queue_.Flush(true);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(mine[t][i]->GetWorld(), i % 2 == 0 ? &world_ : nullptr);
    for (Body* b : present[t]) EXPECT_EQ(b->GetWorld(), nullptr);
  }
}

}  // namespace
