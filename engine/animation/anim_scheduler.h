// omAnimScheduler: how the animation layer runs its jobs. The asynchronous
// implementation posts keyframe-block decoding and source advances to the
// advance queue (animate queue 2) and the Animate jobs to three animate
// queues: 0 for the post-physics bone requests, 1 for the bones asked for
// during the frame, 2 for the full requests and their follow-ups. An
// Animate job posted after a decoding job waits for the advance queue's
// batch that holds it; a job posted with a dependency waits for the
// dependency queue's batch open at that moment.
//
// Threads: the posts take the scheduler's lock and may come from any thread;
// the waits close a queue's batch and help with jobs until its fence
// completes. Posting with the job system down runs nothing and drops the
// job (the queues are null); the waits then return at once. Every
// PostAnimate first drains the decoded-block cache, so the blocks the
// advance acquired are decoded ahead of the job that samples them.
#pragma once

#include <cstdint>

#include "engine/animation/anim_bone_mask.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/platform/locks.h"

class omAnimInstance;
struct omAnimKeyBlock;

class omAnimScheduler {
 public:
  static constexpr uint32_t kAnimateQueues = 3;
  static constexpr uint32_t kNoDependency = 3;

  virtual ~omAnimScheduler() = default;
  virtual void PostDecompress(omAnimKeyBlock* block) = 0;
  virtual void WaitDecompress() = 0;
  virtual void PostAdvance(omAnimInstance* instance, float dt) = 0;
  virtual void WaitAdvance() = 0;
  virtual void PostAnimate(omAnimInstance* instance, const BoneMask& mask, float* matrices, float* floats,
                           uint8_t* flags, uint32_t queue, uint32_t dependency) = 0;
  virtual void WaitAnimate(uint32_t queue) = 0;
  virtual void WaitAll() = 0;
};

// The scheduler the layer's Parts post to (the module start-up sets it);
// null while the module is down.
omAnimScheduler* omAnimCurrentScheduler();
void omAnimSetCurrentScheduler(omAnimScheduler* scheduler);

// The payload of an Animate job.
struct omAnimAnimatePayload {
  omAnimInstance* instance;
  BoneMask mask;
  float* matrices;
  float* floats;
  uint8_t* flags;
};

class omAnimScheduler_Async : public omAnimScheduler {
 public:
  static constexpr uint32_t kQueueCapacities[kAnimateQueues] = {1024, 8192, 8192};

  // The three job types and the queues "omAnimScheduler_Async0" to "...2"
  // on every job thread; queues stay null while the job system is down.
  omAnimScheduler_Async();
  // Each queue closes its batch and waits for it before it goes.
  ~omAnimScheduler_Async() override;

  void PostDecompress(omAnimKeyBlock* block) override;
  void WaitDecompress() override;
  void PostAdvance(omAnimInstance* instance, float dt) override;
  void WaitAdvance() override;
  void PostAnimate(omAnimInstance* instance, const BoneMask& mask, float* matrices, float* floats, uint8_t* flags,
                   uint32_t queue, uint32_t dependency) override;
  void WaitAnimate(uint32_t queue) override;
  void WaitAll() override;

  JobQueue* Queue(uint32_t index) const { return index < kAnimateQueues ? queues_[index] : nullptr; }
  bool MustWaitAdvance(uint32_t queue) const { return queue < kAnimateQueues && mustWaitAdvance_[queue] != 0; }

 private:
  class DecompressJob : public JobDescriptor {
   public:
    DecompressJob() : JobDescriptor("omAnimDecompressHandler", 0) {}
    void Run(void* payload) override;
  };
  class AdvanceJob : public JobDescriptor {
   public:
    AdvanceJob() : JobDescriptor("omAnimSourceAdvanceHandler", 0) {}
    void Run(void* payload) override;
  };
  class AnimateJob : public JobDescriptor {
   public:
    AnimateJob() : JobDescriptor("omAnimAnimateHandler", 0) {}
    void Run(void* payload) override;
  };

  DecompressJob decompressJob_;
  AdvanceJob advanceJob_;
  AnimateJob animateJob_;
  oSpinLock lock_;
  JobQueue* queues_[kAnimateQueues] = {};
  JobQueue* advanceQueue_ = nullptr;
  uint32_t advanceFence_ = 0;
  uint8_t mustWaitAdvance_[kAnimateQueues] = {};
};
