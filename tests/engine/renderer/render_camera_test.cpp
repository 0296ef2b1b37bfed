/*
 * Checks the matrices, frustum planes and visibility tests of RenderCamera and FrustumPlanes. A
 * camera's fields are set directly, then an Update call, or a getter that updates by itself, turns
 * them into matrices and planes; dirty bits decide what is rebuilt. Depth is reversed throughout,
 * 1 at the near plane and 0 at the far one. Plane normals point outwards and a point p is inside
 * when n·p ≤ w. Visibility tests answer 1 for inside, 0 for crossing and -1 for outside.
 */
#include "engine/renderer/render_camera.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Gives the depth of a point straight ahead of an unmoved camera, after the divide by w. Some
// tests set fields and call this without an Update, so it relies on GetViewProjection bringing the
// matrices up to date. For perspective kinds w is z, so z must not be 0.
float Depth(RenderCamera& camera, float z) {
  const oVector4 clip = camera.GetViewProjection().TransformVector4(oVector4(0.0f, 0.0f, z, 1.0f));
  return clip.z() / clip.w();
}

void ExpectRow(const oVector4& row, float x, float y, float z, float w) {
  EXPECT_FLOAT_EQ(row.x(), x);
  EXPECT_FLOAT_EQ(row.y(), y);
  EXPECT_FLOAT_EQ(row.z(), z);
  EXPECT_FLOAT_EQ(row.w(), w);
}

// With a field of view of 90 degrees the y scale is 1, and x is divided by the 4:3 aspect, giving
// 0.75. For near 0.1 and far 1000 the depth terms are -near / (far - near) and near * far / (far -
// near), which is 100 / 999.9.
TEST(RenderCameraTest, DefaultProjectionIsReversedDepthWithAQuarterOffAspect) {
  RenderCamera camera;
  camera.UpdateProjection();
  ExpectRow(camera.projection.rows[0], 0.75f, 0.0f, 0.0f, 0.0f);
  ExpectRow(camera.projection.rows[1], 0.0f, 1.0f, 0.0f, 0.0f);
  ExpectRow(camera.projection.rows[2], 0.0f, 0.0f, camera.projection.rows[2].z(), 1.0f);
  ExpectRow(camera.projection.translation, 0.0f, 0.0f, 100.0f / 999.9f, 0.0f);
  // 1 - 1000/999.9 in single precision.
  EXPECT_NEAR(camera.projection.rows[2].z(), -0.1f / 999.9f, 1e-8f);
  EXPECT_NEAR(Depth(camera, 0.1f), 1.0f, 1e-5f);
  EXPECT_NEAR(Depth(camera, 1000.0f), 0.0f, 1e-5f);
}

// Each block uses a fresh camera, so no projection kind inherits fields or dirty bits from the one
// before.
TEST(RenderCameraTest, ProjectionKinds) {
  {
    SCOPED_TRACE("infinite far: depth near / z, never 0");
    RenderCamera camera;
    camera.projectionKind = RenderCamera::kInfinitePerspective;
    camera.UpdateProjection();
    EXPECT_FLOAT_EQ(camera.projection.rows[2].z(), 0.0f);
    EXPECT_FLOAT_EQ(camera.projection.translation.z(), 0.1f);
    // 0.1 / 10 = 0.01.
    EXPECT_NEAR(Depth(camera, 10.0f), 0.01f, 1e-7f);
    EXPECT_GT(Depth(camera, 1e9f), 0.0f);
  }
  {
    SCOPED_TRACE("custom identity turned to reversed depth");
    RenderCamera camera;
    camera.projectionKind = RenderCamera::kCustom;
    camera.UpdateProjection();
    ExpectRow(camera.projection.rows[0], 1, 0, 0, 0);
    ExpectRow(camera.projection.rows[1], 0, 1, 0, 0);
    // Reversing depth replaces z by w - z. For the identity that turns the z scale of 1 into -1
    // and adds 1 in the translation.
    ExpectRow(camera.projection.rows[2], 0, 0, -1, 0);
    ExpectRow(camera.projection.translation, 0, 0, 1, 1);
  }
  {
    SCOPED_TRACE("unknown kinds give the reversed identity");
    RenderCamera camera;
    camera.projectionKind = 9;
    camera.UpdateProjection();
    ExpectRow(camera.projection.rows[2], 0, 0, -1, 0);
    ExpectRow(camera.projection.translation, 0, 0, 1, 1);
  }
  {
    SCOPED_TRACE("custom with rebuilt depth keeps near at 1 and far at 0");
    RenderCamera camera;
    camera.projectionKind = RenderCamera::kCustomRebuiltDepth;
    // A custom matrix that sets w to z and carries no depth terms at all; the camera has to supply
    // them from the near and far distances.
    camera.customProjection.rows[2] = oVector4(0, 0, 0, 1);
    camera.customProjection.translation = oVector4(0, 0, 0, 0);
    camera.nearDistance = 1.0f;
    camera.farDistance = 100.0f;
    // With near 1 and far 100 the terms are -1/99 and 100/99: depth is 99/99 = 1 at z = 1, and
    // (-100 + 100) / 99 = 0 at z = 100.
    EXPECT_NEAR(Depth(camera, 1.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(Depth(camera, 100.0f), 0.0f, 1e-5f);
  }
  {
    SCOPED_TRACE("orthographic: depth linear from 1 at near to 0 at far");
    RenderCamera camera;
    camera.projectionKind = RenderCamera::kOrthographic;
    // A near distance of 0 works here because an orthographic projection does not divide by z.
    // Halfway, at 5, the depth is 1 - 5/10 = 0.5.
    camera.nearDistance = 0.0f;
    camera.farDistance = 10.0f;
    EXPECT_NEAR(Depth(camera, 0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(Depth(camera, 5.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(Depth(camera, 10.0f), 0.0f, 1e-6f);
  }
}

TEST(RenderCameraTest, ViewFollowsTheTransformAndLookAt) {
  RenderCamera camera;
  camera.transform.translation = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  camera.LookAt(oVector4(1.0f, 2.0f, 13.0f, 0.0f));
  camera.UpdateView();
  // The camera stands at z = 3 and looks along +Z, so a point at z = 8 is 5 units ahead of it and
  // on its axis.
  const oVector4 p = camera.view.TransformPoint(oVector4(1.0f, 2.0f, 8.0f, 1.0f));
  EXPECT_NEAR(p.x(), 0.0f, 1e-6f);
  EXPECT_NEAR(p.y(), 0.0f, 1e-6f);
  EXPECT_NEAR(p.z(), 5.0f, 1e-6f);
  // Looking along -X: X axis = hint × Z = (0, 1, 0) × (-1, 0, 0) = (0, 0, 1).
  camera.LookAt(oVector4(-10.0f, 2.0f, 3.0f, 0.0f));
  EXPECT_NEAR(camera.transform.rows[0].z(), 1.0f, 1e-6f);
  // Turning the camera leaves all dirty bits set, so the next update rebuilds what depends on the
  // transform.
  EXPECT_EQ(camera.dirty, uint32_t{RenderCamera::kDirtyAll});
}

TEST(RenderCameraTest, FrustumPlaneNormalsOfACameraLookingAlongZ) {
  RenderCamera camera;
  camera.UpdateFrustum();
  ASSERT_EQ(camera.frustum.planeCount, 6);
  // The planes come in the order near, left, right, top, bottom, far, with outward normals.
  const float expected[6][3] = {{0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const oVector4 n = camera.frustum.planes[i];
    // The side planes lean back along -Z by the field of view: the sign of
    // the main axis and the zero x or y lanes are exact.
    for (int k = 0; k < 3; ++k) {
      if (expected[i][k] == 0.0f) {
        // The side planes have a z lane that depends on the field of view, so their 0 in the table
        // is not checked.
        if (k == 2) continue;
        EXPECT_NEAR(n.Lane(k), 0.0f, 1e-6f);
      } else {
        // The smallest main lane belongs to the left and right planes: with a half-width of 4/3
        // per unit of depth the normal is (±0.6, 0, -0.8), which still passes 0.5.
        EXPECT_GT(n.Lane(k) * expected[i][k], 0.5f);
      }
    }
  }
  // With n·p ≤ w as the inside test, the near plane's normal of -Z and its distance of 0.1 give w
  // = -0.1.
  EXPECT_NEAR(camera.frustum.planes[0].w(), -0.1f, 1e-6f);
  EXPECT_NEAR(camera.frustum.planes[5].w(), 1000.0f, 1e-2f);
  // Far corners at ±far·tan(45°)·aspect.
  EXPECT_NEAR(camera.frustum.boundsMax.x(), 1000.0f * 4.0f / 3.0f, 0.1f);
  EXPECT_NEAR(camera.frustum.boundsMax.z(), 1000.0f, 1e-2f);
}

TEST(RenderCameraTest, BoxAndSphereTests) {
  RenderCamera camera;
  camera.UpdateFrustum();
  const FrustumPlanes& f = camera.frustum;
  struct BoxCase {
    const char* name;
    oVector4 min, max;
    int32_t expected;
  };
  // The view is about 13.3 wide to each side at z = 10, so the box from x = -20 to 0 crosses the
  // left plane there.
  const BoxCase boxes[] = {
      {"inside", oVector4(-1, -1, 10), oVector4(1, 1, 12), 1},
      {"straddles the near plane", oVector4(-0.01f, -0.01f, 0.0f), oVector4(0.01f, 0.01f, 0.5f), 0},
      {"wholly behind the camera", oVector4(-1, -1, -5), oVector4(1, 1, -2), -1},
      {"beyond the far plane", oVector4(-1, -1, 1001), oVector4(1, 1, 1002), -1},
      {"crosses the left plane", oVector4(-20, -1, 10), oVector4(0, 1, 11), 0},
  };
  for (const BoxCase& c : boxes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.TestBox(c.min, c.max), c.expected);
  }
  // A sphere of radius 1 whose centre is 0.5 and 1.5 outside the near plane
  // (normal -Z, w -0.1), inside the others.
  EXPECT_EQ(f.SphereVisible(oVector4(0, 0, 0.1f - 0.5f), 1.0f), 0);
  // Outside by 1.5 is more than the radius of 1, so no part of the sphere reaches in; at 0.5 it
  // still crosses.
  EXPECT_EQ(f.SphereVisible(oVector4(0, 0, 0.1f - 1.5f), 1.0f), -1);
  EXPECT_EQ(f.SphereVisible(oVector4(0, 0, 50.0f), 1.0f), 1);
  EXPECT_EQ(f.ContainsPoint(oVector4(0, 0, 50.0f)), 1);
  EXPECT_EQ(f.ContainsPoint(oVector4(0, 0, -1.0f)), -1);
  FrustumPlanes empty;
  // With no planes there is nothing to be outside of, so any point counts as contained.
  EXPECT_EQ(empty.ContainsPoint(oVector4(1e9f, 0, 0)), 1);
}

// A box can cross a plane and still lie far from the frustum. The second check compares it with
// the bounds of the corners and turns such a crossing answer into outside.
TEST(RenderCameraTest, BoundsFallbackRejectsCrossingBoxesOutsideTheCorners) {
  // One plane x ≤ 0 crosses the box; the corners' bounds lie far away.
  FrustumPlanes f;
  f.SetCounts(1, 2);
  f.planes[0] = oVector4(1, 0, 0, 0);
  f.corners[0] = oVector4(-10, 100, -10);
  // The two corners give bounds of -10 to 0 in x, 100 to 110 in y and -10 to 10 in z.
  f.corners[1] = oVector4(0, 110, 10);
  f.UpdateBounds();
  // With 0 the bounds are not consulted, so the plane's answer of crossing stands.
  f.boundsTest = 0;
  EXPECT_EQ(f.TestBox(oVector4(-1, -1, -1), oVector4(1, 1, 1)), 0);
  f.boundsTest = 8;
  EXPECT_EQ(f.TestBox(oVector4(-1, -1, -1), oVector4(1, 1, 1)), -1);
  // The y range 99 to 101 overlaps the bounds, so the crossing answer is kept.
  EXPECT_EQ(f.TestBox(oVector4(-1, 99, -1), oVector4(1, 101, 1)), 0);
}

TEST(RenderCameraTest, InfiniteCameraFarPlaneCullsNothing) {
  RenderCamera camera;
  camera.UpdateFrustum();
  // The base case: at the default far distance of 1000 a sphere at 5000 is culled.
  EXPECT_EQ(camera.frustum.SphereVisible(oVector4(0, 0, 5000.0f), 1.0f), -1);
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "kind 3" : "infinite-far flag");
    if (which == 0) {
      camera.projectionKind = RenderCamera::kInfinitePerspective;
    } else {
      // Back to the ordinary perspective kind, so that the flag alone makes the far distance
      // infinite.
      camera.projectionKind = RenderCamera::kPerspective;
      camera.infiniteFar = 1;
    }
    // Writing the fields directly raises no dirty bits, so without this UpdateFrustum could keep
    // the planes of the round before.
    camera.dirty = RenderCamera::kDirtyAll;
    camera.UpdateFrustum();
    // The far plane keeps its place in the array, so code that counts on six planes still works.
    EXPECT_EQ(camera.frustum.planeCount, 6);
    EXPECT_EQ(camera.frustum.SphereVisible(oVector4(0, 0, 5000.0f), 1.0f), 1);
    EXPECT_EQ(camera.frustum.TestBox(oVector4(-1, -1, 1e6f), oVector4(1, 1, 1e6f + 2)), 1);
  }
}

// A copy that shared the source's plane or corner arrays would change with it and could free them
// twice.
TEST(RenderCameraTest, CopyFromOwnsItsArrays) {
  RenderCamera source;
  source.transform.translation = oVector4(5, 0, 0, 0);
  source.fieldOfView = 1.0f;
  source.UpdateFrustum();
  RenderCamera copy;
  copy.CopyFrom(source);
  EXPECT_NE(copy.frustum.planes, source.frustum.planes);
  EXPECT_NE(copy.frustum.corners, source.frustum.corners);
  EXPECT_EQ(copy.frustum.planeCount, 6);
  EXPECT_EQ(copy.frustum.boundsTest, 8u);
  // A mask of 15 means that the four lanes compare equal.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(MoveMask(CmpEq4(copy.frustum.planes[i], source.frustum.planes[i])), 15);
  source.frustum.planes[0] = oVector4(9, 9, 9, 9);
  EXPECT_NE(copy.frustum.planes[0].x(), 9.0f);
  EXPECT_FLOAT_EQ(copy.fieldOfView, 1.0f);
  EXPECT_FLOAT_EQ(copy.transform.translation.x(), 5.0f);
}

// Compares the grouped sphere test with the one that takes a plane at a time, over random spheres.
// Nine planes reach both the groups of four and the single one left over. The fixed seed makes a
// failure repeatable.
TEST(RenderCameraTest, FourAtATimeSphereTestsEqualTheSingleOnes) {
  // Nine planes: two groups of four and one single plane.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  FrustumPlanes f;
  f.SetCounts(9, 0);
  for (int i = 0; i < 9; ++i) {
    // Unit normals keep n·p a true distance. Planes 2 to 4 units out, centres within 6 and radii
    // up to 3 produce a mix of answers.
    f.planes[i] = SetW(Normalise3(oVector4(unit(random), unit(random), unit(random))), 3.0f + unit(random));
  }
  int seen[3] = {};
  for (int n = 0; n < 5000; ++n) {
    const oVector4 centre(unit(random) * 6, unit(random) * 6, unit(random) * 6);
    const float radius = (unit(random) + 1.0f) * 1.5f;
    const int32_t single = f.SphereVisibleSingly(centre, radius);
    ASSERT_EQ(f.SphereVisible(centre, radius), single) << n;
    // Shifts -1, 0 and 1 to the indices 0, 1 and 2.
    ++seen[single + 1];
  }
  // Without this the comparison could pass on spheres that all gave the same answer.
  for (int s : seen) EXPECT_GT(s, 0);
}

// A world point and the same point in the frame's coordinates must get the same answer from the
// world planes and the transformed ones.
TEST(RenderCameraTest, TransformToLocalKeepsTheAnswers) {
  RenderCamera camera;
  camera.transform.translation = oVector4(10, 0, 0, 0);
  camera.UpdateFrustum();
  // A frame turned 90 degrees about Y and moved.
  oMatrix44 frame = oMatrix44::Identity();
  frame.rows[0] = oVector4(0, 0, -1, 0);
  frame.rows[2] = oVector4(1, 0, 0, 0);
  frame.translation = oVector4(3, 4, 5, 1);
  FrustumPlanes local;
  camera.frustum.TransformInto(&local, frame);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
  for (int n = 0; n < 500; ++n) {
    // The shift moves z to the range -10 to 90, so points fall both behind the camera and well
    // inside the view.
    const oVector4 world(coord(random), coord(random), coord(random) + 40.0f);
    const oVector4 rel = world - oVector4(3, 4, 5, 0);
    // Dotting with the rows undoes the rotation, which holds because the frame's axes are unit
    // length and at right angles.
    const oVector4 inFrame(Dot3f(rel, frame.rows[0]), Dot3f(rel, frame.rows[1]), Dot3f(rel, frame.rows[2]));
    ASSERT_EQ(local.ContainsPoint(inFrame), camera.frustum.ContainsPoint(world)) << n;
  }
  // The camera at (10, 0, 0) is (7, -4, -5) from the frame's origin, and the frame's Z axis is
  // world X, so the local z is 7.
  EXPECT_NEAR(local.apex.z(), 7.0f, 1e-5f);
  // TestBoxInFrame answers for a box given in the frame's coordinates.
  const oVector4 centreWorld(10, 0, 30);
  const oVector4 rel = centreWorld - oVector4(3, 4, 5, 0);
  const oVector4 centreLocal(Dot3f(rel, frame.rows[0]), Dot3f(rel, frame.rows[1]), Dot3f(rel, frame.rows[2]));
  // The box's centre is 30 units straight ahead of the camera and it reaches 1 to each side, well
  // inside the planes.
  EXPECT_EQ(camera.frustum.TestBoxInFrame(centreLocal, oVector4(1, 1, 1), frame), 1);
}

TEST(RenderCameraTest, DepthSliceDiameter) {
  RenderCamera camera;
  // A square view makes the half-width equal to the half-height, so one number describes both.
  camera.aspectRatio = 1.0f;
  // Half-extent at depth d is d (90 degrees): rectangle diagonal 2·d·√2.
  EXPECT_NEAR(camera.DepthSliceDiameter(10.0f, 20.0f), 40.0f * std::sqrt(2.0f), 1e-3f);
  // A thick slice: from (-10, -10, 10) to (30, 30, 30) is longer than the far diagonal.
  const float across = std::sqrt(40.0f * 40.0f * 2.0f + 20.0f * 20.0f);
  // The slice's diameter is the longer of two distances: here across comes to 60 and the far
  // rectangle's diagonal to about 84.85, so max picks the diagonal.
  EXPECT_NEAR(camera.DepthSliceDiameter(10.0f, 30.0f), std::max(across, 60.0f * std::sqrt(2.0f)), 1e-3f);
}

}  // namespace
