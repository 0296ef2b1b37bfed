// ResourceLoader: the loader core of the resource system. It keeps the
// queues of load, part, release and unload requests, chooses the request to
// serve, owns the one file open for reading (opening the same name again
// reuses it) and the callback table of its operations, runs the load stages
// of the active batch (the request's own load and the dependencies it pulls
// in, worked from the batch's end) in time slices, finalises completed parts
// and unloads. Entered only through the manager's schedulers,
// ResourceManager::Service and ResourceManager::RunCompletions, always under
// the resource lock; the file layer's threads only settle the callback slots
// of the operations a stage waits for, and handlers' outside work only sets
// the completion words of their external-load records.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "src/core/file/file_async.h"
#include "src/core/file/file_request.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/thread.h"
#include "src/core/text/string.h"

class ResourceLoadInfo;
class ResourceLoadObserver;
class ResourceOverlay;
struct ExternalLoadRecord;

// The callback table of the loader's file operations: one slot {state, load
// info} per read or synchronise in flight, its index passed as the
// operation's context (the callback id). States: 0 free, 1 outstanding,
// 2 failed, 3 done. A failed operation leaves its "Failed file op " text as
// the last file error. Slots are settled on the file layer's threads under
// the table's own lock.
class FileOpCallbacks : public oFileRequestListener {
 public:
  // Takes a free slot (growing the table when none is) for an operation of
  // info; answers its id.
  uint32_t Take(const ResourceLoadInfo* info);
  // Builds the failure text of a failed operation, then settles its slot.
  void OnComplete(oFileRequest* request, bool ok) override;
  void OnRequestDone(void* context, bool ok) override;
  bool Query() override { return false; }
  // Any slot in state 1.
  bool Outstanding() const { return outstanding_.load(std::memory_order_acquire) > 0; }
  // Frees the settled slots (states 2 and 3).
  void FreeSettled();
  // Waits at most milliseconds for the last outstanding operation to
  // settle (at once when none is outstanding).
  void WaitSettled(uint32_t milliseconds);
  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  void ClearFailure() { failed_.store(false, std::memory_order_release); }
  oStringA LastError();

 private:
  struct Slot {
    int32_t state = 0;
    const ResourceLoadInfo* info = nullptr;
  };
  std::vector<Slot> slots_;
  std::atomic<int32_t> outstanding_{0};
  std::atomic<bool> failed_{false};
  oEvent settled_{true};
  oCriticalSection lock_;
  oStringA lastError_;
};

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
  // Takes every request of the overlay out of the queues and the batch
  // (shutdown).
  void Forget(ResourceOverlay* overlay);
  // A load that a running load depends on: with a batch active it joins the
  // batch (stage 1) and loads before the load that needs it finishes;
  // otherwise it is queued as any changed load.
  void ActivateDependency(ResourceOverlay* overlay);
  bool InBatch(const ResourceOverlay* overlay) const;

  // The one file open for reading: the same name opens nothing new. Null
  // (and nothing open) when the file cannot be opened.
  oFileAsync* OpenFile(const oStringA& name);
  oFileAsync& File() { return file_; }
  void CloseFile();
  FileOpCallbacks& Callbacks() { return callbacks_; }

  // External loads of info's handlers: linked at the end of the list while
  // their word reads 0; forgotten when the handlers go.
  void AddExternalLoad(const ResourceLoadInfo* info, ExternalLoadRecord* record);
  void ForgetExternalLoads(const ResourceLoadInfo* info);
  // Drops the finished records; true while any is outstanding.
  bool ExternalLoadsOutstanding();

  // The observer (null: none); not owned. A new observer hears OnReset and
  // every loaded file's parts again at the next process step.
  void SetObserver(ResourceLoadObserver* observer) {
    observer_ = observer;
    if (observer != nullptr) reset_ = true;
  }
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
  struct BatchEntry {
    ResourceOverlay* overlay = nullptr;  // counted
    uint32_t part = 0;
  };
  struct ExternalLoad {
    const ResourceLoadInfo* info;
    ExternalLoadRecord* record;
  };
  ~ResourceLoader();
  void Drop(Request& request);
  static const char* PartName(ResourceOverlay* overlay, uint32_t part);
  static const char* PartName(const Request& request) { return PartName(request.overlay, request.part); }
  bool StartNext();
  // Opens the batch's last load (its main file); loads that cannot start are
  // taken out. False when the batch is empty.
  bool OpenBatchEnd();
  void PopBatch();
  void EndBatch();
  void FinaliseDependencies(ResourceLoadInfo* info);
  void Hold(ResourceOverlay* overlay);
  void LetGo(ResourceOverlay* overlay);
  static void RemoveFor(std::vector<Request>& queue, ResourceOverlay* overlay, bool mainOnly,
                        std::vector<Request>* removed);

  std::atomic<int32_t> refCount_{1};
  bool busy_ = false;
  bool reset_ = false;
  void AnnounceLoaded();
  std::vector<ResourceOverlay*> changed_;
  std::vector<Request> pending_;
  std::vector<Request> finalise_;
  std::vector<Request> releases_;
  std::vector<Request> unloads_;
  Request current_;
  bool hasCurrent_ = false;
  std::vector<BatchEntry> batch_;
  uint64_t batchStart_ = 0;
  uint32_t completed_ = 0;
  oFileAsync file_;
  oStringA fileName_;
  FileOpCallbacks callbacks_;
  std::vector<ExternalLoad> externalLoads_;
  ResourceOverlay* lastServed_ = nullptr;
  ResourceLoadObserver* observer_ = nullptr;
};
