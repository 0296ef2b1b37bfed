// Requests of the asynchronous file layer: oFileRequest (one operation on an
// oFileAsync, executed by the serving device's I/O thread), the listener
// that hears of its completion, oFileRequestRef (a caller's handle to wait
// for or inspect a request), and the section records that map a file's
// logical bytes onto compressed sections.
//
// Requests are issued on any thread; they complete on the device's I/O
// thread, or on the issuing thread when they fail at once. Requests, states,
// references and section readers come from the file layer's pools, each
// locked by its own recursive lock. Counts are interlocked.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/platform/thread.h"

class oFileRequest;
struct oFileAsyncState;

// Operations.
enum : int32_t {
  kFileOpOpen = 0,
  kFileOpClose = 1,
  kFileOpRead = 2,
  kFileOpWrite = 3,
  kFileOpSeek = 4,
  kFileOpFlush = 5,
  kFileOpBarrier = 6,
  kFileOpResetProcessors = 7,
  kFileOpCancel = 8,
};

// Statuses.
enum : int32_t {
  kFileRequestNew = 0,
  kFileRequestQueued = 1,
  kFileRequestIssued = 2,
  kFileRequestProcessing = 3,
  kFileRequestCancelled = 4,
  kFileRequestFailed = 5,
  kFileRequestSucceeded = 6,
};

// One section of a file with a section table.
struct FileSection {
  uint64_t physicalOffset;  // before the file's logical base is added
  uint64_t storedSize;
  uint64_t logicalOffset;
  uint64_t logicalSize;
  uint32_t processorTag;  // 0: stored as is
  uint32_t spare;
};
static_assert(sizeof(FileSection) == 40);

// Hears of completions, on the thread that completes the request.
class oFileRequestListener {
 public:
  virtual ~oFileRequestListener() = default;
  // Called once per request; the base hands the request's context on.
  virtual void OnComplete(oFileRequest* request, bool ok);
  virtual void OnRequestDone(void* context, bool ok) = 0;
  virtual bool Query() { return true; }
};

// The per-read state of a read through sections.
struct FileSectionReader {
  uint64_t physicalStart = 0;
  uint64_t length = 0;
  uint64_t logicalStart = 0;
  uint32_t current = 0;
  bool processed = false;

  static void* operator new(size_t size);
  static void operator delete(void* pointer);
};

class oFileRequest {
 public:
  oFileRequest();
  oFileRequest(const oFileRequest&) = delete;
  oFileRequest& operator=(const oFileRequest&) = delete;

  void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
  // The last release returns the section reader, releases the state and
  // returns the request to its pool.
  void Release();
  // Records the outcome: unless this is a close, ANDs ok into the state's
  // good flag; signals the event; calls the listener.
  void Complete(bool ok);
  // Completes with the status: 6 ok, 5 failed, 4 cancelled (heard as ok).
  void Finish(int32_t finalStatus);
  bool IsReady() const;
  uint64_t Remaining() const { return bytesDone < length ? length - bytesDone : 0; }
  int32_t Status() const { return status.load(std::memory_order_acquire); }
  bool IsCompleted() const { return completed.load(std::memory_order_acquire); }

  static void* operator new(size_t size);
  static void operator delete(void* pointer);

  FileSectionReader* sectionReader = nullptr;
  oEvent event{true};
  oFileRequestListener* listener = nullptr;
  void* buffer = nullptr;  // a cancel request: the request to cancel
  oFileAsyncState* state = nullptr;
  uint64_t deadline = 0;  // relative when given, absolute once queued
  uint64_t length = 0;
  uint64_t offset = 0;
  uint64_t bytesDone = 0;
  int64_t seekResult = -1;
  void* context = nullptr;
  int32_t priority = 100;
  int32_t operation = kFileOpBarrier;
  std::atomic<int32_t> refCount{1};
  std::atomic<int32_t> status{kFileRequestNew};
  std::atomic<bool> completed{false};
  bool restart = false;
  uint64_t sequence = 0;                 // submission order on the device
  oFileRequest* incomingLink = nullptr;  // the next older request on the device's incoming stack
};

// A caller's handle on a request: keeps it alive until reset or destroyed.
class oFileRequestRef {
 public:
  // Wait looks for the end of a running read of at most this many bytes
  // for at most this long before it sleeps on the event.
  static constexpr uint64_t kWaitLookBytes = 262144;
  static constexpr int64_t kWaitLookNanoseconds = 50000;

  oFileRequestRef() = default;
  ~oFileRequestRef() { Reset(); }
  oFileRequestRef(const oFileRequestRef&) = delete;
  oFileRequestRef& operator=(const oFileRequestRef&) = delete;

  // Holds the request (with a reference of its own); drops the one held.
  void Hold(oFileRequest* request);
  void Reset();
  // Waits without time-out for the held request; nothing when none. Returns
  // at once for a completed request, and looks a short while for the end of
  // a small running read before it sleeps.
  void Wait();
  // The held request's bytes done, -1 when none is held.
  int64_t GetBytesDone() const;
  oFileRequest* Get() const { return request_; }

  static void* operator new(size_t size);
  static void operator delete(void* pointer);

 private:
  oFileRequest* request_ = nullptr;
};

// The order of two queued requests with a tolerance (ms): within it the
// higher or equal priority goes first, else the earlier deadline. With a
// tolerance of 0 this is the plain rule.
bool FileRequestGoesBefore(const oFileRequest& a, const oFileRequest& b, uint64_t tolerance);
