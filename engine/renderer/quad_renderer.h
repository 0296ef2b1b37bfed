// QuadRenderer: the screen-covering primitives of the renderer: the
// full-screen triangle (optionally mirrored, or sampling a source
// rectangle), the full-screen quad, a quad from two corners, and textured
// blits with channel weights through the utility effect "oFragmentUtils".
// Vertices (x, y in clip space, z 0.5, u, v) go to the calling thread's
// current device context's vertex ring; when the ring gives no space
// nothing is drawn.
//
// Threads: any thread may draw on its current context; the utility effect's
// parameters are set and applied on the drawing thread. Bad input: a null
// effect makes the blits draw nothing.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class o3dDevice;
class o3dTexture;
class o3dVertexDeclaration;
class o3dxEffect;
class o3dxEffectSystem;
struct o3dxEffectParam;

class QuadRenderer {
 public:
  struct Vertex {
    float x, y, z, u, v;
  };
  // Utility-effect parameters, in lookup order.
  enum Parameter : uint32_t {
    kClearColour = 0,
    kSrcTexture,
    kSrcSampler,
    kDotR,
    kDotG,
    kDotB,
    kDotA,
    kBaseColour,
    kSrcTexture2,
    kDiffScale,
    kBounds,
    kParameterCount,
  };
  static const char* const kParameterNames[kParameterCount];
  // Passes of the utility effect.
  enum : uint32_t { kPassBlit = 1, kPassBlitAlternate = 3, kPassBlitSecond = 4, kPassBlit8 = 8, kPassBounded = 9 };

  // Takes over one reference to `effect` (may be null).
  QuadRenderer(o3dDevice* device, o3dxEffectSystem* effectSystem, o3dxEffect* effect);
  ~QuadRenderer();
  QuadRenderer(const QuadRenderer&) = delete;
  QuadRenderer& operator=(const QuadRenderer&) = delete;

  void DrawFullScreenTriangle(bool flipX = false, bool flipY = false);
  void DrawRectTriangle(oVector4 uvTopLeft, oVector4 uvBottomRight, bool flipX, bool flipY);
  void DrawFullScreenQuad(bool flipX, bool flipY);
  void DrawQuad(oVector4 cornerMin, oVector4 cornerMax, oVector4 uvA, oVector4 uvB);
  void Blit(oVector4 cornerMin, oVector4 cornerMax, oVector4 uvA, oVector4 uvB, o3dTexture* texture, oVector4 r,
            oVector4 g, oVector4 b, oVector4 a, oVector4 baseColour, bool alternate, bool secondPass);
  void BlitDefaultUV(oVector4 cornerMin, oVector4 cornerMax, oVector4 uvA, oVector4 uvB, o3dTexture* texture);
  void BlitPass8(oVector4 cornerMin, oVector4 cornerMax, oVector4 uvA, oVector4 uvB, o3dTexture* texture, oVector4 r,
                 oVector4 g, oVector4 b, oVector4 a, oVector4 baseColour);
  void BlitBounded(oVector4 cornerMin, oVector4 cornerMax, oVector4 uvA, oVector4 uvB, o3dTexture* texture,
                   oVector4 bounds);

  // The vertices the draws write (pure functions).
  static void FullScreenTriangle(bool flipX, bool flipY, Vertex out[3]);
  static void RectTriangle(oVector4 uvTopLeft, oVector4 uvBottomRight, bool flipX, bool flipY, Vertex out[3]);
  static void FullScreenQuad(bool flipX, bool flipY, Vertex out[4]);
  static void Quad(oVector4 cornerMin, oVector4 cornerMax, oVector4 uvA, oVector4 uvB, Vertex out[4]);

  o3dxEffect* Effect() const { return effect_; }
  const o3dxEffectParam* Param(Parameter p) const { return params_[p]; }
  o3dVertexDeclaration* PositionUvDeclaration() const { return positionUv_; }
  o3dVertexDeclaration* PositionUvwDeclaration() const { return positionUvw_; }

 private:
  void Draw(const Vertex* vertices, uint32_t count);
  bool ApplyPass(uint32_t pass);
  void SetVector(Parameter p, oVector4 value);

  o3dDevice* device_;
  o3dxEffectSystem* effectSystem_;
  o3dVertexDeclaration* positionUv_ = nullptr;
  o3dVertexDeclaration* positionUvw_ = nullptr;
  o3dxEffect* effect_;
  const o3dxEffectParam* params_[kParameterCount] = {};
};

// The scale and offset of the line through (x0, y0) and (x1, point.x), in
// lanes 0 and 1; lane 2 carries point.y.
oVector4 LinearRemap(float x0, float x1, float y0, oVector4 point);
