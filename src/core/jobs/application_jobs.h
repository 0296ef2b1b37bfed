// The application's job-system set-up: the worker plan (how many workers,
// on which bits, where "Render" goes, thread priorities), the start of the
// threads and the two application queues, the per-frame step and the
// shutdown.
#pragma once

#include <cstdint>

class JobQueue;
class oThread;

// The "Threads" settings of the application's configuration.
struct ApplicationThreadSettings {
  uint32_t numWorkerThreads = 6;  // 7 or more is read as 6
  uint32_t minSpareCores = 0;
  uint32_t workerThreadStackSize = 524288;
  uint32_t renderThreadStackSize = 524288;
  uint32_t kernelJobQueueSize = 10240;
  uint32_t renderJobQueueSize = 10240;
  bool optimiseForPerformance = true;
  bool performanceScaling = true;
  bool useThreadPriorities = true;
};

// Command-line switches that shape the plan.
struct ApplicationThreadSwitches {
  bool limitWorkers = false;     // "-LimitWorkers"
  bool multipleClients = false;  // "-MultipleClients"
  bool noPerfOpt = false;        // "-NoPerfOpt"
};

// Finds the three switches among the arguments, in any letter case.
ApplicationThreadSwitches FindThreadSwitches(const char* const* arguments, int32_t count);

// What the application starts, computed without starting anything.
struct WorkerPlan {
  uint32_t processorCount = 0;   // E, at most 8
  uint32_t reservedThreads = 0;  // R: 2 with a display, 1 without
  uint32_t spareCores = 0;       // S
  uint32_t workerCount = 0;      // requested workers, bits 1..n
  int32_t workerBits[8] = {};
  uint32_t workersMask = 0;
  bool createRenderThread = false;  // only with a display
  int32_t renderBit = 0;            // max(E, 2) - 1 with a display, else 0
  int32_t priorityCode = 0;         // of the RunLoop and "Render" threads
  bool startWorkers = false;
};

// E is the job system's processor count (capped at 8 here as well).
WorkerPlan PlanWorkers(uint32_t processorCount, bool display, const ApplicationThreadSettings& settings,
                       const ApplicationThreadSwitches& switches);

// What the set-up made, kept for the frame and the shutdown.
struct ApplicationJobs {
  WorkerPlan plan;
  JobQueue* kernelQueue = nullptr;
  JobQueue* renderQueue = nullptr;
  uint32_t renderThreadMask = 0;  // the "Render" thread's mask, 0 without one
  uint32_t workersMask = 0;       // the workers actually started
  bool started = false;
};

// On the RunLoop thread, after the job system has been started through its
// shared count (so the RunLoop thread is bit 0): sets the priorities, creates
// "Render" (display only) and the workers, the "Application.KernelQueue" and
// "Application.RenderQueue", initialises KernelJobManager and records the
// three job-thread masks. `runLoopThread` (may be null) receives the
// priority code. False when the job system is not running on this thread
// or a queue could not be created (nothing is left started then).
bool StartApplicationJobs(ApplicationJobs* jobs, const ApplicationThreadSettings& settings,
                          const ApplicationThreadSwitches& switches, bool display, oThread* runLoopThread);

// The job system's part of the frame update.
void ApplicationJobsFrameUpdate();

// KernelJobManager and both queues first (their last jobs still run on
// "Render"), then "Render" stopped, the masks cleared and the shared job
// system start count dropped.
void ShutDownApplicationJobs(ApplicationJobs* jobs);

// Affinity masks handed to queue creators: the default (every application
// job thread), the alternative (the workers, or the default when there are
// none) and the bit of the thread that serves the resource queue.
struct ApplicationJobQueueMasks {
  uint32_t defaultMask;
  uint32_t alternativeMask;
  int32_t resourceThreadBit;
};
ApplicationJobQueueMasks GetApplicationJobQueueMasks();
