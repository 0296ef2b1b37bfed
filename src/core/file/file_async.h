// oFileAsync: a handle on a file read without blocking the caller. Open,
// read, sync, close and a few control operations become requests
// (oFileRequest) that the serving device executes on its I/O thread
// (oFileDevice::Submit) and reports to a listener. A file may carry a
// section table: reads that touch a compressed section are inflated by the
// section's processor (oFileZlib) while they run, so callers always see
// logical bytes.
//
// Copies of a handle share one counted state. Requests may be issued from
// any thread; reads advance the shared position when issued, so two threads
// reading one handle get consecutive ranges in issue order. A request that
// cannot run completes at once as failed (status 5) on the calling thread;
// a failed request (other than close) clears the handle's good flag.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/file/file_request.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

class oFileDevice;
class oFileZlib;

struct oFileAsyncState {
  oFileAsyncState();
  ~oFileAsyncState();
  oFileAsyncState(const oFileAsyncState&) = delete;
  oFileAsyncState& operator=(const oFileAsyncState&) = delete;

  void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  // The processor under a tag, null when none.
  oFileZlib* FindProcessor(uint32_t tag) const;

  static void* operator new(size_t size);
  static void operator delete(void* pointer);

  std::atomic<int32_t> refCount{1};
  // Section table.
  uint64_t logicalBase = 0;
  uint64_t extraSize = 0;
  oArray<FileSection> sections;
  // Requests queued on the serving device (its I/O thread only), with the
  // latest deadline and the lowest priority of the requests queued since the
  // queue was last empty.
  oArray<oFileRequest*> queue;
  uint64_t queueLatestDeadline = 0;
  int32_t queueLowestPriority = 0;
  oStringA name;
  oStringA givenName;
  std::atomic<uint64_t> position{0};
  uint64_t size = 0;
  uint64_t sizeAdjustment = 0;
  uint64_t bufferSize = 0;
  oFileDevice* device = nullptr;
  uint64_t handle = 0;
  // Read-ahead: file bytes [readAheadOffset, readAheadOffset + readAheadLength)
  // of which readAheadUsed are consumed (I/O thread only).
  uint8_t* readAhead = nullptr;
  uint64_t readAheadOffset = 0;
  uint64_t readAheadLength = 0;
  uint64_t readAheadUsed = 0;
  // The section that each processor is in (index, or -1), I/O thread only.
  struct Processor {
    uint32_t tag;
    oFileZlib* processor;
    int64_t section;
  };
  oArray<Processor> processors;
  uint32_t flags = 0;
  std::atomic<bool> open{false};
  std::atomic<bool> good{true};
  oCriticalSection lock;  // position and section table against issuing threads
};

class oFileAsync {
 public:
  static constexpr uint64_t kDefaultBufferSize = 65536;

  oFileAsync() = default;
  // Takes a state; keeps the processor (may be null) under its tag; unless
  // kFileDeferredOpen is set, opens at once and keeps the outcome in the
  // good flag.
  oFileAsync(const oStringA& name, uint32_t flags, oFileZlib* processor, uint64_t bufferSize);
  oFileAsync(const char* name, uint32_t flags, oFileZlib* processor, uint64_t bufferSize);
  oFileAsync(const oFileAsync& other);
  oFileAsync& operator=(const oFileAsync& other);
  ~oFileAsync();

  bool Open(oFileRequestListener* listener, void* context, int32_t priority, uint64_t deadline, oFileRequestRef* ref);
  // Clips the length to size - position (0 beyond the end) and advances the
  // position at once.
  bool Read(void* buffer, uint64_t length, oFileRequestListener* listener, void* context, int32_t priority,
            uint64_t deadline, oFileRequestRef* ref);
  // A barrier: completes when the device reaches it.
  bool Sync(oFileRequestListener* listener, void* context, int32_t priority, uint64_t deadline, oFileRequestRef* ref);
  bool Close(oFileRequestListener* listener, void* context, int32_t priority, uint64_t deadline, oFileRequestRef* ref);
  // Cancels a request still queued: it completes with status 4 and its
  // listener hears ok.
  bool Cancel(oFileRequest* target, oFileRequestListener* listener, void* context, oFileRequestRef* ref);

  // Origin 0 start, 1 current, 2 end. A negative target, or one beyond the
  // end of a file not opened for writing, clears the good flag: false.
  bool SetPosition(int64_t offset, int32_t origin);
  uint64_t GetPosition() const;
  // Physical size plus the size adjustment of the sections.
  uint64_t GetSize() const;
  // Replaces the section table and resets the processors; call it while no
  // read of the handle is in flight. Refuses (false,
  // nothing changed) sections that are unsorted, overlap (with each other or
  // with the stored bytes between them) or lie beyond the file's size.
  bool SetSections(const FileSection* records, uint32_t count, uint64_t logicalBase = 0);
  // False (and the processor destroyed) when another processor holds its
  // tag; the same processor again answers true.
  bool AddProcessor(oFileZlib* processor);

  // Opens synchronously when needed and reads the physical size.
  bool WaitOpen();
  bool OpenAndWait() { return WaitOpen(); }
  bool CloseAndWait();
  bool SyncAndWait();

  bool IsGood() const { return state_ != nullptr && state_->good.load(std::memory_order_acquire); }
  bool IsOpen() const { return state_ != nullptr && state_->open.load(std::memory_order_acquire); }
  oFileAsyncState* GetState() const { return state_; }
  const oStringA& GetName() const;

 private:
  void Construct(const oStringA& name, uint32_t flags, oFileZlib* processor, uint64_t bufferSize);
  oFileRequest* NewRequest(int32_t operation, oFileRequestListener* listener, void* context, int32_t priority,
                           uint64_t deadline, oFileRequestRef* ref);
  bool Submit(oFileRequest* request);
  bool FailAtOnce(oFileRequestListener* listener, void* context, int32_t operation, oFileRequestRef* ref);
  bool Issue(int32_t operation, oFileRequestListener* listener, void* context, int32_t priority, uint64_t deadline,
             oFileRequestRef* ref);

  oFileAsyncState* state_ = nullptr;
};

// The handle and the request under the names other callers use.
using oAsyncFile = oFileAsync;
using FileRequest = oFileRequest;
