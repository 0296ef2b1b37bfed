// ShadowDebugDraw: the shadow renderers' debug overlays. Shadow maps and
// the collected shadow textures are shown as textured quads at 0.2 of their
// texel size times the caller's scale, in the units of a 1280 x 720 screen
// (stretched over whatever the real screen is), placed left to right from
// the caller's offset (the top-left corner of the first quad). A cascade's
// caster culling volume is shown as world lines along the edges where two
// of its planes meet, one opaque colour per cascade.
//
// An edge of planes i and j is the part of their common line that lies
// inside every other plane of the volume: pairs that are parallel, that
// meet outside the volume or along 0.01 or less of it (planes through one
// corner), or along an unbounded line give no edge.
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
class o3dTexture;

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

// The edges of a convex volume of planes (n . p <= w inside).
void ShadowVolumeEdges(const oVector4* planes, uint32_t count, oArray<ShadowDebugEdge>* out);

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

// Flag 2: the atlas quad and, with a drawer, the cascades' volume edges;
// flag 0x40: the collected shadow quad; flag 0x80: the composite quad.
// quads may be null (the caller draws nothing on screen).
void CollectDirectionalShadowDebug(const DirectionalShadowDebugInputs& inputs, uint32_t flags, ShadowDebugQuads* quads,
                                   DebugDraw* drawer);
void DrawDirectionalShadowDebug(const DirectionalShadowDebugInputs& inputs, oVector4 offset, float scale,
                                const ShadowDebugScreen& screen, uint32_t flags, DebugDraw* drawer);
