#include "engine/animation/anim_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/animation/anim_pose.h"

namespace {

const float kS45 = std::sqrt(0.5f);

omAnimQuat AboutZ(float angle) { return {0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)}; }

void ExpectQuat(const omAnimQuat& q, const omAnimQuat& expected, float tolerance, const char* what) {
  EXPECT_NEAR(q.x, expected.x, tolerance) << what;
  EXPECT_NEAR(q.y, expected.y, tolerance) << what;
  EXPECT_NEAR(q.z, expected.z, tolerance) << what;
  EXPECT_NEAR(q.w, expected.w, tolerance) << what;
}

TEST(AnimRotationLerp, EndsOnItsKeysTheShortWay) {
  const omAnimQuat id{0, 0, 0, 1};
  const omAnimQuat quarter = AboutZ(1.5707964f);
  const omAnimQuat negQuarter{-quarter.x, -quarter.y, -quarter.z, -quarter.w};
  struct Case {
    const char* name;
    omAnimQuat a, b;
    float t;
    omAnimQuat expected;
  } cases[] = {
      {"t 0 is a", id, quarter, 0.0f, id},
      {"t 1 is b", id, quarter, 1.0f, quarter},
      {"d < 0 goes through -b", id, negQuarter, 1.0f, quarter},
      {"d < 0 half way", id, negQuarter, 0.5f, AboutZ(0.7853982f)},
      // a . b = 0: the -b branch, so the blend ends on -b.
      {"d = 0 takes -b", id, {1, 0, 0, 0}, 1.0f, {-1, 0, 0, 0}},
      {"unnormalised keys", {0, 0, 0, 2}, {0, 0, 0, 3}, 0.5f, id},
      {"zero keys become the identity", {0, 0, 0, 0}, {0, 0, 0, 0}, 0.5f, id},
  };
  for (const Case& c : cases) ExpectQuat(omAnimRotationLerp(c.a, c.b, c.t), c.expected, 1e-6f, c.name);
}

TEST(AnimRotationLerp, BendsTowardsEvenAngularSpeed) {
  // A quarter turn at t = 0.25: the corrected weight lands nearer the even
  // angle (pi / 8) than a plain normalised lerp does.
  const omAnimQuat a{0, 0, 0, 1};
  const omAnimQuat b = AboutZ(1.5707964f);
  const omAnimQuat q = omAnimRotationLerp(a, b, 0.25f);
  const float corrected = 2.0f * std::atan2(q.z, q.w);
  const float plain = 2.0f * std::atan2(0.25f * b.z, 0.75f + 0.25f * b.w);
  const float even = 0.39269908f;
  EXPECT_LT(std::fabs(corrected - even), 0.5f * std::fabs(plain - even));
}

TEST(AnimPositionToFrames, FramesAndFractionOfAPhase) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float phase, frames;
    uint32_t flags;
    omAnimPosition expected;
  } cases[] = {
      {1.0f, 10, 0, {9, 9, 0.0f}},
      {0.5f, 3, 0, {1, 1, 0.0f}},
      {0.35f, 11, 0, {3, 4, 0.5f}},
      {0.9995f, 2, 0, {1, 1, 0.9995f}},  // snaps to the next frame
      {0.0f, 1, 0, {0, 0, 0.0f}},        // one frame: frame 0 for every phase
      {0.7f, 1, 0, {0, 0, 0.0f}},
      // Reversed: counted from the end, the later frame first.
      {0.0f, 10, kAnimPositionReversed, {9, 9, 0.0f}},
      {0.35f, 11, kAnimPositionReversed, {7, 6, 0.5f}},
      {1.0f, 10, kAnimPositionReversed, {0, 0, 0.0f}},
      // Phases from data outside [0, 1] or NaN stay inside the keys.
      {1.3f, 10, 0, {9, 9, 0.0f}},
      {-0.2f, 10, 0, {0, 0, 0.0f}},
      {nan, 10, 0, {0, 0, 0.0f}},
      {inf, 10, 0, {9, 9, 0.0f}},
      {-inf, 10, kAnimPositionReversed, {9, 9, 0.0f}},
  };
  for (const Case& c : cases) {
    const omAnimPosition p = omAnimPositionToFrames(c.phase, c.frames, c.flags);
    EXPECT_EQ(p.frameA, c.expected.frameA) << c.phase << " of " << c.frames;
    EXPECT_EQ(p.frameB, c.expected.frameB) << c.phase << " of " << c.frames;
    EXPECT_NEAR(p.fraction, c.expected.fraction, 1e-4f) << c.phase << " of " << c.frames;
  }
}

TEST(AnimCurves, AngleLerpWrapsThroughPi) {
  struct Case {
    float a, b, t, expected;
  } cases[] = {
      {3.0f, -3.0f, 0.5f, 3.0f + 0.5f * 0.2831853f},
      {3.0f, -3.0f, 1.0f, 3.2831853f},  // not wrapped back
      {-3.0f, 3.0f, 0.5f, -3.0f - 0.5f * 0.2831853f},
      {1.0f, -1.0f, 0.5f, 0.0f},  // less than pi apart: through 0
      {0.5f, 2.5f, 0.25f, 1.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(omAnimAngleLerp(c.a, c.b, c.t), c.expected, 1e-5f) << c.a << " " << c.b;
}

TEST(AnimCurves, EventCodes) {
  struct Case {
    float a, b;
    bool backward;
    uint8_t code;
  } cases[] = {
      {0.2f, 1.7f, false, 3}, {0.2f, 1.7f, true, 4},      {-0.5f, -1.5f, false, 4}, {-0.5f, -1.5f, true, 3},
      {0.5f, 0.0f, false, 1}, {0.0f, 0.5f, false, 0},     {0.0f, -0.5f, false, 2},  {0.3f, 0.6f, false, 4},
      {2.4f, 1.2f, true, 3},  {2.4f, 0.00001f, false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(omAnimEventCode(c.a, c.b, c.backward), c.code) << c.a << " -> " << c.b << (c.backward ? " back" : "");
  }
  EXPECT_EQ(omAnimIntegerPart(-1.5f), -1.0f);
  EXPECT_EQ(omAnimIntegerPart(3.0e7f), 3.0e7f);
}

// Three bones: a root turned 90 degrees about z at the origin, a child at
// (0, 1, 0) and a grandchild at (2, 0, 0) turned 90 degrees about z again.
struct Chain {
  float locals[3][8] = {
      {0, 0, 0, 0, 0, 0, kS45, kS45},
      {0, 1, 0, 0, 0, 0, 0, 1},
      {2, 0, 0, 0, 0, 0, kS45, kS45},
  };
  uint8_t parents[3] = {kAnimNoBone, 0, 1};
  omAnimPose Pose() const { return {&locals[0][0], parents, 3}; }
};

void ExpectRows(const omAnimMatrix& m, const float (&rows)[4][3], const char* what) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], rows[i][j], 1e-5f) << what << " [" << i << "][" << j << "]";
  }
}

TEST(AnimPose, ChainsLocalTransformsToModelSpace) {
  const float root[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
  const float child[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
  // Two quarter turns: x maps to -x; (2, 0, 0) in the child's frame is
  // (0, 2, 0) in model space, added to (-1, 0, 0).
  const float grandchild[4][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {-1, 2, 0}};
  Chain chain;
  const omAnimPose pose = chain.Pose();
  ExpectRows(pose.GetBoneModelTransform(0), root, "root");
  ExpectRows(pose.GetBoneModelTransform(1), child, "child");
  ExpectRows(pose.GetBoneModelTransform(2), grandchild, "grandchild");

  omAnimMatrix bind[3];
  BindPoseModelMatrices(pose, bind);
  ExpectRows(bind[1], child, "bind child");
  ExpectRows(bind[2], grandchild, "bind grandchild");
  EXPECT_EQ(bind[2].m[3][3], 1.0f);
  EXPECT_EQ(bind[2].m[0][3], 0.0f);

  // A root with the identity rotation at (1, 2, 3).
  const float moved[8] = {1, 2, 3, 0, 0, 0, 0, 1};
  const uint8_t rootParent = kAnimNoBone;
  const float rows[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}};
  ExpectRows(omAnimPose{moved, &rootParent, 1}.GetBoneModelTransform(0), rows, "moved root");
}

TEST(AnimPose, PoseCacheConvertsInOrderOnce) {
  Chain chain;
  // Six bones: the chain's positions without turns, then three children of
  // bone 2 at (0, 0, i).
  omAnimMatrix local[6];
  omAnimMatrix model[6];
  uint8_t parents[6] = {kAnimNoBone, 0, 1, 2, 2, 2};
  for (int i = 0; i < 3; ++i) {
    omAnimRotationRows({0, 0, 0, 1}, local[i]);
    const float* t = chain.locals[i];
    local[i].m[3][0] = t[0];
    local[i].m[3][1] = t[1];
    local[i].m[3][2] = t[2];
    local[i].m[3][3] = 1.0f;
  }
  for (int i = 3; i < 6; ++i) {
    local[i] = omAnimMatrix::Identity();
    local[i].m[3][2] = static_cast<float>(i);
  }
  omAnimPoseCache cache{local, model, parents, 6, 0, {}, {}};
  const omAnimMatrix five = PoseCacheModelMatrix(cache, 5);
  EXPECT_EQ(cache.convertedCount, 6u);
  EXPECT_FLOAT_EQ(five.m[3][0], 2.0f);
  EXPECT_FLOAT_EQ(five.m[3][1], 1.0f);
  EXPECT_FLOAT_EQ(five.m[3][2], 5.0f);
  // Bone 3 is converted already: a change to its local matrix is not seen
  // until the owner resets the count.
  local[3].m[3][2] = 30.0f;
  EXPECT_FLOAT_EQ(PoseCacheModelMatrix(cache, 3).m[3][2], 3.0f);
  EXPECT_EQ(cache.convertedCount, 6u);
  cache.convertedCount = 0;
  EXPECT_FLOAT_EQ(PoseCacheAllModelMatrices(cache)[3].m[3][2], 30.0f);

  const omAnimMatrix none = PoseCacheModelMatrix(cache, kAnimNoBone);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(none.m[i][j], i == j ? 1.0f : 0.0f);
  }
}

TEST(AnimPose, LocalTablesWithAndWithoutScales) {
  // The chain as a local table: without scales it gives the chain's model
  // transforms; unit scales change nothing.
  Chain chain;
  const omAnimPose pose = chain.Pose();
  omAnimLocalBone locals[3];
  omAnimBoneScale unit[3];
  for (int i = 0; i < 3; ++i) {
    const float* l = chain.locals[i];
    locals[i] = {{l[4], l[5], l[6], l[7]}, {l[0], l[1], l[2], 0}};
    unit[i] = {{1, 1, 1, 0}, {0, 0, 0, 1}};
  }
  for (uint32_t b = 0; b < 3; ++b) {
    const omAnimMatrix expected = pose.GetBoneModelTransform(b);
    float rows[4][3];
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 3; ++j) rows[i][j] = expected.m[i][j];
    }
    ExpectRows(BoneModelTransformFromLocals(locals, chain.parents, 3, nullptr, b), rows, "no scales");
    ExpectRows(BoneModelTransformFromLocals(locals, chain.parents, 3, unit, b), rows, "unit scales");
  }
  // A root without a turn scaled by 2 along the x axis of its scale
  // rotation, which is turned 90 degrees about z: the scale lies along model
  // y, so the child at (0, 1, 0) lands at (0, 2, 0).
  omAnimLocalBone flat[2] = {{{0, 0, 0, 1}, {0, 0, 0, 0}}, {{0, 0, 0, 1}, {0, 1, 0, 0}}};
  omAnimBoneScale scaled[2] = {{{2, 1, 1, 0}, {0, 0, kS45, kS45}}, {{1, 1, 1, 0}, {0, 0, 0, 1}}};
  const uint8_t parents[2] = {kAnimNoBone, 0};
  const omAnimMatrix child = BoneModelTransformFromLocals(flat, parents, 2, scaled, 1);
  // S = R^T diag(2, 1, 1) R with R turning x to y: scale 2 along y.
  EXPECT_NEAR(child.m[3][1], 2.0f, 1e-5f);
  EXPECT_NEAR(child.m[3][0], 0.0f, 1e-5f);
  EXPECT_NEAR(child.m[1][1], 2.0f, 1e-5f);
  EXPECT_NEAR(child.m[0][0], 1.0f, 1e-5f);
  const omAnimMatrix none = BoneModelTransformFromLocals(flat, parents, 2, nullptr, kAnimNoBone);
  EXPECT_EQ(none.m[3][1], 0.0f);
  EXPECT_EQ(none.m[1][1], 1.0f);
}

}  // namespace
