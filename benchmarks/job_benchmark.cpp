// The job system against a plain std::thread pool with one mutex-guarded
// queue and, when it is installed, oneTBB's task_group: throughput of empty
// jobs, and fork-join of 1,000 and 10,000 small jobs ended by one wait.
// Every contender uses the same number of threads: the processors of the
// process (at most 8), the calling thread included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "src/core/jobs/job_system.h"
#include "src/core/platform/processor_count.h"

#if defined(ENGINE_HAVE_TBB)
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_group.h>
#endif

namespace {

// Each contender follows the same pattern: the benchmark thread posts a batch of jobs, helps to
// run them and waits until the last has finished, and this repeats for each iteration. Pools and
// workers are created outside the timed loop, except in the start-and-stop benchmark, where
// creating and ending them is the thing measured. The thread count includes the benchmark thread,
// so a pool of 8 starts 7 workers. Fork-join jobs share one results array but write separate
// slots, so they need no locking among themselves.
uint32_t BenchThreads() { return std::min<uint32_t>(GetProcessorCount(), 8u); }

// The small job: a little arithmetic written to the job's own slot.
inline void SmallWork(int64_t* slot, int32_t index) {
  int64_t value = index;
  // Each step depends on the one before it. Even from index 9999 the value stays below about
  // 8.6e15, far from overflowing 64 bits.
  for (int32_t i = 0; i < 8; ++i) value = value * 31 + i;
  *slot = value;
}

// --- Job system -----------------------------------------------------------------------

class EmptyJob : public JobDescriptor {
 public:
  EmptyJob() : JobDescriptor("EmptyJob", 0) {}
  void Run(void* /*payload*/) override {}
};

// Lives in the queue's record and does not own results, so the array must outlast the wait for the
// batch.
struct SmallPayload {
  int64_t* results;
  int32_t index;
};

class SmallJob : public JobDescriptor {
 public:
  SmallJob() : JobDescriptor("SmallJob", 0) {}
  void Run(void* payload) override {
    const SmallPayload* small = static_cast<const SmallPayload*>(payload);
    SmallWork(small->results + small->index, small->index);
  }
};

// The job system on the benchmark thread (bit 0) with workers on the other
// usable bits.
class JobSystemScope {
 public:
  JobSystemScope() {
    JobSystem::Init(BenchThreads());
    JobSystem* system = JobSystem::Instance();
    // One worker fewer than the processor count, because the benchmark thread takes a share of the
    // work while it waits.
    system->StartWorkers(nullptr, 0, system->ProcessorCount() - 1, nullptr);
    queue_ = system->CreateQueueNamed("Benchmark", 1u << 20, kJobMaskAllJobThreads, 0);
  }
  ~JobSystemScope() {
    // The queue belongs to the running job system, so it is destroyed before the shutdown.
    DestroyJobQueue(queue_, kJobWaitHelp);
    JobSystem::Shutdown();
  }
  JobQueue* Queue() const { return queue_; }

 private:
  JobQueue* queue_;
};

// Records are reserved and published in groups, as producers of many jobs
// do: one space wait and one wake per group.
constexpr int32_t kPublishGroup = 64;

void BM_JobSystemEmptyJobs(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  JobSystemScope scope;
  JobQueue* queue = scope.Queue();
  EmptyJob job;
  for (auto _ : state) {
    for (int32_t i = 0; i < count; i += kPublishGroup) {
      // The last group may be short: 10,000 jobs make 156 groups of 64 and one of 16.
      const int32_t group = std::min(kPublishGroup, count - i);
      // Space for the whole group is secured first, because the reservations that follow are the
      // unchecked kind. Empty jobs carry no payload, hence 0 bytes.
      queue->EnsureSpace(0, static_cast<uint32_t>(group));
      for (int32_t j = 0; j < group; ++j) queue->ReserveUnchecked(&job, 0, 0);
      queue->Publish();
    }
    // Closes the batch and waits on its fence, so no job of this iteration runs into the next
    // one's time.
    queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_JobSystemForkJoin(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  JobSystemScope scope;
  JobQueue* queue = scope.Queue();
  SmallJob job;
  std::vector<int64_t> results(static_cast<size_t>(count));
  for (auto _ : state) {
    for (int32_t i = 0; i < count; i += kPublishGroup) {
      const int32_t group = std::min(kPublishGroup, count - i);
      // The byte count must cover the payloads of the entire group, not of one job.
      queue->EnsureSpace(static_cast<uint32_t>(group * sizeof(SmallPayload)), static_cast<uint32_t>(group));
      for (int32_t j = 0; j < group; ++j) {
        SmallPayload* payload = static_cast<SmallPayload*>(queue->ReserveUnchecked(&job, sizeof(SmallPayload), 0));
        // The payload is filled in between reserving and publishing; once the group is published a
        // worker may already be reading it.
        payload->results = results.data();
        // i + j numbers the jobs across groups, so each writes its own slot.
        payload->index = i + j;
      }
      queue->Publish();
    }
    queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp);
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// Start-up (system, workers, then a first fork-join of 64 jobs with the
// workers asleep) and shutdown, as the application does them once per run.
// Reports medians and maxima in milliseconds; the loop time also holds the
// wait for the workers to fall asleep.
void BM_JobSystemStartAndStop(benchmark::State& state) {
  std::vector<double> starts, stops, firstWork;
  std::vector<int64_t> results(64);
  SmallJob job;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    JobSystem::Init(BenchThreads());
    JobSystem* system = JobSystem::Instance();
    system->StartWorkers(nullptr, 0, system->ProcessorCount() - 1, nullptr);
    JobQueue* queue = system->CreateQueueNamed("Benchmark", 1u << 16, kJobMaskAllJobThreads, 0);
    const auto started = std::chrono::steady_clock::now();
    // Let the workers reach their sleep (not counted), then measure how fast
    // work reaches them.
    while (JobSystem::SleepingThreadCount() < static_cast<int32_t>(system->ProcessorCount()) - 1) {
      // Yielding gives the workers processor time to go to sleep while this thread polls.
      std::this_thread::yield();
    }
    const auto t1 = std::chrono::steady_clock::now();
    queue->EnsureSpace(64 * sizeof(SmallPayload), 64);
    for (int32_t j = 0; j < 64; ++j) {
      SmallPayload* payload = static_cast<SmallPayload*>(queue->ReserveUnchecked(&job, sizeof(SmallPayload), 0));
      payload->results = results.data();
      payload->index = j;
    }
    queue->Publish();
    // Waiting here keeps results and job valid for the workers and makes the interval up to t2
    // cover finished work, not just posted work.
    queue->WaitForFence(queue->CloseBatch(), kJobWaitOwnJobsOnly);
    DestroyJobQueue(queue, kJobWaitHelp);
    const auto t2 = std::chrono::steady_clock::now();
    JobSystem::Shutdown();
    const auto t3 = std::chrono::steady_clock::now();
    // Adds the two measured stretches and leaves out the wait for sleep between them. With t0 = 0,
    // started = 0.4, t1 = 2.0 and t2 = 2.1 ms the sample is 0.5 ms. The second stretch also
    // includes destroying the queue.
    starts.push_back(std::chrono::duration<double, std::milli>((started - t0) + (t2 - t1)).count());
    firstWork.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    stops.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
  }
  std::sort(starts.begin(), starts.end());
  std::sort(stops.begin(), stops.end());
  std::sort(firstWork.begin(), firstWork.end());
  // Sorting must come first. For 40 samples this takes index 20, the upper of the two middle
  // values. At least one iteration must have run, or there is no element to read.
  state.counters["first_work_ms_median"] = firstWork[firstWork.size() / 2];
  state.counters["start_ms_median"] = starts[starts.size() / 2];
  state.counters["start_ms_max"] = starts.back();
  state.counters["stop_ms_median"] = stops[stops.size() / 2];
  state.counters["stop_ms_max"] = stops.back();
}

// --- A plain std::thread pool with a mutex-guarded queue -------------------------------

class MutexPool {
 public:
  struct Task {
    void (*function)(int64_t*, int32_t);
    int64_t* results;
    int32_t index;
  };

  explicit MutexPool(uint32_t threads) {
    // Counting starts at 1 because the caller is one of the threads. With threads = 1 no worker
    // exists, and Wait runs all tasks itself.
    for (uint32_t i = 1; i < threads; ++i) workers_.emplace_back([this] { Loop(); });
  }
  ~MutexPool() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // Set under the lock so that a worker cannot test the flag, miss the notification and then
      // sleep for good.
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  void Post(const Task& task) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      tasks_.push_back(task);
      // Raised under the same lock as the push, so no thread can take a task that has not been
      // counted yet.
      ++outstanding_;
    }
    wake_.notify_one();
  }

  // The caller helps until every posted task has run.
  void Wait() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> guard(lock_);
        // The count is tested and not the queue, because an empty queue can still leave tasks
        // running on workers.
        if (outstanding_ == 0) return;
        if (tasks_.empty()) {
          // Sleeps until the last running task finishes or there is something to help with. The
          // loop then starts over, since another thread may have taken the task in the meantime.
          done_.wait(guard, [this] { return outstanding_ == 0 || !tasks_.empty(); });
          continue;
        }
        task = tasks_.front();
        tasks_.pop_front();
      }
      RunTask(task);
    }
  }

 private:
  void RunTask(const Task& task) {
    // Runs without the lock, so tasks can overlap. A null function stands for the empty job, which
    // leaves only the queue's own cost.
    if (task.function != nullptr) task.function(task.results, task.index);
    std::lock_guard<std::mutex> guard(lock_);
    // Lowered only after the task has run, so zero means finished and not merely taken. Passing
    // through the lock also makes the task's writes visible to the thread in Wait.
    if (--outstanding_ == 0) done_.notify_all();
  }

  void Loop() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait(guard, [this] { return stop_ || !tasks_.empty(); });
        // A stopped worker still drains the queue, so tasks posted before destruction are run
        // before the join returns.
        if (stop_ && tasks_.empty()) return;
        task = tasks_.front();
        tasks_.pop_front();
      }
      RunTask(task);
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Task> tasks_;
  // Tasks posted and not yet finished, both queued and running; guarded by lock_.
  int64_t outstanding_ = 0;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

void SmallTask(int64_t* results, int32_t index) { SmallWork(results + index, index); }

void BM_MutexPoolEmptyJobs(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  MutexPool pool(BenchThreads());
  for (auto _ : state) {
    // Jobs are posted one at a time, each with its own lock and wake-up, unlike the grouped
    // publishing of the job system.
    for (int32_t i = 0; i < count; ++i) pool.Post(MutexPool::Task{nullptr, nullptr, i});
    pool.Wait();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_MutexPoolForkJoin(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  MutexPool pool(BenchThreads());
  std::vector<int64_t> results(static_cast<size_t>(count));
  for (auto _ : state) {
    for (int32_t i = 0; i < count; ++i) pool.Post(MutexPool::Task{&SmallTask, results.data(), i});
    pool.Wait();
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

#if defined(ENGINE_HAVE_TBB)
// --- oneTBB task_group -------------------------------------------------------------------

void BM_TbbEmptyJobs(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  // The limit counts the calling thread and holds only while this object lives, so it is declared
  // outside the timed loop.
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, BenchThreads());
  for (auto _ : state) {
    tbb::task_group group;
    for (int32_t i = 0; i < count; ++i) group.run([] {});
    // A task_group must be waited on before it is destroyed at the end of the iteration.
    group.wait();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_TbbForkJoin(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, BenchThreads());
  std::vector<int64_t> results(static_cast<size_t>(count));
  int64_t* data = results.data();
  for (auto _ : state) {
    tbb::task_group group;
    // Captured by value, because the task may run after the loop has moved i on.
    for (int32_t i = 0; i < count; ++i) group.run([data, i] { SmallWork(data + i, i); });
    group.wait();
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
#endif

}  // namespace

// A fixed 40 iterations gives the medians and maxima a known sample size. Real time is used in all
// of these because much of the work happens on other threads, which the benchmark thread's CPU
// time would leave out.
BENCHMARK(BM_JobSystemStartAndStop)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JobSystemEmptyJobs)->Arg(10000)->UseRealTime();
BENCHMARK(BM_MutexPoolEmptyJobs)->Arg(10000)->UseRealTime();
BENCHMARK(BM_JobSystemForkJoin)->Arg(1000)->Arg(10000)->UseRealTime();
BENCHMARK(BM_MutexPoolForkJoin)->Arg(1000)->Arg(10000)->UseRealTime();
#if defined(ENGINE_HAVE_TBB)
BENCHMARK(BM_TbbEmptyJobs)->Arg(10000)->UseRealTime();
BENCHMARK(BM_TbbForkJoin)->Arg(1000)->Arg(10000)->UseRealTime();
#endif
