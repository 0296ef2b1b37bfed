// The kit's renderer: walks a movie's captured frame and calls the program's
// HAL in its order (BeginFrame, per display beginDisplay, the primitives,
// masks, blend modes and render targets, endDisplay, EndFrame). Shapes
// become meshes of the program's mesh cache (16-bit positions when every
// point is a whole number in range, else floats; fills as the movie gives
// them, polygons as triangle fans), kept under a key of the movie
// definition, shape and fill so that later frames draw them again without
// rebuilding: five or more consecutive copies of one shape draw as
// instances (ten to a batch), runs of two to ten consecutive single-fill
// shapes of one untextured fill kind (and one colour for solid fills) as one
// batched mesh, shapes of several fills as one complex mesh; images draw as textured quads through the program's
// texture manager; cached sprites draw into temporary targets and then as
// a textured quad; texts draw with the built-in 5 x 7 font (sui_glyphs.h):
// one mesh of glyph quads per text and colour, in the vertex colours of the
// text and its font tags, over the glyph page, an alpha-only image whose
// texture the program's texture manager makes, scaled by the text's glyph
// scale.
//
// Threads: the thread that draws the displays. Bad input: items naming a
// shape or fill the definition lacks draw nothing; a mesh the cache cannot
// hold is skipped.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_render.h"

namespace sui {

// The glyph cache's configuration (kept by the renderer; its built-in font
// needs none of it).
struct GlyphCacheParams {
  uint32_t textureWidth = 1024, textureHeight = 1024;
  uint32_t maxSlotHeight = 48, slotPadding = 2;
  uint32_t updateWidth = 256, updateHeight = 256;
  float maxRasterScale = 1.0f;
  uint32_t vectorCacheSize = 500;
  float fauxItalicAngle = 0.25f, fauxBoldRatio = 0.045f, outlineRatio = 0.01f, shadowQuality = 1.0f;
  bool autoFit = true;
  bool switches[2] = {false, false};
};

// The tessellation tolerances (stored only: the renderer's shapes are
// rectangles and fans). The kit's defaults.
struct ToleranceParams {
  float values[16] = {0.00001f, 1.0f,  1.0f,   0.001f, 0.7071f, 1.4142f, 0.5f,  2.0f,
                      0.99f,    1.01f, 0.999f, 1.001f, 0.995f,  1.005f,  0.95f, 0.0001f};
};

class Renderer2D {
 public:
  explicit Renderer2D(HAL* hal) : hal_(hal) {}
  ~Renderer2D();
  Renderer2D(const Renderer2D&) = delete;
  Renderer2D& operator=(const Renderer2D&) = delete;

  bool BeginFrame();
  void EndFrame();
  // One display: the frame's viewport, its background (or the one given:
  // the program's display renderer begins its displays with 0, which
  // leaves the target as it is) and its items.
  void Display(const CapturedFrame& frame);
  void Display(const CapturedFrame& frame, uint32_t background);
  // The renderer's record of sixteen values the program reads and writes
  // around each display (element 2: the display's second value).
  void GetRecord(float out[16]) const;
  void SetRecord(const float values[16]);
  void SetGlyphCacheParams(const GlyphCacheParams& params) { glyphCache_ = params; }
  const GlyphCacheParams& GetGlyphCacheParams() const { return glyphCache_; }
  void SetToleranceParams(const ToleranceParams& params) { tolerances_ = params; }
  const ToleranceParams& GetToleranceParams() const { return tolerances_; }

  // The stage-to-viewport matrix of a frame (its scale mode and alignment).
  static Matrix2x4 StageMatrix(const CapturedFrame& frame);
  // Meshes made so far (those found in the cache are not counted).
  uint32_t MeshesBuilt() const { return meshesBuilt_; }

 private:
  // A shape at one or more places (several: as instances, or a complex
  // mesh's instances when the shape has several fills).
  void DrawShape(const CapturedFrame& frame, const DrawItem& item, const std::vector<HMatrix>& transforms);
  void DrawComplexShape(const CapturedFrame& frame, const DrawItem& item, const std::vector<HMatrix>& transforms);
  // Single-fill shapes of one fill kind and colour, one transform each.
  void DrawBatch(const CapturedFrame& frame, const DrawItem* items, const std::vector<HMatrix>& transforms);
  bool FillOf(const CapturedFrame& frame, const FillRecord& fill, PrimitiveFill* out);
  void DrawImage(Image* image, const HMatrix& transform, uint32_t width, uint32_t height);
  void DrawTexture(Texture* texture, const HMatrix& transform, uint32_t width, uint32_t height, uint64_t key);
  void DrawText(const DrawItem& item, const HMatrix& transform);
  MeshCacheItem* Mesh(uint64_t key, const MovieData& data, const FillRecord& fill, const VertexFormat* format,
                      const Matrix2x4& textureMatrix);

  HAL* hal_;
  uint32_t meshesBuilt_ = 0;
  Image* glyphPage_ = nullptr;  // made on the first text
  float record_[16] = {};
  GlyphCacheParams glyphCache_;
  ToleranceParams tolerances_;
  // The fill layout of each complex mesh by its key.
  std::unordered_map<uint64_t, std::vector<ComplexFillRecord>> complexLayouts_;
  // Masks live until the display ends (the HAL keeps them while pushed).
  std::deque<MaskPrimitive> masks_;
  std::deque<BlendPrimitive> blends_;
};

}  // namespace sui
