// A swap chain of the recording graphics device: its back buffer is a real
// texture (buffer 0) that GetBuffer hands out with a reference. Present is
// logged with its sync interval; ResizeBuffers refuses (rule
// ResizeWithReference, kErrorInvalidCall) while anyone else holds the back
// buffer or a view of it; releasing the swap chain in full screen breaks rule
// FullscreenReleased. Sizes of 0 take the window's client size from the
// recorder's window host. The swap chain keeps its device alive.
//
// Threads: the device thread (calls are logged under the recorder's lock).
#pragma once

#include <cstdint>

#include "platform/d3d11/sd3d_object.h"
#include "platform/d3d11/sd3d_types.h"

namespace sd3d {

class Device;
class Output;
class Texture2D;

class SwapChain final : public Object {
 public:
  Result Present(uint32_t syncInterval, uint32_t flags);
  Result GetBuffer(uint32_t index, Texture2D** out);
  Result ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, uint32_t format, uint32_t flags);
  Result ResizeTarget(const ModeDesc* mode);
  Result SetFullscreenState(int32_t fullscreen, Output* output);
  Result GetFullscreenState(int32_t* fullscreen, Output** output);

  const SwapChainDesc& Desc() const { return desc_; }
  uint32_t PresentCount() const { return presents_; }
  uint32_t LastSyncInterval() const { return lastSync_; }
  bool IsFullscreen() const { return fullscreen_; }
  // Full-screen output index, -1 when windowed.
  int32_t FullscreenOutput() const { return fullscreenOutput_; }
  Texture2D* BackBuffer() const { return backBuffer_; }

 private:
  friend class Factory;
  SwapChain(Recorder& recorder, Device* device, const SwapChainDesc& desc);
  ~SwapChain() override;
  Result MakeBackBuffer();

  Device* device_;
  SwapChainDesc desc_;
  Texture2D* backBuffer_ = nullptr;
  uint32_t presents_ = 0;
  uint32_t lastSync_ = 0;
  bool fullscreen_ = false;
  int32_t fullscreenOutput_ = -1;
};

}  // namespace sd3d
