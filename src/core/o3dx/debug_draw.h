// DebugDraw: an immediate-mode overlay renderer. During a frame any code
// adds lines, triangles, boxes, spheres, cones, axis tripods, crosses,
// screen rectangles and text; once a frame Flush uploads the queued
// primitives and Render draws them with the three debug-draw effects. Ten
// batches hold the primitives by type, vertex layout and space (world or
// screen). A derived class supplies the font (its texture, text measures
// and glyph quads); without one text draws nothing.
//
// Used on the thread that renders (the RunLoop thread); no lock. A full
// batch drops what does not fit: every add writes all of its primitives or
// none. Colours are packed ARGB words.
#pragma once

#include <cstdint>

#include "src/core/o3dx/primitive_batch.h"

class oStringA;
class o3dDevice;
class o3dTexture;
class o3dVertexDeclaration;
class o3dxEffectSystem;
struct DebugDrawEffects;

// Four floats (x, y, z, w).
struct DebugVector {
  float x, y, z, w;
};

class DebugDraw {
 public:
  enum Batch : uint32_t {
    kWorldPoints,
    kWorldLines,
    kWorldTriangles,
    kWorldText,
    kWorldQuads,
    kScreenPoints,
    kScreenLines,
    kScreenTriangles,
    kScreenText,
    kScreenQuads,
    kBatchCount
  };
  static constexpr uint32_t kSphereLines = 368;
  static constexpr uint32_t kSphereTriangles = 352;

  DebugDraw(o3dxEffectSystem* effectSystem, uint32_t screenCapacity, uint32_t worldCapacity, uint32_t width,
            uint32_t height);
  virtual ~DebugDraw();
  DebugDraw(const DebugDraw&) = delete;
  DebugDraw& operator=(const DebugDraw&) = delete;

  void SetScreenSize(float width, float height);
  void SetDepthTest(uint8_t on) { depthTest_ = on; }
  void SetZClamping(uint8_t on) { zClamping_ = on; }
  void SetDepthSettings(uint8_t zScaling, uint8_t forceToBackPlane, const DebugVector& cameraPosition, float zFar,
                        float maxDiscernable);
  // The texture textured quads are drawn with (a reference is held).
  void SetQuadTexture(o3dTexture* texture);

  void AddLine(const DebugVector& a, const DebugVector& b, uint32_t colour);
  void AddLineTwoColours(const DebugVector& a, const DebugVector& b, uint32_t colourA, uint32_t colourB);
  void AddQuadOutline(const DebugVector& p0, const DebugVector& p1, const DebugVector& p2, const DebugVector& p3,
                      uint32_t colour);
  // The matrix is three axis rows and a position row.
  void AddBox(const DebugVector& min, const DebugVector& max, const DebugVector matrix[4], uint32_t colour);
  void AddLocalBox(const DebugVector& min, const DebugVector& max, const DebugVector axes[3], const DebugVector& origin,
                   uint32_t colour);
  void AddCross(float size, const DebugVector& centre, uint32_t colourX, uint32_t colourY, uint32_t colourZ);
  void AddCrossOneColour(float size, const DebugVector& centre, uint32_t colour);
  void AddAxes(const DebugVector& scale, const DebugVector axes[3], const DebugVector& origin);
  void AddSphere(float radius, const DebugVector axes[3], const DebugVector& centre, const DebugVector& scale,
                 uint32_t colour);
  void AddSphereWhite(float radius, const DebugVector axes[3], const DebugVector& centre, uint32_t colour);
  void AddTriangle(const DebugVector& a, const DebugVector& b, const DebugVector& c, uint32_t colour);
  void AddCone(float length, const DebugVector& u, const DebugVector& v, const DebugVector& axis,
               const DebugVector& base, uint32_t colour, uint32_t segments);
  void AddSolidSphere(float radius, const DebugVector axes[3], const DebugVector& centre, const DebugVector& scale,
                      uint32_t colourA, uint32_t colourB);
  void AddSolidSphereWhite(float radius, const DebugVector axes[3], const DebugVector& centre, uint32_t colourA,
                           uint32_t colourB);
  void DrawText3D(const char* text, uint32_t length, float height, const DebugVector& position,
                  const DebugVector axes[3], uint32_t colour);
  void DrawText3D(const oStringA& text, float height, const DebugVector& position, const DebugVector axes[3],
                  uint32_t colour);
  void AddScreenLine(const DebugVector& a, const DebugVector& b, uint32_t colour);
  void AddScreenRectOutline(const DebugVector& min, const DebugVector& max, const DebugVector& offset, uint32_t colour);
  void AddScreenTriangle(const DebugVector& a, const DebugVector& b, const DebugVector& c, uint32_t colourA,
                         uint32_t colourB, uint32_t colourC);
  void AddScreenRect(const DebugVector& min, const DebugVector& max, const DebugVector& offset, uint32_t colour);
  void DrawText(const char* text, uint32_t length, float scale, const DebugVector& position, uint32_t colour);
  // DrawText of a counted string (null draws the empty text).
  void DrawCountedText(const oStringA* text, float scale, const DebugVector& position, uint32_t colour);

  // The text's width at a height (and that width in screen pixels); 0
  // without a font.
  float TextWidth(const char* text, float height);
  float TextWidthPixels(const char* text, uint32_t length, float height);

  void Flush();
  // Draws what the last flush uploaded; true when the last draw step's
  // Apply succeeded. viewProjection: four rows.
  bool Render(const float viewProjection[16]);

  PrimitiveBatch& GetBatch(uint32_t index) { return batches_[index]; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  const DebugVector& HalfSize() const { return halfSize_; }
  float ZFar() const { return zFar_; }
  float MaxDiscernable() const { return maxDiscernable_; }
  DebugDrawEffects* Effects() const { return effects_; }

 protected:
  // Font of the derived class: the texture (slot 1), the measure of a text
  // at the font's own size as {width, line height} (slot 3), and the glyph
  // vertices (slots 6, 7): two triangles (six vertices) per character,
  // textured 3D layout for both.
  virtual o3dTexture* FontTexture() = 0;
  virtual void MeasureText(const char* text, uint32_t length, float* width, float* lineHeight) = 0;
  virtual void EmitWorldGlyphs(uint8_t* vertices, const char* text, uint32_t length, float height,
                               const DebugVector& position, const DebugVector axes[3], uint32_t colour) = 0;
  virtual void EmitScreenGlyphs(uint8_t* vertices, const char* text, uint32_t length, float scale,
                                const DebugVector& position, uint32_t colour, const DebugVector& halfSize) = 0;
  // The derived class calls this once its font can draw.
  void SetFontReady(bool ready) { fontReady_ = ready ? 1u : 0u; }

 private:
  void CreateGpu(o3dxEffectSystem* effectSystem, uint32_t screenCapacity, uint32_t worldCapacity);
  void ReleaseGpu();
  void WriteLine(uint8_t* at, const DebugVector& a, const DebugVector& b, uint32_t colourA, uint32_t colourB);
  void WriteScreenLine(uint8_t* at, const DebugVector& a, const DebugVector& b, uint32_t colour);
  void SpherePoint(DebugVector* out, float radius, const DebugVector axes[3], const DebugVector& centre,
                   const DebugVector& scale, float latitude, float longitude) const;
  bool ApplyPrimitive(const float* transform, bool transpose, bool world);

  o3dVertexDeclaration* declarations_[4] = {};
  o3dDevice* device_ = nullptr;
  o3dxEffectSystem* effectSystem_ = nullptr;
  DebugDrawEffects* effects_ = nullptr;
  uint8_t zClamping_ = 0;
  uint8_t zScaling_ = 0;
  uint8_t forceToBackPlane_ = 0;
  DebugVector cameraPosition_{0, 0, 0, 1};
  float zFar_ = 20000.0f;
  float maxDiscernable_ = 20000.0f;
  PrimitiveBatch batches_[kBatchCount];
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  DebugVector halfSize_{0, 0, 0, 0};
  DebugVector inverseHalfSize_{0, 0, 0, 0};
  uint32_t fontReady_ = 0;
  o3dTexture* quadTexture_ = nullptr;
  uint8_t depthTest_ = 1;
};
