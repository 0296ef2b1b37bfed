// The built-in font: its glyph page and the layout of shown texts (tags,
// colours, entities, lines, the glyph limit).
#include "platform/uikit/sui_glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sui::PlacedGlyph;

TEST(SuiGlyphs, ThePageHoldsEachGlyphInItsCell) {
  const std::vector<uint8_t> page = sui::GlyphPagePixels();
  ASSERT_EQ(page.size(), size_t{sui::kGlyphPageWidth} * sui::kGlyphPageHeight);
  // 'A' is glyph 33: column 1, row 2 of the page.
  const uint8_t* a = sui::GlyphRows(u'A');
  for (uint32_t row = 0; row < sui::kGlyphCellHeight; ++row) {
    for (uint32_t column = 0; column < sui::kGlyphCellWidth; ++column) {
      // A glyph fills 5 by 7 pixels of its cell and the rest stays 0. Bit 4 of a row byte is the
      // leftmost pixel, so column 0 shifts by 4 and column 4 by 0. Testing row < 7 first keeps
      // a[row] from being read for the cell's lower rows.
      const bool set = row < 7 && column < 5 && ((a[row] >> (4 - column)) & 1) != 0;
      const size_t at =
          size_t{2 * sui::kGlyphCellHeight + row} * sui::kGlyphPageWidth + 1 * sui::kGlyphCellWidth + column;
      EXPECT_EQ(page[at], set ? 255 : 0) << "row " << row << ", column " << column;
    }
  }
  // Characters the font lacks draw as "?".
  EXPECT_EQ(sui::GlyphRows(u'\u00e9'), sui::GlyphRows(u'?'));
  // Both sides are pointers, so this asks for the very rows of the question mark, not just for
  // equal pixels.
  EXPECT_EQ(sui::GlyphRows(u'\t'), sui::GlyphRows(u'?'));
}

TEST(SuiGlyphs, TextsLayOutWithTheirTagsColoursAndLines) {
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  struct Expected {
    float x, y;
    char16_t c;
    uint32_t colour;
  };
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<Expected> glyphs;
  };
  // Glyphs advance by 6 and lines by 8. A space gives no entry of its own but still moves the pen,
  // so the b of "A b" lands at x 12. A six-digit colour gets full alpha: #80ff80 becomes
  // 0xFF80FF80.
  const Case cases[] = {
      {"plain, a space takes room", u"A b", {{0, 0, u'A', kWhite}, {12, 0, u'b', kWhite}}},
      {"a font tag's colour until its end",
       u"<font color='#80ff80'>A</font>B",
       {{0, 0, u'A', 0xFF80FF80u}, {6, 0, u'B', kWhite}}},
      {"nested tags restore the outer colour",
       u"<FONT COLOR=\"#FF0000\">a<font color='#0000ff'>b</font>c</font>",
       {{0, 0, u'a', 0xFFFF0000u}, {6, 0, u'b', 0xFF0000FFu}, {12, 0, u'c', 0xFFFF0000u}}},
      {"a font tag without a colour keeps it", u"<font face='x'>a</font>", {{0, 0, u'a', kWhite}}},
      {"other tags are dropped", u"<b>a</b><p align='left'>b", {{0, 0, u'a', kWhite}, {6, 0, u'b', kWhite}}},
      {"an unmatched end tag changes nothing", u"</font>a", {{0, 0, u'a', kWhite}}},
      {"lines by newline and br", u"a\nb<br/>c", {{0, 0, u'a', kWhite}, {0, 8, u'b', kWhite}, {0, 16, u'c', kWhite}}},
      {"entities",
       u"&lt;&amp;&gt;&quot;&apos;&x",
       {{0, 0, u'<', kWhite},
        {6, 0, u'&', kWhite},
        {12, 0, u'>', kWhite},
        {18, 0, u'"', kWhite},
        {24, 0, u'\'', kWhite},
        {30, 0, u'&', kWhite},
        {36, 0, u'x', kWhite}}},
      {"a '<' without '>' is drawn", u"a<b", {{0, 0, u'a', kWhite}, {6, 0, u'<', kWhite}, {12, 0, u'b', kWhite}}},
      {"an unknown character draws '?'", u"\u00e9", {{0, 0, u'?', kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PlacedGlyph> out = sui::LayoutText(c.text, kWhite);
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(out.size(), c.glyphs.size());
    for (size_t i = 0; i < out.size(); ++i) {
      // The page starts at code 32, so '?' (63) is glyph 31: the last of 16 columns in row 1.
      const uint32_t g = static_cast<uint32_t>(c.glyphs[i].c - 32);
      EXPECT_EQ(out[i].x, c.glyphs[i].x) << i;
      EXPECT_EQ(out[i].y, c.glyphs[i].y) << i;
      EXPECT_EQ(out[i].cellX, g % sui::kGlyphColumns) << i;
      EXPECT_EQ(out[i].cellY, g / sui::kGlyphColumns) << i;
      EXPECT_EQ(out[i].colour, c.glyphs[i].colour) << i;
    }
  }
}

TEST(SuiGlyphs, ALongTextStopsAtTheGlyphLimit) {
  // Ten characters more than fit: the surplus is dropped and the text itself is not refused.
  const std::u16string text(sui::kMaxTextGlyphs + 10, u'x');
  EXPECT_EQ(sui::LayoutText(text, 0xFFFFFFFFu).size(), sui::kMaxTextGlyphs);
}

}  // namespace
