/*
 * Turns posts into payloads written to a job queue between Reserve and Publish, and waits into
 * closing a queue's batch and waiting for its fence. Decoding and advancing share one queue.
 * PostDecompress raises a flag for each animate queue, and the next PostAnimate to that queue
 * lowers it and puts a barrier in front of its job. lock_ guards the flags, the cached fence and
 * the posting, while the waiting itself is done outside it.
 */
#include "engine/animation/anim_scheduler.h"

#include <atomic>
#include <cstdio>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_key_block.h"
#include "src/core/jobs/job_system.h"
#include "src/core/platform/scoped_lock.h"

namespace {

// Not owned. The release store pairs with the acquire load, so a thread that reads the pointer
// also sees the scheduler's fields as they were set before the store.
std::atomic<omAnimScheduler*> gCurrent{nullptr};

struct AdvancePayload {
  omAnimInstance* instance;
  float dt;
};

}  // namespace

omAnimScheduler* omAnimCurrentScheduler() { return gCurrent.load(std::memory_order_acquire); }
void omAnimSetCurrentScheduler(omAnimScheduler* scheduler) { gCurrent.store(scheduler, std::memory_order_release); }

void omAnimScheduler_Async::DecompressJob::Run(void* payload) {
  omAnimKeyBlock* block = *static_cast<omAnimKeyBlock**>(payload);
  if (block != nullptr) block->Decode();
}

void omAnimScheduler_Async::AdvanceJob::Run(void* payload) {
  const auto* advance = static_cast<const AdvancePayload*>(payload);
  advance->instance->Advance(advance->dt);
}

void omAnimScheduler_Async::AnimateJob::Run(void* payload) {
  const auto* animate = static_cast<const omAnimAnimatePayload*>(payload);
  animate->instance->CalculateAnimation(animate->mask, animate->matrices, animate->floats, animate->flags);
}

omAnimScheduler_Async::omAnimScheduler_Async() {
  if (JobSystem* jobs = JobSystem::Instance()) {
    for (uint32_t q = 0; q < kAnimateQueues; ++q) {
      char name[32];
      std::snprintf(name, sizeof name, "omAnimScheduler_Async%u", q);
      queues_[q] = jobs->CreateQueueNamed(name, kQueueCapacities[q], kJobMaskAllJobThreads, 1);
    }
  }
  // An alias of queue 2, null when there are no queues; the destructor therefore clears it without
  // destroying it again.
  advanceQueue_ = queues_[2];
}

omAnimScheduler_Async::~omAnimScheduler_Async() {
  for (JobQueue*& queue : queues_) {
    DestroyJobQueue(queue, 0);
    queue = nullptr;
  }
  advanceQueue_ = nullptr;
}

void omAnimScheduler_Async::PostDecompress(omAnimKeyBlock* block) {
  if (advanceQueue_ == nullptr) {
    // Without the job system the block is decoded here, so no sampler
    // waits for a job that never comes.
    if (block != nullptr) block->Decode();
    return;
  }
  oScopedLock<oSpinLock> guard(lock_);
  if (void* payload = advanceQueue_->Reserve(&decompressJob_, sizeof(omAnimKeyBlock*), 0)) {
    *static_cast<omAnimKeyBlock**>(payload) = block;
    advanceQueue_->Publish();
  }
  for (uint8_t& wait : mustWaitAdvance_) wait = 1;
  // A zero fence tells the next flagged PostAnimate to close a new batch, one that includes this
  // block.
  advanceFence_ = 0;
}

void omAnimScheduler_Async::WaitDecompress() {
  if (advanceQueue_ != nullptr) advanceQueue_->WaitForFence(advanceQueue_->CloseBatch(), kJobWaitHelp);
  oScopedLock<oSpinLock> guard(lock_);
  for (uint8_t& wait : mustWaitAdvance_) wait = 0;
  advanceFence_ = 0;
}

void omAnimScheduler_Async::PostAdvance(omAnimInstance* instance, float dt) {
  oScopedLock<oSpinLock> guard(lock_);
  if (advanceQueue_ == nullptr) return;
  if (void* payload = advanceQueue_->Reserve(&advanceJob_, sizeof(AdvancePayload), 0)) {
    *static_cast<AdvancePayload*>(payload) = {instance, dt};
    advanceQueue_->Publish();
  }
}

void omAnimScheduler_Async::WaitAdvance() {
  if (advanceQueue_ != nullptr) advanceQueue_->WaitForFence(advanceQueue_->CloseBatch(), kJobWaitHelp);
}

void omAnimScheduler_Async::PostAnimate(omAnimInstance* instance, const BoneMask& mask, float* matrices, float* floats,
                                        uint8_t* flags, uint32_t queue, uint32_t dependency) {
  if (queue >= kAnimateQueues) return;
  if (omAnimBlockCache* cache = omAnimBlockCache::Layer()) {
    // PostDecompress takes lock_ itself, so the drain has to finish before the guard below.
    cache->Drain([this](omAnimKeyBlock* block) { PostDecompress(block); });
  }
  oScopedLock<oSpinLock> guard(lock_);
  JobQueue* target = queues_[queue];
  if (target == nullptr) return;
  if (mustWaitAdvance_[queue] != 0) {
    mustWaitAdvance_[queue] = 0;
    // The first flagged queue closes the advance batch and the others reuse its fence. After one
    // decode, posts to queues 0 and 1 both wait on the same fence, and a second post to queue 0
    // adds no barrier.
    if (advanceFence_ == 0) advanceFence_ = advanceQueue_->CloseBatch();
    if (advanceFence_ != 0) target->PostBarrierOn(advanceQueue_, advanceFence_);
  }
  // kNoDependency is 3, which equals kAnimateQueues, so it fails this test.
  if (dependency < kAnimateQueues) {
    JobQueue* before = queues_[dependency];
    const uint32_t fence = before->CloseBatch();
    if (fence != 0) target->PostBarrierOn(before, fence);
  }
  if (void* payload = target->Reserve(&animateJob_, sizeof(omAnimAnimatePayload), 0)) {
    auto* animate = static_cast<omAnimAnimatePayload*>(payload);
    animate->instance = instance;
    // The mask is copied in, but the instance and the output buffers travel as pointers and must
    // stay valid until the job has run.
    animate->mask.CopyFrom(mask);
    animate->matrices = matrices;
    animate->floats = floats;
    animate->flags = flags;
    target->Publish();
  }
}

void omAnimScheduler_Async::WaitAnimate(uint32_t queue) {
  JobQueue* target = Queue(queue);
  if (target != nullptr) target->WaitForFence(target->CloseBatch(), kJobWaitHelp);
}

void omAnimScheduler_Async::WaitAll() {
  for (uint32_t q = 0; q < kAnimateQueues; ++q) WaitAnimate(q);
  oScopedLock<oSpinLock> guard(lock_);
  for (uint8_t& wait : mustWaitAdvance_) wait = 0;
}
