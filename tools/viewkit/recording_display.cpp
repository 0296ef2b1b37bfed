/*
 * Builds the off-screen display as a chain, from recorder and window host through adapter, system
 * and device to the effect system, and takes it down in reverse. Each step needs the one before,
 * so a null result skips the rest and Open returns false.
 */
#include "tools/viewkit/recording_display.h"

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3dx/o3dx_effect_system.h"

bool RecordingDisplay::Open(uint32_t width, uint32_t height) {
  // Opening again starts from a clean state.
  Close();
  sd3d::Install(&recorder);
  installed_ = true;
  windows = std::make_unique<FixedWindowHost>(width, height);
  // Both hosts must be set before the device is made, as its window handle belongs to no real
  // window.
  recorder.SetWindowHost(windows.get());
  o3dDevice::SetWindowHost(windows.get());
  recorder.AddAdapter(
      sd3d::MakeAdapter("Stand-in adapter", {sd3d::MakeOutput("\\\\.\\DISPLAY1", 0, {{width, height}})}));
  system = o3dSystem::Create();
  o3dDisplayDesc desc{};
  desc.window = FixedWindowHost::Handle();
  desc.windowed = 1;
  desc.format = o3dFormat_B8G8R8A8un_In8;
  desc.width = width;
  desc.height = height;
  desc.vsync = 1;
  desc.presentInterval = 1;
  if (system != nullptr) device = o3dDevice::Create(system, 0, FixedWindowHost::Handle(), desc);
  if (device != nullptr) effects = o3dxEffectSystem::Create(device, 65536);
  return effects != nullptr;
}

void RecordingDisplay::Close() {
  if (effects != nullptr) effects->Release();
  if (device != nullptr) device->Release();
  if (system != nullptr) system->Release();
  // Nulling the pointers and clearing installed_ makes a second Close, such as the destructor's,
  // do nothing.
  effects = nullptr;
  device = nullptr;
  system = nullptr;
  if (installed_) {
    o3dDevice::SetWindowHost(nullptr);
    sd3d::Install(nullptr);
    installed_ = false;
  }
}
