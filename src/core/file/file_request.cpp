#include "src/core/file/file_request.h"

#include "src/core/file/file_async.h"
#include "src/core/file/file_pools.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/processor_count.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/time.h"

class oFileRequest;

// --- Pools ------------------------------------------------------------------------

void* FileObjectPool::Alloc(size_t size) {
  ENGINE_ASSERT(size <= elementSize_);
  {
    oScopedLock<oCriticalSection> guard(lock_);
    if (free_ != nullptr) {
      void* element = free_;
      free_ = *static_cast<void**>(element);
      return element;
    }
  }
  return EngineHeapAlloc(16, elementSize_, 0);
}

void FileObjectPool::Free(void* element) {
  if (element == nullptr) return;
  oScopedLock<oCriticalSection> guard(lock_);
  *static_cast<void**>(element) = free_;
  free_ = element;
}

FileObjectPool& FileRequestPool() {
  static FileObjectPool pool(sizeof(oFileRequest));
  return pool;
}
FileObjectPool& FileReferencePool() {
  static FileObjectPool pool(sizeof(oFileRequestRef));
  return pool;
}
FileObjectPool& FileStatePool() {
  static FileObjectPool pool(sizeof(oFileAsyncState));
  return pool;
}
FileObjectPool& FileSectionReaderPool() {
  static FileObjectPool pool(sizeof(FileSectionReader));
  return pool;
}

namespace {
void* FilePoolAlloc(FileObjectPool& pool, size_t size) {
  void* element = pool.Alloc(size);
  // An exhausted heap ends the process here, as every engine allocation does.
  ENGINE_ASSERT(element != nullptr);
  return element;
}
}  // namespace

void* FileSectionReader::operator new(size_t size) { return FilePoolAlloc(FileSectionReaderPool(), size); }
void FileSectionReader::operator delete(void* pointer) { FileSectionReaderPool().Free(pointer); }
void* oFileRequest::operator new(size_t size) { return FilePoolAlloc(FileRequestPool(), size); }
void oFileRequest::operator delete(void* pointer) { FileRequestPool().Free(pointer); }
void* oFileRequestRef::operator new(size_t size) { return FilePoolAlloc(FileReferencePool(), size); }
void oFileRequestRef::operator delete(void* pointer) { FileReferencePool().Free(pointer); }

// --- Listener, request, reference ---------------------------------------------------

void oFileRequestListener::OnComplete(oFileRequest* request, bool ok) { OnRequestDone(request->context, ok); }

oFileRequest::oFileRequest() = default;

void oFileRequest::Release() {
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  delete sectionReader;
  sectionReader = nullptr;
  if (operation == kFileOpCancel && buffer != nullptr) static_cast<oFileRequest*>(buffer)->Release();
  if (state != nullptr) state->Release();
  delete this;
}

void oFileRequest::Complete(bool ok) {
  if (operation != kFileOpClose && !ok && state != nullptr) state->good.store(false, std::memory_order_release);
  completed.store(true, std::memory_order_release);
  // Keep the request alive through the listener even when the waiter
  // releases it as soon as the event is set.
  AddRef();
  event.Set();
  if (listener != nullptr) listener->OnComplete(this, ok);
  Release();
}

void oFileRequest::Finish(int32_t finalStatus) {
  status.store(finalStatus, std::memory_order_release);
  Complete(finalStatus == kFileRequestSucceeded || finalStatus == kFileRequestCancelled);
}

bool oFileRequest::IsReady() const {
  const int32_t s = Status();
  return s == kFileRequestCancelled || s == kFileRequestFailed || s == kFileRequestSucceeded;
}

void oFileRequestRef::Hold(oFileRequest* request) {
  if (request != nullptr) request->AddRef();
  Reset();
  request_ = request;
}

void oFileRequestRef::Reset() {
  if (request_ != nullptr) request_->Release();
  request_ = nullptr;
}

void oFileRequestRef::Wait() {
  if (request_ == nullptr) return;
  oFileRequest& request = *request_;
  // The completed flag is set once the outcome is recorded, just before the
  // event: a request found completed needs no wait on the event.
  if (request.IsCompleted()) return;
  // A small read its I/O thread is running ends within microseconds. The
  // waiter looks for its end a short while on its own core: asleep, it costs
  // the I/O thread a wake-up call for the request, and once its wake-up
  // lags, the thread runs out of queued requests and sleeps as well. A read
  // still queued behind others, or waiting for its processor, is slept on at
  // once; so is every read where the look would take the only processor.
  static const bool kLook = GetProcessorCount() > 1;
  if (kLook && request.operation == kFileOpRead && request.length <= kWaitLookBytes) {
    const int64_t until = GetPerformanceCounter() + kWaitLookNanoseconds;
    while (!request.IsCompleted()) {
      const int32_t status = request.Status();
      if (status == kFileRequestNew || status == kFileRequestQueued || status == kFileRequestProcessing) break;
      if (GetPerformanceCounter() > until) break;
      SpinPause(256);
    }
    if (request.IsCompleted()) return;
  }
  request.event.Wait(kInfinite);
}

int64_t oFileRequestRef::GetBytesDone() const {
  return request_ != nullptr ? static_cast<int64_t>(request_->bytesDone) : -1;
}

bool FileRequestGoesBefore(const oFileRequest& a, const oFileRequest& b, uint64_t tolerance) {
  const uint64_t gap = a.deadline > b.deadline ? a.deadline - b.deadline : b.deadline - a.deadline;
  if (gap == 0 || gap < tolerance) return a.priority >= b.priority;
  return a.deadline < b.deadline;
}
