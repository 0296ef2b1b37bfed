#include "src/core/jobs/job_queue.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "src/core/jobs/job_system.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/tagged_ptr.h"
#include "src/core/platform/critical_section.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/time.h"

// Payloads up to this many bytes in all are copied to the running thread's
// stack; a larger single payload goes to a heap block.
constexpr uint32_t kJobStackPayloadBytes = 512;

// The records of one chunk, taken under the queue's lock, until they have run.
struct JobRunState {
  struct Record {
    JobDescriptor* descriptor;
    void* payload;  // the copy; null when the record has none
    uint16_t flags;
    bool cancelled;  // cancelled in place when taken: not run
  };
  uint32_t count = 0;
  uint32_t started = 0;  // records begun, by the taker or by its helping waits
  uint32_t level = 0;
  JobBatch* batch = nullptr;
  int32_t previousLevel = -1;
  JobRunningNode node = {};
  JobRunState* outer = nullptr;
  void* heapCopy = nullptr;
  Record records[kJobChunkRecords];
  alignas(16) uint8_t local[kJobStackPayloadBytes];
};

namespace {

constexpr uint32_t JobRound16(uint32_t x) { return (x + 15u) & ~15u; }

constexpr uint64_t PackCommitted(uint32_t write, uint32_t wrap) {
  return static_cast<uint64_t>(write) | (static_cast<uint64_t>(wrap) << 32);
}
constexpr uint32_t CommittedWrite(uint64_t position) { return static_cast<uint32_t>(position); }
constexpr uint32_t CommittedWrap(uint64_t position) { return static_cast<uint32_t>(position >> 32); }

// Failures that would otherwise stall a queue for good are written to the
// standard error stream (the process log is not reachable from this layer).
void ReportJobQueueFault(const char* format, uint32_t a, uint32_t b) {
  std::fprintf(stderr, format, a, b);
  std::fflush(stderr);
}

JobBatch* AcquireJobBatch(TaggedPtr* freeList) {
  void* block = freeList->Pop(offsetof(JobBatch, link));
  if (block == nullptr) {
    block = EngineHeapAlloc(16, sizeof(JobBatch), 0);
    if (block == nullptr) return nullptr;
    new (block) JobBatch();
  }
  JobBatch* batch = static_cast<JobBatch*>(block);
  batch->self = batch;
  batch->freeList = freeList;
  batch->link = nullptr;
  batch->next = nullptr;
  return batch;
}

void LinkRunning(JobThreadContext* context, JobRunningNode* node) {
  node->previous = nullptr;
  node->next = context->runningList;
  if (context->runningList != nullptr) context->runningList->previous = node;
  context->runningList = node;
}

void UnlinkRunning(JobThreadContext* context, JobRunningNode* node) {
  if (node->previous != nullptr) {
    node->previous->next = node->next;
  } else {
    context->runningList = node->next;
  }
  if (node->next != nullptr) node->next->previous = node->previous;
}

}  // namespace

void JobDescriptor::Cancel(void* /*payload*/) {}

int32_t JobDescriptor::Query() { return -1; }

void JobQueueState::Lock() {
  uint32_t attempts = 0;
  while (!TryLock()) {
    if (++attempts < 2048) {
      CpuPause();
    } else {
      SleepMilliseconds(0);
    }
  }
}

bool ReleaseJobBatch(JobBatch* batch, int32_t count) {
  // Completed batches are counted first and the completed fence advanced
  // last, so that a thread that sees its fence complete (and may then
  // destroy the queue) finds no releaser still touching the queue's state.
  // The successor is released before that advance; the completed fence
  // never runs ahead of the batches that have truly completed, since a batch
  // completes only after its predecessor has.
  JobQueueState* queue = batch->queue;
  uint32_t completedCount = 0;
  int32_t release = count;
  while (batch != nullptr) {
    if (batch->pending.fetch_sub(release, std::memory_order_acq_rel) != release) break;
    JobBatch* next = batch->next;
    batch->freeList->Push(batch, offsetof(JobBatch, link));
    ++completedCount;
    batch = next;
    release = 1;  // a successor holds one reference for its predecessor
  }
  if (completedCount == 0) return false;
  uint32_t current = queue->completedFence.load(std::memory_order_acquire);
  for (;;) {
    uint32_t advanced = current;
    for (uint32_t i = 0; i < completedCount; ++i) {
      if (++advanced == 0) advanced = 1;
    }
    if (queue->completedFence.compare_exchange_weak(current, advanced, std::memory_order_acq_rel)) break;
    SpinPause(32);
  }
  return true;
}

// --- Construction -------------------------------------------------------------

JobQueue::JobQueue(uint32_t capacity, uint32_t creatorMask, uint32_t affinityMask, uint32_t level, TaggedPtr* freeList)
    : state_(nullptr), info_(nullptr) {
  ENGINE_ASSERT(capacity % 16u == 0);
  info_ = new JobQueueInfo{creatorMask, affinityMask, level, nullptr, capacity, freeList};
  state_ = new JobQueueState();
  state_->Lock();
  JobBatch* first = AcquireJobBatch(freeList);
  if (first != nullptr) {
    first->queue = state_;
    first->info = info_;
    first->fence = 1;
    first->pending.store(1, std::memory_order_relaxed);
  }
  state_->openBatch = first;
  info_->ringBase = capacity != 0 ? static_cast<uint8_t*>(EngineHeapAlloc(16, capacity, 0)) : nullptr;
}

JobQueue::~JobQueue() {
  if (info_->ringBase != nullptr) EngineHeapFree(info_->ringBase);
  state_->Unlock();
  delete info_;
  if (state_->openBatch != nullptr) ReleaseJobBatch(state_->openBatch);
  delete state_;
}

uint32_t JobQueue::WriteOffset() const { return CommittedWrite(state_->committed.load(std::memory_order_acquire)); }

uint32_t JobQueue::WrapOffset() const { return CommittedWrap(state_->committed.load(std::memory_order_acquire)); }

uint32_t JobQueue::SpaceNeeded(uint32_t payloadBytes, uint32_t records) {
  if (records == 0) return JobRound16(payloadBytes);
  const uint32_t k = records - 1 < payloadBytes ? records - 1 : payloadBytes;
  return kJobRecordHeaderSize * records + 16u * k + JobRound16(payloadBytes - k);
}

uint32_t JobQueue::RecordLength(uint32_t payloadSize) { return kJobRecordHeaderSize + JobRound16(payloadSize); }

// --- The ring -----------------------------------------------------------------

bool JobQueue::TryRing(uint32_t bytes, uint8_t** address) {
  const uint32_t capacity = info_->capacity;
  const uint64_t position = state_->committed.load(std::memory_order_acquire);
  const uint32_t w = CommittedWrite(position);
  const uint32_t r = state_->readOffset.load(std::memory_order_acquire);
  if (bytes < capacity) {
    if (w >= r) {
      const uint32_t end = w + bytes;
      if (end < capacity || (end == capacity && r != 0)) {
        *address = info_->ringBase + w;
        return true;
      }
      if (end > capacity && bytes < r) {
        state_->committed.exchange(PackCommitted(0, w), std::memory_order_acq_rel);
        *address = info_->ringBase;
        return true;
      }
    } else if (w + bytes < r && w + bytes <= capacity) {
      *address = info_->ringBase + w;
      return true;
    }
  }
  state_->fullCount.fetch_add(1, std::memory_order_relaxed);
  return false;
}

void JobQueue::Commit(uint32_t bytes) {
  // Every record is a multiple of 16 bytes long, so every record starts
  // 16-byte aligned in the ring.
  ENGINE_ASSERT(bytes % 16u == 0);
  const uint32_t capacity = info_->capacity;
  const uint64_t position = state_->committed.load(std::memory_order_acquire);
  uint32_t write = CommittedWrite(position) + bytes;
  uint32_t wrap = CommittedWrap(position);
  if (write >= wrap) wrap = capacity;
  if (write == capacity) write = 0;
  state_->committed.exchange(PackCommitted(write, wrap), std::memory_order_acq_rel);
  const uint32_t r = state_->readOffset.load(std::memory_order_acquire);
  const uint32_t inUse = r <= write ? write - r : write - r + capacity;
  uint32_t peak = state_->peakBytes.load(std::memory_order_relaxed);
  while (inUse > peak && !state_->peakBytes.compare_exchange_weak(peak, inUse, std::memory_order_relaxed)) {
  }
}

bool JobQueue::WaitForSpace(JobWriteCursor& cursor, uint32_t payloadBytes, uint32_t records) {
  // Records reserved since the last wait and not yet published are
  // committed first: the new reservation starts at the committed offset and
  // would otherwise overwrite them.
  if (&cursor == &cursor_ && cursor_.writePosition != cursor_.spanStart) Publish();
  const uint32_t bytes = SpaceNeeded(payloadBytes, records);
  if (bytes >= info_->capacity) {
    // Could never be reserved: a job thread would wait here for good.
    state_->fullCount.fetch_add(1, std::memory_order_relaxed);
    ReportJobQueueFault("JobQueue: %u bytes of records can never fit a ring of %u bytes; nothing posted\n", bytes,
                        info_->capacity);
    return false;
  }
  uint8_t* address = nullptr;
  JobThreadContext* context = JobSystem::CurrentContext();
  // The waiter runs this queue's own records first, whatever the levels (as
  // a fence wait does): a producer inside a job of the same or a higher
  // level finds none of them among the queues its level may help with, and
  // with no other thread to take them the ring would never drain. They are
  // taken in order, so they run as a helper would have run them.
  const bool mayRunOwn = context != nullptr && (info_->affinityMask & context->mask) != 0;
  while (!TryRing(bytes, &address)) {
    JobSystem* system = JobSystem::Instance();
    if (context == nullptr || system == nullptr) return false;
    if (mayRunOwn && RunOne(false, context, nullptr)) continue;
    if (!system->RunOneJob(context)) SpinPause(128);
  }
  cursor.current = nullptr;
  cursor.writePosition = address;
  cursor.spanStart = address;
  cursor.records = 0;
  cursor.reservedBytes = bytes;
  return true;
}

void* JobQueue::FillRecord(JobDescriptor* descriptor, uint32_t payloadSize, uint32_t flags) {
  uint8_t* record = cursor_.writePosition;
  cursor_.current = record;
  cursor_.writePosition = record + RecordLength(payloadSize);
  ++cursor_.records;
  JobBatch* batch = state_->openBatch;
  if (batch != cursor_.countedBatch) {
    CountReserved();
    cursor_.countedBatch = batch;
  }
  ++cursor_.uncounted;
  JobRecordHeader* header = reinterpret_cast<JobRecordHeader*>(record);
  header->kind = kJobRecordJob;
  header->flags = static_cast<uint16_t>(flags | (descriptor != nullptr ? descriptor->Value() : 0u));
  header->descriptor = descriptor;
  header->payloadSize = payloadSize;
  header->batch = batch;
  return payloadSize != 0 ? record + kJobRecordHeaderSize : nullptr;
}

void* JobQueue::Reserve(JobDescriptor* descriptor, uint32_t payloadSize, uint32_t flags) {
  if (!WaitForSpace(cursor_, payloadSize, 1)) return nullptr;
  return FillRecord(descriptor, payloadSize, flags);
}

bool JobQueue::EnsureSpace(uint32_t payloadBytes, uint32_t records) {
  return WaitForSpace(cursor_, payloadBytes, records);
}

void* JobQueue::ReserveUnchecked(JobDescriptor* descriptor, uint32_t payloadSize, uint32_t flags) {
  return FillRecord(descriptor, payloadSize, flags);
}

void JobQueue::CountReserved() {
  if (cursor_.uncounted != 0) cursor_.countedBatch->pending.fetch_add(cursor_.uncounted, std::memory_order_relaxed);
  cursor_.uncounted = 0;
  cursor_.countedBatch = nullptr;
}

void JobQueue::Publish() {
  const uint32_t bytes = static_cast<uint32_t>(cursor_.writePosition - cursor_.spanStart);
  cursor_.reservedBytes = 0;
  // The batch counts its records before a taker can see them.
  const uint32_t records = static_cast<uint32_t>(cursor_.uncounted);
  CountReserved();
  if (bytes == 0) return;
  Commit(bytes);
  cursor_.spanStart = cursor_.writePosition;
  // Records only the publishing thread may run wake nobody: it is awake and
  // looks at its queues before it sleeps.
  const uint32_t own = JobSystem::CurrentThreadMask();
  if (own != 0 && (info_->affinityMask & ~own) == 0) return;
  JobSystem::WakeForRecords(records != 0 ? records : 1, info_->affinityMask);
}

void JobQueue::PublishSized(uint32_t payloadBytes) {
  if (cursor_.current != nullptr) {
    JobRecordHeader* header = reinterpret_cast<JobRecordHeader*>(cursor_.current);
    const uint32_t size = JobRound16(payloadBytes);
    if (size < JobRound16(header->payloadSize)) {
      header->payloadSize = size;
      cursor_.writePosition = cursor_.current + RecordLength(size);
    }
  }
  Publish();
}

bool JobQueue::PostJob(JobDescriptor* descriptor, uint32_t flags) {
  if (!WaitForSpace(cursor_, 0, 1)) return false;
  FillRecord(descriptor, 0, flags);
  Publish();
  return true;
}

bool JobQueue::PostBarrierRecord(JobQueueState* waitedState, const JobQueueInfo* waitedInfo, uint32_t fence) {
  if (fence == 0) return true;
  const uint32_t lastClosed = waitedState->lastClosedFence.load(std::memory_order_acquire);
  if (static_cast<int32_t>(fence - lastClosed) > 0) {
    // The fence was never given out: the barrier would hold the queue for
    // good.
    ReportJobQueueFault("JobQueue: barrier on fence %u, which was never closed (last closed %u); refused\n", fence,
                        lastClosed);
    return false;
  }
  if (cursor_.writePosition != cursor_.spanStart) Publish();
  CountReserved();
  JobWriteCursor cursor;
  if (!WaitForSpace(cursor, sizeof(JobBarrierPayload), 1)) return false;
  JobBatch* batch = state_->openBatch;
  batch->pending.fetch_add(1, std::memory_order_relaxed);
  uint8_t* record = cursor.writePosition;
  JobRecordHeader* header = reinterpret_cast<JobRecordHeader*>(record);
  header->kind = kJobRecordBarrier;
  header->flags = 0;
  header->descriptor = nullptr;
  header->payloadSize = sizeof(JobBarrierPayload);
  header->batch = batch;
  JobBarrierPayload* payload = reinterpret_cast<JobBarrierPayload*>(record + kJobRecordHeaderSize);
  payload->waitedState = waitedState;
  payload->waitedInfo = waitedInfo;
  payload->fence = fence;
  Commit(RecordLength(sizeof(JobBarrierPayload)));
  // The queue's own cursor continues after the barrier.
  cursor_.writePosition = cursor_.spanStart = nullptr;
  cursor_.current = nullptr;
  JobSystem::Wake();
  return true;
}

bool JobQueue::PostBarrier(uint32_t fence) { return PostBarrierRecord(state_, info_, fence); }

bool JobQueue::PostBarrierOn(JobQueue* other, uint32_t fence) {
  if (other == nullptr) return false;
  return PostBarrierRecord(other->state_, other->info_, fence);
}

bool JobQueue::CloseBatchAndBarrier() { return PostBarrier(CloseBatch()); }

// --- Batches and fences -----------------------------------------------------------

uint32_t JobQueue::CloseBatch() {
  // Records reserved and not yet published belong to the batch being closed.
  CountReserved();
  JobBatch* open = state_->openBatch;
  uint32_t lastClosed = state_->lastClosedFence.load(std::memory_order_relaxed);
  if (open->pending.load(std::memory_order_acquire) == 1) return lastClosed;
  JobBatch* successor = AcquireJobBatch(info_->batchFreeList);
  if (successor == nullptr) {
    ReportJobQueueFault("JobQueue: no memory for a batch record (fence %u, capacity %u); batch left open\n", lastClosed,
                        info_->capacity);
    return lastClosed;
  }
  if (++lastClosed == 0) lastClosed = 1;
  uint32_t nextFence = lastClosed + 1;
  if (nextFence == 0) nextFence = 1;
  successor->queue = state_;
  successor->info = info_;
  successor->fence = nextFence;
  successor->pending.store(2, std::memory_order_relaxed);
  open->next = successor;
  state_->openBatch = successor;
  state_->lastClosedFence.store(lastClosed, std::memory_order_release);
  if (ReleaseJobBatch(open)) JobSystem::WakeFenceWaiters();
  return lastClosed;
}

bool JobQueue::IsFenceComplete(uint32_t fence) const {
  if (fence == 0) return true;
  return static_cast<int32_t>(state_->completedFence.load(std::memory_order_acquire) - fence) >= 0;
}

bool JobQueue::WaitForFence(uint32_t fence, uint32_t mode) {
  if (fence == 0) return true;
  if (IsFenceComplete(fence)) return true;
  const uint32_t lastClosed = state_->lastClosedFence.load(std::memory_order_acquire);
  if (static_cast<int32_t>(fence - lastClosed) > 0) {
    ReportJobQueueFault("JobQueue: wait for fence %u, which was never closed (last closed %u); not waited\n", fence,
                        lastClosed);
    return false;
  }
  JobSystem* system = JobSystem::Instance();
  JobThreadContext* context = JobSystem::CurrentContext();
  const bool mayRunOwn = context != nullptr && (info_->affinityMask & context->mask) != 0;
  const bool helping = context != nullptr && (mode & 7u) != kJobWaitOwnJobsOnly;
  const bool polling = (mode & kJobWaitPoll) != 0;
  if (mode == kJobWaitCancel) CancelPending(fence);
  while (!IsFenceComplete(fence)) {
    if (context != nullptr && context->claimed != nullptr && RunClaimed(context)) continue;
    if (mayRunOwn && RunOne(false, context, nullptr)) continue;
    if (helping && system != nullptr && system->RunOneJob(context)) continue;
    if (polling) return false;
    if (system != nullptr) system->Sleep(context, true);
  }
  return true;
}

// --- Taking and running -----------------------------------------------------------

void JobQueue::ConsumeLocked(uint32_t offset, const JobRecordHeader* header, bool* completed) {
  const uint32_t length = RecordLength(header->payloadSize);
  if (ReleaseJobBatch(header->batch)) *completed = true;
  uint32_t next = offset + length;
  if (next >= info_->capacity) next = 0;
  state_->readOffset.store(next, std::memory_order_release);
}

uint32_t JobQueue::ChunkLimit(uint32_t r, uint64_t position, uint32_t recordLength) const {
  // A queue of one thread never re-enters itself: its records go one by one.
  const uint32_t affinity = info_->affinityMask;
  if ((affinity & (affinity - 1)) == 0) return 1;
  uint32_t threads = static_cast<uint32_t>(__builtin_popcount(affinity & 0xFFu));
  const JobSystem* system = JobSystem::Instance();
  if (system != nullptr && system->ProcessorCount() < threads) threads = system->ProcessorCount();
  if (threads == 0) threads = 1;
  // The backlog shared among the threads, so that a few long jobs are not
  // all claimed by one thread.
  const uint32_t write = CommittedWrite(position);
  const uint32_t backlog = write >= r ? write - r : CommittedWrap(position) - r + write;
  const uint32_t share = backlog / recordLength / threads;
  return share < 1 ? 1 : (share > kJobChunkRecords ? kJobChunkRecords : share);
}

bool JobQueue::TakeJob(JobRunState& run, bool tryOnly, JobThreadContext* context, bool* busy) {
  {
    const uint64_t position = state_->committed.load(std::memory_order_acquire);
    uint32_t r = state_->readOffset.load(std::memory_order_acquire);
    if (r == CommittedWrap(position)) r = 0;
    if (r == CommittedWrite(position)) return false;
  }
  if (tryOnly) {
    if (!state_->TryLock()) {
      if (busy != nullptr) *busy = true;
      return false;
    }
  } else {
    state_->Lock();
  }
  bool completed = false;
  bool jobsLeft = false;
  uint32_t limit = 0;
  uint32_t copied = 0;
  uint32_t r = state_->readOffset.load(std::memory_order_relaxed);
  for (;;) {
    const uint64_t position = state_->committed.load(std::memory_order_acquire);
    if (r == CommittedWrap(position)) r = 0;
    if (r == CommittedWrite(position)) break;
    const JobRecordHeader* header = reinterpret_cast<const JobRecordHeader*>(info_->ringBase + r);
    const uint32_t length = RecordLength(header->payloadSize);
    if (header->kind == kJobRecordJob) {
      if (run.count == 0) {
        limit = ChunkLimit(r, position, length);
        run.batch = header->batch;
      } else if (run.count == limit || header->batch != run.batch) {
        jobsLeft = true;
        break;
      }
      JobRunState::Record& record = run.records[run.count];
      record.descriptor = header->descriptor;
      record.flags = header->flags;
      record.payload = nullptr;
      record.cancelled = false;
      const uint32_t payloadSize = header->payloadSize;
      uint8_t* source = info_->ringBase + r + kJobRecordHeaderSize;
      if (payloadSize != 0) {
        if (copied + JobRound16(payloadSize) <= kJobStackPayloadBytes) {
          record.payload = run.local + copied;
          copied += JobRound16(payloadSize);
        } else if (run.count == 0) {
          run.heapCopy = EngineHeapAlloc(16, payloadSize, 0);
          record.payload = run.heapCopy;
        } else {
          jobsLeft = true;
          break;  // the next chunk takes it
        }
        if (record.payload == nullptr) {
          // No room for the copy: the job is cancelled in place rather than
          // run on memory it does not own.
          ReportJobQueueFault("JobQueue: no memory to copy a %u-byte payload at offset %u; job cancelled\n",
                              payloadSize, r);
          record.cancelled = true;
          if (record.descriptor != nullptr) record.descriptor->Cancel(source);
        } else {
          std::memcpy(record.payload, source, payloadSize);
        }
      }
      ++run.count;
      r += length;
      if (r >= info_->capacity) r = 0;
      continue;
    }
    if (run.count != 0) break;  // a chunk ends before any other record
    if (header->kind == kJobRecordBarrier) {
      const JobBarrierPayload* barrier =
          reinterpret_cast<const JobBarrierPayload*>(info_->ringBase + r + kJobRecordHeaderSize);
      const std::atomic<uint32_t>& waited = barrier->waitedState->completedFence;
      if (static_cast<int32_t>(waited.load(std::memory_order_acquire) - barrier->fence) < 0) {
        // Closed: noted before the fence is read again, so that the batch
        // that opens it wakes the sleepers.
        JobSystem::NoteClosedBarrier();
        if (static_cast<int32_t>(waited.load(std::memory_order_seq_cst) - barrier->fence) < 0) break;
      }
    } else if (header->kind != kJobRecordConsumed) {
      ReportJobQueueFault("JobQueue: record of unknown kind %u at offset %u skipped\n", header->kind, r);
    }
    ConsumeLocked(r, header, &completed);
    r = state_->readOffset.load(std::memory_order_relaxed);
  }
  if (run.count != 0) {
    // One move of the read offset for the whole chunk: the payloads are
    // copied, the ring space may be written again.
    state_->readOffset.store(r, std::memory_order_release);
    run.level = info_->level;
    run.node.queue = state_;
    if (context != nullptr) {
      run.previousLevel = context->currentLevel;
      context->currentLevel = static_cast<int32_t>(info_->level);
      LinkRunning(context, &run.node);
    }
  }
  state_->Unlock();
  if (completed) JobSystem::WakeFenceWaiters();
  // Jobs left behind for others: one more sleeper comes to take them, in
  // case the publisher woke fewer than there are chunks. Jobs only this
  // thread may run wait for it: it is awake and takes them next.
  const uint32_t own = JobSystem::CurrentThreadMask();
  const bool onlyOwn = own != 0 && (info_->affinityMask & ~own) == 0;
  if (jobsLeft && !onlyOwn && JobSystem::SleepingThreadCount() > 0) JobSystem::WakeForRecords(1, info_->affinityMask);
  return run.count != 0;
}

void JobQueue::RunRecord(JobRunState& run, uint32_t index) {
  const JobRunState::Record& record = run.records[index];
  if (record.descriptor != nullptr && !record.cancelled) record.descriptor->Run(record.payload);
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer knows no fences; the batch's release (acquire and
  // release) orders the job's stores before the batch completes all the same.
  (void)record;
#else
  if ((record.flags & kJobFlagStoreFence) != 0) std::atomic_thread_fence(std::memory_order_release);
#endif
}

void JobQueue::FinishJob(JobRunState& run, JobThreadContext* context) {
  if (context != nullptr) {
    context->currentLevel = run.previousLevel;
    UnlinkRunning(context, &run.node);
  }
  if (run.heapCopy != nullptr) EngineHeapFree(run.heapCopy);
  // The queue may be destroyed as soon as its batch is released.
  if (ReleaseJobBatch(run.batch, static_cast<int32_t>(run.count))) JobSystem::WakeFenceWaiters();
}

bool JobQueue::RunOne(bool tryOnly, JobThreadContext* context, bool* busy) {
  JobRunState run;
  if (!TakeJob(run, tryOnly, context, busy)) return false;
  if (context != nullptr) {
    run.outer = context->claimed;
    context->claimed = &run;
  }
  while (run.started < run.count) {
    const uint32_t index = run.started++;
    // A thread between two records lets a pausing thread through, as it
    // does between two chunks.
    if (index != 0 && context != nullptr) JobSystem::PauseCheck(context);
    RunRecord(run, index);
  }
  if (context != nullptr) context->claimed = run.outer;
  FinishJob(run, context);
  return true;
}

bool JobQueue::RunClaimed(JobThreadContext* context) {
  for (JobRunState* run = context->claimed; run != nullptr; run = run->outer) {
    if (run->started == run->count) continue;
    const int32_t level = context->currentLevel;
    context->currentLevel = static_cast<int32_t>(run->level);
    RunRecord(*run, run->started++);
    context->currentLevel = level;
    return true;
  }
  return false;
}

void JobQueue::CancelPending(uint32_t fence) {
  state_->Lock();
  bool completed = false;
  for (;;) {
    const uint64_t position = state_->committed.load(std::memory_order_acquire);
    uint32_t r = state_->readOffset.load(std::memory_order_relaxed);
    if (r == CommittedWrap(position)) r = 0;
    if (r == CommittedWrite(position)) break;
    JobRecordHeader* header = reinterpret_cast<JobRecordHeader*>(info_->ringBase + r);
    if (static_cast<int32_t>(fence - header->batch->fence) < 0) break;
    if (header->kind == kJobRecordJob && header->descriptor != nullptr) {
      header->descriptor->Cancel(header->payloadSize != 0 ? info_->ringBase + r + kJobRecordHeaderSize : nullptr);
    }
    ConsumeLocked(r, header, &completed);
  }
  state_->Unlock();
  if (completed) JobSystem::WakeFenceWaiters();
}
