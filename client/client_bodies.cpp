/*
 * Relays scenes from the renderer to the body hub: a pass on gRenderSceneHub wraps each accepted
 * scene in a BodyRenderView and runs gBodyViewHub with it. Start and Stop join and leave the scene
 * hub. The slot that links the pass lives in the heap-allocated State, so the state has to outlast
 * the subscription.
 */
#include "client/client_bodies.h"

#include "client/client_renderer.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "galaxy/bodyrender/render_services.h"

SubscriberHub gBodyViewHub;

struct ClientBodies::State {
  SubscriberSlot slot;
  bool subscribed = false;

  // The scene hub's pass: the bodies' submission for the scene's view.
  bool SubmitBodies(const FragmentScene& scene) {
    // Galaxy-map scenes are left out as well as far layers; either flag alone is enough.
    if ((scene.flags & (FragmentScene::kFarLayer | FragmentScene::kGalaxyMap)) != 0) return false;
    BodyRenderView view;
    view.view = &scene;
    if (const RenderCamera* camera = scene.mainCamera) {
      const oVector4 t = camera->transform.translation;
      view.cameraPosition = oVector4(t.x(), t.y(), t.z(), 1.0f);
      view.fieldOfView = camera->fieldOfView;
    }
    // The view lives on this stack frame, so the pointer handed to the hub's subscribers is good
    // only until Run returns.
    const void* argument = &view;
    gBodyViewHub.Run(&argument);
    return false;
  }
};

namespace {

const UpdatePass<ClientBodies::State, &ClientBodies::State::slot, const FragmentScene&,
                 &ClientBodies::State::SubmitBodies>
    kBodiesPass;

}  // namespace

ClientBodies::ClientBodies() : state_(new State()) {}

ClientBodies::~ClientBodies() {
  // Leaves the hub first, since the subscribed slot is part of the state deleted next.
  Stop();
  delete state_;
  // The hub is a global: its lists (engine heap) go with the bodies, before
  // the heap does.
  gBodyViewHub.ReleaseLists();
}

void ClientBodies::Start() {
  State& s = *state_;
  if (s.subscribed) return;
  s.subscribed = SubscriberSlot::SubscribeHub(s.slot, gRenderSceneHub, kBodiesPass) != nullptr;
}

void ClientBodies::Stop() {
  State& s = *state_;
  if (s.subscribed) SubscriberSlot::UnsubscribeHub(s.slot, gRenderSceneHub, kBodiesPass);
  s.subscribed = false;
}
