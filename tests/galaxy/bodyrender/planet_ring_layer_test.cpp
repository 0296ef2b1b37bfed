// The ring layer's choices before it draws: material names by ring and
// rock type, which pass draws which half, the ring plane turned to the
// camera above and below the plane, the distant cells' up vector and their
// near or far model.
#include "galaxy/bodyrender/planet_ring_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace planet_ring_layer_test {

namespace prl = planet_ring_layer;

void ExpectRow(oVector4 row, float x, float y, float z) {
  EXPECT_NEAR(row.x(), x, 1e-6f);
  EXPECT_NEAR(row.y(), y, 1e-6f);
  EXPECT_NEAR(row.z(), z, 1e-6f);
}

TEST(PlanetRingLayer, MaterialNamesByRingTypeAndRockType) {
  struct Case {
    prl::RingMaterialKind kind;
    const char* name;
  };
  const Case metalRich[] = {{prl::kRingPlane, "PlanetRing3_MetalRich"},
                            {prl::kMiniatureRing, "PlanetRingMiniature_MetalRich"},
                            {prl::kFogLayer, "PlanetRingDistantFogLayer_MetalRich"},
                            {prl::kDistantCell, "DistantRingCellMaterial_MetalRich"}};
  for (const Case& c : metalRich) EXPECT_EQ(std::string(prl::RingTypeMaterialName(2, c.kind).Text()), c.name);
  EXPECT_EQ(std::string(prl::RingTypeMaterialName(0, prl::kRingPlane).Text()), "PlanetRing3_Icy");
  EXPECT_EQ(std::string(prl::RingTypeMaterialName(3, prl::kFogLayer).Text()), "PlanetRingDistantFogLayer_Metalic");
  // Types outside 0-3 have no materials and are not drawn.
  EXPECT_TRUE(prl::RingTypeMaterialName(4, prl::kRingPlane).IsEmpty());
  EXPECT_EQ(prl::RingTypeSuffix(7), nullptr);
  EXPECT_TRUE(prl::RingTypeDrawable(3));
  EXPECT_FALSE(prl::RingTypeDrawable(4));
  EXPECT_FALSE(prl::RingTypeDrawable(0xFFFFFFFFu));

  const char* batches[] = {"MicroRocks_Ice", "MicroRocks_Rock", "MicroRocks_MetalRich", "MicroRocks_Metal"};
  for (uint32_t type = 0; type < 4; ++type) EXPECT_EQ(std::string(prl::RockBatchMaterial(type)), batches[type]);
  EXPECT_EQ(prl::RockBatchMaterial(4), nullptr);
  EXPECT_EQ(std::string(prl::RockMaterialName(0)), "MicroRocks_Rock");  // made first
  EXPECT_EQ(std::string(prl::RockMaterialName(1)), "MicroRocks_Ice");
}

TEST(PlanetRingLayer, PassKindThreeDrawsTheNearHalfAndKindZeroTheFar) {
  struct Case {
    uint32_t kind;
    bool nearHalf, drawn;
  };
  const Case cases[] = {{3, true, true},  {3, false, false}, {0, false, true},
                        {0, true, false}, {1, true, false},  {2, false, false}};
  for (const Case& c : cases) EXPECT_EQ(prl::DrawsHalf(c.kind, c.nearHalf), c.drawn) << c.kind << c.nearHalf;
}

TEST(PlanetRingLayer, TheRingPlaneFacesTheCameraAboveAndBelowThePlane) {
  // A ring tilted onto its side: right x, up z, forward -y, centred at (0, 0, 100).
  oMatrix44 half = oMatrix44::Identity();
  half.rows[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  half.rows[1] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  half.rows[2] = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
  half.translation = oVector4(0.0f, 0.0f, 100.0f, 1.0f);

  // 5 m above the plane (along its up, world z), 10 m out along its right.
  const oVector4 above(10.0f, 0.0f, 105.0f, 1.0f);
  const oVector4 local = prl::LocalCamera(above, half);
  ExpectRow(local, 10.0f, 5.0f, 0.0f);
  oMatrix44 world;
  ASSERT_TRUE(prl::RingPlaneMatrix(above, half, false, &world));
  // Local rows t = (0, 0, 1), up, m = (1, 0, 0), in world axes.
  ExpectRow(world.rows[0], 0.0f, -1.0f, 0.0f);
  ExpectRow(world.rows[1], 0.0f, 0.0f, 1.0f);
  ExpectRow(world.rows[2], 1.0f, 0.0f, 0.0f);
  ExpectRow(world.translation, 0.0f, 0.0f, 100.0f);

  // Below: the side and up rows turn over; a miniature ring draws nothing.
  const oVector4 below(10.0f, 0.0f, 95.0f, 1.0f);
  ASSERT_TRUE(prl::RingPlaneMatrix(below, half, false, &world));
  ExpectRow(world.rows[0], 0.0f, 1.0f, 0.0f);
  ExpectRow(world.rows[1], 0.0f, 0.0f, -1.0f);
  ExpectRow(world.rows[2], 1.0f, 0.0f, 0.0f);
  EXPECT_FALSE(prl::RingPlaneMatrix(below, half, true, &world));
  EXPECT_TRUE(prl::RingPlaneMatrix(above, half, true, &world));

  // Straight over the centre the direction falls back to forward (0, 0, 1).
  ASSERT_TRUE(prl::RingPlaneMatrix(oVector4(0.0f, 0.0f, 150.0f, 1.0f), half, false, &world));
  ExpectRow(world.rows[2], 0.0f, -1.0f, 0.0f);
  ExpectRow(world.rows[0], -1.0f, 0.0f, 0.0f);
}

TEST(PlanetRingLayer, TheStoredUpVectorIsMadeSquareToTheCamera) {
  struct Case {
    oVector4 up, camera;
    float x, y, z;
  };
  const oVector4 fallback(1.0f, 0.0f, 0.0f, 0.0f);
  const Case cases[] = {
      {oVector4(0, 1, 0, 0), oVector4(0, 0, 10, 0), 0, 1, 0},
      {oVector4(0, 1, 1, 0), oVector4(0, 0, 10, 0), 0, 1, 0},
      // Along the camera direction: the fallback axis decides.
      {oVector4(0, 0, 1, 0), oVector4(0, 0, 5, 0), 0, 1, 0},
      // A camera at the origin: (0, 0, 1).
      {oVector4(0, 1, 0, 0), oVector4(0, 0, 0, 0), 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.up.z());
    ExpectRow(prl::ReorthogonaliseUp(c.up, c.camera, fallback), c.x, c.y, c.z);
  }
}

TEST(PlanetRingLayer, OfTwentyFiveDistantCellsTheFirstThreeUseTheirNearModel) {
  EXPECT_EQ(prl::NearCellLimit(25), 2u);
  EXPECT_EQ(prl::NearCellLimit(30), 3u);
  EXPECT_EQ(prl::NearCellLimit(9), 0u);
  for (uint32_t i = 0; i < 25; ++i) EXPECT_EQ(prl::UsesNearModel(i, 25), i <= 2) << i;
}

}  // namespace planet_ring_layer_test
