/*
 * Checks where, when and in what order the command queue runs its commands. Each command writes
 * its id and its thread's mask to a shared log, and a counter of living commands shows whether
 * every reference was dropped. With the caller's own thread as render thread a push runs the
 * command at once; with a job worker the test must wait on a fence before it reads the log.
 */
#include "engine/ui/ui_thread_command_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "src/core/jobs/job_system.h"

namespace {

// Records where and in which order commands ran.
struct Log {
  std::mutex lock;
  std::vector<int> order;
  std::vector<uint32_t> threads;
};

// The destructor is protected, so a command can only end through Release, and alive falls back to
// 0 only when both the test and the queue have let go.
class Command final : public sui::ThreadCommand {
 public:
  Command(Log* log, int id, std::atomic<int>* alive) : log_(log), id_(id), alive_(alive) { alive_->fetch_add(1); }
  void Execute() override {
    std::lock_guard<std::mutex> guard(log_->lock);
    log_->order.push_back(id_);
    log_->threads.push_back(JobSystem::CurrentThreadMask());
  }

 protected:
  ~Command() override { alive_->fetch_sub(1); }

 private:
  Log* log_;
  int id_;
  std::atomic<int>* alive_;
};

class UIThreadCommandQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(JobSystem::Init(4));
    const int32_t bits[1] = {1};
    // Bit 1 gives the worker the mask 1 << 1 = 2, distinct from the mask 1 used for the kernel
    // thread.
    renderMask = JobSystem::Instance()->StartWorkers(nullptr, 0, 1, bits);
    ASSERT_EQ(renderMask, 2u);
  }
  void TearDown() override {
    if (JobSystem::Instance() != nullptr) JobSystem::Shutdown();
  }
  uint32_t renderMask = 0;
  Log log;
  std::atomic<int> alive{0};
};

TEST_F(UIThreadCommandQueueTest, WithoutASeparateRenderThreadCommandsRunAtOnce) {
  UIThreadCommandQueue queue(1);  // the kernel thread renders
  EXPECT_TRUE(queue.RunsInline());
  auto* command = new Command(&log, 1, &alive);
  // Fence 0 means there is nothing to wait for, so the log can be read right away and without its
  // lock.
  EXPECT_EQ(queue.PushCommandWithFence(command), 0u);
  ASSERT_EQ(log.order.size(), 1u);  // already ran
  EXPECT_EQ(log.threads[0], JobSystem::CurrentThreadMask());
  command->Release();
  EXPECT_EQ(alive.load(), 0);
}

TEST_F(UIThreadCommandQueueTest, CommandsRunOnTheRenderThreadInPushOrder) {
  uint32_t fence = 0;
  {
    UIThreadCommandQueue queue(renderMask);
    ASSERT_FALSE(queue.RunsInline());
    std::vector<int> pushed;
    std::mutex pushedLock;
    auto pushFrom = [&](int first) {
      for (int i = first; i < first + 50; ++i) {
        auto* command = new Command(&log, i, &alive);
        {
          // The lock spans both the note and the push. Otherwise one thread could note 3, the
          // other note and push 1000, and only then 3 be pushed, so pushed would no longer match
          // the queue's order.
          std::lock_guard<std::mutex> guard(pushedLock);
          pushed.push_back(i);
          queue.PushCommand(command);
        }
        command->Release();  // the queue keeps its own reference until the command ran
      }
    };
    std::thread other(pushFrom, 1000);
    pushFrom(0);
    other.join();
    auto* last = new Command(&log, -1, &alive);
    // Pushed after the join, so this fence comes behind all 100 earlier commands; with this one
    // the log holds 101.
    fence = queue.PushCommandWithFence(last);
    last->Release();
    // 0 when the render thread already ran everything pushed.
    ASSERT_TRUE(queue.WaitForFence(fence));
    std::lock_guard<std::mutex> guard(log.lock);
    ASSERT_EQ(log.order.size(), 101u);
    pushed.push_back(-1);
    EXPECT_EQ(log.order, pushed);
    for (uint32_t thread : log.threads) EXPECT_EQ(thread, renderMask);
  }
  // Checked once the queue is destroyed, so that no reference of its own can still keep a command
  // alive.
  EXPECT_EQ(alive.load(), 0);
}

TEST_F(UIThreadCommandQueueTest, RenderInterfacesAreWhatTheContextHandedOver) {
  UIThreadCommandQueue queue(renderMask);
  sui::RenderInterfaces out;
  queue.GetRenderInterfaces(&out);
  EXPECT_EQ(out.hal, nullptr);
  sui::RenderInterfaces given;
  given.renderThreadId = 42;
  queue.SetRenderInterfaces(given);
  queue.GetRenderInterfaces(&out);
  EXPECT_EQ(out.renderThreadId, 42u);
}

}  // namespace
