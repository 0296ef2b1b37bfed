// RequestPrefetch: system requests resolved ahead of a staged walk on the
// galaxy's worker queue, so that the walk's items only read requests whose
// sector cells are already generated. The walk takes the requests in any
// order by index; jobs resolve them in order, a batch of kBatch at a time,
// with at most kJobsInFlight batches queued (the worker ring is small).
//
// Start, Take and Clear run on one thread (the walk's); the jobs run on the
// queue's worker threads. Without a queue that worker threads serve (or
// when a job cannot be queued) Take resolves on the caller, as a walk
// without prefetching would. Clear and the destructor wait for the queued
// jobs before they release the requests. An index outside the started list
// is a contract fault (asserted).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "galaxy/sectors/system_request.h"
#include "src/core/jobs/job_queue.h"

class SystemAccess;

class RequestPrefetch final : public JobDescriptor {
 public:
  static constexpr uint32_t kBatch = 8;
  static constexpr uint32_t kJobsInFlight = 2;

  RequestPrefetch() : JobDescriptor("RequestPrefetch", 0) {}
  ~RequestPrefetch() override { Clear(); }

  // Replaces the list (after waiting for the jobs of the last one) and
  // queues the first batches. `queue` may be null.
  void Start(SystemAccess* access, JobQueue* queue, const std::vector<SystemAddress>& addresses);
  // The request of list entry `index` once resolved (moved out: a second
  // Take of the same index answers an empty reference); false while a
  // worker still resolves it or its cell is still being made. Queues
  // further batches as jobs finish.
  bool Take(uint32_t index, SystemRequestRef* out);
  // Waits for the queued jobs and releases every request not taken.
  void Clear();
  uint32_t Count() const { return count_; }

  void Run(void* payload) override;

 private:
  enum : uint8_t { kWaiting = 0, kQueued = 1, kResolved = 2, kTaken = 3 };
  struct Slot {
    SystemAddress address;
    SystemRequestRef request;
    std::atomic<uint8_t> state{kWaiting};
  };
  struct Range {
    uint32_t first;
    uint32_t count;
  };
  void QueueMore();

  SystemAccess* access_ = nullptr;
  JobQueue* queue_ = nullptr;
  std::unique_ptr<Slot[]> slots_;
  uint32_t count_ = 0;
  uint32_t nextQueued_ = 0;
  std::atomic<uint32_t> inFlight_{0};
};
