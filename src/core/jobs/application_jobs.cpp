/*
 * Turns the processor count, settings and command-line switches into a thread plan, then starts
 * the threads and two queues from it. PlanWorkers only computes; StartApplicationJobs carries the
 * plan out and keeps the results in ApplicationJobs, from which the shutdown knows what to undo.
 * The global masks are stored only once both queues exist, and are cleared again at shutdown, so
 * GetApplicationJobQueueMasks yields zeros outside that span.
 */
#include "src/core/jobs/application_jobs.h"

#include <strings.h>

#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"
#include "src/core/platform/thread.h"

ApplicationThreadSwitches FindThreadSwitches(const char* const* arguments, int32_t count) {
  ApplicationThreadSwitches switches;
  for (int32_t i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (argument == nullptr) continue;
    if (strcasecmp(argument, "-LimitWorkers") == 0) switches.limitWorkers = true;
    if (strcasecmp(argument, "-MultipleClients") == 0) switches.multipleClients = true;
    if (strcasecmp(argument, "-NoPerfOpt") == 0) switches.noPerfOpt = true;
  }
  return switches;
}

WorkerPlan PlanWorkers(uint32_t processorCount, bool display, const ApplicationThreadSettings& settings,
                       const ApplicationThreadSwitches& switches) {
  WorkerPlan plan;
  const uint32_t e = processorCount == 0 ? 1u : (processorCount > 8 ? 8u : processorCount);
  const uint32_t r = display ? 2u : 1u;
  plan.processorCount = e;
  plan.reservedThreads = r;
  const uint32_t wanted = settings.numWorkerThreads >= 7 ? 6u : settings.numWorkerThreads;
  // With a display and one processor, E = 1 is below R = 2: spare cores and worker count both stay
  // 0.
  if (e >= r) {
    uint32_t s = settings.minSpareCores < e ? settings.minSpareCores : e;
    // Either switch holds back at least half the processors. With E = 8, a display and no
    // configured spares, S becomes 4, which leaves room for 8 - 4 - 2 = 2 workers.
    if ((switches.limitWorkers || switches.multipleClients) && s < e / 2) s = e / 2;
    plan.spareCores = s;
    // The values are unsigned, so this test must come before the subtraction: E = 8, S = 7, R = 2
    // would wrap to a huge room instead of giving no workers.
    if (e - s > r) {
      const uint32_t room = e - s - r;
      plan.workerCount = wanted < room ? wanted : room;
    }
  }
  // Bit 0 belongs to the RunLoop thread, so workers begin at bit 1. Six workers on eight
  // processors take bits 1 to 6 and leave bit 7 to "Render".
  for (uint32_t i = 0; i < plan.workerCount; ++i) {
    plan.workerBits[i] = static_cast<int32_t>(i + 1);
    plan.workersMask |= 1u << (i + 1);
  }
  plan.createRenderThread = display;
  // "Render" takes the last usable bit; with one processor that is bit 1,
  // never the RunLoop's bit 0.
  plan.renderBit = display ? static_cast<int32_t>((e > 2 ? e : 2u) - 1u) : 0;
  const bool performance = settings.optimiseForPerformance && !switches.noPerfOpt && !switches.multipleClients;
  plan.priorityCode =
      performance && e > 3 && settings.useThreadPriorities ? kThreadPriorityCodeHighest : kThreadPriorityCodeNormal;
  plan.startWorkers = display ? e > 2 : e > 1;
  return plan;
}

bool StartApplicationJobs(ApplicationJobs* jobs, const ApplicationThreadSettings& settings,
                          const ApplicationThreadSwitches& switches, bool display, oThread* runLoopThread) {
  JobSystem* system = JobSystem::Instance();
  if (system == nullptr || JobSystem::CurrentThreadMask() != 1u) return false;
  *jobs = ApplicationJobs();
  jobs->plan = PlanWorkers(system->ProcessorCount(), display, settings, switches);
  const WorkerPlan& plan = jobs->plan;
  if (runLoopThread != nullptr) runLoopThread->SetPriority(plan.priorityCode);
  if (plan.createRenderThread) {
    jobs->renderThreadMask = JobSystem::CreateNamedThread(
        nullptr, &JobWorkerLoop, nullptr, settings.renderThreadStackSize, "Render", plan.renderBit, plan.priorityCode);
  }
  if (plan.startWorkers) {
    jobs->workersMask =
        system->StartWorkers(nullptr, settings.workerThreadStackSize, plan.workerCount, plan.workerBits);
  }
  // Without a display renderBit is 0, so this mask names the RunLoop thread and the render queue's
  // jobs run there.
  const uint32_t renderQueueMask = 1u << plan.renderBit;
  jobs->kernelQueue = system->CreateQueueNamed("Application.KernelQueue", settings.kernelJobQueueSize, 1u, 1);
  jobs->renderQueue =
      system->CreateQueueNamed("Application.RenderQueue", settings.renderJobQueueSize, renderQueueMask, 1);
  if (jobs->kernelQueue == nullptr || jobs->renderQueue == nullptr) {
    DestroyJobQueue(jobs->kernelQueue, kJobWaitHelp);
    DestroyJobQueue(jobs->renderQueue, kJobWaitHelp);
    jobs->kernelQueue = jobs->renderQueue = nullptr;
    if (jobs->renderThreadMask != 0) system->StopThreads(jobs->renderThreadMask);
    if (jobs->workersMask != 0) system->StopThreads(jobs->workersMask);
    return false;
  }
  KernelJobManager::Init(jobs->kernelQueue, jobs->renderQueue, 0, plan.renderBit);
  // The release stores pair with the acquire loads of the mask readers. Until they happen,
  // IsRenderThread is false even on a "Render" thread that is already running.
  gRunLoopThreadMask.store(JobSystem::CurrentThreadMask(), std::memory_order_release);
  gRenderThreadMask.store(renderQueueMask, std::memory_order_release);
  gWorkerThreadsMask.store(jobs->workersMask, std::memory_order_release);
  jobs->started = true;
  return true;
}

void ApplicationJobsFrameUpdate() { JobSystem::NextFrame(); }

void ShutDownApplicationJobs(ApplicationJobs* jobs) {
  if (jobs->started) {
    KernelJobManager::Shutdown();
    DestroyJobQueue(jobs->kernelQueue, kJobWaitHelp);
    DestroyJobQueue(jobs->renderQueue, kJobWaitHelp);
    jobs->kernelQueue = jobs->renderQueue = nullptr;
    JobSystem* system = JobSystem::Instance();
    if (system != nullptr && jobs->renderThreadMask != 0) system->StopThreads(jobs->renderThreadMask);
    jobs->renderThreadMask = 0;
    gRunLoopThreadMask.store(0, std::memory_order_release);
    gRenderThreadMask.store(0, std::memory_order_release);
    gWorkerThreadsMask.store(0, std::memory_order_release);
    jobs->started = false;
  }
  // Runs even when nothing was started, since the caller took its start count before
  // StartApplicationJobs.
  JobSystem::Release();
}

ApplicationJobQueueMasks GetApplicationJobQueueMasks() {
  const uint32_t runLoop = gRunLoopThreadMask.load(std::memory_order_acquire);
  const uint32_t render = gRenderThreadMask.load(std::memory_order_acquire);
  const uint32_t workers = gWorkerThreadsMask.load(std::memory_order_acquire);
  ApplicationJobQueueMasks masks;
  masks.defaultMask = runLoop | render | workers;
  masks.alternativeMask = workers != 0 ? workers : masks.defaultMask;
  // The highest set bit, e.g. mask 0x80 has 24 leading zeros and gives 31 - 24 = 7. Zero is tested
  // first because __builtin_clz(0) is undefined.
  masks.resourceThreadBit = render != 0 ? 31 - __builtin_clz(render) : 0;
  return masks;
}
