// StarBinder: the binder that draws a star's record. Pass 1 draws the
// surface (one instance of the star's own mesh, the burn texture bound);
// pass 2 draws, in this order, the corona billboard, the surface hotspots
// (the billboard quad once per hotspot), the glare billboard and the limb
// ("edge") ring placed on the star's silhouette as seen from the eye.
// Every value the shaders get comes from the record; the binder chooses
// the passes, fades the glare by the star's projected size and places the
// edge ring.
//
// Nothing is drawn unless the record is visible and ready; an effect
// instance that is missing, or whose passes miss the view's pass filter,
// skips its draw; a parameter the globals lack is not written.
//
// Threads: made on the device thread; draws on the thread of the context
// it is handed.
#pragma once

#include <cstdint>

#include "galaxy/bodyrender/star_render_record.h"
#include "galaxy/bodyrender/stellar_body_binder.h"

class NormalMapFilter;
class o3dTexture;

class StarBinder final : public StellarBodyBinder {
 public:
  enum StarParameter : uint32_t {
    kStarColour = 0,
    kStarArtistColour,
    kStarBaseColourWeight,
    kStarBurnColourWeight,
    kStarOverallBrightness,
    kStarSurfaceParticleDistortion,
    kStarSurfaceRippleDistortion,
    kStarSurfaceRippleSpeed,
    kStarSurfaceRippleTileRate,
    kStarHotspotDistortion,
    kStarLensFlareScale,
    kStarLensFlareColour,
    kStarEdgeColour,
    kStarEdgeRadius,
    kStarEdgeGeometryHeight,
    kStarEdgeGeometryDepth,
    kStarHotspotQuadSize,
    kStarHotspotQuadColour,
    kStarGlareSampler,
    kCoronaGlowFallOff,
    kCoronaArtistColour,
    kCoronaGlowBrightness,
    kCoronaGlowSizeVariation,
    kCoronaBackgroundFallOff,
    kCoronaDistortionInner,
    kCoronaDistortionOuter,
    kCoronaDistortionTileRateInner,
    kCoronaDistortionTileRateOuter,
    kCoronaDistortionTileFallOff,
    kCoronaDistortionInnerTileRadius,
    kCoronaDistortionSpeedInner,
    kCoronaDistortionSpeedOuter,
    kCoronaDistortionFallOff,
    kStarBurnTexture,
    kStarParameterCount,
  };
  static const char* const kStarParameterNames[kStarParameterCount];
  static constexpr uint32_t kEdgeSegments = 50;
  static constexpr uint32_t kEdgeVertices = 154;  // reserved; 153 used
  static constexpr uint32_t kEdgeIndices = 600;
  static constexpr uint32_t kSurfaceDepthStencilVariant = 8;
  static constexpr float kSphereAlphaScale = 0.01f;
  static constexpr float kSphereAlphaBand = 0.125f;

  StarBinder(o3dDevice* device, o3dxEffect* globals);
  ~StarBinder() override;

  // Makes whatever of the edge ring's declaration and buffers is missing
  // and fills the ring; true (and ready) once it has.
  bool CreateEdgeRing();
  bool EdgeRingReady() const { return edgeReady_; }
  const BodyMeshRecord& EdgeRing() const { return edge_; }

  // Where the surface's burn texture comes from: the normal-map filter's
  // output, else the default texture (either may be null).
  void SetBurnTextureSource(NormalMapFilter* filter) { burnSource_ = filter; }
  void SetDefaultTexture(o3dTexture* texture) { defaultTexture_ = texture; }

  // BodyNodeBinder. The node must be a StarRenderRecord.
  uint32_t PassMask(const BodyGroupNode& node) const override;
  void SetViewState(const BodyViewState& state) override { view_ = state; }
  void Draw(BodyGroupNode& node, uint32_t pass) override;

  void DrawSurface(StarRenderRecord& record);
  void DrawCorona(StarRenderRecord& record);
  void DrawHotspots(StarRenderRecord& record);
  void DrawGlare(StarRenderRecord& record);
  void DrawEdge(StarRenderRecord& record);

  const o3dxEffectParam* StarHandle(StarParameter p) const { return starParams_[p]; }
  o3dDepthStencilState* SurfaceDepthStencil() const { return depthStencil_; }

 private:
  bool Usable(const StarPassInstance& instance) const;
  void WriteStarFloat(StarParameter p, float value);
  void WriteStarVector(StarParameter p, const oVector4& value);
  void BindBurnTexture();

  const o3dxEffectParam* starParams_[kStarParameterCount] = {};
  BodyMeshRecord edge_;
  bool edgeReady_ = false;
  o3dDepthStencilState* depthStencil_ = nullptr;
  NormalMapFilter* burnSource_ = nullptr;
  o3dTexture* defaultTexture_ = nullptr;
  o3dTexture* boundBurn_ = nullptr;
  BodyViewState view_;
};
