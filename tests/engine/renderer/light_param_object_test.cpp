/*
 * Pins down the light parameter records and the shadow atlas layout with plain numbers. The first
 * tests need no device: they check constructed defaults and the multiply-add pair that turns view
 * distance into a shadow kernel scale. The state test creates a device and follows the cached
 * rasterizer states, which are made on request, kept while the depth bias is unchanged and dropped
 * when it changes. The layout tests run a table of atlas kinds through the size, rectangle and
 * centre functions and check them against each other.
 */
#include "engine/renderer/light_param_object.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "engine/renderer/shadow_atlas_layout.h"
#include "engine/renderer/spot_light_param_object.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace light_param_object_test {
namespace {

// Compares component by component, so a failure names the one that is off. A tolerance of 0
// demands exact equality.
void ExpectNear4(oVector4 a, oVector4 b, float tolerance = 1e-6f) {
  EXPECT_NEAR(a.x(), b.x(), tolerance);
  EXPECT_NEAR(a.y(), b.y(), tolerance);
  EXPECT_NEAR(a.z(), b.z(), tolerance);
  EXPECT_NEAR(a.w(), b.w(), tolerance);
}

// Other tests here lean on these defaults: the kernel size of 2 enters the expected kernel scales,
// and the initial cull mode of 0 is what a changed bias restores.
TEST(LightParamObjectTest, ConstructionValues) {
  LightParamObject light;
  ExpectNear4(light.direction, oVector4(0.0f, 1.0f, 0.0f, 0.0f), 0.0f);
  EXPECT_EQ(light.castsShadows, 0);
  const float splits[4] = {15.0f, 45.0f, 135.0f, 405.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(light.splitDistances[i], splits[i]);
    EXPECT_EQ(light.marginsBefore[i], 20.0f);
    EXPECT_EQ(light.marginsAfter[i], 5.0f);
    EXPECT_EQ(light.kernelSizes[i], 2.0f);
    EXPECT_EQ(light.shadowBiasA[i], 0.01f);
    EXPECT_EQ(light.rasterizerDescs[i].fillMode, 2u);
    EXPECT_EQ(light.rasterizerDescs[i].cullMode, 0u);
    EXPECT_EQ(light.rasterizerDescs[i].depthClip, 1);
    EXPECT_EQ(light.rasterizerStates[i], nullptr);
  }
  EXPECT_EQ(light.texelBorderA, 8.0f);
  EXPECT_EQ(light.texelBorderB, 40.0f);
  EXPECT_EQ(light.atlasLayout.kind, 3);
  EXPECT_EQ(light.atlasLayout.tileSize, 1024);
  EXPECT_EQ(light.cullingClipPlane.y(), -1.0f);
  EXPECT_EQ(light.cullingClipEnabled, 0);
  EXPECT_EQ(light.shadowAvailable, 0);
  EXPECT_EQ(light.trailingEpsilon, 1e-5f);

  SpotLightParamObject spot;
  EXPECT_EQ(spot.farRange, 1.0f);
  EXPECT_EQ(spot.innerRange, 0.5f);
  EXPECT_FLOAT_EQ(spot.coneAngle, 3.14159265f / 2.0f);
  EXPECT_EQ(spot.shadowNearDistance, -1.0f);
  EXPECT_EQ(spot.shadowMatrix.rows[1].y(), 1.0f);
  EXPECT_EQ(spot.rasterizerDesc.fillMode, 2u);
}

TEST(LightParamObjectTest, KernelWithoutBlendingScalesByTheTexelAspect) {
  LightParamObject light;
  // A texel twice as wide as high. With the default kernel size of 2, x becomes 2 * 1/1024 and y
  // becomes 2 * 1/1024 * (2/1) = 4/1024. The multipliers in x and y are 0, so the scale doesn't
  // vary with distance.
  light.texelWorldSizes[1] = oVector4(2.0f, 1.0f, 1.0f, 1.0f);
  const oVector4 madd = light.CascadeKernelMADD(oVector4(1.0f / 1024, 1.0f / 1024, 0.0f, 0.0f), 1, false);
  ExpectNear4(madd, oVector4(0.0f, 0.0f, 2.0f / 1024, 4.0f / 1024));
}

// The kernel scale d * mul + add runs from l * e at the cascade's start to
// v * e at its end.
TEST(LightParamObjectTest, KernelWithBlendingRunsAcrossTheCascade) {
  LightParamObject light;
  light.cameraNearDistance = 1.0f;
  light.splitDistances[0] = 10.0f;
  light.splitDistances[1] = 30.0f;
  // The first cascade is used up to 12, past its split at 10. That overlap is what gives the blend
  // its u of 0.1.
  light.usedEndDistances[0] = 12.0f;
  light.usedEndDistances[1] = 30.0f;
  light.cascadeTexelScale[0] = 1.0f;
  light.cascadeTexelScale[1] = 3.0f;
  light.lastCascade = 1;
  const oVector4 unitScale(1.0f, 1.0f, 0.0f, 0.0f);
  struct Case {
    int cascade;
    float start, end, atStart, atEnd;
  };
  // Cascade 0: l = 2, u = (12 - 10) / 20 = 0.1, v = 6 (cascade 1 is last);
  // cascade 1 blends with itself: l = v = 6.
  const Case cases[] = {{0, 1.0f, 12.0f, 2.0f, 6.0f}, {1, 12.0f, 30.0f, 6.0f, 6.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cascade);
    // x and y hold the multipliers, z and w the offsets. Cascade 0 rises from 2 to 6 over
    // distances 1 to 12, so the multiplier is 4/11 and the offset 2 - 4/11; cascade 1 has
    // multiplier 0 and offset 6.
    const oVector4 madd = light.CascadeKernelMADD(unitScale, c.cascade, true);
    EXPECT_NEAR(c.start * madd.x() + madd.z(), c.atStart, 1e-5f);
    EXPECT_NEAR(c.end * madd.x() + madd.z(), c.atEnd, 1e-5f);
    EXPECT_NEAR(c.end * madd.y() + madd.w(), c.atEnd, 1e-5f);
  }

  // A single cascade: j = k = 0 and u = 0, so the scale is flat.
  light.lastCascade = 0;
  light.texelWorldSizes[0] = oVector4(2.0f, 1.0f, 1.0f, 1.0f);
  const oVector4 single = light.CascadeKernelMADD(oVector4(1.0f / 1024, 1.0f / 1024, 0.0f, 0.0f), 0, true);
  // Flat again, and y is still twice x because of the 2 to 1 texel.
  ExpectNear4(single, oVector4(0.0f, 0.0f, 1.0f / 1024, 2.0f / 1024));

  // The scale is clamped to 16 texels.
  light.cascadeTexelScale[0] = 100.0f;
  const oVector4 clamped = light.CascadeKernelMADD(unitScale, 0, true);
  EXPECT_NEAR(clamped.z(), 16.0f, 1e-5f);
}

class LightStateTest : public o3d_test::DeviceTest {};

TEST_F(LightStateTest, DepthBiasKeepsOrDropsTheCachedState) {
  ASSERT_TRUE(MakeDevice());
  {
    LightParamObject light;
    // The first request creates the state and stores it for that cascade; the second must return
    // the same pointer.
    o3dRasterizerState* first = light.GetCascadeRasterizerState(2, device);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(light.GetCascadeRasterizerState(2, device), first);

    // The same values keep the state and whatever culling the owner set.
    light.rasterizerDescs[2].cullMode = 2;
    // Bias and slope are 0 from construction, so this call changes nothing. It must not touch the
    // description either, or the owner's cull mode would be lost.
    light.SetCascadeDepthBias(2, 0.0f, 0.0f);
    EXPECT_EQ(light.rasterizerStates[2], first);
    EXPECT_EQ(light.rasterizerDescs[2].cullMode, 2u);

    struct Change {
      float bias, slope;
    };
    // The first change alters the bias alone and the second the slope alone, so a difference in
    // either one has to drop the state.
    for (const Change& change : {Change{0.5f, 0.0f}, Change{0.5f, 1.5f}}) {
      // Creates the state again on each round; otherwise the null check below would pass on the
      // second round without any work done.
      light.GetCascadeRasterizerState(2, device);
      light.rasterizerDescs[2].cullMode = 2;
      light.SetCascadeDepthBias(2, change.bias, change.slope);
      EXPECT_EQ(light.rasterizerStates[2], nullptr);
      EXPECT_EQ(light.rasterizerDescs[2].cullMode, 0u);
      EXPECT_EQ(light.rasterizerDescs[2].depthBias, change.bias);
      EXPECT_EQ(light.rasterizerDescs[2].slopeScaledDepthBias, change.slope);
    }
    o3dRasterizerState* biased = light.GetCascadeRasterizerState(2, device);
    ASSERT_NE(biased, nullptr);
    EXPECT_NE(biased, first);
    // The key is packed from the description, so equal keys show that the new state was built from
    // the current values.
    EXPECT_EQ(biased->Key(), o3dStateCaches::PackRasterizer(light.rasterizerDescs[2]));

    // Update Depth Biases drops every state; the next request follows the
    // description as it is now.
    light.GetCascadeRasterizerState(0, device);
    // Writing the field directly bypasses SetCascadeDepthBias and leaves the cached state in place
    // until UpdateDepthBiases runs.
    light.rasterizerDescs[0].depthBias = 3.0f;
    light.UpdateDepthBiases();
    for (o3dRasterizerState* state : light.rasterizerStates) EXPECT_EQ(state, nullptr);
    EXPECT_EQ(light.GetCascadeRasterizerState(0, device)->Key(),
              o3dStateCaches::PackRasterizer(light.rasterizerDescs[0]));

    // The spot light follows the same rule with a single description and state: equal values keep
    // both, a new slope drops the state and puts the cull mode back to 0.
    SpotLightParamObject spot;
    o3dRasterizerState* spotState = spot.GetRasterizerState(device);
    spot.SetDepthBias(0.0f, 0.0f);
    EXPECT_EQ(spot.rasterizerState, spotState);
    spot.rasterizerDesc.cullMode = 1;
    spot.SetDepthBias(0.0f, 2.0f);
    EXPECT_EQ(spot.rasterizerState, nullptr);
    EXPECT_EQ(spot.rasterizerDesc.cullMode, 0u);
    EXPECT_EQ(spot.GetRasterizerState(device)->Key(), o3dStateCaches::PackRasterizer(spot.rasterizerDesc));
  }
  // The records released their states: the fixture checks nothing is left.
}

// Tiles are numbered row by row. Kind 4 has three columns and two rows of 512, so its atlas is
// 1536 by 1024, half a tile is 256/1536 = 1/6 by 256/1024 = 0.25, and tile 5 starts at (1024,
// 512).
TEST(ShadowAtlasLayoutTest, LayoutTable) {
  struct Case {
    int32_t kind;
    int32_t tiles;
    float width, height, halfU, halfV;
    int32_t lastTile[2];
  };
  const int32_t s = 512;
  const Case cases[] = {
      {0, 1, 512, 512, 0.5f, 0.5f, {0, 0}},
      {1, 2, 1024, 512, 0.25f, 0.5f, {512, 0}},
      {2, 3, 1536, 512, 1.0f / 6, 0.5f, {1024, 0}},
      {3, 4, 1024, 1024, 0.25f, 0.25f, {512, 512}},
      {4, 6, 1536, 1024, 1.0f / 6, 0.25f, {1024, 512}},
      {5, 8, 2048, 1024, 0.125f, 0.25f, {1536, 512}},
      {6, 0, 0, 0, 0, 0, {0, 0}},
      {-1, 0, 0, 0, 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ShadowAtlasLayout layout{c.kind, s};
    EXPECT_EQ(ShadowAtlasLayout::TileCount(c.kind), c.tiles);
    // Starting from -1 shows that the functions write their outputs even for kinds 6 and -1, where
    // the result is zero.
    float w = -1, h = -1, u = -1, v = -1;
    layout.AtlasSize(&w, &h);
    layout.HalfTileUV(&u, &v);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_FLOAT_EQ(u, c.halfU);
    EXPECT_FLOAT_EQ(v, c.halfV);
    int32_t rect[4] = {-1, -1, -1, -1};
    // For a kind without tiles this asks for index -1, which must also give a zero rectangle.
    layout.TileRect(c.tiles - 1, rect);
    EXPECT_EQ(rect[0], c.lastTile[0]);
    EXPECT_EQ(rect[1], c.lastTile[1]);
    EXPECT_EQ(rect[2], c.tiles > 0 ? s : 0);
    // Past the last tile: a zero rectangle.
    layout.TileRect(c.tiles, rect);
    EXPECT_EQ(rect[2], 0);

    float centres[8][2];
    layout.TileCentresUV(centres);
    for (int32_t i = 0; i < 8; ++i) {
      // Entries past the last tile hold FLT_MAX. Skipping them also avoids dividing by the zero
      // atlas size of an unknown kind.
      if (i >= c.tiles) {
        EXPECT_EQ(centres[i][0], FLT_MAX);
        continue;
      }
      int32_t tile[4];
      layout.TileRect(i, tile);
      // The centre of the tile's pixel rectangle, moved half a texel on.
      EXPECT_FLOAT_EQ(centres[i][0], (tile[0] + s / 2 + 0.5f) / w);
      EXPECT_FLOAT_EQ(centres[i][1], (tile[1] + s / 2 + 0.5f) / h);
    }
  }
}

TEST(ShadowAtlasLayoutTest, TileCountsToKinds) {
  // A count between two layouts takes the smaller one: 5 gives kind 3 with four tiles, 7 gives
  // kind 4 with six. Zero, negative counts and counts above 8 fall back to kind 3.
  const int32_t kinds[] = {3, 0, 1, 2, 3, 3, 4, 4, 5, 3, 3};  // counts 0..10
  for (int32_t count = 0; count <= 10; ++count) {
    EXPECT_EQ(ShadowAtlasLayout::KindForTileCount(count), kinds[count]) << count;
  }
  EXPECT_EQ(ShadowAtlasLayout::KindForTileCount(-4), 3);
}

}  // namespace
}  // namespace light_param_object_test
