// A recorder with one adapter and two monitors, installed for one test, and
// a device on it. Tests fail on any debug-layer violation they did not
// announce with ExpectViolation.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_factory.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_swap_chain.h"

namespace sd3d_test {

// Windows of fixed client sizes, resized by ResizeTarget.
class FakeWindows : public sd3d::WindowHost {
 public:
  bool GetClientSize(void* window, uint32_t* width, uint32_t* height) override {
    auto it = sizes.find(window);
    if (it == sizes.end()) return false;
    *width = it->second.first;
    *height = it->second.second;
    return true;
  }
  void ResizeClient(void* window, uint32_t width, uint32_t height) override { sizes[window] = {width, height}; }
  std::map<void*, std::pair<uint32_t, uint32_t>> sizes;
};

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder.AddAdapter(sd3d::MakeAdapter(
        "Stand-in adapter", {sd3d::MakeOutput("\\\\.\\DISPLAY1", 0, {{640, 480}, {1280, 720}, {1920, 1080}}),
                             sd3d::MakeOutput("\\\\.\\DISPLAY2", 1, {{1024, 768}})}));
    windows.sizes[Window()] = {800, 600};
    recorder.SetWindowHost(&windows);
    sd3d::Install(&recorder);
  }
  void TearDown() override {
    for (const sd3d::Violation& v : recorder.UnexpectedViolations()) {
      ADD_FAILURE() << "unexpected " << sd3d::RuleName(v.rule) << ": " << v.text;
    }
    sd3d::Install(nullptr);
  }

  static void* Window() { return reinterpret_cast<void*>(uintptr_t{0x1000}); }

  // A device on adapter 0 and its immediate context.
  void MakeDevice() {
    sd3d::Factory* factory = nullptr;
    ASSERT_EQ(sd3d::CreateFactory(&factory), sd3d::kOk);
    ASSERT_EQ(factory->EnumAdapters(0, &adapter), sd3d::kOk);
    factory->Release();
    uint32_t level = 0;
    ASSERT_EQ(sd3d::CreateDevice(adapter, sd3d::kDriverTypeUnknown, nullptr, 0, nullptr, 0, sd3d::kSdkVersion, &device,
                                 &level, &context),
              sd3d::kOk);
  }
  void ReleaseDevice() {
    sd3d::SafeRelease(context);
    sd3d::SafeRelease(device);
    sd3d::SafeRelease(adapter);
  }

  sd3d::Recorder recorder;
  FakeWindows windows;
  sd3d::Adapter* adapter = nullptr;
  sd3d::Device* device = nullptr;
  sd3d::DeviceContext* context = nullptr;
};

}  // namespace sd3d_test
