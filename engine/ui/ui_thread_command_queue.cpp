/*
 * Commands cross to the render thread as job records that hold just a pointer and own one
 * reference. Push writes and publishes the record; Job::Run executes the command and drops the
 * reference, while Job::Cancel only drops it. Without a job queue, Push executes the command
 * itself and returns fence 0, which WaitForFence accepts at once.
 */
#include "engine/ui/ui_thread_command_queue.h"

#include <cstring>
#include <thread>

#include "src/core/jobs/job_system.h"

namespace {
// The kernel (RunLoop) thread: the thread that made the job system.
constexpr uint32_t kKernelThreadMask = 1;
}  // namespace

UIThreadCommandQueue::UIThreadCommandQueue(uint32_t renderThreadMask) : renderThreadMask_(renderThreadMask) {
  JobSystem* jobs = JobSystem::Instance();
  if (jobs == nullptr || renderThreadMask == 0 || renderThreadMask == kKernelThreadMask) return;
  queue_ = jobs->CreateQueueNamed("GFx4ThreadCommand", kQueueCapacity, renderThreadMask, kQueueLevel);
}

UIThreadCommandQueue::~UIThreadCommandQueue() {
  JobSystem* jobs = JobSystem::Instance();
  // Done in the body, while job_ still exists: records were reserved with its address.
  if (queue_ != nullptr && jobs != nullptr) jobs->DestroyQueue(queue_, kJobWaitHelp);
}

void UIThreadCommandQueue::Job::Run(void* payload) {
  sui::ThreadCommand* command = nullptr;
  if (payload != nullptr) std::memcpy(&command, payload, sizeof(command));
  if (command == nullptr) return;
  command->Execute();
  command->Release();  // the queue's reference
}

void UIThreadCommandQueue::Job::Cancel(void* payload) {
  sui::ThreadCommand* command = nullptr;
  if (payload != nullptr) std::memcpy(&command, payload, sizeof(command));
  if (command != nullptr) command->Release();
}

uint32_t UIThreadCommandQueue::Push(sui::ThreadCommand* command, bool fence) {
  if (command == nullptr) return 0;
  if (queue_ == nullptr) {
    command->Execute();
    return 0;
  }
  std::lock_guard<std::mutex> guard(lock_);
  void* payload = nullptr;
  // lock_ stays held across the retries, so no later push can overtake this one.
  while ((payload = queue_->Reserve(&job_, sizeof(command), 0)) == nullptr) {
    // The ring is full and this thread cannot help: try again.
    std::this_thread::yield();
  }
  std::memcpy(payload, &command, sizeof(command));
  // Taken before Publish, because from then on the render thread may run the command and release
  // it before this function returns.
  command->AddRef();
  queue_->Publish();
  // Still under lock_, so no other push gets in between this command and the close of its batch.
  return fence ? queue_->CloseBatch() : 0;
}

void UIThreadCommandQueue::PushCommand(sui::ThreadCommand* command) { Push(command, false); }

uint32_t UIThreadCommandQueue::PushCommandWithFence(sui::ThreadCommand* command) { return Push(command, true); }

bool UIThreadCommandQueue::WaitForFence(uint32_t fence) {
  return fence == 0 || queue_ == nullptr || queue_->WaitForFence(fence, kJobWaitHelp);
}

void UIThreadCommandQueue::GetRenderInterfaces(sui::RenderInterfaces* out) {
  std::lock_guard<std::mutex> guard(lock_);
  *out = interfaces_;
}

void UIThreadCommandQueue::SetRenderInterfaces(const sui::RenderInterfaces& interfaces) {
  std::lock_guard<std::mutex> guard(lock_);
  interfaces_ = interfaces;
}
