// ShadowTileViews: the views side of the directional shadow renderer. Each
// shadow-casting directional light added gets one atlas: one
// ShadowTileView per cascade, all rendering the scene's shadow casters into
// their tile of one depth atlas, chained in tile order. Tile 0 clears the
// whole atlas (the others clear nothing), or with first-tile-clears off
// every tile clears its own rectangle. The views reach the cascade
// arithmetic (DirectionalShadowRenderer) through ShadowCascadeHost: tile 0
// of an enabled atlas runs the cascade update at frame begin, and each
// tile view gets its render and culling cameras. The last view of each
// atlas is reported to the owner as an input of the lighting.
//
// Threads: atlases are added and removed on the RunLoop thread while the
// pipeline is not played; the frame hooks run with the pipeline. Bad
// input: a layout of more than four tiles is refused with a log line (a
// light has four cascades); removing an unknown light does nothing.
#pragma once

#include <cstdint>

#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/directional_shadow_renderer.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/shadow_atlas_layout.h"
#include "src/core/containers/array.h"

class FragmentScene;
class LightParamObject;
class PassKind;
class ShadowTileViews;

// One shadow camera the scene's culling tests casters against: its culling
// camera, the caster volume (directional cascades) or none (spot lights:
// the camera's own frustum), the texel scale row (the cascade's larger
// texel world size, then its y; NaN for spot lights), the shadow view's
// scene and the camera's field of view. The pointers stay valid until the
// renderer's next collection.
struct ShadowCullingFrustum {
  const RenderCamera* camera;
  const ShadowCasterVolume* volume;
  oVector4 texelScale;
  FragmentScene* scene;
  float fieldOfView;
};

class ShadowTileView final : public RenderView {
 public:
  ShadowTileView(RenderPipeline* graph, PassKind* shadowKind, ShadowTileViews* owner, uint32_t atlas, uint32_t tile);
  // Active exactly when the light casts shadows; tile 0 then updates the
  // atlas's cascades.
  void OnFrameBegin() override;
  uint32_t atlas;
  uint32_t tile;
  float texelWorldSize = 0.0f;

 private:
  ShadowTileViews* owner_;
};

class ShadowTileViews final : public ShadowCascadeHost, public LightingAttachment {
 public:
  static constexpr uint32_t kMaxTiles = 4;
  static constexpr uint32_t kDepthFormat = 89;  // D24unX8_In32

  // owner may be null (no scene camera: the cascade update is skipped).
  ShadowTileViews(RenderPipeline* pipeline, PassKind* shadowKind, DeferredLightingNodes* owner);
  ~ShadowTileViews() override;
  ShadowTileViews(const ShadowTileViews&) = delete;
  ShadowTileViews& operator=(const ShadowTileViews&) = delete;

  bool AddAtlas(LightParamObject* record, ShadowAtlasLayout layout);
  void RemoveAtlas(LightParamObject* record);
  // The view of a tile; null for an atlas index out of range or a tile of
  // 4 or more.
  ShadowTileView* GetTileView(uint32_t atlas, uint32_t tile) const;
  uint32_t AtlasCount() const { return atlases_.Count(); }
  DirectionalShadowRenderer& Cascades() { return cascades_; }

  // ShadowCascadeHost.
  RenderCamera* SceneCamera() override;
  void SetTileCameras(uint32_t atlas, uint32_t tile, const RenderCamera& render, const RenderCamera& culling,
                      const ShadowCasterVolume& volume, float texelWorldSize) override;
  // LightingAttachment: the frame's shadow-available marks.
  void OnLightingFrameBegin() override;
  void OnLightingFrameEnd() override;

  // Fits every active tile's cascade and appends its frustum.
  void CollectCullingFrusta(oArray<ShadowCullingFrustum>* out);

  // Tile 0's frame-begin call.
  void UpdateAtlas(uint32_t atlas);
  LightParamObject* Record(uint32_t atlas) const { return atlas < atlases_.Count() ? atlases_[atlas].record : nullptr; }

  uint8_t firstTileClears = 1;

 private:
  struct Atlas {
    LightParamObject* record;
    ShadowTileView* views[kMaxTiles];
    uint32_t tiles;
    ShadowAtlasLayout layout;
  };
  void Destroy(Atlas* atlas);

  RenderPipeline* pipeline_;
  PassKind* shadowKind_;
  DeferredLightingNodes* owner_;
  DirectionalShadowRenderer cascades_;
  oArray<Atlas> atlases_;
  // The collected frusta's cameras and volumes (one per tile of each atlas).
  RenderCamera cullCameras_[DirectionalShadowRenderer::kMaxAtlases * kMaxTiles];
  ShadowCasterVolume cullVolumes_[DirectionalShadowRenderer::kMaxAtlases * kMaxTiles];
};
