// PlanetRingRenderer: the ring layer of the body renderer on the device. It
// draws one ring half per call: the fog layer seen from under the ring, the
// ring plane (or the miniature ring), the fog layer seen from above, and in
// the near half's pass the rock batches. Every ring draw is depth tested
// without depth writes and stencilled so that it covers a pixel once and
// leaves stencil bit 3 where the ring was drawn.
//
// Materials are held by name ("PlanetRing3_Icy" ... "MicroRocks_Metal"):
// each is the effect instance it draws with and the passes it draws in. A
// material the layer does not hold, or whose passes miss the filter, skips
// its draw; a ring drawn before its materials exist draws nothing. A ring
// of a type outside 0-3 is not drawn.
//
// The layer draws ring halves, not body nodes: as a node binder it draws in
// no pass.
//
// Threads: made on the device thread; draws on the thread of the context it
// is given. It writes the ring globals of that context's effect.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/stellar_body_binder.h"

class o3dTexture;

// One ring or rock material: the effect instance and its pass mask.
struct RingMaterialTechnique {
  BodyEffectInstance instance;
  uint32_t passMask = 0;
};

// A batch of small rocks: triangles in a vertex buffer and the rock type.
struct RingRockBatch {
  const BodyMeshRecord* mesh = nullptr;
  uint32_t rockType = 0;
};

// What one ring half is drawn with: its geometry and whether the owner has
// made it ready.
struct RingHalfDraw {
  RingInstanceHalf* half = nullptr;
  const BodyMeshRecord* geometry = nullptr;
  bool ready = true;
};

class PlanetRingRenderer final : public StellarBodyBinder {
 public:
  enum RingParameter : uint32_t {
    kCameraPosition = 0,
    kLocalCameraPosition,
    kRingRight,
    kRingForward,
    kRingUp,
    kRingTypeUVOffset,
    kRingTexture,
    kStoredUpVector,
    kInnerRadius,
    kOuterRadius,
    kIsRing,
    kRingCentre,
    kNearFadeEnabled,
    kFogTopSide,
    kRingParameterCount,
  };
  static const char* const kRingParameterNames[kRingParameterCount];
  static constexpr uint32_t kStencilReference = 8;

  PlanetRingRenderer(o3dDevice* device, o3dxEffect* globals);
  ~PlanetRingRenderer() override;

  // The material of that name (replacing one held).
  void SetMaterial(const char* name, const RingMaterialTechnique& technique);
  const RingMaterialTechnique* FindMaterial(const char* name) const;

  // The passes the layer draws for a ring: the OR of the four rock
  // materials' masks and the four of the ring's type (0 for another type).
  uint32_t PassMask(const RingInstance& ring) const;

  // Draws one half in a pass of that kind: kind 3 the near half, kind 0
  // the far half, nothing otherwise.
  void DrawHalf(uint32_t kind, const oVector4& camera, const RingHalfDraw& half,
                const std::vector<RingRockBatch>& rocks, RenderContext* context, uint32_t filter);

  // Made on the first draw.
  o3dDepthStencilState* DepthState() const { return depthStencil_; }
  const o3dxEffectParam* RingHandle(RingParameter p) const { return ringParams_[p]; }

  // BodyNodeBinder: no body node is drawn by this layer.
  uint32_t PassMask(const BodyGroupNode& node) const override;
  void Draw(BodyGroupNode& node, uint32_t pass) override;

 private:
  void EnsureDepthState();
  void SetRingConstants(const oVector4& camera, const RingInstanceHalf& half);
  void DrawRingPlane(const oVector4& camera, const RingHalfDraw& half, RenderContext* context, uint32_t filter,
                     bool fogLayer);
  void DrawRocks(const RingRockBatch& batch, RenderContext* context, uint32_t filter);
  void WriteRingFloat(RingParameter p, float value);
  void WriteRingVector(RingParameter p, const oVector4& value);

  const o3dxEffectParam* ringParams_[kRingParameterCount] = {};
  std::unordered_map<std::string, RingMaterialTechnique> materials_;
  o3dDepthStencilState* depthStencil_ = nullptr;
  o3dTexture* boundTexture_ = nullptr;
  bool textureWritten_ = false;
};
