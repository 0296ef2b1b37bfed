// oFileIoWorker: the I/O thread of a file device. Requests submitted from any
// thread (Submit) are pushed onto a lock-free incoming stack; the thread takes
// the whole stack at once, in one wake-up, and handles it in submission
// order: cancels at once, the rest queued per file. It runs them one at a
// time in queue order: files ordered by their first request, requests by
// deadline and priority with a tolerance of 25 ms (FileRequestGoesBefore).
// The thread makes the device's own calls (Open, ReadAt, WriteAt, ...)
// itself, so "issued" is a call in progress; plain reads move at most 8 MB
// per call; reads through sections fill the file's read-ahead with whole
// buffers, copy stored bytes straight to the caller and run the processors
// on this thread.
//
// Built by a device (which must outlive it); destroyed by it, after which
// Submit refuses. Listeners run on the worker's thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/platform/thread.h"

class oFileDevice;
class oFileRequest;
struct oFileAsyncState;

class oFileIoWorker {
 public:
  static constexpr uint64_t kTolerance = 25;
  static constexpr uint64_t kReadChunk = 8388608;
  static constexpr int32_t kSingleRequestMode = 2;
  // Pause rounds the idle thread spins before it sleeps.
  static constexpr int32_t kIdleSpins = 64;

  // Starts the thread (named after the text, which must outlive the worker,
  // at the highest priority) at once.
  oFileIoWorker(oFileDevice* device, int32_t jobThread, const char* name);
  virtual ~oFileIoWorker();
  oFileIoWorker(const oFileIoWorker&) = delete;
  oFileIoWorker& operator=(const oFileIoWorker&) = delete;

  // At mount: limits 63 / 126 (1 / 2 in single-request mode).
  void OnMount(int32_t waitMode);
  // Makes the deadline absolute, sets status 1, takes a reference and wakes
  // the thread; false once the worker is stopping.
  bool Submit(oFileRequest* request);
  // Sets the stop flag and wakes the thread, which ends once it has run
  // every request it holds; the destructor then only waits. Any thread.
  void BeginStop();
  bool IsStopping() const { return stop_.load(std::memory_order_acquire); }
  // The event the processors of this device's files signal.
  oEvent* GetIoEvent() { return &ioEvent_; }
  // Milliseconds since the worker was set up.
  uint64_t Now() const;

  oThread* GetThread() { return thread_; }
  oFileDevice* GetDevice() const { return device_; }
  int32_t GetJobThread() const { return jobThread_; }
  uint32_t InFlightLimit() const { return inFlightLimit_; }
  uint32_t OverlappedLimit() const { return overlappedLimit_; }
  int32_t WaitMode() const { return waitMode_; }
  bool IsSetUp() const { return setUp_; }

 private:
  static void Loop(oThread* thread);
  void Run();
  bool TakeIncoming();
  // Spins a short while for new requests before the thread sleeps.
  bool SpinForIncoming();
  void Enqueue(oFileRequest* request);
  void HandleCancel(oFileRequest* cancel);
  oFileRequest* PickNext();
  void Execute(oFileRequest* request);
  int32_t ExecuteOpen(oFileRequest& request);
  int32_t ExecuteClose(oFileRequest& request);
  int32_t ExecutePlainRead(oFileRequest& request);
  int32_t ExecuteSectionRead(oFileRequest& request);
  bool ReadProcessed(oFileAsyncState& state, uint32_t index, uint64_t position, uint64_t take, uint8_t* out);
  bool FillReadAhead(oFileAsyncState& state, uint64_t physical);
  int64_t ReadDirect(oFileAsyncState& state, uint64_t physical, uint64_t count, void* out);
  void ResetProcessors(oFileAsyncState& state);

  oFileDevice* device_;
  oThread* thread_ = nullptr;
  // The top of the incoming stack, linked through the requests' incoming
  // links; pushed by Submit, taken whole by the thread.
  std::atomic<oFileRequest*> incoming_{nullptr};
  uint64_t sequence_ = 0;
  oArray<oFileAsyncState*> files_;
  oEvent ioEvent_{true};
  int64_t clockOrigin_;
  const char* name_;
  std::atomic<int32_t> inFlight_{0};
  uint32_t inFlightLimit_ = 2;
  uint32_t overlappedLimit_ = 1;
  int32_t waitMode_ = 0;
  int32_t jobThread_;
  bool setUp_ = false;
  std::atomic<bool> stop_{false};
};
