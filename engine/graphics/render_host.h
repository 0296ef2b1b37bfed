// IRenderHost: the application's side of rendering, as the graphics manager
// component sees it: the graphics device and the renderer's fragment render
// manager, the back buffer and the display size, the adapter's video memory,
// the folder the graphics settings live in, the device's running call
// counters, and the frame seam. While a frame driver is set, the
// application's frame hands the frame's rendering (scene submission and
// pipeline playback) to it instead of running the manager itself; the
// present stays the application's.
//
// Only an application with a device registers one; headless there is none.
// Game thread (the RunLoop thread, the device thread).
#pragma once

#include <cstdint>

class o3dDevice;
class o3dPresenterFactory;
class o3dSurface;
class oFragmentRenderManager;
class FrameViewList;
class SubscriberHub;

// The frame's rendering, run by the application between the device's
// frame begin and end; told when the host is about to release its device
// (the driver then lets every device object go; the host forgets it).
class IRenderFrameDriver {
 public:
  virtual void RenderFrame() = 0;
  virtual void OnHostClosing() = 0;

 protected:
  ~IRenderFrameDriver() = default;
};

// Running totals of what the device was sent (never reset).
struct RenderDeviceCounters {
  uint64_t draws = 0;
  uint64_t screenPasses = 0;  // draws that ran a screen pass on the target
  uint64_t clears = 0;        // render-target clears
  uint64_t presents = 0;
};

class IRenderHost {
 public:
  static constexpr const char* kInterfaceName = "IRenderHost";

  virtual o3dDevice* GetDevice() const = 0;
  virtual oFragmentRenderManager* GetRenderManager() const = 0;
  // The swap chain's back buffer (null without one).
  virtual o3dSurface* GetBackBuffer() const = 0;
  virtual uint32_t GetDisplayWidth() const = 0;
  virtual uint32_t GetDisplayHeight() const = 0;
  // The selected adapter's dedicated video memory in bytes.
  virtual uint64_t GetDedicatedVideoMemory() const = 0;
  // The folder the graphics settings are read from and written to ("" when
  // the application keeps none).
  virtual const char* GetSettingsFolder() const = 0;
  // The folder the graphics configuration ("GraphicsConfiguration.xml",
  // its copy "GraphConf.bak") is read from ("" for the working folder).
  virtual const char* GetDataFolder() const = 0;
  // The folder developer output (pipeline dumps) goes into ("" for the
  // working folder).
  virtual const char* GetOutputFolder() const { return ""; }
  virtual RenderDeviceCounters GetDeviceCounters() const = 0;
  // Null gives the frame back to the application.
  virtual void SetFrameDriver(IRenderFrameDriver* driver) = 0;
  // The factory of the device's presenters (null: the device's own); a host
  // without a device ignores it.
  virtual void SetPresenterFactory(o3dPresenterFactory* factory) { (void)factory; }
  // Told once a frame whether no head-mounted display mode is on (the
  // window shows the frames itself then); a host without a window ignores
  // it.
  virtual void SetNoHmdMode(bool noHmdMode) { (void)noHmdMode; }
  // The hubs the renderer runs before a view draws a layer and after it
  // (argument: the RenderLayer); null for a host without them.
  virtual SubscriberHub* GetLayerBeginHub() const { return nullptr; }
  virtual SubscriberHub* GetLayerDrawnHub() const { return nullptr; }
  // Told once a frame, before the pipelines draw, that the frame's views
  // are registered: the host runs the frame's view-list hubs with them, so
  // that the game's objects hand their items to those views. A host
  // without such hubs ignores it.
  virtual void OnFrameViews(const FrameViewList* views) { (void)views; }

 protected:
  ~IRenderHost() = default;
};
