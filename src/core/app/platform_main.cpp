#include "src/core/app/platform_main.h"

#include <alloca.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "src/core/app/command_line.h"
#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/platform/console.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/thread.h"
#include "src/core/platform/thread_context.h"
#include "src/core/platform/time.h"

namespace platform_main_detail {

// The pump's wait for input before it tests the RunLoop thread again.
constexpr uint32_t kPumpWaitMilliseconds = 100;
constexpr uint32_t kDefaultObjectAlignment = 16;
constexpr int32_t kRunLoopJobThreadNumber = 1;
constexpr char kRunLoopThreadName[] = "RunLoop";

// The request queue of the main thread: a FIFO guarded by one lock, and an
// automatic-reset event that wakes the pump.
struct RequestQueue {
  oCriticalSection lock;
  MainThreadRequest* head = nullptr;
  MainThreadRequest* tail = nullptr;
  bool accepting = false;
  oEvent* wake = nullptr;
};

RequestQueue& Queue() {
  // Built on first use and never destroyed: requests may be refused during
  // process exit.
  alignas(RequestQueue) static unsigned char storage[sizeof(RequestQueue)];
  static RequestQueue* queue = [] {
    RequestQueue* q = new (storage) RequestQueue();
    void* block = std::malloc(sizeof(oEvent));
    if (block != nullptr) q->wake = new (block) oEvent(false, nullptr);
    return q;
  }();
  return *queue;
}

std::atomic<int32_t> gMainThreadSerial{-1};

MainThreadRequest* TakeAll(RequestQueue& queue) {
  queue.lock.Lock();
  MainThreadRequest* list = queue.head;
  queue.head = queue.tail = nullptr;
  queue.lock.Unlock();
  return list;
}

uint32_t RunList(MainThreadRequest* list) {
  uint32_t count = 0;
  while (list != nullptr) {
    MainThreadRequest* request = list;
    list = list->next;
    request->next = nullptr;
    request->Complete();
    request->Release();  // the queue's reference
    ++count;
  }
  return count;
}

}  // namespace platform_main_detail

// --- MainThreadRequest ----------------------------------------------------------

MainThreadRequest::MainThreadRequest(MainThreadCallable* callable) : callable_(callable) {
  completion_ = new oEvent(true, nullptr);
}

MainThreadRequest::~MainThreadRequest() {
  if (callable_ != nullptr) callable_->Destroy();
  delete completion_;
}

void MainThreadRequest::Release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void MainThreadRequest::Wait() {
  if (IsComplete()) return;
  completion_->Wait(kInfinite);
}

void MainThreadRequest::Complete() {
  if (callable_ != nullptr) callable_->Invoke();
  complete_.store(true, std::memory_order_release);
  completion_->Set();
}

// --- Posting ------------------------------------------------------------------------

bool RunOnMainThread(MainThreadRequest** out, MainThreadCallable& callable) {
  using namespace platform_main_detail;
  *out = nullptr;
  if (MainThreadRequests::IsMainThread()) {
    callable.Invoke();
    return true;
  }
  RequestQueue& queue = Queue();
  // Refused at once when nobody serves requests: the caller would otherwise
  // wait for ever.
  queue.lock.Lock();
  const bool accepting = queue.accepting;
  queue.lock.Unlock();
  if (!accepting) return false;

  MainThreadRequest* request = new MainThreadRequest(callable.Clone());
  request->AddRef();  // one for the queue, one for the caller
  queue.lock.Lock();
  if (!queue.accepting) {
    queue.lock.Unlock();
    request->Release();
    request->Release();
    return false;
  }
  if (queue.tail != nullptr) {
    queue.tail->next = request;
  } else {
    queue.head = request;
  }
  queue.tail = request;
  queue.lock.Unlock();
  if (queue.wake != nullptr) queue.wake->Set();
  *out = request;
  return true;
}

bool RunOnMainThreadSync(MainThreadCallable& callable) {
  MainThreadRequest* request = nullptr;
  if (!RunOnMainThread(&request, callable)) return false;
  if (request != nullptr) {
    request->Wait();
    request->Release();
  }
  return true;
}

// --- The main thread's side -------------------------------------------------------

void MainThreadRequests::Open() {
  using namespace platform_main_detail;
  gMainThreadSerial.store(GetThreadSerial(), std::memory_order_release);
  RequestQueue& queue = Queue();
  queue.lock.Lock();
  queue.accepting = true;
  queue.lock.Unlock();
}

uint32_t MainThreadRequests::Serve() {
  using namespace platform_main_detail;
  return RunList(TakeAll(Queue()));
}

bool MainThreadRequests::WaitForRequests(uint32_t milliseconds) {
  using namespace platform_main_detail;
  RequestQueue& queue = Queue();
  queue.lock.Lock();
  const bool pending = queue.head != nullptr;
  queue.lock.Unlock();
  if (pending) return true;
  if (queue.wake == nullptr) {
    SleepMilliseconds(milliseconds);
    return false;
  }
  // The wake event may still be set by a request that was served since:
  // only a queued request counts.
  queue.wake->Wait(milliseconds == 0 ? 1 : milliseconds);
  queue.lock.Lock();
  const bool arrived = queue.head != nullptr;
  queue.lock.Unlock();
  return arrived;
}

void MainThreadRequests::Close() {
  using namespace platform_main_detail;
  RequestQueue& queue = Queue();
  queue.lock.Lock();
  queue.accepting = false;
  queue.lock.Unlock();
  // Nothing can be added now: what was accepted runs, so no caller waits in
  // vain.
  RunList(TakeAll(queue));
}

bool MainThreadRequests::IsOpen() {
  using namespace platform_main_detail;
  RequestQueue& queue = Queue();
  queue.lock.Lock();
  const bool accepting = queue.accepting;
  queue.lock.Unlock();
  return accepting;
}

bool MainThreadRequests::IsMainThread() {
  const int32_t serial = platform_main_detail::gMainThreadSerial.load(std::memory_order_acquire);
  return serial != -1 && serial == GetThreadSerial();
}

// --- The RunLoop thread and the platform main -------------------------------------

void RunLoopThreadMain(oThread* thread) {
  RunLoopInterface* application = static_cast<RunLoopInterface*>(thread->GetArgument());
  application->SetRunLoopThread(thread);
  (void)application->Init();
  application->Run();
  application->ShutDown();
}

int PlatformMain(ApplicationFactory& factory) {
  using namespace platform_main_detail;
  factory.PreInit();

  // The application object lives on this thread's stack.
  const uint32_t size = factory.ObjectSize();
  uint32_t alignment = factory.ObjectAlignment();
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = kDefaultObjectAlignment;
  void* raw = alloca(static_cast<size_t>(size) + alignment);
  void* memory = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + alignment - 1) &
                                         ~static_cast<uintptr_t>(alignment - 1));
  RunLoopInterface* application = factory.ConstructInPlace(memory, size);
  if (application == nullptr) {
    WriteStderr("PlatformMain: the application object could not be constructed\n");
    int failed = 1;
    factory.Finish(&failed);
    return failed;
  }
  application->OnConstructed();

  PlatformStartUp();
  {
    // A small heap in this thread's stack serves the RunLoop thread object.
    alignas(16) unsigned char heapMemory[kMainStackHeapBytes];
    EngineHeap stackHeap(sizeof(heapMemory), heapMemory, 0);
    PushHeap(&stackHeap);
    oThread* runLoop = new oThread(&RunLoopThreadMain, application, kRunLoopJobThreadNumber, 0);
    runLoop->SetName(kRunLoopThreadName);
    PopHeap();

    MainThreadRequests::Open();
    InstallQuitSignalHandlers();
    runLoop->Resume();

    // The pump: serve requests until the RunLoop thread has finished.
    while (!runLoop->IsFinished()) {
      MainThreadRequests::Serve();
      MainThreadRequests::WaitForRequests(kPumpWaitMilliseconds);
    }
    MainThreadRequests::Close();
    RemoveQuitSignalHandlers();

    runLoop->Stop();
    delete runLoop;  // back into the stack heap
  }
  PlatformShutDown();

  application->OnRunLoopFinished();
  application->BeforeDestroy();
  factory.DestroyInPlace(application);
  int result = 0;
  factory.Finish(&result);
  return result;
}

int PlatformEntry(int argc, char** argv, ApplicationFactory& factory) {
  // The joined line is built with the C library: no engine heap exists yet.
  size_t length = 1;
  for (int i = 1; i < argc; ++i) length += std::strlen(argv[i]) + 1;
  char* line = static_cast<char*>(std::malloc(length));
  if (line != nullptr) {
    size_t used = 0;
    for (int i = 1; i < argc; ++i) {
      if (i > 1) line[used++] = ' ';
      const size_t n = std::strlen(argv[i]);
      std::memcpy(line + used, argv[i], n);
      used += n;
    }
    line[used] = '\0';
    CommandLine::Parse(line);
    std::free(line);
  } else {
    CommandLine::Parse(nullptr);
  }
  return PlatformMain(factory);
}
