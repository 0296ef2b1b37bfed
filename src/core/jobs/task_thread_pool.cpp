/*
 * Workers pass between two lists, idle_ and retired_, while busyCount_ tells WaitIdle when to
 * stop. Run pops a parked worker, fills in its task and wakes it, or starts a new worker that
 * carries the task with it. WorkerMain runs the task and calls FinishTask, which parks the worker
 * again or moves it to retired_. Run ends with Reap, and reaperCount_ lets one thread at a time
 * free what is there.
 */
#include "src/core/jobs/task_thread_pool.h"

#include <thread>

#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/thread.h"

TaskThreadPool::TaskThreadPool(int32_t threadCount, uint32_t stackSize)
    : keepCount_(threadCount),
      stackSize_(stackSize),
      defaultPriority_(kThreadPriorityCodeNormal),
      idleEvent_(new oEvent(true, nullptr)) {
  if (threadCount > 0) Spawn(threadCount);
  WaitIdle(-1.0f);
}

TaskThreadPool::~TaskThreadPool() {
  WaitIdle(-1.0f);
  while (Worker* worker = static_cast<Worker*>(idle_.Pop())) {
    worker->stop.store(true, std::memory_order_release);
    // Deleting the thread wakes it and joins it once it has seen the stop.
    delete worker->thread;
    // Freed after its thread, which still reads worker->stop on its way out.
    delete worker;
    threadCount_.fetch_sub(1, std::memory_order_acq_rel);
  }
  // A retired thread may still be on its way out. Once any other reaper is
  // done, join and free every one that is left.
  while (reaperCount_.fetch_add(1, std::memory_order_acq_rel) != 0) {
    reaperCount_.fetch_sub(1, std::memory_order_acq_rel);
    std::this_thread::yield();
  }
  while (Worker* worker = static_cast<Worker*>(retired_.Pop())) {
    delete worker->thread;
    delete worker;
  }
  reaperCount_.fetch_sub(1, std::memory_order_acq_rel);
  idleEvent_->Close();
  delete idleEvent_;
}

TaskThreadPool::Worker* TaskThreadPool::StartWorker(TaskFunction task, void* argument, int32_t priorityCode) {
  Worker* worker = new Worker();
  worker->link = nullptr;
  worker->pool = this;
  worker->task = task;
  worker->argument = argument;
  worker->stop.store(false, std::memory_order_relaxed);
  // A null task makes the worker park first, even when the null came from Run.
  worker->startedWithTask = task != nullptr;
  worker->priorityCode = priorityCode;
  worker->thread = new oThread(&TaskThreadPool::WorkerMain, worker, threadNumber_, stackSize_);
  // Resume follows the store to worker->thread because BecomeIdle reads that field on the new
  // thread.
  worker->thread->Resume();
  return worker;
}

void TaskThreadPool::Spawn(int32_t count) {
  // Both counts rise before a thread starts, so the constructor's WaitIdle cannot see 0 too early.
  threadCount_.fetch_add(count, std::memory_order_acq_rel);
  busyCount_.fetch_add(count, std::memory_order_acq_rel);
  for (int32_t i = 0; i < count; ++i) StartWorker(nullptr, nullptr, defaultPriority_);
}

void TaskThreadPool::BecomeIdle(Worker* worker) {
  // Pushed before the count drops, so a worker parked here is already on idle_ when WaitIdle sees
  // 0.
  idle_.Push(worker);
  busyCount_.fetch_sub(1, std::memory_order_acq_rel);
  idleEvent_->Set();
  worker->thread->WaitForWake();
}

void TaskThreadPool::WorkerMain(oThread* thread) {
  Worker* worker = static_cast<Worker*>(thread->GetArgument());
  TaskThreadPool* pool = worker->pool;
  if (!worker->startedWithTask) {
    pool->BecomeIdle(worker);
  } else {
    thread->SetPriority(worker->priorityCode);
  }
  while (!worker->stop.load(std::memory_order_acquire)) {
    if (worker->task != nullptr) worker->task(worker->argument);
    pool->FinishTask(worker);
  }
}

void TaskThreadPool::FinishTask(Worker* worker) {
  bool retiring = false;
  {
    // The lock makes test and decrement one step. With 2 to keep and 3 running, the first to
    // finish retires and the second sees 2 and parks.
    oScopedLock guard(retireLock_);
    if (threadCount_.load(std::memory_order_acquire) > keepCount_ + extraKeep_) {
      busyCount_.fetch_sub(1, std::memory_order_acq_rel);
      threadCount_.fetch_sub(1, std::memory_order_acq_rel);
      worker->stop.store(true, std::memory_order_release);
      retired_.Push(worker);
      retiring = true;
    }
  }
  if (retiring) {
    idleEvent_->Set();
    return;
  }
  BecomeIdle(worker);
}

void TaskThreadPool::Run(TaskFunction function, void* argument, int32_t priorityCode) {
  const int32_t priority = priorityCode < 0 ? defaultPriority_ : priorityCode;
  Worker* worker = static_cast<Worker*>(idle_.Pop());
  if (worker != nullptr) {
    worker->task = function;
    worker->argument = argument;
    worker->thread->SetPriority(priority);
    // Raised before Wake, so the worker's own decrement cannot come first.
    busyCount_.fetch_add(1, std::memory_order_acq_rel);
    worker->thread->Wake();
  } else {
    busyCount_.fetch_add(1, std::memory_order_acq_rel);
    // Counted before the start, so that with 0 to keep even a very short task finds 1 > 0 and its
    // worker retires.
    threadCount_.fetch_add(1, std::memory_order_acq_rel);
    StartWorker(function, argument, priority);
  }
  Reap();
}

bool TaskThreadPool::Reap() {
  if (reaperCount_.fetch_add(1, std::memory_order_acq_rel) != 0) {
    reaperCount_.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  bool emptied = true;
  while (Worker* worker = static_cast<Worker*>(retired_.Pop())) {
    // An unfinished thread goes back and ends the pass, so Run does not wait for it to exit.
    if (!worker->thread->IsFinished()) {
      retired_.Push(worker);
      emptied = false;
      break;
    }
    delete worker->thread;
    delete worker;
  }
  reaperCount_.fetch_sub(1, std::memory_order_acq_rel);
  return emptied;
}

bool TaskThreadPool::WaitIdle(float seconds) {
  if (seconds < 0.0f) {
    while (busyCount_.load(std::memory_order_acquire) > 0) {
      // The count decides; the event only shortens the sleep, and the timeout covers a Set that
      // another waiter's Reset erased.
      idleEvent_->Wait(10);
      idleEvent_->Reset();
    }
    return true;
  }
  int32_t budget = static_cast<int32_t>(seconds * 1000.0f);
  if (budget < 1) budget = 1;
  while (busyCount_.load(std::memory_order_acquire) > 0) {
    if (budget < 0) return false;
    idleEvent_->Wait(10);
    idleEvent_->Reset();
    // Every round costs 10, however early it wakes: 0.025 s gives 25, 15, 5, then -5, so at most
    // four waits.
    budget -= 10;
  }
  return budget > 0;
}
