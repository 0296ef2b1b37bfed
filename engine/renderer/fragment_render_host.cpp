/*
 * Runs the application's SceneCallback for a list of scenes, either in a plain loop or as one
 * queued job per scene. The parallel path writes a small record per scene into the job queue,
 * publishes the batch and returns only after its fence, so both paths have finished every callback
 * on return.
 */
#include "engine/renderer/fragment_render_host.h"

#include "engine/renderer/fragment_render_manager.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/static_job_types.h"

namespace {

// Copied into the queue's payload, so the job does not depend on the caller's scenes array.
struct SceneCallbackRecord {
  FragmentRenderHost* host;
  FragmentScene* scene;
};

// The work of the job type "oFragmentCallbackJobHandler" (the job type
// table's entry): one scene's submission.
void RunSceneCallbackRecord(void* payload) {
  const SceneCallbackRecord* record = static_cast<const SceneCallbackRecord*>(payload);
  record->host->SceneCallback(record->scene);
}

}  // namespace

void FragmentRenderHost::RunSceneCallbacks(FragmentScene** scenes, uint32_t count, uint32_t sceneBits) {
  (void)sceneBits;
  for (uint32_t i = 0; i < count; ++i) SceneCallback(scenes[i]);
}

void FragmentRenderHost::RunSceneCallbacksParallel(oFragmentRenderManager* manager, FragmentScene** scenes,
                                                   uint32_t count, uint32_t sceneBits) {
  JobQueue* queue = manager != nullptr ? manager->Queue() : nullptr;
  if (queue == nullptr) {
    RunSceneCallbacks(scenes, count, sceneBits);
    return;
  }
  gFragmentCallbackJob.Bind(&RunSceneCallbackRecord);
  // Space for the whole batch is asked for once; if that fails, each record is reserved singly and
  // may be refused.
  const bool reserved = queue->EnsureSpace(count * sizeof(SceneCallbackRecord), count);
  for (uint32_t i = 0; i < count; ++i) {
    void* payload = reserved ? queue->ReserveUnchecked(&gFragmentCallbackJob, sizeof(SceneCallbackRecord), 0)
                             : queue->Reserve(&gFragmentCallbackJob, sizeof(SceneCallbackRecord), 0);
    if (payload == nullptr) {
      // A scene without a job slot runs here on the caller, possibly before or beside the jobs
      // already reserved, so parallel callbacks must not rely on scene order.
      SceneCallback(scenes[i]);
      continue;
    }
    *static_cast<SceneCallbackRecord*>(payload) = SceneCallbackRecord{this, scenes[i]};
  }
  queue->Publish();
  queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp);
}
