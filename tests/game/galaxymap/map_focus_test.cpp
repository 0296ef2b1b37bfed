// The map focus: density-weighted level-7 radii and the rebuilds they cause.
#include "game/galaxymap/map_focus.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

TEST(GalaxyMapFocusRadii, DenseRegionsShrinkTheLevel7RadiusButNeverBelow10Ly) {
  struct Case {
    float density, radius, weight, level7;
  } cases[] = {
      {0.0f, 100.0f, 2.0f, 100.0f + 2560.0f},  // below 0.3: f = 0
      {0.3f, 100.0f, 2.0f, 100.0f + 2560.0f},
      {0.6f, 100.0f, 2.0f, 100.0f},              // f = 1 (to rounding)
      {0.9f, 5000.0f, 1.0f, 5000.0f - 3840.0f},  // f = 4
      {0.9f, 100.0f, 1.0f, 10.0f},               // 100 - 3840: clamped
      {0.9f, 3840.0f, 1.0f, 10.0f},              // exactly 0: clamped
      {0.45f, 0.0f, 0.0f, 10.0f},                // r = 0, w = 0
  };
  for (const Case& c : cases) {
    float radii[8];
    GalaxyMapFocus::PositionRadii(c.density, c.radius, c.weight, radii);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(radii[i], c.radius) << c.density;
    EXPECT_NEAR(radii[7], c.level7, 0.05f) << c.density << " r " << c.radius;
  }
}

TEST(GalaxyMapFocus, TheRootHoldingTheFocusStaysAcceptedWhereTheRadiusWouldBeZero) {
  // Focus radius 0 for levels 0-6 and a density whose level-7 radius would
  // be exactly 0: the clamp keeps the level-7 cell holding the focus.
  GalaxyOctree octree({nullptr, nullptr, nullptr});
  float density = 0.9f;
  GalaxyMapFocus focus(
      octree, [&density](SystemAddress) { return density; }, 0.0f, 0.0f);
  const oVector4 position(60005.0f, 40005.0f, 60005.0f, 0.0f);
  focus.FocusOnPosition(position);
  ASSERT_EQ(octree.Nodes().size(), 1u);
  EXPECT_EQ(octree.Nodes()[0]->address, SystemAddress::CellFromPosition(position, 7));
  EXPECT_GT(octree.Nodes()[0]->weight, 7.0f);
  EXPECT_LE(octree.Nodes()[0]->weight, 8.0f);
  EXPECT_EQ(focus.Rebuilds(), 1u);

  // The same position again does not rebuild; a move does.
  focus.FocusOnPosition(position);
  EXPECT_EQ(focus.Rebuilds(), 1u);
  focus.FocusOnPosition(oVector4(60006.0f, 40005.0f, 60005.0f, 0.0f));
  EXPECT_EQ(focus.Rebuilds(), 2u);
  octree.Reset();
}

TEST(GalaxyMapFocus, FocusOnASystemCentresOnItsCellsCornerWithAWideLevel7Radius) {
  GalaxyOctree octree({nullptr, nullptr, nullptr});
  GalaxyMapFocus focus(octree, nullptr, 0.0f, 1.0f);
  const SystemAddress system = SystemAddress::PackSystem(6000, 4000, 6000, 3, 5);
  focus.FocusOnSystem(system);
  EXPECT_EQ(focus.FocusSystem(), system);
  // Only level-7 cells within 2560 LY of the corner (60000, 40000, 60000).
  ASSERT_FALSE(octree.Nodes().empty());
  for (const GalaxyOctreeNode* node : octree.Nodes()) {
    EXPECT_EQ(node->address.CellLevel(), 7u);
    const OctreeFocusRegion region = OctreeFocusRegion::FromFocus(
        oVector4(60000.0f, 40000.0f, 60000.0f, 0.0f), std::array<float, 8>{0, 0, 0, 0, 0, 0, 0, 2560.0f}.data());
    EXPECT_FLOAT_EQ(node->weight, region.Weight(node->address));
  }
  octree.Reset();
}
