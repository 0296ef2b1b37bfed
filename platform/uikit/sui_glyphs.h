// The kit's built-in text: a 5 x 7 pixel font of the printable ASCII
// characters (others draw as "?"), its glyph page (an alpha-only image of
// 16 x 6 cells of 6 x 8 pixels, so every glyph has a blank column and row
// around it), and the layout of a shown text into glyph quads. Texts are the
// translator's HTML: tags are dropped except <font color='#rrggbb'> (its
// colour until the matching </font>) and <br> (a new line, as is "\n");
// the entities &amp; &lt; &gt; &quot; and &apos; read as their characters.
// A glyph advances 6 font pixels, a line 8.
//
// Pure functions and immutable data; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sui {

constexpr uint32_t kGlyphCellWidth = 6, kGlyphCellHeight = 8;
constexpr uint32_t kGlyphColumns = 16, kGlyphRows = 6;
constexpr uint32_t kGlyphPageWidth = kGlyphCellWidth * kGlyphColumns;  // 96
constexpr uint32_t kGlyphPageHeight = kGlyphCellHeight * kGlyphRows;   // 48
// Glyphs of one text beyond these are not drawn.
constexpr size_t kMaxTextGlyphs = 4096;

// The seven rows of a character's glyph, top first, bit 4 the leftmost
// pixel; characters outside 32-126 give the glyph of "?".
const uint8_t* GlyphRows(char16_t c);
// The page's pixels (one byte each, 255 where a glyph pixel is set), row by
// row.
std::vector<uint8_t> GlyphPagePixels();

// One glyph placed in font pixels: its cell's top-left corner, the page
// cell it draws, its colour (ARGB).
struct PlacedGlyph {
  float x, y;
  uint32_t cellX, cellY;
  uint32_t colour;
};
// A text laid out from (0, 0) in font pixels; spaces take room and place
// nothing.
std::vector<PlacedGlyph> LayoutText(const std::u16string& text, uint32_t colour);

}  // namespace sui
