/*
 * Draws the backdrop for each view from a record that the renderer owns in views_ and that the
 * scene points to through its slot entry. PrepareItems and DrawLayer both find the record through
 * that entry, the first to answer a layer mask, the second to write the settings into the effect
 * and draw the quad. ReleaseFrameItems clears the per-frame marks but keeps the records, which
 * live until their scene is removed or the renderer goes.
 */
#include "engine/graphics/galaxy_background_renderer.h"

#include <algorithm>

#include "engine/graphics/galaxy_background_kernel.h"
#include "engine/graphics/saved_draw_states.h"
#include "engine/renderer/effect_library.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3dx/o3dx_effect.h"

// Clears the entry only if it still points here, so a record that never got the slot leaves
// another's entry alone. It reads both the owner's slot and the scene, so both must outlive the
// record.
GalaxyBackgroundView::~GalaxyBackgroundView() {
  if (scene_ != nullptr && owner_ != nullptr && scene_->RendererNode(owner_->slot) == this) {
    scene_->ClearRendererNode(owner_->slot);
  }
}

GalaxyBackgroundRenderer::GalaxyBackgroundRenderer(oFragmentRenderManager* owner, o3dxEffect* effect,
                                                   QuadRenderer* quads)
    : FragmentRenderer(owner), effect_(effect), quads_(quads) {
  GalaxyBackgroundKernel::Register();
  if (effect_ != nullptr) effect_->AddRef();
  // Attaching comes last because it can bring calls to OnSceneAdded, which need the slot and a
  // constructed views_. A slot of -1 means the renderer has no place in the scenes' tables.
  if (manager != nullptr && slot != -1) manager->AttachRendererToViews(this);
}

GalaxyBackgroundRenderer::~GalaxyBackgroundRenderer() {
  if (effect_ != nullptr) effect_->Release();
  effect_ = nullptr;
  if (manager != nullptr && slot != -1) manager->DetachRendererFromViews(this);
  views_.clear();
}

void GalaxyBackgroundRenderer::ReleaseFrameItems() {
  for (const auto& view : views_) {
    view->present = 0;
    view->valueWord = 0;
  }
  status[0] = 1;
}

// The cast is unchecked, so the slot must hold either null or a GalaxyBackgroundView. The owner
// test then turns away a record that another renderer of this class put under the same slot
// number.
GalaxyBackgroundView* GalaxyBackgroundRenderer::ViewRecord(FragmentScene* scene) const {
  if (scene == nullptr) return nullptr;
  auto* record = static_cast<GalaxyBackgroundView*>(scene->RendererNode(slot));
  return record != nullptr && record->Owner() == this ? record : nullptr;
}

// A non-zero value word is returned whatever the pass kind: a word of 4 answers 4 everywhere. With
// a word of 0, a kindValue of 3 answers 1 and a kindValue of 2 answers 0.
uint32_t GalaxyBackgroundRenderer::PrepareItems(FragmentScene* scene, PassKind* passKind) {
  const GalaxyBackgroundView* record = ViewRecord(scene);
  if (record == nullptr || record->present == 0) return 0;
  if (record->valueWord != 0) return record->valueWord;
  // Only a model provider gives a value word: a backdrop without one draws
  // in the backdrop pass's first layer, behind everything else.
  return passKind != nullptr && (passKind->kindValue & kBackdropPass) != 0 ? kFirstLayerMask : 0;
}

void GalaxyBackgroundRenderer::DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer*, uint32_t,
                                         RenderContext* context) {
  // Tested again here because PrepareItems can return a value word for a pass that doesn't draw
  // the backdrop.
  if (passKind == nullptr || (passKind->kindValue & kBackdropPass) == 0) return;
  GalaxyBackgroundView* record = ViewRecord(scene);
  // A record is found only for a non-null scene, so scene can be used below without its own check.
  if (record == nullptr || record->settings.Texture() == nullptr || effect_ == nullptr || context == nullptr) return;
  const uint32_t viewFlags = context->viewFlags;
  const float brightness = GalaxyBackgroundParams::Brightness(record->settings, viewFlags, record->ownBrightness);
  RenderCamera* camera = scene->mainCamera;
  if (camera == nullptr) return;
  // Both updates come before Write, which takes the camera's view and projection matrices as they
  // stand.
  camera->UpdateView();
  camera->UpdateProjection();
  if (!GalaxyBackgroundParams::Write(effect_, record->settings, bodies_, brightness, camera->view,
                                     camera->projection)) {
    return;
  }
  // Looked up at each draw, so a quad renderer that the manager gets after construction is still
  // found.
  QuadRenderer* quads = quads_ != nullptr ? quads_ : (manager != nullptr ? manager->quads : nullptr);
  if (quads == nullptr) return;
  // The backdrop's effect sets its own blend, depth and rasterizer states;
  // what the view draws after it finds the states it had before.
  const SavedDrawStates saved(context->DeviceContext());
  effect_->SetTechnique(0);
  if (effect_->Apply()) {
    quads->DrawFullScreenQuad(false, false);
    ++draws_;
  }
}

void GalaxyBackgroundRenderer::OnSceneAdded(FragmentScene* scene) {
  if (scene == nullptr || scene->RendererNode(slot) != nullptr) return;
  auto record = std::make_unique<GalaxyBackgroundView>(this, scene);
  // If the scene refuses the entry, the record is deleted on return. On success the scene's raw
  // pointer stays good when views_ grows, since only the unique_ptr moves, not the record.
  if (!scene->SetRendererNode(slot, record.get())) return;
  views_.push_back(std::move(record));
}

// Erasing a record runs its destructor, which clears the scene's entry, so the scene must still be
// alive here. The remaining records keep their order, which ViewAt relies on.
void GalaxyBackgroundRenderer::OnSceneRemoved(FragmentScene* scene) {
  views_.erase(std::remove_if(views_.begin(), views_.end(),
                              [scene](const std::unique_ptr<GalaxyBackgroundView>& v) { return v->Scene() == scene; }),
               views_.end());
}

GalaxyBackgroundRosterRenderer::GalaxyBackgroundRosterRenderer(oFragmentRenderManager* manager, o3dxEffect* effect)
    : renderer_(std::make_unique<GalaxyBackgroundRenderer>(manager, effect)) {}

// A missing library or effect still yields a renderer: it keeps records for its scenes but draws
// nothing. The caller owns the returned object.
RosterRenderer* GalaxyBackgroundRosterRenderer::Make(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  const ShaderGlobals* globals = context.manager->shaderGlobals;
  o3dxEffect* effect =
      globals != nullptr && globals->library != nullptr ? globals->library->Find(kEffectName) : nullptr;
  return new GalaxyBackgroundRosterRenderer(context.manager, effect);
}
