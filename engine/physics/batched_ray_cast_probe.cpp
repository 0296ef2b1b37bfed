/*
 * Collects scene queries on a world's pending list and turns them into jobs. Queue appends a
 * probe, Dispatch copies the pending pointers into payloads for the job queue, and RunJob runs
 * each one against the world's query tree. The batch's fence is stored with the world, and
 * WaitFence blocks on it.
 */
#include "engine/physics/batched_ray_cast_probe.h"

#include <cstddef>
#include <cstring>

#include "engine/physics/broad_phase.h"
#include "engine/physics/query_tree.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/platform/scoped_lock.h"

namespace oPhysics {

namespace {

class BatchedProbeJob : public JobDescriptor {
 public:
  BatchedProbeJob() : JobDescriptor("BatchedProbe", 0) {}
  void Run(void* payload) override {
    BatchedRayCastProbe::RunJob(*static_cast<const BatchedRayCastProbe::Payload*>(payload));
  }
};

BatchedProbeJob gProbeJob;

// Counts just the pointers in use, so a short job reserves less. With 8-byte pointers, 3 probes
// take 16 + 24 = 40 bytes.
uint32_t PayloadBytes(uint32_t count) {
  return static_cast<uint32_t>(offsetof(BatchedRayCastProbe::Payload, probes) + sizeof(void*) * count);
}

}  // namespace

void BatchedRayCastProbe::Queue(SceneQuery* probe, World* world) {
  probe->state = kQueryStateQueued;
  world->PendingProbes().Append(probe);
}

void BatchedRayCastProbe::RunJob(const Payload& payload) {
  QueryTree* tree = payload.world->GetBroadPhase()->GetQueryTree();
  oSharedGuard<oRWLock> guard(payload.world->WorldLock());
  for (uint32_t i = 0; i < payload.count; ++i) {
    if (tree != nullptr) {
      tree->RunQuery(*payload.probes[i]);
    } else {
      // Without a query tree the probe is still reset and returned to idle, so it does not stay
      // marked as queued.
      payload.probes[i]->Reset();
      payload.probes[i]->state = kQueryStateIdle;
    }
  }
}

void BatchedRayCastProbe::Dispatch(World* world) {
  oArray<SceneQuery*>& pending = world->PendingProbes();
  JobQueue* queue = World::ProbeQueue();
  for (uint32_t first = 0; first < pending.Count(); first += kProbesPerJob) {
    Payload payload;
    // The last job takes the remainder: 150 pending probes make jobs of 64, 64 and 22.
    payload.count = pending.Count() - first < kProbesPerJob ? pending.Count() - first : kProbesPerJob;
    payload.world = world;
    for (uint32_t i = 0; i < payload.count; ++i) payload.probes[i] = pending[first + i];
    void* record = queue != nullptr ? queue->Reserve(&gProbeJob, PayloadBytes(payload.count), 0) : nullptr;
    if (record == nullptr) {
      RunJob(payload);  // no queue (or no room): run here
      continue;
    }
    std::memcpy(record, &payload, PayloadBytes(payload.count));
    queue->PublishSized(PayloadBytes(payload.count));
  }
  pending.Clear();
  if (queue != nullptr) World::SetProbeFence(world, queue->CloseBatch());
}

// Answers 0 when there is no queue, which WaitFence takes as nothing to wait for.
uint32_t BatchedRayCastProbe::GetFence() {
  JobQueue* queue = World::ProbeQueue();
  return queue != nullptr ? queue->LastClosedFence() : 0;
}

void BatchedRayCastProbe::WaitFence(uint32_t fence) {
  JobQueue* queue = World::ProbeQueue();
  if (queue != nullptr && fence != 0) queue->WaitForFence(fence, 0);
}

}  // namespace oPhysics
