// Shared helpers of the job tests: a fixture that runs the job system on the
// test thread with a chosen processor count, and small job types.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "src/core/jobs/job_system.h"
#include "src/core/platform/thread_context.h"
#include "tests/support/wait_until.h"

// Runs the job system for one test; the test thread is bit 0.
class JobSystemFixture : public ::testing::Test {
 protected:
  void StartJobs(uint32_t processorCount) {
    ASSERT_TRUE(JobSystem::Init(processorCount));
    system_ = JobSystem::Instance();
  }
  void TearDown() override {
    if (JobSystem::Instance() != nullptr) JobSystem::Shutdown();
  }
  JobQueue* MakeQueue(uint32_t capacity, uint32_t mask, uint32_t level) {
    return system_->CreateQueueNamed("Test", capacity, mask, level);
  }

  JobSystem* system_ = nullptr;
};

// Counts its runs and cancels; payload (when given) is one int written to a
// result slot.
class CountingJob : public JobDescriptor {
 public:
  explicit CountingJob(const char* name = "CountingJob") : JobDescriptor(name, 0) {}
  void Run(void* payload) override {
    if (payload != nullptr) last.store(*static_cast<int32_t*>(payload));
    runs.fetch_add(1);
  }
  void Cancel(void* /*payload*/) override { cancels.fetch_add(1); }

  std::atomic<int32_t> runs{0};
  std::atomic<int32_t> cancels{0};
  std::atomic<int32_t> last{-1};
};

// Waits (polling) until the predicate holds; false only on the hang guard.
template <typename Predicate>
bool EventuallyTrue(Predicate predicate) {
  return test_support::WaitUntil(predicate);
}
