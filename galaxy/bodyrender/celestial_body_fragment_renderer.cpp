/*
 * Passes the render manager's callbacks on to the body renderer, which holds the view records and
 * submissions. The roster entry owns both objects and its Initialise asks to be called again until
 * the renderer has joined the views. In a frame, PrepareItems answers with a layer bit, DrawLayer
 * sets the camera and pass kind and then renders, and ReleaseFrameItems clears what was submitted.
 */
#include "galaxy/bodyrender/celestial_body_fragment_renderer.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/shader_globals.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"

namespace celestial_fragments_detail {

// Falls back to the origin without a scene or main camera. PrepareItems and DrawLayer both use it,
// so rings are ordered from the same point the bodies are drawn from.
oVector4 CameraPosition(const FragmentScene* scene) {
  if (scene == nullptr || scene->mainCamera == nullptr) return oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  const oVector4 t = scene->mainCamera->transform.translation;
  return oVector4(t.x(), t.y(), t.z(), 1.0f);
}

RosterRenderer* MakeCelestialBodyEntry(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  return new CelestialBodyRosterEntry(context.manager);
}

}  // namespace celestial_fragments_detail

CelestialBodyFragmentRenderer::CelestialBodyFragmentRenderer(oFragmentRenderManager* renderManager,
                                                             CelestialBodyRenderer* bodies, uint32_t layer)
    : FragmentRenderer(renderManager), bodies_(bodies), layer_(layer) {}

CelestialBodyFragmentRenderer::~CelestialBodyFragmentRenderer() {
  // The manager is told only if the views were joined, and while this object is still whole.
  if (attached_ && manager != nullptr) manager->DetachRendererFromViews(this);
}

bool CelestialBodyFragmentRenderer::Initialise() {
  // Once attached, a repeated call returns true without joining twice; a missing manager or body
  // renderer returns false.
  if (attached_ || manager == nullptr || bodies_ == nullptr) return attached_;
  o3dxEffect* globals = manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
  // The views are joined once the star binder and its edge ring exist.
  if (bodies_->Initialise(manager->Device(), globals)) {
    manager->AttachRendererToViews(this);
    attached_ = true;
  }
  return attached_;
}

// Empties the submissions of every view but keeps the view records, which live as long as their
// scenes.
void CelestialBodyFragmentRenderer::ReleaseFrameItems() {
  if (bodies_ != nullptr) bodies_->ResetFrame();
}

uint32_t CelestialBodyFragmentRenderer::PrepareItems(FragmentScene* scene, PassKind* passKind) {
  (void)passKind;
  // Shifting a 32-bit value by 32 or more is undefined, so such a layer draws nothing.
  if (bodies_ == nullptr || layer_ >= 32) return 0;
  // More than a query: PassMask also sorts newly submitted distant rings nearest first, ahead of
  // the draw.
  const uint32_t passes = bodies_->PassMask(scene, celestial_fragments_detail::CameraPosition(scene));
  // The mask is only tested for being non-zero; the answer is a layer bit, so layer 0 gives 1.
  return passes != 0 ? 1u << layer_ : 0u;
}

// Nothing to prepare here, as DrawLayer sets the view state itself.
void CelestialBodyFragmentRenderer::BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) {
  (void)scene, (void)passKind, (void)device;
}

void CelestialBodyFragmentRenderer::DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer,
                                              uint32_t jobIndex, RenderContext* context) {
  (void)jobIndex;
  if (bodies_ == nullptr || scene == nullptr || layer == nullptr || layer->index != layer_) return;
  if (const RenderCamera* camera = scene->mainCamera) {
    constexpr float kDegreesPerRadian = 57.29578f;
    // Must come before Render, which copies the camera into each binder's view state. The field of
    // view goes over in degrees: 1.0472 radians becomes about 60.
    bodies_->SetViewCamera(camera->transform, camera->fieldOfView * kDegreesPerRadian);
  }
  bodies_->SetViewPassKind(passKind != nullptr ? passKind->slot : BodyViewState::kAnyPassKind);
  // With every filter bit set, a node is left out only when it has no binder or its own pass mask
  // is zero.
  bodies_->Render(scene, kAllPasses, celestial_fragments_detail::CameraPosition(scene), &scene->cullingVolume,
                  context != nullptr ? context->globalEffect : nullptr, context);
}

// Submissions to a scene without a record are dropped, so this has to come first. A scene that
// already has one keeps it.
void CelestialBodyFragmentRenderer::OnSceneAdded(FragmentScene* scene) {
  if (bodies_ != nullptr) bodies_->CreateViewRecord(scene);
}

void CelestialBodyFragmentRenderer::OnSceneRemoved(FragmentScene* scene) {
  if (bodies_ != nullptr) bodies_->DestroyViewRecord(scene);
}

// bodies_ is declared before fragments_, so it already exists when its raw pointer is handed over.
CelestialBodyRosterEntry::CelestialBodyRosterEntry(oFragmentRenderManager* manager)
    : bodies_(std::make_unique<CelestialBodyRenderer>()),
      fragments_(std::make_unique<CelestialBodyFragmentRenderer>(manager, bodies_.get())) {}

uint32_t CelestialBodyRosterEntry::Initialise() { return fragments_->Initialise() ? kGoOn : kTryLater; }

// The fragment renderer goes first: it detaches from the manager and holds a raw pointer to the
// body renderer.
CelestialBodyRosterEntry::~CelestialBodyRosterEntry() {
  fragments_.reset();
  bodies_.reset();
}

bool RegisterCelestialBodyRenderer() {
  return RendererRoster::SetFactory(CelestialBodyRosterEntry::kPosition,
                                    celestial_fragments_detail::MakeCelestialBodyEntry);
}

// Clears the position only while it still holds this factory, so one set by other code stays.
void UnregisterCelestialBodyRenderer() {
  if (RendererRoster::Factory(CelestialBodyRosterEntry::kPosition) ==
      celestial_fragments_detail::MakeCelestialBodyEntry)
    RendererRoster::SetFactory(CelestialBodyRosterEntry::kPosition, nullptr);
}
