// A job queue provider for tests: every name gets the one queue it was made
// with (none when made with null); no pooled queues.
#pragma once

#include "src/core/jobs/job_queue_provider.h"

namespace test_support {

class OneQueueProvider final : public IJobQueueProvider {
 public:
  explicit OneQueueProvider(JobQueue* queue)
      : handle_(queue != nullptr ? new TrackedObject(queue, nullptr) : nullptr) {}
  ~OneQueueProvider() override {
    if (handle_ != nullptr) handle_->Release();
  }
  OneQueueProvider(const OneQueueProvider&) = delete;
  OneQueueProvider& operator=(const OneQueueProvider&) = delete;
  TrackedObject* GetQueue(const oStringA&) override {
    if (handle_ != nullptr) handle_->AddRef();
    return handle_;
  }
  TrackedObject* AcquirePooledQueue(const oStringA&) override { return nullptr; }

 private:
  TrackedObject* handle_;
};

}  // namespace test_support
