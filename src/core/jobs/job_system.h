// The job system: at most eight job threads, each one bit of an affinity
// mask (bit 0 is the thread that started the system), the scheduling loop
// that picks their next job, sleeping and waking, the pause protocol that
// guards changes to the thread and queue lists, queue registration and the
// KernelJobManager calls on the kernel and render queues.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/platform/locks.h"

class oStringA;
class oThread;

constexpr int32_t kMaxJobThreads = 8;

// Predefined affinity masks for queue creators.
constexpr uint32_t kJobMaskAllJobThreads = 0xFFu;
constexpr uint32_t kJobMaskEveryBit = 0xFFFFFFFFu;
constexpr uint32_t kJobMaskNotFirstTwo = 0xFCu;

// A node of a job thread's running list; lives in the stack frame of the
// job being run.
struct JobRunningNode {
  JobRunningNode* next;
  JobRunningNode* previous;
  const JobQueueState* queue;
};

// Context states.
enum : int32_t {
  kJobContextFree = 0,
  kJobContextClaimed = 1,
  kJobContextRunning = 2,
};

// Pause word bits.
enum : int32_t {
  kJobPauseRequested = 1,
  kJobThreadActive = 2,
};

struct JobThreadContext {
  struct LevelRange {
    int32_t start;
    int32_t end;
  };

  explicit JobThreadContext(uint32_t threadMask) : mask(threadMask) {}

  // Inserts the queue at the end of its level's range (nothing when it is
  // already there); false when the lists could not grow.
  bool AddQueue(JobQueue* queue);
  void RemoveQueue(JobQueue* queue);
  int32_t FindQueue(const JobQueue* queue) const;
  bool IsRunning(const JobQueueState* queue) const;
  int32_t BitIndex() const;

  int32_t lastQueue = -1;
  uint32_t seenWakeGeneration = 0;
  uint32_t mask;
  // The innermost chunk this thread has taken and not finished.
  JobRunState* claimed = nullptr;
  std::atomic<int32_t> state{kJobContextFree};
  std::atomic<bool> stopRequest{false};
  oArray<JobQueueInfo> eligibleInfos;
  oArray<JobQueue*> eligibleQueues;
  LevelRange levelRanges[3] = {};
  int32_t currentLevel = -1;
  JobRunningNode* runningList = nullptr;
  std::atomic<int32_t> pauseWord{0};
};

// The entry function of a thread created by the job system.
using JobThreadEntry = void (*)(void* argument);

class JobSystem {
 public:
  static constexpr uint32_t kMinimumThreadSlots = 2;
  // Longest sleep of an idle job thread.
  static constexpr uint32_t kSleepMilliseconds = 10;

  // --- Lifetime ---------------------------------------------------------------
  // Users share one start count: the first Acquire creates the system on the
  // calling thread (which becomes bit 0), the last Release destroys it.
  // `processorCount` 0 asks the platform; tests pass a count of their own.
  static bool Acquire(uint32_t processorCount = 0);
  static void Release();
  static int32_t StartCount();

  // Creates the singleton on the calling thread. False when it already
  // exists or could not be allocated.
  static bool Init();
  static bool Init(uint32_t processorCount);
  static void Shutdown();
  // Null while the system is not running.
  static JobSystem* Instance() { return gInstance.load(std::memory_order_acquire); }

  // Frame number + 1; called once per frame by the application.
  static void NextFrame();
  static uint32_t FrameNumber();

  // --- Threads ----------------------------------------------------------------
  // The new thread's mask (also stored in *outMask when given); 0 when no bit
  // could be had (bit index -1 and none free, or a given bit that is not
  // usable or not free). Blocks until the thread has registered.
  uint32_t CreateThread(uint32_t* outMask, JobThreadEntry entry, void* argument, uint32_t stackSize, const char* name,
                        int32_t bitIndex, int32_t priorityCode);
  static uint32_t CreateNamedThread(uint32_t* outMask, JobThreadEntry entry, void* argument, uint32_t stackSize,
                                    const char* name, int32_t bitIndex, int32_t priorityCode);
  // Starts up to `requestedCount` workers "Worker 1", "Worker 2", ... on
  // JobWorkerLoop; `bits` (or null: free bits) gives their bit indexes.
  // Returns the OR of their masks.
  uint32_t StartWorkers(uint32_t* outMask, uint32_t stackSize, uint32_t requestedCount, const int32_t* bits);
  static uint32_t StartedWorkerCount();

  JobThreadContext* RegisterThread(uint32_t mask);
  void UnregisterThread(JobThreadContext* context);
  void StopThreads(uint32_t mask);
  void StopAllThreads();

  // The calling thread's mask, 0 on a thread that is not a job thread.
  static uint32_t CurrentThreadMask();
  static JobThreadContext* CurrentContext();
  uint32_t CountRunningThreads() const;
  // The thread of the mask's highest set bit (null for bit 0).
  oThread* ThreadForMask(uint32_t mask) const;
  JobThreadContext* Context(int32_t bitIndex) const;
  uint32_t ProcessorCount() const { return processorCount_; }
  uint32_t UsableBits() const { return processorCount_ > kMinimumThreadSlots ? processorCount_ : kMinimumThreadSlots; }
  uint32_t ClaimedMask() const { return claimedMask_.load(std::memory_order_relaxed); }
  // Chooses a free usable bit (order 0, 2, 4, 6, 1, 3, 5, 7), claims its
  // context and returns its mask; 0 when none is free.
  uint32_t ClaimFreeBit();

  // --- Scheduling ---------------------------------------------------------------
  // True when the calling thread ran a job.
  bool RunOneJob(JobThreadContext* context);
  static bool RunOneJobNow();
  // Waits at most 10 ms for a wake-up, without its active bit (a pause need
  // not wake it; it waits for the pause to end before it goes on). A null
  // context (a thread that is not a job thread) just waits a while.
  // A thread waiting for a fence passes `forFence`: it is woken by completed
  // batches as well; an idle worker sleeps through them (it has nothing to
  // run until records arrive, a barrier it met opens, a pause or a stop).
  void Sleep(JobThreadContext* context, bool forFence = false);
  // Makes a change known that any waiter may be waiting for (a barrier, a
  // pause or a stop): wake-pending flag and every waiter.
  static void Wake();
  // Makes a completed batch known: every thread waiting for a fence, and
  // every sleeper when a thread has met a barrier that was still closed.
  static void WakeFenceWaiters();
  // Called by a thread that finds a barrier closed, before it reads the
  // barrier's fence: the next completed batch wakes every sleeper.
  static void NoteClosedBarrier();
  // Makes `records` new records of a queue with the given affinity known:
  // wakes at most that many sleepers (one wake each, taken by one sleeper
  // each); the others sleep on. When an idle sleeper does not serve the
  // queue (one woken that way could be it), every idle sleeper is woken.
  static void WakeForRecords(uint32_t records, uint32_t affinityMask = 0xFFFFFFFFu);
  static uint32_t WakeGeneration();
  // Wakes for new records that no thread has taken yet (for diagnostics).
  static int32_t WakeTokens();
  // A wake of every sleeper that no thread has taken yet (for diagnostics).
  static bool WakeIsPending();
  // Job threads inside the idle wait at this moment (for diagnostics).
  static int32_t SleepingThreadCount();
  // The longest sleep of an idle job thread in milliseconds (kSleepMilliseconds
  // unless a test lengthens it, so that a wake-up that never comes shows as a
  // hang instead of a 10 ms delay).
  static void SetSleepBound(uint32_t milliseconds);

  // --- Queues -------------------------------------------------------------------
  // Capacity rounded up to 16; level 0, 1 or 2 (a larger level is served as
  // level 2). Null when the queue could not be allocated.
  JobQueue* CreateQueue(const oStringA& name, uint32_t capacity, uint32_t affinityMask, uint32_t level);
  JobQueue* CreateQueueNamed(const char* name, uint32_t capacity, uint32_t affinityMask, uint32_t level);
  void DestroyQueue(JobQueue* queue, uint32_t mode);
  uint32_t QueueCount() const { return queues_.Count(); }
  TaggedPtr* BatchFreeList() const { return batchFreeList_; }

 private:
  friend class JobQueue;  // a thread running a chunk passes the pause check between its records
  struct SleepObject;
  struct StartRecord;

  JobSystem(uint32_t processorCount, TaggedPtr* freeList);
  ~JobSystem();
  JobThreadContext* CreateThreadContext(uint32_t mask);
  void PauseAll(JobThreadContext* self);
  void ReleasePause(JobThreadContext* self, bool reactivate);
  static void PauseCheck(JobThreadContext* context);
  static void Activate(JobThreadContext* context);
  static void ThreadEntry(oThread* thread);

  static std::atomic<JobSystem*> gInstance;

  std::atomic<JobThreadContext*> contexts_[kMaxJobThreads] = {};
  oThread* threads_[kMaxJobThreads] = {};
  std::atomic<uint32_t> claimedMask_{1};
  oArray<JobQueue*> queues_;
  oSpinLock listLock_;
  std::atomic<bool> shuttingDown_{false};
  TaggedPtr* batchFreeList_;
  uint32_t processorCount_;
  uint32_t minimumThreadSlots_ = kMinimumThreadSlots;
  SleepObject* sleep_;
};

// The entry of every job thread created for jobs (workers and "Render"):
// runs jobs until the thread's stop request is set, sleeping when idle.
void JobWorkerLoop(void* argument);

// Null-safe: closes the queue's open batch, waits for it (helping) and
// destroys the queue. A poll bit in `mode` is ignored: the queue is not
// destroyed before its jobs have finished.
void DestroyJobQueue(JobQueue* queue, uint32_t mode);

// A call run on the kernel or render queue: Run, then Release (which
// deletes it).
class KernelCall {
 public:
  virtual ~KernelCall() = default;
  virtual void Run() = 0;
  virtual void Release() { delete this; }
};

// The job type that runs KernelCalls posted to one queue. Posters of several
// threads hold its spin lock around posting and closing the batch.
class KernelJobPoster : public JobDescriptor {
 public:
  static constexpr uint32_t kValue = 2;

  explicit KernelJobPoster(JobQueue* queue) : JobDescriptor("KernelJobManager", kValue), queue_(queue) {}
  // Closes the queue's batch and waits for it (mode 0).
  ~KernelJobPoster() override;

  void Run(void* payload) override;
  // Posts the call (the caller holds the lock); false when nothing could
  // be posted.
  bool Post(KernelCall* call);
  void Lock() { lock_.Lock(); }
  void Unlock() { lock_.Unlock(); }
  JobQueue* Queue() const { return queue_; }

 private:
  oSpinLock lock_;
  JobQueue* queue_;
};

// Where a posted render call can be waited for.
struct RenderCallFence {
  JobQueue* queue;
  uint32_t fence;
};

class KernelJobManager {
 public:
  static void Init(JobQueue* kernelQueue, JobQueue* renderQueue, int32_t kernelBit, int32_t renderBit);
  static void Shutdown();
  static int32_t KernelBit();
  static int32_t RenderBit();
  static KernelJobPoster* KernelPoster();
  static KernelJobPoster* RenderPoster();
};

// Posts the call to the render queue; with a result record, closes the
// queue's batch and returns the queue and the fence. False when nothing was
// posted (the call is then not run and not released).
bool PostRenderThreadCall(KernelCall* call, RenderCallFence* result);
// Runs the call on the render thread and returns when it has run (at once
// when called on the render thread).
bool RunOnRenderThread(KernelCall* call);
