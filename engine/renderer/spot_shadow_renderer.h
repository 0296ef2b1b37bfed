// SpotShadowRenderer: every shadow-casting spot light gets a SpotShadowView
// and all of them render into one shared square spot shadow map. Each
// frame the lights are ranked by how large they appear from the camera
// (a priority level, 0 the most important) and packed into a quad-tree of
// tiles: a single light gets the whole map; otherwise slot H lies on level
// H / 3 of the tree, three tiles per level beside the quadrant the next
// level splits further. Each light gets its spot camera (a one-texel border
// around its cone), its tile as shadow viewport and its world-to-map rows;
// its view renders into the tile. The views form a chain in light order;
// the last view clears the whole map and renders first, the first view
// ends the chain (marked as the chain's last node) and is its output,
// reported to the owner and every consumer (lighting nodes of other
// views) as an input of their lighting.
//
// Per frame: a view's begin-pass sets its light's rasterizer state and
// turns the shadow near clamp off; its end-pass hands the map's depth
// texture to a shadow-casting light; its frame end, and the owner's frame
// end, clear the lights' shadow textures again.
//
// Threads: lights are added and removed, consumers attached and detached,
// and frames packed, on the RunLoop thread while the pipeline is not
// played; the pass hooks run with the pipeline. Bad input: a light whose
// tile would be smaller than 16 texels gets no shadow map that frame (its
// shadow texture cleared, its view off, counted); the border fraction K is
// capped at 0.25; a light added twice or removed without being added, a
// null or repeated consumer, and detaching an unknown one are ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/shadow_renderer_owner.h"
#include "engine/renderer/shadow_tile_views.h"
#include "src/core/containers/array.h"

class DebugDraw;
class ShadowDebugQuads;
class SpotLightParamObject;
class SpotShadowRenderer;
struct ShadowDebugScreen;
class PassKind;

class SpotShadowView final : public RenderView {
 public:
  SpotShadowView(RenderPipeline* graph, PassKind* passKind, SpotShadowRenderer* owner, uint32_t index);
  // Active, with its scene enabled, exactly when the light casts shadows;
  // then the packing.
  void OnFrameBegin() override;
  // Clears the light's shadow texture.
  void OnFrameEnd() override;
  // After the view's own begin: the light's rasterizer state on the
  // drawing context, the shadow near clamp off.
  void RunPassBegin(RenderNode* node, oFragmentPipelineThreadManager* recorder) override;
  // The map's depth texture to the light when it casts shadows.
  void RunPassEnd(RenderNode* node, oFragmentPipelineThreadManager* recorder) override;
  uint32_t index;

 private:
  SpotShadowRenderer* owner_;
};

class SpotShadowRenderer final : public LightingAttachment {
 public:
  static constexpr uint32_t kMinimumTileTexels = 16;
  static constexpr float kMaximumBorder = 0.25f;
  struct Entry {
    SpotLightParamObject* light;
    SpotShadowView* view;
    uint16_t level;
    // The packed tile of the frame: origin and size in map units; size 0
    // when the light got no map.
    float tileOrigin[2];
    float tileSize;
  };

  // mapSize: the spot shadow map's edge in texels. The renderer attaches
  // itself to the owner (may be null) and reports its output to it.
  SpotShadowRenderer(RenderPipeline* pipeline, PassKind* passKind, uint32_t mapSize,
                     ShadowRendererOwner* owner = nullptr);
  // Reports the output gone and detaches from the owner and the consumers,
  // which must outlive the renderer (or be detached first).
  ~SpotShadowRenderer() override;
  SpotShadowRenderer(const SpotShadowRenderer&) = delete;
  SpotShadowRenderer& operator=(const SpotShadowRenderer&) = delete;

  void AddLight(SpotLightParamObject* light);
  void RemoveLight(SpotLightParamObject* light);

  // A further lighting node fed by the map: attached, and told the output.
  void AttachConsumer(ShadowRendererOwner* consumer);
  // Detached, its output input removed (the consumers' order is not kept).
  void DetachConsumer(ShadowRendererOwner* consumer);
  // Appends the output node (none without lights).
  void CollectOutputs(oArray<RenderNode*>* out) const;
  // The node the chain ends in: the first light's view, or null.
  RenderNode* OutputNode() const;
  // Every light's shadow texture to none.
  void ClearLightTextures();
  // The map's depth texture to every shadow-casting light.
  void BindLightTextures();
  // One light's (none, or a light that casts no shadows, clears it).
  void BindLightTexture(uint32_t index);
  void ClearLightTexture(uint32_t index);
  // The texture the views render into (the shared depth target), once the
  // pipeline is built; null before or without lights.
  o3dTexture* MapTexture() const;

  // Debug overlay, flag 4: the map as a quad at 0.2 of its size (see
  // ShadowDebugQuads). The drawer is not used.
  void CollectDebugQuads(uint32_t flags, ShadowDebugQuads* quads) const;
  void DrawDebug(oVector4 offset, float scale, const ShadowDebugScreen& screen, uint32_t flags,
                 DebugDraw* drawer) const;

  // The owner's frame: nothing at begin, the light textures cleared at end.
  void OnLightingFrameBegin() override {}
  void OnLightingFrameEnd() override { ClearLightTextures(); }
  // Called by each view's frame begin; packs at the last view's call.
  void PackLights(uint32_t viewIndex);
  // Packs every shadow-casting light for a camera position.
  void Pack(oVector4 cameraPosition);
  // The camera the views hand to the packing (the owner's scene camera).
  void SetSceneCamera(const RenderCamera* camera) { sceneCamera_ = camera; }

  // One frustum per shadow-casting light, with the spot camera its packing
  // would give it this frame (camera position for the ranking).
  void CollectCullingFrusta(oVector4 cameraPosition, oArray<ShadowCullingFrustum>* out);

  static uint16_t PriorityLevel(const SpotLightParamObject& light, oVector4 cameraPosition);
  // Tile origin and size of slot H among `count` lights.
  static void SlotTile(uint32_t slot, uint32_t count, float origin[2], float* size);
  // The light's spot camera for a tile of `tileTexels` texels.
  static void SpotCamera(const SpotLightParamObject& light, float tileTexels, RenderCamera* out);

  uint32_t LightCount() const { return entries_.Count(); }
  const Entry& GetEntry(uint32_t i) const { return entries_[i]; }
  uint32_t MapSize() const { return mapSize_; }
  uint32_t ConsumerCount() const { return consumers_.Count(); }
  // Lights left without a map because their tile fell below 16 texels,
  // over all frames.
  uint32_t skippedLights = 0;
  uint8_t lastViewClears = 1;

 private:
  void ApplyClearValues();
  void Relink();
  // The output to the owner and every consumer: added or gone.
  void ReportOutput(RenderNode* node, bool added);

  RenderPipeline* pipeline_;
  PassKind* passKind_;
  uint32_t mapSize_;
  ShadowRendererOwner* owner_;
  oArray<ShadowRendererOwner*> consumers_;
  oArray<Entry> entries_;
  const RenderCamera* sceneCamera_ = nullptr;
  // Frame scratch: entry indices in ascending level, with their slots.
  oArray<uint32_t> order_;
  // Fills order_ and each entry's level; answers the shadow-casting count.
  uint32_t Rank(oVector4 cameraPosition);
  std::vector<std::unique_ptr<RenderCamera>> cullCameras_;
};
