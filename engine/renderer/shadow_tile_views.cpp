/*
 * Builds, links and drives the depth views that fill each light's shadow atlas. AddAtlas makes a
 * chain of views, one per tile, and reports the last to the owner and the consumers. In a frame,
 * tile 0 starts the cascade update, which hands cameras back through SetTileCameras; each pass
 * then runs BeginTile and EndTile, and frame end detaches the texture. atlases_ and cascades_ are
 * addressed with the same atlas index, so a light must enter and leave both together.
 */
#include "engine/renderer/shadow_tile_views.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/pipeline_thread_manager.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_log.h"

ShadowTileView::ShadowTileView(RenderPipeline* graph, PassKind* shadowKind, ShadowTileViews* owner, uint32_t atlasIndex,
                               uint32_t tileIndex)
    : RenderView(graph, shadowKind), atlas(atlasIndex), tile(tileIndex), owner_(owner) {}

void ShadowTileView::OnFrameBegin() {
  // A missing record counts as a light that casts no shadow, so the view is switched off.
  LightParamObject* record = owner_->Record(atlas);
  const bool on = record != nullptr && record->castsShadows != 0;
  SetActive(on);
  // The scene is switched before the reset copies it into pending, so a
  // light that starts casting is drawn in the same frame.
  if (GetScene() != nullptr && owner_->Options().varianceMaps == 0) GetScene()->enabled = on ? 1 : 0;
  RenderView::OnFrameBegin();
  // One update covers the whole atlas, so the other tiles must not repeat it.
  if (on && tile == 0) owner_->UpdateAtlas(atlas);
}

void ShadowTileView::OnFrameEnd() {
  RenderView::OnFrameEnd();
  owner_->DetachAtlasTexture(atlas);
}

void ShadowTileView::RunPassBegin(RenderNode* node, oFragmentPipelineThreadManager* recorder) {
  RenderView::RunPassBegin(node, recorder);
  // The hook names the node whose pass is running. Cascade state is set only for this view's own
  // pass, and after the base class has begun it.
  if (node == this) owner_->BeginTile(atlas, tile, recorder);
}

void ShadowTileView::RunPassEnd(RenderNode* node, oFragmentPipelineThreadManager* recorder) {
  RenderView::RunPassEnd(node, recorder);
  if (node == this) owner_->EndTile(atlas, tile);
}

// cascades_ receives this while atlases_, consumers_ and the members declared after them are not
// yet constructed, so its constructor must not call back into the host. The owner is told in the
// body, when all members exist.
ShadowTileViews::ShadowTileViews(RenderPipeline* pipeline, PassKind* shadowKind, ShadowRendererOwner* owner,
                                 const ShadowRenderOptions& options)
    : pipeline_(pipeline), shadowKind_(shadowKind), owner_(owner), options_(options), cascades_(this) {
  if (owner_ != nullptr) owner_->AddAttachment(this);
}

ShadowTileViews::~ShadowTileViews() {
  if (owner_ != nullptr) owner_->RemoveAttachment(this);
  projected_ = nullptr;
  // The pass was made with a pointer to cascades_, so it is given up while that member still
  // exists.
  DropPass();
  // The consumers are still listed here, so Destroy can tell each of them that its input is going
  // before they lose the attachment.
  for (uint32_t i = 0; i < atlases_.Count(); ++i) Destroy(&atlases_[i]);
  // Consumers keep no pointer to a renderer that is gone.
  for (ShadowRendererOwner* consumer : consumers_) consumer->RemoveAttachment(this);
}

// An atlas tracked without views has 0 tiles and so no output node.
RenderNode* ShadowTileViews::OutputNode(uint32_t atlas) const {
  if (atlas >= atlases_.Count() || atlases_[atlas].tiles == 0) return nullptr;
  return atlases_[atlas].views[atlases_[atlas].tiles - 1];
}

// The order matters: the output is reported gone while it still exists, the links are cut while
// both ends exist, and only then are the views deleted. The record and the list entry are left to
// the caller.
void ShadowTileViews::Destroy(Atlas* atlas) {
  if (atlas->tiles > 0) {
    RenderNode* output = atlas->views[atlas->tiles - 1];
    if (owner_ != nullptr) owner_->RemoveInput(output);
    for (ShadowRendererOwner* consumer : consumers_) consumer->RemoveInput(output);
  }
  for (uint32_t i = 1; i < atlas->tiles; ++i) pipeline_->Unlink(atlas->views[i - 1], 0, atlas->views[i], 0);
  for (uint32_t i = 0; i < atlas->tiles; ++i) delete atlas->views[i];
  // With no tiles left, OutputNode returns null and a second Destroy does nothing.
  atlas->tiles = 0;
}

bool ShadowTileViews::AddAtlas(LightParamObject* record, ShadowAtlasLayout layout, bool msaa) {
  if (record == nullptr) return false;
  const int32_t tiles = ShadowAtlasLayout::TileCount(layout.kind);
  // Tested before cascades_ hears of the light, so a refused layout leaves nothing behind. The
  // limit also keeps the loop below inside views, which has kMaxTiles entries.
  if (tiles > static_cast<int32_t>(kMaxTiles)) {
    o3dLog("Directional shadow: an atlas of %d tiles is refused; a light has at most four cascades\n", tiles);
    return false;
  }
  // Registering with cascades_ is the last test that can refuse the light, so a light is in both
  // lists or in neither.
  if (tiles <= 0 || !cascades_.AddAtlas(record, nullptr)) return false;
  msaa_ = msaa ? 1 : 0;
  record->atlasLayout = layout;
  Atlas atlas{record, {}, 0, layout};
  // The position the atlas will have once appended below; the views keep it to find their record.
  const uint32_t index = atlases_.Count();
  if (atlasesBuilt == 0) {
    float width = 0.0f, height = 0.0f;
    layout.AtlasSize(&width, &height);
    atlas.tiles = static_cast<uint32_t>(tiles);
    for (uint32_t i = 0; i < atlas.tiles; ++i) {
      ShadowTileView* view = new ShadowTileView(pipeline_, shadowKind_, this, index, i);
      // Tile 0 gets flag 16, tile 1 gets 32 and tile 3 gets 128; the scene's other flags are kept.
      if (view->GetScene() != nullptr) view->GetScene()->flags |= kSceneTileFlag << i;
      // Each view targets the size of the whole atlas, since the tiles share one depth texture.
      // The rectangles set below confine it to its own tile.
      view->SetTargetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0, 0);
      view->depthFormat = kDepthFormat;
      view->SetSecondaryFlag(true);
      int32_t rect[4];
      layout.TileRect(static_cast<int32_t>(i), rect);
      const uint32_t r[4] = {static_cast<uint32_t>(rect[0]), static_cast<uint32_t>(rect[1]),
                             static_cast<uint32_t>(rect[2]), static_cast<uint32_t>(rect[3])};
      view->SetTargetRect(r[0], r[1], r[2], r[3]);
      view->SetViewportRect(r[0], r[1], r[2], r[3]);
      // Tile 0 clears the whole atlas for all of them, or each its own.
      const uint32_t depthAndStencil = RenderNode::kClearDepth | RenderNode::kClearStencil;
      if (firstTileClears != 0) {
        view->SetClearValues(i == 0 ? depthAndStencil : 0, 0, 1.0f, 0, false, i == 0);
      } else {
        view->SetClearValues(depthAndStencil, 0, 1.0f, 0, false);
      }
      // The chain puts tile 0 first. If a later tile were drawn before it, tile 0's clear of the
      // whole atlas would wipe that tile's depth.
      if (i > 0) pipeline_->Link(atlas.views[i - 1], 0, view, 0);
      atlas.views[i] = view;
    }
    // The last view ends the atlas; its depth, shared along the chain, is
    // the texture the lighting samples.
    ShadowTileView* last = atlas.views[atlas.tiles - 1];
    last->SetLastNode(true);
    last->SetReadableDepth(true);
    if (owner_ != nullptr) owner_->AddInput(last);
    // Consumers attached later get this node from AttachConsumer instead.
    for (ShadowRendererOwner* consumer : consumers_) consumer->AddInput(last);
  }
  atlases_.Append(atlas);
  // Only the first atlas makes the pass, so its msaa argument decides the collection quality for
  // atlases added later too. Once the last atlas has gone, the next one added makes a new pass.
  if (options_.collectorEnabled != 0 && atlases_.Count() == 1 && pass_ == nullptr) MakePass(msaa);
  return true;
}

void ShadowTileViews::MakePass(bool msaa) {
  if (owner_ == nullptr) return;
  uint32_t width = 0, height = 0, quality = 0, samples = 0;
  owner_->GetTargetInfo(&width, &height, &quality, &samples);
  // Multisampling needs both the light's request and the option; otherwise the owner's quality is
  // replaced by 0.
  if (!msaa || options_.msaaCollection == 0) quality = 0;
  oFragmentRenderManager* manager = pipeline_->Manager();
  if (options_.projectedTexture != 0 && projected_ == nullptr) {
    projected_ = CreateProjectedTextureRenderer(manager, width, height);
  }
  DeferredShadowCollector* collector = new DeferredShadowCollector(manager, width, height, quality, options_);
  // The collector takes the current values at creation. A later SetFilterMode is passed on to it,
  // but a later change of clearValue here is not.
  collector->filterMode = filterMode_;
  collector->clearValue = clearValue;
  pass_ = new DeferredShadowPass(collector, &cascades_);
  owner_->AddPass(pass_);
}

void ShadowTileViews::DropPass() {
  if (pass_ == nullptr) return;
  // The owner lets go of the pass before the reference held here is released, so it is never told
  // about a pass that may already be gone.
  if (owner_ != nullptr) owner_->RemovePass(pass_);
  pass_->Release();
  pass_ = nullptr;
}

ProjectedTextureRenderer* ShadowTileViews::CreateProjectedTextureRenderer(oFragmentRenderManager*, uint32_t, uint32_t) {
  return nullptr;
}

DeferredShadowCollector* ShadowTileViews::GetCollector() const {
  return pass_ != nullptr ? pass_->Collector() : nullptr;
}

void ShadowTileViews::SetFilterMode(int32_t mode) {
  // Kept even when there is no collector, so that MakePass can give it to the next one.
  filterMode_ = mode;
  if (DeferredShadowCollector* collector = GetCollector()) collector->filterMode = mode;
}

// Fills the gap with the last atlas instead of shifting the rest. With three atlases, removing
// index 0 moves atlas 2 to index 0, so the order of the atlases is not kept.
void ShadowTileViews::RemoveAtlas(LightParamObject* record) {
  for (uint32_t i = 0; i < atlases_.Count(); ++i) {
    if (atlases_[i].record != record) continue;
    Destroy(&atlases_[i]);
    cascades_.RemoveAtlas(record);
    const uint32_t last = atlases_.Count() - 1;
    if (i != last) {
      atlases_[i] = atlases_[last];
      // The moved views must learn their new index. With the old one, Record would return null and
      // they would switch themselves off at the next frame begin.
      for (uint32_t t = 0; t < atlases_[i].tiles; ++t) atlases_[i].views[t]->atlas = i;
    }
    atlases_.Resize(last, Atlas{});
    // The pass serves all atlases together, so it goes only with the last one.
    if (atlases_.Count() == 0) DropPass();
    return;
  }
}

ShadowTileView* ShadowTileViews::GetTileView(uint32_t atlas, uint32_t tile) const {
  if (atlas >= atlases_.Count() || tile >= kMaxTiles || tile >= atlases_[atlas].tiles) return nullptr;
  return atlases_[atlas].views[tile];
}

void ShadowTileViews::AttachConsumer(ShadowRendererOwner* consumer) {
  if (consumer == nullptr) return;
  for (ShadowRendererOwner* c : consumers_) {
    if (c == consumer) return;
  }
  consumer->AddAttachment(this);
  consumers_.Append(consumer);
  // Hands over the atlases that already exist; AddAtlas reports the ones that follow.
  for (uint32_t a = 0; a < atlases_.Count(); ++a) {
    if (RenderNode* output = OutputNode(a)) consumer->AddInput(output);
  }
}

void ShadowTileViews::DetachConsumer(ShadowRendererOwner* consumer) {
  for (uint32_t i = 0; i < consumers_.Count(); ++i) {
    if (consumers_[i] != consumer) continue;
    consumer->RemoveAttachment(this);
    // The last consumer fills the gap, so the consumers' order is not kept.
    consumers_[i] = consumers_[consumers_.Count() - 1];
    consumers_.Resize(consumers_.Count() - 1, nullptr);
    for (uint32_t a = 0; a < atlases_.Count(); ++a) {
      if (RenderNode* output = OutputNode(a)) consumer->RemoveInput(output);
    }
    return;
  }
}

void ShadowTileViews::CollectOutputs(oArray<RenderNode*>* out) const {
  for (uint32_t a = 0; a < atlases_.Count(); ++a) {
    if (RenderNode* output = OutputNode(a)) out->Append(output);
  }
}

void ShadowTileViews::MarkShadowsAvailable() {
  // Records are borrowed pointers. A light must outlive its entry here, because the frame
  // operations write through them.
  for (uint32_t i = 0; i < atlases_.Count(); ++i) atlases_[i].record->shadowAvailable = 1;
}

void ShadowTileViews::MarkShadowsUnavailable() {
  for (uint32_t i = 0; i < atlases_.Count(); ++i) atlases_[i].record->shadowAvailable = 0;
}

void ShadowTileViews::ClearAtlasTextures() {
  if (keepAtlasTextures != 0) return;
  for (uint32_t i = 0; i < atlases_.Count(); ++i) atlases_[i].record->atlasTexture = nullptr;
}

void ShadowTileViews::FinishFrame() {
  for (uint32_t i = 0; i < atlases_.Count(); ++i) {
    const Atlas& a = atlases_[i];
    if (atlasesBuilt == 0 && a.tiles > 0) {
      StoreAtlasTexture(i);
      // Passing the last tile's index gives the cascade arithmetic the same call that EndTile
      // makes after the last tile: with three tiles the index is 2. The texture is stored first,
      // as it is in EndTile.
      cascades_.FinishAtlas(i, a.tiles - 1);
    }
    a.record->shadowAvailable = 1;
  }
}

void ShadowTileViews::ResetFrame() {
  ClearAtlasTextures();
  MarkShadowsUnavailable();
}

RenderCamera* ShadowTileViews::SceneCamera() {
  FragmentScene* scene = owner_ != nullptr ? owner_->GetScene() : nullptr;
  return scene != nullptr ? scene->cullCamera : nullptr;
}

void ShadowTileViews::SetTileCameras(uint32_t atlas, uint32_t tile, const RenderCamera& render,
                                     const RenderCamera& culling, const ShadowCasterVolume&, float texelWorldSize) {
  ShadowTileView* view = GetTileView(atlas, tile);
  // Null for an atlas tracked without views, which has nowhere to put the cameras.
  if (view == nullptr) return;
  view->SetCameras(const_cast<RenderCamera*>(&render), const_cast<RenderCamera*>(&culling));
  view->texelWorldSize = texelWorldSize;
}

void ShadowTileViews::CollectCullingFrusta(oArray<ShadowCullingFrustum>* out) {
  out->Clear();
  // The bound on a keeps the index k inside cullCameras_ and cullVolumes_; atlases beyond
  // kMaxAtlases give no frusta.
  for (uint32_t a = 0; a < atlases_.Count() && a < DirectionalShadowRenderer::kMaxAtlases; ++a) {
    if (!cascades_.UpdateCascades(a)) continue;
    for (uint32_t t = 0; t < atlases_[a].tiles; ++t) {
      ShadowTileView* view = atlases_[a].views[t];
      if (view->active == 0) continue;
      // Result takes a tile but no atlas, so each fit is copied out before the next atlas is
      // updated.
      const CascadeFitResult& fit = cascades_.Result(t);
      // Each tile has a fixed slot: atlas 1, tile 2 uses slot 6. The pointers put in out therefore
      // stay valid as more frusta are added, until the next collection overwrites the slots.
      const uint32_t k = a * kMaxTiles + t;
      cullCameras_[k].CopyFrom(fit.cullingCamera);
      cullVolumes_[k] = fit.volume;
      const oVector4 texel = fit.texelWorldSize;
      // Texel sizes of (0.2, 0.5) give the row (0.5, 0.5), and (0.5, 0.2) gives (0.5, 0.2).
      const float larger = texel.x() > texel.y() ? texel.x() : texel.y();
      out->Append(ShadowCullingFrustum{&cullCameras_[k], &cullVolumes_[k], oVector4(larger, texel.y(), 0.0f, 0.0f),
                                       view->GetScene(), fit.cullingCamera.fieldOfView});
    }
  }
}

void ShadowTileViews::UpdateAtlas(uint32_t atlas) {
  // The renderer's atlases follow this list's order.
  cascades_.UpdateCascades(atlas);
}

void ShadowTileViews::BeginTile(uint32_t atlas, uint32_t tile, oFragmentPipelineThreadManager* recorder) {
  LightParamObject* record = Record(atlas);
  // The record's bias arrays are indexed by cascade, so a tile at or past kCascades is turned away
  // before they are read.
  if (record == nullptr || tile >= static_cast<uint32_t>(LightParamObject::kCascades)) return;
  oFragmentRenderManager* manager = pipeline_->Manager();
  // A recorder's context comes first, so the bias reaches the context this pass is recorded with.
  // Without a recorder the manager's is used, and with neither the bias and clamp steps are
  // skipped.
  RenderContext* context = recorder != nullptr ? recorder->GetRenderContext(true)
                                               : (manager != nullptr ? manager->GetRenderContext(true) : nullptr);
  o3dDeviceContext* device = context != nullptr && context->DeviceContext() != nullptr ? context->DeviceContext()
                                                                                       : o3dDeviceContext::Current();
  const int cascade = static_cast<int>(tile);
  if (device != nullptr && manager != nullptr) {
    device->SetRasterizerState(record->GetCascadeRasterizerState(cascade, manager->Device()));
  }
  if (context != nullptr) {
    context->SetShadowBiasParams(record->shadowBiasA[cascade], record->shadowBiasB[cascade]);
    context->SetShadowNearClamp(true);
  }
}

void ShadowTileViews::StoreAtlasTexture(uint32_t atlas) {
  RenderNode* output = OutputNode(atlas);
  cascades_.SetAtlasTexture(atlas, output != nullptr ? output->depthTexture : nullptr);
}

void ShadowTileViews::EndTile(uint32_t atlas, uint32_t tile) {
  if (atlas >= atlases_.Count()) return;
  // Runs after each tile, but the texture must be in place before FinishAtlas, which uses the tile
  // index to recognise the atlas's last tile.
  StoreAtlasTexture(atlas);
  cascades_.FinishAtlas(atlas, tile);
}

void ShadowTileViews::DetachAtlasTexture(uint32_t atlas) { cascades_.DetachAtlasTexture(atlas); }

void ShadowTileViews::OnLightingFrameBegin() {}

// Clears the textures whatever keepAtlasTextures says, unlike ClearAtlasTextures.
void ShadowTileViews::OnLightingFrameEnd() {
  for (uint32_t i = 0; i < atlases_.Count(); ++i) atlases_[i].record->atlasTexture = nullptr;
}
