// Shared by the benchmarks of the device layer and the renderer: the
// recording device with its log in counters mode (so that a long run keeps
// no calls), one adapter with one 640x480 output behind a window host, and
// the device layer's system and device made on it. Made and dropped on the
// benchmark's one thread; one at a time (it installs the recorder and the
// window host for the whole process).
#pragma once

#include <cstdint>

#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_system.h"

namespace standin_device {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

// The window of every size question: always 640x480.
class Windows : public sd3d::WindowHost, public o3dWindowHost {
 public:
  bool GetClientSize(void*, uint32_t* w, uint32_t* h) override {
    *w = kWidth;
    *h = kHeight;
    return true;
  }
  void ResizeClient(void*, uint32_t, uint32_t) override {}
};

struct StandInDevice {
  StandInDevice() {
    recorder.AddAdapter(sd3d::MakeAdapter("Bench", {sd3d::MakeOutput("D", 0, {{kWidth, kHeight}})}));
    recorder.SetWindowHost(&windows);
    recorder.SetCountersOnly(true);
    sd3d::Install(&recorder);
    o3dDevice::SetWindowHost(&windows);
    system = o3dSystem::Create();
    o3dDisplayDesc desc{};
    desc.window = &windows;
    desc.windowed = 1;
    desc.format = o3dFormat_B8G8R8A8un_In8;
    desc.width = kWidth;
    desc.height = kHeight;
    if (system != nullptr) device = o3dDevice::Create(system, 0, desc.window, desc);
  }
  ~StandInDevice() {
    if (device != nullptr) device->Release();
    if (system != nullptr) system->Release();
    o3dDevice::SetWindowHost(nullptr);
    sd3d::Install(nullptr);
  }
  StandInDevice(const StandInDevice&) = delete;
  StandInDevice& operator=(const StandInDevice&) = delete;

  Windows windows;
  sd3d::Recorder recorder;
  o3dSystem* system = nullptr;
  o3dDevice* device = nullptr;
};

}  // namespace standin_device
