// The target marker's shape: constant apparent size (an offset that grows
// with distance below 1 % of it, with the target's size above), the
// prisms' layout and static data, and the colours and outline spread of
// the two viewing angles the marker is built around.
#include "game/radar/target_marker_shape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace target_marker_shape_test {
namespace {

const float kRed[3] = {10.0f, 0.0f, 0.0f};

float Distance(const oVector4& a, const oVector4& b) {
  const float dx = a.Lane(0) - b.Lane(0), dy = a.Lane(1) - b.Lane(1), dz = a.Lane(2) - b.Lane(2);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A camera straight above the frame's origin at height h: every anchor is
// sqrt(h^2 + |o|^2) away.
TargetMarkerShape At(float height, float size) {
  TargetMarkerShape shape;
  UpdateTargetMarkerShape(&shape, oMatrix44::Identity(), size, kRed, oVector4(0, height, 0, 1));
  return shape;
}

TEST(TargetMarkerShapeTest, TheAnchorOffsetFollowsTheDistanceForSmallTargetsAndTheSizeForLargeOnes) {
  struct Case {
    float height, size;
    float expectedX;  // prism 0's anchor offset along X (its o.x is -1)
  };
  const float t1000 = std::sqrt(1000.0f * 1000.0f + 2.0f);
  const float t2000 = std::sqrt(2000.0f * 2000.0f + 2.0f);
  const Case cases[] = {
      {1000.0f, 1.0f, -0.01f * t1000},  // 1 m below t / 100: the distance
      {2000.0f, 1.0f, -0.01f * t2000},  // twice as far, twice the offset
      {1000.0f, 50.0f, -50.0f},         // above t / 100: the size
      {2000.0f, 50.0f, -50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " m, size " << c.size);
    const TargetMarkerShape shape = At(c.height, c.size);
    // Vertex 1 of prism 0 has e = 0: its X coefficient is the offset alone.
    EXPECT_NEAR(shape.positions[1].Lane(0), c.expectedX, 1e-3f);
    EXPECT_EQ(shape.positions[1].Lane(3), 1.0f);
    EXPECT_FLOAT_EQ(shape.distance[0], std::sqrt(c.height * c.height + 2.0f));
  }
  // The prisms keep their apparent size: an edge doubles with the distance.
  const TargetMarkerShape near = At(1000.0f, 50.0f);
  const TargetMarkerShape far = At(2000.0f, 50.0f);
  const float nearEdge = Distance(near.positions[0], near.positions[1]);
  EXPECT_NEAR(Distance(far.positions[0], far.positions[1]) / nearEdge, t2000 / t1000, 1e-4f);
  EXPECT_NEAR(nearEdge, 0.0015f * t1000 * std::sqrt(7.5f * 7.5f + 15.0f * 15.0f), 1e-3f);
  // The end triangles lie 2 × 1.25 units apart along Y.
  EXPECT_NEAR(near.positions[3].Lane(1) - near.positions[0].Lane(1), 2.5f * 0.0015f * t1000, 1e-4f);
}

TEST(TargetMarkerShapeTest, ViewingAnglesSetTheColoursAndTheOutlineSpread) {
  // Prism 0's anchor is at (-1, 0, -1); its first end triangle faces Y and
  // points along +Z (M). A camera on the anchor's X line sees n = a = 0; one
  // behind it along Z sees n = 1, a = 0.
  struct Case {
    const char* what;
    oVector4 camera;
    float a, n, fade, lit, outline;
  };
  const Case cases[] = {
      {"edge on, across", oVector4(-1001, 0, -1, 1), 0, 0, 0, 10, 0},
      {"along the point", oVector4(-1, 0, -1001, 1), 0, 1, 1.0f / 16.0f, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TargetMarkerShape shape;
    UpdateTargetMarkerShape(&shape, oMatrix44::Identity(), 1.0f, kRed, c.camera);
    EXPECT_NEAR(shape.angleTerms[0], c.a, 1e-3f);
    EXPECT_NEAR(shape.angleTerms[1], c.n, 1e-3f);
    EXPECT_NEAR(shape.fade, c.fade, 1e-4f);
    EXPECT_NEAR(shape.litColour[0], c.lit, 1e-2f);
    EXPECT_EQ(shape.litColour[1], 0.0f);
    EXPECT_NEAR(shape.outlineColour[0], c.outline, 1e-2f);
    for (int k = 0; k < 2; ++k) {
      // The moving vertex's two points are 2 f w apart along Y, w = 100 units.
      const float t = shape.distance[6 * k];
      const float spread = shape.outline[3 * k + 2].Lane(1) - shape.outline[3 * k + 1].Lane(1);
      EXPECT_NEAR(spread, 2.0f * c.fade * 2.5f * 40.0f * 0.0015f * t, 1e-2f) << k;
      EXPECT_NEAR(shape.outline[3 * k].Lane(1), 0.0f, 1e-4f) << "half-way between the ends";
    }
  }
  // A camera on the anchor itself: no direction, taken as (0, 0, 1).
  TargetMarkerShape shape;
  UpdateTargetMarkerShape(&shape, oMatrix44::Identity(), 1.0f, kRed, oVector4(-1, 0, -1, 1));
  EXPECT_TRUE(std::isfinite(shape.angleTerms[0]));
  EXPECT_TRUE(std::isfinite(shape.litColour[0]));
}

TEST(TargetMarkerShapeTest, StaticAttributesAndIndicesFollowThePrismLayout) {
  struct Case {
    uint32_t vertex;
    float a[4], b[3];
  };
  const Case cases[] = {
      {0, {0.5f, 1, 0, 1}, {1, 0, 0}},  {4, {0, 0, 0, 1}, {0, 1, 0}},  {11, {1, 0, 0, 1}, {0, 0, 1}},
      {12, {0.5f, 1, 1, 1}, {1, 0, 0}}, {17, {1, 0, 1, 1}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertex);
    float a[4], b[3];
    TargetMarkerShape::AttributeA(c.vertex, a);
    TargetMarkerShape::AttributeB(c.vertex, b);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], c.a[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b[i], c.b[i]) << i;
  }
  const uint16_t prism1[24] = {6, 7, 8, 9, 11, 10, 6, 10, 7, 6, 9, 10, 7, 11, 8, 7, 10, 11, 8, 9, 6, 8, 11, 9};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(TargetMarkerShape::kPrismIndices[24 + i], prism1[i]) << i;
  EXPECT_EQ(TargetMarkerShape::kPrismIndices[71], 15u);
}

}  // namespace
}  // namespace target_marker_shape_test
