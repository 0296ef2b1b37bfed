/*
 * Moves motion graph decisions onto job queues and lets the caller wait for them. PostDecision
 * picks a queue and copies a small payload into it, the shared job object unpacks that and calls
 * Decide, and WaitForDecisions closes both batches. The two queue pointers are plain globals
 * without a lock, so creation and destruction must not overlap posting or waiting.
 */
#include "engine/motiongraph/motion_graph_jobs.h"

#include <cstring>

#include "engine/motiongraph/motion_graph_instance.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"

namespace oMotionGraphJobs {
namespace {

// Holds no per-decision state, so one global object can serve all posted decisions, even several
// at once.
class DecisionJob : public JobDescriptor {
 public:
  DecisionJob() : JobDescriptor("MotionGraph::DecisionJob", 0) {}
  void Run(void* payload) override {
    const auto* decision = static_cast<const DecisionPayload*>(payload);
    if (decision != nullptr && decision->instance != nullptr) decision->instance->Decide(decision->dt);
  }
};

DecisionJob gDecisionJob;
JobQueue* gAnyThread = nullptr;
JobQueue* gMainThread = nullptr;

// Queue flags of both queues.
constexpr uint32_t kQueueLevel = 2;

}  // namespace

bool CreateQueues(uint32_t anyThreadCapacity, uint32_t mainThreadCapacity, uint32_t mainThreadMask) {
  JobSystem* jobs = JobSystem::Instance();
  if (jobs == nullptr) return false;
  // A repeated call keeps the existing queues and ignores the new capacities and mask.
  if (gAnyThread != nullptr || gMainThread != nullptr) return true;
  gAnyThread =
      jobs->CreateQueueNamed("oMotionGraphJobs::AnyThread", anyThreadCapacity, kJobMaskAllJobThreads, kQueueLevel);
  gMainThread = jobs->CreateQueueNamed("oMotionGraphJobs::MainThread", mainThreadCapacity, mainThreadMask, kQueueLevel);
  if (gAnyThread == nullptr || gMainThread == nullptr) {
    DestroyQueues();
    return false;
  }
  return true;
}

void DestroyQueues() {
  DestroyJobQueue(gMainThread, 0);
  DestroyJobQueue(gAnyThread, 0);
  // With null pointers, PostDecision returns false and WaitForDecisions skips both queues.
  gMainThread = nullptr;
  gAnyThread = nullptr;
}

bool PostDecision(MotionGraphInstance* instance, float dt) {
  if (instance == nullptr) return false;
  JobQueue* queue = instance->CanDecideOnAnyThread() ? gAnyThread : gMainThread;
  if (queue == nullptr) return false;
  void* payload = queue->Reserve(&gDecisionJob, sizeof(DecisionPayload), 0);
  if (payload == nullptr) return false;
  // The payload is copied by value but holds a bare instance pointer, so the instance must live
  // until WaitForDecisions returns. It is filled before Publish so that no worker sees it half
  // written.
  const DecisionPayload decision{instance, dt};
  std::memcpy(payload, &decision, sizeof decision);
  queue->Publish();
  return true;
}

void WaitForDecisions() {
  if (gMainThread != nullptr) gMainThread->WaitForFence(gMainThread->CloseBatch(), kJobWaitHelp);
  if (gAnyThread != nullptr) gAnyThread->WaitForFence(gAnyThread->CloseBatch(), kJobWaitHelp);
}

JobQueue* AnyThreadQueue() { return gAnyThread; }
JobQueue* MainThreadQueue() { return gMainThread; }

}  // namespace oMotionGraphJobs
