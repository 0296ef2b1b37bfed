// FontDebugDraw: the overlay renderer (DebugDraw) drawing its text with a
// font of the font system: the atlas texture, measures at size 1 (the text
// height DebugDraw passes is the layout size) and the glyph quads of the
// flat layout for screen text (mapped to the screen as DebugDraw maps its
// screen primitives) and of the spatial layout for world text (the right
// and up axes are the first two of DebugDraw's three).
//
// The text operations of the font system are public too, each passing this
// object's font: GetAtlasTexture, Measure (16- and 8-bit), LayoutSpatial
// and LayoutFlat (16- and 8-bit).
//
// Threads: as DebugDraw and the font system (one rendering thread). Without
// a font, or while its data is not loaded, text draws nothing (the reserved
// vertices are written as empty triangles).
#pragma once

#include <cstdint>

#include "engine/ui/font/font_layout.h"
#include "src/core/o3dx/debug_draw.h"

class FontDebugDraw : public DebugDraw {
 public:
  FontDebugDraw(o3dxEffectSystem* effectSystem, uint32_t screenCapacity, uint32_t worldCapacity, uint32_t width,
                uint32_t height);

  // The font drawn with (given by the owner); null draws no text.
  void SetFont(omFont::FontRecord* font);
  omFont::FontRecord* Font() const { return font_; }

  o3dTexture* GetAtlasTexture();
  int32_t Measure(float size, const char16_t* text, uint32_t count, omFont::PreparedText* out);
  int32_t Measure(float size, const char* text, uint32_t count, omFont::PreparedText* out);
  int32_t LayoutSpatial(float size, float stretch, const char16_t* text, uint32_t count,
                        const omFont::PreparedText* prepared, const omFont::LayoutStreams& streams,
                        const float right[4], const float up[4], const float origin[4], uint32_t colour);
  int32_t LayoutFlat(float size, float stretch, const char16_t* text, uint32_t count,
                     const omFont::PreparedText* prepared, const omFont::LayoutStreams& streams,
                     const float penStart[4], uint32_t colour);
  int32_t LayoutSpatial(float size, float stretch, const char* text, uint32_t count,
                        const omFont::PreparedText* prepared, const omFont::LayoutStreams& streams,
                        const float right[4], const float up[4], const float origin[4], uint32_t colour);
  int32_t LayoutFlat(float size, float stretch, const char* text, uint32_t count, const omFont::PreparedText* prepared,
                     const omFont::LayoutStreams& streams, const float penStart[4], uint32_t colour);

 protected:
  o3dTexture* FontTexture() override;
  void MeasureText(const char* text, uint32_t length, float* width, float* lineHeight) override;
  void EmitWorldGlyphs(uint8_t* vertices, const char* text, uint32_t length, float height, const DebugVector& position,
                       const DebugVector axes[3], uint32_t colour) override;
  void EmitScreenGlyphs(uint8_t* vertices, const char* text, uint32_t length, float scale, const DebugVector& position,
                        uint32_t colour, const DebugVector& halfSize) override;

 private:
  omFont::FontRecord* font_ = nullptr;
};
