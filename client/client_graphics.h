// The client's graphics: with a display (monitors configured) the game
// window, the graphics device made on it by the start-up's device job, the
// display changes and the frame's present; headless, one log line and
// nothing else. Here the device is the recording stand-in device, set up
// with one adapter whose outputs are the display's monitors.
// Everything runs on the RunLoop thread (the device thread); the window is
// made on the main thread through the window layer.
#pragma once

#include <cstdint>

#include "client/client_display_settings.h"

class ClientVideoCapture;
class FrameworkApplication;
class IRenderHost;
class IRingRockModelSource;
class IRockRendererFactory;
class XmlElement;
struct DisplayConfiguration;
class o3dDevice;
class o3dxEffectSystem;
class oWindow;
namespace sd3d {
class Recorder;
}

class ClientGraphics final : public ClientDisplayHost {
 public:
  explicit ClientGraphics(FrameworkApplication& application);
  ~ClientGraphics();
  ClientGraphics(const ClientGraphics&) = delete;
  ClientGraphics& operator=(const ClientGraphics&) = delete;

  // Runs the device job when the display has monitors (display settings
  // from the given document root, null: defaults). False when a display
  // exists and no device could be made.
  bool Start(const DisplayConfiguration* display, const XmlElement* displaySettings);
  // The game window's size when it is made (0: the window layer's default);
  // a stand-in monitor's mode, so the back buffer is that size.
  void SetWindowSize(uint32_t width, uint32_t height);
  // Once a frame: a pending display change, the frame and its present.
  void Frame();
  // The capture that is given each finished frame before its present.
  void SetVideoCapture(ClientVideoCapture* capture);
  // Called within the frame once the graphics manager has registered the
  // frame's views (argument: the frame's view list), before the pipelines
  // draw.
  void SetFrameViewsHandler(void (*handler)(void* context, const void* viewList), void* context);
  // Asks for a display change (resolution index in the display list, full
  // screen 0/1/2), made by the next frame's display-change job.
  void RequestDisplayChange(uint32_t resolution, int32_t fullScreen);
  // Releases the device (logging its call summary) and the window.
  void ShutDown();

  o3dDevice* Device() const;
  // The effect system the start-up made on the device (null without one).
  o3dxEffectSystem* EffectSystem() const;
  // The selected adapter's dedicated video memory in bytes; 0 without a
  // device.
  uint64_t DedicatedVideoMemory() const;
  oWindow* Window() const;
  uint32_t LiveDeviceObjects() const;
  // The stand-in device's record of the calls it was sent.
  const sd3d::Recorder& DeviceCalls() const;
  // The render host the graphics manager draws through; null without a
  // device.
  IRenderHost* RenderHost();
  // The rock items' models of the stand-in model pack (ClientModels); null
  // without a device.
  IRingRockModelSource* RockModels();
  // The ring and asteroid cells' rock renderers (ClientModels); null
  // without a device.
  IRockRendererFactory* RockRenderers();

  // ClientDisplayHost: the start-up's display list and selection, the
  // display settings; a change applied at once.
  const DisplayList& Displays() const override;
  DisplaySelection CurrentSelection() const override;
  DisplaySettings CurrentSettings() const override;
  bool ApplyDisplay(const DisplaySelection& selection, const DisplaySettings& settings) override;
  const o3dSystem* DisplaySystem() const override;

 private:
  struct State;
  State* state_;
};
