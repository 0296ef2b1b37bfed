// HighResCaptureHook: the graphics manager's tiled high-resolution capture.
// The capture renders the frame once per tile with a shifted camera and
// reads each tile back; the hook tells the graphics manager while a capture
// is active and is called around each frame's rendering. The tiled capture
// itself belongs to the lighting and post-processing subsystem, which is not
// built here: StandInTiledCapture keeps its running and pending flags, the
// saved camera and the tile count, shifts the camera per tile and counts
// the tiles read back, writing no image.
//
// Threads: the RunLoop thread. Bad input: a tile count of 0 captures one
// tile; a null camera or surface is ignored.
#pragma once

#include <cstdint>

#include "engine/renderer/render_camera.h"
#include "src/core/text/string.h"

class o3dSurface;

class StandInTiledCapture {
 public:
  explicit StandInTiledCapture(void* renderContext) : renderContext_(renderContext) {}
  virtual ~StandInTiledCapture() = default;
  StandInTiledCapture(const StandInTiledCapture&) = delete;
  StandInTiledCapture& operator=(const StandInTiledCapture&) = delete;

  // Asks for a capture of tiles x tiles; it is set up by the next pre-render.
  void Request(uint32_t tiles);
  // Sets up a requested capture (capture begins) or tears a finished one
  // down (capture ends).
  void PreRender(RenderCamera* camera, uint32_t width, uint32_t height);
  // The current tile's camera: the saved camera shifted onto the tile.
  void TileCamera(RenderCamera* out) const;
  // Reads the current tile back and moves to the next; finishes after the
  // last.
  void ReadTile(o3dSurface* surface);
  void Cancel();

  bool IsRunning() const { return running_; }
  bool IsPending() const { return pending_; }
  bool IsBusy() const { return running_ || pending_ || finished_; }
  uint32_t TilesRead() const { return tilesRead_; }
  const RenderCamera& SavedCamera() const { return saved_; }

 protected:
  virtual void OnCaptureBegin() {}
  virtual void OnCaptureEnd() {}

 private:
  void* renderContext_;
  RenderCamera saved_;
  uint32_t tiles_ = 1;
  uint32_t tile_ = 0;
  uint32_t tilesRead_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool running_ = false;
  bool pending_ = false;
  bool finished_ = false;
};

class HighResCaptureHook final : public StandInTiledCapture {
 public:
  explicit HighResCaptureHook(void* renderContext) : StandInTiledCapture(renderContext) {}

  void SetOutputFolder(const oStringA& folder) { outputFolder_ = folder; }
  const oStringA& OutputFolder() const { return outputFolder_; }

  // Before the renderer's end-of-frame work: the base's pre-render step,
  // then, while a capture runs, the next tile's camera into `mainCamera`.
  void BeforeRender(RenderCamera* mainCamera, uint32_t width, uint32_t height);
  // After it: while a capture runs, the tile is read back from `surface`
  // (with the saved camera kept in a scratch record).
  void AfterRender(o3dSurface* surface);

  bool IsCaptureActive() const { return captureActive_; }

  // The frame update's capture states (0 idle, 1 start requested, 2 started,
  // 3 running): 1 starts the capture and goes to 2; 2 begins it and goes to
  // 3; 3 returns to 0 once the capture is no longer busy; a busy capture
  // forces 3. Answers the new state.
  int32_t AdvanceState(int32_t state, uint32_t tiles);

 private:
  void OnCaptureBegin() override { captureActive_ = true; }
  void OnCaptureEnd() override { captureActive_ = false; }

  oStringA outputFolder_;
  RenderCamera scratch_;
  bool captureActive_ = false;
  bool started_ = false;
};
