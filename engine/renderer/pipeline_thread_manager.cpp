/*
 * Runs submitted passes as jobs or directly on the caller, and executes the command lists they
 * leave in numbered slots. Begin clears the slots and counters, each submission takes the next
 * slot index, and Wait lets the queues finish before it plays the slots back. The two Run
 * functions work on a JobRecord alone, so they behave alike whether a queue or Submit calls them.
 * A list in a slot carries one reference, which whoever takes it out must release.
 */
#include "engine/renderer/pipeline_thread_manager.h"

#include <new>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/render_context.h"
#include "src/core/jobs/job_system.h"
#include "src/core/jobs/static_job_types.h"
#include "src/core/memory/allocator.h"
#include "src/core/o3d/o3d_command_list.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/platform/thread_context.h"

namespace {

// The two job types of the pass recorder are the job type table's entries of
// their names, bound to the recorder's work.
StaticJobType& PreRenderJobType() {
  gFragmentPreRenderJob.Bind(&oFragmentPipelineThreadManager::RunPreRender);
  return gFragmentPreRenderJob;
}

StaticJobType& RenderJobType() {
  gFragmentRenderJob.Bind(&oFragmentPipelineThreadManager::RunRender);
  return gFragmentRenderJob;
}

}  // namespace

oFragmentPipelineThreadManager::oFragmentPipelineThreadManager(oFragmentRenderManager* manager,
                                                               RenderPipeline* pipeline, o3dDevice* device)
    : manager_(manager), pipeline_(pipeline), device_(device) {
  // Playback compares against this index and does nothing on another thread.
  owner_ = ThreadContext::CurrentIndex();
  slots_ =
      static_cast<std::atomic<o3dCommandList*>*>(EngineHeapAlloc(16, sizeof(std::atomic<o3dCommandList*>) * kSlots, 0));
  // The heap gives raw memory, so each atomic is constructed in place. If the allocation failed,
  // slots_ stays null and Submit runs every pass at once.
  if (slots_ != nullptr) {
    for (uint32_t i = 0; i < kSlots; ++i) new (&slots_[i]) std::atomic<o3dCommandList*>(nullptr);
  }
  JobSystem* jobs = JobSystem::Instance();
  const int32_t bit = ThreadContext::Current().jobThreadBit;
  // The render-thread queue needs its creator to serve it: a thread outside
  // the job system would wait for its own jobs for ever, so it runs passes
  // at once instead.
  if (jobs != nullptr && bit >= 0) {
    allCpus_ =
        jobs->CreateQueueNamed("oFragmentPipelineThreadManager_AllCPUs", kQueueCapacity, kJobMaskAllJobThreads, 1);
    // The mask has only the creator's bit set: job thread bit 2 gives mask 4.
    rtOnly_ = jobs->CreateQueueNamed("oFragmentPipelineThreadManager_RTOnly", kQueueCapacity, 1u << bit, 1);
    // The queues exist together or not at all; Submit tests only rtOnly_.
    if (rtOnly_ == nullptr) {
      DestroyJobQueue(allCpus_, 0);
      allCpus_ = nullptr;
    }
  }
}

oFragmentPipelineThreadManager::~oFragmentPipelineThreadManager() {
  // Job records point into slots_, so the queues are destroyed before the slot block is freed.
  DestroyJobQueue(allCpus_, 0);
  DestroyJobQueue(rtOnly_, 0);
  if (slots_ != nullptr) {
    for (uint32_t i = 0; i < kSlots; ++i) {
      if (o3dCommandList* list = slots_[i].exchange(nullptr)) list->Release();
    }
    EngineHeapFree(slots_);
  }
}

void oFragmentPipelineThreadManager::Begin(uint32_t expectedPasses) {
  count_ = 0;
  next_ = 0;
  if (slots_ != nullptr) {
    for (uint32_t i = 0; i < kSlots; ++i) {
      // A list that was not played back is dropped here, not executed. The exchange empties the
      // slot as it takes the list, so its reference is released once.
      if (o3dCommandList* list = slots_[i].exchange(nullptr)) list->Release();
    }
  }
  reserved_ = 0;
  // Only a successful reservation lets Submit skip the space check. With 10 expected passes,
  // indices 0 to 9 use ReserveUnchecked and index 10 goes through Reserve.
  if (rtOnly_ != nullptr && rtOnly_->EnsureSpace(expectedPasses * sizeof(JobRecord), expectedPasses)) {
    reserved_ = expectedPasses;
  }
  if (allCpus_ != nullptr) allCpus_->EnsureSpace(expectedPasses * sizeof(JobRecord), expectedPasses);
}

void oFragmentPipelineThreadManager::BeginHoldingEffects(uint32_t expectedPasses) { Begin(expectedPasses); }

void oFragmentPipelineThreadManager::Wait() {
  for (JobQueue* queue : {allCpus_, rtOnly_}) {
    if (queue == nullptr) continue;
    // Jobs are published before the batch is closed, and the wait is on the fence that closing
    // returns.
    queue->Publish();
    queue->WaitForFence(queue->CloseBatch(), kJobWaitHelp);
  }
  Playback();
  count_ = 0;
  // The reservation ends with the frame, so a submission before the next Begin takes the checked
  // path.
  reserved_ = 0;
}

void oFragmentPipelineThreadManager::SubmitPreRender(void* a, void* b, FragmentRenderer* pass) {
  (void)pass->PrepareOnWorkers();
  Submit(false, JobRecord{this, nullptr, a, b, nullptr, pass, 0, nullptr});
}

void oFragmentPipelineThreadManager::SubmitRender(void* a, void* b, void* c, FragmentRenderer* pass, uintptr_t d) {
  (void)pass->DrawOnWorkers();
  Submit(true, JobRecord{this, nullptr, a, b, c, pass, d, nullptr});
}

void oFragmentPipelineThreadManager::Submit(bool render, const JobRecord& input) {
  JobRecord record = input;
  // Passes that run at once are counted too, so SubmissionCount can exceed kSlots.
  const uint32_t index = count_++;
  if (index >= kSlots || slots_ == nullptr) {
    // Past the slot block: the pass runs now on this thread (it records on
    // the immediate context anyway, so its place in the order is kept).
    if (!reportedOverflow_) {
      reportedOverflow_ = true;
      o3dLog("Pass recorder: more than %u passes in one frame; the rest run at once\n", kSlots);
    }
    record.slot = nullptr;
    render ? RunRender(&record) : RunPreRender(&record);
    return;
  }
  // The slot is assigned before the choice between queue and direct run, so a pass that cannot be
  // queued still delivers to its own place in the order.
  record.slot = &slots_[index];
  if (rtOnly_ == nullptr) {
    render ? RunRender(&record) : RunPreRender(&record);
    return;
  }
  JobDescriptor* type = render ? &RenderJobType() : &PreRenderJobType();
  void* payload = index < reserved_ ? rtOnly_->ReserveUnchecked(type, sizeof(JobRecord), 0)
                                    : rtOnly_->Reserve(type, sizeof(JobRecord), 0);
  // Without room in the queue the pass is not lost: it runs here on the caller.
  if (payload == nullptr) {
    render ? RunRender(&record) : RunPreRender(&record);
    return;
  }
  *static_cast<JobRecord*>(payload) = record;
}

namespace {

// Hands the list's reference to the slot. With no slot, or one already filled, the list is
// released here instead, so the caller must not use it afterwards.
void Complete(std::atomic<o3dCommandList*>* slot, o3dCommandList* list) {
  if (slot == nullptr) {
    if (list != nullptr) list->Release();
    return;
  }
  o3dCommandList* expected = nullptr;
  if (!slot->compare_exchange_strong(expected, list) && list != nullptr) list->Release();
}

}  // namespace

void oFragmentPipelineThreadManager::RunPreRender(void* payload) {
  JobRecord* record = static_cast<JobRecord*>(payload);
  // For a preparation, a is the scene and b the pass kind; the resulting layer mask is kept on the
  // renderer. No list is recorded, so the slot stays empty.
  record->pass->layerMask =
      record->pass->PrepareItems(static_cast<FragmentScene*>(record->a), static_cast<PassKind*>(record->b));
  Complete(record->slot, nullptr);
}

void oFragmentPipelineThreadManager::RunRender(void* payload) {
  JobRecord* record = static_cast<JobRecord*>(payload);
  oFragmentPipelineThreadManager* self = record->owner;
  o3dDeviceContext* immediate = self->device_ != nullptr ? self->device_->GetImmediateContext() : nullptr;
  // The override holds only while this pass runs; it is cleared below so that later work on the
  // thread does not inherit it.
  o3dDeviceContext::SetThreadOverride(immediate);
  if (immediate != nullptr) immediate->BeginRecording();
  RenderContext* context = self->GetRenderContext(true);
  record->pass->DrawLayer(static_cast<FragmentScene*>(record->a), static_cast<PassKind*>(record->b),
                          static_cast<RenderLayer*>(record->c), static_cast<uint32_t>(record->d), context);
  o3dCommandList* list = immediate != nullptr ? immediate->FinishCommandList() : nullptr;
  // The state is reset only after the list is finished, so the reset is not part of the recording.
  if (immediate != nullptr) immediate->ResetState();
  o3dDeviceContext::SetThreadOverride(nullptr);
  Complete(record->slot, list);
}

void oFragmentPipelineThreadManager::Playback() {
  if (ThreadContext::CurrentIndex() != owner_ || slots_ == nullptr) return;
  o3dDeviceContext* immediate = device_ != nullptr ? device_->GetImmediateContext() : nullptr;
  while (next_ < count_ && next_ < kSlots) {
    o3dCommandList* list = slots_[next_].load(std::memory_order_acquire);
    // Playback stops at the first empty slot, so no list is executed ahead of an earlier
    // submission.
    if (list == nullptr) break;
    // Taking the list out of the slot makes its reference this function's to release. If the slot
    // changed since the load, the list is left alone.
    if (!slots_[next_].compare_exchange_strong(list, nullptr)) break;
    if (immediate != nullptr) immediate->ExecuteCommandList(list);
    list->Release();
    ++next_;
  }
}

// On true the slot has taken over the caller's reference; on false the caller keeps it. Playback
// reaches the list only if count_ is above index.
bool oFragmentPipelineThreadManager::PlaceList(uint32_t index, o3dCommandList* list) {
  if (index >= kSlots || slots_ == nullptr) return false;
  o3dCommandList* expected = nullptr;
  return slots_[index].compare_exchange_strong(expected, list);
}

o3dDevice* oFragmentPipelineThreadManager::GetDevice() { return device_; }

RenderContext* oFragmentPipelineThreadManager::GetRenderContext(bool renderThread) {
  if (manager_ == nullptr) return nullptr;
  RenderContext* context = manager_->GetRenderContext(renderThread);
  // Only a render-thread context gets the active view bound; other callers receive theirs as the
  // manager gives it.
  if (renderThread && context != nullptr) manager_->BindActiveView(context);
  return context;
}
