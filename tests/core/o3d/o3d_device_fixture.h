// A system and a device on the recording device, made on the test's thread
// (which becomes the device thread), windowed 800 x 600 on a window of that
// client size.
#pragma once

#include "o3d_fixture.h"
#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_swap_chain.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_system.h"

namespace o3d_test {

class DeviceTest : public O3dTest {
 protected:
  void SetUp() override {
    O3dTest::SetUp();
    windows.sizes[Window()] = {800, 600};
    recorder.SetWindowHost(&windows);
    o3dDevice::SetWindowHost(&windows);
  }
  void TearDown() override {
    ReleaseAll();
    o3dDevice::SetWindowHost(nullptr);
    O3dTest::TearDown();
  }

  static void* Window() { return reinterpret_cast<void*>(uintptr_t{0x2000}); }
  static o3dDisplayDesc Windowed(uint32_t w = 800, uint32_t h = 600) {
    o3dDisplayDesc d{};
    d.window = Window();
    d.windowed = 1;
    d.format = o3dFormat_B8G8R8A8un_In8;
    d.width = w;
    d.height = h;
    d.vsync = 1;
    d.presentInterval = 1;
    return d;
  }
  bool MakeDevice(const o3dDisplayDesc& desc = Windowed()) {
    if (recorder.Adapters().empty()) AddStandardAdapter();
    system = o3dSystem::Create();
    device = o3dDevice::Create(system, 0, Window(), desc);
    // The device installs a callback that ignores failures; tests collect them.
    if (device != nullptr) device->SetFailureCallback(CollectReport);
    return device != nullptr;
  }
  void ReleaseAll() {
    if (device != nullptr) device->Release();
    device = nullptr;
    if (system != nullptr) system->Release();
    system = nullptr;
    EXPECT_EQ(recorder.LiveObjects(), 0u) << ::testing::PrintToString(recorder.LiveObjectLabels());
  }
  sd3d::DeviceContext* D3DContext() { return device->GetD3DImmediateContext(); }

  FakeWindows windows;
  o3dSystem* system = nullptr;
  o3dDevice* device = nullptr;
};

}  // namespace o3d_test
