// The frame's phases and the row of hubs the frame runs. Each phase is one
// job on the application's kernel queue, which only the RunLoop thread
// serves, so the phases and the hubs within them run one after another. The
// late hubs are a job on the render queue (the RunLoop's own bit when there
// is no display).
#pragma once

#include <cstdint>

class JobQueue;
class SubscriberHub;

enum class FramePhase : uint8_t {
  kFrameStart = 0,   // frame time, frame-time history, BeginFrame
  kApplicationStep,  // early-frame hub and application phase hubs 5, 3
  kEarlyHubs,        // RunEarlyHubs
  kLateHubs,         // RunLateHubs, on the render queue; not on the first frame
  kMidFrame,         // mid-frame hub, then the global hubs
  kGameStep,         // RunPhaseHubs: component, activity and game-phase hubs
  kRenderPrep,       // material rebuild and hand-over to rendering
  kRender,           // render-context and view-list hubs
  kFrameEnd,         // shell lines, JobSystem::NextFrame, LogFile::FlushQueued
  kCount,
};

const char* FramePhaseName(FramePhase phase);

// What a hub of the row is given when it runs: the address of one of these
// values.
enum class FrameHubArgument : uint8_t {
  kFrameTime = 0,          // float: this frame's time
  kPreviousFrameTime = 1,  // float: the previous frame's time
  kApplicationTime = 2,    // double: the application clock's time
  kRenderContext = 3,      // const void*: the render context (null without a device)
  kViewList = 4,           // const void*: the frame's view list (null without a device)
};

struct FrameHubEntry {
  const char* name;
  SubscriberHub* hub;
  FramePhase phase;
  FrameHubArgument argument;
};

struct FrameHubArguments {
  float frameTime = 0.0f;
  float previousFrameTime = 0.0f;
  double applicationTime = 0.0;
  const void* renderContext = nullptr;
  const void* viewList = nullptr;

  const void* AddressOf(FrameHubArgument argument) const;
};

// Which hubs of a phase a run takes: all of them, only those given the
// view list, or all others. The view-list hubs of the render phase run once
// the frame's views are registered, the others before.
enum class FrameHubSelection : uint8_t { kAll = 0, kViewListOnly, kAllButViewList };

// Runs, in row order, every hub of the row that belongs to the phase (and
// to the selection); a hub that is idle costs one test. Answers how many
// hubs ran.
uint32_t RunFrameHubs(const FrameHubEntry* row, uint32_t count, FramePhase phase, const FrameHubArguments& arguments,
                      FrameHubSelection selection = FrameHubSelection::kAll);

// Runs body(context) as one job on the queue and waits for it, helping with
// the queue's jobs meanwhile. With no queue, or when the job cannot be
// posted, the body runs at once on the calling thread. False when it ran
// at once.
bool RunPhaseAsJob(JobQueue* queue, void (*body)(void* context), void* context);
