// The extra display in an object world on two headless monitors and the
// recording device: which configurations make the window, what each
// behaviour does while stereo rendering is off, the copy of the render
// output, and that the late stop leaves nothing behind.
#include "engine/input/hmd/stereo_extra_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input/hmd/oculus_component.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/app/framework_application.h"
#include "src/core/file/file_system.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/platform/main_thread_requests.h"
#include "src/core/resource/resource_system.h"
#include "src/core/serialisation/type_id.h"
#include "src/core/text/symbol.h"
#include "src/core/window/headless_display.h"
#include "src/core/window/window_system.h"
#include "tests/support/quiet_application.h"

namespace {

// Seconds per simulated frame, handed to the object pass and to the frame hub alike.
constexpr float kDisplayStep = 1.0f / 60.0f;

// Each monitor below takes one entry of this array: monitor 0 the first, monitor 1 the second
// through kModes + 1. The sizes have to match the rectangles there, so 1280 by 1024 belongs to the
// range 1920 to 3200 by 0 to 1024.
const DisplayMode kModes[] = {{1920, 1080}, {1280, 1024}};
// Monitor 0 on the left (primary), monitor 1 to its right.
const MonitorConfig kTwoMonitors[] = {
    {{0, 1920, 0, 1080}, true, kModes, 1},
    {{1920, 3200, 0, 1024}, false, kModes + 1, 1},
};

class TestApplication final : public QuietApplication {};

// The graphics settings the component looks up, with switches a test flips between cases or
// frames. The stereo flag drives both stereo getters, so they can't disagree.
class TestGraphics final : public IGraphicsConfig {
 public:
  o3dDeviceContext* GetMainDeviceContext() const override { return context; }
  int32_t GetStereoscopicMode() const override { return stereo ? 3 : 0; }
  bool IsStereoOn() const override { return stereo; }
  bool IsHmdRendering() const override { return false; }
  // A null pointer here is how a test plays a game without a render output.
  RenderOutputHooks* GetRenderOutput() const override { return hasOutput ? &output : nullptr; }
  void SetPictureValues(const float*) override {}
  o3dDeviceContext* context = nullptr;
  bool stereo = true;
  bool hasOutput = true;
  // Mutable because the const getter above hands out a pointer through which hooks are added,
  // removed and run.
  mutable RenderOutputHooks output;
};

// The render output's targets: one surface in the output slot.
class OneTarget final : public IRenderTargetSet {
 public:
  // Gives the caller a surface it has to release, or null for another slot, another subresource or
  // an unset surface.
  o3dSurface* GetTargetSurface(uint32_t slot, uint32_t subresource) const override {
    if (slot != kOutputTargetSlot || subresource != 0 || surface == nullptr) return nullptr;
    // The reference belongs to the caller. Without it the caller's release would eat into the
    // test's own reference, and the count comparison in the hook test would fail.
    surface->AddRef();
    return surface;
  }
  o3dSurface* surface = nullptr;
};

// The headless windows' client sizes, for both device layers.
class HeadlessWindows final : public sd3d::WindowHost, public o3dWindowHost {
 public:
  // One override serves both bases, so the recorder and the engine's device layer read the same
  // size. It is the extent of the client rectangle on screen: a window from 1920 to 2240 is 320
  // wide. On failure the outputs are left untouched.
  bool GetClientSize(void* window, uint32_t* width, uint32_t* height) override {
    ClientRect r;
    if (!HeadlessDisplay::GetClientRectOnScreen(static_cast<WindowHandle>(window), &r)) return false;
    *width = static_cast<uint32_t>(r.right - r.left);
    *height = static_cast<uint32_t>(r.bottom - r.top);
    return true;
  }
  // Both layers' resize requests are ignored; the size stays what the headless window reports.
  void ResizeClient(void*, uint32_t, uint32_t) override {}
};

// A configuration that is accepted as it stands, placed on the right-hand monitor. Cases spoil one
// field at a time, so a refusal can be put down to that field.
StereoExtraDisplayConfig Config(uint32_t monitor = 1, int32_t behaviour = StereoExtraDisplayConfig::kBlack) {
  StereoExtraDisplayConfig c;
  c.enabled = true;
  c.width = 320;
  c.height = 180;
  c.monitor = monitor;
  c.vsync = true;
  c.behaviour = behaviour;
  return c;
}

// The test thread is the main thread and the device's thread.
class ExtraDisplayWorld : public testing::Test {
 protected:
  // Brings the services up from symbols and files through windows and the device to the object
  // system; TearDown takes them down in reverse. A new service belongs at matching places in both.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(16));
    // Opened before the first window is made, because this same thread makes the windows.
    MainThreadRequests::Open();
    const DisplayConfiguration display = {kTwoMonitors, 2};
    WindowSystem::Init(&display);
    // The recorded adapter repeats the sizes of the two headless monitors, so the device layer and
    // the window system describe one desktop.
    recorder_.AddAdapter(sd3d::MakeAdapterForMonitors({{{1920, 1080}}, {{1280, 1024}}}));
    recorder_.SetWindowHost(&windows_);
    // Both hosts are set before the device is created for the main window, as either layer may ask
    // for that window's client size.
    o3dDevice::SetWindowHost(&windows_);
    sd3d::Install(&recorder_);
    WindowDesc main;
    main.width = 640;
    main.height = 360;
    main.monitor = 0;
    int32_t status = 0;
    mainWindow_ = oWindow::Create(main, &status);
    ASSERT_NE(mainWindow_, nullptr);
    system3d_ = o3dSystem::Create();
    ASSERT_NE(system3d_, nullptr);
    o3dDisplayDesc desc{};
    desc.window = mainWindow_->Handle();
    desc.windowed = 1;
    desc.format = StereoExtraDisplayComponent::kBackBufferFormat;
    desc.width = 640;
    desc.height = 360;
    device_ = o3dDevice::Create(system3d_, 0, mainWindow_->Handle(), desc);
    ASSERT_NE(device_, nullptr);
    graphics_.context = device_->GetImmediateContext();
    // The component's surroundings are registered before the object system receives the finder, so
    // they are in place when the first root is created.
    global_.Register(InterfaceIdFor<IGraphicsConfig>(), static_cast<IGraphicsConfig*>(&graphics_));
    global_.Register(InterfaceIdOf<IApplication>(), static_cast<IApplication*>(&application_));
    OculusModule::StartUp();
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    // Taken once the device and the main window's own objects exist. After a root has gone, the
    // count has to return to exactly this number.
    baseObjects_ = recorder_.LiveObjects();
  }
  // gtest runs this even when an assertion stopped SetUp half-way, hence the null checks on the
  // device, the 3D system and the window.
  void TearDown() override {
    KillRoot();
    factory_.reset();
    system_.reset();
    context_.reset();
    OculusModule::ShutDown();
    if (device_ != nullptr) device_->Release();
    if (system3d_ != nullptr) system3d_->Release();
    // The recorder and the window host are members of this fixture, so the global pointers to them
    // are cleared before they are destroyed.
    sd3d::Install(nullptr);
    o3dDevice::SetWindowHost(nullptr);
    if (mainWindow_ != nullptr) {
      mainWindow_->Destroy();
      delete mainWindow_;
    }
    WindowSystem::Shutdown();
    MainThreadRequests::Close();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  // Puts the configuration into the application before the object is created, then runs passes
  // until the object is live. The returned component belongs to the root and must not be used
  // after KillRoot; null means the object could not be created.
  StereoExtraDisplayComponent* MakeRoot(const StereoExtraDisplayConfig& config) {
    application_.config.stereoExtraDisplay = config;
    // Replaces the prototype of the previous root, which is why the looping tests call KillRoot at
    // the end of each case.
    prototype_ = std::make_unique<ObjectPrototype>("Root");
    EXPECT_TRUE(prototype_->AddComponentByKey(StereoExtraDisplayComponent::kClassKey));
    root_ = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(root_);
    if (object == nullptr) return nullptr;
    object->GoLive();
    // The limit of 50 passes turns a component that never finishes starting into a failed
    // expectation instead of a hang.
    for (int i = 0; i < 50 && !root_.IsLive(); ++i) system_->RunPass(kDisplayStep);
    EXPECT_TRUE(root_.IsLive());
    // The prototype was given a single component, so index 0 is the extra display.
    return static_cast<StereoExtraDisplayComponent*>(object->Components()[0]);
  }
  // One whole frame: the object pass first, then the frame hub with the same step. The hub takes a
  // pointer, hence the local variable.
  void Frame() {
    float dt = kDisplayStep;
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }
  // Does nothing without a root, so a test may call it and TearDown may call it again.
  void KillRoot() {
    if (!root_.IsSet()) return;
    root_.KillObject(0);
    // The kill takes effect over later frames, so whole frames run until the system holds no
    // object, 200 at most.
    for (int i = 0; i < 200 && system_->ObjectCount() != 0; ++i) Frame();
    root_.Reset();
  }

  sd3d::Recorder recorder_;
  HeadlessWindows windows_;
  oWindow* mainWindow_ = nullptr;
  o3dSystem* system3d_ = nullptr;
  o3dDevice* device_ = nullptr;
  TestGraphics graphics_;
  TestApplication application_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObjectHandle root_;
  uint32_t baseObjects_ = 0;
};

// The cases share one world, so each must give back its window, hook and device objects before the
// next starts. Monitor 2 is refused because the two monitors are numbered 0 and 1.
TEST_F(ExtraDisplayWorld, OnlyAValidEnabledConfigurationWithARenderOutputMakesTheWindow) {
  struct Case {
    const char* name;
    StereoExtraDisplayConfig config;
    bool output;
    bool made;
  } cases[] = {
      {"valid", Config(), true, true},
      {"not enabled",
       [] {
         auto c = Config();
         c.enabled = false;
         return c;
       }(),
       true, false},
      {"too wide",
       [] {
         auto c = Config();
         c.width = 15361;
         return c;
       }(),
       true, false},
      {"too high",
       [] {
         auto c = Config();
         c.height = 8641;
         return c;
       }(),
       true, false},
      {"no such monitor", Config(2), true, false},
      {"unknown behaviour", Config(1, 3), true, false},
      {"no render output", Config(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before MakeRoot, so that the component already finds the output present or absent while
    // it starts.
    graphics_.hasOutput = c.output;
    // Noted before the window exists, to compare with the state once it is shown.
    const WindowHandle focus = HeadlessDisplay::GetFocusWindow();
    const WindowHandle foreground = HeadlessDisplay::GetForegroundWindow();
    StereoExtraDisplayComponent* display = MakeRoot(c.config);
    ASSERT_NE(display, nullptr);
    // An assertion rather than an expectation, because the window is dereferenced below.
    ASSERT_EQ(display->Window() != nullptr, c.made);
    EXPECT_EQ(graphics_.output.Count(), c.made ? 1u : 0u);
    WindowHandle handle = nullptr;
    if (c.made) {
      // Kept by value: the component is gone after KillRoot, yet the handle is still needed to ask
      // whether its window is.
      handle = display->Window()->Handle();
      char title[64] = {};
      ASSERT_TRUE(HeadlessDisplay::GetWindowTitle(handle, title, sizeof title));
      EXPECT_STREQ(title, "Vantor - Quorlan");
      ClientRect r;
      ASSERT_TRUE(HeadlessDisplay::GetClientRectOnScreen(handle, &r));
      // Monitor 1 begins at x = 1920, so a smaller left edge would put the window on the primary
      // monitor.
      EXPECT_GE(r.left, 1920) << "on monitor 1";
      EXPECT_TRUE(HeadlessDisplay::IsVisible(handle));
      EXPECT_EQ(HeadlessDisplay::GetFocusWindow(), focus) << "shown without taking the focus";
      EXPECT_EQ(HeadlessDisplay::GetForegroundWindow(), foreground);
    }
    KillRoot();
    if (c.made) {
      EXPECT_FALSE(HeadlessDisplay::IsWindow(handle));
    }
    // The hook has to be gone as well, or a later run of the output would call into a destroyed
    // component.
    EXPECT_EQ(graphics_.output.Count(), 0u);
    EXPECT_EQ(recorder_.LiveObjects(), baseObjects_) << "the swap chain and its buffer are released";
  }
}

TEST_F(ExtraDisplayWorld, WhileStereoIsOffTheWindowIsClearedHiddenOrLeftByItsBehaviour) {
  struct Case {
    int32_t behaviour;
    bool clearsWhenOff;
    bool visibleWhenOff;
  } cases[] = {
      {StereoExtraDisplayConfig::kBlack, true, true},
      {StereoExtraDisplayConfig::kHideWindow, false, false},
      {StereoExtraDisplayConfig::kIgnore, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    graphics_.stereo = true;
    StereoExtraDisplayComponent* display = MakeRoot(Config(1, c.behaviour));
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->Window(), nullptr);
    const WindowHandle handle = display->Window()->Handle();
    const WindowHandle focus = HeadlessDisplay::GetFocusWindow();
    // Two frames with stereo off in a row show that the clear is repeated and that a hidden window
    // stays hidden; the last step shows that the window comes back when stereo returns.
    struct Step {
      bool stereo;
      bool visible;
      bool cleared;
    } steps[] = {
        {true, true, false},
        {false, c.visibleWhenOff, c.clearsWhenOff},
        {false, c.visibleWhenOff, c.clearsWhenOff},
        {true, true, false},
    };
    for (const Step& step : steps) {
      graphics_.stereo = step.stereo;
      // The recorder's counters run on through all cases, so each step compares the growth over
      // its own frame.
      const uint64_t clears = recorder_.Count(sd3d::Call::ClearRenderTargetView);
      const uint64_t presents = recorder_.Count(sd3d::Call::Present);
      Frame();
      EXPECT_EQ(recorder_.Count(sd3d::Call::ClearRenderTargetView) - clears, step.cleared ? 1u : 0u) << step.stereo;
      EXPECT_EQ(recorder_.Count(sd3d::Call::Present) - presents, 1u) << "presented every frame";
      EXPECT_EQ(HeadlessDisplay::IsVisible(handle), step.visible) << step.stereo;
      // Checked on every step, since showing a hidden window again could take the focus just as
      // making it could.
      EXPECT_EQ(HeadlessDisplay::GetFocusWindow(), focus);
    }
    KillRoot();
    const uint64_t presents = recorder_.Count(sd3d::Call::Present);
    Frame();
    EXPECT_EQ(recorder_.Count(sd3d::Call::Present), presents) << "the passes stop with the window";
  }
}

// Runs the hooks by hand in place of a renderer, so the copy is seen without a frame being drawn.
TEST_F(ExtraDisplayWorld, TheOutputHookCopiesTheOutputTargetIntoTheWindowAndReleasesIt) {
  StereoExtraDisplayComponent* display = MakeRoot(Config());
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(graphics_.output.Count(), 1u);
  // Same format and size, 320 by 180, as the window of Config(), so source and destination agree.
  o3dTexture* target = device_->CreateTexture(StereoExtraDisplayComponent::kBackBufferFormat, 320, 180, 1,
                                              kO3dTextureRenderTarget, "output");
  ASSERT_NE(target, nullptr);
  OneTarget targets;
  targets.surface = target->GetSurface(0, 0);
  ASSERT_NE(targets.surface, nullptr);
  ASSERT_TRUE(targets.surface->EnsureResource());  // drawn by the renderer
  // Counted while the test holds its own reference, so an unbalanced AddRef or Release in the hook
  // shows up as a difference.
  const int32_t references = targets.surface->RefCount();
  // Either copy call counts, so the test does not depend on which one the display uses.
  const uint64_t copies =
      recorder_.Count(sd3d::Call::CopyResource) + recorder_.Count(sd3d::Call::CopySubresourceRegion);
  graphics_.output.Run(targets, device_->GetImmediateContext());
  EXPECT_EQ(recorder_.Count(sd3d::Call::CopyResource) + recorder_.Count(sd3d::Call::CopySubresourceRegion) - copies,
            1u);
  EXPECT_EQ(targets.surface->RefCount(), references) << "the target's surface is released after the copy";

  // Its surface is null, so GetTargetSurface returns null and the total must stay at one copy.
  OneTarget empty;
  graphics_.output.Run(empty, device_->GetImmediateContext());
  EXPECT_EQ(recorder_.Count(sd3d::Call::CopyResource) + recorder_.Count(sd3d::Call::CopySubresourceRegion) - copies, 1u)
      << "nothing to copy without an output target";
  KillRoot();
  targets.surface->Release();
  target->Release();
}

}  // namespace
