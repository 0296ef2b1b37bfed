// Text layout: the prepared lists, the quads of the flat and spatial forms
// and the output streams.
#include "engine/ui/font/font_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/ui/font/font_fixture.h"

namespace font_test {
namespace {

using omFont::LayoutStreams;
using omFont::PreparedText;

// Points the streams into one array of 24-byte vertices. The vector must already have six entries
// per glyph and must not grow while the streams are in use, since they hold raw pointers into it.
// Null indices mean that no index list is written.
LayoutStreams Packed(std::vector<Vertex>& out, uint16_t* indices = nullptr, uint32_t base = 0) {
  LayoutStreams s;
  s.positions = reinterpret_cast<uint8_t*>(out.data());
  s.colours = s.positions + 12;
  s.texCoords = s.positions + 16;
  s.stride = 24;
  s.indices = indices;
  s.baseIndex = base;
  return s;
}

// A 16 x 16 fixed atlas; scale 0.1 of a line of upper 8 and lower -2: the
// text scale is 1.6 x size.
class FontLayoutTest : public FontTest {
 protected:
  // The three glyphs differ on purpose: 'a' has offsets and an extra advance, 0xE9 has no extra
  // advance and stands in variant columns 0 and 1, and 0x263A can only be reached through the
  // extended codes.
  void SetUp() override {
    FontTest::SetUp();
    ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 16, 8, omFont::kFixedLayout));
    FontDesc desc;
    desc.scale = 0.1f;
    desc.upper = 8.0f;
    desc.lower = -2.0f;
    FontGlyphDesc a = Block(2, 3);
    a.xOffset = 1.0f;
    a.yOffset = 2.0f;
    a.extraAdvance = 1.0f;
    desc.AddGlyph(a, 'a');
    FontGlyphDesc b = Block(3, 2);
    b.extraAdvance = 0.0f;
    desc.AddGlyph(b, 0xE9, {0, 1});      // a byte above 0x7F
    desc.AddGlyph(Block(1, 1), 0x263A);  // beyond the direct table
    font = Load(desc);
  }
  omFont::FontRecord* font = nullptr;
};

// The font is judged before the text. A null text then gives kNoText when measuring, but
// kNothingToLayOut when laying out without a prepared list.
TEST_F(FontLayoutTest, ResultsForMissingFontsTextsAndLists) {
  // A zeroed record that was not passed to OnFontLoaded, so it counts as present but not loaded.
  omFont::FontRecord unloaded{};
  PreparedText list;
  std::vector<Vertex> out(6);
  const float pen[4] = {};
  EXPECT_EQ(omFont::MeasureText(nullptr, 1, "a", 1, &list), omFont::kNoFont);
  EXPECT_EQ(omFont::MeasureText(&unloaded, 1, "a", 1, &list), omFont::kFontNotLoaded);
  // The cast picks the byte overload; a bare nullptr would fit the 16-bit one equally well.
  EXPECT_EQ(omFont::MeasureText(font, 1, static_cast<const char*>(nullptr), 1, &list), omFont::kNoText);
  EXPECT_EQ(omFont::LayoutText(nullptr, 1, 1, "a", 1, nullptr, Packed(out), pen, 0), omFont::kNoFont);
  EXPECT_EQ(omFont::LayoutText(&unloaded, 1, 1, "a", 1, nullptr, Packed(out), pen, 0), omFont::kFontNotLoaded);
  EXPECT_EQ(omFont::LayoutText(font, 1, 1, static_cast<const char*>(nullptr), 1, nullptr, Packed(out), pen, 0),
            omFont::kNothingToLayOut);
  EXPECT_EQ(omFont::LayoutText(font, 1, 1, static_cast<const char16_t*>(nullptr), 1, nullptr, Packed(out), pen, 0),
            omFont::kNothingToLayOut);
  // One call has neither form of text and the other has no list to fill; both return false.
  EXPECT_FALSE(omFont::PrepareText(font, 1, nullptr, nullptr, 1, 0, &list));
  EXPECT_FALSE(omFont::PrepareText(font, 1, "a", nullptr, 1, 0, nullptr));
}

// At size 2 one texel is 3.2 / 16 = 0.2 units. With the pen at (100, 50), 'a' spans x 100.2 to
// 100.6 and y 49.6 up to 49.0, and the second 'a' lies 0.6 further right.
TEST_F(FontLayoutTest, AGlyphBecomesSixVerticesAndThePenMovesByItsAdvance) {
  EXPECT_FLOAT_EQ(omFont::TextScale(font, 2.0f), 3.2f);
  // Filled with -1 so that a vertex the layout leaves out cannot pass as written.
  std::vector<Vertex> out(12, Vertex{-1, -1, -1, 0, -1, -1});
  uint16_t indices[12] = {};
  const float pen[4] = {100, 50, 0, 0};
  ASSERT_EQ(omFont::LayoutText(font, 2.0f, 1.0f, "aa", 2, nullptr, Packed(out, indices, 7), pen, 0xFF336699u),
            omFont::kLayoutOk);
  const omFont::FontGlyph* g = Glyph(font, 'a');
  const float s = 3.2f;  // the scale in output units per atlas unit
  const float x0 = 100 + g->xOffset * s, x1 = x0 + (g->right - g->left) * s;
  // Output y grows downwards, so a positive yOffset lifts the glyph. In the atlas top is smaller
  // than bottom, which makes y1 the smaller value and the upper edge.
  const float y0 = 50 - g->yOffset * s, y1 = y0 + (g->top - g->bottom) * s;
  EXPECT_NEAR(x1 - x0, 2 / 16.0f * s, 1e-5) << "two texels wide";
  // Two triangles that share the diagonal from lower left to upper right; those two corners are
  // written twice.
  const Vertex expect[6] = {{x0, y0, 0, 0xFF336699u, g->left, g->bottom}, {x1, y0, 0, 0xFF336699u, g->right, g->bottom},
                            {x1, y1, 0, 0xFF336699u, g->right, g->top},   {x1, y1, 0, 0xFF336699u, g->right, g->top},
                            {x0, y1, 0, 0xFF336699u, g->left, g->top},    {x0, y0, 0, 0xFF336699u, g->left, g->bottom}};
  // The advance is the glyph's width plus its extra advance, (2 + 1) / 16 x 3.2 = 0.6; xOffset
  // shifts the quad but not the pen.
  const float advance = (g->right - g->left + g->extraAdvance) * s;
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const Vertex& e = expect[i % 6];
    EXPECT_FLOAT_EQ(out[i].x, e.x + (i >= 6 ? advance : 0));
    EXPECT_FLOAT_EQ(out[i].y, e.y);
    EXPECT_EQ(out[i].z, 0.0f);
    EXPECT_EQ(out[i].colour, e.colour);
    EXPECT_FLOAT_EQ(out[i].u, e.u);
    EXPECT_FLOAT_EQ(out[i].v, e.v);
    // Indices count straight up from the base, 7 to 18 here, with no vertex shared between
    // triangles.
    EXPECT_EQ(indices[i], 7 + i);
  }
}

TEST_F(FontLayoutTest, CharactersWithoutGlyphsAreSkipped) {
  const char16_t wide[] = {u'a', 0x263A, 0x263B, u'z', 0xE9};
  PreparedText list;
  ASSERT_EQ(omFont::MeasureText(font, 1, wide, 5, &list), omFont::kLayoutOk);
  // 'a', 0x263A and 0xE9 have glyphs; 0x263B and 'z' do not, and they leave no gap in the list.
  ASSERT_EQ(list.glyphCount, 3u);
  EXPECT_EQ(list.glyphs[1], Glyph(font, 0x263A));
  EXPECT_EQ(list.glyphs[2], Glyph(font, 0xE9)) << "16-bit codes up to 255 take the direct table";
  // Bytes 0x80-0xFF are codes 128-255.
  ASSERT_EQ(omFont::MeasureText(font, 1, "\xE9", 1, &list), omFont::kLayoutOk);
  EXPECT_EQ(list.glyphCount, 1u);
  // Nothing with a glyph: an empty list, and no vertex or index written.
  std::vector<Vertex> out(6, Vertex{-1, -1, -1, 7, -1, -1});
  uint16_t indices[6] = {9, 9, 9, 9, 9, 9};
  const float pen[4] = {};
  ASSERT_EQ(omFont::MeasureText(font, 1, "zzz", 3, &list), omFont::kLayoutOk);
  EXPECT_EQ(list.glyphCount, 0u);
  EXPECT_EQ(list.vertexCount, 0u);
  EXPECT_EQ(list.width, 0.0f);
  ASSERT_EQ(omFont::LayoutText(font, 1, 1, "zzz", 3, nullptr, Packed(out, indices), pen, 0), omFont::kLayoutOk);
  // The 7 and 9 filled in above are still there, so an empty list writes nothing to either stream.
  EXPECT_EQ(out[0].colour, 7u);
  EXPECT_EQ(indices[0], 9);
  // The variant column chosen by PrepareText.
  ASSERT_TRUE(omFont::PrepareText(font, 1, "a\xE9", nullptr, 2, 1, &list));
  EXPECT_EQ(list.glyphCount, 1u);
}

TEST_F(FontLayoutTest, AMeasuredListLaysOutAsTheTextDoes) {
  PreparedText list;
  // The literal is split because a hex escape takes in every hex digit after it, and the second
  // 'a' is one.
  ASSERT_EQ(omFont::MeasureText(font, 3.0f,
                                "a\xE9"
                                "a",
                                3, &list),
            omFont::kLayoutOk);
  const omFont::FontGlyph* a = Glyph(font, 'a');
  const omFont::FontGlyph* e = Glyph(font, 0xE9);
  // The text scale is 1.6 x 3 = 4.8. Each 'a' advances 3 / 16 and 0xE9, with no extra, also 3 /
  // 16, so the width is 9 / 16 x 4.8 = 2.7.
  EXPECT_FLOAT_EQ(list.width, ((a->right - a->left + a->extraAdvance) * 2 + (e->right - e->left)) * 4.8f);
  EXPECT_EQ(list.vertexCount, 18u);
  EXPECT_EQ(list.allCached, 1);
  std::vector<Vertex> fromList(18), fromText(18);
  const float pen[4] = {5, 6, 0, 0};
  // A null text is accepted here because the prepared list takes its place.
  ASSERT_EQ(omFont::LayoutText(font, 3.0f, 1.0f, static_cast<const char*>(nullptr), 0, &list, Packed(fromList), pen, 1),
            omFont::kLayoutOk);
  ASSERT_EQ(omFont::LayoutText(font, 3.0f, 1.0f,
                               "a\xE9"
                               "a",
                               3, nullptr, Packed(fromText), pen, 1),
            omFont::kLayoutOk);
  // Comparing bytes is sound, since the vertex is 24 bytes with no padding between its fields.
  EXPECT_EQ(std::memcmp(fromList.data(), fromText.data(), 18 * sizeof(Vertex)), 0);
}

TEST_F(FontLayoutTest, StretchWidensHorizontallyOnly) {
  std::vector<Vertex> one(12), two(12);
  const float pen[4] = {10, 20, 0, 0};
  ASSERT_EQ(omFont::LayoutText(font, 1.0f, 1.0f, "aa", 2, nullptr, Packed(one), pen, 0), omFont::kLayoutOk);
  ASSERT_EQ(omFont::LayoutText(font, 1.0f, 2.0f, "aa", 2, nullptr, Packed(two), pen, 0), omFont::kLayoutOk);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    // Distances are taken from the pen, because the stretch scales offsets, widths and advances
    // but not the pen position itself. The second glyph shows that the advance is stretched too.
    EXPECT_NEAR(two[i].x - 10, 2 * (one[i].x - 10), 1e-5);
    EXPECT_FLOAT_EQ(two[i].y, one[i].y);
  }
}

TEST_F(FontLayoutTest, SeparateStreamsAndTheSpatialForm) {
  // Positions every 16 bytes, coordinates in their own array, no colours.
  std::vector<float> positions(6 * 4, -9.0f), coords(6 * 4, -9.0f);
  // The colour pointer stays unset, so the colour passed below goes nowhere.
  LayoutStreams s;
  s.positions = reinterpret_cast<uint8_t*>(positions.data());
  s.texCoords = reinterpret_cast<uint8_t*>(coords.data());
  // One stride serves both arrays: 16 bytes is four floats, hence the 4 * i steps in the checks.
  s.stride = 16;
  const float origin[4] = {0, 0, 0, 1};
  ASSERT_EQ(omFont::LayoutText(font, 1, 1, "a", 1, nullptr, s, origin, 0xFFFFFFFFu), omFont::kLayoutOk);
  std::vector<Vertex> flat(6);
  ASSERT_EQ(omFont::LayoutText(font, 1, 1, "a", 1, nullptr, Packed(flat), origin, 0), omFont::kLayoutOk);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(positions[4 * i], flat[i].x);
    EXPECT_EQ(positions[4 * i + 1], flat[i].y);
    EXPECT_EQ(positions[4 * i + 3], -9.0f) << "the stride's gap stays";
    EXPECT_EQ(coords[4 * i], flat[i].u);
    EXPECT_EQ(coords[4 * i + 1], flat[i].v);
  }
  // With the identity axes the spatial form is the flat form at (0, 0).
  const float right[4] = {1, 0, 0, 0}, up[4] = {0, 1, 0, 0};
  std::vector<Vertex> spatial(6);
  ASSERT_EQ(omFont::LayoutTextSpatial(font, 1, 1, "a", 1, nullptr, Packed(spatial), right, up, origin, 0),
            omFont::kLayoutOk);
  // Equal down to the bytes, so z and colour agree as well as x, y and the texture coordinates.
  EXPECT_EQ(std::memcmp(spatial.data(), flat.data(), sizeof(Vertex) * 6), 0);
  // Other axes: each point becomes origin + right x px + up x py.
  const float right2[4] = {0, 0, 2, 0}, up2[4] = {0, -1, 0, 0}, origin2[4] = {1, 2, 3, 1};
  // The u"" literal also takes the spatial form through its 16-bit overload.
  ASSERT_EQ(omFont::LayoutTextSpatial(font, 1, 1, u"a", 1, nullptr, Packed(spatial), right2, up2, origin2, 0),
            omFont::kLayoutOk);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(spatial[i].x, 1);
    EXPECT_FLOAT_EQ(spatial[i].y, 2 - flat[i].y);
    EXPECT_FLOAT_EQ(spatial[i].z, 3 + 2 * flat[i].x);
  }
}

// 300 glyphs need two steps of 256, so the capacity becomes 512, and a later short text leaves it
// there.
TEST_F(FontLayoutTest, TheGlyphScratchGrowsInStepsOf256) {
  std::string text(300, 'a');
  PreparedText list;
  ASSERT_EQ(omFont::MeasureText(font, 1, text.c_str(), 300, &list), omFont::kLayoutOk);
  EXPECT_EQ(omFont::GlyphScratchCapacity(), 512u);
  ASSERT_EQ(omFont::MeasureText(font, 1, "a", 1, &list), omFont::kLayoutOk);
  EXPECT_EQ(omFont::GlyphScratchCapacity(), 512u) << "never shrinks";
}

}  // namespace
}  // namespace font_test
