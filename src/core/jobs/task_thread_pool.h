// A small pool of plain threads apart from the job system: a caller hands it
// a function and an argument, an idle pool thread runs the call, and the
// caller can wait until no pool thread is busy. Threads started beyond the
// pool's keep count retire after their task and are reaped later.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/memory/tagged_ptr.h"
#include "src/core/platform/locks.h"

class oEvent;
class oThread;

class TaskThreadPool {
 public:
  using TaskFunction = void (*)(void* argument);

  // Starts the threads and returns when all of them are idle. Stack size 0
  // means the system default.
  TaskThreadPool(int32_t threadCount, uint32_t stackSize);
  // Waits until idle, then stops every thread and reaps the retired ones.
  ~TaskThreadPool();
  TaskThreadPool(const TaskThreadPool&) = delete;
  TaskThreadPool& operator=(const TaskThreadPool&) = delete;

  // Runs function(argument) on a pool thread (a new one when none is idle);
  // a negative priority code means the pool's default. Never blocks.
  void Run(TaskFunction function, void* argument, int32_t priorityCode);
  // Waits until no worker is busy; a negative time waits without limit.
  // False when the time ran out first.
  bool WaitIdle(float seconds);
  // Frees retired workers whose threads have finished; true when none is
  // left.
  bool Reap();

  int32_t ThreadCount() const { return threadCount_.load(std::memory_order_acquire); }
  int32_t BusyCount() const { return busyCount_.load(std::memory_order_acquire); }

 private:
  struct Worker {
    void* link;
    oThread* thread;
    TaskThreadPool* pool;
    TaskFunction task;
    void* argument;
    std::atomic<bool> stop;
    bool startedWithTask;
    int32_t priorityCode;
  };

  Worker* StartWorker(TaskFunction task, void* argument, int32_t priorityCode);
  void Spawn(int32_t count);
  void FinishTask(Worker* worker);
  void BecomeIdle(Worker* worker);
  static void WorkerMain(oThread* thread);

  TaggedPtr idle_;
  TaggedPtr retired_;
  std::atomic<int32_t> threadCount_{0};
  std::atomic<int32_t> busyCount_{0};
  int32_t retirePolicy_ = 1;
  int32_t keepCount_;
  int32_t extraKeep_ = 0;
  uint32_t stackSize_;
  int32_t defaultPriority_;
  oEvent* idleEvent_;
  oSpinLock retireLock_;
  std::atomic<int32_t> reaperCount_{0};
  int32_t threadNumber_ = 1;
};
