/*
 * Checks the volumes that hold whatever can cast a shadow into a camera slice, with the light
 * placed above it. A slice and a light camera set up by hand go into BuildClosed or BuildOpen, and
 * the resulting planes are then tested with points and boxes. Other tests fill the builder's
 * current buffers directly and call Extrude, to reach coinciding points and overfull buffers.
 * Containment answers are 1 for inside and -1 for outside.
 */
#include "engine/renderer/shadow_volume_builder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/renderer/render_camera.h"

namespace shadow_volume_builder_test {
namespace {

// A perspective slice at the origin looking along +z, near 1, far 10.
void MakeSlice(RenderCamera* slice) {
  slice->transform.rows[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  slice->transform.rows[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  slice->transform.rows[2] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  slice->transform.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  slice->nearDistance = 1.0f;
  slice->farDistance = 10.0f;
  slice->fieldOfView = 1.0f;
  slice->aspectRatio = 1.0f;
  // The fields above are written directly, so the camera must be told that whatever it derives
  // from them is stale.
  slice->dirty = RenderCamera::kDirtyAll;
}

// An orthographic light camera 100 units wide looking along `forward` from
// above the slice (position (0, 500, 5), 1000 deep).
void MakeLightCamera(RenderCamera* light, oVector4 forward) {
  const oVector4 z = ClearW(Normalise3(forward));
  // World z serves as the helper axis, so forward must not be parallel to it, or the cross product
  // would be zero. For kDown, x becomes (1, 0, 0) and the next row (0, 0, 1).
  const oVector4 x = ClearW(Normalise3(Cross3(oVector4(0.0f, 0.0f, 1.0f, 0.0f), z)));
  light->transform.rows[0] = x;
  light->transform.rows[1] = ClearW(Cross3(z, x));
  light->transform.rows[2] = z;
  light->transform.translation = oVector4(0.0f, 500.0f, 5.0f, 1.0f);
  light->projectionKind = RenderCamera::kOrthographic;
  // Two over the width, so the 100 units map onto a range of length 2. With the position at z = 5,
  // the box covers z from -45 to 55.
  light->orthographicScale = 2.0f / 100.0f;
  light->aspectRatio = 1.0f;
  light->nearDistance = 1.0f;
  light->farDistance = 1000.0f;
  light->dirty = RenderCamera::kDirtyAll;
}

const oVector4 kDown(0.0f, -1.0f, 0.0f, 0.0f);

TEST(PlaneFromPointsTest, NormalDistanceAndDegenerateFallback) {
  // The normal is (b - a) x (c - a), here (0, 0, 1) x (1, 0, 0) = (0, 1, 0). A point lies on the
  // plane when its dot product with the normal equals w, which is 2 for these points.
  const oVector4 plane = PlaneFromPoints(oVector4(0.0f, 2.0f, 0.0f, 1.0f), oVector4(0.0f, 2.0f, 1.0f, 1.0f),
                                         oVector4(1.0f, 2.0f, 0.0f, 1.0f));
  EXPECT_FLOAT_EQ(plane.y(), 1.0f);
  EXPECT_FLOAT_EQ(plane.w(), 2.0f);
  const oVector4 p(3.0f, 4.0f, 5.0f, 1.0f);
  // Three equal points have no normal; the fallback is +z through the point, so w is its z, 5.
  const oVector4 degenerate = PlaneFromPoints(p, p, p);
  EXPECT_EQ(degenerate.z(), 1.0f);
  EXPECT_EQ(degenerate.x(), 0.0f);
  EXPECT_FLOAT_EQ(degenerate.w(), 5.0f);
}

// A light straight down: the volume is the slice swept up towards the light.
TEST(ShadowVolumeBuilderTest, VolumesHoldWhatCanShadowTheSlice) {
  RenderCamera slice, light;
  MakeSlice(&slice);
  MakeLightCamera(&light, kDown);
  ShadowVolumeBuilder builder;
  ShadowCasterVolume closed, open;
  ASSERT_TRUE(builder.BuildClosed(&closed, light, slice, oVector4(0.0f, -1.0f, 0.0f, 0.0f), false));
  ASSERT_TRUE(builder.BuildOpen(&open, light, slice));
  EXPECT_EQ(closed.Direction().y(), -1.0f);
  EXPECT_EQ(open.Direction().y(), -1.0f);
  EXPECT_NE(open.Planes().flags & FrustumPlanes::kApexIsDirection, 0u);

  struct Case {
    const char* what;
    oVector4 point;
    int closedAnswer;
    int openAnswer;
  };
  // The two volumes differ only for the point at z = 20: the slice ends at 10, which bounds the
  // closed volume, while the open one is bounded there by the light's box, at z = 55. That box
  // also rejects z = 80.
  const Case cases[] = {
      {"inside the slice", {0.0f, 0.0f, 5.0f, 1.0f}, 1, 1},
      {"above the slice, towards the light", {0.0f, 200.0f, 9.0f, 1.0f}, 1, 1},
      {"below the slice", {0.0f, -20.0f, 5.0f, 1.0f}, -1, -1},
      {"beside the slice", {30.0f, 50.0f, 5.0f, 1.0f}, -1, -1},
      {"above, past the far end", {0.0f, 50.0f, 20.0f, 1.0f}, -1, 1},
      {"past the culling box", {0.0f, 50.0f, 80.0f, 1.0f}, -1, -1},
      {"behind the camera", {0.0f, 50.0f, -3.0f, 1.0f}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(closed.Planes().ContainsPoint(c.point), c.closedAnswer);
    EXPECT_EQ(open.Planes().ContainsPoint(c.point), c.openAnswer);
  }

  // Boxes through the ordinary plane tests.
  const oVector4 caster(-1.0f, 100.0f, 4.0f, 1.0f), casterMax(1.0f, 102.0f, 6.0f, 1.0f);
  EXPECT_EQ(closed.Planes().TestBox(caster, casterMax), 1);
  EXPECT_EQ(open.Planes().TestBox(caster, casterMax), 1);
  // This box lies within the light's 100-unit width, so it is the planes made from the slice that
  // must reject it.
  const oVector4 aside(40.0f, 0.0f, 4.0f, 1.0f), asideMax(42.0f, 2.0f, 6.0f, 1.0f);
  EXPECT_EQ(closed.Planes().TestBox(aside, asideMax), -1);
  EXPECT_EQ(open.Planes().TestBox(aside, asideMax), -1);

  // The closed volume adds the silhouette points projected onto the light's
  // plane; the open one starts with the culling box's planes and corners.
  bool projectedFound = false;
  for (uint16_t i = 0; i < closed.Planes().cornerCount; ++i) {
    if (std::fabs(closed.Planes().corners[i].y() - 500.0f) < 1e-3f) projectedFound = true;
  }
  EXPECT_TRUE(projectedFound);
  EXPECT_EQ(open.Planes().corners[0].x(), light.frustum.corners[0].x());
  EXPECT_EQ(open.Planes().planes[0].x(), light.frustum.planes[1].x());

  // A copy keeps its own arrays.
  ShadowCasterVolume copy(closed);
  EXPECT_NE(copy.Planes().planes, closed.Planes().planes);
  EXPECT_EQ(copy.Planes().planeCount, closed.Planes().planeCount);
  EXPECT_EQ(copy.Planes().ContainsPoint(oVector4(0.0f, 200.0f, 9.0f, 1.0f)), 1);
}

TEST(ShadowVolumeBuilderTest, FacesAlmostParallelToTheLightDoNotFaceIt) {
  RenderCamera slice, light;
  MakeSlice(&slice);
  // The far face's normal meets the light at 5e-7, under the threshold:
  // only the bottom face faces the light, with its four silhouette planes.
  MakeLightCamera(&light, oVector4(0.0f, -1.0f, 5e-7f, 0.0f));
  ShadowVolumeBuilder builder;
  ShadowCasterVolume closed;
  ASSERT_TRUE(builder.BuildClosed(&closed, light, slice, oVector4::Zero(), false));
  // One facing plane plus four silhouette planes. Had the far face counted too, there would be two
  // facing planes and six outline edges, eight planes in all.
  EXPECT_EQ(closed.Planes().planeCount, 5u);
  for (uint16_t i = 1; i < closed.Planes().planeCount; ++i) {
    EXPECT_NEAR(closed.Planes().planes[i].y(), 0.0f, 1e-3f) << "silhouette planes run along the light";
  }
}

TEST(ShadowVolumeBuilderTest, CoincidingEdgePointsMakeNoSilhouettePlane) {
  RenderCamera light;
  MakeLightCamera(&light, kDown);
  ShadowVolumeBuilder builder;
  ShadowVolumeBuilder::Buffers& set = builder.Current();
  set.planes[0] = oVector4(0.0f, -1.0f, 0.0f, 0.0f);  // faces the light
  set.planes[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);  // does not
  set.points[0] = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  set.points[1] = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  set.points[2] = oVector4(0.0f, 0.0f, 4.0f, 1.0f);
  set.planeCount = 2;
  set.pointCount = 3;
  // An edge names its two faces, then its two points. This one joins points 0 and 1, which
  // coincide and give no direction for a plane; the next joins 0 and 2 and does.
  set.edges[0] = {0, 1, 0, 1};
  set.edges[1] = {0, 1, 0, 2};
  set.edgeCount = 2;
  ASSERT_TRUE(builder.Extrude(light, false));
  const ShadowVolumeBuilder::Buffers& result = builder.Current();
  EXPECT_EQ(result.planeCount, 2u);  // the facing plane and one silhouette plane
  EXPECT_EQ(result.pointCount, 3u);
  EXPECT_EQ(result.edgeCount, 0u);
}

TEST(ShadowVolumeBuilderTest, OverfullBuffersFailTheBuild) {
  RenderCamera light;
  MakeLightCamera(&light, kDown);
  ShadowVolumeBuilder builder;
  ShadowVolumeBuilder::Buffers& set = builder.Current();
  // 31 facing planes and two silhouette edges: 33 output planes.
  for (uint32_t i = 0; i < 32; ++i) set.planes[i] = oVector4(0.0f, -1.0f, 0.0f, static_cast<float>(i));
  // Overwrites the last of 32 facing planes, so 31 are left. Both edges lie between plane 0 and
  // this one, so each adds a silhouette plane.
  set.planes[31] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  set.points[0] = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  set.points[1] = oVector4(0.0f, 0.0f, 1.0f, 1.0f);
  set.points[2] = oVector4(0.0f, 0.0f, 2.0f, 1.0f);
  set.planeCount = 32;
  set.pointCount = 3;
  set.edges[0] = {0, 31, 0, 1};
  set.edges[1] = {0, 31, 1, 2};
  set.edgeCount = 2;
  EXPECT_FALSE(builder.Extrude(light, false));

  ShadowVolumeBuilder again;
  again.Current().edgeCount = 33;
  EXPECT_FALSE(again.Extrude(light, false));
  again.Current().edgeCount = 1;
  again.Current().edges[0] = {0, 1, 0, 40};
  again.Current().pointCount = 2;
  EXPECT_FALSE(again.Extrude(light, false)) << "an edge naming a point past the count";
  // The points are now valid, leaving face 7 against a count of 2 as the only index out of range.
  again.Current().edges[0] = {0, 7, 0, 1};
  again.Current().planeCount = 2;
  EXPECT_FALSE(again.Extrude(light, false)) << "an edge naming a face past the count";
}

TEST(ShadowVolumeBuilderTest, ClipPlane) {
  RenderCamera slice, light;
  MakeSlice(&slice);
  MakeLightCamera(&light, kDown);
  ShadowVolumeBuilder builder;
  ShadowCasterVolume unclipped, wholeInside, leftHalf;
  ASSERT_TRUE(builder.BuildClosed(&unclipped, light, slice, oVector4::Zero(), false));
  // This plane keeps y below 1000, which holds for the whole slice. Clipping must then return the
  // same planes and corners in the same order, not merely an equivalent volume.
  ASSERT_TRUE(builder.BuildClosed(&wholeInside, light, slice, oVector4(0.0f, 1.0f, 0.0f, 1000.0f), true));
  ASSERT_EQ(wholeInside.Planes().planeCount, unclipped.Planes().planeCount);
  ASSERT_EQ(wholeInside.Planes().cornerCount, unclipped.Planes().cornerCount);
  for (uint16_t i = 0; i < unclipped.Planes().planeCount; ++i) {
    EXPECT_EQ(MoveMask(CmpEq4(wholeInside.Planes().planes[i], unclipped.Planes().planes[i])), 15) << i;
  }
  for (uint16_t i = 0; i < unclipped.Planes().cornerCount; ++i) {
    EXPECT_EQ(MoveMask(CmpEq4(wholeInside.Planes().corners[i], unclipped.Planes().corners[i])), 15) << i;
  }

  // Keep x < 0: casters over the right half no longer count.
  ASSERT_TRUE(builder.BuildClosed(&leftHalf, light, slice, oVector4(1.0f, 0.0f, 0.0f, 0.0f), true));
  EXPECT_EQ(leftHalf.Planes().ContainsPoint(oVector4(-2.0f, 100.0f, 8.0f, 1.0f)), 1);
  EXPECT_EQ(leftHalf.Planes().ContainsPoint(oVector4(2.0f, 100.0f, 8.0f, 1.0f)), -1);
  EXPECT_EQ(unclipped.Planes().ContainsPoint(oVector4(2.0f, 100.0f, 8.0f, 1.0f)), 1);
  // On the kept side but below the slice: clipping must not lose the other bounds.
  EXPECT_EQ(leftHalf.Planes().ContainsPoint(oVector4(-2.0f, -20.0f, 8.0f, 1.0f)), -1);
}

}  // namespace
}  // namespace shadow_volume_builder_test
