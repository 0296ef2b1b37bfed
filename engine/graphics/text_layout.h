// TextLayout: lays a block of lines out as glyph quads, straight, in the
// cells of the fitted metrics, and hands each glyph to a sink (the output
// forms: plain quads, triangle pairs, instance records). Lines run from
// the top of the block down; each line starts at its alignment's place and
// moves by a glyph width (less its kerning) and the style's spacing per
// character. Characters without a glyph advance without drawing and break
// the kerning chain.
//
// Threads: pure functions over their arguments. Bad input: an alignment
// other than 0, 1 or 2 answers the invalid (not-a-number) rectangle and
// writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/text_glyphs.h"
#include "engine/graphics/text_mesh_objects.h"

class LetterKeyedMap;

// One glyph: its atlas index and the quad's corners (x, y): the line's top
// at the cell's two ends, then its bottom at the far end and the near end.
class GlyphSink {
 public:
  virtual void Glyph(uint8_t glyph, const TextStyle& style, const float corners[4][2]) = 0;

 protected:
  ~GlyphSink() = default;
};

// The atlas rectangle (u, v, width, height) of a glyph: the 48 glyphs in
// 8 columns and 6 rows, row by row.
void GlyphAtlasRect(uint8_t glyph, float rect[4]);

// Writes each glyph as four vertices {x, y, u, v, 0} (the single-mesh glyph
// layout) into `out`, at most `capacity` glyphs.
class PlainQuadSink final : public GlyphSink {
 public:
  PlainQuadSink(float* out, uint32_t capacity) : out_(out), capacity_(capacity) {}
  void Glyph(uint8_t glyph, const TextStyle& style, const float corners[4][2]) override;
  uint32_t Written() const { return written_; }

 private:
  float* out_;
  uint32_t capacity_;
  uint32_t written_ = 0;
};

// Writes each glyph as four vertices {x, y, u, v, label, 0} (the batched
// glyph layout; `label` indexes the batch's label transforms) and counts
// two triangles a glyph.
class TrianglePairSink final : public GlyphSink {
 public:
  TrianglePairSink(float* out, uint32_t capacity) : out_(out), capacity_(capacity) {}
  void Glyph(uint8_t glyph, const TextStyle& style, const float corners[4][2]) override;
  void SetLabel(uint32_t label) { label_ = static_cast<float>(label); }
  uint32_t Written() const { return written_; }
  uint32_t Triangles() const { return 2 * written_; }

 private:
  float* out_;
  uint32_t capacity_;
  uint32_t written_ = 0;
  float label_ = 0.0f;
};

// Writes each glyph as one 40-byte instance record: the batch colour (three
// words), the glyph's scale (the length of its first edge, negative when
// that edge runs towards -x), its centre (x, y), its atlas rectangle.
class InstanceRecordSink final : public GlyphSink {
 public:
  InstanceRecordSink(float* out, uint32_t capacity) : out_(out), capacity_(capacity) {}
  void Glyph(uint8_t glyph, const TextStyle& style, const float corners[4][2]) override;
  uint32_t Written() const { return written_; }
  float colour[3] = {1.0f, 1.0f, 1.0f};

 private:
  float* out_;
  uint32_t capacity_;
  uint32_t written_ = 0;
};

namespace TextLayout {

TextBounds LayoutStraight(const LetterKeyedMap& kerning, const std::vector<std::string>& lines, const TextStyle& style,
                          GlyphSink* sink);
// Around a circle of radius arc[0] (lines stacked inwards by the line
// advance), the block placed about the angle arc[1] (radians) by its
// alignment, travelling clockwise for a spacing of 0 or more and
// anticlockwise for a negative one; answers the bounds of the quads
// written. A radius of 0 or less or an invalid alignment answers the
// invalid rectangle.
TextBounds LayoutArc(const LetterKeyedMap& kerning, const std::vector<std::string>& lines, const TextStyle& style,
                     const float arc[3], GlyphSink* sink);

}  // namespace TextLayout
