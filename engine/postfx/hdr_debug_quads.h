// HighDynamicRange::HdrDebugQuads: what the HDR node draws its picture strip
// with: the effect "hdr_debug" (compiled into the program) with its texture
// "m_txInput" and techniques "DrawScreenQuad" (0) and "DrawScreenQuadR32"
// (1, single-channel float textures), and a vertex layout of a two-float
// "position" and a two-float "texcoord". A quad is placed in pixels from
// the bottom-left corner of the screen size last given; (x, y) is its top
// left corner.
//
// Threads: the RunLoop thread (the node's render operation).
// Bad input: Create answers null without a device, the effect or the
// layout; a quad whose effect does not apply or for which no transient
// vertex space is left is skipped.
#pragma once

#include <cstdint>
#include <memory>

class o3dDevice;
class o3dTexture;
class o3dVertexDeclaration;
class o3dxEffect;
class o3dxEffectSystem;
struct o3dxEffectParam;

namespace HighDynamicRange {

constexpr const char* kHdrDebugEffectName = "hdr_debug";

// One corner of a debug quad: clip position, texture coordinate.
struct DebugQuadVertex {
  float x, y, u, v;
};

// The four corners of a quad at (x, y) of w x h pixels on a W x H screen, in
// strip order: (x, y) with (0, 0), (x + w, y) with (1, 0), (x, y - h) with
// (0, 1), (x + w, y - h) with (1, 1); clip x = 2x/W - 1, clip y = 2y/H - 1.
void DebugQuadCorners(float x, float y, float w, float h, float screenWidth, float screenHeight,
                      DebugQuadVertex out[4]);

class HdrDebugQuads {
 public:
  enum Technique : uint32_t { kDrawScreenQuad = 0, kDrawScreenQuadR32 = 1 };

  static std::unique_ptr<HdrDebugQuads> Create(o3dDevice* device, o3dxEffectSystem* effects);
  ~HdrDebugQuads();
  HdrDebugQuads(const HdrDebugQuads&) = delete;
  HdrDebugQuads& operator=(const HdrDebugQuads&) = delete;

  void SetScreenSize(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
  }
  uint32_t ScreenWidth() const { return width_; }
  uint32_t ScreenHeight() const { return height_; }
  // Into the current render target: binds the texture (a counted reference,
  // the previous one released), selects the technique and applies the
  // effect inside the effect system's use; true when the quad was drawn.
  bool Draw(o3dTexture* texture, float x, float y, float w, float h, Technique technique);

 private:
  HdrDebugQuads(o3dxEffectSystem* effects, o3dxEffect* effect, const o3dxEffectParam* input, const int32_t* techniques,
                o3dVertexDeclaration* layout);

  o3dxEffectSystem* effects_;
  o3dxEffect* effect_;
  const o3dxEffectParam* input_;
  int32_t techniques_[2];
  o3dVertexDeclaration* layout_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

}  // namespace HighDynamicRange
