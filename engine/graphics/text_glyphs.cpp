#include "engine/graphics/text_glyphs.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/graphics/letter_keyed_map.h"

namespace text_glyphs_detail {

std::array<uint8_t, 128> MakeTable() {
  std::array<uint8_t, 128> table;
  table.fill(TextGlyphs::kNoGlyph);
  for (int c = 0; c < 26; ++c) {
    table['a' + c] = static_cast<uint8_t>(c);
    table['A' + c] = static_cast<uint8_t>(c);
  }
  for (int c = 0; c < 10; ++c) table['0' + c] = static_cast<uint8_t>(26 + c);
  const char others[] = "!-.'#()\" /\\?";
  for (int i = 0; others[i] != 0; ++i) table[static_cast<uint8_t>(others[i])] = static_cast<uint8_t>(36 + i);
  return table;
}

}  // namespace text_glyphs_detail

uint8_t TextGlyphs::GlyphOf(uint8_t c) {
  static const std::array<uint8_t, 128> table = text_glyphs_detail::MakeTable();
  return c <= 126 ? table[c] : kNoGlyph;
}

uint32_t TextGlyphs::GlyphCount(const char* text, size_t length) {
  uint32_t n = 0;
  for (size_t i = 0; text != nullptr && i < length; ++i) {
    if (GlyphOf(static_cast<uint8_t>(text[i])) != kNoGlyph) ++n;
  }
  return n;
}

float TextMeasure::Kerning(const LetterKeyedMap& kerning, uint8_t first, uint8_t second, uint32_t flag) {
  return kerning.Kerning(first, second, flag);
}

void TextMeasure::MeasureLine(const LetterKeyedMap& kerning, const std::string& line, float glyphWidth,
                              float glyphHeight, float spacing, uint32_t flag, float* width, float* height) {
  float w = 0.0f;
  if (!line.empty()) {
    w = glyphWidth;
    for (size_t i = 1; i < line.size(); ++i) {
      const float k = kerning.Kerning(static_cast<uint8_t>(line[i - 1]), static_cast<uint8_t>(line[i]), flag);
      w = k * glyphWidth + glyphWidth + spacing + w;
    }
  }
  *width = std::fabs(w);
  *height = glyphHeight;
}

TextFit TextMeasure::FitLines(const LetterKeyedMap& kerning, const std::vector<std::string>& lines,
                              const TextStyle& style) {
  float widest = 0.0f;
  for (const std::string& line : lines) {
    float w = 0.0f, h = 0.0f;
    MeasureLine(kerning, line, style.glyphWidth, style.glyphHeight, style.spacing, style.variant, &w, &h);
    widest = std::max(widest, w);
  }
  const float m = style.maxWidth;
  if (!(m > 0.0f) || widest <= m) {
    return TextFit{style.glyphWidth, style.glyphHeight, style.spacing, style.glyphHeight, widest, style.glyphHeight};
  }
  const float g = m / (widest / style.glyphWidth);
  return TextFit{style.glyphWidth / style.glyphHeight * g, g, style.spacing / style.glyphHeight * g, g, m, g};
}

float TextMeasure::ChordAngle(float d, float r) {
  if (std::fabs(d) > 2.0f * r) return -1.0f;
  const float r2 = 2.0f * r * r;
  return std::acos(std::clamp((r2 - d * d) / r2, -1.0f, 1.0f));
}

float TextMeasure::ArcSpan(const LetterKeyedMap& kerning, float glyphAngle, float spacingAngle, float radius,
                           const std::string& line, float scale, uint32_t flag) {
  if (!(radius > 0.0f) || line.empty()) return 0.0f;
  float s = -glyphAngle;
  for (size_t i = 1; i < line.size(); ++i) {
    const float k = kerning.Kerning(static_cast<uint8_t>(line[i - 1]), static_cast<uint8_t>(line[i]), flag) * scale;
    const float theta = ChordAngle(k, radius);
    s = s + (k >= 0.0f ? -theta : theta) - glyphAngle - spacingAngle;
  }
  return std::fabs(s);
}

std::vector<std::string> TextMeasure::SplitText(const char* text, uint32_t capacity) {
  std::vector<std::string> lines(1);
  if (text == nullptr) return lines;
  for (uint32_t i = 0; i < capacity && text[i] != 0; ++i) {
    if (text[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(text[i]);
    }
  }
  return lines;
}

void GlyphQuadCorners(oVector4 start, oVector4 end, float o1, float o2, float corners[4][2], float bounds[4]) {
  float s[4], e[4];
  start.Store(s);
  end.Store(e);
  float d[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (std::isnan(d[0] / length) || std::isnan(d[1] / length) || std::isnan(d[2] / length)) {
    d[0] = 0.0f;
    d[1] = 0.0f;
    d[2] = 1.0f;
  } else {
    for (float& v : d) v /= length;
  }
  const float n[2] = {-d[1], d[0]};
  const float a = o1 + o2;
  const float points[4][2] = {{s[0] + a * n[0], s[1] + a * n[1]},
                              {s[0] + o2 * n[0], s[1] + o2 * n[1]},
                              {e[0] + o2 * n[0], e[1] + o2 * n[1]},
                              {e[0] + a * n[0], e[1] + a * n[1]}};
  bounds[0] = bounds[2] = points[0][0];
  bounds[1] = bounds[3] = points[0][1];
  for (int i = 0; i < 4; ++i) {
    corners[i][0] = points[i][0];
    corners[i][1] = points[i][1];
    bounds[0] = std::min(bounds[0], points[i][0]);
    bounds[1] = std::min(bounds[1], points[i][1]);
    bounds[2] = std::max(bounds[2], points[i][0]);
    bounds[3] = std::max(bounds[3], points[i][1]);
  }
}

bool ConvertArc(const float in[3], float out[3]) {
  if (!(in[0] > 0.0f) || !std::isfinite(in[0]) || !std::isfinite(in[1]) || !std::isfinite(in[2])) return false;
  out[0] = in[0];
  out[1] = in[1] * 0.0027777778f * 1.5707964f;
  out[2] = in[2];
  return true;
}
