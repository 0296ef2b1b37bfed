/*
 * Checks the rules that turn screen, headset and adapter values into view angles, sizes, flags and
 * quality levels. The rules are free functions that get what they need as arguments, so the tests
 * share no fixture and can run in any order. Where a test walks a table, a row holds the inputs
 * and the expected result, and a trace names the row that fails. The rows sit mostly on the edges
 * of a rule: just below and at a limit, at a rounding tie, or with a zero that must not be divided
 * by.
 */
#include "engine/graphics/graphics_manager_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tangent of half the horizontal angle is the tangent of half the vertical angle times the
// aspect ratio. The test uses this to compare fields without repeating the adjustment itself.
float HorizontalField(float vertical, float aspect) { return 2.0f * std::atan(std::tan(vertical * 0.5f) * aspect); }

TEST(GraphicsManagerRulesTest, FieldOfViewKeepsTheHorizontalFieldOfSixteenByNine) {
  const float angle = 1.0f;
  struct Row {
    const char* what;
    float aspect;
    bool hmd, keep;
    bool widened;
  };
  const Row rows[] = {
      {"4:3", 1.3333334f, false, false, true},
      {"5:4", 1.25f, false, false, true},
      {"16:9", 1.7777778f, false, false, false},
      {"21:9", 2.3333333f, false, false, false},
      {"4:3 in HMD stereo", 1.3333334f, true, false, false},
      {"4:3 with the keep-field flag", 1.3333334f, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const float adjusted = AdjustFieldOfView(angle, row.aspect, row.hmd, row.keep);
    // On a narrow screen the vertical angle grows until the horizontal field equals that of the
    // reference ratio. For 4:3 and an angle of 1.0, tan(0.5) * 1.7778 / 1.3333 is about 0.728,
    // which gives about 1.26. Wider screens, headset stereo and the keep flag leave the angle
    // alone.
    if (row.widened) {
      EXPECT_GT(adjusted, angle);
      EXPECT_NEAR(HorizontalField(adjusted, row.aspect), HorizontalField(angle, kReferenceAspectRatio), 1e-5f);
    } else {
      EXPECT_NEAR(adjusted, angle, 1e-6f);
    }
  }
}

TEST(GraphicsManagerRulesTest, AspectRatioFollowsTheDisplayAboveTheConfiguredMinimum) {
  struct Row {
    uint32_t w, h;
    bool hmd, fixed;
    float minimum;
    int32_t stereo;
    float expected;
  };
  // 1024 / 768 is 1.333 and is raised to the minimum of 1.5. Stereo mode 2 doubles 1.7778 to
  // 3.5556, while mode 1 does not. The headset flag skips both the minimum and the stereo factor,
  // and the fixed flag returns the last argument, 1.25, whatever the size.
  const Row rows[] = {
      {1024, 768, false, false, 1.5f, 0, 1.5f},        {1920, 1080, false, false, 1.5f, 0, 1.7777778f},
      {1920, 1080, false, false, 1.5f, 2, 3.5555556f}, {1024, 768, true, false, 1.5f, 3, 1.3333334f},
      {1024, 768, false, true, 1.5f, 0, 1.25f},        {640, 360, false, false, 0.0f, 1, 1.7777778f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.w << "x" << row.h << " stereo " << row.stereo);
    EXPECT_FLOAT_EQ(ComputeAspectRatio(row.w, row.h, row.hmd, row.fixed, row.minimum, row.stereo, 1.25f), row.expected);
  }
}

TEST(GraphicsManagerRulesTest, TheMainViewIsShorterOnScreensNarrowerThanTheMinimumAspect) {
  struct Row {
    const char* what;
    uint32_t width, height;
    float minimum, aspect;
    bool keep;
    int32_t stereo;
    uint32_t expected;
  };
  // The limit is width / minimum and can only lower the height. 1024 / 1.25 is 819 and 1920 / 1.5
  // is 1280, both above the real heights, so those rows keep 768 and 1080. An aspect ratio of zero
  // or infinity switches the limit off.
  const Row rows[] = {
      {"4:3 under a minimum of 1.5: 1024 / 1.5 truncated", 1024, 768, 1.5f, 1.5f, false, 0, 682},
      {"4:3 over a minimum of 1.25", 1024, 768, 1.25f, 1.3333334f, false, 0, 768},
      {"16:9 under a minimum of 1.5", 1920, 1080, 1.5f, 1.7777778f, false, 0, 1080},
      {"the keep-field flag", 1024, 768, 1.5f, 1.5f, true, 0, 768},
      {"a stereo mode", 1024, 768, 1.5f, 1.5f, false, 2, 768},
      {"no aspect ratio yet", 1024, 768, 1.5f, 0.0f, false, 0, 768},
      {"a non-finite aspect ratio", 1024, 768, 1.5f, INFINITY, false, 0, 768},
      {"a height of 0", 1024, 0, 1.5f, 1.5f, false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(LimitHeightToMinimumAspect(row.width, row.height, row.minimum, row.aspect, row.keep, row.stereo),
              row.expected);
  }
}

TEST(GraphicsManagerRulesTest, HmdEyeSizesScaleToHalfTheBackBufferRoundingHalfToEven) {
  struct Row {
    int32_t eyeWidth, eyeHeight, displayWidth;
    uint32_t backWidth;
    uint32_t width, height;
  };
  // Both axes scale by back buffer width / display width, so the eye keeps its shape. 3x2 at 5 / 4
  // gives 3.75 and 2.5, rounded to 4 and 2. A missing eye width also zeroes the height, so a
  // caller sees 0x0 and not a half-valid size.
  const Row rows[] = {
      {1182, 1461, 1920, 1920, 1182, 1461},  // the display's own size
      {1182, 1461, 1920, 960, 591, 730},     // half the back buffer: 730.5 rounds to even
      {1, 1, 2, 5, 2, 2},                    // 2.5 rounds down to even
      {1, 1, 2, 7, 4, 4},                    // 3.5 rounds up to even
      {3, 2, 4, 5, 4, 3},
      {0, 1461, 1920, 1920, 0, 0},  // no eye size
      {1182, 1461, 1, 1920, 0, 0},  // no display width
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.eyeWidth * 10000 + row.backWidth);
    const EyeRenderSize size = HmdEyeRenderSize(row.eyeWidth, row.eyeHeight, row.displayWidth, row.backWidth);
    EXPECT_EQ(size.width, row.width);
    EXPECT_EQ(size.height, row.height);
  }
}

TEST(GraphicsManagerRulesTest, TheResolutionScaleIsNeverBelowOne) {
  struct Row {
    uint32_t width, height, backWidth, backHeight;
    float scale;
  };
  // The area is measured against half the back buffer, one eye's share. 1200x800 gives (1200 /
  // 500) * (800 / 500) = 3.84, and 400x300 gives 0.48, which is raised to 1. Back buffer widths of
  // 1 and 0 also give 1.
  const Row rows[] = {
      {500, 500, 1000, 500, 1.0f}, {400, 300, 1000, 500, 1.0f}, {1200, 800, 1000, 500, 3.84f},
      {10, 10, 1, 500, 1.0f},      {10, 10, 0, 0, 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    EXPECT_FLOAT_EQ(ResolutionScaleOf(row.width, row.height, row.backWidth, row.backHeight), row.scale);
  }
}

TEST(GraphicsManagerRulesTest, EarlyAndLatePasses) {
  for (uint32_t i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    // The two sets do not overlap and leave a gap: 5 to 15 and 21 are neither early nor late.
    EXPECT_EQ(IsEarlyPassIndex(i), i <= 4);
    EXPECT_EQ(IsLatePassIndex(i), i >= 16 && i != 21);
  }
  EXPECT_TRUE(IsLatePassIndex(22));   // "OpaqueForwardAlpha"
  EXPECT_FALSE(IsLatePassIndex(21));  // "OpaqueForward"
}

TEST(GraphicsManagerRulesTest, EnvmapCaptureRequestSizeFlagsAndKinds) {
  // 256 is the smallest capture size. Larger requests pass unchanged and are not rounded to a
  // power of two, as 257 shows.
  const uint32_t sizes[][2] = {{0, 256}, {100, 256}, {256, 256}, {257, 257}, {512, 512}};
  for (const auto& s : sizes) EXPECT_EQ(EnvmapCaptureSize(s[0]), s[1]) << s[0];
  const bool switches[7] = {true, false, true, false, false, false, true};
  // Switch i sets bit i. Switches 0, 2 and 6 are on: 1 + 4 + 64 = 69, which is 0x45.
  EXPECT_EQ(EnvmapCaptureFlags(switches), 0x45);
  struct Row {
    uint32_t kind;
    bool a, b;
  };
  const Row kinds[] = {{0, false, false}, {1, true, false}, {2, false, false},
                       {3, true, true},   {4, false, true}, {5, true, false}};
  for (const Row& row : kinds) {
    SCOPED_TRACE(row.kind);
    EXPECT_EQ(EnvmapKindFlags(row.kind).a, row.a);
    EXPECT_EQ(EnvmapKindFlags(row.kind).b, row.b);
  }
}

TEST(GraphicsManagerRulesTest, SmallAdaptersGetTextureQualityZero) {
  struct Row {
    int32_t quality;
    bool known;
    uint64_t bytes;
    int32_t expected;
  };
  // The boundary is 1 GiB: one byte less forces quality 0, exactly 1 GiB does not. Above it the
  // result is still capped at 1, so 2 becomes 1. The size counts only when it is known: zero bytes
  // give 1 when unknown and 0 when known.
  const Row rows[] = {
      {1, true, 1073741823ull, 0},
      {1, true, 1073741824ull, 1},
      {2, true, 4294967296ull, 1},
      {0, true, 4294967296ull, 0},
      {2, false, 0, 1},
      {2, true, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.quality << " " << row.known << " " << row.bytes);
    EXPECT_EQ(LimitTextureQuality(row.quality, row.known, row.bytes), row.expected);
  }
}

TEST(GraphicsManagerRulesTest, HighestRefreshModeKeepsTheFirstOfEqualRates) {
  // Rates are compared as fractions. 144000 / 1001 is about 143.86, so it loses to 144 / 1, and
  // 288 / 2 equals 144 but comes later. The last entry has a zero denominator.
  const DisplayModeEntry modes[] = {
      {1920, 1080, 60, 1}, {1920, 1080, 144000, 1001}, {1920, 1080, 144, 1}, {1280, 720, 288, 2}, {640, 480, 1, 0}};
  EXPECT_EQ(HighestRefreshMode(modes, 5), 2);
  EXPECT_EQ(HighestRefreshMode(modes, 2), 1);
  // A list holding just the entry with the zero denominator still yields it, and the index counts
  // from the pointer passed in. An empty list gives -1, so callers must check before indexing.
  EXPECT_EQ(HighestRefreshMode(modes + 4, 1), 0);
  EXPECT_EQ(HighestRefreshMode(modes, 0), -1);
}

TEST(GraphicsManagerRulesTest, MinimalTwistFrameFollowsTheCamera) {
  auto cameraLooking = [](float x, float y, float z) {
    oMatrix44 m = oMatrix44::Identity();
    m.rows[2] = oVector4(-x, -y, -z, 0.0f);  // the target is the negated third row
    return m;
  };
  struct Row {
    const char* what;
    float target[3];
    float forward[3];
    float up[3];
  };
  // In the opposite case the cross product of the two directions is zero and names no axis, so the
  // turn goes about up, which stays as it was. In the last row the turn that takes z to y also
  // takes y to -z.
  const Row rows[] = {
      {"along the stored forward", {0, 0, 1}, {0, 0, 1}, {0, 1, 0}},
      {"exactly opposite: half a turn about up", {0, 0, -1}, {0, 0, -1}, {0, 1, 0}},
      {"a quarter turn about up", {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"a quarter turn upwards tilts up backwards", {0, 1, 0}, {0, 1, 0}, {0, 0, -1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The call updates both vectors in place, so each row starts again from the same frame.
    oVector4 forward(0.0f, 0.0f, 1.0f, 0.0f);
    oVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    TrackMinimalTwistFrame(&forward, &up, cameraLooking(row.target[0], row.target[1], row.target[2]));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(forward.Lane(i), row.forward[i], 1e-6f) << i;
      EXPECT_NEAR(up.Lane(i), row.up[i], 1e-6f) << i;
    }
  }
}

}  // namespace
