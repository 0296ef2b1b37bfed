// RecordingDisplay: the recording device of a tool that draws off screen:
// the recorder installed with one stand-in adapter whose display has the
// tool's size, the fixed window (as the recorder's and the o3d device's
// window host), the o3d system, a windowed B8G8R8A8 device with vertical
// sync and an effect system. Close releases them in reverse order and
// uninstalls the recorder; an owner whose teardown must let the device go
// at a given point calls it there (the destructor calls it too).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3d11/sd3d_recorder.h"
#include "tools/viewkit/fixed_window.h"

class o3dDevice;
class o3dSystem;
class o3dxEffectSystem;

class RecordingDisplay {
 public:
  RecordingDisplay() = default;
  RecordingDisplay(const RecordingDisplay&) = delete;
  RecordingDisplay& operator=(const RecordingDisplay&) = delete;
  ~RecordingDisplay() { Close(); }

  // False when the device or its effect system could not be made.
  bool Open(uint32_t width, uint32_t height);
  void Close();

  sd3d::Recorder recorder;
  std::unique_ptr<FixedWindowHost> windows;
  o3dSystem* system = nullptr;
  o3dDevice* device = nullptr;
  o3dxEffectSystem* effects = nullptr;

 private:
  bool installed_ = false;
};
