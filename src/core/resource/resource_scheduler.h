// ResourceScheduler: owner of the resource system's one re-entrant lock, and
// the choice of the thread on which the loader's work runs.
//
// InlineResourceScheduler runs the loader's work on the calling thread;
// QueueResourceScheduler runs it on the thread that serves its job queue. The
// lock may be taken from any thread; RunDeferred runs with it held;
// ProcessNow must be called without it.
#pragma once

#include <cstdint>

#include "src/core/jobs/job_queue.h"
#include "src/core/platform/critical_section.h"

class ResourceLoader;

class ResourceScheduler {
 public:
  static constexpr uint32_t kSpinCount = 2048;

  explicit ResourceScheduler(ResourceLoader* loader);
  ResourceScheduler(const ResourceScheduler&) = delete;
  ResourceScheduler& operator=(const ResourceScheduler&) = delete;
  virtual ~ResourceScheduler();

  void Lock() {
    section_.Enter();
    ++depth_;
  }
  void Unlock() {
    --depth_;
    section_.Leave();
  }
  bool TryLock() {
    if (!section_.TryEnter()) return false;
    ++depth_;
    return true;
  }
  // Meaningful to the holder of the lock.
  int32_t Depth() const { return depth_; }

  // Work due at the outermost counted unlock (the lock is held).
  virtual void RunDeferred() = 0;
  // Runs the loader's outstanding work now; returns once it has run.
  virtual void ProcessNow() = 0;

 protected:
  ResourceLoader* loader_;  // counted

 private:
  PlatformCriticalSection section_;
  int32_t depth_ = 0;
};

class InlineResourceScheduler : public ResourceScheduler {
 public:
  explicit InlineResourceScheduler(ResourceLoader* loader) : ResourceScheduler(loader) {}
  // Poll, then ProcessAll, while the poll changed anything; then Complete.
  void RunDeferred() override;
  // Lock, ProcessAll, unlock.
  void ProcessNow() override;
};

class QueueResourceScheduler : public ResourceScheduler {
 public:
  QueueResourceScheduler(ResourceLoader* loader, JobQueue* queue);
  // The poll step once.
  void RunDeferred() override;
  // On the queue's thread: ProcessAll under the lock in place; elsewhere the
  // job is posted and the call returns once it has run.
  void ProcessNow() override;

 private:
  class ProcessJob : public JobDescriptor {
   public:
    explicit ProcessJob(QueueResourceScheduler* owner) : JobDescriptor("oResNullScheduler", 0), owner_(owner) {}
    void Run(void*) override;

   private:
    QueueResourceScheduler* owner_;
  };
  void RunLocked();

  JobQueue* queue_;
  ProcessJob job_;
  PlatformCriticalSection postLock_;
};
