/*
 * Checks the font writer from its XML text to laid-out vertices. The first two tests stay in
 * memory: Compile turns a document into a FontDesc or an error, and Data turns that into the bytes
 * of the font's tables and runs. The FontOverlay tests go on to write an overlay file, mount it
 * and look at what the font system made of it. Mounting and unmounting take effect through the
 * resource manager's queue, so each is followed by ProcessQueue before its result is checked.
 */
#include "tools/fontwriter/font_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/ui/font/font_layout.h"
#include "engine/ui/font/font_system.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Binary mode keeps the bytes as they are in the file. A file that cannot be opened gives an empty
// string and no error.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(FontWriter, DocumentsBecomeGlyphsTablesAndRuns) {
  const char* xml = R"(<Font name="Tiny" scale="0.5" upper="3" lower="-1">
  <Glyph code="65" columns="0 2" xOffset="1" yOffset="-2" extra="0.5">
    <Row>...</Row>
    <Row>#+[3f]</Row>
    <Row>...</Row>
  </Glyph>
  <Glyph code="0x263A" columns="1"><Row>#</Row></Glyph>
</Font>)";
  FontDesc font;
  std::string error;
  ASSERT_TRUE(FontWriter::Compile(xml, &font, &error)) << error;
  EXPECT_EQ(font.name, "Tiny");
  EXPECT_EQ(font.scale, 0.5f);
  ASSERT_EQ(font.glyphs.size(), 2u);
  // Row by row, three texels each: '.' is 0, '#' is 255, '+' is 128 and a bracketed pair of hex
  // digits is one texel of that value.
  EXPECT_EQ(font.glyphs[0].coverage, (std::vector<uint8_t>{0, 0, 0, 255, 128, 0x3f, 0, 0, 0}));
  // One slot per variant column: columns "0 2" put glyph index 0 in slots 0 and 2, and 0xFFFF
  // marks a slot without a glyph.
  EXPECT_EQ(font.direct[65], (std::array<uint16_t, 4>{0, 0xFFFF, 0, 0xFFFF}));
  ASSERT_EQ(font.extended.size(), 1u);
  // This code has its entry in the extended list, not the direct table; its column 1 holds glyph
  // index 1, the second glyph of the document.
  EXPECT_EQ(font.extended[0].code, 0x263A);
  EXPECT_EQ(font.extended[0].glyphs[1], 1);
  // One run row (leading and trailing empty rows left out) of three runs.
  const std::vector<uint8_t> data = FontWriter::Data(font);
  const size_t glyph0 = sizeof(omFont::FontDataHeader);
  EXPECT_EQ(data[glyph0 + 8], 1) << "first row";
  EXPECT_EQ(data[glyph0 + 9], 1) << "run rows";
  // The runs follow the header and both glyph records, so the offset depends on the number of
  // glyphs.
  const size_t runs = glyph0 + 2 * sizeof(omFont::FontGlyph);
  // The leading 3 counts the row's runs. Three bytes follow for each, the first being its column
  // (0, 1, 2) and the last its coverage.
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + runs, data.begin() + runs + 10),
            (std::vector<uint8_t>{3, 0, 1, 255, 1, 1, 128, 2, 1, 0x3f}));
}

TEST(FontWriter, MalformedDocumentsAreRefused) {
  const struct {
    const char* xml;
    const char* error;
  } cases[] = {
      {"<Movie/>", "the document's root is not <Font>"},
      {"<Font/>", "<Font> has no name"},
      {"<Font name='a' scale='x'/>", "<Font> scale is not a number"},
      {"<Font name='a'><Glyph code='70000'/></Font>", "<Glyph code=\"70000\">: the code is not one of 0-65535"},
      {"<Font name='a'><Glyph code='1'><Row>.x</Row></Glyph></Font>", "<Glyph code=\"1\">: row 0 holds 'x'"},
      {"<Font name='a'><Glyph code='1'><Row>..</Row><Row>.</Row></Glyph></Font>",
       "<Glyph code=\"1\">: row 1 is not as wide as the first"},
      {"<Font name='a'><Glyph code='1' columns='4'><Row>.</Row></Glyph></Font>",
       "<Glyph code=\"1\">: variant columns are 0-3"},
  };
  // The messages are compared whole, so a change of wording in the writer has to be made here too.
  // Rows are numbered from 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    FontDesc font;
    std::string error;
    EXPECT_FALSE(FontWriter::Compile(c.xml, &font, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The stand-in overlay font on real bytes: document -> overlay -> the
// "Font" type's load -> the atlas bytes on the recording device -> layout.
class FontOverlay : public o3d_test::DeviceTest {
 protected:
  // The font type is registered and the font system started before a test mounts an overlay, since
  // loading its font needs both. A failed ASSERT here skips the test body, but TearDown still
  // runs.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(MakeDevice());
    omFont::RegisterFontResourceType();
    ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 1024, 512, 1));
    node_ = ResourceSystem::NewOverlayNode(10);
  }
  // Undoes SetUp in reverse. The null checks cover a SetUp that stopped early, and the queue is
  // run so that a pending unmount is finished before the node is released and the font system
  // goes.
  void TearDown() override {
    if (overlay_ != nullptr) UnmountOverlay(node_, 1, &overlay_);
    if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    if (node_ != nullptr) node_->Release();
    omFont::ShutdownFontSystem();
    omFont::UnregisterFontResourceType();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    DeviceTest::TearDown();
  }

  test_support::TempFolder temp_{"font_overlay_"};
  ResourceOverlayNode* node_ = nullptr;
  // Not null while a test has an overlay mounted; TearDown then unmounts it.
  ResourceOverlay* overlay_ = nullptr;
};

TEST_F(FontOverlay, TheStandInFontLoadsIntoTheAtlasAndLaysTextOut) {
  FontDesc font;
  std::string error;
  ASSERT_TRUE(FontWriter::Compile(ReadText(STANDIN_FONT_SOURCE), &font, &error)) << error;
  ASSERT_TRUE(StartupPack::WriteOverlay(temp_.Path() + "/StandInUI", {FontWriter::Item(font)}, &error)) << error;
  oStringA path;
  NormalisePath(path, oStringA((temp_.Path() + "/StandInUI").c_str()));
  overlay_ = MountOverlay(node_, 1, path.Text());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_NE(overlay_, nullptr);
  ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();

  ResourceRef ref(oStringA("StandInMono:fct"), node_);
  auto* record = reinterpret_cast<omFont::FontRecord*>(ref.DataAddress());
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(omFont::IsFontLoaded(record)) << omFont::LastFontMessage();
  EXPECT_FLOAT_EQ(record->upper, 0.8f);
  EXPECT_FLOAT_EQ(record->lower, -0.2f);
  ResourceTypeInfo* type =
      ResourceTypeInfo::FindByKey(ResourceTypeInfo::TypeKey(oStringA("OMNIX"), oStringA("Font"), oStringA("fct"), 3));
  ASSERT_NE(type, nullptr);
  uint32_t size[2] = {};
  ASSERT_TRUE(type->GetItemSize(size, record));
  EXPECT_GE(size[1], record->dataSize + 32);

  // 'A' in the atlas as its rows give it, red channel, one texel inside.
  omFont::FontGlyph* a = omFont::FindGlyph(omFont::LoadedData(record), 'A', 0);
  ASSERT_NE(a, nullptr);
  omFont::AtlasNodeInfo node;
  ASSERT_TRUE(omFont::GlyphNode(a, &node));
  sd3d::Resource* atlas = omFont::GetAtlasTexture()->Gpu()->resource;
  // Rows are stepped by the resource's own pitch, which may be larger than width x 4.
  const uint32_t pitch = atlas->Layout(0).rowPitch;
  const uint8_t* bytes = atlas->SubresourceBytes(0);
  const char* rows[7] = {".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#"};
  for (uint32_t y = 0; y < 7; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      EXPECT_EQ(bytes[size_t{node.y + 1 + y} * pitch + size_t{node.x + 1 + x} * 4 + 2], rows[y][x] == '#' ? 255 : 0);
    }
  }
  // "A\xE9" laid out at size 10: 1.6 x 10 output units per atlas unit's
  // texel over 1024: five-texel glyphs 5 units wide, advancing by 6.
  struct Vertex {
    // The order of the fields fixes the stream offsets below: 12 bytes of position, colour at 12,
    // texture coordinates at 16. Twelve vertices hold two glyphs of six.
    float x, y, z;
    uint32_t colour;
    float u, v;
  } out[12];
  omFont::LayoutStreams streams;
  streams.positions = reinterpret_cast<uint8_t*>(out);
  streams.colours = streams.positions + 12;
  streams.texCoords = streams.positions + 16;
  const float pen[4] = {20, 690, 0, 0};
  // E9 is a single byte here, so a length of 2 covers the whole string.
  ASSERT_EQ(omFont::LayoutText(record, 10.0f, 1.0f, "A\xE9", 2, nullptr, streams, pen, 0xFFFFFFFFu), omFont::kLayoutOk);
  EXPECT_NEAR(out[0].x, 20.0f, 1e-4);
  EXPECT_NEAR(out[1].x - out[0].x, 5.0f, 1e-4);
  // Vertex 6 is the second glyph's first: pen 20 plus one advance of 6.
  EXPECT_NEAR(out[6].x, 26.0f, 1e-4);
  EXPECT_NEAR(out[0].y - out[2].y, 7.0f, 1e-4) << "seven rows tall, upward";
  EXPECT_FLOAT_EQ(out[0].u * 1024, static_cast<float>(node.x + 1));
  // Vertex 2 has the smaller y and the v of the glyph's first row, so y grows downward in this
  // layout.
  EXPECT_FLOAT_EQ(out[2].v * 1024, static_cast<float>(node.y + 1));

  UnmountOverlay(node_, 1, &overlay_);
  ResourceManager::Get()->ProcessQueue();
  // Already unmounted, so TearDown must not do it again.
  overlay_ = nullptr;
  EXPECT_EQ(omFont::FontCount(), 0u);
}

}  // namespace

namespace {

TEST_F(FontOverlay, ARecordWhoseSizeRunsPastItsBlockIsRefused) {
  FontDesc font;
  font.name = "Short";
  font.AddGlyph(FontGlyphDesc{}, 'a');
  // The block is built at its true length first; changing the word afterwards alters only what the
  // record claims.
  StartupItem item = FontWriter::Item(font);
  // The record's size word names 64 bytes more than the block holds.
  const uint32_t size = static_cast<uint32_t>(FontWriter::Data(font).size());
  item.block.SetWord(28, size + 64);
  std::string error;
  ASSERT_TRUE(StartupPack::WriteOverlay(temp_.Path() + "/Short", {item}, &error)) << error;
  oStringA path;
  NormalisePath(path, oStringA((temp_.Path() + "/Short").c_str()));
  overlay_ = MountOverlay(node_, 1, path.Text());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_NE(overlay_, nullptr);
  // The overlay itself still loads; only the font in it is turned away, which the count and the
  // message show.
  ASSERT_EQ(overlay_->GetLoadState(), 2);
  EXPECT_EQ(omFont::FontCount(), 0u);
  EXPECT_NE(omFont::LastFontMessage().find("run past their block"), std::string::npos) << omFont::LastFontMessage();
}

}  // namespace
