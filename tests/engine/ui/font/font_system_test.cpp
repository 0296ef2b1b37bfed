// The font system: loading and refusing fonts, the glyph atlas's two
// packings and the glyph writes.
#include "engine/ui/font/font_system.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/ui/font/font_fixture.h"

namespace font_test {
namespace {

using omFont::AtlasNodeInfo;

// Byte offsets inside a font's data of one glyph.
constexpr size_t kHeader = sizeof(omFont::FontDataHeader);

// Copies bytes instead of writing through a cast pointer, so the offset may be unaligned. There is
// no bounds check: the caller must keep at + 2 inside the data.
void Put16(std::vector<uint8_t>& d, size_t at, uint16_t v) { std::memcpy(d.data() + at, &v, 2); }
void Put32(std::vector<uint8_t>& d, size_t at, int32_t v) { std::memcpy(d.data() + at, &v, 4); }

// Loading scales the record's line limits by the font's scale, and turns glyph offsets and advance
// from texels into fractions of the atlas side. The record then points at the system's own copy of
// the data, and that copy points back at the record.
TEST_F(FontTest, ALoadedFontIsFixedUpScaledAndPlaced) {
  ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 1024, 512, omFont::kFixedLayout));
  FontDesc font;
  font.scale = 0.5f;
  font.upper = 8.0f;
  font.lower = -2.0f;
  FontGlyphDesc g = Block(3, 5);
  g.xOffset = 2.0f;
  g.yOffset = -4.0f;
  g.extraAdvance = 1.0f;
  font.AddGlyph(g, 'A');
  omFont::FontRecord* record = Load(font);
  ASSERT_TRUE(omFont::IsFontLoaded(record));
  // 8 x 0.5 = 4 and -2 x 0.5 = -1.
  EXPECT_FLOAT_EQ(record->upper, 4.0f);
  EXPECT_FLOAT_EQ(record->lower, -1.0f);
  omFont::FontDataHeader* data = omFont::LoadedData(record);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(record->data.Get(), data) << "the record names the system's copy";
  EXPECT_EQ(data->record.Get(), record);
  omFont::FontGlyph* glyph = Glyph(record, 'A');
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph, data->glyphs.Get());
  EXPECT_NE(glyph->runs.Offset(), 0xA5A5A5A5u) << "the run slot is set at load";
  // The single glyph record follows the header directly, so its run data starts right after that
  // record.
  EXPECT_EQ(glyph->runs.Get(), reinterpret_cast<const uint8_t*>(data) + kHeader + sizeof(omFont::FontGlyph));
  // The cell takes the larger of the glyph's 3 x 5 texels.
  EXPECT_EQ(glyph->cellSize, 5);
  // Divided by the side of 1024 only; the font's scale of 0.5 is not part of the glyph values.
  EXPECT_FLOAT_EQ(glyph->xOffset, 2.0f / 1024);
  EXPECT_FLOAT_EQ(glyph->yOffset, -4.0f / 1024);
  EXPECT_FLOAT_EQ(glyph->extraAdvance, 1.0f / 1024);
  // A second notice of the same item changes nothing.
  EXPECT_TRUE(omFont::OnFontLoaded(record));
  EXPECT_EQ(omFont::FontCount(), 1u);
  // Scaling twice would give 2, so the repeated notice must return before it touches the record.
  EXPECT_FLOAT_EQ(record->upper, 4.0f);
  AtlasNodeInfo node;
  ASSERT_TRUE(omFont::GlyphNode(glyph, &node));
  omFont::OnFontUnload(record);
  EXPECT_EQ(omFont::FontCount(), 0u);
  EXPECT_EQ(record->data.Get(), nullptr);
}

// Each case damages one field of a font that is otherwise good and expects three things: a message
// naming that field, no font added to the list, and an atlas with the same bytes as before.
TEST_F(FontTest, BadFontsAreRefusedWithAMessageAndWriteNothing) {
  ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 64, 32, omFont::kFixedLayout));
  // The good font: glyph 0 of 4 x 3 texels with one run row (3 bytes at
  // the run data's start), code 'A' in column 0, one extended code.
  FontDesc good;
  FontGlyphDesc g;
  g.width = 4;
  g.height = 3;
  // Only the middle row has coverage. It is stored as four bytes: one run, starting at 1, length
  // 2, value 9. Setting the length to 4 makes the run end at 5, past the width of 4.
  g.coverage = {0, 0, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0};
  good.AddGlyph(g, 'A');
  good.AddGlyph(Block(1, 1), 0x2022);
  const std::vector<uint8_t> base = FontWriter::Data(good);
  const size_t glyph0 = kHeader;
  const size_t runs = kHeader + 2 * sizeof(omFont::FontGlyph);
  const size_t direct = runs + 4 + 4;  // glyph 0: one row of one run; glyph 1: the same
  // Each of the 256 direct entries is 8 bytes, four 16-bit glyph indices, one per column. Offset
  // 'B' * 8 + 6 is therefore the last column of entry 66.
  const size_t extended = direct + 256 * 8;
  struct Case {
    const char* name;
    // Changes a fresh copy of the good data in place, so no case sees the damage of another.
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* message;
  } cases[] = {
      {"shorter than the header", [](std::vector<uint8_t>& d) { d.resize(555); }, "shorter than its 556-byte header"},
      {"a negative glyph count", [](std::vector<uint8_t>& d) { Put32(d, 0, -1); }, "glyph count -1"},
      {"glyph records past the end", [](std::vector<uint8_t>& d) { Put32(d, 0, 60000); }, "glyph records do not fit"},
      {"fewer than 256 direct entries", [](std::vector<uint8_t>& d) { Put32(d, 4, 255); }, "below 256"},
      {"a negative extended count", [](std::vector<uint8_t>& d) { Put32(d, 8, -2); }, "is negative"},
      {"extended entries past the end", [](std::vector<uint8_t>& d) { Put32(d, 8, 2); }, "extended entries do not fit"},
      {"run data past the end", [=](std::vector<uint8_t>& d) { Put16(d, glyph0 + 10, 60000); }, "runs past the data"},
      {"rows beyond the height", [=](std::vector<uint8_t>& d) { d[glyph0 + 8] = 3; }, "exceed its height 3"},
      {"a run past the width", [=](std::vector<uint8_t>& d) { d[runs + 2] = 4; }, "ends past its width 4"},
      {"more runs than the run data", [=](std::vector<uint8_t>& d) { d[runs] = 2; }, "more runs than"},
      {"a direct index past the glyphs", [=](std::vector<uint8_t>& d) { Put16(d, direct + 'B' * 8 + 6, 2); },
       "direct entry 66 names glyph 2 of 2"},
      {"an extended index past the glyphs", [=](std::vector<uint8_t>& d) { Put16(d, extended + 2, 7); },
       "extended entry 0 names glyph 7"},
  };
  {
    std::string error;
    std::vector<uint8_t> copy = base;
    // The undamaged data must pass first; otherwise one shared cause could explain all the
    // refusals below.
    ASSERT_TRUE(omFont::CheckFontData(copy.data(), copy.size(), nullptr, &error)) << error;
    ASSERT_EQ(copy[runs], 1) << "the offsets above follow the writer";
    ASSERT_EQ(copy[runs + 1], 1);
  }
  const std::vector<uint8_t> empty = AtlasBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data = base;
    c.spoil(data);
    // Uses Record and not Load, because Load expects the notice to succeed.
    omFont::FontRecord* record = Record(good, data);
    std::string error;
    EXPECT_FALSE(omFont::OnFontLoaded(record, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(omFont::LastFontMessage().find("a font was refused"), std::string::npos);
    EXPECT_EQ(omFont::FontCount(), 0u);
    // The whole atlas is compared, so a refusal that came after some glyph had been written would
    // show.
    EXPECT_EQ(AtlasBytes(), empty);
  }
}

// Expected x values add up node widths, each the glyph plus a texel on both sides: b 0, c 0 + 4 =
// 4, d 4 + 5 = 9, a 9 + 3 = 12.
TEST_F(FontTest, FixedLayoutPlacesTallestFirstInListAndFileOrderWithABorder) {
  ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 64, 32, omFont::kFixedLayout));
  FontDesc first, second;
  first.AddGlyph(Block(2, 3, 10), 'a');
  first.AddGlyph(Block(2, 5, 20), 'b');
  first.AddGlyph(Block(3, 5, 30), 'c');
  second.AddGlyph(Block(1, 5, 40), 'd');
  omFont::FontRecord* one = Load(first);
  // The second font changes the placement of the first: with one font loaded 'a' would stand at 9,
  // but the taller 'd' now goes before it. Positions and bytes are therefore read only after both
  // loads.
  omFont::FontRecord* two = Load(second);
  // b, c (first font, file order), d (second font), then the shorter a;
  // each takes width + 2 texels.
  struct Expect {
    omFont::FontRecord* font;
    char code;
    uint32_t x;
  } expect[] = {{one, 'b', 0}, {one, 'c', 4}, {two, 'd', 9}, {one, 'a', 12}};
  const std::vector<uint8_t> atlas = AtlasBytes();
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.code);
    omFont::FontGlyph* glyph = Glyph(e.font, static_cast<uint8_t>(e.code));
    AtlasNodeInfo node;
    ASSERT_TRUE(omFont::GlyphNode(glyph, &node));
    EXPECT_EQ(node.x, e.x);
    EXPECT_EQ(node.y, 0u);
    // The node includes the border, while the glyph's texture edges below do not: for 'c' at x 4
    // they run from 5 / 64 to 8 / 64.
    EXPECT_EQ(node.width, glyph->width + 2u);
    EXPECT_EQ(node.height, glyph->height + 2u);
    EXPECT_FLOAT_EQ(glyph->left, (e.x + 1) / 64.0f);
    EXPECT_FLOAT_EQ(glyph->top, 1 / 64.0f);
    EXPECT_FLOAT_EQ(glyph->right, (e.x + 1 + glyph->width) / 64.0f);
    EXPECT_FLOAT_EQ(glyph->bottom, (1 + glyph->height) / 64.0f);
    // Red holds the glyph one texel inside its node; the border stays 0.
    auto red = [&](uint32_t x, uint32_t y) { return atlas[(size_t{y} * 64 + x) * 4 + 2]; };
    // Byte 3 of the run data is the first run's coverage value. The blocks are uniform, so the
    // first and last texel of the glyph must both hold it.
    EXPECT_EQ(red(e.x + 1, 1), glyph->runs.Get()[3]);
    EXPECT_EQ(red(e.x + glyph->width, glyph->height), glyph->runs.Get()[3]);
    EXPECT_EQ(red(e.x, 1), 0);
    EXPECT_EQ(red(e.x + 1, 0), 0);
    EXPECT_EQ(red(e.x + 1, glyph->height + 1), 0);
  }
}

// A glyph that does not fit is no reason to refuse its font: Load still succeeds and 'i', at 2 + 2
// texels, is placed. 'M' fails on width alone, 9 + 2 against 8.
TEST_F(FontTest, AGlyphWithoutRoomIsLeftWithoutANodeAndReportedOnce) {
  ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 8, 4, omFont::kFixedLayout));
  FontDesc font;
  font.AddGlyph(Block(7, 7), 'W');
  font.AddGlyph(Block(9, 1), 'M');
  font.AddGlyph(Block(2, 2), 'i');
  omFont::FontRecord* record = Load(font);
  EXPECT_FALSE(omFont::GlyphNode(Glyph(record, 'W'), nullptr)) << "7 + 2 border texels exceed the side of 8";
  EXPECT_FALSE(omFont::GlyphNode(Glyph(record, 'M'), nullptr));
  EXPECT_TRUE(omFont::GlyphNode(Glyph(record, 'i'), nullptr));
  // Both glyphs are counted, although only the first one gets a message.
  EXPECT_EQ(omFont::UnplacedGlyphCount(), 2u);
  EXPECT_NE(omFont::LastFontMessage().find("7 x 7 texels finds no room"), std::string::npos)
      << "only the first is reported: " << omFont::LastFontMessage();
}

// Node sides are rounded up to a cell: the 1 x 1 dot takes 4 x 4 and each 5 x 6 letter takes 8 x
// 8, a whole quadrant. The dot therefore costs the letters one of the four quadrants as long as it
// is cached.
TEST_F(FontTest, DynamicLayoutTakesCellsOfFourAndEvictsTheLeastRecentlyUsed) {
  // Dynamic side 8: a 16 x 16 atlas of four 8 x 8 quadrants.
  ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 1024, 8, 0));
  EXPECT_EQ(omFont::AtlasSide(), 16u);
  FontDesc font;
  font.AddGlyph(Block(1, 1), '.');
  for (char c : {'a', 'b', 'c', 'd', 'e'}) font.AddGlyph(Block(5, 6), static_cast<uint8_t>(c));
  omFont::FontRecord* record = Load(font);
  omFont::FontGlyph* dot = Glyph(record, '.');
  EXPECT_FALSE(omFont::GlyphNode(dot, nullptr)) << "nothing is placed before text needs it";
  ASSERT_TRUE(omFont::EnsureGlyphsCached(record, &dot, nullptr, 1));
  AtlasNodeInfo node;
  ASSERT_TRUE(omFont::GlyphNode(dot, &node));
  EXPECT_EQ(node.width, 4u);
  EXPECT_EQ(node.height, 4u);
  EXPECT_FLOAT_EQ(dot->right - dot->left, 1 / 16.0f) << "no border in the dynamic layout";
  omFont::FontGlyph* g[5];
  for (int i = 0; i < 5; ++i) g[i] = Glyph(record, static_cast<uint8_t>('a' + i));
  // The dot's quadrant is split: a, b, c take the other three.
  ASSERT_TRUE(omFont::EnsureGlyphsCached(record, g, nullptr, 3));
  // These touches make the dot and 'a' newer than 'b' and 'c', which leaves 'b' as the oldest
  // entry.
  omFont::TouchGlyph(dot);
  omFont::TouchGlyph(g[0]);
  // d: nothing free; b is the least recently used.
  ASSERT_TRUE(omFont::EnsureGlyphsCached(record, &g[3], nullptr, 1));
  EXPECT_TRUE(omFont::GlyphNode(g[0], nullptr));
  EXPECT_FALSE(omFont::GlyphNode(g[1], nullptr));
  EXPECT_TRUE(omFont::GlyphNode(g[2], nullptr));
  EXPECT_TRUE(omFont::GlyphNode(g[3], nullptr));
  // One batch never evicts its own glyphs: five big glyphs cannot all fit.
  EXPECT_FALSE(omFont::EnsureGlyphsCached(record, g, nullptr, 5));
  uint32_t placed = 0;
  for (omFont::FontGlyph* glyph : g) placed += omFont::GlyphNode(glyph, nullptr) ? 1 : 0;
  EXPECT_EQ(placed, 4u);
}

// Letters a to d carry 0x10, 0x20, 0x30 and 0x40 and go to channels 0 to 3, so each byte of a
// texel tells which glyph wrote it.
TEST_F(FontTest, FourChannelsHoldAGlyphEachAndWritesKeepTheOtherChannels) {
  // Four channels of an 8 x 8 atlas: each 8 x 8 glyph fills one channel.
  ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 1024, 8, omFont::kFourChannels));
  // The side stays at 8 here, where the one-channel dynamic layout doubles it to 16.
  EXPECT_EQ(omFont::AtlasSide(), 8u);
  FontDesc font;
  for (uint8_t i = 0; i < 4; ++i) font.AddGlyph(Block(8, 8, static_cast<uint8_t>(0x10 * (i + 1))), 'a' + i);
  FontGlyphDesc sparse = Block(8, 8, 0);
  // Index 9 is row 1, column 1 of an eight-texel row. One lit texel lets the checks tell cleared
  // texels from written ones.
  sparse.coverage[9] = 0xEE;  // texel (1, 1)
  font.AddGlyph(sparse, 'e');
  omFont::FontRecord* record = Load(font);
  omFont::FontGlyph* g[5];
  for (int i = 0; i < 5; ++i) g[i] = Glyph(record, 'a' + i);
  ASSERT_TRUE(omFont::EnsureGlyphsCached(record, g, nullptr, 4));
  // Red, green, blue, alpha: bytes 2, 1, 0, 3 of each texel.
  const uint8_t expect[4] = {0x30, 0x20, 0x10, 0x40};
  std::vector<uint8_t> atlas = AtlasBytes();
  for (int i = 0; i < 4; ++i) {
    AtlasNodeInfo node;
    ASSERT_TRUE(omFont::GlyphNode(g[i], &node));
    EXPECT_EQ(node.channel, static_cast<uint32_t>(i));
    EXPECT_EQ(atlas[i], expect[i]) << "byte " << i;
    // The last texel of the atlas as well as the first, since each glyph covers its whole channel.
    EXPECT_EQ(atlas[(8 * 8 - 1) * 4 + i], expect[i]);
  }
  // 'e' evicts 'a' (least recently used) and rewrites red only.
  omFont::TouchGlyph(g[1]);
  omFont::TouchGlyph(g[2]);
  omFont::TouchGlyph(g[3]);
  ASSERT_TRUE(omFont::EnsureGlyphsCached(record, &g[4], nullptr, 1));
  EXPECT_FALSE(omFont::GlyphNode(g[0], nullptr));
  atlas = AtlasBytes();
  const uint8_t* texel = &atlas[(8 + 1) * 4];
  EXPECT_EQ(texel[2], 0xEE);
  // This byte held 0x10 from 'a'. Without the clear, old coverage would show through wherever the
  // new glyph has no run.
  EXPECT_EQ(atlas[2], 0) << "the rest of the glyph's rectangle is cleared";
  // Green, blue and alpha still hold b, c and d: the write changes one byte of each texel.
  EXPECT_EQ(texel[1], 0x20);
  EXPECT_EQ(texel[0], 0x30);
  EXPECT_EQ(texel[3], 0x40);
}

TEST_F(FontTest, ExtendedCodesPastTheLookupMemoryAreStillFound) {
  ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 64, 32, omFont::kFixedLayout));
  FontDesc font;
  // All 130 extended codes name this one glyph, so the entries are appended by hand; AddGlyph
  // would store a glyph for each.
  const uint16_t shared = font.AddGlyph(Block(1, 1), 'A');
  for (uint32_t i = 0; i < 130; ++i) {
    font.extended.push_back(FontExtendedDesc{static_cast<uint16_t>(0x400 + i), {shared, 0xFFFF, 0xFFFF, 0xFFFF}});
  }
  omFont::FontRecord* record = Load(font);
  omFont::FontDataHeader* data = omFont::LoadedData(record);
  for (uint32_t i = 0; i < 130; ++i) {
    SCOPED_TRACE(i);
    // Each first lookup of an extended code is remembered until 128 are held; the last two codes
    // go past that.
    EXPECT_NE(Glyph(record, 0x400 + i), nullptr);
  }
  EXPECT_EQ(data->lookupCount, 128) << "the 129th and 130th codes are not remembered";
  EXPECT_NE(Glyph(record, 0x400 + 129), nullptr) << "found again by searching";
  EXPECT_EQ(Glyph(record, 0x400, 1), nullptr) << "0xFFFF in column 1";
  // A code that is in neither table gives null, even with the lookup memory full.
  EXPECT_EQ(Glyph(record, 0x300), nullptr);
}

TEST_F(FontTest, AnAtlasThatLostItsContentIsRebuiltWhenAskedFor) {
  ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 16, 8, omFont::kFixedLayout));
  FontDesc font;
  font.AddGlyph(Block(2, 2, 77), 'o');
  Load(font);
  const std::vector<uint8_t> placed = AtlasBytes();
  // Row 1, column 1 of the 16-texel atlas, byte 2 for red: the glyph starts one texel inside its
  // node.
  EXPECT_EQ(placed[(16 + 1) * 4 + 2], 77);
  omFont::GetAtlasTexture()->ReleaseResource();
  // AtlasBytes asks for the atlas texture again, and that request brings the content back. Without
  // a resource it would return an empty vector, which differs from the saved bytes.
  EXPECT_EQ(AtlasBytes(), placed);
}

TEST_F(FontTest, UnloadingAFontRebuildsTheAtlasWithoutIt) {
  ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 16, 8, omFont::kFixedLayout));
  FontDesc tall, small;
  tall.AddGlyph(Block(2, 6, 50), 't');
  small.AddGlyph(Block(2, 2, 60), 's');
  omFont::FontRecord* first = Load(tall);
  omFont::FontRecord* second = Load(small);
  AtlasNodeInfo node;
  ASSERT_TRUE(omFont::GlyphNode(Glyph(second, 's'), &node));
  // The 6-texel 't' is placed first and takes 2 + 2 texels, so 's' starts at 4.
  EXPECT_EQ(node.x, 4u);
  omFont::OnFontUnload(first);
  ASSERT_TRUE(omFont::GlyphNode(Glyph(second, 's'), &node));
  // With 't' gone 's' moves to the front, so texture edges taken from a glyph before an unload no
  // longer hold after it.
  EXPECT_EQ(node.x, 0u);
  const std::vector<uint8_t> atlas = AtlasBytes();
  EXPECT_EQ(atlas[(16 + 1) * 4 + 2], 60);
  // Row 5 lay inside the tall glyph, which filled rows 1 to 6, and is below the small one, which
  // fills rows 1 and 2.
  EXPECT_EQ(atlas[(16 + 5) * 4 + 2], 0) << "the unloaded glyph is cleared away";
}

}  // namespace
}  // namespace font_test
