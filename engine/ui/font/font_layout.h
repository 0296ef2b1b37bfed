// Text of the font system laid out into glyph quads: single-line, left to
// right, two textured triangles per glyph sampling the glyph atlas. A pen
// starts at a point and moves by each glyph's advance; callers align text
// with the measured width. Every entry point takes 8-bit text (bytes 0x80 to
// 0xFF are codes 128-255) or 16-bit text, in a flat form (the screen plane)
// or a spatial form (a plane in 3D given by a right and an up axis).
//
// Threads: as the font system (font_system.h): one thread at a time. A
// prepared list points into the system's shared glyph scratch and stays
// valid only until the next measuring or layout call.
// Bad input: null fonts, fonts whose data is not loaded and missing texts
// are answered with the codes below; characters without a glyph are
// skipped.
#pragma once

#include <cstdint>

#include "engine/ui/font/font_data.h"

namespace omFont {

// What measuring or preparing text gives; accepted by every layout entry
// point.
struct PreparedText {
  uint32_t glyphCount = 0;
  uint32_t vertexCount = 0;              // 6 x glyphCount
  float width = 0.0f;                    // the summed advances in output units
  FontRecord** fontsPerGlyph = nullptr;  // null: every glyph is the call's font's
  FontGlyph** glyphs = nullptr;
  uint8_t allCached = 0;
  uint32_t glyphCountAgain = 0;
};

// Where layout writes: positions (three floats), colours (32 bits, may be
// null) and texture coordinates (two floats) every `stride` bytes; with an
// index stream, 16-bit indices base + 0 .. 6 x glyphs - 1. Colours 12 bytes
// after the positions, coordinates 4 after the colours and a stride of 24
// are written as one 24-byte record per vertex.
struct LayoutStreams {
  uint8_t* positions = nullptr;
  uint8_t* colours = nullptr;
  uint8_t* texCoords = nullptr;
  uint32_t stride = 24;
  uint16_t* indices = nullptr;
  uint32_t baseIndex = 0;
};

// Results: 0; -1 no text (measuring); -2 no font record; -3 the font's data
// is not loaded; -4 no text and no prepared list, or preparation failed.
enum : int32_t { kLayoutOk = 0, kNoText = -1, kNoFont = -2, kFontNotLoaded = -3, kNothingToLayOut = -4 };

// The text scale of a font at a size: (upper - lower) x scale x atlas side
// x size, from the record as loaded; 1.0 for a record the system does not
// hold.
float TextScale(const FontRecord* font, float size);

// Fills the list (variant column 0). 16-bit forms prepare with PrepareText.
int32_t MeasureText(FontRecord* font, float size, const char* text, uint32_t count, PreparedText* out);
int32_t MeasureText(FontRecord* font, float size, const char16_t* text, uint32_t count, PreparedText* out);
// The 8-bit text when given, else the 16-bit text; false when out is null,
// both texts are null or the font's data is not loaded.
bool PrepareText(FontRecord* font, float size, const char* text8, const char16_t* text16, uint32_t count,
                 uint32_t column, PreparedText* out);

// Flat layout: the pen starts at (penStart[0], penStart[1]). A prepared list
// given is laid out instead of the text.
int32_t LayoutText(FontRecord* font, float size, float stretch, const char* text, uint32_t count,
                   const PreparedText* prepared, const LayoutStreams& streams, const float penStart[4],
                   uint32_t colour);
int32_t LayoutText(FontRecord* font, float size, float stretch, const char16_t* text, uint32_t count,
                   const PreparedText* prepared, const LayoutStreams& streams, const float penStart[4],
                   uint32_t colour);
// Spatial layout: each point (px, py) of the flat layout started at (0, 0)
// becomes origin + right x px + up x py.
int32_t LayoutTextSpatial(FontRecord* font, float size, float stretch, const char* text, uint32_t count,
                          const PreparedText* prepared, const LayoutStreams& streams, const float right[4],
                          const float up[4], const float origin[4], uint32_t colour);
int32_t LayoutTextSpatial(FontRecord* font, float size, float stretch, const char16_t* text, uint32_t count,
                          const PreparedText* prepared, const LayoutStreams& streams, const float right[4],
                          const float up[4], const float origin[4], uint32_t colour);

// The shared glyph scratch's capacity (grows in steps of 256, never
// shrinks while the system runs); ReleaseGlyphScratch frees it.
uint32_t GlyphScratchCapacity();
void ReleaseGlyphScratch();

}  // namespace omFont
