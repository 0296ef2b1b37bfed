// A job queue provider over one queue: every queue name answers it. The
// provider holds one handle of the queue; the queue goes with the last
// handle.
#pragma once

#include "src/core/jobs/job_queue_provider.h"

namespace galaxy_map_tool {

class OneQueue final : public IJobQueueProvider {
 public:
  explicit OneQueue(JobQueue* queue) : handle_(new TrackedObject(queue, nullptr)) {}
  ~OneQueue() override { handle_->Release(); }
  OneQueue(const OneQueue&) = delete;
  OneQueue& operator=(const OneQueue&) = delete;
  TrackedObject* GetQueue(const oStringA&) override {
    handle_->AddRef();
    return handle_;
  }
  TrackedObject* AcquirePooledQueue(const oStringA&) override { return nullptr; }

 private:
  TrackedObject* handle_;
};

}  // namespace galaxy_map_tool
