#include "engine/renderer/stereo_eye_cameras.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/renderer/render_camera.h"

namespace stereo_eye_cameras_test {
namespace {

void ExpectNearVector(oVector4 a, oVector4 b, float tolerance) {
  EXPECT_NEAR(a.x(), b.x(), tolerance);
  EXPECT_NEAR(a.y(), b.y(), tolerance);
  EXPECT_NEAR(a.z(), b.z(), tolerance);
  EXPECT_NEAR(a.w(), b.w(), tolerance);
}

// Normalised device x and y of a world point.
oVector4 Project(RenderCamera& camera, oVector4 point) {
  const oVector4 clip = camera.GetViewProjection().TransformVector4(point);
  return oVector4(clip.x() / clip.w(), clip.y() / clip.w(), clip.z() / clip.w(), 1.0f);
}

void PlaceCamera(RenderCamera* camera) {
  camera->nearDistance = 0.5f;
  camera->farDistance = 2000.0f;
  camera->aspectRatio = 1.6f;
  camera->fieldOfView = 1.0f;
  camera->transform.translation = oVector4(10.0f, 5.0f, -3.0f, 1.0f);
  camera->LookAt(oVector4(40.0f, -5.0f, 30.0f, 1.0f));
}

TEST(StereoEyeCamerasTest, NoSeparationKeepsTheCamera) {
  RenderCamera camera, left, right;
  PlaceCamera(&camera);
  MakeStereoEyeCameras(0.0f, 25.0f, camera, &left, &right);
  camera.UpdateViewProjection();
  for (RenderCamera* eye : {&left, &right}) {
    EXPECT_EQ(eye->projectionKind, RenderCamera::kCustomRebuiltDepth);
    EXPECT_EQ(eye->dirty, static_cast<uint32_t>(RenderCamera::kDirtyAll));
    for (int i = 0; i < 4; ++i) ExpectNearVector(eye->transform.Row(i), camera.transform.Row(i), 1e-6f);
    eye->UpdateViewProjection();
    for (int i = 0; i < 4; ++i) ExpectNearVector(eye->projection.Row(i), camera.projection.Row(i), 1e-5f);
    for (int i = 0; i < 4; ++i) ExpectNearVector(eye->viewProjection.Row(i), camera.viewProjection.Row(i), 1e-4f);
  }
}

TEST(StereoEyeCamerasTest, EyesConvergeAtTheGivenDistance) {
  RenderCamera camera, left, right;
  PlaceCamera(&camera);
  const float separation = 0.8f, convergence = 25.0f;
  MakeStereoEyeCameras(separation, convergence, camera, &left, &right);
  const oVector4 x = camera.transform.rows[0];
  const oVector4 z = camera.transform.rows[2];
  const oVector4 position = camera.transform.translation;
  ExpectNearVector(left.transform.translation, position - x * 0.4f, 1e-5f);
  ExpectNearVector(right.transform.translation, position + x * 0.4f, 1e-5f);
  EXPECT_NEAR(left.transform.translation.w(), 1.0f, 0.0f);

  // A point on the viewing axis at the convergence distance is at the centre
  // of both eyes' images; nearer points sit right of centre for the left eye
  // and left of it for the right eye, farther points the other way round.
  const oVector4 meet = position + z * convergence;
  const oVector4 atLeft = Project(left, meet), atRight = Project(right, meet);
  EXPECT_NEAR(atLeft.x(), 0.0f, 1e-4f);
  EXPECT_NEAR(atRight.x(), 0.0f, 1e-4f);
  EXPECT_NEAR(atLeft.y(), 0.0f, 1e-4f);
  EXPECT_GT(Project(left, position + z * 5.0f).x(), 0.01f);
  EXPECT_LT(Project(right, position + z * 5.0f).x(), -0.01f);
  EXPECT_LT(Project(left, position + z * 500.0f).x(), -0.01f);
  EXPECT_GT(Project(right, position + z * 500.0f).x(), 0.01f);

  // The windows are shifted by d = s n / C at the near plane, the width kept.
  const float t = 0.5f * std::tan(0.5f), w = 1.6f * t, d = 0.4f * 0.5f / convergence;
  EXPECT_NEAR(left.customProjection.rows[2].x(), -d / w, 1e-6f);
  EXPECT_NEAR(right.customProjection.rows[2].x(), d / w, 1e-6f);
  EXPECT_NEAR(left.customProjection.rows[0].x(), 0.5f / w, 1e-4f);
  // Reversed depth still holds: 1 at the near plane, 0 at the far plane.
  EXPECT_NEAR(Project(left, position + z * 0.5f).z(), 1.0f, 1e-4f);
  EXPECT_NEAR(Project(left, position + z * 2000.0f).z(), 0.0f, 1e-4f);
}

TEST(StereoEyeCamerasTest, FrustumPlaneCountFollowsTheFarPlane) {
  struct Case {
    uint8_t infiniteFar;
    uint16_t planes;
  } cases[] = {{0, 6}, {1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.infiniteFar));
    RenderCamera camera, left, right;
    PlaceCamera(&camera);
    camera.infiniteFar = c.infiniteFar;
    camera.UpdateViewProjection();
    camera.UpdateFrustum();
    MakeStereoEyeCameras(0.5f, 10.0f, camera, &left, &right);
    EXPECT_EQ(left.frustum.planeCount, c.planes);
    EXPECT_EQ(right.frustum.planeCount, c.planes);
    EXPECT_EQ(left.dirty, static_cast<uint32_t>(RenderCamera::kDirtyAll));
    left.UpdateProjection();
    // With an infinite far plane the depth approaches 0 but never reaches it.
    EXPECT_EQ(left.projection.rows[2].z() == 0.0f, c.infiniteFar != 0);
  }
}

}  // namespace
}  // namespace stereo_eye_cameras_test
