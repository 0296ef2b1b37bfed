/*
 * Brings up the graphics device over a recording device layer, drives each frame through it and
 * takes it all down again. A hidden state object is both the owner of the parts and the host they
 * call back, so the start-up asks it for the window, the settings and the clock while a job runs.
 * Start must install the recorder before the device job, and ShutDown undoes the steps so that
 * users of the device go before the device. With no display nothing is installed, and accessors
 * that depend on the device answer null, zero or false.
 */
#include "client/client_graphics.h"

#include <utility>
#include <vector>

#include "client/client_bodies.h"
#include "client/client_labels.h"
#include "client/client_models.h"
#include "client/client_renderer.h"
#include "client/client_screen_draw.h"
#include "client/client_video_capture.h"
#include "engine/graphics/render_host.h"
#include "engine/models/model2_resource.h"
#include "engine/ui/font/font_debug_draw.h"
#include "galaxy/bodyrender/celestial_body_fragment_renderer.h"
#include "game/lighting/global_debug_draw.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/app/app_config.h"
#include "src/core/app/framework_application.h"
#include "src/core/app/platform_main_services.h"
#include "src/core/graphics_startup/graphics_startup.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/platform/time.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "src/core/window/headless_display.h"
#include "src/core/window/window_system.h"
#include "src/core/xml/xml_document.h"

namespace {

// The calls the stand-in monitor keeps in its log (about 180 frames of the
// client's 1,400-odd calls; its counters count every call).
constexpr size_t kDeviceLogLimit = size_t{1} << 18;

// A display setting read as the other settings are (element or attribute);
// the default stays when it is absent or not a number.
int32_t ReadDisplayInt(const XmlElement* root, const char* name, int32_t fallback) {
  uint32_t value = 0;
  return root != nullptr && ReadSettingUInt(root, name, value) ? static_cast<int32_t>(value) : fallback;
}

}  // namespace

// One object serves four host interfaces, so the start-up, the recorder, the device layer and the
// graphics manager all see the same window, settings and device. Its address is handed out to
// them, so it has to stay put and outlive the installed device layer.
struct ClientGraphics::State final : GraphicsHost, sd3d::WindowHost, o3dWindowHost, IRenderHost {
  // The start-up receives this pointer while the members declared after it are still
  // unconstructed, so settings, window and the rest must not be read through it until construction
  // ends.
  explicit State(FrameworkApplication& app) : application(app), startup(this) {}

  // --- GraphicsHost ---
  void* CreateGameWindow() override {
    // Repeated calls return the same window; a new one is made only when none exists, and null
    // tells the caller that creation failed.
    if (window == nullptr) {
      int32_t status = 0;
      WindowDesc desc;
      // Both sizes must be set: 1280 by 0 leaves the descriptor's defaults for both.
      if (windowWidth != 0 && windowHeight != 0) {
        desc.width = static_cast<int32_t>(windowWidth);
        desc.height = static_cast<int32_t>(windowHeight);
      }
      window = oWindow::Create(desc, &status);
      // The cursor lives as long as the display: the pointer's place in
      // the window is read through it.
      if (window != nullptr && WindowSystem::Get() == nullptr) {
        // An already running window system is left alone, and ownsCursor stays false so that
        // ShutDown does not destroy what was not started here.
        WindowSystem::Create();
        ownsCursor = true;
      }
    }
    return window != nullptr ? window->Handle() : nullptr;
  }
  void ShowMessage(const char* caption, const char* text) override { ::ShowMessage(caption, text); }
  // Read at the moment of the call, which is why ApplyDisplay stores the new settings before it
  // asks for the change.
  DisplaySettings ReadDisplaySettings() override { return settings; }
  // No selection is kept between runs: the list is ignored and a default selection is returned.
  DisplaySelection SavedSelection(const DisplayList&) override { return DisplaySelection(); }
  double NowSeconds() override { return TicksToSeconds(GetPerformanceCounter()); }
  bool IsRunning() override { return !application.IsQuitRequested(); }
  void ScheduleNextFrame() override {}  // the main loop runs the next frame anyway
  void EndApplication() override { application.RequestQuit(); }

  // --- the window's client area, for the device and the stand-in ---
  bool GetClientSize(void* handle, uint32_t* width, uint32_t* height) override {
    // On failure the outputs are left untouched. The size is the difference of the screen edges,
    // so left 100 and right 1380 give a width of 1280 wherever the window stands.
    ClientRect rect{};
    if (!HeadlessDisplay::GetClientRectOnScreen(static_cast<WindowHandle>(handle), &rect)) return false;
    *width = static_cast<uint32_t>(rect.right - rect.left);
    *height = static_cast<uint32_t>(rect.bottom - rect.top);
    return true;
  }
  void ResizeClient(void* handle, uint32_t width, uint32_t height) override {
    // A handle other than the game window's is ignored, as is a call before the window exists.
    if (window == nullptr || window->Handle() != static_cast<WindowHandle>(handle)) return;
    // Starts from the current descriptor so that its other fields survive the resize.
    WindowDesc desc = window->Desc();
    desc.width = static_cast<int32_t>(width);
    desc.height = static_cast<int32_t>(height);
    window->Reconfigure(desc);
  }

  // --- IRenderHost ---
  o3dDevice* GetDevice() const override { return startup.Device(); }
  oFragmentRenderManager* GetRenderManager() const override { return renderer.Manager(); }
  o3dSurface* GetBackBuffer() const override {
    // Null until the device exists; the display width and height below then report 0.
    o3dDevice* device = startup.Device();
    return device != nullptr ? device->GetBackBufferSurface() : nullptr;
  }
  uint32_t GetDisplayWidth() const override {
    o3dSurface* back = GetBackBuffer();
    return back != nullptr ? back->Width() : 0;
  }
  uint32_t GetDisplayHeight() const override {
    o3dSurface* back = GetBackBuffer();
    return back != nullptr ? back->Height() : 0;
  }
  uint64_t GetDedicatedVideoMemory() const override;
  const char* GetSettingsFolder() const override { return settingsFolder.Text(); }
  const char* GetDataFolder() const override { return application.BaseFolder().Text(); }
  const char* GetOutputFolder() const override { return application.BaseFolder().Text(); }
  RenderDeviceCounters GetDeviceCounters() const override {
    RenderDeviceCounters counters;
    // Indexed and plain draws are added up, so 40 of one and 160 of the other report 200.
    counters.draws = recorder.Count(sd3d::Call::Draw) + recorder.Count(sd3d::Call::DrawIndexed);
    counters.screenPasses = recorder.ScreenPassCount();
    counters.clears = recorder.Count(sd3d::Call::ClearRenderTargetView);
    counters.presents = recorder.Count(sd3d::Call::Present);
    return counters;
  }
  void SetFrameDriver(IRenderFrameDriver* driver) override { renderer.SetFrameDriver(driver); }
  void SetPresenterFactory(o3dPresenterFactory* factory) override {
    // Without a device the factory is dropped, not kept for later, so it has to be set after Start
    // has made one.
    if (o3dDevice* device = startup.Device()) device->SetPresenterFactory(factory);
  }
  SubscriberHub* GetLayerBeginHub() const override { return &gRenderLayerBeginHub; }
  SubscriberHub* GetLayerDrawnHub() const override { return &gRenderLayerDrawnHub; }
  void OnFrameViews(const FrameViewList* views) override {
    // The list passes through as an untyped pointer and is not stored here.
    if (viewsHandler != nullptr) viewsHandler(viewsContext, views);
  }

  FrameworkApplication& application;
  oStringA settingsFolder;
  sd3d::Recorder recorder;
  GraphicsStartup startup;
  DisplaySettings settings;
  // Owned through a raw pointer: created on the first CreateGameWindow call, deleted in ShutDown.
  oWindow* window = nullptr;
  bool ownsCursor = false;  // the cursor was started with the window
  uint32_t windowWidth = 0;
  uint32_t windowHeight = 0;
  // Set before the device job runs, so ShutDown also cleans up after a Start that failed.
  bool installed = false;
  // Not owned; ShutDown asks it to release its device objects but does not delete it.
  ClientVideoCapture* capture = nullptr;
  bool textureTypes = false;  // the texture resource types are registered
  bool modelTypes = false;    // the model resource types are registered
  ClientRenderer renderer;
  ClientModels models;  // the stand-in model, placed once the pipeline has its model renderer
  ClientBodies bodies;  // the body render objects' per-view submission
  ClientLabels labels;  // the label meshes' per-view submission
  void (*viewsHandler)(void*, const void*) = nullptr;
  void* viewsContext = nullptr;
};

ClientGraphics::ClientGraphics(FrameworkApplication& application) : state_(new State(application)) {}

// ShutDown returns at once if it has already run or nothing was installed, so an earlier explicit
// call does no harm.
ClientGraphics::~ClientGraphics() {
  ShutDown();
  delete state_;
}

bool ClientGraphics::Start(const DisplayConfiguration* display, const XmlElement* displaySettings) {
  const uint32_t monitors = display != nullptr && display->monitors != nullptr ? display->monitorCount : 0;
  // Both the window system and the configuration must report monitors. Running without a display
  // counts as success, hence true.
  if (!GraphicsStartup::HasDisplay(WindowSystem::MonitorCount() != 0 ? monitors : 0)) return true;
  // One adapter whose outputs show the display's monitors.
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> modes;
  // Each monitor adds one entry even when it has no mode table, so the outputs keep the same index
  // as the monitors. Two monitors, the first with 1920x1080 and 1280x720 and the second without
  // modes, give a list of two sizes and an empty list.
  for (uint32_t m = 0; m < monitors; ++m) {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    const MonitorConfig& monitor = display->monitors[m];
    for (uint32_t i = 0; monitor.modes != nullptr && i < monitor.modeCount; ++i) {
      sizes.emplace_back(monitor.modes[i].width, monitor.modes[i].height);
    }
    modes.push_back(std::move(sizes));
  }
  State& s = *state_;
  s.settingsFolder = ApplicationOptionsFolder();
  s.recorder.AddAdapter(sd3d::MakeAdapterForMonitors(modes));
  s.recorder.SetWindowHost(&s);
  // The monitor runs for as long as the client does: its call log keeps
  // the recent calls (a few hundred frames' worth), the counters all.
  s.recorder.SetLogLimit(kDeviceLogLimit);
  // The window host and the recorder must be in place before the device job, which creates the
  // device through them.
  o3dDevice::SetWindowHost(&s);
  sd3d::Install(&s.recorder);
  s.installed = true;
  // Each value's current setting is its own fallback, so a missing element or a null root changes
  // nothing.
  s.settings.fullScreen = ReadDisplayInt(displaySettings, "FullScreen", s.settings.fullScreen);
  s.settings.vsync = ReadDisplayInt(displaySettings, "VSync", s.settings.vsync);
  s.settings.presentInterval = ReadDisplayInt(displaySettings, "PresentInterval", s.settings.presentInterval);
  // After a failure the installed flag remains set, leaving the teardown to ShutDown.
  if (!s.startup.DeviceCreationJob()) return false;
  // Textures load onto the device the start-up made.
  if (o3dDevice* device = s.startup.Device()) {
    RegisterTextureResourceTypes(device);
    s.textureTypes = true;
    // The result is kept because ShutDown unregisters the model types only if this registration
    // succeeded.
    s.modelTypes = RegisterModelTypes(device);
    ClientModels::RegisterRenderers();
    RegisterCelestialBodyRenderer();
    s.renderer.Start(device, s.startup.EffectSystem());
    s.models.Start(device);
    s.bodies.Start();
    s.labels.Start();
  }
  return true;
}

// Only stored here and read when the window is created, so it has no effect on a window that
// already exists.
void ClientGraphics::SetWindowSize(uint32_t width, uint32_t height) {
  state_->windowWidth = width;
  state_->windowHeight = height;
}

void ClientGraphics::Frame() {
  State& s = *state_;
  o3dDevice* device = s.startup.Device();
  if (device == nullptr) return;
  // Runs before BeginFrame, so that a change of display does not fall in the middle of a frame's
  // drawing.
  s.startup.DisplayChangeJob();
  // When the frame cannot begin, drawing and capture are skipped but the present job below still
  // runs.
  if (device->BeginFrame()) {
    s.models.Frame();
    s.renderer.Frame();
    KeepDebugDrawFont(GetGlobalDebugDraw());
    // Screen draws come after the renderer's frame and so land on top of it; the labels follow,
    // still before EndFrame.
    RunClientScreenDraws(device, s.renderer.Manager(), GetGlobalDebugDraw());
    s.labels.Frame();
    device->EndFrame();
    // The capture needs the finished image, so it sits after EndFrame and ahead of the present.
    if (s.capture != nullptr) s.capture->CaptureFrame(device);
  }
  s.startup.PresentFrameJob();
}

void ClientGraphics::SetVideoCapture(ClientVideoCapture* capture) { state_->capture = capture; }

void ClientGraphics::RequestDisplayChange(uint32_t resolution, int32_t fullScreen) {
  State& s = *state_;
  // Works on a copy of the current selection so that only the resolution differs, the adapter for
  // example staying as chosen. The full-screen value travels through the settings instead.
  DisplaySelection selection = s.startup.Selection();
  selection.resolution = resolution;
  s.settings.fullScreen = fullScreen;
  s.startup.RequestDisplayChange(selection);
}

void ClientGraphics::ShutDown() {
  State& s = *state_;
  if (!s.installed) return;
  s.models.Stop();  // its instance goes before the renderers
  // Device objects held by the capture have to go while the device is still there.
  if (s.capture != nullptr) s.capture->ReleaseDeviceObjects();
  s.bodies.Stop();
  s.labels.Stop();
  s.renderer.ShutDown();  // the renderer holds the device's objects
  if (s.modelTypes) {     // as the texture types, they hold the device
    UnregisterModelTypes();
    s.modelTypes = false;
  }
  if (s.textureTypes) {  // the types hold the device: they go before it
    UnregisterTextureResourceTypes();
    s.textureTypes = false;
  }
  // The device goes only now, after its users; the recorder is uninstalled next, since the release
  // calls still pass through it.
  s.startup.GraphicsShutdown();
  sd3d::Install(nullptr);
  o3dDevice::SetWindowHost(nullptr);
  s.installed = false;
  if (s.ownsCursor) {
    WindowSystem::Destroy();
    s.ownsCursor = false;
  }
  // Last, because the device was made on this window.
  if (s.window != nullptr) {
    s.window->Destroy();
    delete s.window;
    s.window = nullptr;
  }
}

o3dDevice* ClientGraphics::Device() const { return state_->startup.Device(); }

o3dxEffectSystem* ClientGraphics::EffectSystem() const {
  // Tests the device first, so callers get null rather than whatever the start-up returns without
  // one.
  return state_->startup.Device() != nullptr ? state_->startup.EffectSystem() : nullptr;
}

uint64_t ClientGraphics::DedicatedVideoMemory() const { return state_->GetDedicatedVideoMemory(); }

uint64_t ClientGraphics::State::GetDedicatedVideoMemory() const {
  if (startup.Device() == nullptr) return 0;
  const DisplayList& list = startup.Displays();
  const uint32_t adapter = startup.Selection().adapter;
  // The index is checked against the list: with one adapter, index 0 reads its memory and index 1
  // gives 0.
  return adapter < list.adapters.size() ? list.adapters[adapter].desc.dedicatedVideoMemory : 0;
}

oWindow* ClientGraphics::Window() const { return state_->window; }

uint32_t ClientGraphics::LiveDeviceObjects() const { return state_->recorder.LiveObjects(); }

const sd3d::Recorder& ClientGraphics::DeviceCalls() const { return state_->recorder; }

void ClientGraphics::SetFrameViewsHandler(void (*handler)(void* context, const void* viewList), void* context) {
  // The context is kept as a bare pointer and must stay valid until the handler is replaced; a
  // null handler turns the callback off.
  state_->viewsHandler = handler;
  state_->viewsContext = context;
}

// The state object itself is the render host, so the pointer is good only while this
// ClientGraphics lives.
IRenderHost* ClientGraphics::RenderHost() { return state_->startup.Device() != nullptr ? state_ : nullptr; }

IRingRockModelSource* ClientGraphics::RockModels() {
  return state_->startup.Device() != nullptr ? &state_->models : nullptr;
}

IRockRendererFactory* ClientGraphics::RockRenderers() {
  return state_->startup.Device() != nullptr ? state_->models.RockRenderers() : nullptr;
}

const DisplayList& ClientGraphics::Displays() const { return state_->startup.Displays(); }

DisplaySelection ClientGraphics::CurrentSelection() const { return state_->startup.Selection(); }

DisplaySettings ClientGraphics::CurrentSettings() const { return state_->settings; }

// Applies the change immediately instead of waiting for the next frame. If the start-up refuses
// it, the former settings are put back, so settings and display do not drift apart.
bool ClientGraphics::ApplyDisplay(const DisplaySelection& selection, const DisplaySettings& settings) {
  State& s = *state_;
  if (s.startup.Device() == nullptr) return false;
  const DisplaySettings before = s.settings;
  s.settings = settings;  // the start-up reads them while it applies
  if (s.startup.ApplyDisplayChange(selection)) return true;
  s.settings = before;
  return false;
}

const o3dSystem* ClientGraphics::DisplaySystem() const {
  return state_->startup.Device() != nullptr ? state_->startup.System() : nullptr;
}
