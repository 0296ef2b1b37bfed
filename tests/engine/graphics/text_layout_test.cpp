// The glyph table, the measuring rules of the text mesh builder (kerning,
// line widths, fitting, arc spans, splitting) and the straight layout of
// glyph quads.
#include "engine/graphics/text_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/graphics/letter_keyed_map.h"
#include "engine/graphics/text_glyphs.h"

namespace text_layout_test {
namespace {

// "AV" kerns by -0.25 (flag 1: -0.5); "V" as second character by -0.125.
LetterKeyedMap Kerning() {
  // "V" alone gives the kerning for a first letter without a pair of its own, as "XV" below shows.
  // The array is static, so its entries outlive the returned map whether or not the map copies
  // them.
  static const KerningPair pairs[] = {{"AV", -0.25f, -0.5f}, {"V", -0.125f, 0.0f}};
  KerningDescription d;
  d.pairs = pairs;
  d.pairCount = 2;
  LetterKeyedMap map;
  map.Fill(d);
  return map;
}

// Glyph numbers run letters 0 to 25, digits 26 to 35, then the signs from 36 up to 47; 255 means
// no glyph.
TEST(TextGlyphsTest, LettersFoldDigitsAndSignsFollowAndOtherCodesHaveNoGlyph) {
  struct Case {
    char c;
    uint8_t glyph;
  };
  const Case cases[] = {{'a', 0},  {'A', 0},  {'z', 25},  {'Z', 25}, {'0', 26},  {'9', 35},   {'!', 36},
                        {'-', 37}, {'.', 38}, {'\'', 39}, {'#', 40}, {'(', 41},  {')', 42},   {'"', 43},
                        {' ', 44}, {'/', 45}, {'\\', 46}, {'?', 47}, {'%', 255}, {'\n', 255}, {'~', 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.c));
    EXPECT_EQ(TextGlyphs::GlyphOf(static_cast<uint8_t>(c.c)), c.glyph);
  }
  EXPECT_EQ(TextGlyphs::GlyphOf(127), 255);
  EXPECT_EQ(TextGlyphs::GlyphOf(0xE9), 255) << "codes above 126";
  // K, T, V, #, the four digits and the space make 9. The escape stands last in the literal
  // because a hex digit after it would be read as part of the same code.
  const std::string text = "KTV#4567 %\xE9";
  EXPECT_EQ(TextGlyphs::GlyphCount(text.c_str(), text.size()), 9u) << "the space counts, % and é do not";
}

// The first character takes its glyph width alone; each later one adds kerning x width + width +
// spacing. "AV" is 2 + (-0.5 + 2 + 0.5) = 4, "XV" 2 + (-0.25 + 2 + 0.5) = 4.25.
TEST(TextMeasureTest, KerningIgnoresCaseAndLinesMeasureWithKerningAndSpacing) {
  const LetterKeyedMap kerning = Kerning();
  EXPECT_EQ(TextMeasure::Kerning(kerning, 'A', 'V', 0), TextMeasure::Kerning(kerning, 'a', 'v', 0));
  EXPECT_EQ(TextMeasure::Kerning(kerning, 'A', 'V', 0), -0.25f);
  struct Case {
    const char* line;
    float width;
  };
  // Glyph width 2, spacing 0.5.
  const Case cases[] = {
      {"", 0.0f}, {"A", 2.0f}, {"AB", 4.5f}, {"AV", 2 + (-0.25f * 2 + 2 + 0.5f)}, {"XV", 2 + (-0.125f * 2 + 2 + 0.5f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Starting at -1 proves that the empty line too has both values written: width 0, but still
    // the full height of 3.
    float w = -1, h = -1;
    TextMeasure::MeasureLine(kerning, c.line, 2.0f, 3.0f, 0.5f, 0, &w, &h);
    EXPECT_FLOAT_EQ(w, c.width);
    EXPECT_EQ(h, 3.0f);
  }
}

TEST(TextMeasureTest, FitLinesScalesOnlyWhenTheWidestLineExceedsTheMaximum) {
  // An empty map and zero spacing keep the widths plain multiples of the glyph width: "AB" is 4
  // and "ABCD" 8.
  const LetterKeyedMap kerning;
  TextStyle style;
  // Glyph width and height are equal, as the style makes them.
  style.glyphWidth = 2.0f;
  style.glyphHeight = 2.0f;
  style.spacing = 0.0f;
  struct Case {
    const char* what;
    float maxWidth;
    float glyphHeight, blockWidth;
  };
  // The widest line "ABCD" is 8 wide.
  const Case cases[] = {{"M = 0 never scales", 0.0f, 2.0f, 8.0f},
                        {"a line within M", 16.0f, 2.0f, 8.0f},
                        {"W = 2M halves the glyph height", 4.0f, 1.0f, 4.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    style.maxWidth = c.maxWidth;
    // The widest line sets one scale for the whole block: with M = 4 it is 4 / 8 = 0.5, so glyphs
    // shrink from 2 to 1 and the block becomes exactly M wide.
    const TextFit fit = TextMeasure::FitLines(kerning, {"AB", "ABCD"}, style);
    EXPECT_FLOAT_EQ(fit.glyphHeight, c.glyphHeight);
    EXPECT_FLOAT_EQ(fit.lineHeight, c.glyphHeight);
    EXPECT_FLOAT_EQ(fit.lineAdvance, c.glyphHeight);
    EXPECT_FLOAT_EQ(fit.blockWidth, c.blockWidth);
  }
}

TEST(TextMeasureTest, ArcSpansChordAnglesAndSplitting) {
  const LetterKeyedMap kerning = Kerning();
  EXPECT_EQ(TextMeasure::ArcSpan(kerning, 0.1f, 0.0f, 0.0f, "AB", 1.0f, 0), 0.0f) << "radius 0";
  EXPECT_EQ(TextMeasure::ArcSpan(kerning, 0.1f, 0.0f, 5.0f, "", 1.0f, 0), 0.0f) << "empty line";
  // Two glyph angles and one gap between them: 0.1 + 0.02 + 0.1 = 0.22.
  EXPECT_FLOAT_EQ(TextMeasure::ArcSpan(kerning, 0.1f, 0.02f, 5.0f, "AB", 1.0f, 0), 0.22f) << "no kerning: 0 angle";
  // "AV" kerns by -0.25 x 100 = -25, longer than the diameter 10: angle -1,
  // added with the sign of a negative advance.
  EXPECT_FLOAT_EQ(TextMeasure::ChordAngle(25.0f, 5.0f), -1.0f);
  // The negative kerning turns the whole sum negative, -1.2, and the span is its absolute value,
  // 1.2.
  EXPECT_FLOAT_EQ(TextMeasure::ArcSpan(kerning, 0.1f, 0.0f, 5.0f, "AV", 100.0f, 0), std::fabs(-0.1f - 1.0f - 0.1f));
  // The angle is 2 x asin(chord / diameter): 2 x asin(5 / 10) is a third of pi. A chord longer
  // than the diameter has no arcsine, which is why the case above answers -1 instead.
  EXPECT_NEAR(TextMeasure::ChordAngle(5.0f, 5.0f), 3.14159265f / 3.0f, 1e-6f) << "a chord of one radius";

  // A newline at the very end opens one more, empty line.
  EXPECT_EQ(TextMeasure::SplitText("ab\ncd\n", 100), (std::vector<std::string>{"ab", "cd", ""}));
  EXPECT_EQ(TextMeasure::SplitText("abcdef", 4), (std::vector<std::string>{"abcd"})) << "cut to the capacity";
  // Null text gives one empty line, not an empty list, so a caller still finds a first line.
  EXPECT_EQ(TextMeasure::SplitText(nullptr, 4), (std::vector<std::string>{""}));
}

TEST(TextMeasureTest, GlyphQuadCornersAndArcConversion) {
  float corners[4][2], bounds[4];
  // The two points are the ends of the baseline and the two numbers the extents above and below
  // it. Corners come top left, bottom left, bottom right, top right; bounds as min x, min y, max
  // x, max y.
  GlyphQuadCorners(oVector4(0, 0, 0, 1), oVector4(2, 0, 0, 1), 1.0f, 0.0f, corners, bounds);
  const float expected[4][2] = {{0, 1}, {0, 0}, {2, 0}, {2, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(corners[i][0], expected[i][0]) << i;
    EXPECT_FLOAT_EQ(corners[i][1], expected[i][1]) << i;
  }
  EXPECT_EQ(std::vector<float>(bounds, bounds + 4), (std::vector<float>{0, 0, 2, 1}));
  // Equal points: the direction (0, 0, 1) turns to no offset in the plane.
  GlyphQuadCorners(oVector4(3, 4, 0, 1), oVector4(3, 4, 0, 1), 1.0f, 1.0f, corners, bounds);
  EXPECT_EQ(std::vector<float>(bounds, bounds + 4), (std::vector<float>{3, 4, 3, 4}));

  struct Case {
    float in[3];
    bool ok;
  };
  // The first value must be finite and above zero; a not-a-number second value or an infinite
  // third one is refused as well.
  const Case cases[] = {{{10, 90, 1}, true},
                        {{0, 90, 1}, false},
                        {{-1, 90, 1}, false},
                        {{INFINITY, 90, 1}, false},
                        {{10, std::nanf(""), 1}, false},
                        {{10, 90, INFINITY}, false}};
  for (const Case& c : cases) {
    // The preset -7 shows whether a refused input leaves the output as it was.
    float out[3] = {-7, -7, -7};
    EXPECT_EQ(ConvertArc(c.in, out), c.ok);
    if (c.ok) {
      // 90 / 360 of half pi, about 0.3927.
      EXPECT_FLOAT_EQ(out[1], 90 * 0.0027777778f * 1.5707964f);
    } else {
      EXPECT_EQ(out[0], -7.0f) << "nothing written";
    }
  }
}

// Collects the glyphs and their corners.
class Collect final : public GlyphSink {
 public:
  // Corner 0 is the top left one. The three lists grow together, so one index names the same glyph
  // in each, in the order of drawing.
  void Glyph(uint8_t glyph, const TextStyle&, const float corners[4][2]) override {
    glyphs.push_back(glyph);
    lefts.push_back(corners[0][0]);
    tops.push_back(corners[0][1]);
  }
  std::vector<uint8_t> glyphs;
  std::vector<float> lefts, tops;
};

// The block is centred on the origin, and the bounds come from the measured widths and line
// heights, not from the drawn quads. In the "A%V" case V's left edge, -2.0625, therefore lies
// beyond the minimum x of -1.9375.
TEST(TextLayoutTest, StraightLinesRunFromTheTopAndGlyphlessCharactersAdvanceWithoutDrawing) {
  const LetterKeyedMap kerning = Kerning();
  TextStyle style;
  style.glyphWidth = 1.0f;
  style.glyphHeight = 2.0f;
  style.spacing = 0.5f;
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int32_t alignment;
    std::vector<uint8_t> glyphs;
    std::vector<float> lefts, tops;
    TextBounds bounds;
  };
  // Lines run towards smaller x: in "AB" the A covers 0.25 to 1.25 and the B, after a gap of 0.5,
  // -1.25 to -0.25. Alignment 0 starts the short line at the block's edge of 1.25, 1 centres it
  // and 2 ends it at -1.25.
  const Case cases[] = {
      // "AB" is 2.5 wide (the block), "A" 1: the second line starts at
      // w x c + B x d.
      {"alignment 0", {"AB", "A"}, 0, {0, 1, 0}, {0.25f, -1.25f, 0.25f}, {2, 2, 0}, {-1.25f, -2, 1.25f, 2}},
      {"alignment 1", {"AB", "A"}, 1, {0, 1, 0}, {0.25f, -1.25f, -0.5f}, {2, 2, 0}, {-1.25f, -2, 1.25f, 2}},
      {"alignment 2", {"AB", "A"}, 2, {0, 1, 0}, {0.25f, -1.25f, -1.25f}, {2, 2, 0}, {-1.25f, -2, 1.25f, 2}},
      // "av": 1 + (-0.25 + 1 + 0.5) = 2.25 wide; v moves back by its kerning.
      {"lower case draws the same glyphs and kerns alike",
       {"av"},
       0,
       {0, 21},
       {0.125f, -1.125f},
       {1, 1},
       {-1.125f, -1, 1.125f, 1}},
      // "A%V" measures 3.875 (the line's measure counts V's default after
      // %), but V is drawn without kerning: the chain broke at %.
      {"% advances, draws nothing and breaks the kerning chain",
       {"A%V"},
       0,
       {0, 21},
       {0.9375f, -2.0625f},
       {1, 1},
       {-1.9375f, -1, 1.9375f, 1}},
      {"an empty line takes a line of height", {"", "A"}, 0, {0}, {-0.5f}, {0}, {-0.5f, -2, 0.5f, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    style.alignment = c.alignment;
    Collect sink;
    const TextBounds b = TextLayout::LayoutStraight(kerning, c.lines, style, &sink);
    EXPECT_EQ(sink.glyphs, c.glyphs);
    // The loop below indexes both lists, so a differing count has to stop the test here.
    ASSERT_EQ(sink.lefts.size(), c.lefts.size());
    for (size_t i = 0; i < c.lefts.size(); ++i) {
      EXPECT_FLOAT_EQ(sink.lefts[i], c.lefts[i]) << i;
      EXPECT_FLOAT_EQ(sink.tops[i], c.tops[i]) << i;
    }
    EXPECT_FLOAT_EQ(b.minX, c.bounds.minX);
    EXPECT_FLOAT_EQ(b.minY, c.bounds.minY);
    EXPECT_FLOAT_EQ(b.maxX, c.bounds.maxX);
    EXPECT_FLOAT_EQ(b.maxY, c.bounds.maxY);
  }
  style.alignment = 3;
  Collect none;
  const TextBounds invalid = TextLayout::LayoutStraight(kerning, {"AB"}, style, &none);
  // Not-a-number compares unequal even to itself, so the invalid bounds need isnan and not an
  // equality check.
  EXPECT_TRUE(std::isnan(invalid.minX) && std::isnan(invalid.maxY)) << "alignment 3";
  EXPECT_TRUE(none.glyphs.empty());
}

}  // namespace
}  // namespace text_layout_test
