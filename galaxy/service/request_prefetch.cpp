#include "galaxy/service/request_prefetch.h"

#include <thread>

#include "galaxy/sectors/system_access.h"
#include "src/core/platform/engine_assert.h"

void RequestPrefetch::Start(SystemAccess* access, JobQueue* queue, const std::vector<SystemAddress>& addresses) {
  Clear();
  access_ = access;
  // A queue no thread serves would hold its jobs for good.
  queue_ = queue != nullptr && queue->AffinityMask() != 0 ? queue : nullptr;
  count_ = static_cast<uint32_t>(addresses.size());
  slots_ = std::make_unique<Slot[]>(count_);
  for (uint32_t i = 0; i < count_; ++i) slots_[i].address = addresses[i];
  QueueMore();
}

void RequestPrefetch::QueueMore() {
  while (queue_ != nullptr && nextQueued_ < count_ && inFlight_.load(std::memory_order_acquire) < kJobsInFlight) {
    const Range range{nextQueued_, count_ - nextQueued_ < kBatch ? count_ - nextQueued_ : kBatch};
    for (uint32_t i = 0; i < range.count; ++i) slots_[range.first + i].state.store(kQueued, std::memory_order_relaxed);
    inFlight_.fetch_add(1, std::memory_order_acq_rel);
    void* payload = queue_->Reserve(this, sizeof(Range), 0);
    if (payload == nullptr) {
      // Nothing could be queued: the rest resolves on the caller.
      for (uint32_t i = 0; i < range.count; ++i)
        slots_[range.first + i].state.store(kWaiting, std::memory_order_relaxed);
      inFlight_.fetch_sub(1, std::memory_order_acq_rel);
      queue_ = nullptr;
      return;
    }
    *static_cast<Range*>(payload) = range;
    queue_->Publish();
    queue_->CloseBatch();
    nextQueued_ += range.count;
  }
}

void RequestPrefetch::Run(void* payload) {
  const Range range = *static_cast<const Range*>(payload);
  for (uint32_t i = range.first; i < range.first + range.count; ++i) {
    Slot& slot = slots_[i];
    slot.request = access_->GetSystem(slot.address);
    slot.state.store(kResolved, std::memory_order_release);
  }
  // The last touch of this object by the job.
  inFlight_.fetch_sub(1, std::memory_order_acq_rel);
}

bool RequestPrefetch::Take(uint32_t index, SystemRequestRef* out) {
  ENGINE_ASSERT(index < count_);
  QueueMore();
  Slot& slot = slots_[index];
  switch (slot.state.load(std::memory_order_acquire)) {
    case kResolved:
      // Another job may have been making the same cell: then the request
      // is resolved here once that cell is made.
      if (slot.request && slot.request->State() == SystemRequest::kUnresolved &&
          slot.request->Resolve() == SystemRequest::kUnresolved) {
        return false;
      }
      *out = std::move(slot.request);
      slot.state.store(kTaken, std::memory_order_relaxed);
      return true;
    case kWaiting:
      if (queue_ != nullptr) return false;  // its batch is queued once one in flight finishes
      *out = access_->GetSystem(slot.address);
      slot.state.store(kTaken, std::memory_order_relaxed);
      return true;
    case kQueued:
      return false;
    default:
      *out = SystemRequestRef();
      return true;
  }
}

void RequestPrefetch::Clear() {
  // Every queued job runs: the queue is drained before it is destroyed.
  while (inFlight_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  slots_.reset();
  count_ = 0;
  nextQueued_ = 0;
  queue_ = nullptr;
}
