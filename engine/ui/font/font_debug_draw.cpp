/*
 * Draws DebugDraw's text through omFont, tying one font pointer to its calls. The public
 * operations forward to the font system and return its result codes. The protected overrides
 * prepare a glyph list, lay it out into vertices the caller has reserved at six per character, and
 * blank what is left over, so the whole reservation is defined even when layout fails. Flat layout
 * gives screen pixels, which are then converted in place. Each prepared list is used up before
 * another one can overwrite the shared scratch it points into.
 */
#include "engine/ui/font/font_debug_draw.h"

#include <cstring>

#include "engine/ui/font/font_system.h"

namespace {

constexpr uint32_t kVertexBytes = 24;

// Position takes bytes 0-11, colour 12-15 and texture coordinates 16-23 of each vertex. These
// exact offsets with a stride of 24 are what the layout code recognises as packed records. No
// index stream is set.
omFont::LayoutStreams Packed(uint8_t* vertices) {
  omFont::LayoutStreams s;
  s.positions = vertices;
  s.colours = vertices + 12;
  s.texCoords = vertices + 16;
  s.stride = kVertexBytes;
  return s;
}

}  // namespace

FontDebugDraw::FontDebugDraw(o3dxEffectSystem* effectSystem, uint32_t screenCapacity, uint32_t worldCapacity,
                             uint32_t width, uint32_t height)
    : DebugDraw(effectSystem, screenCapacity, worldCapacity, width, height) {}

// Keeps the bare pointer, so the font must outlive its use here. Readiness follows the pointer
// alone: a font whose data is not loaded still counts as ready.
void FontDebugDraw::SetFont(omFont::FontRecord* font) {
  font_ = font;
  SetFontReady(font != nullptr);
}

// The omFont qualifier is needed: the plain name would find this member and call itself.
o3dTexture* FontDebugDraw::GetAtlasTexture() { return omFont::GetAtlasTexture(); }

int32_t FontDebugDraw::Measure(float size, const char16_t* text, uint32_t count, omFont::PreparedText* out) {
  return omFont::MeasureText(font_, size, text, count, out);
}

int32_t FontDebugDraw::Measure(float size, const char* text, uint32_t count, omFont::PreparedText* out) {
  return omFont::MeasureText(font_, size, text, count, out);
}

int32_t FontDebugDraw::LayoutSpatial(float size, float stretch, const char16_t* text, uint32_t count,
                                     const omFont::PreparedText* prepared, const omFont::LayoutStreams& streams,
                                     const float right[4], const float up[4], const float origin[4], uint32_t colour) {
  return omFont::LayoutTextSpatial(font_, size, stretch, text, count, prepared, streams, right, up, origin, colour);
}

int32_t FontDebugDraw::LayoutFlat(float size, float stretch, const char16_t* text, uint32_t count,
                                  const omFont::PreparedText* prepared, const omFont::LayoutStreams& streams,
                                  const float penStart[4], uint32_t colour) {
  return omFont::LayoutText(font_, size, stretch, text, count, prepared, streams, penStart, colour);
}

int32_t FontDebugDraw::LayoutSpatial(float size, float stretch, const char* text, uint32_t count,
                                     const omFont::PreparedText* prepared, const omFont::LayoutStreams& streams,
                                     const float right[4], const float up[4], const float origin[4], uint32_t colour) {
  return omFont::LayoutTextSpatial(font_, size, stretch, text, count, prepared, streams, right, up, origin, colour);
}

int32_t FontDebugDraw::LayoutFlat(float size, float stretch, const char* text, uint32_t count,
                                  const omFont::PreparedText* prepared, const omFont::LayoutStreams& streams,
                                  const float penStart[4], uint32_t colour) {
  return omFont::LayoutText(font_, size, stretch, text, count, prepared, streams, penStart, colour);
}

o3dTexture* FontDebugDraw::FontTexture() { return GetAtlasTexture(); }

void FontDebugDraw::MeasureText(const char* text, uint32_t length, float* width, float* lineHeight) {
  omFont::PreparedText list;
  // On failure the list keeps its defaults and both results become 0, so the outputs are always
  // written.
  const bool ok = Measure(1.0f, text, length, &list) == omFont::kLayoutOk;
  *width = ok ? list.width : 0.0f;
  *lineHeight = ok ? 1.0f : 0.0f;
}

void FontDebugDraw::EmitWorldGlyphs(uint8_t* vertices, const char* text, uint32_t length, float height,
                                    const DebugVector& position, const DebugVector axes[3], uint32_t colour) {
  omFont::PreparedText list;
  uint32_t written = 0;
  if (omFont::PrepareText(font_, height, text, nullptr, length, 0, &list)) {
    // Layout reads the first three components of these vectors; the fourth is filler.
    const float right[4] = {axes[0].x, axes[0].y, axes[0].z, 0};
    const float up[4] = {axes[1].x, axes[1].y, axes[1].z, 0};
    const float origin[4] = {position.x, position.y, position.z, 1};
    if (LayoutSpatial(height, 1.0f, text, length, &list, Packed(vertices), right, up, origin, colour) ==
        omFont::kLayoutOk) {
      // Stays 0 when preparation or layout fails, so the fill below then blanks the whole
      // reservation. With 5 characters of which one has no glyph, 24 vertices are kept and 6 are
      // zeroed.
      written = list.vertexCount;
    }
  }
  // Characters without a glyph leave empty triangles in the reservation.
  std::memset(vertices + size_t{written} * kVertexBytes, 0, (size_t{6} * length - written) * kVertexBytes);
}

void FontDebugDraw::EmitScreenGlyphs(uint8_t* vertices, const char* text, uint32_t length, float scale,
                                     const DebugVector& position, uint32_t colour, const DebugVector& halfSize) {
  omFont::PreparedText list;
  uint32_t written = 0;
  if (omFont::PrepareText(font_, scale, text, nullptr, length, 0, &list)) {
    const float pen[4] = {position.x, position.y, 0, 0};
    if (LayoutFlat(scale, 1.0f, text, length, &list, Packed(vertices), pen, colour) == omFont::kLayoutOk) {
      written = list.vertexCount;
    }
  }
  // Screen pixels to the screen primitives' space, as DebugDraw maps them.
  const float ix = halfSize.x > 0 ? 1.0f / halfSize.x : 0.0f;
  // A zero half size would divide by zero; a factor of 0 puts that coordinate at 0 instead.
  const float iy = halfSize.y > 0 ? 1.0f / halfSize.y : 0.0f;
  // Only x and y are rewritten, the first 8 bytes of each record. With a half width of 640, pixel
  // 0 becomes -1, 640 becomes 0 and 960 becomes 0.5. The y axis is not flipped here.
  for (uint32_t v = 0; v < written; ++v) {
    float xy[2];
    uint8_t* at = vertices + size_t{v} * kVertexBytes;
    std::memcpy(xy, at, 8);
    xy[0] = (xy[0] - halfSize.x) * ix;
    xy[1] = (xy[1] - halfSize.y) * iy;
    std::memcpy(at, xy, 8);
  }
  std::memset(vertices + size_t{written} * kVertexBytes, 0, (size_t{6} * length - written) * kVertexBytes);
}
