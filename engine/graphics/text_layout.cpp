#include "engine/graphics/text_layout.h"

#include <cmath>

#include "engine/graphics/letter_keyed_map.h"

void GlyphAtlasRect(uint8_t glyph, float rect[4]) {
  constexpr float kColumns = 8.0f;
  constexpr float kRows = 6.0f;
  rect[0] = static_cast<float>(glyph % 8) / kColumns;
  rect[1] = static_cast<float>(glyph / 8) / kRows;
  rect[2] = 1.0f / kColumns;
  rect[3] = 1.0f / kRows;
}

void PlainQuadSink::Glyph(uint8_t glyph, const TextStyle&, const float corners[4][2]) {
  if (written_ >= capacity_ || out_ == nullptr) return;
  float rect[4];
  GlyphAtlasRect(glyph, rect);
  const float uv[4][2] = {{rect[0], rect[1]},
                          {rect[0] + rect[2], rect[1]},
                          {rect[0] + rect[2], rect[1] + rect[3]},
                          {rect[0], rect[1] + rect[3]}};
  float* v = out_ + size_t{written_} * 20;
  for (int i = 0; i < 4; ++i) {
    v[i * 5 + 0] = corners[i][0];
    v[i * 5 + 1] = corners[i][1];
    v[i * 5 + 2] = uv[i][0];
    v[i * 5 + 3] = uv[i][1];
    v[i * 5 + 4] = 0.0f;
  }
  ++written_;
}

TextBounds TextLayout::LayoutStraight(const LetterKeyedMap& kerning, const std::vector<std::string>& lines,
                                      const TextStyle& style, GlyphSink* sink) {
  const float nan = std::nanf("");
  float c = 0.0f, d = 0.0f;
  switch (style.alignment) {
    case 0:
      c = 0.0f, d = 0.5f;
      break;
    case 1:
      c = 0.5f, d = 0.0f;
      break;
    case 2:
      c = 1.0f, d = -0.5f;
      break;
    default:
      return TextBounds{nan, nan, nan, nan};
  }
  const TextFit fit = TextMeasure::FitLines(kerning, lines, style);
  const float h = fit.lineAdvance * static_cast<float>(lines.size());
  float top = h * 0.5f;
  for (const std::string& line : lines) {
    const float bottom = top - fit.lineHeight;
    float w = 0.0f, ignored = 0.0f;
    TextMeasure::MeasureLine(kerning, line, fit.glyphWidth, fit.glyphHeight, fit.spacing, style.variant, &w, &ignored);
    float x = w * c + fit.blockWidth * d;
    int previous = -1;
    bool drawnBefore = false;
    const size_t n = line.size();
    for (size_t i = 0; i < n; ++i) {
      const uint8_t ch = static_cast<uint8_t>(line[style.reverse != 0 ? n - 1 - i : i]);
      x -= fit.glyphWidth;
      const uint8_t glyph = TextGlyphs::GlyphOf(ch);
      if (glyph != TextGlyphs::kNoGlyph) {
        if (drawnBefore && previous >= 0) {
          x -= kerning.Kerning(static_cast<uint8_t>(previous), ch, style.variant) * fit.glyphWidth;
        }
        const float corners[4][2] = {{x, top}, {x + fit.glyphWidth, top}, {x + fit.glyphWidth, bottom}, {x, bottom}};
        if (sink != nullptr) sink->Glyph(glyph, style, corners);
        drawnBefore = true;
        previous = ch;
      } else {
        previous = -1;
      }
      x -= style.spacing;
    }
    top = bottom;
  }
  return TextBounds{-fit.blockWidth * 0.5f, -h * 0.5f, fit.blockWidth * 0.5f, h * 0.5f};
}
