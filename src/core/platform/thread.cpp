/*
 * Runs threads behind a start gate, wakes them through events and keeps a fixed table of
 * registered threads. The oThread constructor creates the system thread, which blocks in
 * Trampoline until Resume opens the gate or Stop cancels the start. ThreadStartRoutine then
 * registers the thread, runs its entry function and marks it finished. The gate mutex guards the
 * start and exit flags shared by owner and thread, while wakes travel through a counter and an
 * auto-reset event. The destructor stops and joins the thread before freeing anything, because the
 * thread uses the gate until its last step.
 */
#include "src/core/platform/thread.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/thread_context.h"

// --- oEvent -----------------------------------------------------------------

struct PlatformEvent {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  // Guarded by mutex. It holds the event's state, so a Set that comes before the Wait is not lost.
  bool signalled;
};

namespace {

// The oThread constructor has no way to return an error, so its failures end the process here.
void ThreadFailFast(const char* what, int error) {
  std::fprintf(stderr, "oThread: %s (error %d)\n", what, error);
  std::fflush(stderr);
  std::abort();
}

// Splits off whole seconds and carries the overflow of the rest. With tv_nsec at 700000000, 1500
// ms gives 1200000000 ns, so tv_sec grows by 2 and tv_nsec becomes 200000000.
timespec DeadlineAfter(uint32_t milliseconds) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t nanoseconds = now.tv_nsec + static_cast<int64_t>(milliseconds % 1000) * 1000000;
  now.tv_sec += static_cast<time_t>(milliseconds / 1000) + static_cast<time_t>(nanoseconds / 1000000000);
  now.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return now;
}

}  // namespace

// If memory or the system objects cannot be had, handle_ stays null; Set and Reset then do nothing
// and Wait returns false at once.
oEvent::oEvent(bool manualReset, const char* /*name*/) : handle_(nullptr), manualReset_(manualReset) {
  void* block = std::malloc(sizeof(PlatformEvent));
  if (block == nullptr) return;
  PlatformEvent* event = static_cast<PlatformEvent*>(block);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Must be the clock DeadlineAfter reads. It also keeps timed waits unaffected by changes to the
  // wall clock.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  const bool ok = pthread_mutex_init(&event->mutex, nullptr) == 0 && pthread_cond_init(&event->cond, &attr) == 0;
  pthread_condattr_destroy(&attr);
  if (!ok) {
    std::free(block);
    return;
  }
  event->signalled = false;
  handle_ = event;
}

oEvent::~oEvent() { Close(); }

void oEvent::Set() {
  if (handle_ == nullptr) return;
  pthread_mutex_lock(&handle_->mutex);
  handle_->signalled = true;
  // A manual-reset event stays set and frees all waiters; an auto-reset one is used up by a single
  // waiter, so waking one is enough.
  if (manualReset_) {
    pthread_cond_broadcast(&handle_->cond);
  } else {
    pthread_cond_signal(&handle_->cond);
  }
  pthread_mutex_unlock(&handle_->mutex);
}

void oEvent::Reset() {
  if (handle_ == nullptr) return;
  pthread_mutex_lock(&handle_->mutex);
  handle_->signalled = false;
  pthread_mutex_unlock(&handle_->mutex);
}

bool oEvent::Wait(uint32_t milliseconds) {
  if (handle_ == nullptr) return false;
  const bool timed = milliseconds != 0 && milliseconds != kInfinite;
  // Computed once before the loop, so an early wake-up does not lengthen the total wait.
  const timespec deadline = timed ? DeadlineAfter(milliseconds) : timespec{};
  pthread_mutex_lock(&handle_->mutex);
  // A condition wait can return without a signal, so the flag decides.
  while (!handle_->signalled) {
    const int rc = timed ? pthread_cond_timedwait(&handle_->cond, &handle_->mutex, &deadline)
                         : pthread_cond_wait(&handle_->cond, &handle_->mutex);
    // The flag is looked at again, so a Set that lands together with the timeout still counts as
    // success.
    if (rc != 0 && rc != EINTR && !handle_->signalled) {
      pthread_mutex_unlock(&handle_->mutex);
      return false;
    }
  }
  // Cleared while the mutex is held, so one Set releases at most one waiter.
  if (!manualReset_) handle_->signalled = false;
  pthread_mutex_unlock(&handle_->mutex);
  return true;
}

// No thread may still be waiting on or setting the event. Clearing handle_ makes a second Close,
// such as the destructor's, do nothing.
void oEvent::Close() {
  if (handle_ == nullptr) return;
  pthread_cond_destroy(&handle_->cond);
  pthread_mutex_destroy(&handle_->mutex);
  std::free(handle_);
  handle_ = nullptr;
}

// --- Debugger name and priorities --------------------------------------------

void SetDebuggerThreadName(const char* name) {
  if (name == nullptr) return;
  // The system keeps 15 characters and the terminator.
  char shortName[16];
  // The name is cut because the system rejects a longer one outright. strncpy adds no terminator
  // when it fills its limit, hence the explicit one.
  std::strncpy(shortName, name, sizeof(shortName) - 1);
  shortName[sizeof(shortName) - 1] = '\0';
  pthread_setname_np(pthread_self(), shortName);
}

int32_t ThreadPriorityLevel(int32_t code) {
  switch (code) {
    case kThreadPriorityCodeTimeCritical:
      return kThreadPriorityTimeCritical;
    case kThreadPriorityCodeHighest:
      return kThreadPriorityHighest;
    case kThreadPriorityCodeAboveNormal:
      return kThreadPriorityAboveNormal;
    case kThreadPriorityCodeNormal:
      return kThreadPriorityNormal;
    case kThreadPriorityCodeBelowNormal:
      return kThreadPriorityBelowNormal;
    case kThreadPriorityCodeLowest:
      return kThreadPriorityLowest;
    default:
      // A value that is not one of the codes is taken to be a level already.
      return code;
  }
}

int32_t ThreadPriorityNiceValue(int32_t level) {
  // Five nice steps per level; time-critical and idle take the ends of the
  // scale.
  if (level >= kThreadPriorityTimeCritical) return -20;
  if (level <= kThreadPriorityIdle) return 19;
  // A lower nice value means more processor time, so the sign flips: level 2 becomes -10. The
  // clamp keeps other levels within -20 to 19.
  const int32_t nice = -5 * level;
  return nice < -20 ? -20 : (nice > 19 ? 19 : nice);
}

// --- oThread ----------------------------------------------------------------

struct PlatformThread {
  std::atomic<int32_t> wakeCount{0};
  std::atomic<int32_t> seenWakeCount{0};
  oEvent* wakeEvent = nullptr;
  pthread_t thread{};
  // Start gate: the new thread blocks here until Resume (or until it is
  // stopped without ever running).
  pthread_mutex_t gateMutex;
  pthread_cond_t gateCond;
  pid_t tid = 0;
  bool tidKnown = false;
  // Resume and Stop each set their flag only while the other is clear, so the thread either runs
  // or is cancelled, never both.
  bool resumed = false;
  bool cancelled = false;
  bool exited = false;

  static void* Trampoline(void* parameter);
};

void* PlatformThread::Trampoline(void* parameter) {
  oThread* thread = static_cast<oThread*>(parameter);
  PlatformThread* platform = thread->platform_;
  pthread_mutex_lock(&platform->gateMutex);
  platform->tid = gettid();
  platform->tidKnown = true;
  pthread_cond_broadcast(&platform->gateCond);
  while (!platform->resumed && !platform->cancelled) pthread_cond_wait(&platform->gateCond, &platform->gateMutex);
  // Read under the gate, so the choice between running and cancelling is settled before the mutex
  // is released.
  const bool run = platform->resumed;
  pthread_mutex_unlock(&platform->gateMutex);

  if (run) {
    ThreadStartRoutine(thread);
  } else {
    // ThreadStartRoutine sets this after a run; a cancelled thread must set it here, or IsFinished
    // would stay false.
    thread->finished_.store(true, std::memory_order_release);
  }
  // The owner joins this thread before it frees the platform part. A Stop
  // waiting for the end is released here.
  pthread_mutex_lock(&platform->gateMutex);
  platform->exited = true;
  pthread_cond_broadcast(&platform->gateCond);
  pthread_mutex_unlock(&platform->gateMutex);
  return nullptr;
}

// Returns with the thread created but held at the gate, so the entry function does not run before
// Resume. platform_ and the gate must be ready before pthread_create, because the new thread uses
// them at once.
oThread::oThread(EntryFunction entry, void* argument, int32_t jobThreadNumber, uint32_t stackSize)
    : argument_(argument), jobThreadNumber_(jobThreadNumber), platform_(nullptr), entry_(entry) {
  void* block = std::malloc(sizeof(PlatformThread));
  void* eventBlock = std::malloc(sizeof(oEvent));
  if (block == nullptr || eventBlock == nullptr) ThreadFailFast("out of memory for the thread", ENOMEM);
  platform_ = new (block) PlatformThread();
  // Auto-reset, so each successful wait uses up the signal. Memory from malloc with placement new
  // is why the destructor calls destructors by hand and then free.
  platform_->wakeEvent = new (eventBlock) oEvent(false, nullptr);
  if (pthread_mutex_init(&platform_->gateMutex, nullptr) != 0 ||
      pthread_cond_init(&platform_->gateCond, nullptr) != 0) {
    ThreadFailFast("the start gate could not be created", errno);
  }

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackSize != 0) {
    // Raised to the system minimum and rounded up to whole pages: with 4096-byte pages, 20000
    // becomes 20480. A stackSize of 0 keeps the system default.
    size_t size = stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size = (size + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, size);
  }
  const int rc = pthread_create(&platform_->thread, &attr, &PlatformThread::Trampoline, this);
  pthread_attr_destroy(&attr);
  if (rc != 0) ThreadFailFast("the system refused to create a thread", rc);

  // The thread reports its system id before it blocks at the gate, so that
  // priorities can be applied while it is suspended.
  pthread_mutex_lock(&platform_->gateMutex);
  while (!platform_->tidKnown) pthread_cond_wait(&platform_->gateCond, &platform_->gateMutex);
  pthread_mutex_unlock(&platform_->gateMutex);
}

oThread::~oThread() {
  Stop();
  // Needed even when Stop returns at once: finished_ is set before the thread's last use of the
  // gate, so only the join shows that the gate can be destroyed.
  pthread_join(platform_->thread, nullptr);
  platform_->wakeEvent->~oEvent();
  std::free(platform_->wakeEvent);
  pthread_cond_destroy(&platform_->gateCond);
  pthread_mutex_destroy(&platform_->gateMutex);
  platform_->~PlatformThread();
  std::free(platform_);
}

void oThread::Resume() {
  pthread_mutex_lock(&platform_->gateMutex);
  // Once Stop has cancelled the start, a late Resume has no effect.
  if (!platform_->cancelled) platform_->resumed = true;
  pthread_cond_broadcast(&platform_->gateCond);
  pthread_mutex_unlock(&platform_->gateMutex);
}

void oThread::SetPriority(int32_t code) {
  priority_ = code;
  const int32_t nice = ThreadPriorityNiceValue(ThreadPriorityLevel(code));
  pthread_mutex_lock(&platform_->gateMutex);
  // Best effort: raising a priority needs privileges the process may lack.
  if (!platform_->exited) setpriority(PRIO_PROCESS, static_cast<id_t>(platform_->tid), nice);
  pthread_mutex_unlock(&platform_->gateMutex);
}

void oThread::Wake() {
  // Counted before the event is set, so the woken thread sees the new count. Several wakes may
  // merge into one signal, but the counter keeps each.
  platform_->wakeCount.fetch_add(1, std::memory_order_relaxed);
  platform_->wakeEvent->Set();
}

int32_t oThread::WaitForWake() { return WaitForWakeTimeout(kInfinite); }

int32_t oThread::WaitForWakeTimeout(uint32_t milliseconds) {
  // The result is ignored: after a timeout the count is returned all the same. It is the running
  // total, so a caller detects new wakes by comparing it with an earlier value.
  platform_->wakeEvent->Wait(milliseconds);
  const int32_t count = platform_->wakeCount.load(std::memory_order_relaxed);
  platform_->seenWakeCount.store(count, std::memory_order_relaxed);
  return count;
}

// Asks the thread to end and blocks until it has, so call it from another thread. The entry
// function must return once it sees the stop request, or this never does.
void oThread::Stop() {
  if (IsFinished()) return;
  stop_.store(true, std::memory_order_release);
  // A thread that was never resumed never runs its entry function.
  pthread_mutex_lock(&platform_->gateMutex);
  if (!platform_->resumed) {
    platform_->cancelled = true;
    pthread_cond_broadcast(&platform_->gateCond);
  }
  // Wake the thread, then wait for its end, which the thread announces on
  // the gate. An entry function may take a wake before it looks at the stop
  // request, so the wake is repeated every millisecond while it runs; the
  // wait itself ends as soon as the thread does.
  while (!IsFinished() && !platform_->exited) {
    // The gate is given up here so that the thread can take it to announce its exit, and the state
    // is tested again once it is retaken.
    pthread_mutex_unlock(&platform_->gateMutex);
    platform_->wakeCount.fetch_add(1, std::memory_order_relaxed);
    platform_->wakeEvent->Set();
    pthread_mutex_lock(&platform_->gateMutex);
    if (IsFinished() || platform_->exited) break;
    timespec deadline{};
    // gateCond was created with default attributes, so its deadlines are on the realtime clock,
    // unlike those of oEvent.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += 1000000;
    // Carries into the seconds, as tv_nsec must stay below 1000000000: 999500000 plus 1 ms becomes
    // 500000 in the next second.
    if (deadline.tv_nsec >= 1000000000) {
      deadline.tv_nsec -= 1000000000;
      ++deadline.tv_sec;
    }
    pthread_cond_timedwait(&platform_->gateCond, &platform_->gateMutex, &deadline);
  }
  pthread_mutex_unlock(&platform_->gateMutex);
}

oEvent* oThread::GetWakeEvent() { return platform_->wakeEvent; }

uint32_t ThreadStartRoutine(void* parameter) {
  oThread* thread = static_cast<oThread*>(parameter);
  // Registered before the entry function runs, so that code already has its id and job-thread
  // number.
  ThreadRegistry::RegisterCurrent(thread->jobThreadNumber_);
  SetDebuggerThreadName(thread->name_);
  // Round to nearest, flush denormal results to zero, treat denormal inputs
  // as zero.
  _mm_setcsr((_mm_getcsr() & ~_MM_ROUND_MASK) | _MM_ROUND_NEAREST | _MM_FLUSH_ZERO_ON | 0x0040u);
  thread->entry_(thread);
  ThreadRegistry::Unregister();
  // Set last, so a thread seen as finished has already left the registry.
  thread->finished_.store(true, std::memory_order_release);
  return 0;
}

// --- ThreadRegistry ---------------------------------------------------------

namespace {

struct RegistryEntry {
  // 0 marks a free entry. A nonzero id is stored only after jobThreadNumber is filled in.
  std::atomic<uint32_t> id{0};
  int32_t jobThreadNumber = -1;
  std::atomic<uintptr_t> words[5] = {};
};

RegistryEntry gRegistry[ThreadRegistry::kEntryCount];
std::atomic<uint32_t> gThreadIdCounter{0};

oLockable& RegistryLock() {
  // Created on first use and never destroyed, so threads that end during
  // process exit can still unregister.
  alignas(oLockable) static unsigned char storage[sizeof(oLockable)];
  // Initialisation of a local static runs once even when several threads get here first together.
  static oLockable* lock = new (storage) oLockable();
  return *lock;
}

bool IsLiveThreadId(uint32_t id) {
  for (const RegistryEntry& entry : gRegistry) {
    // Acquire pairs with the release stores of the id in Register and Unregister.
    if (entry.id.load(std::memory_order_acquire) == id) return true;
  }
  return false;
}

}  // namespace

uint32_t ThreadRegistry::NewThreadId() {
  for (;;) {
    // The first id is 1. When the 32-bit counter wraps, 0 is skipped because it means a free
    // entry, and ids still held by long-lived threads are passed over.
    const uint32_t id = gThreadIdCounter.fetch_add(1, std::memory_order_relaxed) + 1u;
    if (id != 0 && !IsLiveThreadId(id)) return id;
  }
}

bool ThreadRegistry::Register(uint32_t* id, int32_t* slot, int32_t jobThreadNumber) {
  const uint32_t newId = NewThreadId();
  oScopedLock guard(RegistryLock());
  for (int32_t i = 0; i < kEntryCount; ++i) {
    if (gRegistry[i].id.load(std::memory_order_relaxed) == newId) {
      *id = newId;
      *slot = i;
      return true;
    }
  }
  *id = 0xFFFFFFFFu;
  *slot = -1;
  // Takes the lowest free entry. When the table is full the outputs stay at 0xFFFFFFFF and -1 and
  // the result is false.
  for (int32_t i = 0; i < kEntryCount; ++i) {
    if (gRegistry[i].id.load(std::memory_order_relaxed) == 0) {
      gRegistry[i].jobThreadNumber = jobThreadNumber;
      gRegistry[i].id.store(newId, std::memory_order_release);
      *id = newId;
      *slot = i;
      break;
    }
  }
  return *slot >= 0;
}

bool ThreadRegistry::RegisterCurrent(int32_t jobThreadNumber) {
  ThreadContext& context = ThreadContext::Current();
  // A second call on the same thread succeeds and keeps the first entry with its job-thread
  // number.
  if (context.registrySlot >= 0) return true;
  uint32_t id = 0;
  int32_t slot = -1;
  const bool registered = Register(&id, &slot, jobThreadNumber);
  context.registrySlot = slot;
  // On failure the context holds 0, not the 0xFFFFFFFF that Register reports, and a later call may
  // try again.
  context.engineThreadId = registered ? id : 0;
  return registered;
}

void ThreadRegistry::Unregister() {
  ThreadContext& context = ThreadContext::Current();
  const int32_t slot = context.registrySlot;
  if (slot == -1) return;
  context.registrySlot = -1;
  context.engineThreadId = 0;
  RegistryEntry& entry = gRegistry[slot];
  for (std::atomic<uintptr_t>& word : entry.words) word.store(0, std::memory_order_relaxed);
  // Cleared last, because an id of 0 offers the entry to Register.
  entry.id.store(0, std::memory_order_release);
}

uint32_t ThreadRegistry::CurrentThreadId() {
  const int32_t slot = ThreadContext::Current().registrySlot;
  if (slot < 0) return 0;
  // Relaxed order is enough, as the thread reads the entry it owns.
  return gRegistry[slot].id.load(std::memory_order_relaxed);
}

int32_t ThreadRegistry::JobThreadNumber(int32_t slot) {
  if (slot < 0 || slot >= kEntryCount) return -1;
  const RegistryEntry& entry = gRegistry[slot];
  // The acquire load of a nonzero id makes the number stored before it visible. A free entry gives
  // -1, as does a slot out of range.
  return entry.id.load(std::memory_order_acquire) != 0 ? entry.jobThreadNumber : -1;
}
