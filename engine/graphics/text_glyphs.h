// The glyph table of 3D text and the measuring rules of the text mesh
// builder. The table maps character codes to the 48 glyphs of the atlas:
// "a"-"z" and "A"-"Z" to 0-25, "0"-"9" to 26-35, then "!" 36, "-" 37,
// "." 38, "'" 39, "#" 40, "(" 41, ")" 42, '"' 43, space 44, "/" 45,
// backslash 46, "?" 47; every other code (and every code above 126) has no
// glyph (255). TextStyle is what one label's layout reads.
//
// Threads: the table is built once (on first use, thread-safe); the rest
// are pure functions. Bad input: texts come from item data; characters
// without a glyph count nothing and draw nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/maths/matrix.h"

class LetterKeyedMap;

namespace TextGlyphs {

constexpr uint8_t kNoGlyph = 255;
constexpr uint32_t kGlyphCount = 48;

uint8_t GlyphOf(uint8_t c);
// Characters of the text with a glyph.
uint32_t GlyphCount(const char* text, size_t length);

}  // namespace TextGlyphs

struct TextStyle {
  float glyphWidth = 0.0f;
  float glyphHeight = 0.0f;
  float spacing = 0.0f;
  float maxWidth = 0.0f;  // 0 or less: no limit
  int32_t alignment = 0;  // 0, 1 or 2
  uint8_t variant = 0;    // part of the kerning key
  uint8_t styleByte = 0;
  uint8_t reverse = 0;  // lay lines out from their last character
};

// FitLines' answer.
struct TextFit {
  float glyphWidth, glyphHeight, spacing, lineHeight, blockWidth, lineAdvance;
};

namespace TextMeasure {

// The kerning table's value for the pair (both folded).
float Kerning(const LetterKeyedMap& kerning, uint8_t first, uint8_t second, uint32_t flag);
// Width and height of one line.
void MeasureLine(const LetterKeyedMap& kerning, const std::string& line, float glyphWidth, float glyphHeight,
                 float spacing, uint32_t flag, float* width, float* height);
// The metrics that fit the widest line into the style's maximum width.
TextFit FitLines(const LetterKeyedMap& kerning, const std::vector<std::string>& lines, const TextStyle& style);
// The angle of a chord of length d on a circle of radius r (-1 when the
// chord is longer than the diameter).
float ChordAngle(float d, float r);
// The angle a line spans on a circle.
float ArcSpan(const LetterKeyedMap& kerning, float glyphAngle, float spacingAngle, float radius,
              const std::string& line, float scale, uint32_t flag);
// The text cut to `capacity` characters and split at line feeds.
std::vector<std::string> SplitText(const char* text, uint32_t capacity);

}  // namespace TextMeasure

// The quad of a glyph between two points, turned a quarter in the xy
// plane by (o1, o2): four corners (x, y) and their bounds.
void GlyphQuadCorners(oVector4 start, oVector4 end, float o1, float o2, float corners[4][2], float bounds[4]);

// Arc parameters of a label description: accepted only with a radius above
// 0 and all three finite; the angle turns from degrees to the layout's
// measure (× 1/360 × π/2).
bool ConvertArc(const float in[3], float out[3]);
