#include "engine/graphics/text_layout.h"

#include <algorithm>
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

namespace text_layout_detail {

// A glyph quad's four vertices: each its position, its atlas uv and then
// `tailCount` more floats from `tail`.
void WriteGlyphQuad(uint8_t glyph, const float corners[4][2], const float* tail, uint32_t tailCount, float* v) {
  float rect[4];
  GlyphAtlasRect(glyph, rect);
  const float uv[4][2] = {{rect[0], rect[1]},
                          {rect[0] + rect[2], rect[1]},
                          {rect[0] + rect[2], rect[1] + rect[3]},
                          {rect[0], rect[1] + rect[3]}};
  const uint32_t stride = 4 + tailCount;
  for (uint32_t i = 0; i < 4; ++i) {
    float* vertex = v + i * stride;
    vertex[0] = corners[i][0];
    vertex[1] = corners[i][1];
    vertex[2] = uv[i][0];
    vertex[3] = uv[i][1];
    for (uint32_t t = 0; t < tailCount; ++t) vertex[4 + t] = tail[t];
  }
}

}  // namespace text_layout_detail

void PlainQuadSink::Glyph(uint8_t glyph, const TextStyle&, const float corners[4][2]) {
  if (written_ >= capacity_ || out_ == nullptr) return;
  const float tail[1] = {0.0f};
  text_layout_detail::WriteGlyphQuad(glyph, corners, tail, 1, out_ + size_t{written_} * 20);
  ++written_;
}

void TrianglePairSink::Glyph(uint8_t glyph, const TextStyle&, const float corners[4][2]) {
  if (written_ >= capacity_ || out_ == nullptr) return;
  const float tail[2] = {label_, 0.0f};
  text_layout_detail::WriteGlyphQuad(glyph, corners, tail, 2, out_ + size_t{written_} * 24);
  ++written_;
}

void InstanceRecordSink::Glyph(uint8_t glyph, const TextStyle&, const float corners[4][2]) {
  if (written_ >= capacity_ || out_ == nullptr) return;
  const float ex = corners[1][0] - corners[0][0];
  const float ey = corners[1][1] - corners[0][1];
  const float length = std::sqrt(ex * ex + ey * ey);
  float* r = out_ + size_t{written_} * 10;
  r[0] = colour[0];
  r[1] = colour[1];
  r[2] = colour[2];
  r[3] = ex < 0.0f ? -length : length;
  r[4] = 0.25f * (corners[0][0] + corners[1][0] + corners[2][0] + corners[3][0]);
  r[5] = 0.25f * (corners[0][1] + corners[1][1] + corners[2][1] + corners[3][1]);
  GlyphAtlasRect(glyph, r + 6);
  ++written_;
}

namespace text_layout_detail {

// (c, d) of an alignment; false for an invalid one.
bool AlignmentFactors(int32_t alignment, float* c, float* d) {
  switch (alignment) {
    case 0:
      *c = 0.0f, *d = 0.5f;
      return true;
    case 1:
      *c = 0.5f, *d = 0.0f;
      return true;
    case 2:
      *c = 1.0f, *d = -0.5f;
      return true;
    default:
      return false;
  }
}

}  // namespace text_layout_detail

TextBounds TextLayout::LayoutArc(const LetterKeyedMap& kerning, const std::vector<std::string>& lines,
                                 const TextStyle& style, const float arc[3], GlyphSink* sink) {
  const float nan = std::nanf("");
  const TextBounds invalid{nan, nan, nan, nan};
  float c = 0.0f, d = 0.0f;
  if (!text_layout_detail::AlignmentFactors(style.alignment, &c, &d) || !(arc[0] > 0.0f)) return invalid;
  const TextFit fit = TextMeasure::FitLines(kerning, lines, style);
  const float spacing = std::fabs(style.spacing);
  const float direction = style.spacing >= 0.0f ? 1.0f : -1.0f;
  float low[2] = {3.4028235e38f, 3.4028235e38f};
  float high[2] = {-3.4028235e38f, -3.4028235e38f};
  // The block's span: the widest line's, on the outer circle.
  const float outer = arc[0];
  const float outerGlyph = TextMeasure::ChordAngle(fit.glyphWidth, outer);
  const float outerSpacing = TextMeasure::ChordAngle(spacing, outer);
  float blockSpan = 0.0f;
  for (const std::string& line : lines) {
    blockSpan = std::max(
        blockSpan, TextMeasure::ArcSpan(kerning, outerGlyph, outerSpacing, outer, line, fit.glyphWidth, style.variant));
  }
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::string& line = lines[l];
    const float radius = arc[0] - fit.lineAdvance * static_cast<float>(l);
    if (!(radius > 0.0f)) break;
    const float glyphAngle = TextMeasure::ChordAngle(fit.glyphWidth, radius);
    const float spacingAngle = TextMeasure::ChordAngle(spacing, radius);
    const float span =
        TextMeasure::ArcSpan(kerning, glyphAngle, spacingAngle, radius, line, fit.glyphWidth, style.variant);
    // The straight layout's start x = w c + B d, as an angle.
    float angle = arc[1] + direction * (span * c + blockSpan * d);
    int previous = -1;
    bool drawnBefore = false;
    const size_t n = line.size();
    for (size_t i = 0; i < n; ++i) {
      const uint8_t ch = static_cast<uint8_t>(line[style.reverse != 0 ? n - 1 - i : i]);
      angle -= direction * glyphAngle;
      const uint8_t glyph = TextGlyphs::GlyphOf(ch);
      if (glyph != TextGlyphs::kNoGlyph) {
        if (drawnBefore && previous >= 0) {
          const float k = kerning.Kerning(static_cast<uint8_t>(previous), ch, style.variant) * fit.glyphWidth;
          const float theta = TextMeasure::ChordAngle(k, radius);
          angle -= direction * (k >= 0.0f ? theta : -theta);
        }
        const float to = angle + direction * glyphAngle;
        const oVector4 start(radius * std::sin(angle), radius * std::cos(angle), 0.0f, 1.0f);
        const oVector4 end(radius * std::sin(to), radius * std::cos(to), 0.0f, 1.0f);
        float corners[4][2], bounds[4];
        // The glyph stands outwards from its chord by the line height.
        GlyphQuadCorners(end, start, fit.lineHeight, 0.0f, corners, bounds);
        const float ordered[4][2] = {{corners[0][0], corners[0][1]},
                                     {corners[3][0], corners[3][1]},
                                     {corners[2][0], corners[2][1]},
                                     {corners[1][0], corners[1][1]}};
        if (sink != nullptr) sink->Glyph(glyph, style, ordered);
        low[0] = std::min(low[0], bounds[0]);
        low[1] = std::min(low[1], bounds[1]);
        high[0] = std::max(high[0], bounds[2]);
        high[1] = std::max(high[1], bounds[3]);
        drawnBefore = true;
        previous = ch;
      } else {
        previous = -1;
      }
      angle -= direction * spacingAngle;
    }
  }
  return TextBounds{low[0], low[1], high[0], high[1]};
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
