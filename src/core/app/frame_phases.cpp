/*
 * Runs the work of a frame phase: RunPhaseAsJob carries a body through a queue and blocks until it
 * is done, while RunFrameHubs walks a row and runs the hubs that match the phase and selection. A
 * hub receives the address of a field in the caller's FrameHubArguments, not a copy of its value.
 */
#include "src/core/app/frame_phases.h"

#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_queue.h"

namespace {

// Indexed by FramePhase, so the names must keep the enum's order.
const char* const kFramePhaseNames[static_cast<uint32_t>(FramePhase::kCount)] = {
    "FrameStart", "ApplicationStep", "EarlyHubs", "LateHubs", "MidFrame",
    "GameStep",   "RenderPrep",      "Render",    "FrameEnd",
};

// A phase body carried by a job record without payload.
class FramePhaseJobDescriptor final : public JobDescriptor {
 public:
  FramePhaseJobDescriptor(void (*body)(void*), void* context)
      : JobDescriptor("FramePhase", 0), body_(body), context_(context) {}
  void Run(void*) override { body_(context_); }

 private:
  void (*body_)(void*);
  void* context_;
};

}  // namespace

const char* FramePhaseName(FramePhase phase) {
  const uint32_t index = static_cast<uint32_t>(phase);
  return index < static_cast<uint32_t>(FramePhase::kCount) ? kFramePhaseNames[index] : "";
}

const void* FrameHubArguments::AddressOf(FrameHubArgument argument) const {
  switch (argument) {
    case FrameHubArgument::kFrameTime:
      return &frameTime;
    case FrameHubArgument::kPreviousFrameTime:
      return &previousFrameTime;
    case FrameHubArgument::kApplicationTime:
      return &applicationTime;
    case FrameHubArgument::kRenderContext:
      return &renderContext;
    case FrameHubArgument::kViewList:
      return &viewList;
  }
  return &frameTime;
}

uint32_t RunFrameHubs(const FrameHubEntry* row, uint32_t count, FramePhase phase, const FrameHubArguments& arguments,
                      FrameHubSelection selection) {
  uint32_t ran = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const FrameHubEntry& entry = row[i];
    if (entry.phase != phase || entry.hub == nullptr) continue;
    const bool viewList = entry.argument == FrameHubArgument::kViewList;
    // With one render-context hub and one view-list hub in kRender, neither idle, kAllButViewList
    // runs the first and kViewListOnly the second, each call answering 1.
    if (selection == FrameHubSelection::kViewListOnly && !viewList) continue;
    if (selection == FrameHubSelection::kAllButViewList && viewList) continue;
    if (entry.hub->IsIdle()) continue;
    entry.hub->Run(arguments.AddressOf(entry.argument));
    ++ran;
  }
  return ran;
}

bool RunPhaseAsJob(JobQueue* queue, void (*body)(void* context), void* context) {
  if (queue == nullptr || !queue->IsValid()) {
    body(context);
    return false;
  }
  // The descriptor lives on this stack frame, so the function must not return before the posted
  // job has finished; the fence wait ensures that.
  FramePhaseJobDescriptor job(body, context);
  if (!queue->PostJob(&job, 0)) {
    body(context);
    return false;
  }
  const uint32_t fence = queue->CloseBatch();
  queue->WaitForFence(fence, kJobWaitHelp);
  return true;
}
