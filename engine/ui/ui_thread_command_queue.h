// The kit's thread command queue: carries kit commands (texture creation and
// release, renderer resource release, cache flushes) to the "Render" job
// thread through a job queue of its own, "GFx4ThreadCommand", and runs them
// at once when the render thread is the kernel (RunLoop) thread.
//
// Threads: any thread may push; commands run on the render thread one at a
// time, in the order of their pushes (a lock orders reservation and
// publication). The queue holds a reference to each command until it ran.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/uikit/sui_render.h"
#include "src/core/jobs/job_queue.h"

class JobQueue;

class UIThreadCommandQueue final : public sui::ThreadCommandQueue {
 public:
  static constexpr uint32_t kQueueCapacity = 2048;
  static constexpr uint32_t kQueueLevel = 2;

  // Creates the job queue on the render thread's mask (the job system must
  // be running; without it commands run at once).
  explicit UIThreadCommandQueue(uint32_t renderThreadMask);
  // Destroys the job queue, which waits for its last batch.
  ~UIThreadCommandQueue() override;
  UIThreadCommandQueue(const UIThreadCommandQueue&) = delete;
  UIThreadCommandQueue& operator=(const UIThreadCommandQueue&) = delete;

  void PushThreadCommand(sui::ThreadCommand* command) override { PushCommand(command); }
  void PushCommand(sui::ThreadCommand* command);
  // The same, returning the fence of the batch that holds the job (0 when
  // the command ran at once).
  uint32_t PushCommandWithFence(sui::ThreadCommand* command);
  // Waits for a fence of PushCommandWithFence.
  bool WaitForFence(uint32_t fence);

  // {texture manager of the HAL, HAL, kit renderer, the HAL's render thread
  // id}; what the render context handed over (nothing headless).
  void GetRenderInterfaces(sui::RenderInterfaces* out) override;
  void SetRenderInterfaces(const sui::RenderInterfaces& interfaces);

  // True when commands run at once on the pushing thread.
  bool RunsInline() const { return queue_ == nullptr; }
  uint32_t RenderThreadMask() const { return renderThreadMask_; }

 private:
  class Job final : public JobDescriptor {
   public:
    Job() : JobDescriptor("omGFx4ThreadCommandQueue", 0) {}
    void Run(void* payload) override;
    // A discarded record: the command does not run; its reference goes.
    void Cancel(void* payload) override;
  };
  uint32_t Push(sui::ThreadCommand* command, bool fence);

  Job job_;
  std::mutex lock_;
  uint32_t renderThreadMask_;
  JobQueue* queue_ = nullptr;
  sui::RenderInterfaces interfaces_;
};
