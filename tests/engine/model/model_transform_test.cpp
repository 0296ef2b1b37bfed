// 3 x 4 transforms in the row-vector order model files use: composition,
// rigid inverses and placement of a rotated body by a rotated instance.
#include <gtest/gtest.h>

#include "engine/model/model_transform.h"

namespace {

// A quarter turn about z (x goes to y) at a position.
ModelTransform QuarterTurnAt(float x, float y, float z) {
  return ModelTransform{{0, 1, 0, -1, 0, 0, 0, 0, 1, x, y, z}};
}

TEST(ModelTransform, CompositionAppliesTheInnerTransformFirst) {
  const ModelTransform local = ModelTransform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}};  // x + 1
  const ModelTransform world = local.Then(QuarterTurnAt(0, 0, 5));
  float p[3];
  const float origin[3] = {0, 0, 0};
  world.TransformPoint(origin, p);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(p[1], 1.0f);
  EXPECT_EQ(p[2], 5.0f);
  // The direction x turns to y.
  float v[3];
  const float x[3] = {1, 0, 0};
  world.RotateVector(x, v);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 1.0f);
}

TEST(ModelTransform, ARigidInverseUndoesItsTransform) {
  struct Case {
    const char* what;
    ModelTransform t;
  } cases[] = {{"identity", ModelTransform::Identity()},
               {"translation", ModelTransform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 3, -2, 7}}},
               {"quarter turn with translation", QuarterTurnAt(4, 5, 6)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.t.Then(c.t.RigidInverse()), ModelTransform::Identity());
    EXPECT_EQ(c.t.RigidInverse().Then(c.t), ModelTransform::Identity());
  }
}

TEST(ModelTransform, MovingByTheChangeBetweenTwoPlacementsKeepsTheOffset) {
  // A body placed at local (2, 0, 0) under a turned instance, then the
  // instance moves: moving the body by old^-1 * new lands where placing the
  // local pose under the new transform does.
  const ModelTransform local = ModelTransform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}};
  const ModelTransform before = QuarterTurnAt(1, 1, 0);
  const ModelTransform after = ModelTransform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0}};
  const ModelTransform moved = local.Then(before).Then(before.RigidInverse().Then(after));
  EXPECT_EQ(moved, local.Then(after));
  EXPECT_EQ(local.PositionScaled(2).m[9], 4.0f);
}

}  // namespace
