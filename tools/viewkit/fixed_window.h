// FixedWindowHost: the window of a tool that draws on the recording device:
// never shown, its client area always the size it was made with. Install it
// as both the recorder's and the o3d device's window host; `Handle()` is the
// window the device and its swap chain are made for.
#pragma once

#include <cstdint>

#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/o3d/o3d_display_desc.h"

class FixedWindowHost final : public sd3d::WindowHost, public o3dWindowHost {
 public:
  FixedWindowHost(uint32_t width, uint32_t height) : width_(width), height_(height) {}
  bool GetClientSize(void*, uint32_t* width, uint32_t* height) override {
    *width = width_;
    *height = height_;
    return true;
  }
  void ResizeClient(void*, uint32_t, uint32_t) override {}

  // A window handle no real window has.
  static void* Handle() { return reinterpret_cast<void*>(uintptr_t{0x2000}); }

 private:
  uint32_t width_, height_;
};
