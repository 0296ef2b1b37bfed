#include "src/core/file/file_async.h"

#include "src/core/file/file_pools.h"
#include "src/core/file/file_system.h"
#include "src/core/file/file_zlib.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/platform/scoped_lock.h"

// --- State ----------------------------------------------------------------------------

oFileAsyncState::oFileAsyncState() = default;

oFileAsyncState::~oFileAsyncState() {
  for (Processor& p : processors) delete p.processor;
  if (readAhead != nullptr) EngineHeapFree(readAhead);
}

void oFileAsyncState::Release() {
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // A file still open when its last user goes is closed here, on the calling
  // thread; nothing can be queued for it any more.
  if (handle != 0 && device != nullptr) device->Close(handle);
  delete this;
}

oFileZlib* oFileAsyncState::FindProcessor(uint32_t tag) const {
  for (const Processor& p : processors) {
    if (p.tag == tag) return p.processor;
  }
  return nullptr;
}

void* oFileAsyncState::operator new(size_t size) {
  void* element = FileStatePool().Alloc(size);
  ENGINE_ASSERT(element != nullptr);
  return element;
}
void oFileAsyncState::operator delete(void* pointer) { FileStatePool().Free(pointer); }

// --- Handle -----------------------------------------------------------------------------

oFileAsync::oFileAsync(const oStringA& name, uint32_t flags, oFileZlib* processor, uint64_t bufferSize) {
  Construct(name, flags, processor, bufferSize);
}

oFileAsync::oFileAsync(const char* name, uint32_t flags, oFileZlib* processor, uint64_t bufferSize) {
  Construct(oStringA(name), flags, processor, bufferSize);
}

oFileAsync::oFileAsync(const oFileAsync& other) : state_(other.state_) {
  if (state_ != nullptr) state_->AddRef();
}

oFileAsync& oFileAsync::operator=(const oFileAsync& other) {
  if (other.state_ != nullptr) other.state_->AddRef();
  if (state_ != nullptr) state_->Release();
  state_ = other.state_;
  return *this;
}

oFileAsync::~oFileAsync() {
  if (state_ != nullptr) state_->Release();
}

void oFileAsync::Construct(const oStringA& name, uint32_t flags, oFileZlib* processor, uint64_t bufferSize) {
  state_ = new oFileAsyncState;
  state_->name = name;
  state_->givenName = name;
  state_->bufferSize = bufferSize != 0 ? bufferSize : kDefaultBufferSize;
  if ((flags & (kFileRead | kFileWrite)) == (kFileRead | kFileWrite) && (flags & kFileKeepContents) != 0) {
    flags &= ~kFileTruncate;
  }
  state_->flags = flags;
  if (processor != nullptr) AddProcessor(processor);
  if ((flags & kFileDeferredOpen) == 0) WaitOpen();
}

const oStringA& oFileAsync::GetName() const {
  static const oStringA empty;
  return state_ != nullptr ? state_->name : empty;
}

bool oFileAsync::AddProcessor(oFileZlib* processor) {
  if (processor == nullptr || state_ == nullptr) return false;
  oScopedLock<oCriticalSection> guard(state_->lock);
  oFileZlib* held = state_->FindProcessor(processor->Tag());
  if (held == processor) return true;
  if (held != nullptr) {
    delete processor;
    return false;
  }
  state_->processors.Append(oFileAsyncState::Processor{processor->Tag(), processor, -1});
  return true;
}

oFileRequest* oFileAsync::NewRequest(int32_t operation, oFileRequestListener* listener, void* context, int32_t priority,
                                     uint64_t deadline, oFileRequestRef* ref) {
  oFileRequest* request = new oFileRequest;
  request->state = state_;
  if (state_ != nullptr) state_->AddRef();
  request->operation = operation;
  request->listener = listener;
  request->context = context;
  request->priority = priority;
  request->deadline = deadline;
  if (ref != nullptr) ref->Hold(request);
  return request;
}

bool oFileAsync::FailAtOnce(oFileRequestListener* listener, void* context, int32_t operation, oFileRequestRef* ref) {
  if (listener == nullptr && ref == nullptr) return false;
  oFileRequest* request = NewRequest(operation, listener, context, 100, 0, ref);
  request->Finish(kFileRequestFailed);
  request->Release();
  return listener != nullptr;
}

bool oFileAsync::Submit(oFileRequest* request) {
  oFileDevice* device = state_->device;
  if (device != nullptr && device->Submit(request)) {
    request->Release();
    return true;
  }
  // A device that takes no request (or is stopping) fails it here, so that
  // nobody waits for it in vain.
  request->Finish(kFileRequestFailed);
  request->Release();
  return false;
}

bool oFileAsync::Issue(int32_t operation, oFileRequestListener* listener, void* context, int32_t priority,
                       uint64_t deadline, oFileRequestRef* ref) {
  if (state_ == nullptr) return false;
  if (state_->device == nullptr) return FailAtOnce(listener, context, operation, ref);
  return Submit(NewRequest(operation, listener, context, priority, deadline, ref));
}

bool oFileAsync::Open(oFileRequestListener* listener, void* context, int32_t priority, uint64_t deadline,
                      oFileRequestRef* ref) {
  if (state_ == nullptr) return false;
  if (state_->open.load(std::memory_order_acquire)) {
    oFileRequest* request = NewRequest(kFileOpOpen, listener, context, priority, deadline, ref);
    request->Finish(kFileRequestSucceeded);
    request->Release();
    return true;
  }
  if (state_->device == nullptr) {
    oStringA full;
    oFileDevice* device = oFileSystem::Resolve(state_->givenName, &full);
    if (device == nullptr) {
      FailAtOnce(listener, context, kFileOpOpen, ref);
      state_->good.store(false, std::memory_order_release);
      return false;
    }
    state_->device = device;
    state_->name = full;
  }
  return Submit(NewRequest(kFileOpOpen, listener, context, priority, deadline, ref));
}

bool oFileAsync::Read(void* buffer, uint64_t length, oFileRequestListener* listener, void* context, int32_t priority,
                      uint64_t deadline, oFileRequestRef* ref) {
  if (state_ == nullptr) return false;
  const bool canRead = state_->device != nullptr && state_->open.load(std::memory_order_acquire) &&
                       state_->good.load(std::memory_order_acquire) && !state_->name.IsEmpty();
  if (!canRead) return FailAtOnce(listener, context, kFileOpRead, ref);
  oFileRequest* request = NewRequest(kFileOpRead, listener, context, priority, deadline, ref);
  request->buffer = buffer;
  {
    oScopedLock<oCriticalSection> guard(state_->lock);
    const uint64_t position = state_->position.load(std::memory_order_relaxed);
    if ((state_->flags & kFileWindow) == 0) {
      const uint64_t size = state_->size + state_->sizeAdjustment;
      const uint64_t left = position < size ? size - position : 0;
      if (length > left) length = left;
    }
    request->length = length;
    request->offset = position;
    if (length != 0 && length != ~uint64_t{0}) {
      if (!state_->sections.IsEmpty()) {
        FileSectionReader* reader = new FileSectionReader;
        reader->logicalStart = position;
        reader->length = length;
        reader->physicalStart = state_->logicalBase + position;
        for (const FileSection& s : state_->sections) {
          if (s.logicalOffset > position && s.logicalOffset < position + length && s.processorTag != 0) {
            reader->processed = true;
          }
        }
        request->sectionReader = reader;
      }
      state_->position.store(position + length, std::memory_order_relaxed);
    }
  }
  if (length == 0 || length == ~uint64_t{0}) {
    request->length = 0;
    request->Finish(kFileRequestSucceeded);
    request->Release();
    return true;
  }
  return Submit(request);
}

bool oFileAsync::Sync(oFileRequestListener* listener, void* context, int32_t priority, uint64_t deadline,
                      oFileRequestRef* ref) {
  return Issue(kFileOpBarrier, listener, context, priority, deadline, ref);
}

bool oFileAsync::Close(oFileRequestListener* listener, void* context, int32_t priority, uint64_t deadline,
                       oFileRequestRef* ref) {
  return Issue(kFileOpClose, listener, context, priority, deadline, ref);
}

bool oFileAsync::Cancel(oFileRequest* target, oFileRequestListener* listener, void* context, oFileRequestRef* ref) {
  if (state_ == nullptr || target == nullptr) return false;
  if (state_->device == nullptr) return FailAtOnce(listener, context, kFileOpCancel, ref);
  oFileRequest* request = NewRequest(kFileOpCancel, listener, context, 100, 0, ref);
  target->AddRef();
  request->buffer = target;
  return Submit(request);
}

bool oFileAsync::SetPosition(int64_t offset, int32_t origin) {
  if (state_ == nullptr || !state_->good.load(std::memory_order_acquire)) return false;
  oScopedLock<oCriticalSection> guard(state_->lock);
  const uint64_t size = state_->size + state_->sizeAdjustment;
  int64_t base = 0;
  if (origin == 1) {
    base = static_cast<int64_t>(state_->position.load(std::memory_order_relaxed));
  } else if (origin == 2) {
    base = static_cast<int64_t>(size);
  }
  const int64_t target = base + offset;
  if (target < 0 || ((state_->flags & kFileWrite) == 0 && static_cast<uint64_t>(target) > size)) {
    state_->good.store(false, std::memory_order_release);
    return false;
  }
  state_->position.store(static_cast<uint64_t>(target), std::memory_order_relaxed);
  return true;
}

uint64_t oFileAsync::GetPosition() const {
  return state_ != nullptr ? state_->position.load(std::memory_order_relaxed) : 0;
}

uint64_t oFileAsync::GetSize() const { return state_ != nullptr ? state_->size + state_->sizeAdjustment : 0; }

bool oFileAsync::SetSections(const FileSection* records, uint32_t count, uint64_t logicalBase) {
  if (state_ == nullptr || (records == nullptr && count != 0)) return false;
  // Sections in order, neither overlapping each other nor the stored bytes
  // between them, and inside the file when its size is known.
  uint64_t logicalEnd = 0;
  uint64_t physicalEnd = 0;
  uint64_t extra = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const FileSection& s = records[i];
    if (s.logicalOffset < logicalEnd || s.logicalSize > UINT64_MAX - s.logicalOffset) return false;
    if (s.storedSize > UINT64_MAX - s.physicalOffset) return false;
    // The stored gap before the section sits right after the previous one.
    const uint64_t gap = s.logicalOffset - logicalEnd;
    if (gap > UINT64_MAX - physicalEnd || s.physicalOffset < physicalEnd + gap) return false;
    if (s.processorTag == 0 && s.storedSize < s.logicalSize) return false;
    logicalEnd = s.logicalOffset + s.logicalSize;
    physicalEnd = s.physicalOffset + s.storedSize;
    if (logicalBase > UINT64_MAX - physicalEnd) return false;
    if (state_->size != 0 && logicalBase + physicalEnd > state_->size) return false;
    extra += s.logicalSize - s.storedSize;
  }
  {
    oScopedLock<oCriticalSection> guard(state_->lock);
    if (!state_->sections.CopyBytes(records, count)) return false;
    state_->logicalBase = logicalBase;
    state_->extraSize = extra;
    state_->sizeAdjustment = extra;
  }
  if (state_->device == nullptr) {
    // Nothing can be in flight: the processors start afresh at their next use.
    oScopedLock<oCriticalSection> guard(state_->lock);
    for (oFileAsyncState::Processor& p : state_->processors) p.section = -1;
    state_->readAheadLength = 0;
    return true;
  }
  Issue(kFileOpResetProcessors, nullptr, nullptr, 100, 0, nullptr);
  return true;
}

bool oFileAsync::WaitOpen() {
  if (state_ == nullptr) return false;
  if (!state_->open.load(std::memory_order_acquire)) {
    oFileRequestRef ref;
    Open(nullptr, nullptr, 100, 0, &ref);
    ref.Wait();
  }
  return state_->handle != 0 && state_->open.load(std::memory_order_acquire) &&
         state_->good.load(std::memory_order_acquire);
}

bool oFileAsync::CloseAndWait() {
  oFileRequestRef ref;
  Close(nullptr, nullptr, 100, 0, &ref);
  ref.Wait();
  const bool ok = ref.Get() != nullptr && ref.Get()->Status() == kFileRequestSucceeded;
  if (!ok && state_ != nullptr) state_->good.store(false, std::memory_order_release);
  return ok && IsGood();
}

bool oFileAsync::SyncAndWait() {
  oFileRequestRef ref;
  Sync(nullptr, nullptr, 100, 0, &ref);
  ref.Wait();
  const bool ok = ref.Get() != nullptr && ref.Get()->Status() == kFileRequestSucceeded;
  if (!ok && state_ != nullptr) state_->good.store(false, std::memory_order_release);
  return ok && IsGood();
}
