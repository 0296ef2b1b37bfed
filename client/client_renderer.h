// The client's side of the renderer core: the application's render host
// (hooks 3, 5, 6 and 7 run the four render hook hubs below; the scene
// callback runs the scene hub with the scene), and the fragment render
// manager made after the graphics device ("Win32\EffectsBinary\Effects.arc",
// 7 pass kinds, 24 renderers, a first arena block of 0x8000 bytes) with the
// renderer's start-up and shutdown around it. While the graphics manager
// drives frames (its frame driver set), each frame is its; otherwise each
// frame submits the scenes and renders the pipelines.
//
// Threads: the RunLoop thread (the device thread).
#pragma once

#include <cstdint>

class IRenderFrameDriver;
class SubscriberHub;
class o3dDevice;
class o3dxEffectSystem;
class oFragmentRenderManager;

// The render hook hubs: before rendering (hook 3), after rendering (hook 5),
// before a view draws a layer (hook 6, argument: the layer) and after it
// (hook 7, argument: the layer); and the scene submission (argument: the
// scene).
extern SubscriberHub gRenderBeforeHub;
extern SubscriberHub gRenderAfterHub;
extern SubscriberHub gRenderLayerBeginHub;
extern SubscriberHub gRenderLayerDrawnHub;
extern SubscriberHub gRenderSceneHub;

class ClientRenderer {
 public:
  ClientRenderer();
  ~ClientRenderer();
  ClientRenderer(const ClientRenderer&) = delete;
  ClientRenderer& operator=(const ClientRenderer&) = delete;

  // Makes the manager on the device and runs the renderer's start-up.
  void Start(o3dDevice* device, o3dxEffectSystem* effectSystem);
  // One frame: scene submission, then the pipelines between the frame's
  // begin and end.
  void Frame();
  // The renderer's shutdown, then the manager goes (before the device).
  void ShutDown();

  oFragmentRenderManager* Manager() const;
  void SetFrameDriver(IRenderFrameDriver* driver) { driver_ = driver; }

 private:
  struct Host;
  Host* host_;
  IRenderFrameDriver* driver_ = nullptr;
};
