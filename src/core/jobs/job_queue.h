// Job queues: a first-in first-out byte ring of 16-byte-aligned job records,
// grouped into batches whose fences complete strictly in closing order.
//
// One thread at a time produces into a queue (reserve, fill, publish); every
// job thread whose bit is in the queue's affinity mask consumes from it. A
// record's payload is copied out of the ring before its job runs, so a long
// job holds neither ring space nor the queue's lock.
//
// A job thread takes consecutive records of one batch as a chunk (one lock,
// one move of the read offset, one release of the batch per chunk) and runs
// them in order; a chunk is one record for a queue of one thread, and never
// more than the queue's backlog shared among its threads. Records a thread
// has claimed are run by that thread (also while one of them waits and helps),
// so a cancelling wait cannot cancel them.
#pragma once

#include <atomic>
#include <cstdint>

class TaggedPtr;
class JobQueue;
struct JobBatch;
struct JobQueueState;
struct JobThreadContext;

// A job type: a named object whose Run the queue calls with a copy of the
// record's payload. Static job types are global objects of derived classes;
// a heap object may also be posted as its own descriptor.
class JobDescriptor {
 public:
  JobDescriptor(const char* name, uint32_t value) : name_(name), value_(value) {}
  virtual ~JobDescriptor() = default;
  JobDescriptor(const JobDescriptor&) = delete;
  JobDescriptor& operator=(const JobDescriptor&) = delete;

  // `payload` is a 16-byte-aligned copy of the record's payload, null when
  // the record has none.
  virtual void Run(void* payload) = 0;
  // Called instead of Run for a record discarded by a cancelling wait, with
  // the payload in place in the ring (null when empty).
  virtual void Cancel(void* payload);
  // Not called by the queue.
  virtual int32_t Query();

  const char* Name() const { return name_; }
  // OR-ed into the flags of every record posted with this descriptor.
  uint32_t Value() const { return value_; }

 protected:
  const char* name_;
  uint32_t value_;
};

// A queue's description, copied into the context of every job thread that
// may run the queue.
struct JobQueueInfo {
  uint32_t creatorMask;
  uint32_t affinityMask;
  uint32_t level;  // 0, 1 or 2
  uint8_t* ringBase;
  uint32_t capacity;  // bytes, a multiple of 16
  TaggedPtr* batchFreeList;
};

// Record kinds.
enum : uint16_t {
  kJobRecordJob = 0,
  kJobRecordBarrier = 1,
  kJobRecordConsumed = 2,
};

// Record flag: a store fence after Run returns, before the batch is released.
constexpr uint16_t kJobFlagStoreFence = 1;

// The header at the start of every record. The payload follows at
// kJobRecordHeaderSize; the record's length is the header plus the payload
// rounded up to 16.
struct JobRecordHeader {
  uint16_t kind;
  uint16_t flags;
  JobDescriptor* descriptor;  // null in a barrier
  uint32_t payloadSize;
  JobBatch* batch;
};
constexpr uint32_t kJobRecordHeaderSize = (sizeof(JobRecordHeader) + 15u) & ~15u;
static_assert(kJobRecordHeaderSize == 32, "the 64-bit record header takes 32 ring bytes");

// The payload of a barrier record.
struct JobBarrierPayload {
  JobQueueState* waitedState;
  const JobQueueInfo* waitedInfo;
  uint32_t fence;
};

// A group of records; closing the open batch gives its fence number.
// Recycled through the job system's lock-free free list.
struct JobBatch {
  JobBatch* self;
  TaggedPtr* freeList;
  void* link;      // free-list link
  JobBatch* next;  // the batch opened when this one was closed
  JobQueueState* queue;
  const JobQueueInfo* info;
  uint32_t fence;
  std::atomic<int32_t> pending;
};

// The shared state of a queue. Its lock guards the reader's side; the
// scheduler only ever tries it. It is held for a few instructions at a time
// (and across a pause while the queue is destroyed), so it is a
// test-and-test-and-set word whose waiters spin, then yield.
struct JobQueueState {
  void Lock();
  bool TryLock() {
    if (lockWord.load(std::memory_order_relaxed) != 0) return false;
    if (lockWord.exchange(1, std::memory_order_acquire) != 0) return false;
    ++lockDepth;
    return true;
  }
  void Unlock() {
    --lockDepth;
    lockWord.store(0, std::memory_order_release);
  }

  // The reader's lock, which every consumer takes in turn.
  alignas(64) std::atomic<int32_t> lockWord{0};
  int32_t lockDepth = 0;
  // Moved once per chunk by the lock's holder; idle threads compare it with
  // the producer's word without touching the lock's line.
  alignas(64) std::atomic<uint32_t> readOffset{0};
  // The producer's words. committed: low half the write offset, high half
  // the wrap offset (0 or the capacity when no wrap is pending).
  alignas(64) std::atomic<uint64_t> committed{0};
  std::atomic<uint32_t> peakBytes{0};
  std::atomic<uint32_t> fullCount{0};
  JobBatch* openBatch = nullptr;
  std::atomic<uint32_t> lastClosedFence{0};
  alignas(64) std::atomic<uint32_t> completedFence{0};
};

// The producer's position in the ring.
struct JobWriteCursor {
  uint8_t* current = nullptr;  // the last record reserved
  uint8_t* writePosition = nullptr;
  uint8_t* spanStart = nullptr;  // first byte not yet committed
  uint32_t records = 0;
  uint32_t reservedBytes = 0;
  // Records filled for countedBatch whose pending count is not raised yet
  // (raised once, before they are committed or the batch is closed).
  JobBatch* countedBatch = nullptr;
  int32_t uncounted = 0;
};

// The records taken by a job thread as one chunk, between TakeJob and
// FinishJob.
struct JobRunState;

// Most records in one chunk.
constexpr uint32_t kJobChunkRecords = 16;

// Fence-wait modes: 0 helps with every eligible queue and sleeps when idle,
// 1 runs only the waited queue's own jobs, 2 cancels the queued records up to
// the fence first; add 8 to poll (return false instead of sleeping).
enum : uint32_t {
  kJobWaitHelp = 0,
  kJobWaitOwnJobsOnly = 1,
  kJobWaitCancel = 2,
  kJobWaitPoll = 8,
};

class JobQueue {
 public:
  // Built and destroyed only by the job system (JobSystem::CreateQueue,
  // DestroyJobQueue). The capacity is a multiple of 16 (asserted, as is the
  // length of every record committed to the ring). The state's lock is
  // held from here until the job system has registered the queue.
  JobQueue(uint32_t capacity, uint32_t creatorMask, uint32_t affinityMask, uint32_t level, TaggedPtr* freeList);
  // With the state's lock held.
  ~JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;
  // False when the ring or a batch could not be allocated.
  bool IsValid() const { return info_ != nullptr && info_->ringBase != nullptr && state_->openBatch != nullptr; }

  // --- Producing (one producer at a time) ---------------------------------
  // Reserves one record (while the ring is full, a job thread of the queue's
  // mask runs the queue's own records whatever its level, then helps) and
  // fills its header; returns its payload, null when the payload size is 0,
  // and null when nothing could be reserved (a thread that is not a job
  // thread and a full ring, or a record that can never fit the ring).
  void* Reserve(JobDescriptor* descriptor, uint32_t payloadSize, uint32_t flags);
  // Room for `records` records with payloads totalling `payloadBytes`, with
  // one wait; then ReserveUnchecked for each.
  bool EnsureSpace(uint32_t payloadBytes, uint32_t records);
  void* ReserveUnchecked(JobDescriptor* descriptor, uint32_t payloadSize, uint32_t flags);
  // Commits every record reserved since the last reservation wait and wakes
  // the job threads.
  void Publish();
  // Shrinks the last reserved record's payload to `payloadBytes` rounded up
  // to 16, then publishes.
  void PublishSized(uint32_t payloadBytes);
  // A record without payload, reserved, filled and published in one call.
  // False when nothing was posted.
  bool PostJob(JobDescriptor* descriptor, uint32_t flags);
  // Later records of this queue wait until this queue's (or `other`'s) fence
  // has completed; nothing for fence 0. A fence that was never given out by
  // a close would hold the queue for good: it is reported and refused.
  bool PostBarrier(uint32_t fence);
  bool PostBarrierOn(JobQueue* other, uint32_t fence);
  // Closes the open batch and posts a barrier on its fence.
  bool CloseBatchAndBarrier();

  // --- Batches and fences --------------------------------------------------
  // The fence of the closed batch; 0 when nothing was ever closed and
  // nothing is outstanding.
  uint32_t CloseBatch();
  // True once the fence has completed; false only when polling (or for a
  // fence that was never given out, which is reported). Fence 0: true.
  bool WaitForFence(uint32_t fence, uint32_t mode);
  bool IsFenceComplete(uint32_t fence) const;
  uint32_t AffinityMask() const { return info_->affinityMask; }

  // --- Scheduler side -------------------------------------------------------
  // Takes a chunk of jobs, runs them and finishes them. `tryOnly` only tries
  // the lock and then sets *busy when it was taken.
  bool RunOne(bool tryOnly, JobThreadContext* context, bool* busy);
  // Runs one record that the calling job thread has claimed and not started
  // (its chunks that wait on the stack); false when there is none.
  static bool RunClaimed(JobThreadContext* context);

  // --- Inspection -----------------------------------------------------------
  const JobQueueInfo* Info() const { return info_; }
  JobQueueState* State() const { return state_; }
  uint32_t Level() const { return info_->level; }
  uint32_t Capacity() const { return info_->capacity; }
  uint32_t LastClosedFence() const { return state_->lastClosedFence.load(std::memory_order_acquire); }
  uint32_t CompletedFence() const { return state_->completedFence.load(std::memory_order_acquire); }
  uint32_t ReadOffset() const { return state_->readOffset.load(std::memory_order_acquire); }
  uint32_t WriteOffset() const;
  uint32_t WrapOffset() const;
  uint32_t PeakBytes() const { return state_->peakBytes.load(std::memory_order_relaxed); }
  uint32_t FullCount() const { return state_->fullCount.load(std::memory_order_relaxed); }

  // Ring bytes reserved for `records` records whose payloads total
  // `payloadBytes`: the worst case of every payload padded to 16.
  static uint32_t SpaceNeeded(uint32_t payloadBytes, uint32_t records);
  // The length of one record in the ring.
  static uint32_t RecordLength(uint32_t payloadSize);

 private:
  friend class JobSystem;

  bool WaitForSpace(JobWriteCursor& cursor, uint32_t payloadBytes, uint32_t records);
  bool TryRing(uint32_t bytes, uint8_t** address);
  void Commit(uint32_t bytes);
  void* FillRecord(JobDescriptor* descriptor, uint32_t payloadSize, uint32_t flags);
  bool PostBarrierRecord(JobQueueState* waitedState, const JobQueueInfo* waitedInfo, uint32_t fence);
  bool TakeJob(JobRunState& run, bool tryOnly, JobThreadContext* context, bool* busy);
  uint32_t ChunkLimit(uint32_t readOffset, uint64_t position, uint32_t recordLength) const;
  static void RunRecord(JobRunState& run, uint32_t index);
  void FinishJob(JobRunState& run, JobThreadContext* context);
  void CountReserved();
  void CancelPending(uint32_t fence);
  void ConsumeLocked(uint32_t offset, const JobRecordHeader* header, bool* completed);

  JobQueueState* state_;
  JobQueueInfo* info_;
  JobWriteCursor cursor_;
};

// Releases `count` references of a batch; a batch whose count reaches 0
// advances its queue's completed fence, goes back to its free list and
// releases its successor. True when any batch completed (the caller then
// wakes the job threads).
bool ReleaseJobBatch(JobBatch* batch, int32_t count = 1);
