#include "engine/renderer/shadow_tile_views.h"

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_log.h"

ShadowTileView::ShadowTileView(RenderPipeline* graph, PassKind* shadowKind, ShadowTileViews* owner, uint32_t atlasIndex,
                               uint32_t tileIndex)
    : RenderView(graph, shadowKind), atlas(atlasIndex), tile(tileIndex), owner_(owner) {}

void ShadowTileView::OnFrameBegin() {
  RenderView::OnFrameBegin();
  LightParamObject* record = owner_->Record(atlas);
  const bool on = record != nullptr && record->castsShadows != 0;
  SetActive(on);
  if (GetScene() != nullptr) GetScene()->enabled = on ? 1 : 0;
  if (on && tile == 0) owner_->UpdateAtlas(atlas);
}

ShadowTileViews::ShadowTileViews(RenderPipeline* pipeline, PassKind* shadowKind, DeferredLightingNodes* owner)
    : pipeline_(pipeline), shadowKind_(shadowKind), owner_(owner), cascades_(this) {
  if (owner_ != nullptr) owner_->AddAttachment(this);
}

ShadowTileViews::~ShadowTileViews() {
  if (owner_ != nullptr) owner_->RemoveAttachment(this);
  for (uint32_t i = 0; i < atlases_.Count(); ++i) Destroy(&atlases_[i]);
}

void ShadowTileViews::Destroy(Atlas* atlas) {
  if (owner_ != nullptr && atlas->tiles > 0) owner_->RemoveInput(atlas->views[atlas->tiles - 1]);
  for (uint32_t i = 1; i < atlas->tiles; ++i) pipeline_->Unlink(atlas->views[i - 1], 0, atlas->views[i], 0);
  for (uint32_t i = 0; i < atlas->tiles; ++i) delete atlas->views[i];
  atlas->tiles = 0;
}

bool ShadowTileViews::AddAtlas(LightParamObject* record, ShadowAtlasLayout layout) {
  if (record == nullptr) return false;
  const int32_t tiles = ShadowAtlasLayout::TileCount(layout.kind);
  if (tiles > static_cast<int32_t>(kMaxTiles)) {
    o3dLog("Directional shadow: an atlas of %d tiles is refused; a light has at most four cascades\n", tiles);
    return false;
  }
  if (tiles <= 0 || !cascades_.AddAtlas(record, nullptr)) return false;
  record->atlasLayout = layout;
  float width = 0.0f, height = 0.0f;
  layout.AtlasSize(&width, &height);
  Atlas atlas{record, {}, static_cast<uint32_t>(tiles), layout};
  const uint32_t index = atlases_.Count();
  for (uint32_t i = 0; i < atlas.tiles; ++i) {
    ShadowTileView* view = new ShadowTileView(pipeline_, shadowKind_, this, index, i);
    view->SetTargetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0, 0);
    view->depthFormat = kDepthFormat;
    view->SetSecondaryFlag(true);
    int32_t rect[4];
    layout.TileRect(static_cast<int32_t>(i), rect);
    view->SetViewportRect(static_cast<uint32_t>(rect[0]), static_cast<uint32_t>(rect[1]), static_cast<uint32_t>(rect[2]),
                          static_cast<uint32_t>(rect[3]));
    // Tile 0 clears the whole atlas for all of them, or each its own.
    const bool clears = firstTileClears == 0 || i == 0;
    view->SetClearValues(clears ? RenderNode::kClearDepth | RenderNode::kClearStencil : 0, 0, 1.0f, 0, false);
    if (i > 0) pipeline_->Link(atlas.views[i - 1], 0, view, 0);
    atlas.views[i] = view;
  }
  atlases_.Append(atlas);
  if (owner_ != nullptr) owner_->AddInput(atlas.views[atlas.tiles - 1]);
  return true;
}

void ShadowTileViews::RemoveAtlas(LightParamObject* record) {
  for (uint32_t i = 0; i < atlases_.Count(); ++i) {
    if (atlases_[i].record != record) continue;
    Destroy(&atlases_[i]);
    cascades_.RemoveAtlas(record);
    const uint32_t last = atlases_.Count() - 1;
    if (i != last) {
      atlases_[i] = atlases_[last];
      for (uint32_t t = 0; t < atlases_[i].tiles; ++t) atlases_[i].views[t]->atlas = i;
    }
    atlases_.Resize(last, Atlas{});
    return;
  }
}

ShadowTileView* ShadowTileViews::GetTileView(uint32_t atlas, uint32_t tile) const {
  if (atlas >= atlases_.Count() || tile >= kMaxTiles || tile >= atlases_[atlas].tiles) return nullptr;
  return atlases_[atlas].views[tile];
}

RenderCamera* ShadowTileViews::SceneCamera() {
  FragmentScene* scene = owner_ != nullptr ? owner_->GetScene() : nullptr;
  return scene != nullptr ? scene->cullCamera : nullptr;
}

void ShadowTileViews::SetTileCameras(uint32_t atlas, uint32_t tile, const RenderCamera& render,
                                     const RenderCamera& culling, const ShadowCasterVolume&, float texelWorldSize) {
  ShadowTileView* view = GetTileView(atlas, tile);
  if (view == nullptr) return;
  view->SetCameras(const_cast<RenderCamera*>(&render), const_cast<RenderCamera*>(&culling));
  view->texelWorldSize = texelWorldSize;
}

void ShadowTileViews::CollectCullingFrusta(oArray<ShadowCullingFrustum>* out) {
  out->Clear();
  for (uint32_t a = 0; a < atlases_.Count() && a < DirectionalShadowRenderer::kMaxAtlases; ++a) {
    if (!cascades_.UpdateCascades(a)) continue;
    for (uint32_t t = 0; t < atlases_[a].tiles; ++t) {
      ShadowTileView* view = atlases_[a].views[t];
      if (view->active == 0) continue;
      const CascadeFitResult& fit = cascades_.Result(t);
      const uint32_t k = a * kMaxTiles + t;
      cullCameras_[k].CopyFrom(fit.cullingCamera);
      cullVolumes_[k] = fit.volume;
      const oVector4 texel = fit.texelWorldSize;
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

void ShadowTileViews::OnLightingFrameBegin() {
  for (uint32_t i = 0; i < atlases_.Count(); ++i) atlases_[i].record->shadowAvailable = 0;
}

void ShadowTileViews::OnLightingFrameEnd() {
  for (uint32_t i = 0; i < atlases_.Count(); ++i) {
    const Atlas& a = atlases_[i];
    cascades_.FinishAtlas(i, a.tiles - 1);
    a.record->shadowAvailable = 1;
  }
}
