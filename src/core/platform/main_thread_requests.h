// Main-thread requests: any thread runs code on the process's main thread
// by posting a counted request that the main thread's pump serves. The
// platform main opens, serves and closes the queue; a test may make its own
// thread the main thread with MainThreadRequests.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

class oEvent;

// The function object a main-thread request carries.
class MainThreadCallable {
 public:
  virtual ~MainThreadCallable() = default;
  virtual void Invoke() = 0;
  // A heap copy, released with Destroy.
  virtual MainThreadCallable* Clone() const = 0;
  virtual void Destroy() = 0;
};

// A callable over any function object.
template <typename F>
class MainThreadCall final : public MainThreadCallable {
 public:
  explicit MainThreadCall(F function) : function_(std::move(function)) {}
  void Invoke() override { function_(); }
  MainThreadCallable* Clone() const override { return new MainThreadCall(*this); }
  void Destroy() override { delete this; }

 private:
  F function_;
};

template <typename F>
MainThreadCall<F> MakeMainThreadCall(F function) {
  return MainThreadCall<F>(std::move(function));
}

// A request posted to the main thread: counted, released by its last holder
// (the pump and the waiting caller hold one reference each).
class alignas(16) MainThreadRequest {
 public:
  explicit MainThreadRequest(MainThreadCallable* callable);
  virtual ~MainThreadRequest();
  MainThreadRequest(const MainThreadRequest&) = delete;
  MainThreadRequest& operator=(const MainThreadRequest&) = delete;

  void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  // Waits for the completion event unless it is already signalled.
  void Wait();
  bool IsComplete() const { return complete_.load(std::memory_order_acquire); }
  // Runs the callable and signals completion (main thread).
  void Complete();

  MainThreadRequest* next = nullptr;  // queue link, owned by the queue

 private:
  std::atomic<int32_t> refCount_{1};
  MainThreadCallable* callable_;
  oEvent* completion_;
  int32_t live_ = 1;
  std::atomic<bool> complete_{false};
};

// Runs the callable on the main thread. On the main thread it runs at once
// and *out is null; on any other thread a clone is queued and *out receives
// the caller's reference (release it with MainThreadRequest::Release).
// Requests from one thread run in the order posted. False (and *out null)
// when the main thread serves no requests (before the pump starts or after
// it ended): the callable did not run and will not run.
bool RunOnMainThread(MainThreadRequest** out, MainThreadCallable& callable);

// RunOnMainThread, then waits for completion and releases the request.
// True when the callable ran; false when the request was refused.
bool RunOnMainThreadSync(MainThreadCallable& callable);

// The holder a result-capturing request fills.
template <typename T>
struct MainThreadResult {
  T value{};
  bool hasValue = false;
};

// Runs function() on the main thread, waits and returns its value
// (hasValue false when the request was refused).
template <typename F>
auto RunOnMainThreadAndWait(F function) -> MainThreadResult<decltype(function())> {
  using T = decltype(function());
  MainThreadResult<T> result;
  MainThreadResult<T>* holder = &result;
  auto call = MakeMainThreadCall([function, holder]() mutable {
    holder->value = function();
    holder->hasValue = true;
  });
  RunOnMainThreadSync(call);
  return result;
}

// The main thread's side of the requests (the pump of PlatformMain is built
// from these; a test may make its own thread the main thread with them).
class MainThreadRequests {
 public:
  // Records the calling thread as the main thread and starts accepting
  // requests from other threads.
  static void Open();
  // Runs every request queued so far, in order; returns how many ran.
  // Main thread only.
  static uint32_t Serve();
  // Waits at most milliseconds for a request to arrive; true when one did.
  static bool WaitForRequests(uint32_t milliseconds);
  // Stops accepting requests, then runs those already accepted: every
  // accepted request completes, every later one is refused.
  static void Close();
  static bool IsOpen();
  // True when the calling thread is the recorded main thread.
  static bool IsMainThread();
};
