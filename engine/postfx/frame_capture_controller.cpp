/*
 * Requests only set flags, and BeginFrame acts on them, so a capture starts or stops between
 * frames. While capturing, BeginFrame derives the shift from frameCounter_ and replaces the view's
 * camera, and EndFrame stores the rendered image under the same counter before advancing it.
 * framePrepared_ pairs the two calls: EndFrame does nothing without it, and Stop does nothing
 * while it is set. The heap buffers exist only for high-resolution captures and are released
 * through FreeBuffers on every way out.
 */
#include "engine/postfx/frame_capture_controller.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/memory/allocator.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/platform/time.h"

using HighDynamicRange::CaptureFrame;
using HighDynamicRange::CaptureFrameOf;
using HighDynamicRange::CaptureLevel;
using HighDynamicRange::CaptureLevelOf;

namespace {

constexpr uint32_t kCaptureReadLock = 0;

// Folder and name joined with the engine's separator.
oStringA CapturePath(const oStringA& folder, const std::string& name) {
  std::string path = folder.Text();
  // An empty folder leaves the bare file name, and a folder that already ends in either separator
  // gets no second one.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return oStringA((path + name).c_str());
}

bool WriteCaptureFile(const oStringA& path, const void* bytes, uint64_t count) {
  oFile file(path, kFileWrite | kFileTruncate, nullptr, 0);
  if (!file.IsGood() || !file.IsOpen()) return false;
  const bool written = file.Write(bytes, count) == static_cast<int64_t>(count);
  // Close stands first so that it runs even after a short write; success needs both.
  return file.Close() && written;
}

}  // namespace

FrameCaptureController::FrameCaptureController(void* renderManager, bool flip)
    : renderManager_(renderManager), flip_(flip) {}

FrameCaptureController::~FrameCaptureController() { FreeBuffers(); }

oStringA FrameCaptureController::DateTimeText() const {
  const oDateTime now = oDateTime::FromTime(oTime(false), oDateTime::kUtc);
  char text[64];
  now.ToString(text, sizeof(text));
  return oStringA(text);
}

// The early return means the derived class hears only real changes, and the flag is already
// updated when its hook runs.
void FrameCaptureController::SetRecording(bool on) {
  if (on == recording_) return;
  recording_ = on;
  if (on) {
    RecordingOn();
  } else {
    RecordingOff();
  }
}

void FrameCaptureController::Arm() {
  if (!recording_ && !capturing_) SetRecording(true);
}

// During a capture the new values are only stored, since the running one works from its own
// copies; they serve a later start.
void FrameCaptureController::Configure(uint32_t scaleX, uint32_t scaleY, uint32_t level, bool highResolution) {
  pendingScaleX_ = scaleX;
  pendingScaleY_ = scaleY;
  pendingLevel_ = level;
  pendingHighResolution_ = highResolution;
  if (!recording_) {
    // Marks the switch as turned on for the capture, so that EndFrame turns it off again. A switch
    // that was already on is left on.
    automaticRecording_ = true;
    if (!capturing_) SetRecording(true);
  }
  if (!capturing_) RequestStart();
}

void FrameCaptureController::RequestStart() {
  if (!capturing_) startRequested_ = true;
}

void FrameCaptureController::RequestStop() {
  if (capturing_) stopRequested_ = true;
}

void FrameCaptureController::ToggleRecording() {
  if (!capturing_) SetRecording(!recording_);
}

// Each pointer is tested separately because Start may have obtained only one buffer, and both are
// nulled so that repeated calls are harmless.
void FrameCaptureController::FreeBuffers() {
  if (sums_ != nullptr) EngineHeapFree(sums_);
  if (image_ != nullptr) EngineHeapFree(image_);
  sums_ = nullptr;
  image_ = nullptr;
}

// Members describing the capture are set only after the checks and allocations have passed, so a
// refused start leaves the controller idle. The size limits apply to raw captures too, although
// those allocate no buffers here.
bool FrameCaptureController::Start(const RenderCamera& camera, uint32_t width, uint32_t height, uint32_t tilesX,
                                   uint32_t tilesY, uint32_t level, bool highResolution) {
  if (capturing_ || tilesX == 0 || tilesY == 0 || level > 3) return false;
  uint64_t sumBytes = 0, imageBytes = 0;
  if (!HighDynamicRange::CaptureBufferSizes(width, height, tilesX, tilesY, level, &sumBytes, &imageBytes)) {
    return false;
  }
  if (highResolution) {
    FreeBuffers();
    sums_ = static_cast<uint16_t*>(EngineHeapAlloc(16, sumBytes, 0));
    image_ = static_cast<uint8_t*>(EngineHeapAlloc(16, imageBytes, 0));
    if (sums_ == nullptr || image_ == nullptr) {
      FreeBuffers();
      return false;
    }
    // StoreHighResolution only adds to the sums until a tile ends, so they must begin at zero.
    std::memset(sums_, 0, sumBytes);
  } else {
    oFileSystem::CreateDirectoryTree(outputFolder_);
    const std::string xml = HighDynamicRange::CaptureXml(width, height, tilesX, tilesY, level);
    WriteCaptureFile(CapturePath(outputFolder_, "Capture.xml"), xml.data(), xml.size());
  }
  // Every frame is shifted from this copy, so shifts do not build up and later movement of the
  // view's camera does not reach the capture.
  saved_.CopyFrom(camera);
  width_ = width;
  height_ = height;
  tilesX_ = tilesX;
  tilesY_ = tilesY;
  level_ = level;
  highResolution_ = highResolution;
  frameCounter_ = 0;
  capturing_ = true;
  return true;
}

void FrameCaptureController::EndCapture() {
  FreeBuffers();
  width_ = height_ = tilesX_ = tilesY_ = level_ = frameCounter_ = 0;
  capturing_ = false;
}

// Between BeginFrame and EndFrame the call is ignored, because EndFrame still needs the sizes and
// buffers that EndCapture clears.
void FrameCaptureController::Stop() {
  if (!capturing_ || framePrepared_) return;
  EndCapture();
}

void FrameCaptureController::BeginFrame(RenderCamera& viewCamera, uint32_t width, uint32_t height) {
  if (startRequested_) {
    // Cleared before the attempt, so a refused start is not retried on each following frame.
    startRequested_ = false;
    Start(viewCamera, width, height, pendingScaleX_, pendingScaleY_, pendingLevel_, pendingHighResolution_);
  }
  if (stopRequested_) {
    stopRequested_ = false;
    Stop();
  }
  if (!capturing_) return;
  CaptureLevel l;
  CaptureLevelOf(level_, &l);
  const CaptureFrame f = CaptureFrameOf(frameCounter_, l, tilesX_, tilesY_);
  offsetX_ = flip_ ? f.dx : -f.dx;
  offsetY_ = flip_ ? f.dy : -f.dy;
  shifted_.CopyFrom(saved_);
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  // The pixel shift becomes a fraction of the frame, with y signed opposite to x. Without flip, dx
  // = 0.25 at width 1920 gives about -0.00013, and dy = -0.25 at height 1080 gives about -0.00023.
  shifted_.shiftX = flip_ ? f.dx / w : -f.dx / w;
  shifted_.shiftY = flip_ ? -f.dy / h : f.dy / h;
  // The view, the projection and what is made from them are rebuilt.
  shifted_.dirty = RenderCamera::kDirtyAll;
  SetRenderTiling(tilesX_, tilesY_);
  framePrepared_ = true;
  viewCamera.CopyFrom(shifted_);
}

// Sums are kept in B, G, R, A order whatever the surface's order, because HighResBmp copies the
// first three bytes of a pixel as they stand. The caller must have checked that both buffers
// exist.
void FrameCaptureController::StoreHighResolution(const uint8_t* bgra, uint32_t pitch, bool swapRedBlue) {
  CaptureLevel l;
  CaptureLevelOf(level_, &l);
  const CaptureFrame f = CaptureFrameOf(frameCounter_, l, tilesX_, tilesY_);
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* row = bgra + uint64_t{pitch} * y;
    uint16_t* sum = sums_ + uint64_t{y} * width_ * 4;
    for (uint32_t x = 0; x < width_; ++x) {
      const uint8_t* p = row + 4 * x;
      sum[4 * x + 0] += swapRedBlue ? p[2] : p[0];
      sum[4 * x + 1] += p[1];
      sum[4 * x + 2] += swapRedBlue ? p[0] : p[2];
      sum[4 * x + 3] += p[3];
    }
  }
  if (!f.lastOfTile) return;
  const uint64_t imageWidth = uint64_t{width_} * tilesX_;
  for (uint32_t y = 0; y < height_; ++y) {
    for (uint32_t x = 0; x < width_; ++x) {
      // Neighbouring pixels of a tile land tilesX_ columns and tilesY_ rows apart, and the other
      // tiles fill the gaps. With 3 x 3 tiles, pixel (2, 1) of tile (1, 2) goes to column 7, row
      // 5.
      uint8_t* to = image_ + ((uint64_t{y} * tilesY_ + f.tileY) * imageWidth + uint64_t{x} * tilesX_ + f.tileX) * 4;
      uint16_t* sum = sums_ + (uint64_t{y} * width_ + x) * 4;
      for (int c = 0; c < 4; ++c) {
        to[c] = static_cast<uint8_t>(sum[c] / l.frames);
        // The same sums serve the next tile, which must start from zero.
        sum[c] = 0;
      }
    }
  }
  // Reached only on a tile's last sub-frame, so the last tile here means the image is complete.
  // EndCapture frees again later, which the nulled pointers allow.
  if (f.tileX + 1 == tilesX_ && f.tileY + 1 == tilesY_) {
    WriteBmp();
    FreeBuffers();
  }
}

void FrameCaptureController::WriteBmp() {
  // These products fit in 32 bits because Start refused larger sides.
  const uint32_t w = width_ * tilesX_, h = height_ * tilesY_;
  const std::vector<uint8_t> bmp = HighDynamicRange::HighResBmp(image_, w, h);
  std::string name = HighDynamicRange::HighResScreenShotName(DateTimeText().Text());
  lastImage_ = CapturePath(outputFolder_, name);
  // The folder is made here too: a capture of many frames is not lost to a
  // folder that does not exist yet.
  oFileSystem::CreateDirectoryTree(outputFolder_);
  WriteCaptureFile(lastImage_, bmp.data(), bmp.size());
}

// Rows are packed without the surface's pitch padding, so the file holds exactly width * height *
// 4 bytes, in B, G, R, A order after the optional swap.
void FrameCaptureController::StoreRaw(const uint8_t* bytes, uint32_t pitch, bool swapRedBlue) {
  oFileSystem::CreateDirectoryTree(outputFolder_);
  std::vector<uint8_t> raw(uint64_t{width_} * height_ * 4);
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* from = bytes + uint64_t{pitch} * y;
    uint8_t* to = raw.data() + uint64_t{y} * width_ * 4;
    std::memcpy(to, from, uint64_t{width_} * 4);
    if (!swapRedBlue) continue;
    for (uint32_t x = 0; x < width_; ++x) std::swap(to[4 * x], to[4 * x + 2]);
  }
  // The counter has not advanced yet, so the first file is number 0000.
  WriteCaptureFile(CapturePath(outputFolder_, HighDynamicRange::CaptureFrameName(frameCounter_)), raw.data(),
                   raw.size());
}

void FrameCaptureController::EndFrame(o3dSurface* image) {
  if (!capturing_ || !framePrepared_) return;
  // The tiling and offsets are reset before the image is examined, so they return to normal even
  // when it is missing or too small.
  SetRenderTiling(1, 1);
  offsetX_ = offsetY_ = 0.0f;
  const bool sized = image != nullptr && image->Width() >= width_ && image->Height() >= height_;
  // An unsuitable image yields null bits, the same result as a failed lock, so one test below
  // covers both and Unlock pairs only with a successful Lock.
  const o3dLockedRect locked = sized ? image->Lock(nullptr, kCaptureReadLock) : o3dLockedRect{0, nullptr};
  if (locked.bits != nullptr) {
    const bool swap = image->Format() == o3dFormat_R8G8B8A8un_In8;
    const uint8_t* bytes = static_cast<const uint8_t*>(locked.bits);
    if (highResolution_) {
      if (sums_ != nullptr && image_ != nullptr) StoreHighResolution(bytes, locked.pitch, swap);
    } else {
      StoreRaw(bytes, locked.pitch, swap);
    }
    image->Unlock();
  }
  ++frameCounter_;
  CaptureLevel l;
  CaptureLevelOf(level_, &l);
  // The total must be read before EndCapture zeroes the level and tile counts. With 3 x 3 tiles at
  // level 3 the capture ends after 81 frames, stored or not.
  if (uint64_t{frameCounter_} >= uint64_t{l.frames} * tilesX_ * tilesY_) {
    // Ending first means the capture is already over when RecordingOff runs.
    EndCapture();
    if (automaticRecording_) {
      automaticRecording_ = false;
      SetRecording(false);
    }
  }
  framePrepared_ = false;
}
