// The raw stand-in device the kernel benchmarks run on (standin_device.h
// has the device layer's): one 1920 x 1080 adapter on the benchmark's own
// recorder, which is installed for it (the caller installs null again once
// the device is released).
#pragma once

#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_factory.h"
#include "platform/d3d11/sd3d_recorder.h"

// The device (null when it could not be made) and, when asked for, its
// immediate context.
inline sd3d::Device* CreateRecordingDevice(sd3d::Recorder& recorder, sd3d::DeviceContext** context = nullptr) {
  using namespace sd3d;
  recorder.AddAdapter(MakeAdapter("Stand-in adapter", {MakeOutput("\\\\.\\DISPLAY1", 0, {{1920, 1080}})}));
  Install(&recorder);
  Factory* factory = nullptr;
  CreateFactory(&factory);
  Adapter* adapter = nullptr;
  factory->EnumAdapters(0, &adapter);
  factory->Release();
  uint32_t level = 0;
  Device* device = nullptr;
  CreateDevice(adapter, kDriverTypeUnknown, nullptr, 0, nullptr, 0, kSdkVersion, &device, &level, context);
  adapter->Release();
  return device;
}
