// ShadowTileViews: the views side of the directional shadow renderer. Each
// shadow-casting directional light added gets one atlas: one
// ShadowTileView per cascade, all rendering the scene's shadow casters into
// their tile of one depth atlas, chained in tile order. Tile 0 clears the
// whole atlas (the others clear nothing), or with first-tile-clears off
// every tile clears its own rectangle. The views reach the cascade
// arithmetic (DirectionalShadowRenderer) through ShadowCascadeHost: tile 0
// of an enabled atlas runs the cascade update at frame begin, and each
// tile view gets its render and culling cameras. While a tile view draws,
// the device context has the cascade's rasterizer state and the render
// thread's context its shadow bias pair and the near clamp; after it, the
// cascade arithmetic finishes the atlas (at its last tile) with the atlas
// texture, the last view's depth texture. Frame end detaches the texture.
//
// The last view of each atlas (its output node) is reported to the owner
// and to every consumer (further lighting nodes) as an input of their
// lighting. With the collector option the first atlas also makes the
// deferred shadow pass, registered with the owner until the last atlas
// goes.
//
// Threads: atlases and consumers are added and removed on the RunLoop
// thread while the pipeline is not played; the frame operations and the
// view hooks run with the pipeline. Bad input: a layout of more than four
// tiles is refused with a log line (a light has four cascades); removing an
// unknown light or detaching an unknown consumer does nothing; a consumer
// attached twice is attached once.
#pragma once

#include <cstdint>

#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/deferred_shadow_collector.h"
#include "engine/renderer/directional_shadow_renderer.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/shadow_atlas_layout.h"
#include "engine/renderer/shadow_renderer_owner.h"
#include "src/core/containers/array.h"

class FragmentScene;
class LightParamObject;
class PassKind;
class ProjectedTextureRenderer;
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
  // Active (and, without variance maps, its scene enabled) exactly when the
  // light casts shadows; tile 0 then updates the atlas's cascades.
  void OnFrameBegin() override;
  // Detaches the atlas texture from the light.
  void OnFrameEnd() override;
  // After the view's own begin: the cascade's rasterizer state, bias pair
  // and near clamp.
  void RunPassBegin(RenderNode* node, oFragmentPipelineThreadManager* recorder) override;
  // After the view's own end: the atlas is finished at its last tile.
  void RunPassEnd(RenderNode* node, oFragmentPipelineThreadManager* recorder) override;
  uint32_t atlas;
  uint32_t tile;
  float texelWorldSize = 0.0f;

 private:
  ShadowTileViews* owner_;
};

class ShadowTileViews final : public ShadowCascadeHost, public LightingAttachment {
 public:
  static constexpr uint32_t kMaxTiles = 4;
  static constexpr uint32_t kDepthFormat = 89;    // D24unX8_In32
  static constexpr uint32_t kSceneTileFlag = 16;  // scene flag of tile i: 16 << i

  // owner may be null (no scene camera: the cascade update is skipped; no
  // deferred shadow pass is made). Attaches to the owner.
  ShadowTileViews(RenderPipeline* pipeline, PassKind* shadowKind, ShadowRendererOwner* owner,
                  const ShadowRenderOptions& options = ShadowRenderOptions());
  // Detaches from the owner, drops the pass, the atlases (their outputs
  // reported gone) and the consumers.
  ~ShadowTileViews() override;
  ShadowTileViews(const ShadowTileViews&) = delete;
  ShadowTileViews& operator=(const ShadowTileViews&) = delete;

  // msaa: the light asks for a multisampled collection (with the MSAA
  // option, the pass takes the owner's MSAA quality).
  bool AddAtlas(LightParamObject* record, ShadowAtlasLayout layout, bool msaa = false);
  void RemoveAtlas(LightParamObject* record);
  // The view of a tile; null for an atlas index out of range or a tile of
  // 4 or more.
  ShadowTileView* GetTileView(uint32_t atlas, uint32_t tile) const;
  // The last tile view of an atlas (the node the lighting waits for).
  RenderNode* OutputNode(uint32_t atlas) const;
  uint32_t AtlasCount() const { return atlases_.Count(); }
  DirectionalShadowRenderer& Cascades() { return cascades_; }

  // Consumers: told (their attach), kept, and given every atlas's output
  // node; detaching reverses it.
  void AttachConsumer(ShadowRendererOwner* consumer);
  void DetachConsumer(ShadowRendererOwner* consumer);
  uint32_t ConsumerCount() const { return consumers_.Count(); }
  // Appends every atlas's output node.
  void CollectOutputs(oArray<RenderNode*>* out) const;

  // Frame operations of the pipeline.
  void MarkShadowsAvailable();
  void MarkShadowsUnavailable();
  // Unless keepAtlasTextures: every light's atlas texture cleared.
  void ClearAtlasTextures();
  // Unless atlasesBuilt, every atlas finished; shadows available.
  void FinishFrame();
  // Unless keepAtlasTextures, atlas textures cleared; shadows unavailable.
  void ResetFrame();

  // No projected-texture renderer is made here: none.
  ProjectedTextureRenderer* CreateProjectedTextureRenderer(oFragmentRenderManager* manager, uint32_t width,
                                                           uint32_t height);
  // The deferred shadow pass's collector, or null.
  DeferredShadowCollector* GetCollector() const;
  DeferredShadowPass* Pass() const { return pass_; }
  // Also given to an existing collector.
  void SetFilterMode(int32_t mode);
  int32_t FilterMode() const { return filterMode_; }

  // ShadowCascadeHost.
  RenderCamera* SceneCamera() override;
  void SetTileCameras(uint32_t atlas, uint32_t tile, const RenderCamera& render, const RenderCamera& culling,
                      const ShadowCasterVolume& volume, float texelWorldSize) override;
  // LightingAttachment: frame begin switches tiles by their skip counters
  // (only with shadow-map conversion, which is not made: nothing); frame end
  // clears every light's atlas texture.
  void OnLightingFrameBegin() override;
  void OnLightingFrameEnd() override;

  // Fits every active tile's cascade and appends its frustum.
  void CollectCullingFrusta(oArray<ShadowCullingFrustum>* out);

  // The tile views' calls: tile 0's frame begin, the pass hooks, frame end.
  void UpdateAtlas(uint32_t atlas);
  void BeginTile(uint32_t atlas, uint32_t tile, oFragmentPipelineThreadManager* recorder);
  void EndTile(uint32_t atlas, uint32_t tile);
  void DetachAtlasTexture(uint32_t atlas);
  LightParamObject* Record(uint32_t atlas) const { return atlas < atlases_.Count() ? atlases_[atlas].record : nullptr; }
  const ShadowRenderOptions& Options() const { return options_; }

  uint8_t firstTileClears = 1;
  // Set by the pipeline: the frame operations leave atlas textures alone.
  uint8_t keepAtlasTextures = 0;
  // Set: atlases are tracked without views (none made, none destroyed).
  uint8_t atlasesBuilt = 0;
  float clearValue = 1.0f;

 private:
  struct Atlas {
    LightParamObject* record;
    ShadowTileView* views[kMaxTiles];
    uint32_t tiles;
    ShadowAtlasLayout layout;
  };
  void Destroy(Atlas* atlas);
  void MakePass(bool msaa);
  void DropPass();
  // Hands the last view's depth texture to the cascade arithmetic.
  void StoreAtlasTexture(uint32_t atlas);

  RenderPipeline* pipeline_;
  PassKind* shadowKind_;
  ShadowRendererOwner* owner_;
  ShadowRenderOptions options_;
  DirectionalShadowRenderer cascades_;
  oArray<Atlas> atlases_;
  oArray<ShadowRendererOwner*> consumers_;
  DeferredShadowPass* pass_ = nullptr;
  ProjectedTextureRenderer* projected_ = nullptr;
  int32_t filterMode_ = 7;
  uint8_t msaa_ = 0;
  // The collected frusta's cameras and volumes (one per tile of each atlas).
  RenderCamera cullCameras_[DirectionalShadowRenderer::kMaxAtlases * kMaxTiles];
  ShadowCasterVolume cullVolumes_[DirectionalShadowRenderer::kMaxAtlases * kMaxTiles];
};
