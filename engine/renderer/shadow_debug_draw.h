// ShadowDebugDraw: the shadow renderers' debug overlays. Shadow maps and
// the collected shadow textures are shown as textured quads at 0.2 of their
// texel size times the caller's scale, in the units of a 1280 x 720 screen
// (stretched over whatever the real screen is), placed left to right from
// the caller's offset (the top-left corner of the first quad). A cascade's
// caster culling volume is shown as world lines along the edges where two
// of its planes meet, one opaque colour per cascade.
//
// An edge of planes i and j runs between the volume's points that lie on
// both (within 0.01), the two farthest apart: pairs of parallel planes, and
// pairs that share fewer than two points more than 0.01 apart (planes
// through one corner), give no edge.
//
// Threads: the thread that renders (quads draw on the current device
// context, the debug drawer takes no lock). Bad input: null textures give
// no quad; a null quad renderer or drawer draws nothing; a flag that is
// off draws nothing.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"

class DebugDraw;
class FrustumPlanes;
class QuadRenderer;
class ShadowTileViews;
class o3dTexture;
struct ShadowCullingFrustum;

enum ShadowDebugFlag : uint32_t {
  kShadowDebugAtlas = 0x2,
  kShadowDebugSpotMap = 0x4,
  kShadowDebugCollected = 0x40,
  kShadowDebugComposite = 0x80,
};

// What the overlays draw with.
struct ShadowDebugScreen {
  QuadRenderer* quads = nullptr;
};

// A quad in clip space: min = (left, bottom), max = (right, top).
struct ShadowDebugQuad {
  o3dTexture* texture;
  oVector4 min;
  oVector4 max;
};

struct ShadowDebugEdge {
  oVector4 a;
  oVector4 b;
};

// The quads of one overlay, laid out left to right.
class ShadowDebugQuads {
 public:
  static constexpr float kScreenWidth = 1280.0f;
  static constexpr float kScreenHeight = 720.0f;
  static constexpr float kQuadScale = 0.2f;

  // offset: (x, y) of the first quad's top-left corner in screen units.
  ShadowDebugQuads(oVector4 offset, float scale);
  // A quad of the texture's texel size x 0.2 x scale at the cursor, which
  // moves right past it; a null texture adds nothing.
  void Add(o3dTexture* texture);
  // Blits every quad through the quad renderer.
  void Draw(const ShadowDebugScreen& screen) const;
  const oArray<ShadowDebugQuad>& Quads() const { return quads_; }

 private:
  float x_;
  float y_;
  float scale_;
  oArray<ShadowDebugQuad> quads_;
};

// The edges of a volume of planes (n . p = w on a plane) with its points.
void ShadowVolumeEdges(const oVector4* planes, uint32_t planeCount, const oVector4* points, uint32_t pointCount,
                       oArray<ShadowDebugEdge>* out);
// Its planes and corners.
void ShadowVolumeEdges(const FrustumPlanes& volume, oArray<ShadowDebugEdge>* out);

// The colour (ARGB) of cascade i's edges; the eight repeat.
uint32_t ShadowCascadeColour(uint32_t cascade);

// What the directional renderer shows: atlas 0's texture, the culling
// volume of each cascade in cascade order, the collected shadow texture,
// and the composite texture (null without the blur composite).
struct DirectionalShadowDebugInputs {
  static constexpr uint32_t kMaxVolumes = 32;
  o3dTexture* atlasTexture = nullptr;
  const FrustumPlanes* volumes[kMaxVolumes] = {};
  uint32_t volumeCount = 0;
  o3dTexture* collectedTexture = nullptr;
  o3dTexture* compositeTexture = nullptr;
};

// The inputs of the directional renderer: atlas 0's texture (its last tile
// view's depth target), the volumes of the cascade frusta collected for
// this frame's culling (spot frusta, without a volume, are passed over),
// the deferred shadow pass's collected texture and, with the blur
// composite, its composite texture.
void GatherDirectionalShadowDebug(const ShadowTileViews& views, const oArray<ShadowCullingFrustum>& frusta,
                                  DirectionalShadowDebugInputs* out);

// Flag 2: the atlas quad and, with a drawer, the cascades' volume edges;
// flag 0x40: the collected shadow quad; flag 0x80: the composite quad.
// quads may be null (the caller draws nothing on screen).
void CollectDirectionalShadowDebug(const DirectionalShadowDebugInputs& inputs, uint32_t flags, ShadowDebugQuads* quads,
                                   DebugDraw* drawer);
void DrawDirectionalShadowDebug(const DirectionalShadowDebugInputs& inputs, oVector4 offset, float scale,
                                const ShadowDebugScreen& screen, uint32_t flags, DebugDraw* drawer);
// Gathers, then draws.
void DrawDirectionalShadowDebug(const ShadowTileViews& views, const oArray<ShadowCullingFrustum>& frusta,
                                oVector4 offset, float scale, const ShadowDebugScreen& screen, uint32_t flags,
                                DebugDraw* drawer);
