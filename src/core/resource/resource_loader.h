// ResourceLoader: the loader core of the resource system. It keeps the
// queues of load, part, release and unload requests, chooses the request to
// serve, runs the load stages of the chosen part in time slices, finalises
// completed parts and unloads. Entered only through the manager's
// schedulers, ResourceManager::Service and ResourceManager::RunCompletions,
// always under the resource lock; the file layer's threads only count down
// the operations a stage waits for.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

class ResourceLoadInfo;
class ResourceLoadObserver;
class ResourceOverlay;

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

  // From the overlays (under the lock).
  void MarkChanged(ResourceOverlay* overlay);
  void QueuePart(ResourceOverlay* overlay, uint32_t part, int32_t priority, uint64_t deadline);
  void QueueRelease(ResourceOverlay* overlay, uint32_t part);
  // Takes every request of the overlay out of the queues (shutdown).
  void Forget(ResourceOverlay* overlay);

  // The observer (null: none); not owned.
  void SetObserver(ResourceLoadObserver* observer) { observer_ = observer; }
  ResourceLoadObserver* Observer() const { return observer_; }

  // Memory accounting settings (reset at the first start-up).
  uint32_t perAllocationOverhead = 0;
  uint32_t fixedOverhead = 32;

 private:
  struct Request {
    ResourceOverlay* overlay = nullptr;  // counted
    uint32_t part = 0;
    int32_t priority = 0;
    uint64_t deadline = 0;
    oStringA requesterTag;
  };
  ~ResourceLoader();
  void Drop(Request& request);
  static const char* PartName(const Request& request);
  bool StartNext();
  void Hold(ResourceOverlay* overlay);
  void LetGo(ResourceOverlay* overlay);
  static void RemoveFor(std::vector<Request>& queue, ResourceOverlay* overlay, bool mainOnly,
                        std::vector<Request>* removed);

  std::atomic<int32_t> refCount_{1};
  bool busy_ = false;
  std::vector<ResourceOverlay*> changed_;
  std::vector<Request> pending_;
  std::vector<Request> finalise_;
  std::vector<Request> releases_;
  std::vector<Request> unloads_;
  Request current_;
  bool hasCurrent_ = false;
  ResourceOverlay* lastServed_ = nullptr;
  ResourceLoadObserver* observer_ = nullptr;
};
