/*
 * Checks how a fragment's position becomes a 12-bit depth key, where 4095 is nearest and 0 is
 * farthest. Each case goes through one helper that fills a fragment with stale values, lets the
 * camera turn the position into a depth, and returns the key. Ascending keys therefore run from
 * far to near.
 */
#include "engine/renderer/fragment_sort_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/renderer/fragment.h"
#include "engine/renderer/render_camera.h"

namespace fragment_sort_key_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

uint32_t KeyOf(RenderCamera* camera, float z, float radius, int32_t offset) {
  Fragment fragment{};
  fragment.keyPointer = &fragment.sortKey;
  // This value is above 4095, so a key that was never written cannot match an expected one. The
  // two record entries start nonzero for the same reason: they must come back as zero.
  fragment.sortKey = 0xDEAD;
  fragment.keyRecord[0] = 7;
  fragment.keyRecord[1] = 9;
  FragmentSortKey::FromDepth(&fragment, oVector4(3.0f, -2.0f, z, 1.0f), radius, camera, offset);
  EXPECT_EQ(fragment.keyRecord[0], 0u);
  EXPECT_EQ(fragment.keyRecord[1], 0u);
  return fragment.sortKey;
}

// With this range the key is 4096 - (z - radius), truncated, plus the offset, and then limited to
// 0..4095. For z = 1001.5 that is 3094.5, so 3094; for z = 1001 with offset 10 it is 3095 + 10 =
// 3105. Depths or radii that are not finite give 4095.
TEST(FragmentSortKeyTest, DepthKeysFromNearToFar) {
  // Near 1 and far 4096: one key step per world unit.
  RenderCamera camera;
  camera.nearDistance = 1.0f;
  camera.farDistance = 4096.0f;
  struct Case {
    const char* what;
    float z, radius;
    int32_t offset;
    uint32_t key;
  } cases[] = {
      {"in front of the near plane", 0.5f, 0.0f, 0, 4095},
      {"sphere reaching in front of the near plane", 10.0f, 20.0f, 0, 4095},
      {"nearest point on the far plane", 4106.0f, 10.0f, 0, 0},
      {"beyond the far plane", 5000.0f, 0.0f, 0, 0},
      {"between", 1001.0f, 0.0f, 0, 3095},
      {"truncated toward zero", 1001.5f, 0.0f, 0, 3094},
      {"offset raises the key", 1001.0f, 0.0f, 10, 3105},
      {"offset at the far plane", 4096.0f, 0.0f, 10, 10},
      {"offset limited at 4095", 0.5f, 0.0f, 10, 4095},
      {"negative offset at the near plane", 1.0f, 0.0f, -10, 4085},
      {"negative offset limited at 0", 4090.0f, 0.0f, -10, 0},
      {"non-finite depth", kNaN, 0.0f, 0, 4095},
      {"infinite depth", kInf, 0.0f, 0, 4095},
      {"infinite radius", 100.0f, kInf, 0, 4095},
      {"non-finite radius", 100.0f, kNaN, 0, 4095},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeyOf(&camera, c.z, c.radius, c.offset), c.key);
  }
}

TEST(FragmentSortKeyTest, CameraWithoutDepthRangeGivesTheNearestKey) {
  struct Case {
    float nearZ, farZ;
  } cases[] = {{10.0f, 10.0f}, {10.0f, 5.0f}, {kNaN, 100.0f}, {1.0f, kNaN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nearZ << " " << c.farZ);
    RenderCamera camera;
    camera.nearDistance = c.nearZ;
    camera.farDistance = c.farZ;
    EXPECT_EQ(KeyOf(&camera, 50.0f, 0.0f, 0), 4095u);
    // The offset is not applied here: -100 still gives 4095, not 3995.
    EXPECT_EQ(KeyOf(&camera, 50.0f, 0.0f, -100), 4095u);
  }
}

TEST(FragmentSortKeyTest, DirtyViewIsRebuiltBeforeTheDepthIsTaken) {
  RenderCamera camera;
  camera.nearDistance = 1.0f;
  camera.farDistance = 4096.0f;
  camera.UpdateView();
  camera.UpdateProjection();
  EXPECT_EQ(KeyOf(&camera, 1001.0f, 0.0f, 0), 3095u);
  // Moved back 100 units along its viewing direction: everything is deeper.
  camera.transform.translation = oVector4(0.0f, 0.0f, -100.0f, 1.0f);
  camera.dirty |= RenderCamera::kDirtyView;
  // The depth is now 1001 + 100 = 1101, and 4096 - 1101 = 2995.
  EXPECT_EQ(KeyOf(&camera, 1001.0f, 0.0f, 0), 2995u);
  EXPECT_EQ(camera.dirty & RenderCamera::kDirtyView, 0u);
  // Turned to look along +x: the depth is the position's x (3).
  camera.transform.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  camera.LookAt(oVector4(10.0f, 0.0f, 0.0f, 1.0f));
  // No dirty flag is set by hand this time, so LookAt itself must see to it that the new view is
  // used. The key is 4096 - 3.
  EXPECT_EQ(KeyOf(&camera, 1001.0f, 0.0f, 0), 4093u);
}

}  // namespace
}  // namespace fragment_sort_key_test
