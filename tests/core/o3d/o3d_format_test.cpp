/*
 * Checks the format table and the arithmetic built on it: names, block sizes, device formats,
 * index and vertex element formats, and the sizes of surfaces, mip chains and volumes. The
 * functions take plain values, so these tests need no device or recorder and do not depend on each
 * other. Tables of cases drive several tests, with the row's input attached to a failure. The last
 * test covers the names of vertex semantics.
 */
#include "src/core/o3d/o3d_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "src/core/o3d/o3d_vertex_semantic.h"

namespace {

TEST(O3dFormat, RowsCarryNamesBlocksAndDeviceFormats) {
  struct Case {
    uint32_t format;
    const char* name;
    uint32_t bytes;
    uint32_t view;
    uint32_t resource;
  };
  // Rows 133 and 134 stand on either side of the table's end. Row 114 has a block size but no
  // device format at all, so a nonzero size does not mean that the device can create the format.
  const Case cases[] = {
      {0, "Unknown", 0, 0, 0},
      {1, "R32G32B32A32f_In32", 16, 2, 1},
      {35, "R8G8B8A8un_In32", 4, 28, 27},
      {59, "R8G8B8A8un_In8", 4, 28, 27},  // same device formats as 35, other name
      {77, "B8G8R8A8un_In8", 4, 87, 90},
      {91, "D16un_In16", 2, 55, 0},  // no resource format: creation fails in the device
      {97, "BC_DXT1", 8, 71, 70},
      {114, "o3dFormat_BC_RGB_PVRTC_4BPPV1", 32, 0, 0},
      {133, "o3dFormat_D32fS8u_In32", 8, 20, 19},
      {134, "Unknown", 0, 0, 0},  // outside the table
      {255, "Unknown", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_STREQ(o3dFormatName(c.format), c.name);
    EXPECT_EQ(o3dFormatBytesPerBlock(c.format), c.bytes);
    EXPECT_EQ(o3dFormatViewFormat(c.format), c.view);
    EXPECT_EQ(o3dFormatResourceFormat(c.format), c.resource);
  }
}

TEST(O3dFormat, EveryNameFindsItsOwnValue) {
  // This passes only while names are unique: with one name on two rows, the search would answer
  // the same value for both. Formats 35 and 59 agree in everything else the first test checks, so
  // the name alone tells them apart.
  for (uint32_t f = 0; f < kO3dFormatCount; ++f) {
    o3dFormat found = o3dFormat_Unknown;
    ASSERT_TRUE(o3dFormatFromName(o3dFormatName(f), &found)) << f;
    EXPECT_EQ(found, f);
  }
  // Starts at a value other than Unknown, so the last check shows that a failed search leaves the
  // output alone.
  o3dFormat found = o3dFormat_BC_DXT1;
  EXPECT_FALSE(o3dFormatFromName("bc_dxt1", &found));  // names are exact
  EXPECT_FALSE(o3dFormatFromName(nullptr, &found));
  EXPECT_EQ(found, o3dFormat_BC_DXT1);
}

TEST(O3dFormat, DepthViewsAndIndexFormats) {
  // Each pair is a device view format and the format expected for reading it in a shader; 28 and 0
  // come back unchanged.
  const uint32_t pairs[][2] = {{20, 21}, {40, 41}, {45, 46}, {55, 56}, {28, 28}, {0, 0}};
  for (const auto& p : pairs) EXPECT_EQ(o3dShaderViewFormat(p[0]), p[1]) << p[0];
  EXPECT_EQ(o3dIndexSize(o3dFormat_R16u_In16), 2u);
  EXPECT_EQ(o3dIndexDeviceFormat(o3dFormat_R16u_In16), 57u);
  EXPECT_EQ(o3dIndexSize(o3dFormat_R32u_In32), 4u);
  EXPECT_EQ(o3dIndexDeviceFormat(o3dFormat_R32u_In32), 42u);
  // An unknown index format counts as four bytes wide, not zero.
  EXPECT_EQ(o3dIndexSize(o3dFormat_Unknown), 4u);
}

TEST(O3dFormat, VertexElementFormatsAndComponentTypes) {
  struct Case {
    uint32_t format;
    bool accepted;
    uint32_t input;
    o3dComponentType type;
  };
  const Case cases[] = {
      {16, true, 41, o3dComponent_Float},   {29, true, 25, o3dComponent_Unsigned},
      {40, true, 14, o3dComponent_Signed},  {57, true, 30, o3dComponent_Unsigned},
      {74, true, 87, o3dComponent_Float},   {77, false, 0, o3dComponent_Unknown},
      {17, false, 0, o3dComponent_Unknown}, {200, false, 0, o3dComponent_Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Both outputs start at what a refused format should show, so leaving them alone and resetting
    // them both pass.
    uint32_t input = 0;
    o3dComponentType type = o3dComponent_Unknown;
    EXPECT_EQ(o3dVertexElementFormat(c.format, &input, &type), c.accepted);
    EXPECT_EQ(input, c.input);
    EXPECT_EQ(type, c.type);
  }
}

TEST(O3dFormat, SizesFollowTheBlockRules) {
  // A 6-pixel-wide BC level counts one block, not two; tiny levels still one.
  EXPECT_EQ(o3dBlocksAcross(o3dFormat_BC_DXT1, 6, 0), 1u);
  EXPECT_EQ(o3dBlocksAcross(o3dFormat_BC_DXT1, 1, 0), 1u);
  // Level 3 of 64 pixels is 64 >> 3 = 8 pixels, two blocks of four.
  EXPECT_EQ(o3dBlocksAcross(o3dFormat_BC_DXT1, 64, 3), 2u);
  // Shifting a 32-bit value by 40 is undefined in C++, so the level has to be limited before the
  // shift.
  EXPECT_EQ(o3dBlocksAcross(o3dFormat_BC_DXT1, 64, 40), 1u);           // huge shift
  EXPECT_EQ(o3dBlocksDown(o3dFormat_BC_RGB_PVRTC_2BPPV1, 64, 0), 8u);  // 16x8 blocks
  EXPECT_EQ(o3dBlocksAcross(o3dFormat_BC_RGB_PVRTC_2BPPV1, 64, 0), 4u);
  EXPECT_EQ(o3dSurfaceSize(o3dFormat_B8G8R8A8un_In8, 640, 480), 640u * 480u * 4u);
  // 64 x 64 BC1 with all 7 levels: 2048 + 512 + 128 + 32 + 8 + 8 + 8.
  EXPECT_EQ(o3dTextureSize(o3dFormat_BC_DXT1, 64, 64, 7, 1), 2744u);
  EXPECT_EQ(o3dTextureSize(o3dFormat_BC_DXT1, 64, 64, 7, 6), 6u * 2744u);
  EXPECT_EQ(o3dTextureSize(o3dFormat_BC_DXT1, 64, 64, 0, 1), 0u);
  // Volumes ignore block geometry: 4x4x4 BC1 counts 64 "blocks" at level 0.
  EXPECT_EQ(o3dVolumeSize(o3dFormat_R8un_In8, 4, 4, 4, 3), 64u + 8u + 1u);
  // Sizes are computed in 64 bits.
  EXPECT_EQ(o3dTextureSize(o3dFormat_R32G32B32A32f_In32, 65535, 65535, 1, 6), uint64_t{65535} * 65535 * 16 * 6);
  // The length is the number of halvings down to 1, plus one: 1000 lies between 512 and 1024 and
  // gives 10. Zero gives no levels.
  const uint32_t chains[][2] = {{0, 0}, {1, 1}, {1000, 10}, {1024, 11}, {0xFFFFFFFFu, 32}};
  for (const auto& c : chains) EXPECT_EQ(o3dFullMipChainLength(c[0]), c[1]) << c[0];
}

TEST(O3dVertexSemantic, NamesOfEveryKind) {
  EXPECT_STREQ(o3dVertexSemanticName(0), "NONE");
  EXPECT_STREQ(o3dVertexSemanticName(6), "TEXCOORD");
  EXPECT_STREQ(o3dVertexSemanticName(10), "COLOR");
  EXPECT_STREQ(o3dVertexSemanticName(14), "INDEX");
  // Outside 0 to 14 the answer is null, not "NONE", so callers must check it before using it as a
  // string.
  EXPECT_EQ(o3dVertexSemanticName(15), nullptr);
  EXPECT_EQ(o3dVertexSemanticName(-1), nullptr);
}

}  // namespace
