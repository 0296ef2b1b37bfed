// oMotionGraphJobs: the two job queues every motion graph decides on,
// "oMotionGraphJobs::AnyThread" (all job threads) and
// "oMotionGraphJobs::MainThread" (the start-up thread only), and the
// decision job "MotionGraph::DecisionJob" whose payload is {instance, dt}.
// A decision goes to the any-thread queue when the instance's current
// decision may run away from the main thread, else to the main-thread queue,
// which the waiting main thread drains itself.
//
// Create and destroy on the start-up thread; post and wait on the owner's
// (main game) thread. Without queues (no job system) posting does nothing:
// the apply then decides on its own thread.
#pragma once

#include <cstdint>

class JobQueue;
class MotionGraphInstance;

namespace oMotionGraphJobs {

constexpr uint32_t kAnyThreadCapacity = 4096;
constexpr uint32_t kMainThreadCapacity = 512;

// The payload of one decision job.
struct DecisionPayload {
  MotionGraphInstance* instance;
  float dt;
};

// Both queues; false when the job system is down or a queue could not be
// made (then none is kept).
bool CreateQueues(uint32_t anyThreadCapacity, uint32_t mainThreadCapacity, uint32_t mainThreadMask);
void DestroyQueues();
// One decision job for the instance; false when it could not be posted.
bool PostDecision(MotionGraphInstance* instance, float dt);
// Closes the main-thread queue's batch and waits for it, then the same for
// the any-thread queue, running eligible jobs meanwhile.
void WaitForDecisions();

JobQueue* AnyThreadQueue();
JobQueue* MainThreadQueue();

}  // namespace oMotionGraphJobs
