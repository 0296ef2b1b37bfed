/*
 * Checks the pure functions behind texture creation and mesh cache setup, with no device involved.
 * The first tests follow a kit format to its device format and back, the limits on creating a
 * texture, and the conversion of one line of pixels to four bytes each. The last one covers the
 * bounds put on the mesh cache parameters and the split of a memory size into vertex and index
 * chunks.
 */
#include "engine/ui/ui_texture_formats.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/ui_mesh_cache_params.h"
#include "src/core/o3d/o3d_format.h"

namespace {

TEST(UITextureFormats, TableAndReverseMap) {
  EXPECT_EQ(UITextureFormatCount(), 31u);
  const struct {
    uint32_t kit, device;
    uint8_t planes;
  } cases[] = {{1, o3dFormat_B8G8R8A8un_In32, 1}, {3, o3dFormat_B8G8R8X8un_In8, 1},
               {9, o3dFormat_A8un_In8, 1},        {100, o3dFormat_R8G8B8A8un_In32, 1},
               {201, o3dFormat_A8un_In8, 4},      {1 | 0x100000, o3dFormat_R8G8B8A8un_In8, 1}};
  for (const auto& c : cases) {
    const UITextureFormat* f = UIFindTextureFormat(c.kit);
    ASSERT_NE(f, nullptr) << c.kit;
    EXPECT_EQ(f->deviceFormat, c.device) << c.kit;
    EXPECT_EQ(f->planes, c.planes) << c.kit;
  }
  EXPECT_EQ(UIFindTextureFormat(7), nullptr);
  EXPECT_EQ(UIKitFormatOfDeviceFormat(o3dFormat_BC_DXT5), 52u);
  EXPECT_EQ(UIKitFormatOfDeviceFormat(o3dFormat_B8G8R8X8un_In32), 3u);
  // The reverse map is not a strict inverse of the table: A8un_In8 serves kit formats 9 and 201
  // above, yet comes back as 1.
  EXPECT_EQ(UIKitFormatOfDeviceFormat(o3dFormat_A8un_In8), 1u);
}

TEST(UITextureFormats, CreationChecks) {
  const struct {
    uint32_t kit, w, h;
    bool ok;
  } cases[] = {{1, 16, 16, true}, {1, 0, 16, false}, {1, 65536, 1, false}, {1, 65535, 1, true},
               {53, 8, 8, false}, {60, 8, 8, false}, {7, 8, 8, false},     {200, 8, 8, true}};
  // The width limits are tested on both sides: 0 and 65536 are refused, 65535 passes. Format 7
  // fails because the table has no entry for it.
  for (const auto& c : cases) EXPECT_EQ(UICanCreateTexture(c.kit, c.w, c.h), c.ok) << c.kit << " " << c.w;
}

TEST(UITextureFormats, LineConversions) {
  const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t out[8] = {};
  UIConvertLine(UILineConversion::SwapRedBlue, rgba, out, 2, 4, nullptr);
  EXPECT_EQ((std::vector<uint8_t>(out, out + 8)), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
  const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
  UIConvertLine(UILineConversion::ExpandSwap, rgb, out, 2, 3, nullptr);
  EXPECT_EQ((std::vector<uint8_t>(out, out + 8)), (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
  UIConvertLine(UILineConversion::Expand, rgb, out, 2, 3, nullptr);
  EXPECT_EQ((std::vector<uint8_t>(out, out + 8)), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  // The palette holds 256 entries of 4 bytes, so entry 7 starts at byte 28. Index 0 reads an entry
  // left at zero, and its alpha stays 0: palette alpha is copied, not set to 255 as in the two
  // expansions.
  uint8_t palette[1024] = {};
  palette[4 * 7 + 0] = 9;
  palette[4 * 7 + 3] = 200;
  const uint8_t indices[2] = {7, 0};
  UIConvertLine(UILineConversion::Palette, indices, out, 2, 1, palette);
  EXPECT_EQ((std::vector<uint8_t>(out, out + 8)), (std::vector<uint8_t>{9, 0, 0, 200, 0, 0, 0, 0}));
}

TEST(UIMeshCacheParams, ClampsAndChunks) {
  sui::MeshCacheParams p;
  p.maxBatchInstances = 20;
  p.lockEvictSizeLimit = 0x10000;
  p.stagingBufferSize = 0x1000;
  p.maxVerticesSizeInBatch = 0x4000;
  p.maxIndicesInBatch = 6144;
  const sui::MeshCacheParams c = UIClampMeshCacheParams(p);
  EXPECT_EQ(c.maxBatchInstances, 10u);
  EXPECT_EQ(c.lockEvictSizeLimit, 0x40000u);
  EXPECT_EQ(c.stagingBufferSize, 57344u);  // twice (16 KB + 2 x 6144)
  p.stagingBufferSize = 0x10000;
  EXPECT_EQ(UIClampMeshCacheParams(p).stagingBufferSize, 0x10000u);                        // large enough already
  EXPECT_EQ(UIClampMeshCacheParams(sui::MeshCacheParams{}).stagingBufferSize, 0x200000u);  // already large enough
  // The two chunk sizes split the memory without a remainder: 1747616 + 1398112 = 3145728, which
  // is 0x300000.
  EXPECT_EQ(UIVertexChunkBytes(0x300000), 1747616u);
  EXPECT_EQ(UIIndexChunkBytes(0x300000), 1398112u);
}

}  // namespace
