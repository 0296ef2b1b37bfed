#include <cstring>
#include <thread>

#include "o3d_device_fixture.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_view.h"
#include "src/core/o3d/o3d_async_swap.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_swap_chain.h"
#include "src/core/platform/thread_context.h"

namespace o3d_test {
namespace {

TEST_F(DeviceTest, DeviceIsMadeOnTheWindowAndShutsDownClean) {
  ASSERT_TRUE(MakeDevice());
  EXPECT_EQ(o3dDevice::Current(), device);
  EXPECT_EQ(device->GetD3DDevice()->MaximumFrameLatency(), 1u);
  EXPECT_EQ(device->GetSwapChain()->Desc().bufferCount, 2u);
  EXPECT_EQ(device->GetSwapChain()->Desc().bufferDesc.format, sd3d::kFormatB8G8R8A8Unorm);
  EXPECT_EQ(device->GetSwapChain()->Desc().flags, sd3d::kSwapChainFlagAllowModeSwitch);
  EXPECT_EQ(device->Caps().queryKinds, 3u);  // event and occlusion probed
  EXPECT_EQ(device->Caps().featureLevel, sd3d::kFeatureLevel11_0);
  o3dSurface* back = device->GetBackBufferSurface();
  ASSERT_TRUE(back->HasResource());
  EXPECT_EQ(back->Width(), 800u);
  EXPECT_EQ(device->GetImmediateContext()->GetRenderTarget(0), back);
  EXPECT_EQ(o3dDeviceContext::Current(), device->GetImmediateContext());
  // The clear quad holds the black word and the four corners.
  const uint8_t* quad = device->GetClearQuadBuffer()->Bytes();
  uint32_t word;
  std::memcpy(&word, quad, 4);
  EXPECT_EQ(word, 0xFF000000u);
  float corner[2];
  std::memcpy(corner, quad + 28, 8);
  EXPECT_EQ(corner[0], 1.0f);
  EXPECT_EQ(corner[1], 1.0f);
  // The blend state used without a pixel shader writes no colour to targets 0-3.
  const sd3d::BlendDesc& noPixel = device->GetNoPixelShaderBlendState()->GetD3D()->Desc();
  EXPECT_EQ(noPixel.renderTarget[0].renderTargetWriteMask, 0);
  EXPECT_EQ(noPixel.renderTarget[4].renderTargetWriteMask, 15);
  EXPECT_EQ(device->GetClearShader(0)->Code().kernel, "clear");
  EXPECT_EQ(device->GetCopyShader(1)->Code().kernel, "copy");
  ReleaseAll();
  EXPECT_EQ(o3dDevice::Current(), nullptr);
  EXPECT_EQ(o3dDeviceContext::Current(), nullptr);
}

TEST_F(DeviceTest, CreationFailuresLeaveNothingBehind) {
  struct Case {
    const char* what;
    sd3d::Call call;
    const char* error;
  };
  const Case cases[] = {
      {"no device", sd3d::Call::CreateDevice, "Failed to create Direct3D device for default adapter\n"},
      {"no swap chain", sd3d::Call::CreateSwapChain, "Failed to create swap chain\n"},
  };
  AddStandardAdapter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system = o3dSystem::Create();
    recorder.FailNext(c.call, 1, sd3d::kFail);
    EXPECT_EQ(o3dDevice::Create(system, 0, Window(), Windowed()), nullptr);
    EXPECT_EQ(system->GetLastError(), c.error);
    ReleaseAll();
  }
  system = o3dSystem::Create();
  EXPECT_EQ(o3dDevice::Create(system, 5, Window(), Windowed()), nullptr);  // no such adapter
  o3dDisplayDesc badMode = Windowed();
  badMode.windowed = 0;
  badMode.modeIndex = 99;
  EXPECT_EQ(o3dDevice::Create(system, 0, Window(), badMode), nullptr);
}

TEST_F(DeviceTest, MultisampleLevelsMapToSampleCounts) {
  sd3d::AdapterSetup a = sd3d::MakeAdapter("Two samples at most", {sd3d::MakeOutput("D", 0, {{800, 600}})});
  a.maxSampleCount = 4;
  recorder.AddAdapter(a);
  const uint32_t expected[] = {1, 2, 2, 4, 4, 4, 1, 1, 1};  // 8 is not supported here: 1
  for (uint32_t level = 0; level < 9; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(o3dSampleCount(level), level == 0 ? 1u : level <= 2 ? 2u : level <= 5 ? 4u : 8u);
    o3dDisplayDesc d = Windowed();
    d.multisample = level;
    ASSERT_TRUE(MakeDevice(d));
    EXPECT_EQ(device->GetSwapChain()->Desc().sampleDesc.count, expected[level]);
    EXPECT_EQ(device->GetSwapChain()->Desc().sampleDesc.quality, 0u);
    ReleaseAll();
  }
}

TEST_F(DeviceTest, PresentUsesTheSyncIntervalAndFollowsTheWindow) {
  struct Case {
    uint8_t vsync, interval;
    uint32_t sync;
  };
  const Case cases[] = {{1, 0, 1}, {1, 3, 3}, {0, 4, 0}};
  for (const Case& c : cases) {
    o3dDisplayDesc d = Windowed();
    d.vsync = c.vsync;
    d.presentInterval = c.interval;
    ASSERT_TRUE(MakeDevice(d));
    device->PresentFrame();
    EXPECT_EQ(device->GetSwapChain()->LastSyncInterval(), c.sync);
    ReleaseAll();
  }
  ASSERT_TRUE(MakeDevice());
  for (int frame = 0; frame < 10; ++frame) {
    device->BeginFrame();
    device->EndFrame();
    device->PresentFrame();
  }
  EXPECT_EQ(device->GetSwapChain()->PresentCount(), 10u);
  // The window grows: the next present resizes the back buffer.
  windows.sizes[Window()] = {1024, 768};
  EXPECT_TRUE(device->BackBufferNeedsResize());
  device->PresentFrame();
  EXPECT_EQ(device->GetBackBufferSurface()->Width(), 1024u);
  EXPECT_EQ(device->GetSwapChain()->BackBuffer()->Desc().height, 768u);
  EXPECT_EQ(device->GetRequestedDesc().width, 1024u);
  EXPECT_EQ(device->GetImmediateContext()->GetRenderTarget(0), device->GetBackBufferSurface());
  // Minimised: never resizes.
  windows.sizes[Window()] = {0, 0};
  EXPECT_FALSE(device->BackBufferNeedsResize());
  device->PresentFrame();
  EXPECT_EQ(device->GetBackBufferSurface()->Width(), 1024u);
  ReleaseAll();
  // A fixed size ignores the window.
  o3dDisplayDesc fixed = Windowed(640, 480);
  fixed.fixedSize = 1;
  windows.sizes[Window()] = {1920, 1080};
  ASSERT_TRUE(MakeDevice(fixed));
  EXPECT_FALSE(device->BackBufferNeedsResize());
}

TEST_F(DeviceTest, AFailedResizeIsRetriedAtTheNextPresent) {
  ASSERT_TRUE(MakeDevice());
  windows.sizes[Window()] = {1000, 700};
  recorder.FailNext(sd3d::Call::ResizeBuffers, 1, sd3d::kErrorDeviceRemoved);
  const uint32_t presents = device->GetSwapChain()->PresentCount();
  device->PresentFrame();
  EXPECT_FALSE(device->GetBackBufferSurface()->HasResource());
  ASSERT_FALSE(Reports().empty());
  device->PresentFrame();  // no Present without a back buffer; the resize again
  EXPECT_EQ(device->GetSwapChain()->PresentCount(), presents + 1);
  EXPECT_TRUE(device->GetBackBufferSurface()->HasResource());
  EXPECT_EQ(device->GetBackBufferSurface()->Width(), 1000u);
}

TEST_F(DeviceTest, DisplayChangesSwitchFullScreenAndBack) {
  ASSERT_TRUE(MakeDevice());
  // Windowed to windowed: no mode call, presenter and size still checked.
  uint64_t mark = recorder.Mark();
  o3dDisplayDesc windowed = Windowed(1280, 720);
  EXPECT_TRUE(device->ApplyDisplayDesc(&windowed));
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::ResizeTarget, sd3d::Call::SetFullscreenState}).empty());
  // Windowed to full screen on output 0, mode 2 (1920 x 1080).
  o3dDisplayDesc full = windowed;
  full.windowed = 0;
  full.outputIndex = 0;
  full.modeIndex = 2;
  mark = recorder.Mark();
  EXPECT_TRUE(device->ApplyDisplayDesc(&full));
  const auto calls = recorder.Texts(mark, {sd3d::Call::ResizeTarget, sd3d::Call::SetFullscreenState});
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_NE(calls[0].find("FALSE"), std::string::npos);
  EXPECT_NE(calls[2].find("TRUE"), std::string::npos);
  EXPECT_TRUE(device->GetSwapChain()->IsFullscreen());
  EXPECT_EQ(device->GetCurrentDesc().windowed, 0);
  EXPECT_EQ(device->GetBackBufferSurface()->Width(), 1920u);  // the window followed the mode
  // A mode change in progress fails the change, leaving the current description.
  o3dDisplayDesc other = full;
  other.modeIndex = 1;
  recorder.FailNext(sd3d::Call::ResizeTarget, 1, sd3d::kStatusModeChangeInProgress);
  EXPECT_FALSE(device->ApplyDisplayDesc(&other));
  EXPECT_EQ(device->GetCurrentDesc().modeIndex, 2u);
  EXPECT_EQ(device->GetRequestedDesc().modeIndex, 1u);
  EXPECT_TRUE(device->ApplyDisplayDesc(nullptr));  // the requested one again
  EXPECT_EQ(device->GetCurrentDesc().modeIndex, 1u);
  // Out-of-range modes are refused.
  o3dDisplayDesc bad = full;
  bad.modeIndex = 40;
  EXPECT_FALSE(device->ApplyDisplayDesc(&bad));
  // Shutting down in full screen leaves full screen first (no violation).
}

// Counts the sizes the out-of-memory callback is asked about.
std::vector<uint32_t> gAsked;
bool RetryTwice(uint32_t bytes) {
  gAsked.push_back(bytes);
  return gAsked.size() <= 2;
}

TEST_F(DeviceTest, OutOfMemoryRetriesAskTheCallbackAndFlushOnlyOnTheDeviceThread) {
  ASSERT_TRUE(MakeDevice());
  gAsked.clear();
  device->SetOutOfMemoryCallback(RetryTwice);
  o3dVertexBuffer* buffer = device->CreateVertexBuffer(nullptr, 1000, 0);
  // First try, the retry after the flush, then two retries the callback grants.
  recorder.FailNext(sd3d::Call::CreateBuffer, 4, sd3d::kOutOfMemory);
  const uint64_t flushes = recorder.Count(sd3d::Call::Flush);
  EXPECT_FALSE(buffer->EnsureResource());
  EXPECT_EQ(gAsked, (std::vector<uint32_t>{1000, 1000, 1000}));
  EXPECT_EQ(recorder.Count(sd3d::Call::Flush) - flushes, 3u);
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().back().result, sd3d::kOutOfMemory);
  // Elsewhere no flush: the immediate context is the device thread's.
  gAsked.clear();
  recorder.FailNext(sd3d::Call::CreateBuffer, 2, sd3d::kOutOfMemory);
  const uint64_t before = recorder.Count(sd3d::Call::Flush);
  std::thread([&] {
    sd3d::Buffer* raw = nullptr;
    EXPECT_TRUE(device->CreateBufferResource(64, sd3d::kUsageDefault, sd3d::kBindVertexBuffer, 0, 0, 0, 64, &raw));
    raw->Release();
  }).join();
  EXPECT_EQ(recorder.Count(sd3d::Call::Flush), before);
  EXPECT_TRUE(buffer->EnsureResource());
  EXPECT_EQ(device->GetMemory(kO3dMemoryVertexBuffers), 1000u);
  buffer->Release();
  EXPECT_EQ(device->GetMemory(kO3dMemoryVertexBuffers), 0u);
}

class Visitor : public o3dMemoryVisitor {
 public:
  void Category(uint32_t category, uint32_t bytes) override { calls.push_back({category, bytes}); }
  void Tagged(uint32_t category, const char* tag, uint32_t bytes) override {
    tags.push_back({category, bytes});
    EXPECT_STREQ(tag, "");
  }
  std::vector<std::pair<uint32_t, uint32_t>> calls, tags;
};

TEST_F(DeviceTest, MemoryIsCountedByCategoryWithItsPeak) {
  ASSERT_TRUE(MakeDevice());
  o3dSurface* target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 0, 64, 32, kO3dUsageRenderTarget);
  ASSERT_TRUE(target->EnsureResource());
  o3dIndexBuffer* indices = device->CreateIndexBuffer(o3dFormat_R16u_In16, 300, 0);
  ASSERT_TRUE(indices->EnsureResource());
  EXPECT_EQ(device->GetMemory(kO3dMemoryTargets), 64u * 32u * 4u);
  EXPECT_EQ(device->GetMemory(kO3dMemoryIndexBuffers), 600u);
  EXPECT_EQ(indices->GetGpuSize(), 640u);
  EXPECT_EQ(device->GetTotalMemory(), 8192u + 600u);
  target->Release();
  EXPECT_EQ(device->GetTotalMemory(), 600u);
  EXPECT_EQ(device->GetPeakMemory(), 8792u);
  EXPECT_EQ(device->ResetPeakMemory(), 600u);
  Visitor v;
  device->ReportMemory(&v);
  ASSERT_EQ(v.calls.size(), 7u);
  EXPECT_EQ(v.calls[4], std::make_pair(4u, 600u));
  EXPECT_EQ(v.tags[4], std::make_pair(4u, 600u));
  indices->Release();
}

TEST_F(DeviceTest, DeferredContextsBySlot) {
  ASSERT_TRUE(MakeDevice());
  EXPECT_EQ(device->GetDeferredContext(3, false), nullptr);
  o3dDeviceContext* deferred = device->GetDeferredContext(3, true);
  ASSERT_NE(deferred, nullptr);
  EXPECT_FALSE(deferred->IsImmediate());
  EXPECT_EQ(device->GetDeferredContext(3, true), deferred);
  EXPECT_EQ(deferred->QuadCapacity(), 16384u);
  EXPECT_EQ(device->GetDeferredContext(32, true), nullptr);  // refused
  o3dDeviceContext::SetThreadOverride(deferred);
  EXPECT_EQ(o3dDeviceContext::Current(), deferred);
  o3dDeviceContext::SetThreadOverride(nullptr);
  EXPECT_EQ(o3dDeviceContext::Current(), device->GetImmediateContext());
}

TEST_F(DeviceTest, FailuresReachTheCallbackWithTheRemovedReason) {
  ASSERT_TRUE(MakeDevice());
  device->SetFailureCallback(CollectReport);
  recorder.RemoveDevice(sd3d::kErrorDeviceHung);
  o3dVertexBuffer* buffer = device->CreateVertexBuffer(nullptr, 16, 0);
  EXPECT_FALSE(buffer->EnsureResource());
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().back().result, sd3d::kErrorDeviceRemoved);
  EXPECT_EQ(Reports().back().reason, static_cast<uint32_t>(sd3d::kErrorDeviceHung));
  buffer->Release();
  recorder.RemoveDevice(0);
}

TEST_F(DeviceTest, ARecyclableTargetReusesItsResource) {
  ASSERT_TRUE(MakeDevice());
  o3dSurface* a =
      device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 0, 128, 128, kO3dUsageRenderTarget | kO3dUsageRecyclable);
  ASSERT_TRUE(a->EnsureResource());
  const uint32_t memory = device->GetTotalMemory();
  a->ReleaseResource();
  EXPECT_EQ(device->RecycledTargetCount(), 1u);
  EXPECT_EQ(device->GetTotalMemory(), memory - 65536u);
  o3dSurface* b =
      device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 0, 128, 128, kO3dUsageRenderTarget | kO3dUsageRecyclable);
  const uint64_t creations = recorder.Count(sd3d::Call::CreateTexture2D);
  ASSERT_TRUE(b->EnsureResource());
  EXPECT_EQ(recorder.Count(sd3d::Call::CreateTexture2D), creations);
  EXPECT_EQ(device->GetTotalMemory(), memory);
  EXPECT_EQ(device->RecycledTargetCount(), 0u);
  // A staging image can be read and written by the CPU.
  o3dSurface* staging = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 0, 4, 4, kO3dUsageStaging);
  ASSERT_TRUE(staging->EnsureResource());
  EXPECT_EQ(staging->Gpu()->resource->Usage(), sd3d::kUsageStaging);
  EXPECT_EQ(staging->Gpu()->resource->CpuAccess(), sd3d::kCpuAccessRead | sd3d::kCpuAccessWrite);
  staging->Release();
  a->Release();
  // Destroying a recyclable target with its record recycles it and trims the
  // list of the entry of its description: the record is released.
  b->Release();
  EXPECT_EQ(device->RecycledTargetCount(), 0u);
}

}  // namespace
}  // namespace o3d_test

namespace o3d_test {
namespace {

TEST_F(DeviceTest, SecondWindowSwapChainsComputeHolderAndCounting) {
  ASSERT_TRUE(MakeDevice());
  void* second = reinterpret_cast<void*>(uintptr_t{0x2100});
  windows.sizes[second] = {320, 200};
  o3dDisplayDesc d = Windowed(320, 200);
  d.window = second;
  d.vsync = 1;
  o3dSwapChain* chain = device->CreateSwapChain(d);
  ASSERT_NE(chain, nullptr);
  ASSERT_TRUE(chain->Surface()->HasResource());
  EXPECT_EQ(chain->Surface()->Width(), 320u);
  EXPECT_EQ(chain->Present(), sd3d::kOk);
  EXPECT_EQ(chain->GetD3D()->LastSyncInterval(), 1u);
  chain->Release();
  // An 11.0 device computes: the holder keeps the immediate context.
  o3dComputeContextHolder* holder = device->GetComputeContextHolder();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->Context(), device->GetD3DImmediateContext());
  holder->Release();
  device->BeginCount();
  EXPECT_EQ(device->EndCount(), 0u);
  // A surface's shader view covers its level.
  o3dSurface* target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 0, 8, 8, kO3dUsageRenderTarget);
  EXPECT_EQ(target->CreateShaderView(), nullptr);  // no resource yet
  ASSERT_TRUE(target->EnsureResource());
  sd3d::ShaderResourceView* view = target->CreateShaderView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Desc().format, sd3d::kFormatR8G8B8A8Unorm);
  view->Release();
  target->Release();
}

TEST_F(DeviceTest, TenLevelDevicesWithoutComputeHaveNoHolder) {
  sd3d::AdapterSetup a = sd3d::MakeAdapter("10.0", {sd3d::MakeOutput("D", 0, {{800, 600}})});
  a.featureLevel = sd3d::kFeatureLevel10_0;
  recorder.AddAdapter(a);
  ASSERT_TRUE(MakeDevice());
  EXPECT_EQ(device->GetComputeContextHolder(), nullptr);
}

}  // namespace
}  // namespace o3d_test

namespace o3d_test {
namespace {

TEST_F(DeviceTest, TheAsyncSwapJobPresentsThroughThePresenter) {
  ASSERT_TRUE(MakeDevice());
  // One descriptor per job name: the job type table's entry is the one the
  // device binds.
  EXPECT_EQ(FindStaticJobType("o3dAsyncSwap"), &gO3dAsyncSwapJob);
  EXPECT_TRUE(gO3dAsyncSwapJob.IsBound());
  o3dPresentRecord record{device->GetD3DDevice(), device->GetD3DImmediateContext(), device->GetSwapChain(), nullptr};
  const uint32_t before = device->GetSwapChain()->PresentCount();
  gO3dAsyncSwapJob.Run(&record);
  EXPECT_EQ(device->GetSwapChain()->PresentCount(), before + 1);
  gO3dAsyncSwapJob.Run(nullptr);  // nothing to present
  EXPECT_EQ(device->GetSwapChain()->PresentCount(), before + 1);
}

}  // namespace
}  // namespace o3d_test
