#include "src/core/platform/main_thread_requests.h"

#include <cstdlib>
#include <new>

#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/thread.h"
#include "src/core/platform/thread_context.h"
#include "src/core/platform/time.h"

namespace main_thread_detail {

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

}  // namespace main_thread_detail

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
  using namespace main_thread_detail;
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
  bool accepted = false;
  {
    oScopedLock guard(queue.lock);
    accepted = queue.accepting;
    if (accepted) {
      if (queue.tail != nullptr) {
        queue.tail->next = request;
      } else {
        queue.head = request;
      }
      queue.tail = request;
    }
  }
  if (!accepted) {
    request->Release();
    request->Release();
    return false;
  }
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
  using namespace main_thread_detail;
  gMainThreadSerial.store(GetThreadSerial(), std::memory_order_release);
  RequestQueue& queue = Queue();
  queue.lock.Lock();
  queue.accepting = true;
  queue.lock.Unlock();
}

uint32_t MainThreadRequests::Serve() {
  using namespace main_thread_detail;
  return RunList(TakeAll(Queue()));
}

bool MainThreadRequests::WaitForRequests(uint32_t milliseconds) {
  using namespace main_thread_detail;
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
  using namespace main_thread_detail;
  RequestQueue& queue = Queue();
  queue.lock.Lock();
  queue.accepting = false;
  queue.lock.Unlock();
  // Nothing can be added now: what was accepted runs, so no caller waits in
  // vain.
  RunList(TakeAll(queue));
}

bool MainThreadRequests::IsOpen() {
  using namespace main_thread_detail;
  RequestQueue& queue = Queue();
  queue.lock.Lock();
  const bool accepting = queue.accepting;
  queue.lock.Unlock();
  return accepting;
}

bool MainThreadRequests::IsMainThread() {
  const int32_t serial = main_thread_detail::gMainThreadSerial.load(std::memory_order_acquire);
  return serial != -1 && serial == GetThreadSerial();
}
