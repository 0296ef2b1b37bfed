// Fonts for the font system's tests: descriptions turned into data in the
// resource arena and loaded as the resource notice loads them, over a
// recording device whose atlas bytes the tests read back.
#pragma once

#include <cstring>
#include <vector>

#include "engine/ui/font/font_data.h"
#include "engine/ui/font/font_layout.h"
#include "engine/ui/font/font_system.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tools/fontwriter/font_writer.h"

namespace font_test {

// A vertex as the layout writes it into one 24-byte record.
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(Vertex) == 24);

// A glyph of w x h texels, all of one coverage value.
inline FontGlyphDesc Block(uint8_t w, uint8_t h, uint8_t value = 255) {
  FontGlyphDesc g;
  g.width = w;
  g.height = h;
  g.coverage.assign(size_t{w} * h, value);
  return g;
}

class FontTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(MakeDevice());
  }
  void TearDown() override {
    while (omFont::FontCount() != 0) omFont::OnFontUnload(omFont::FontAt(0));
    omFont::ShutdownFontSystem();
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    blocks_.clear();
    ResourceArena::Stop();
    DeviceTest::TearDown();
  }

  // A record and its data as a loaded overlay holds them.
  omFont::FontRecord* Record(const FontDesc& font, const std::vector<uint8_t>& data) {
    auto* record = static_cast<omFont::FontRecord*>(ResourceArena::Get()->Allocate(sizeof(omFont::FontRecord)));
    auto* bytes = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(data.size() + 1));
    std::memcpy(bytes, data.data(), data.size());
    *record = omFont::FontRecord{};
    record->scale = font.scale;
    record->upper = font.upper;
    record->lower = font.lower;
    record->data = reinterpret_cast<omFont::FontDataHeader*>(bytes);
    record->dataSize = static_cast<uint32_t>(data.size());
    blocks_.push_back(record);
    blocks_.push_back(bytes);
    return record;
  }
  omFont::FontRecord* Load(const FontDesc& font) {
    omFont::FontRecord* record = Record(font, FontWriter::Data(font));
    std::string error;
    EXPECT_TRUE(omFont::OnFontLoaded(record, &error)) << error;
    return record;
  }
  omFont::FontGlyph* Glyph(omFont::FontRecord* font, uint32_t code, uint32_t column = 0) {
    return omFont::FindGlyph(omFont::LoadedData(font), code, column);
  }
  // The atlas's bytes as the device holds them, row after row (side x
  // side x 4).
  std::vector<uint8_t> AtlasBytes() {
    std::vector<uint8_t> out;
    o3dTexture* texture = omFont::GetAtlasTexture();
    if (texture == nullptr || texture->Gpu() == nullptr) return out;
    sd3d::Resource* resource = texture->Gpu()->resource;
    const sd3d::SubresourceLayout& layout = resource->Layout(0);
    const uint32_t side = omFont::AtlasSide();
    for (uint32_t y = 0; y < side; ++y) {
      const uint8_t* row = resource->SubresourceBytes(0) + size_t{y} * layout.rowPitch;
      out.insert(out.end(), row, row + size_t{side} * 4);
    }
    return out;
  }

  std::vector<void*> blocks_;
};

}  // namespace font_test
