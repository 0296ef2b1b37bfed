// FrameCaptureController: one still image at a multiple of the screen
// resolution, drawn tile by tile with the camera's projection shifted by
// sub-pixel amounts and optionally supersampled (anti-aliasing levels 0-3:
// 1, 2, 4 or 9 sub-frames a tile). Each rendered frame is either summed in
// memory and finally written as one 24-bit "HighResScreenShot_%s.bmp"
// (high-resolution mode), or written unchanged as "CaptureFrame%04d.raw"
// beside a "Capture.xml" that describes the capture (raw mode).
//
// The owner calls BeginFrame with the view's camera before each frame and
// EndFrame with the frame's final image after it; start and stop requests
// are handled at the next BeginFrame. The recording switch is the derived
// class's (RecordingOn, RecordingOff); a capture that turned it on turns it
// off at its end.
//
// Threads: the render pipeline's thread. Bad input: levels above 3, tile
// counts of 0, a scaled image whose size or file would not fit in 32 bits
// and buffers the heap does not give refuse the start (the controller stays
// idle); an image surface smaller than the frame or that cannot be read
// adds nothing, and the frame still counts.
#pragma once

#include <cstdint>

#include "engine/postfx/frame_capture.h"
#include "engine/renderer/render_camera.h"
#include "src/core/text/string.h"

class o3dSurface;

class FrameCaptureController {
 public:
  // `renderManager` is the owner's, kept for the render context it serves;
  // `flip` selects the sign of the shift (the pipeline passes false).
  FrameCaptureController(void* renderManager, bool flip);
  virtual ~FrameCaptureController();
  FrameCaptureController(const FrameCaptureController&) = delete;
  FrameCaptureController& operator=(const FrameCaptureController&) = delete;

  void SetOutputFolder(const oStringA& folder) { outputFolder_ = folder; }
  // Turns the recording switch on unless recording or capturing.
  void Arm();
  // Stores the pending scale, level and mode; turns recording on for the
  // capture when it is off, and asks for a start unless capturing.
  void Configure(uint32_t scaleX, uint32_t scaleY, uint32_t level, bool highResolution);
  void RequestStart();
  void RequestStop();
  // Flips the recording switch, when not capturing.
  void ToggleRecording();
  // Handles the requests, then, while capturing, prepares the frame and
  // gives `viewCamera` the shifted camera.
  void BeginFrame(RenderCamera& viewCamera, uint32_t width, uint32_t height);
  // Stores the prepared frame from the final image.
  void EndFrame(o3dSurface* image);
  // False while capturing, for a tile count of 0, a level above 3, or
  // (high-resolution mode) when the buffers are refused.
  bool Start(const RenderCamera& camera, uint32_t width, uint32_t height, uint32_t tilesX, uint32_t tilesY,
             uint32_t level, bool highResolution);
  // Only when capturing and no frame is prepared.
  void Stop();

  bool Capturing() const { return capturing_; }
  bool Recording() const { return recording_; }
  bool AutomaticRecording() const { return automaticRecording_; }
  bool FramePrepared() const { return framePrepared_; }
  bool StartRequested() const { return startRequested_; }
  uint32_t FrameCounter() const { return frameCounter_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t TilesX() const { return tilesX_; }
  uint32_t TilesY() const { return tilesY_; }
  uint32_t Level() const { return level_; }
  bool HighResolution() const { return highResolution_; }
  float OffsetX() const { return offsetX_; }
  float OffsetY() const { return offsetY_; }
  const oStringA& OutputFolder() const { return outputFolder_; }
  const RenderCamera& ShiftedCamera() const { return shifted_; }
  // The name of the last BMP written ("" before any).
  const oStringA& LastImageName() const { return lastImage_; }

 protected:
  // The recording switch, supplied by the owner's class.
  virtual void RecordingOn() = 0;
  virtual void RecordingOff() = 0;
  // Tells the render thread's context that the frame is one tile of a
  // tiles x by tiles y image (1 x 1 after the frame).
  virtual void SetRenderTiling(uint32_t tilesX, uint32_t tilesY) {
    (void)tilesX;
    (void)tilesY;
  }
  // The current UTC date and time as the engine writes it.
  virtual oStringA DateTimeText() const;

 private:
  void SetRecording(bool on);
  void FreeBuffers();
  void EndCapture();
  void StoreHighResolution(const uint8_t* bgra, uint32_t pitch, bool swapRedBlue);
  void StoreRaw(const uint8_t* bytes, uint32_t pitch, bool swapRedBlue);
  void WriteBmp();

  oStringA outputFolder_;
  RenderCamera saved_;
  RenderCamera shifted_;
  uint32_t pendingScaleX_ = 3, pendingScaleY_ = 3, pendingLevel_ = 3;
  bool pendingHighResolution_ = false;
  void* renderManager_ = nullptr;
  float offsetX_ = 0.0f, offsetY_ = 0.0f;
  uint32_t width_ = 0, height_ = 0;
  uint32_t tilesX_ = 0, tilesY_ = 0;
  uint32_t level_ = 0;
  uint32_t frameCounter_ = 0;
  bool capturing_ = false;
  bool framePrepared_ = false;
  bool startRequested_ = false, stopRequested_ = false;
  bool recording_ = false;
  bool automaticRecording_ = false;
  bool flip_ = false;
  bool highResolution_ = false;
  // Four 16-bit sums a pixel of one frame, and the scaled image at four
  // bytes a pixel (high-resolution mode only).
  uint16_t* sums_ = nullptr;
  uint8_t* image_ = nullptr;
  oStringA lastImage_;
};
