/*
 * Checks the two parts a placed quad is built from: a scale that follows the texture's aspect, and
 * rows made from a camera's axes and a point at a given distance along its z axis.
 */
#include "engine/graphics/quad_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(QuadPlacementTest, ScaleFollowsTheTextureAspect) {
  struct Row {
    uint32_t w, h;
    float size;
    float x, y;
  };
  // The x scale is size * w / h, so 2.5 * 1920 / 1080 = 4.4444447; a height of 0 gives 0.
  const Row rows[] = {
      {1920, 1080, kViewPlacementSize, 4.4444447f, 2.5f},
      {1920, 1080, kCameraPlacementSize, 512.0f, 288.0f},
      {1080, 1080, 2.0f, 2.0f, 2.0f},
      {16, 0, 2.0f, 0.0f, 2.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.w << "x" << row.h << " size " << row.size);
    float scale[2];
    QuadPlacementScale(row.w, row.h, row.size, scale);
    EXPECT_FLOAT_EQ(scale[0], row.x);
    EXPECT_FLOAT_EQ(scale[1], row.y);
  }
}

TEST(QuadPlacementTest, RowsAreTheMirroredAxesAndThePointInFrontOfTheCamera) {
  oMatrix44 camera = oMatrix44::Identity();
  camera.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
  oMatrix44 rows;
  QuadPlacementRows(camera, kViewPlacementDistance, &rows);
  // The x and z axes are negated, y is kept, and the point lies at 30 + 3.5 = 33.5.
  const float expected[4][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {10, 20, 33.5f, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(rows.Row(r).Lane(c), expected[r][c]) << r << "," << c;
  }
  // A camera turned half round about y: the directions follow it.
  oMatrix44 turned = oMatrix44::Identity();
  turned.rows[0] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  turned.rows[2] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  // The camera's z axis is now -1, so the point lies at 0 - 400 and the negated axis reads 1.
  QuadPlacementRows(turned, kCameraPlacementDistance, &rows);
  EXPECT_EQ(rows.Row(0).Lane(0), 1.0f);
  EXPECT_EQ(rows.Row(2).Lane(2), 1.0f);
  EXPECT_EQ(rows.Row(3).Lane(2), -400.0f);
}

}  // namespace
