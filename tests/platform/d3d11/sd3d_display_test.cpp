// Adapters, outputs, modes, device creation, swap chains and the log.
#include <thread>

#include "standin_fixture.h"

namespace sd3d_test {
namespace {

using namespace sd3d;

TEST_F(StandInTest, AdaptersAndOutputsAreListedUntilNotFound) {
  Factory* factory = nullptr;
  ASSERT_EQ(CreateFactory(&factory), kOk);
  Adapter* a = nullptr;
  ASSERT_EQ(factory->EnumAdapters(0, &a), kOk);
  Adapter* none = nullptr;
  // The fixture's machine has one adapter, so index 1 is already past the end; the out pointer
  // stays null.
  EXPECT_EQ(factory->EnumAdapters(1, &none), kErrorNotFound);
  EXPECT_EQ(none, nullptr);
  AdapterDesc desc;
  ASSERT_EQ(a->GetDesc(&desc), kOk);
  EXPECT_EQ(desc.description[0], u'S');
  EXPECT_EQ(desc.dedicatedVideoMemory, uint64_t{1} << 30);
  Output* outputs[2] = {};
  ASSERT_EQ(a->EnumOutputs(0, &outputs[0]), kOk);
  ASSERT_EQ(a->EnumOutputs(1, &outputs[1]), kOk);
  Output* third = nullptr;
  EXPECT_EQ(a->EnumOutputs(2, &third), kErrorNotFound);
  OutputDesc od;
  ASSERT_EQ(outputs[1]->GetDesc(&od), kOk);
  EXPECT_EQ(od.monitor, 1);  // the monitor index
  // The name has the form \\.\DISPLAY2: four characters of prefix and seven of DISPLAY put the
  // digit at index 11. It counts from 1, while the monitor index counts from 0.
  EXPECT_EQ(od.deviceName[11], u'2');
  for (Output* o : outputs) o->Release();
  a->Release();
  factory->Release();
  EXPECT_EQ(recorder.LiveObjects(), 0u);
}

TEST_F(StandInTest, ModeListsFollowTheMoreDataProtocol) {
  Factory* factory = nullptr;
  Adapter* a = nullptr;
  Output* output = nullptr;
  ASSERT_EQ(CreateFactory(&factory), kOk);
  ASSERT_EQ(factory->EnumAdapters(0, &a), kOk);
  ASSERT_EQ(a->EnumOutputs(0, &output), kOk);
  uint32_t count = 0;
  // A null array asks for the number of modes alone, which sizes the array for the second call.
  ASSERT_EQ(output->GetDisplayModeList(kFormatB8G8R8A8Unorm, kEnumModesInterlaced, &count, nullptr), kOk);
  EXPECT_EQ(count, 3u);
  ModeDesc modes[3] = {};
  uint32_t small = 2;
  // With room for two of the three modes the call still fills both entries, reports kErrorMoreData
  // and leaves the count at 2.
  EXPECT_EQ(output->GetDisplayModeList(kFormatB8G8R8A8Unorm, kEnumModesInterlaced, &small, modes), kErrorMoreData);
  EXPECT_EQ(small, 2u);
  EXPECT_EQ(modes[1].width, 1280u);
  ASSERT_EQ(output->GetDisplayModeList(kFormatB8G8R8A8Unorm, kEnumModesInterlaced, &count, modes), kOk);
  EXPECT_EQ(modes[2].width, 1920u);
  EXPECT_EQ(modes[2].refreshRate.numerator, 60u);
  EXPECT_EQ(modes[2].refreshRate.denominator, 1u);
  uint32_t other = 0;
  // A format without modes is a success with a count of zero, not an error.
  ASSERT_EQ(output->GetDisplayModeList(kFormatR8G8B8A8Unorm, 0, &other, nullptr), kOk);
  EXPECT_EQ(other, 0u);
  // A scripted answer replaces the next call only.
  recorder.FailNext(Call::GetDisplayModeList, 1, kErrorMoreData);
  EXPECT_EQ(output->GetDisplayModeList(kFormatB8G8R8A8Unorm, 0, &count, modes), kErrorMoreData);
  EXPECT_EQ(output->GetDisplayModeList(kFormatB8G8R8A8Unorm, 0, &count, modes), kOk);
  output->Release();
  a->Release();
  factory->Release();
}

TEST(StandInMachine, MonitorsBecomeOutputsWithTheirModes) {
  // Monitors are given as width and height pairs; the 60 Hz rate and the BGRA format checked below
  // are filled in by the helper. Modes keep the order of their first appearance.
  const AdapterSetup a = MakeAdapterForMonitors({{{1920, 1080}, {1280, 720}, {1920, 1080}}, {{800, 600}}});
  ASSERT_EQ(a.outputs.size(), 2u);
  EXPECT_EQ(a.outputs[1].deviceName, "\\\\.\\DISPLAY2");
  EXPECT_EQ(a.outputs[1].monitor, 1);
  ASSERT_EQ(a.outputs[0].modes.size(), 2u);  // the duplicate dropped
  EXPECT_EQ(a.outputs[0].modes[1].width, 1280u);
  EXPECT_EQ(a.outputs[0].modes[1].refreshRate.numerator, 60u);
  EXPECT_EQ(a.outputs[0].modes[1].format, kFormatB8G8R8A8Unorm);
}

TEST_F(StandInTest, DeviceCreationAnswersLevelsAndProbes) {
  AdapterSetup probeFails = MakeAdapter("Probe fails", {});
  probeFails.featureLevel = kFeatureLevel10_1;
  probeFails.failingProbe = true;
  // Added before the factory is made, so it is listed as adapter 1 behind the fixture's own.
  recorder.AddAdapter(probeFails);
  Factory* factory = nullptr;
  ASSERT_EQ(CreateFactory(&factory), kOk);
  Adapter* adapters[2] = {};
  ASSERT_EQ(factory->EnumAdapters(0, &adapters[0]), kOk);
  ASSERT_EQ(factory->EnumAdapters(1, &adapters[1]), kOk);
  struct Case {
    int adapter;
    std::vector<uint32_t> levels;
    Result result;
    uint32_t level;
  };
  // An empty list is passed as null and yields the adapter's own level. Otherwise the first level
  // in the list that the adapter supports wins: with {0xC000, 10.1} the first entry is passed over
  // and 10.1 is answered.
  const Case cases[] = {
      {0, {}, kOk, kFeatureLevel11_0},
      {0, {kFeatureLevel10_0}, kOk, kFeatureLevel10_0},
      {0, {0xC000, kFeatureLevel10_1}, kOk, kFeatureLevel10_1},
      {1, {}, kOk, kFeatureLevel10_1},     // the level alone is answered
      {1, {kFeatureLevel10_1}, kFail, 0},  // the probe fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    uint32_t level = 0;
    Device* made = nullptr;
    DeviceContext* immediate = nullptr;
    const Result r =
        CreateDevice(adapters[c.adapter], kDriverTypeUnknown, nullptr, 0, c.levels.empty() ? nullptr : c.levels.data(),
                     static_cast<uint32_t>(c.levels.size()), kSdkVersion, &made, &level, &immediate);
    EXPECT_EQ(r, c.result);
    // On failure the level reads 0 and no device is handed out.
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(made != nullptr, c.result == kOk);
    if (made != nullptr) {
      EXPECT_EQ(made->GetFeatureLevel(), c.level);
      immediate->Release();
      made->Release();
    }
  }
  // The level-only form makes no device.
  uint32_t level = 0;
  const uint32_t before = recorder.LiveObjects();
  // Null device and context pointers turn the call into a query for the level, so the live count
  // must not move.
  EXPECT_EQ(
      CreateDevice(adapters[0], kDriverTypeUnknown, nullptr, 0, nullptr, 0, kSdkVersion, nullptr, &level, nullptr),
      kOk);
  EXPECT_EQ(recorder.LiveObjects(), before);
  for (Adapter* a : adapters) a->Release();
  factory->Release();
  EXPECT_EQ(recorder.LiveObjects(), 0u);
}

TEST_F(StandInTest, SwapChainFollowsTheWindowAndRefusesResizeWhileHeld) {
  MakeDevice();
  Factory* factory = nullptr;
  ASSERT_EQ(CreateFactory(&factory), kOk);
  SwapChainDesc desc{};
  desc.bufferDesc.format = kFormatB8G8R8A8Unorm;
  desc.sampleDesc = {1, 0};
  desc.bufferUsage = kUsageRenderTargetOutput;
  desc.bufferCount = 2;
  desc.outputWindow = Window();
  desc.windowed = 1;
  SwapChain* chain = nullptr;
  ASSERT_EQ(factory->CreateSwapChain(device, &desc, &chain), kOk);
  EXPECT_EQ(chain->BackBuffer()->Desc().width, 800u);  // size 0 takes the client size
  Texture2D* buffer = nullptr;
  ASSERT_EQ(chain->GetBuffer(0, &buffer), kOk);
  RenderTargetView* view = nullptr;
  ASSERT_EQ(device->CreateRenderTargetView(buffer, nullptr, &view), kOk);
  // From here the view keeps the buffer alive, and after the view's release below the context's
  // binding keeps the view. That chain of references is what blocks the resize.
  buffer->Release();
  context->OMSetRenderTargets(1, &view, nullptr);
  view->Release();
  // The bound view still holds the buffer.
  recorder.ExpectViolation(Rule::ResizeWithReference);
  EXPECT_EQ(chain->ResizeBuffers(2, 1024, 768, kFormatB8G8R8A8Unorm, kSwapChainFlagAllowModeSwitch), kErrorInvalidCall);
  // Unbinding drops the last reference to the view and with it the hold on the back buffer, so the
  // same resize now succeeds.
  context->ClearState();
  ASSERT_EQ(chain->ResizeBuffers(2, 1024, 768, kFormatB8G8R8A8Unorm, kSwapChainFlagAllowModeSwitch), kOk);
  EXPECT_EQ(chain->BackBuffer()->Desc().height, 768u);
  // Full screen on output 0, a mode change, presents with their intervals.
  Output* output = nullptr;
  ASSERT_EQ(adapter->EnumOutputs(0, &output), kOk);
  ASSERT_EQ(chain->SetFullscreenState(1, output), kOk);
  int32_t fullscreen = 0;
  ASSERT_EQ(chain->GetFullscreenState(&fullscreen, nullptr), kOk);
  EXPECT_EQ(fullscreen, 1);
  const ModeDesc mode{1280, 720, {60, 1}, kFormatB8G8R8A8Unorm, 0, 0};
  ASSERT_EQ(chain->ResizeTarget(&mode), kOk);
  EXPECT_EQ(windows.sizes[Window()], std::make_pair(1280u, 720u));
  EXPECT_EQ(chain->Present(2, 0), kOk);
  EXPECT_EQ(chain->LastSyncInterval(), 2u);
  // A refused interval presents nothing: the count stays at 1 from the call with interval 2.
  EXPECT_EQ(chain->Present(5, 0), kInvalidArg);
  EXPECT_EQ(chain->PresentCount(), 1u);
  // The chain is released while still full screen, which breaks a rule on purpose.
  recorder.ExpectViolation(Rule::FullscreenReleased);
  output->Release();
  chain->Release();
  factory->Release();
  ReleaseDevice();
  EXPECT_EQ(recorder.LiveObjects(), 0u);
  // Announced violations are still recorded, in order: the refused resize first, the full-screen
  // release second.
  ASSERT_EQ(recorder.Violations().size(), 2u);
  EXPECT_EQ(recorder.Violations()[1].rule, Rule::FullscreenReleased);
}

TEST_F(StandInTest, LiveObjectsAtTheDevicesLastReleaseAreReported) {
  MakeDevice();
  BufferDesc desc{64, kUsageDefault, kBindVertexBuffer, 0, 0, 0};
  Buffer* buffer = nullptr;
  ASSERT_EQ(device->CreateBuffer(&desc, nullptr, &buffer), kOk);
  recorder.ExpectViolation(Rule::LiveObjectsAtRelease);
  ReleaseDevice();
  ASSERT_EQ(recorder.Violations().size(), 1u);
  // `buffer` can still be used after ReleaseDevice because the test holds its own reference. The
  // report names the leaked object by its label.
  EXPECT_NE(recorder.Violations()[0].text.find(buffer->Label()), std::string::npos);
  // The device stays until its last object goes.
  EXPECT_EQ(recorder.LiveObjects(), 3u);  // buffer, device and the adapter it holds
  // Releasing the buffer ends the chain: the device it kept alive goes too, and with it the
  // adapter.
  buffer->Release();
  EXPECT_EQ(recorder.LiveObjects(), 0u);
}

TEST_F(StandInTest, ContextEnteredByASecondThreadIsReported) {
  MakeDevice();
  {
    // Marks the context as in use by this thread until the end of the block.
    DeviceContext::Use held(*context);
    context->IASetPrimitiveTopology(kTopologyTriangleList);  // nested use on the same thread is fine
    EXPECT_TRUE(recorder.Violations().empty());
    recorder.ExpectViolation(Rule::ContextEnteredTwice);
    std::thread other([&] { context->IASetPrimitiveTopology(kTopologyLineList); });
    // Joining inside the block makes the other thread's call overlap the held use for certain, so
    // the violation does not depend on timing.
    other.join();
  }
  EXPECT_EQ(recorder.Violations().size(), 1u);
  ReleaseDevice();
}

TEST_F(StandInTest, LogKeepsReadableTextsMarksAndCounters) {
  MakeDevice();
  Texture2DDesc t{};
  t.width = t.height = 4;
  t.mipLevels = 1;
  t.arraySize = 1;
  t.format = kFormatR24G8Typeless;
  t.sampleDesc = {1, 0};
  t.bindFlags = kBindDepthStencil;
  Texture2D* depth = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&t, nullptr, &depth), kOk);
  // The texture is typeless, so the view has to name the depth format.
  ViewDesc vd{kFormatD24UnormS8Uint, kViewTexture2D, 0, 0, 0, 0, 0};
  DepthStencilView* dsv = nullptr;
  ASSERT_EQ(device->CreateDepthStencilView(depth, &vd, &dsv), kOk);
  const uint64_t mark = recorder.Mark();
  context->ClearDepthStencilView(dsv, kClearDepth, 0.75f, 0);
  context->Draw(3, 0);
  EXPECT_EQ(recorder.Texts(mark),
            (std::vector<std::string>{"ClearDepthStencilView(" + dsv->Label() + ", DEPTH, 0.75, 0)", "Draw(3, 0)"}));
  EXPECT_EQ(recorder.Texts(mark, {Call::Draw}), std::vector<std::string>{"Draw(3, 0)"});
  const std::vector<LogEntry> entries = recorder.Entries(mark);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].context, context->Id());
  EXPECT_EQ(entries[0].objects, std::vector<uint32_t>{dsv->Id()});
  // Counters only: counted, not kept.
  recorder.SetCountersOnly(true);
  const uint64_t quiet = recorder.Mark();
  for (int i = 0; i < 5; ++i) context->Draw(3, 0);
  EXPECT_TRUE(recorder.Entries(quiet).empty());
  // One draw before the quiet phase plus five during it: the counter goes on although no entries
  // are kept.
  EXPECT_EQ(recorder.Count(Call::Draw), 6u);
  EXPECT_NE(recorder.Summary().find("Draw=6"), std::string::npos);
  recorder.SetCountersOnly(false);
  // A limited log drops its older half past the limit: the recent calls
  // since a mark stay readable, the counters count everything.
  recorder.SetLogLimit(10);
  for (int i = 0; i < 20; ++i) context->Draw(3, 0);
  const uint64_t recent = recorder.Mark();
  context->Draw(4, 0);
  context->Draw(5, 0);
  // Dropping the older half once 10 is passed leaves between 5 and 10 entries, depending on where
  // the last drop fell; hence two bounds and not an exact size.
  EXPECT_LE(recorder.Entries().size(), 10u);
  EXPECT_GE(recorder.Entries().size(), 5u);
  EXPECT_EQ(recorder.Texts(recent), (std::vector<std::string>{"Draw(4, 0)", "Draw(5, 0)"}));
  // 6 draws so far, then 20 and 2 more: 28, untouched by the dropping of entries.
  EXPECT_EQ(recorder.Count(Call::Draw), 28u);
  // The context's draw list keeps its recent draws by the same limit.
  EXPECT_LE(context->Draws().size(), 10u);
  EXPECT_GE(context->Draws().size(), 5u);
  EXPECT_EQ(context->Draws().back().count, 5u);
  recorder.SetLogLimit(0);
  dsv->Release();
  depth->Release();
  ReleaseDevice();
}

TEST_F(StandInTest, ScriptedFaultsAndDeviceRemoval) {
  MakeDevice();
  BufferDesc desc{64, kUsageDefault, kBindVertexBuffer, 0, 0, 0};
  Buffer* buffer = nullptr;
  // The count of 2 makes the next two creations fail; the third goes through.
  recorder.FailNext(Call::CreateBuffer, 2, kOutOfMemory);
  EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &buffer), kOutOfMemory);
  EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &buffer), kOutOfMemory);
  EXPECT_EQ(buffer, nullptr);
  ASSERT_EQ(device->CreateBuffer(&desc, nullptr, &buffer), kOk);
  buffer->Release();
  // A video-memory budget refuses what does not fit.
  recorder.SetVideoMemoryBudget(100);
  EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &buffer), kOk);
  Buffer* second = nullptr;
  // One 64-byte buffer fits in 100 bytes; a second would need 128 in total and is refused.
  // Releasing the first gives its bytes back.
  EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &second), kOutOfMemory);
  buffer->Release();
  EXPECT_EQ(recorder.VideoMemoryInUse(), 0u);
  recorder.SetVideoMemoryBudget(0);
  recorder.RemoveDevice(kErrorDeviceHung);
  // After removal, calls answer with the general removed code, while GetDeviceRemovedReason gives
  // the code that was scripted.
  EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &buffer), kErrorDeviceRemoved);
  EXPECT_EQ(device->GetDeviceRemovedReason(), kErrorDeviceHung);
  ReleaseDevice();
}

}  // namespace
}  // namespace sd3d_test
