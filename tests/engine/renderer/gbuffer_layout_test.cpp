/*
 * Checks the tables that choose render target formats, one for the G-buffer by normals setting and
 * one for the shadow collect target by shader model and channel maximum. Each table is compared
 * with a full list of expected results, including settings outside the known range.
 */
#include "engine/renderer/gbuffer_layout.h"

#include <gtest/gtest.h>

#include "engine/renderer/render_node.h"
#include "src/core/o3d/o3d_format.h"

namespace gbuffer_layout_test {
namespace {

TEST(GBufferLayoutTest, LayoutsPerNormalsSetting) {
  struct Case {
    int32_t setting;
    uint32_t normals;
    int32_t encoding;
  };
  // Settings 3 and -1 give the same result as 0, so an unknown setting falls back to the default
  // and is not rejected. Setting 2 alone has encoding 1.
  const Case cases[] = {{0, o3dFormat_R10G10B10A2un_In32, 0},
                        {1, o3dFormat_R16G16B16A16un_In16, 0},
                        {2, o3dFormat_B8G8R8A8un_In32, 1},
                        {3, o3dFormat_R10G10B10A2un_In32, 0},
                        {-1, o3dFormat_R10G10B10A2un_In32, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    RenderTargetDescription four, five;
    four.formats[6] = 99;  // stale slots are cleared
    GBufferLayout4(&four, c.setting);
    GBufferLayout5(&five, c.setting);
    EXPECT_EQ(NormalsEncodingForFormat(c.setting), c.encoding);
    const uint32_t expectedFour[8] = {
        c.normals, o3dFormat_B8G8R8A8un_sRGB_In8, o3dFormat_B8G8R8A8un_sRGB_In8, o3dFormat_R16G16B16A16f_In16, 0, 0, 0,
        0};
    // The five-target layout is the four-target one moved up by one slot, with an R32f target in
    // front.
    const uint32_t expectedFive[8] = {o3dFormat_R32f_In32,
                                      c.normals,
                                      o3dFormat_B8G8R8A8un_sRGB_In8,
                                      o3dFormat_B8G8R8A8un_sRGB_In8,
                                      o3dFormat_R16G16B16A16f_In16,
                                      0,
                                      0,
                                      0};
    EXPECT_EQ(four.count, 4u);
    EXPECT_EQ(five.count, 5u);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(four.formats[i], expectedFour[i]) << i;
      EXPECT_EQ(five.formats[i], expectedFive[i]) << i;
    }
  }
}

TEST(GBufferLayoutTest, CollectTargetFormat) {
  struct Case {
    uint32_t shaderModel;
    int32_t maximum;
    uint32_t format;
  };
  // Below 0x500 the maximum plays no part and the four-channel format is used. At 0x500 the format
  // grows with it: none for 0, one channel for 1, two for 2, and four from 3 on.
  const Case cases[] = {{0x500, 0, 0},
                        {0x500, 1, o3dFormat_R8un_In8},
                        {0x500, 2, o3dFormat_R8G8un_In8},
                        {0x500, 3, o3dFormat_B8G8R8A8un_In32},
                        {0x500, 7, o3dFormat_B8G8R8A8un_In32},
                        {0x410, 1, o3dFormat_B8G8R8A8un_In32},
                        {0x400, 0, o3dFormat_B8G8R8A8un_In32}};
  for (const Case& c : cases) {
    EXPECT_EQ(ShadowCollectTargetFormat(c.shaderModel, c.maximum), c.format) << c.shaderModel << " " << c.maximum;
  }
}

}  // namespace
}  // namespace gbuffer_layout_test
