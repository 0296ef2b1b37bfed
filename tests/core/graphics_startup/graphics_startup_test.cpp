/*
 * Runs GraphicsStartup from device creation to shutdown against a recorder that takes the place of
 * the graphics layer. The recorder notes calls, counts live objects and fails chosen calls on
 * request, while a fake host supplies settings, time and window size and keeps messages and
 * telemetry. The fixture installs the recorder before each test; afterwards it shuts graphics down
 * and checks that nothing is left alive and no unexpected rule violation was seen. A requested
 * display change waits until DisplayChangeJob runs, whereas ApplyDisplayChange acts at once.
 */
#include "src/core/graphics_startup/graphics_startup.h"
#include "src/core/o3dx/o3dx_effect_system.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_swap_chain.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_surface.h"

namespace {

// The application side: one window whose client size tests change, settings,
// messages and telemetry kept for checking.
class FakeHost : public GraphicsHost, public sd3d::WindowHost, public o3dWindowHost {
 public:
  void* CreateGameWindow() override { return window; }
  void ShowMessage(const char* caption, const char* text) override {
    messages.push_back(std::string(caption) + "|" + text);
  }
  DisplaySettings ReadDisplaySettings() override { return settings; }
  DisplaySelection SavedSelection(const DisplayList&) override { return saved; }
  bool SendTelemetry(const char* event, const char* parameters) override {
    // Without a sink the event is dropped and the caller gets false, so a test has to switch
    // telemetrySink on before it can count events.
    if (!telemetrySink) return false;
    telemetry.push_back(std::string(event) + "|" + parameters);
    return true;
  }
  double NowSeconds() override { return now; }
  bool IsRunning() override { return running; }
  void ScheduleNextFrame() override { ++scheduled; }
  void EndApplication() override { ended = true; }
  bool GetClientSize(void* w, uint32_t* width, uint32_t* height) override {
    if (w != window) return false;
    *width = client.first;
    *height = client.second;
    return true;
  }
  // Stores the size that GetClientSize returns, so a resize made by the device is seen on the next
  // query just like one made by a test.
  void ResizeClient(void*, uint32_t width, uint32_t height) override { client = {width, height}; }

  // A made-up handle: it is compared and passed along here, never dereferenced.
  void* window = reinterpret_cast<void*>(uintptr_t{0x3000});
  std::pair<uint32_t, uint32_t> client{1280, 720};
  DisplaySettings settings;
  DisplaySelection saved;
  std::vector<std::string> messages, telemetry;
  bool telemetrySink = false;
  // The clock moves only when a test sets it, which makes the telemetry interval exact.
  double now = 0.0;
  bool running = true;
  int scheduled = 0;
  bool ended = false;
};

// Member order matters: startup is declared last, so it is built after the recorder and host it
// works with and destroyed before them.
class GraphicsStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder.SetWindowHost(&host);
    o3dDevice::SetWindowHost(&host);
    sd3d::Install(&recorder);
  }
  void TearDown() override {
    // Comes before the live count, which would otherwise include the device's own objects. Some
    // tests have already shut down by then, so a second GraphicsShutdown has to be harmless.
    startup.GraphicsShutdown();
    EXPECT_EQ(recorder.LiveObjects(), 0u) << ::testing::PrintToString(recorder.LiveObjectLabels());
    for (const sd3d::Violation& v : recorder.UnexpectedViolations()) {
      ADD_FAILURE() << sd3d::RuleName(v.rule) << ": " << v.text;
    }
    // The recorder is destroyed with the fixture, so the installed pointer is cleared before that.
    sd3d::Install(nullptr);
    o3dDevice::SetWindowHost(nullptr);
  }
  // One monitor with the window layer's modes, as the application wires it.
  void OneMonitor() {
    // The list order is what the selections in the tests refer to: resolution 0 is 1024 x 768, 1
    // is 1280 x 720 and 2 is 1920 x 1080.
    recorder.AddAdapter(sd3d::MakeAdapter(
        "Adapter", {sd3d::MakeOutput("\\\\.\\DISPLAY1", 0, {{1024, 768}, {1280, 720}, {1920, 1080}})}));
  }

  sd3d::Recorder recorder;
  FakeHost host;
  GraphicsStartup startup{&host};
};

TEST_F(GraphicsStartupTest, FirstFrameIsOneBlackClearAndOnePresent) {
  OneMonitor();
  ASSERT_TRUE(startup.DeviceCreationJob());
  o3dDevice* device = startup.Device();
  ASSERT_NE(device, nullptr);
  // Depth clears and draws are in the filter although none is expected: one of them would raise
  // the count above 2 and fail the test.
  const auto frame = recorder.Texts(
      0, {sd3d::Call::ClearRenderTargetView, sd3d::Call::ClearDepthStencilView, sd3d::Call::Draw, sd3d::Call::Present});
  ASSERT_EQ(frame.size(), 2u) << ::testing::PrintToString(frame);
  EXPECT_NE(frame[0].find("ClearRenderTargetView("), std::string::npos);
  EXPECT_NE(frame[0].find(", 0 0 0 1)"), std::string::npos) << frame[0];
  // rfind with position 0 matches only at the start of the text, so this tests for a prefix.
  EXPECT_EQ(frame[1].rfind("Present(", 0), 0u) << frame[1];
}

TEST_F(GraphicsStartupTest, TheDeviceJobMakesTheEffectSystemAndShutdownReleasesIt) {
  OneMonitor();
  ASSERT_TRUE(startup.DeviceCreationJob());
  o3dxEffectSystem* effects = startup.EffectSystem();
  ASSERT_NE(effects, nullptr);
  EXPECT_EQ(effects->Device(), startup.Device());
  EXPECT_EQ(effects->GlobalStorageBytes(), 65536u);
  // Shut down inside the test so that the null pointer and the live count can be checked while
  // startup itself still exists.
  startup.GraphicsShutdown();
  EXPECT_EQ(startup.EffectSystem(), nullptr);
  EXPECT_EQ(recorder.LiveObjects(), 0u);
}

TEST_F(GraphicsStartupTest, OneMonitorRunsFramesResizesSwitchesAndShutsDownClean) {
  OneMonitor();
  host.saved = DisplaySelection{0, 0, 1, 0};  // 1280 x 720
  ASSERT_TRUE(startup.DeviceCreationJob());
  o3dDevice* device = startup.Device();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetSwapChain()->PresentCount(), 1u);  // the first frame
  EXPECT_EQ(device->GetRequestedDesc().vsync, 0);         // first made without vertical sync
  // The saved selection waits as a pending change. The first DisplayChangeJob in the loop applies
  // it and turns vertical sync on, as the later check of the current description shows.
  EXPECT_TRUE(startup.HasPendingChange());
  for (int frame = 0; frame < 10; ++frame) {
    startup.DisplayChangeJob();
    device->BeginFrame();
    device->EndFrame();
    startup.PresentFrameJob();
  }
  EXPECT_FALSE(startup.HasPendingChange());
  // One present from device creation and one from each of the 10 frames.
  EXPECT_EQ(device->GetSwapChain()->PresentCount(), 11u);
  EXPECT_EQ(host.scheduled, 10);
  EXPECT_EQ(device->GetCurrentDesc().vsync, 1);
  // The window is resized.
  host.client = {1000, 600};
  // No display change is requested here: PresentFrameJob itself notices the new client size and
  // brings the back buffer to 1000 wide.
  startup.PresentFrameJob();
  EXPECT_EQ(device->GetBackBufferSurface()->Width(), 1000u);
  // Full screen at 1920 x 1080.
  host.settings.fullScreen = 1;
  // A selection holds adapter, output, resolution and rate, in that order; resolution 2 is 1920 x
  // 1080.
  startup.RequestDisplayChange(DisplaySelection{0, 0, 2, 0});
  startup.DisplayChangeJob();
  EXPECT_FALSE(startup.HasPendingChange());
  EXPECT_TRUE(device->GetSwapChain()->IsFullscreen());
  EXPECT_EQ(device->GetBackBufferSurface()->Width(), 1920u);
  // A change that fails stays pending and is tried again.
  recorder.FailNext(sd3d::Call::ResizeTarget, 1, sd3d::kStatusModeChangeInProgress);
  startup.RequestDisplayChange(DisplaySelection{0, 0, 0, 0});
  startup.DisplayChangeJob();
  EXPECT_TRUE(startup.HasPendingChange());
  // The armed failure was used up by the first try, so this one goes through without a new
  // request.
  startup.DisplayChangeJob();
  EXPECT_FALSE(startup.HasPendingChange());
  EXPECT_EQ(device->GetBackBufferSurface()->Width(), 1024u);
  startup.GraphicsShutdown();
  EXPECT_EQ(o3dLastLogLine().rfind("Graphics device calls: ", 0), 0u);
  EXPECT_NE(o3dLastLogLine().find("live=0"), std::string::npos);
  // 1 present at creation, 10 in the loop and 1 after the window resize make 12; the display
  // changes add none.
  EXPECT_NE(recorder.Summary().find("Present=12"), std::string::npos) << recorder.Summary();
  EXPECT_NE(recorder.Summary().find("live=0"), std::string::npos);
}

// A change applied at once (the settings screens'): it becomes current and
// replaces a pending one; a refused one changes nothing and leaves no retry.
TEST_F(GraphicsStartupTest, AChangeAppliedAtOnceReplacesThePendingOneAndARefusedOneChangesNothing) {
  OneMonitor();
  EXPECT_FALSE(startup.ApplyDisplayChange(DisplaySelection{0, 0, 2, 0}));  // no device yet
  host.saved = DisplaySelection{0, 0, 1, 0};
  ASSERT_TRUE(startup.DeviceCreationJob());
  o3dDevice* device = startup.Device();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(startup.HasPendingChange());
  host.settings.fullScreen = 1;
  ASSERT_TRUE(startup.ApplyDisplayChange(DisplaySelection{0, 0, 2, 0}));
  EXPECT_FALSE(startup.HasPendingChange());  // the saved selection is not applied over it
  EXPECT_EQ(startup.Selection().resolution, 2u);
  EXPECT_EQ(device->GetBackBufferSurface()->Width(), 1920u);
  // If the saved 1280 x 720 were still pending, this run would apply it and the width would fall
  // from 1920 to 1280.
  startup.DisplayChangeJob();
  EXPECT_EQ(device->GetBackBufferSurface()->Width(), 1920u);

  recorder.FailNext(sd3d::Call::ResizeTarget, 1, sd3d::kStatusModeChangeInProgress);
  EXPECT_FALSE(startup.ApplyDisplayChange(DisplaySelection{0, 0, 0, 0}));
  EXPECT_FALSE(startup.HasPendingChange());
  // The selection is taken over only on success, so after the refusal it still describes the mode
  // the device is in.
  EXPECT_EQ(startup.Selection().resolution, 2u);
  startup.GraphicsShutdown();
}

TEST_F(GraphicsStartupTest, HeadlessMakesNothingAndLogsOnce) {
  // The log is shared by the whole process, so the test compares differences and not absolute
  // counts.
  const uint32_t lines = o3dLogLineCount();
  EXPECT_FALSE(GraphicsStartup::HasDisplay(0));
  EXPECT_EQ(o3dLogLineCount() - lines, 1u);
  EXPECT_TRUE(GraphicsStartup::HasDisplay(1));
  EXPECT_EQ(o3dLogLineCount() - lines, 1u);
  EXPECT_EQ(recorder.LiveObjects(), 0u);
}

TEST_F(GraphicsStartupTest, NoUsableAdapterOrModeShowsItsMessage) {
  struct Case {
    const char* what;
    std::vector<sd3d::AdapterSetup> adapters;
    const char* message;
  };
  // Has a valid output and mode, so the feature level is the only reason left to reject it.
  sd3d::AdapterSetup old = sd3d::MakeAdapter("9.3", {sd3d::MakeOutput("D", 0, {{800, 600}})});
  old.featureLevel = sd3d::kFeatureLevel9_3;
  const Case cases[] = {
      {"no adapter", {}, kNoAdapterMessage},
      {"below 10.0", {old}, kNoAdapterMessage},
      {"no output", {sd3d::MakeAdapter("A", {})}, kNoAdapterMessage},
      {"no mode", {sd3d::MakeAdapter("A", {sd3d::MakeOutput("D", 0, {})})}, kNoDisplayModeMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sd3d::Recorder local;
    sd3d::Install(&local);
    for (const auto& a : c.adapters) local.AddAdapter(a);
    host.messages.clear();
    // Declared after the local recorder and so destroyed before it, while the recorder is still
    // installed.
    GraphicsStartup s(&host);
    EXPECT_FALSE(s.DeviceCreationJob());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], std::string("System Error|") + c.message);
    EXPECT_EQ(s.System(), nullptr);
    EXPECT_EQ(local.LiveObjects(), 0u);
  }
  // The last local recorder is gone once the loop ends, so the fixture's own is put back before
  // any further graphics call.
  sd3d::Install(&recorder);
  // A device that cannot be made.
  OneMonitor();
  host.messages.clear();
  // The last argument lets two CreateDevice calls through and the third one fails.
  recorder.FailNext(sd3d::Call::CreateDevice, 1, sd3d::kFail, 2);  // after the two probes
  EXPECT_FALSE(startup.DeviceCreationJob());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], std::string("System Error|") + kNoDeviceMessage);
}

TEST_F(GraphicsStartupTest, DisplayListGroupsModesAndDescriptionsFollowSettings) {
  sd3d::OutputSetup output = sd3d::MakeOutput("D", 0, {{1280, 720}, {1920, 1080}});
  // A second 1920 x 1080 mode at 50 Hz, third in the output's list. Grouping puts it under the
  // existing resolution as rate 1, while its modeIndex stays 2, the place in the ungrouped list.
  output.modes.push_back(sd3d::ModeDesc{1920, 1080, {50, 1}, sd3d::kFormatB8G8R8A8Unorm, 1, 0});
  recorder.AddAdapter(sd3d::MakeAdapter("A", {output}));
  o3dSystem* system = o3dSystem::Create();
  const DisplayList list = BuildDisplayList(system);
  ASSERT_EQ(list.adapters.size(), 1u);
  const auto& resolutions = list.adapters[0].outputs[0].resolutions;
  ASSERT_EQ(resolutions.size(), 2u);
  ASSERT_EQ(resolutions[1].rates.size(), 2u);
  EXPECT_EQ(resolutions[1].rates[1].modeIndex, 2u);
  EXPECT_FLOAT_EQ(resolutions[1].rates[1].rate, 50.0f);
  struct Case {
    DisplaySettings settings;
    DisplaySelection selection;
    uint8_t windowed, interval;
    uint32_t width, mode;
  };
  // Only 1 as the first setting gives full screen; 0 and 2 both give a window. An interval setting
  // of 9 is held to 4. Selection {0, 0, 1, 1} means the second resolution at its second rate,
  // which leads to mode 2.
  const Case cases[] = {
      {{1, 1, 2}, {0, 0, 1, 1}, 0, 2, 1920, 2},
      {{0, 1, 9}, {0, 0, 1, 0}, 1, 4, 1920, 1},
      {{2, 0, 0}, {0, 0, 0, 0}, 1, 1, 1280, 0},
      {{1, 1, 1}, {0, 7, 9, 9}, 0, 1, 1280, 0},  // out of range: first output, resolution and rate
  };
  for (const Case& c : cases) {
    const o3dDisplayDesc d = BuildDisplayDesc(host.window, list, c.selection, c.settings);
    EXPECT_EQ(d.windowed, c.windowed);
    EXPECT_EQ(d.presentInterval, c.interval);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.modeIndex, c.mode);
    EXPECT_EQ(d.format, o3dFormat_B8G8R8A8un_In8);
    EXPECT_EQ(d.multisample, 0u);
    EXPECT_EQ(d.presenterFactory, nullptr);
  }
  // This system was created by the test and not by startup, so the test has to release it before
  // TearDown counts live objects.
  system->Release();
}

TEST_F(GraphicsStartupTest, OutOfMemoryIsReportedAndNeverRetried) {
  OneMonitor();
  ASSERT_TRUE(startup.DeviceCreationJob());
  o3dDevice* device = startup.Device();
  host.telemetrySink = true;
  host.now = 100.0;
  // Two failures are needed: the first attempt uses one, and with only one armed the attempt after
  // the flush would succeed.
  recorder.FailNext(sd3d::Call::CreateTexture2D, 2, sd3d::kOutOfMemory);
  o3dSurface* target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 0, 64, 64, kO3dUsageRenderTarget);
  EXPECT_FALSE(target->EnsureResource());  // the handler declines: no retry beyond the flush
  ASSERT_EQ(host.telemetry.size(), 1u);
  const uint32_t commit = device->GetTotalMemory();
  EXPECT_EQ(host.telemetry[0], "OutOfGPUMemory|Alloc=0&Failures=1&Commit=" + std::to_string(commit) +
                                   "&HWM=" + std::to_string(device->GetPeakMemory()) + "&Fatal=false");
  EXPECT_EQ(startup.TelemetryInterval(), 120.0);
  // Sending the event resets the count, so its Failures=1 is not reported again.
  EXPECT_EQ(startup.OutOfMemoryFailures(), 0u);
  // Within the interval: counted, not sent.
  recorder.FailNext(sd3d::Call::CreateTexture2D, 2, sd3d::kOutOfMemory);
  // 50 seconds after the event sent at 100, which is less than the interval of 120.
  host.now = 150.0;
  EXPECT_FALSE(target->EnsureResource());
  EXPECT_EQ(host.telemetry.size(), 1u);
  EXPECT_EQ(startup.OutOfMemoryFailures(), 1u);
  // Fatal: ends the application.
  startup.SetFatalOnOutOfMemory(true);
  recorder.FailNext(sd3d::Call::CreateTexture2D, 2, sd3d::kOutOfMemory);
  EXPECT_FALSE(target->EnsureResource());
  // Ends the application although the clock still stands at 150: the telemetry interval does not
  // hold back the fatal path.
  EXPECT_TRUE(host.ended);
  // The test owns this reference; kept, it would show up as a live object in TearDown.
  target->Release();
}

}  // namespace
