// oFragmentPipelineThreadManager: the pass recorder of a render pipeline.
// Nodes hand it passes (a renderer's preparation or one layer's drawing);
// each pass runs as a job of the queue "oFragmentPipelineThreadManager_RTOnly",
// served only by the thread that made the recorder, records on the device's
// immediate context with the render-thread context bound to the current
// view, and leaves its command list in a submission slot; Wait plays the
// lists back in submission order on that thread. Recordings on the
// immediate context give no list, so playback then executes nothing.
//
// Threads: Begin, submissions and Wait on the owner thread. Without a job
// system, or when the owner is not a job thread, every pass runs at once on
// the caller. Bad input: a submission beyond the 128 slots between Begin and
// Wait runs at once on the caller, reported once.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/platform/locks.h"

class oFragmentRenderManager;
class RenderPipeline;
class FragmentRenderer;
class JobQueue;
class o3dDevice;
class o3dCommandList;
class RenderContext;

class oFragmentPipelineThreadManager {
 public:
  static constexpr uint32_t kSlots = 128;
  static constexpr uint32_t kQueueCapacity = 0x4000;

  // A pass job's record in the queue's ring: eight native words.
  struct JobRecord {
    oFragmentPipelineThreadManager* owner;
    std::atomic<o3dCommandList*>* slot;
    void* a;
    void* b;
    void* c;
    FragmentRenderer* pass;
    uintptr_t d;
    void* stateBlock;  // always null: every job records on the immediate context
  };
  static_assert(sizeof(JobRecord) == 64, "a pass job record is eight 64-bit words");

  oFragmentPipelineThreadManager(oFragmentRenderManager* manager, RenderPipeline* pipeline, o3dDevice* device);
  virtual void Begin(uint32_t expectedPasses);
  virtual void BeginHoldingEffects(uint32_t expectedPasses);
  virtual void Wait();
  virtual void SubmitPreRender(void* a, void* b, FragmentRenderer* pass);
  virtual void SubmitRender(void* a, void* b, void* c, FragmentRenderer* pass, uintptr_t d);
  virtual o3dDevice* GetDevice();
  virtual RenderContext* GetRenderContext(bool renderThread);
  virtual ~oFragmentPipelineThreadManager();
  oFragmentPipelineThreadManager(const oFragmentPipelineThreadManager&) = delete;
  oFragmentPipelineThreadManager& operator=(const oFragmentPipelineThreadManager&) = delete;

  JobQueue* AllCpusQueue() const { return allCpus_; }
  JobQueue* RenderThreadQueue() const { return rtOnly_; }
  uint32_t SubmissionCount() const { return count_; }
  uint32_t NextToPlay() const { return next_; }
  int32_t OwnerThread() const { return owner_; }
  // Test hook: a finished recording placed into a slot as a job would.
  bool PlaceList(uint32_t index, o3dCommandList* list);

  // The runs of the two job types (a pass job record as payload).
  static void RunPreRender(void* payload);
  static void RunRender(void* payload);

 private:
  void Submit(bool render, const JobRecord& record);
  void Playback();

  oFragmentRenderManager* manager_;
  RenderPipeline* pipeline_;
  o3dDevice* device_;
  JobQueue* allCpus_ = nullptr;
  JobQueue* rtOnly_ = nullptr;
  int32_t owner_ = -1;
  std::atomic<o3dCommandList*>* slots_ = nullptr;
  uint32_t next_ = 0;
  uint32_t count_ = 0;
  uint32_t reserved_ = 0;
  uint8_t started_ = 1;
  bool reportedOverflow_ = false;
  oLockable lock_;
};
