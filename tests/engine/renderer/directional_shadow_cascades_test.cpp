/*
 * Checks how a directional light's shadow atlas is split into cascades: where each slice ends, how
 * its tile is placed, snapped and stretched, and what is written for slices that are empty or have
 * no tile. UpdateCascades reads the view camera from the host and the settings from the light,
 * then writes the results back to the light, keeps a copy of the cameras and reports each tile to
 * the host. FinishAtlas fills in the values for the whole atlas and acts only on its last tile.
 * Neither needs a graphics device here, so a recording host is enough.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/renderer/directional_shadow_renderer.h"
#include "engine/renderer/light_param_object.h"

namespace directional_shadow_cascades_test {
namespace {

// Stands in for the scene: it supplies the view camera and notes each tile it is given.
class RecordingHost : public ShadowCascadeHost {
 public:
  RenderCamera* SceneCamera() override { return &camera; }
  void SetTileCameras(uint32_t atlas, uint32_t tile, const RenderCamera& render, const RenderCamera&,
                      const ShadowCasterVolume& volume, float texelWorldSize) override {
    // Copies plain numbers, so the record doesn't depend on the referenced cameras and volume
    // after the call.
    calls.push_back({atlas, tile, render.farDistance, volume.Planes().planeCount, texelWorldSize});
  }
  struct Call {
    uint32_t atlas, tile;
    float renderFar;
    uint16_t volumePlanes;
    float texelWorldSize;
  };
  RenderCamera camera;
  std::vector<Call> calls;
};

// A view camera at (3, 2, 1) looking along +z; 1000 far.
void PlaceCamera(RenderCamera* camera, oVector4 forward = oVector4(0.0f, 0.0f, 1.0f, 0.0f),
                 oVector4 position = oVector4(3.0f, 2.0f, 1.0f, 1.0f)) {
  camera->transform.translation = position;
  camera->LookAt(position + forward);
  camera->nearDistance = 1.0f;
  camera->farDistance = 1000.0f;
  camera->fieldOfView = 1.0f;
  camera->aspectRatio = 1.6f;
  // The fields are written directly, so the camera has to be told that its cached matrices are out
  // of date.
  camera->dirty = RenderCamera::kDirtyAll;
}

// The host and the light come before the renderer because it holds pointers to both, and members
// are destroyed in reverse order. The renderer reads the light at each update, so tests can edit
// it after construction.
struct Fixture {
  Fixture() : renderer(&host) {
    PlaceCamera(&host.camera);
    light.direction = oVector4(0.3f, -1.0f, 0.2f, 0.0f);
    renderer.AddAtlas(&light, nullptr);
  }
  RecordingHost host;
  LightParamObject light;
  DirectionalShadowRenderer renderer;
};

TEST(DirectionalShadowCascadesTest, PointsOfEachSliceLookUpInsideTheirOwnTile) {
  Fixture f;
  // The return value and the number of recorded calls are asserted because the loop below indexes
  // four tiles.
  ASSERT_TRUE(f.renderer.UpdateCascades(0));
  ASSERT_EQ(f.host.calls.size(), 4u);
  const float splits[4] = {15.0f, 45.0f, 135.0f, 405.0f};
  // The centres array has room for eight tiles, although cascades use at most four.
  float halfU, halfV, centres[8][2];
  f.light.atlasLayout.HalfTileUV(&halfU, &halfV);
  f.light.atlasLayout.TileCentresUV(centres);
  const oVector4 eye = f.host.camera.transform.translation;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.host.calls[i].tile, static_cast<uint32_t>(i));
    EXPECT_EQ(f.light.usedEndDistances[i], splits[i]);
    EXPECT_TRUE(f.renderer.Result(i).volumeBuilt);
    // The first slice starts at the camera's near distance of 1, the others where the one before
    // ended.
    const float start = i == 0 ? 1.0f : splits[i - 1];
    // Points on the view axis and at the slice's far corners' side.
    for (float t : {0.1f, 0.5f, 0.95f}) {
      // Halfway through the second slice this gives 15 + 30 * 0.5 = 30.
      const float distance = start + (splits[i] - start) * t;
      for (float side : {-0.5f, 0.0f, 0.5f}) {
        // The camera looks along +z, so the distance is the z offset. The sideways shift of half
        // the distance stays inside the view, whose half width is tan(0.5) * 1.6 = 0.87 of the
        // distance.
        const oVector4 world = eye + oVector4(side * distance, 0.2f * side * distance, distance, 0.0f);
        // The rows expect a position relative to the camera with w at 1, so that the dot product
        // adds the row's own offset.
        const oVector4 relative = SetW(ClearW(world - eye), 1.0f);
        const float u = Dot4(relative, f.light.rowsU[i]).x();
        const float v = Dot4(relative, f.light.rowsV[i]).x();
        const float depth = Dot4(relative, f.light.rowsDepth[i]).x();
        // Closer to the centre than half a tile means the lookup can't stray into a neighbouring
        // tile.
        EXPECT_LT(std::fabs(u - centres[i][0]), halfU) << distance;
        EXPECT_LT(std::fabs(v - centres[i][1]), halfV) << distance;
        EXPECT_GT(depth, 0.0f);
        EXPECT_LT(depth, 1.0f);
        // The caster volume works in world space, unlike the rows above.
        EXPECT_EQ(f.renderer.Result(i).volume.Planes().ContainsPoint(world), 1);
      }
    }
    // The culling camera is pulled back along the light.
    EXPECT_FLOAT_EQ(f.renderer.Result(i).cullingCamera.farDistance - f.renderer.Result(i).renderCamera.farDistance,
                    1000.0f);
  }
  EXPECT_EQ(f.light.cameraNearDistance, 1.0f);
}

TEST(DirectionalShadowCascadesTest, SplitsAndDirectionsFromBadRecords) {
  struct Case {
    const char* what;
    int32_t kind;
    float splits[4];
    float cameraFar;
    oVector4 direction;
    float ends[2];
  };
  // In the first case the split at 150 is cut to the far distance of 100, so the third slice runs
  // from 100 to 100. NaN and infinity both end at the far distance of 500. The two bad directions
  // leave the splits untouched.
  const Case cases[] = {
      {"a split beyond far, then an empty slice",
       2,
       {15.0f, 150.0f, 300.0f, 405.0f},
       100.0f,
       oVector4(0.0f, -1.0f, 0.0f, 0.0f),
       {15.0f, 100.0f}},
      {"a split that is not a number",
       1,
       {15.0f, NAN, 135.0f, 405.0f},
       500.0f,
       oVector4(0.0f, -1.0f, 0.0f, 0.0f),
       {15.0f, 500.0f}},
      {"an infinite split",
       1,
       {15.0f, INFINITY, 135.0f, 405.0f},
       500.0f,
       oVector4(0.0f, -1.0f, 0.0f, 0.0f),
       {15.0f, 500.0f}},
      {"a zero direction", 1, {15.0f, 45.0f, 135.0f, 405.0f}, 500.0f, oVector4::Zero(), {15.0f, 45.0f}},
      {"a direction that is not a number",
       1,
       {15.0f, 45.0f, 135.0f, 405.0f},
       500.0f,
       oVector4(NAN, 1.0f, 0.0f, 0.0f),
       {15.0f, 45.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.host.camera.farDistance = c.cameraFar;
    f.light.atlasLayout.kind = c.kind;
    for (int i = 0; i < 4; ++i) f.light.splitDistances[i] = c.splits[i];
    f.light.direction = c.direction;
    ASSERT_TRUE(f.renderer.UpdateCascades(0));
    EXPECT_EQ(f.light.usedEndDistances[0], c.ends[0]);
    EXPECT_EQ(f.light.usedEndDistances[1], c.ends[1]);
    const int32_t n = ShadowAtlasLayout::TileCount(c.kind);
    for (int32_t i = 0; i < n; ++i) {
      for (oVector4 row : {f.light.rowsU[i], f.light.rowsV[i], f.light.rowsDepth[i]}) {
        // The row's dot product with itself is infinite or NaN as soon as one component is, so one
        // check covers all four.
        EXPECT_TRUE(std::isfinite(Dot4(row, row).x())) << i;
      }
    }
    // The valid directions in the table have y at -1 and the two bad ones don't, which is how they
    // are told apart here.
    if (c.direction.y() != -1.0f) {
      // Falls back to (0, 0, 1).
      EXPECT_EQ(f.renderer.Result(0).renderCamera.transform.rows[2].z(), 1.0f);
    }
    // Holds only for the first case: infinity also exceeds the far distance, but that atlas has no
    // third tile, and a comparison with NaN is false.
    if (c.splits[1] > c.cameraFar && n > 2) {
      // The slice after the view's far end is empty: finite cameras, never selected.
      EXPECT_EQ(f.light.usedEndDistances[2], c.cameraFar);
      // An offset of -9999 puts the depth of ordinary points far below 0, outside the range from 0
      // to 1 in which a cascade applies.
      EXPECT_EQ(f.light.rowsDepth[2].w(), -9999.0f);
      EXPECT_TRUE(std::isfinite(f.renderer.Result(2).renderCamera.viewProjection.rows[0].x()));
    }
    // Cascades without a tile are never selected.
    for (int32_t i = n; i < 4; ++i) {
      EXPECT_EQ(f.light.usedEndDistances[i], FLT_MAX);
      EXPECT_EQ(f.light.rowsDepth[i].x(), 1.0f);
      EXPECT_EQ(f.light.rowsDepth[i].w(), -9999.0f);
      EXPECT_EQ(f.light.rowsU[i].x(), 0.0f);
      EXPECT_EQ(f.light.orientations[i].w(), 1.0f);
    }
  }
}

TEST(DirectionalShadowCascadesTest, AtlasesOfMoreThanFourTilesAndUnknownAtlasesAreRefused) {
  Fixture f;
  // This kind has more tiles than the light has cascade rows, and the update is refused before the
  // host hears of a tile.
  f.light.atlasLayout.kind = 4;
  EXPECT_FALSE(f.renderer.UpdateCascades(0));
  EXPECT_TRUE(f.host.calls.empty());
  // The fixture adds a single atlas, so index 1 is the first unknown one.
  EXPECT_FALSE(f.renderer.UpdateCascades(1));
  EXPECT_EQ(f.renderer.GetAtlasRecord(1), nullptr);
}

TEST(DirectionalShadowCascadesTest, QuantisedExtents) {
  // Extents go up to the next step, and the steps widen with the size: 3.1 becomes 3.5 and 100.3
  // becomes 112, while 1 and 3 already lie on a step. Negative input gives 0.
  const float cases[][2] = {{0.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 1.0f}, {3.0f, 3.0f}, {3.1f, 3.5f}, {100.3f, 112.0f}};
  for (const auto& c : cases) EXPECT_EQ(DirectionalShadowRenderer::QuantiseExtent(c[0]), c[1]) << c[0];
}

// Turning the camera about the light: mode 1 keeps its up vector between
// multiples of pi/6, mode 2 follows every step.
TEST(DirectionalShadowCascadesTest, SnappedUpVectorHoldsUntilASixthOfAHalfTurn) {
  for (uint32_t mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    Fixture f;
    f.light.direction = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
    f.light.atlasLayout.kind = 0;
    f.light.cascadeModes[0] = mode | kCascadeAlignToForward;
    int changes = 0;
    oVector4 previous = oVector4::Zero();
    for (int step = 0; step <= 90; ++step) {
      // Runs from 1.5 to 91.5 degrees in steps of one. The half degree keeps each step clear of
      // the multiples of 30 where the snapped vector changes.
      const float angle = (1.5f + static_cast<float>(step)) * 3.14159265f / 180.0f;
      PlaceCamera(&f.host.camera, oVector4(std::sin(angle), 0.0f, std::cos(angle), 0.0f));
      ASSERT_TRUE(f.renderer.UpdateCascades(0));
      const oVector4 up = f.renderer.Result(0).up;
      // The first step has nothing to be compared with. Rounding noise stays below the limit,
      // while a turn of one degree moves a unit vector by about 0.017.
      if (step > 0 && Length3f(up - previous) > 1e-4f) ++changes;
      previous = up;
    }
    // Mode 1 changes as the angle passes 30, 60 and 90 degrees; mode 2 changes on each of the 90
    // steps.
    EXPECT_EQ(changes, mode == 1 ? 3 : 90);
  }
}

TEST(DirectionalShadowCascadesTest, SubTexelCameraMovesKeepTheSnappedCentre) {
  Fixture f;
  f.light.atlasLayout.kind = 0;
  ASSERT_TRUE(f.renderer.UpdateCascades(0));
  const float texel = f.light.texelWorldSizes[0].x();
  // Moving along the shadow camera's own right axis puts the whole movement into one direction of
  // the texel grid.
  const oVector4 right = f.renderer.Result(0).renderCamera.transform.rows[0];
  oVector4 previous = f.renderer.Result(0).position;
  int changes = 0;
  for (int step = 1; step <= 10; ++step) {
    // Each step adds a twentieth of a texel, so ten steps cover half a texel and can cross at most
    // one snapping boundary.
    const oVector4 position = oVector4(3.0f, 2.0f, 1.0f, 1.0f) + right * (0.05f * texel * static_cast<float>(step));
    PlaceCamera(&f.host.camera, oVector4(0.0f, 0.0f, 1.0f, 0.0f), SetW(position, 1.0f));
    ASSERT_TRUE(f.renderer.UpdateCascades(0));
    const oVector4 centre = f.renderer.Result(0).position;
    const float moved = Length3f(centre - previous);
    // Smaller differences are rounding and don't count as a move.
    if (moved > 1e-3f * texel) {
      ++changes;
      EXPECT_NEAR(moved, texel, 1e-2f * texel) << "the centre moves by whole texels";
    }
    previous = centre;
  }
  EXPECT_LE(changes, 1);
}

// The adaptive end runs the slice on until its far corners reach the edge
// of the usable part of the tile.
TEST(DirectionalShadowCascadesTest, AdaptiveEndFillsTheUsableTile) {
  for (uint32_t mode : {0u, 1u, 2u}) {
    SCOPED_TRACE(mode);
    Fixture f;
    f.light.atlasLayout.kind = 0;
    f.light.cascadeModes[0] = mode | kCascadeAdaptiveEnd;
    ASSERT_TRUE(f.renderer.UpdateCascades(0));
    const float end = f.light.usedEndDistances[0];
    // Mode 2's extent is the slice's own span: no room to grow.
    if (mode == 2) {
      EXPECT_NEAR(end, 15.0f, 0.01f);
    } else {
      EXPECT_GT(end, 15.0f);
    }
    // Growth stops short of the camera's far distance, so it is the tile and not the view that
    // limits the slice.
    EXPECT_LT(end, 1000.0f);
    float halfU, halfV, centres[8][2];
    f.light.atlasLayout.HalfTileUV(&halfU, &halfV);
    f.light.atlasLayout.TileCentresUV(centres);
    // 48 of the 1024 texels across a tile are kept free, which leaves 976 / 1024, about 0.953.
    const float usable = (1024.0f - 48.0f) / 1024.0f;
    const float t = std::tan(0.5f);
    // Returns how far the furthest of the view's four corners at this distance lies from the
    // tile's centre, as a fraction of half a tile: 1 is the tile's edge.
    auto worstOffset = [&](float distance) {
      float worst = 0.0f;
      for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
          const oVector4 relative(sx * t * 1.6f * distance, sy * t * distance, distance, 1.0f);
          const float u = Dot4(relative, f.light.rowsU[0]).x();
          const float v = Dot4(relative, f.light.rowsV[0]).x();
          worst = std::max({worst, std::fabs(u - centres[0][0]) / halfU, std::fabs(v - centres[0][1]) / halfV});
        }
      }
      return worst;
    };
    // Together these two checks bracket the end: just before it the corners still fit, and five
    // per cent further on they no longer do.
    EXPECT_LE(worstOffset(end * 0.999f), usable + 1e-3f);
    EXPECT_GT(worstOffset(end * 1.05f), usable);
  }
}

TEST(DirectionalShadowCascadesTest, FinishAtlasAfterTheLastTile) {
  struct Case {
    int32_t kind;
    float ends[2];
    float fade;
    float expectedLength;
  };
  // The fade length is the last slice's length times the fraction: 40 * 0.25 = 10 for one tile,
  // (60 - 40) * 0.5 = 10 for two, and 0 without a fade.
  const Case cases[] = {
      {0, {40.0f, 0.0f}, 0.25f, 10.0f}, {1, {40.0f, 60.0f}, 0.5f, 10.0f}, {1, {40.0f, 60.0f}, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    Fixture f;
    f.light.atlasLayout = {c.kind, 256};
    // The ends are set by hand because FinishAtlas reads them from the light and UpdateCascades
    // isn't run here.
    f.light.usedEndDistances[0] = c.ends[0];
    f.light.usedEndDistances[1] = c.ends[1];
    f.light.fadeFraction = c.fade;
    const int32_t n = ShadowAtlasLayout::TileCount(c.kind);
    // With a single tile, tile 0 is already the last, so the early call is tried only on larger
    // atlases.
    if (n > 1) {
      f.renderer.FinishAtlas(0, 0);
      EXPECT_EQ(f.light.atlasSize.x(), 0.0f) << "acts only after the last tile";
    }
    f.renderer.FinishAtlas(0, static_cast<uint32_t>(n - 1));
    EXPECT_EQ(f.light.lastCascade, n - 1);
    // Tiles of 256 lie side by side: two make an atlas 512 wide, and z holds the inverse, 1 / 512.
    EXPECT_EQ(f.light.atlasSize.x(), 256.0f * static_cast<float>(n));
    EXPECT_FLOAT_EQ(f.light.atlasSize.z(), 1.0f / (256.0f * static_cast<float>(n)));
    // The selector has its 1 in the component of the last cascade: x for the first, y for the
    // second.
    EXPECT_EQ(n == 1 ? f.light.lastCascadeSelector.x() : f.light.lastCascadeSelector.y(), 1.0f);
    if (c.expectedLength > 0.0f) {
      // Stored as an inverse, 1 / 10, so that a lookup can multiply by it.
      EXPECT_FLOAT_EQ(f.light.fadeData.x(), 1.0f / c.expectedLength);
      EXPECT_EQ(f.light.fadeData.w(), 1.0f);
    } else {
      // A length of zero can't be inverted, so zeros are written and the values stay finite.
      EXPECT_EQ(f.light.fadeData.x(), 0.0f);
      EXPECT_EQ(f.light.fadeData.y(), 0.0f);
    }
  }
}

}  // namespace
}  // namespace directional_shadow_cascades_test
