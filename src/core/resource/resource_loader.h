// ResourceLoader: the loader core of the resource system, entered only
// through the manager's schedulers, ResourceManager::Service and
// ResourceManager::RunCompletions, always under the resource lock.
//
// Poll and Complete drain the pending re-resolution list of
// ResourceSystem; the request queues are served by Process and ProcessAll.
// The reference count is atomic and held by the manager and schedulers.
#pragma once

#include <atomic>
#include <cstdint>

class ResourceLoader {
 public:
  ResourceLoader() = default;
  ResourceLoader(const ResourceLoader&) = delete;
  ResourceLoader& operator=(const ResourceLoader&) = delete;

  void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  // The poll step; true when it changed anything.
  bool Poll();
  // While requests or unloads are pending: process, complete, unload.
  void ProcessAll();
  // The completion step.
  void Complete();
  // The unload step.
  void ProcessUnloads();
  // The process step with a budget in microseconds (0: unlimited).
  void Process(uint64_t budgetMicroseconds);

  bool IsBusy() const { return busy_; }

  // Memory accounting settings (reset at the first start-up).
  uint32_t perAllocationOverhead = 0;
  uint32_t fixedOverhead = 32;

 private:
  ~ResourceLoader() = default;
  std::atomic<int32_t> refCount_{1};
  bool busy_ = false;
};
