/*
 * Owns the fragment render manager and turns the render host's callbacks into runs of global hubs.
 * Start builds the manager, and until then Frame does nothing. A frame driver, while set, takes
 * over the whole frame, and ShutDown lets go of it before the manager is destroyed.
 */
#include "client/client_renderer.h"

#include "engine/graphics/render_host.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/o3dx/o3dx_effect_system.h"

SubscriberHub gRenderBeforeHub;
SubscriberHub gRenderAfterHub;
SubscriberHub gRenderLayerBeginHub;
SubscriberHub gRenderLayerDrawnHub;
SubscriberHub gRenderSceneHub;

struct ClientRenderer::Host final : FragmentRenderHost {
  void HookBeforeRender() override { gRenderBeforeHub.Run(nullptr); }
  void HookAfterRender() override { gRenderAfterHub.Run(nullptr); }
  void OnLayerBegin(RenderLayer* layer) override { gRenderLayerBeginHub.Run(layer); }
  void OnLayerDrawn(RenderLayer* layer) override { gRenderLayerDrawnHub.Run(layer); }
  void SceneCallback(FragmentScene* scene) override { gRenderSceneHub.Run(scene); }

  oFragmentRenderManager* manager = nullptr;
};

ClientRenderer::ClientRenderer() : host_(new Host()) {}

ClientRenderer::~ClientRenderer() {
  ShutDown();
  // The manager was built with a pointer to this host, so it has to be gone first.
  delete host_;
  // The hubs are globals: their lists (engine heap) go with the renderer,
  // before the heap does.
  for (SubscriberHub* hub :
       {&gRenderBeforeHub, &gRenderAfterHub, &gRenderLayerBeginHub, &gRenderLayerDrawnHub, &gRenderSceneHub}) {
    hub->ReleaseLists();
  }
}

void ClientRenderer::Start(o3dDevice* device, o3dxEffectSystem* effectSystem) {
  // Without a device no manager is made and frames stay idle; a second start keeps the existing
  // manager.
  if (device == nullptr || host_->manager != nullptr) return;
  host_->manager =
      new oFragmentRenderManager(host_, device, effectSystem, o3dxEffectSystem::kArchivePath, 7, 24, 0x8000);
  RendererStartup(host_->manager);
}

void ClientRenderer::Frame() {
  oFragmentRenderManager* manager = host_->manager;
  if (manager == nullptr) return;
  if (driver_ != nullptr) {
    driver_->RenderFrame();
    return;
  }
  manager->SubmitScenes(false);
  manager->RenderFrame(true);
}

void ClientRenderer::ShutDown() {
  if (IRenderFrameDriver* driver = driver_) {
    // Cleared before the call, so a frame run from inside the callback would no longer reach the
    // closing driver.
    driver_ = nullptr;
    driver->OnHostClosing();
  }
  if (host_->manager == nullptr) return;
  RendererShutdown();
  delete host_->manager;
  // The null makes the destructor's repeated ShutDown a no-op here and lets Start build a new
  // manager.
  host_->manager = nullptr;
}

oFragmentRenderManager* ClientRenderer::Manager() const { return host_->manager; }
