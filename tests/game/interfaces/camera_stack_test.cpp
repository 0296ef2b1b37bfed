// A stack's camera record onto a view's render camera: the depth mode of
// the first flag (a rebuilt-depth projection kept), the orthonormal frame
// from a skewed camera transform, and the deep copy of object weights.
#include "game/interfaces/camera_stack.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/renderer/render_camera.h"

namespace {

TEST(CameraRecordOntoRenderCamera, TheFirstFlagChoosesTheDepthModeAndTheFrameIsMadeOrthonormal) {
  // The flag alone decides the depth comparison, while the projection kind also depends on what
  // the view had: 1 turns a perspective into an infinite one and 0 turns it back, but a custom
  // rebuilt-depth projection stays under either flag.
  struct Case {
    uint8_t firstFlag;
    uint32_t kindBefore;
    uint32_t kindAfter;
    uint32_t compare;
  } cases[] = {
      {1, RenderCamera::kPerspective, RenderCamera::kInfinitePerspective, kCameraDepthCompareSet},
      {0, RenderCamera::kInfinitePerspective, RenderCamera::kPerspective, kCameraDepthCompareClear},
      {1, RenderCamera::kCustomRebuiltDepth, RenderCamera::kCustomRebuiltDepth, kCameraDepthCompareSet},
      {0, RenderCamera::kCustomRebuiltDepth, RenderCamera::kCustomRebuiltDepth, kCameraDepthCompareClear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.firstFlag) << " over kind " << c.kindBefore);
    CameraSettings camera;
    camera.firstFlag = c.firstFlag;
    camera.nearDistance = 0.25f;
    camera.farDistance = 9000.0f;
    // Forward twice as long as it should be, up leaning towards it.
    camera.transform.rows[1] = oVector4(0.0f, 1.0f, 0.5f, 0.0f);
    camera.transform.rows[2] = oVector4(0.0f, 0.0f, 2.0f, 0.0f);
    camera.transform.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
    RenderCamera view;
    view.projectionKind = c.kindBefore;
    // Cleared first, so that the full set of dirty bits checked below can come from nowhere but
    // the mapping.
    view.dirty = 0;
    EXPECT_EQ(MapCameraOntoRenderCamera(camera, 0.8f, 1.5f, &view), c.compare);
    EXPECT_EQ(view.projectionKind, c.kindAfter);
    EXPECT_FLOAT_EQ(view.fieldOfView, 0.8f);
    EXPECT_FLOAT_EQ(view.aspectRatio, 1.5f);
    EXPECT_FLOAT_EQ(view.nearDistance, 0.25f);
    EXPECT_FLOAT_EQ(view.farDistance, 9000.0f);
    EXPECT_EQ(view.dirty, static_cast<uint32_t>(RenderCamera::kDirtyAll));
    // Forward (0, 0, 2) is scaled to length 1. Up (0, 1, 0.5) loses its part along forward, 0.5,
    // and becomes (0, 1, 0). The first row is then the unit x axis, at right angles to both.
    EXPECT_FLOAT_EQ(view.transform.rows[2].z(), 1.0f);
    EXPECT_FLOAT_EQ(view.transform.rows[0].x(), 1.0f);
    EXPECT_NEAR(view.transform.rows[1].y(), 1.0f, 1e-6f);
    EXPECT_NEAR(view.transform.rows[1].z(), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(view.transform.translation.z(), 3.0f);
  }
}

TEST(CameraRecordCopy, AssignCopiesTheObjectWeightsDeeply) {
  CameraSettings a;
  // An empty handle works as a key, so no object has to exist for this test.
  const GameObjectHandle none;
  ASSERT_NE(a.objectWeights.Insert(none, 0.75f).node, nullptr);
  a.mapView = 1;
  a.thirdTransform.translation = oVector4(4.0f, 0.0f, 0.0f, 1.0f);
  CameraSettings b = a;
  // The original is changed after the copy: with shared storage b would read 0 below instead of
  // 0.75.
  a.objectWeights.Find(none)->value = 0.0f;
  ASSERT_NE(b.objectWeights.Find(none), nullptr);
  EXPECT_FLOAT_EQ(b.objectWeights.Find(none)->value, 0.75f);
  EXPECT_EQ(b.mapView, 1);
  EXPECT_FLOAT_EQ(b.thirdTransform.translation.x(), 4.0f);
}

}  // namespace
