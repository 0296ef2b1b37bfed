// HighResCaptureHook: the graphics manager's high-resolution screenshot.
// It is the frame capture controller of the post-processing layer with the
// graphics manager's recording switch: the switch is the capture-active
// flag the manager reports. The manager calls it around each frame's
// rendering with view 0's camera and the frame's final surface, and drives
// its start from the frame update's capture state.
//
// Threads: the RunLoop thread. Bad input: a null camera begins nothing and
// a null surface stores nothing (the frame still counts); the controller's
// own checks refuse the start of a capture it cannot hold.
#pragma once

#include <cstdint>

#include "engine/postfx/frame_capture_controller.h"
#include "engine/renderer/render_camera.h"

class o3dSurface;

class HighResCaptureHook final : public FrameCaptureController {
 public:
  // The pipeline's controller keeps the shift sign unflipped.
  explicit HighResCaptureHook(void* renderContext) : FrameCaptureController(renderContext, false) {}

  // Before the renderer's end-of-frame work: the controller handles its
  // requests and, while capturing, gives `mainCamera` the sub-frame's
  // shifted camera.
  void BeforeRender(RenderCamera* mainCamera, uint32_t width, uint32_t height);
  // After it: while capturing, the frame is stored from `surface`.
  void AfterRender(o3dSurface* surface);

  bool IsCaptureActive() const { return captureActive_; }
  // A capture runs or is asked to start at the next frame.
  bool IsBusy() const { return Capturing() || StartRequested(); }

  // The frame update's capture states (0 idle, 1 start requested, 2 armed,
  // 3 running): 1 arms the controller and goes to 2; 2 configures a BMP
  // capture of scale x scale tiles at anti-aliasing `level` and goes to 3;
  // 3 returns to 0 once the capture is no longer busy, turning off the
  // recording switch this machine armed; a busy capture forces 3. Answers
  // the new state.
  int32_t AdvanceState(int32_t state, uint32_t scale, uint32_t level);

 private:
  void RecordingOn() override { captureActive_ = true; }
  void RecordingOff() override { captureActive_ = false; }

  bool captureActive_ = false;
  bool armed_ = false;
};
