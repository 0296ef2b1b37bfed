#include "src/core/jobs/job_system.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>

#include "src/core/memory/allocator.h"
#include "src/core/memory/tagged_ptr.h"
#include "src/core/platform/processor_count.h"
#include "src/core/platform/thread.h"
#include "src/core/platform/thread_context.h"
#include "src/core/platform/time.h"
#include "src/core/text/string.h"

// --- Process-wide values ------------------------------------------------------------

std::atomic<JobSystem*> JobSystem::gInstance{nullptr};

namespace {

std::atomic<int32_t> gJobWakePending{0};
std::atomic<uint32_t> gJobWakeGeneration{0};
// Threads inside the sleep's wait; a wake takes the sleep lock only when
// there is one, so that posting to busy threads stays cheap.
std::atomic<int32_t> gJobSleepers{0};
// Of those, the threads waiting for a fence, and the completed-batch flag
// that only they read.
std::atomic<int32_t> gJobFenceSleepers{0};
std::atomic<int32_t> gJobFenceWakePending{0};
// Set by a thread that met a closed barrier: the next completed batch may
// open it, so it wakes every sleeper.
std::atomic<int32_t> gJobClosedBarrier{0};
// Wakes for new records, each taken by one sleeper (never more than there
// are job threads, so that wakes given while nobody slept do not pile up).
std::atomic<int32_t> gJobWakeTokens{0};
std::atomic<uint32_t> gJobStartedWorkers{0};
std::atomic<uint32_t> gJobFrameNumber{0};
std::atomic<int32_t> gKernelBit{-1};
std::atomic<int32_t> gRenderBit{-1};
KernelJobPoster* gKernelPoster = nullptr;
KernelJobPoster* gRenderPoster = nullptr;

std::mutex gJobStartCountLock;
int32_t gJobStartCount = 0;

const char* const kJobWorkerNames[kMaxJobThreads] = {"Worker 1", "Worker 2", "Worker 3", "Worker 4",
                                                     "Worker 5", "Worker 6", "Worker 7", "Worker 8"};

// Free bits are chosen in this order among the usable ones.
constexpr int32_t kJobFreeBitOrder[kMaxJobThreads] = {0, 2, 4, 6, 1, 3, 5, 7};

int32_t JobHighestBit(uint32_t mask) { return mask == 0 ? -1 : 31 - __builtin_clz(mask); }

bool JobSingleBit(uint32_t mask) { return mask != 0 && (mask & (mask - 1)) == 0; }

// Takes one wake for new records; false when there is none.
std::atomic<uint32_t> gJobSleepMilliseconds{JobSystem::kSleepMilliseconds};
// The masks of the threads in the idle wait (not those waiting for a fence),
// set and cleared under the sleep lock.
std::atomic<uint32_t> gJobIdleSleeperMask{0};

bool TakeWakeToken() {
  int32_t tokens = gJobWakeTokens.load(std::memory_order_seq_cst);
  while (tokens > 0) {
    if (gJobWakeTokens.compare_exchange_weak(tokens, tokens - 1, std::memory_order_seq_cst)) return true;
  }
  return false;
}

}  // namespace

struct JobSystem::SleepObject {
  std::mutex lock;
  // Idle workers wait on the first, threads waiting for a fence on the second.
  std::condition_variable condition;
  std::condition_variable fenceCondition;
  // A thread that stops others sleeps on this until one of them has
  // unregistered (the count says how many have, under the lock).
  std::mutex endLock;
  std::condition_variable endCondition;
  uint64_t endedThreads = 0;
};

struct JobSystem::StartRecord {
  uint32_t mask;
  JobThreadEntry entry;
  void* argument;
};

// --- JobThreadContext ---------------------------------------------------------------------

int32_t JobThreadContext::BitIndex() const { return JobHighestBit(mask); }

int32_t JobThreadContext::FindQueue(const JobQueue* queue) const {
  for (uint32_t i = 0; i < eligibleQueues.Count(); ++i) {
    if (eligibleQueues[i] == queue) return static_cast<int32_t>(i);
  }
  return -1;
}

bool JobThreadContext::IsRunning(const JobQueueState* queue) const {
  for (const JobRunningNode* node = runningList; node != nullptr; node = node->next) {
    if (node->queue == queue) return true;
  }
  return false;
}

bool JobThreadContext::AddQueue(JobQueue* queue) {
  if (FindQueue(queue) >= 0) return true;
  const uint32_t level = queue->Level();
  const uint32_t index = static_cast<uint32_t>(levelRanges[level].end);
  if (eligibleInfos.Insert(index, *queue->Info()) == nullptr) return false;
  if (eligibleQueues.Insert(index, queue) == nullptr) {
    eligibleInfos.EraseAt(index);
    return false;
  }
  ++levelRanges[level].end;
  for (uint32_t higher = level + 1; higher < 3; ++higher) {
    ++levelRanges[higher].start;
    ++levelRanges[higher].end;
  }
  return true;
}

void JobThreadContext::RemoveQueue(JobQueue* queue) {
  const int32_t index = FindQueue(queue);
  if (index < 0) return;
  const uint32_t level = queue->Level();
  --levelRanges[level].end;
  for (uint32_t higher = level + 1; higher < 3; ++higher) {
    --levelRanges[higher].start;
    --levelRanges[higher].end;
  }
  eligibleInfos.EraseAt(static_cast<uint32_t>(index));
  eligibleQueues.EraseAt(static_cast<uint32_t>(index));
}

// --- Lifetime ---------------------------------------------------------------------------------

JobSystem::JobSystem(uint32_t processorCount, TaggedPtr* freeList)
    : batchFreeList_(freeList), processorCount_(processorCount), sleep_(new SleepObject()) {}

JobSystem::~JobSystem() { delete sleep_; }

bool JobSystem::Acquire(uint32_t processorCount) {
  std::lock_guard<std::mutex> guard(gJobStartCountLock);
  if (gJobStartCount == 0) {
    const bool started = processorCount == 0 ? Init() : Init(processorCount);
    if (!started) return false;
  }
  ++gJobStartCount;
  return true;
}

void JobSystem::Release() {
  std::lock_guard<std::mutex> guard(gJobStartCountLock);
  if (gJobStartCount <= 0) return;
  if (--gJobStartCount == 0) Shutdown();
}

int32_t JobSystem::StartCount() {
  std::lock_guard<std::mutex> guard(gJobStartCountLock);
  return gJobStartCount;
}

bool JobSystem::Init() { return Init(GetProcessorCount()); }

bool JobSystem::Init(uint32_t processorCount) {
  if (Instance() != nullptr) return false;
  if (processorCount == 0) processorCount = 1;
  if (processorCount > static_cast<uint32_t>(kMaxJobThreads)) processorCount = kMaxJobThreads;
  TaggedPtr* freeList = new TaggedPtr();
  JobSystem* system = new JobSystem(processorCount, freeList);
  for (int32_t bit = 0; bit < kMaxJobThreads; ++bit) system->CreateThreadContext(1u << bit);
  system->contexts_[0].load(std::memory_order_relaxed)->state.store(kJobContextClaimed, std::memory_order_relaxed);
  system->RegisterThread(1u);
  gInstance.store(system, std::memory_order_release);
  return true;
}

void JobSystem::Shutdown() {
  JobSystem* system = Instance();
  if (system == nullptr) return;
  system->StopAllThreads();
  JobThreadContext* own = CurrentContext();
  if (own != nullptr) system->UnregisterThread(own);
  for (std::atomic<JobThreadContext*>& slot : system->contexts_) {
    delete slot.load(std::memory_order_relaxed);
    slot.store(nullptr, std::memory_order_relaxed);
  }
  gInstance.store(nullptr, std::memory_order_release);
  TaggedPtr* freeList = system->batchFreeList_;
  while (void* batch = freeList->Pop(offsetof(JobBatch, link))) EngineHeapFree(batch);
  delete freeList;
  delete system;
}

void JobSystem::NextFrame() { gJobFrameNumber.fetch_add(1, std::memory_order_relaxed); }

uint32_t JobSystem::FrameNumber() { return gJobFrameNumber.load(std::memory_order_relaxed); }

JobThreadContext* JobSystem::CreateThreadContext(uint32_t mask) {
  JobThreadContext* context = new JobThreadContext(mask);
  PauseAll(CurrentContext());
  contexts_[JobHighestBit(mask)].store(context, std::memory_order_release);
  for (JobQueue* queue : queues_) {
    if ((queue->AffinityMask() & mask) != 0) context->AddQueue(queue);
  }
  ReleasePause(CurrentContext(), true);
  return context;
}

// --- Pause protocol -------------------------------------------------------------------------------

void JobSystem::Activate(JobThreadContext* context) {
  for (;;) {
    int32_t expected = 0;
    if (context->pauseWord.compare_exchange_weak(expected, kJobThreadActive, std::memory_order_acq_rel)) return;
    SpinPause(32);
  }
}

void JobSystem::PauseCheck(JobThreadContext* context) {
  if ((context->pauseWord.load(std::memory_order_acquire) & kJobPauseRequested) == 0) return;
  context->pauseWord.fetch_and(~kJobThreadActive, std::memory_order_acq_rel);
  Activate(context);
}

void JobSystem::PauseAll(JobThreadContext* self) {
  if (self != nullptr) self->pauseWord.fetch_and(~kJobThreadActive, std::memory_order_acq_rel);
  listLock_.Lock();
  for (std::atomic<JobThreadContext*>& slot : contexts_) {
    JobThreadContext* context = slot.load(std::memory_order_acquire);
    if (context == nullptr) continue;
    const int32_t word = context->pauseWord.fetch_or(kJobPauseRequested, std::memory_order_acq_rel);
    if ((word & kJobThreadActive) == 0) continue;
    Wake();
    uint32_t spins = 0;
    while ((context->pauseWord.load(std::memory_order_acquire) & kJobThreadActive) != 0) {
      CpuPause();
      // A sleeper that missed the first wake is woken again now and then.
      if ((++spins & 0xFFFu) == 0) Wake();
    }
  }
}

void JobSystem::ReleasePause(JobThreadContext* self, bool reactivate) {
  for (std::atomic<JobThreadContext*>& slot : contexts_) {
    JobThreadContext* context = slot.load(std::memory_order_acquire);
    if (context != nullptr) context->pauseWord.store(0, std::memory_order_release);
  }
  listLock_.Unlock();
  if (self != nullptr && reactivate) Activate(self);
}

// --- Threads -------------------------------------------------------------------------------------------

JobThreadContext* JobSystem::CurrentContext() {
  return static_cast<JobThreadContext*>(ThreadContext::Current().jobContext);
}

uint32_t JobSystem::CurrentThreadMask() {
  JobThreadContext* context = CurrentContext();
  return context != nullptr ? context->mask : 0u;
}

bool JobSystem::RunOneJobNow() {
  JobSystem* system = Instance();
  JobThreadContext* context = CurrentContext();
  return system != nullptr && context != nullptr && system->RunOneJob(context);
}

JobThreadContext* JobSystem::Context(int32_t bitIndex) const {
  if (bitIndex < 0 || bitIndex >= kMaxJobThreads) return nullptr;
  return contexts_[bitIndex].load(std::memory_order_acquire);
}

JobThreadContext* JobSystem::RegisterThread(uint32_t mask) {
  JobThreadContext* context = Context(JobHighestBit(mask));
  if (context == nullptr) return nullptr;
  ThreadContext& threadContext = ThreadContext::Current();
  threadContext.jobThreadBit = JobHighestBit(mask);
  PauseAll(nullptr);
  context->state.store(kJobContextRunning, std::memory_order_release);
  ReleasePause(nullptr, false);
  threadContext.jobContext = context;
  Activate(context);
  return context;
}

void JobSystem::UnregisterThread(JobThreadContext* context) {
  const bool shuttingDown = shuttingDown_.load(std::memory_order_acquire);
  if (!shuttingDown) PauseAll(context);
  context->state.store(kJobContextFree, std::memory_order_release);
  ThreadContext& threadContext = ThreadContext::Current();
  threadContext.jobThreadBit = -1;
  threadContext.jobContext = nullptr;
  if (!shuttingDown) {
    ReleasePause(context, false);
  } else {
    context->pauseWord.store(0, std::memory_order_release);
  }
  {
    std::lock_guard<std::mutex> guard(sleep_->endLock);
    ++sleep_->endedThreads;
  }
  sleep_->endCondition.notify_all();
}

uint32_t JobSystem::ClaimFreeBit() {
  const uint32_t usable = UsableBits();
  for (int32_t bit : kJobFreeBitOrder) {
    if (static_cast<uint32_t>(bit) >= usable) continue;
    JobThreadContext* context = Context(bit);
    int32_t expected = kJobContextFree;
    if (context != nullptr &&
        context->state.compare_exchange_strong(expected, kJobContextClaimed, std::memory_order_acq_rel)) {
      return 1u << bit;
    }
  }
  return 0;
}

void JobSystem::ThreadEntry(oThread* thread) {
  StartRecord* record = static_cast<StartRecord*>(thread->GetArgument());
  const StartRecord start = *record;
  delete record;
  JobSystem* system = Instance();
  JobThreadContext* context = system->RegisterThread(start.mask);
  start.entry(start.argument);
  system->UnregisterThread(context);
}

uint32_t JobSystem::CreateThread(uint32_t* outMask, JobThreadEntry entry, void* argument, uint32_t stackSize,
                                 const char* name, int32_t bitIndex, int32_t priorityCode) {
  if (outMask != nullptr) *outMask = 0;
  uint32_t mask = 0;
  if (bitIndex < 0) {
    mask = ClaimFreeBit();
  } else if (static_cast<uint32_t>(bitIndex) < UsableBits()) {
    // An explicit bit must be free; a claimed or running one is refused.
    JobThreadContext* context = Context(bitIndex);
    int32_t expected = kJobContextFree;
    if (context != nullptr &&
        context->state.compare_exchange_strong(expected, kJobContextClaimed, std::memory_order_acq_rel)) {
      mask = 1u << bitIndex;
    }
  }
  if (mask == 0) return 0;
  const int32_t bit = JobHighestBit(mask);
  // A bit whose earlier thread was stopped starts afresh.
  Context(bit)->stopRequest.store(false, std::memory_order_release);
  claimedMask_.fetch_or(mask, std::memory_order_relaxed);
  StartRecord* record = new StartRecord{mask, entry, argument};
  oThread* thread = new oThread(&JobSystem::ThreadEntry, record, bit, stackSize);
  thread->SetPriority(priorityCode);
  thread->SetName(name != nullptr ? name : "JobSystem");
  threads_[bit] = thread;
  thread->Resume();
  Wake();
  JobThreadContext* own = CurrentContext();
  JobThreadContext* created = Context(bit);
  while (created->state.load(std::memory_order_acquire) != kJobContextRunning) {
    if (own == nullptr || !RunOneJob(own)) SpinPause(128);
  }
  if (outMask != nullptr) *outMask = mask;
  return mask;
}

uint32_t JobSystem::CreateNamedThread(uint32_t* outMask, JobThreadEntry entry, void* argument, uint32_t stackSize,
                                      const char* name, int32_t bitIndex, int32_t priorityCode) {
  JobSystem* system = Instance();
  if (system == nullptr) {
    if (outMask != nullptr) *outMask = 0;
    return 0;
  }
  return system->CreateThread(outMask, entry, argument, stackSize, name, bitIndex, priorityCode);
}

uint32_t JobSystem::StartWorkers(uint32_t* outMask, uint32_t stackSize, uint32_t requestedCount, const int32_t* bits) {
  const uint32_t running = CountRunningThreads();
  const uint32_t room = UsableBits() > running ? UsableBits() - running : 0u;
  const uint32_t count = requestedCount < room ? requestedCount : room;
  uint32_t mask = 0;
  for (uint32_t i = 0; i < count; ++i) {
    mask |= CreateThread(nullptr, &JobWorkerLoop, nullptr, stackSize, kJobWorkerNames[i],
                         bits != nullptr ? bits[i] : -1, kThreadPriorityCodeNormal);
  }
  gJobStartedWorkers.store(count, std::memory_order_relaxed);
  if (outMask != nullptr) *outMask = mask;
  return mask;
}

uint32_t JobSystem::StartedWorkerCount() { return gJobStartedWorkers.load(std::memory_order_relaxed); }

uint32_t JobSystem::CountRunningThreads() const {
  uint32_t count = 0;
  for (uint32_t bit = 0; bit < UsableBits(); ++bit) {
    JobThreadContext* context = Context(static_cast<int32_t>(bit));
    if (context != nullptr && context->state.load(std::memory_order_acquire) == kJobContextRunning) ++count;
  }
  return count;
}

oThread* JobSystem::ThreadForMask(uint32_t mask) const {
  const int32_t bit = JobHighestBit(mask);
  return bit >= 0 && bit < kMaxJobThreads ? threads_[bit] : nullptr;
}

void JobSystem::StopThreads(uint32_t mask) {
  JobThreadContext* own = CurrentContext();
  if (own != nullptr) own->pauseWord.fetch_and(~kJobThreadActive, std::memory_order_acq_rel);
  listLock_.Lock();
  for (std::atomic<JobThreadContext*>& slot : contexts_) {
    JobThreadContext* context = slot.load(std::memory_order_acquire);
    if (context != nullptr && (context->mask & mask) != 0 && context != own &&
        context->state.load(std::memory_order_acquire) != kJobContextFree) {
      context->stopRequest.store(true, std::memory_order_release);
    }
  }
  listLock_.Unlock();
  // How long a stopper sleeps at most before it looks for jobs to help with
  // again; a thread that unregisters wakes it at once.
  constexpr auto kHelpInterval = std::chrono::milliseconds(1);
  for (;;) {
    uint64_t ended = 0;
    {
      std::lock_guard<std::mutex> guard(sleep_->endLock);
      ended = sleep_->endedThreads;
    }
    bool anyRunning = false;
    for (std::atomic<JobThreadContext*>& slot : contexts_) {
      JobThreadContext* context = slot.load(std::memory_order_acquire);
      if (context != nullptr && context != own && (context->mask & mask) != 0 &&
          context->state.load(std::memory_order_acquire) != kJobContextFree) {
        anyRunning = true;
      }
    }
    if (!anyRunning) break;
    // One of them may still be asleep.
    Wake();
    // The stopper is active only while it runs a job, and only when no
    // pause is in progress: the pause each stopping thread takes to
    // unregister then never waits for it. On a busy machine a stopper that
    // kept its core (spinning or yielding, or spinning to become active
    // between those pauses) was taken off it while active, and the next
    // pause waited for it to run again, tens of milliseconds each.
    if (own != nullptr) {
      int32_t idle = 0;
      if (own->pauseWord.compare_exchange_strong(idle, kJobThreadActive, std::memory_order_acq_rel)) {
        const bool ran = RunOneJob(own);
        own->pauseWord.fetch_and(~kJobThreadActive, std::memory_order_acq_rel);
        if (ran) continue;
      }
    }
    // Then it sleeps until one of them has ended.
    std::unique_lock<std::mutex> guard(sleep_->endLock);
    sleep_->endCondition.wait_for(guard, kHelpInterval, [this, ended] { return sleep_->endedThreads != ended; });
  }
  if (own != nullptr) Activate(own);
  for (int32_t bit = 0; bit < kMaxJobThreads; ++bit) {
    if ((mask & (1u << bit)) == 0 || threads_[bit] == nullptr) continue;
    delete threads_[bit];
    threads_[bit] = nullptr;
  }
}

void JobSystem::StopAllThreads() {
  // Every thread is asked at once, so that they leave side by side.
  uint32_t mask = 0;
  for (int32_t bit = 0; bit < kMaxJobThreads; ++bit) {
    if (threads_[bit] != nullptr) mask |= 1u << bit;
  }
  if (mask != 0) StopThreads(mask);
  shuttingDown_.store(true, std::memory_order_release);
}

void JobWorkerLoop(void* /*argument*/) {
  JobSystem* system = JobSystem::Instance();
  JobThreadContext* context = JobSystem::CurrentContext();
  // Fresh from work, a worker looks again for a short while before it
  // sleeps, so that the next burst of jobs does not wait for a wake-up; once
  // it has slept it goes straight back to sleep until a job runs.
  constexpr uint32_t kIdleLooks = 64;
  uint32_t idleLooks = kIdleLooks;
  while (!context->stopRequest.load(std::memory_order_acquire)) {
    if (system->RunOneJob(context)) {
      idleLooks = 0;
    } else if (idleLooks < kIdleLooks) {
      ++idleLooks;
      SpinPause(128);
    } else {
      system->Sleep(context);
    }
  }
}

// --- Scheduling ---------------------------------------------------------------------------------------------

bool JobSystem::RunOneJob(JobThreadContext* context) {
  // Records this thread has claimed in a chunk that waits on its stack come
  // first: no other thread can run them.
  if (context->claimed != nullptr && JobQueue::RunClaimed(context)) return true;
  // The eligible lists are read only while this thread's active bit is set;
  // a pausing thread waits for that bit to clear before it changes them.
  const int32_t last = context->lastQueue;
  if (last >= 0 && last < context->levelRanges[0].end) {
    JobQueue* queue = context->eligibleQueues[static_cast<uint32_t>(last)];
    const bool excluded = JobSingleBit(queue->AffinityMask()) && context->IsRunning(queue->State());
    if (!excluded && queue->RunOne(true, context, nullptr)) return true;
  }
  for (;;) {
    PauseCheck(context);
    const int32_t level = context->currentLevel;
    if (level + 1 >= 3) return false;
    const int32_t start = context->levelRanges[level + 1].start;
    const int32_t end = context->levelRanges[2].end;
    bool busy = false;
    for (int32_t i = start; i < end; ++i) {
      JobQueue* queue = context->eligibleQueues[static_cast<uint32_t>(i)];
      if (JobSingleBit(context->eligibleInfos[static_cast<uint32_t>(i)].affinityMask) &&
          context->IsRunning(queue->State())) {
        continue;
      }
      if (queue->RunOne(true, context, &busy)) {
        context->lastQueue = i;
        return true;
      }
    }
    // A busy lock may hide a job: look again (passing the pause check, so
    // that a thread that holds the lock while it pauses is not waited on).
    if (!busy) return false;
    CpuPause();
  }
}

void JobSystem::Wake() {
  gJobWakePending.store(1, std::memory_order_seq_cst);
  if (gJobSleepers.load(std::memory_order_seq_cst) == 0) return;
  JobSystem* system = Instance();
  if (system == nullptr) return;
  {
    // Taken so that a sleeper between its check of the flag and its wait
    // cannot miss this wake.
    std::lock_guard<std::mutex> guard(system->sleep_->lock);
  }
  // Every sleeper at once: a thread waiting for a fence must not wait for
  // another sleeper to be scheduled and pass the wake on.
  system->sleep_->condition.notify_all();
  system->sleep_->fenceCondition.notify_all();
}

void JobSystem::NoteClosedBarrier() { gJobClosedBarrier.store(1, std::memory_order_seq_cst); }

void JobSystem::WakeFenceWaiters() {
  // Pairs with NoteClosedBarrier: either the thread that met the barrier
  // reads the advanced fence, or this reads its note.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (gJobClosedBarrier.load(std::memory_order_seq_cst) != 0 &&
      gJobClosedBarrier.exchange(0, std::memory_order_seq_cst) != 0) {
    Wake();
    return;
  }
  gJobFenceWakePending.store(1, std::memory_order_seq_cst);
  if (gJobFenceSleepers.load(std::memory_order_seq_cst) == 0) return;
  JobSystem* system = Instance();
  if (system == nullptr) return;
  {
    // Taken so that a fence waiter between its check of the flag and its
    // wait cannot miss this wake.
    std::lock_guard<std::mutex> guard(system->sleep_->lock);
  }
  system->sleep_->fenceCondition.notify_all();
}

void JobSystem::WakeForRecords(uint32_t records, uint32_t affinityMask) {
  if (records == 0) return;
  const int32_t wanted =
      records < static_cast<uint32_t>(kMaxJobThreads) ? static_cast<int32_t>(records) : kMaxJobThreads;
  int32_t tokens = gJobWakeTokens.load(std::memory_order_seq_cst);
  while (tokens < wanted && !gJobWakeTokens.compare_exchange_weak(tokens, wanted, std::memory_order_seq_cst)) {
  }
  const int32_t sleepers = gJobSleepers.load(std::memory_order_seq_cst);
  if (sleepers == 0) return;
  JobSystem* system = Instance();
  if (system == nullptr) return;
  {
    // Taken so that a sleeper between its check of the tokens and its wait
    // cannot miss them.
    std::lock_guard<std::mutex> guard(system->sleep_->lock);
  }
  // One wake goes to any idle sleeper: when one of them does not serve the
  // queue, it may take the wake and sleep again while one that does sleeps
  // on, so then every idle sleeper is woken. When no idle sleeper serves the
  // queue, none of them is woken: each would find nothing to run and sleep
  // again (a thread that serves it and is on its way to sleep sees the wake
  // before it waits).
  const uint32_t idle = gJobIdleSleeperMask.load(std::memory_order_seq_cst);
  if ((idle & affinityMask) != 0) {
    if (wanted >= sleepers || (idle & ~affinityMask) != 0) {
      system->sleep_->condition.notify_all();
    } else {
      for (int32_t i = 0; i < wanted; ++i) system->sleep_->condition.notify_one();
    }
  }
  // A thread waiting for a fence may be the only one that can run them
  // (a queue of its own bit).
  if (gJobFenceSleepers.load(std::memory_order_seq_cst) != 0) system->sleep_->fenceCondition.notify_all();
}

uint32_t JobSystem::WakeGeneration() { return gJobWakeGeneration.load(std::memory_order_acquire); }

int32_t JobSystem::WakeTokens() { return gJobWakeTokens.load(std::memory_order_acquire); }

bool JobSystem::WakeIsPending() { return gJobWakePending.load(std::memory_order_acquire) != 0; }

int32_t JobSystem::SleepingThreadCount() { return gJobSleepers.load(std::memory_order_acquire); }

void JobSystem::SetSleepBound(uint32_t milliseconds) {
  gJobSleepMilliseconds.store(milliseconds == 0 ? kSleepMilliseconds : milliseconds, std::memory_order_relaxed);
}

void JobSystem::Sleep(JobThreadContext* context, bool forFence) {
  if (context == nullptr) {
    SleepMilliseconds(1);
    return;
  }
  PauseCheck(context);
  // A completed batch concerns only threads waiting for a fence.
  const auto fenceWake = [forFence] { return forFence && gJobFenceWakePending.load(std::memory_order_seq_cst) != 0; };
  uint32_t generation = gJobWakeGeneration.load(std::memory_order_acquire);
  if (gJobWakePending.load(std::memory_order_seq_cst) == 0 && !fenceWake() && !TakeWakeToken()) {
    // A sleeping thread reads no list: it gives up its active bit for the
    // wait, so that a pausing thread need not wake it and wait for it; on
    // waking it becomes active again once no pause is in progress.
    context->pauseWord.fetch_and(~kJobThreadActive, std::memory_order_acq_rel);
    gJobSleepers.fetch_add(1, std::memory_order_seq_cst);
    if (forFence) gJobFenceSleepers.fetch_add(1, std::memory_order_seq_cst);
    std::unique_lock<std::mutex> guard(sleep_->lock);
    if (gJobWakePending.load(std::memory_order_seq_cst) == 0 && !fenceWake() &&
        gJobWakeTokens.load(std::memory_order_seq_cst) == 0 &&
        gJobWakeGeneration.load(std::memory_order_acquire) == context->seenWakeGeneration &&
        (context->pauseWord.load(std::memory_order_acquire) & kJobPauseRequested) == 0) {
      if (!forFence) gJobIdleSleeperMask.fetch_or(context->mask, std::memory_order_seq_cst);
      (forFence ? sleep_->fenceCondition : sleep_->condition)
          .wait_for(guard, std::chrono::milliseconds(gJobSleepMilliseconds.load(std::memory_order_relaxed)));
      if (!forFence) gJobIdleSleeperMask.fetch_and(~context->mask, std::memory_order_seq_cst);
    }
    // A sleeper that takes a wake for new records starts a new generation
    // without waking the others.
    if (TakeWakeToken()) gJobWakeGeneration.fetch_add(1, std::memory_order_acq_rel);
    generation = gJobWakeGeneration.load(std::memory_order_acquire);
    guard.unlock();
    if (forFence) gJobFenceSleepers.fetch_sub(1, std::memory_order_seq_cst);
    gJobSleepers.fetch_sub(1, std::memory_order_seq_cst);
    Activate(context);
  }
  int32_t pending = 1;
  if (gJobWakePending.compare_exchange_strong(pending, 0, std::memory_order_acq_rel)) {
    {
      std::lock_guard<std::mutex> guard(sleep_->lock);
      generation = gJobWakeGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    sleep_->condition.notify_all();
    sleep_->fenceCondition.notify_all();
  }
  // The first fence waiter up passes a completed batch on to the others.
  pending = 1;
  if (forFence && gJobFenceWakePending.compare_exchange_strong(pending, 0, std::memory_order_acq_rel)) {
    {
      std::lock_guard<std::mutex> guard(sleep_->lock);
      generation = gJobWakeGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    sleep_->fenceCondition.notify_all();
  }
  context->seenWakeGeneration = generation;
}

// --- Queues -------------------------------------------------------------------------------------------------------

JobQueue* JobSystem::CreateQueue(const oStringA& name, uint32_t capacity, uint32_t affinityMask, uint32_t level) {
  return CreateQueueNamed(name.Text(), capacity, affinityMask, level);
}

JobQueue* JobSystem::CreateQueueNamed(const char* /*name*/, uint32_t capacity, uint32_t affinityMask, uint32_t level) {
  // Levels index the three ranges of every eligible list; anything above 2
  // is served as the innermost level.
  if (level > 2) level = 2;
  if (capacity > 0xFFFFFFF0u) return nullptr;
  capacity = (capacity + 15u) & ~15u;
  JobThreadContext* own = CurrentContext();
  JobQueue* queue = new JobQueue(capacity, own != nullptr ? own->mask : 0u, affinityMask, level, batchFreeList_);
  if (!queue->IsValid()) {
    delete queue;
    return nullptr;
  }
  PauseAll(own);
  bool added = queues_.Append(queue) != nullptr;
  for (std::atomic<JobThreadContext*>& slot : contexts_) {
    JobThreadContext* context = slot.load(std::memory_order_acquire);
    if (added && context != nullptr && (context->mask & affinityMask) != 0) added = context->AddQueue(queue);
  }
  if (!added) {
    for (std::atomic<JobThreadContext*>& slot : contexts_) {
      JobThreadContext* context = slot.load(std::memory_order_acquire);
      if (context != nullptr) context->RemoveQueue(queue);
    }
    queues_.Remove(queue);
  }
  ReleasePause(own, true);
  if (!added) {
    delete queue;
    return nullptr;
  }
  queue->State()->Unlock();
  return queue;
}

void JobSystem::DestroyQueue(JobQueue* queue, uint32_t mode) {
  if (queue == nullptr) return;
  const uint32_t fence = queue->CloseBatch();
  if (fence != 0) queue->WaitForFence(fence, mode & ~kJobWaitPoll);
  queue->State()->Lock();
  JobThreadContext* own = CurrentContext();
  PauseAll(own);
  for (std::atomic<JobThreadContext*>& slot : contexts_) {
    JobThreadContext* context = slot.load(std::memory_order_acquire);
    if (context != nullptr && (context->mask & queue->AffinityMask()) != 0) context->RemoveQueue(queue);
  }
  queues_.Remove(queue);
  ReleasePause(own, true);
  delete queue;
}

void DestroyJobQueue(JobQueue* queue, uint32_t mode) {
  JobSystem* system = JobSystem::Instance();
  if (queue == nullptr || system == nullptr) return;
  system->DestroyQueue(queue, mode);
}

// --- Kernel and render calls ----------------------------------------------------------------------------------------

KernelJobPoster::~KernelJobPoster() {
  lock_.Lock();
  const uint32_t fence = queue_->CloseBatch();
  lock_.Unlock();
  queue_->WaitForFence(fence, kJobWaitHelp);
}

void KernelJobPoster::Run(void* payload) {
  KernelCall* call = *static_cast<KernelCall**>(payload);
  call->Run();
  call->Release();
}

bool KernelJobPoster::Post(KernelCall* call) {
  void* payload = queue_->Reserve(this, sizeof(KernelCall*), 0);
  if (payload == nullptr) return false;
  *static_cast<KernelCall**>(payload) = call;
  queue_->Publish();
  return true;
}

void KernelJobManager::Init(JobQueue* kernelQueue, JobQueue* renderQueue, int32_t kernelBit, int32_t renderBit) {
  gKernelPoster = new KernelJobPoster(kernelQueue);
  gRenderPoster = new KernelJobPoster(renderQueue);
  gKernelBit.store(kernelBit, std::memory_order_release);
  gRenderBit.store(renderBit, std::memory_order_release);
}

void KernelJobManager::Shutdown() {
  delete gKernelPoster;
  gKernelPoster = nullptr;
  delete gRenderPoster;
  gRenderPoster = nullptr;
  gKernelBit.store(-1, std::memory_order_release);
  gRenderBit.store(-1, std::memory_order_release);
}

int32_t KernelJobManager::KernelBit() { return gKernelBit.load(std::memory_order_acquire); }
int32_t KernelJobManager::RenderBit() { return gRenderBit.load(std::memory_order_acquire); }
KernelJobPoster* KernelJobManager::KernelPoster() { return gKernelPoster; }
KernelJobPoster* KernelJobManager::RenderPoster() { return gRenderPoster; }

bool PostRenderThreadCall(KernelCall* call, RenderCallFence* result) {
  KernelJobPoster* poster = gRenderPoster;
  if (poster == nullptr) return false;
  poster->Lock();
  // The batch is closed before the call is published, so that the fence
  // always names the batch that holds it (a call that had already run would
  // otherwise leave the earlier fence).
  JobQueue* queue = poster->Queue();
  void* payload = queue->Reserve(poster, sizeof(KernelCall*), 0);
  const bool posted = payload != nullptr;
  if (posted) {
    *static_cast<KernelCall**>(payload) = call;
    if (result != nullptr) {
      result->queue = queue;
      result->fence = queue->CloseBatch();
    }
    queue->Publish();
  }
  poster->Unlock();
  return posted;
}

bool RunOnRenderThread(KernelCall* call) {
  if (ThreadContext::Current().jobThreadBit == gRenderBit.load(std::memory_order_acquire) &&
      ThreadContext::Current().jobThreadBit >= 0) {
    call->Run();
    call->Release();
    return true;
  }
  KernelJobPoster* poster = gRenderPoster;
  if (poster == nullptr) return false;
  poster->Lock();
  const bool posted = poster->Post(call);
  const uint32_t fence = posted ? poster->Queue()->CloseBatch() : 0u;
  poster->Unlock();
  if (!posted) return false;
  if (fence != 0) poster->Queue()->WaitForFence(fence, kJobWaitHelp);
  return true;
}
