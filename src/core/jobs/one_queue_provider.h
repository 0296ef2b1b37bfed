// A job queue provider over one queue: every queue name answers the queue
// it was made with (none when made with null); there are no pooled queues.
// The provider holds one handle of the queue, which goes with the last
// handle.
#pragma once

#include "src/core/jobs/job_queue_provider.h"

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
