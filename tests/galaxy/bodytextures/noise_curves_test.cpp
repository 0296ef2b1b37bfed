// The CPU curves and evaluators: the clamped colour cubic (inline and
// indexed), the float curve and its sampled range, the terrace curve, the
// ridged simplex evaluator and the Voronoi-border evaluator.
#include "galaxy/bodytextures/noise_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

TEST(ColourCurve, OneKeyAndEnds) {
  noise::ColourCurve curve;
  const float pos[1] = {0.3f};
  const float col[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  curve.Set(pos, col, 1);
  for (float x : {-5.0f, 0.3f, 7.0f}) {
    float out[4];
    curve.Evaluate(x, out);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[c], col[c]);
  }
}

TEST(ColourCurve, KeysSegmentsAndClamp) {
  const float pos[3] = {0.0f, 0.5f, 1.0f};
  // Red 0, 1, 1 overshoots above 1 inside the second segment under this cubic;
  // green 1, 0, 0 undershoots below 0.
  const float col[12] = {0, 1, 0.5f, 1, 1, 0, 0.5f, 1, 1, 0, 0.5f, 1};
  noise::ColourCurve curve;
  curve.Set(pos, col, 3);
  float out[4];
  curve.Evaluate(0.5f, out);  // exactly at a key: the segment above it, t = 0
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 0.0f);
  curve.Evaluate(0.75f, out);
  EXPECT_EQ(out[0], 1.0f);  // clamped (the raw cubic is 1.125)
  EXPECT_EQ(out[1], 0.0f);  // clamped (the raw cubic is -0.125)
  EXPECT_EQ(out[2], 0.5f);
  curve.Evaluate(2.0f, out);  // beyond the last key: its colour
  EXPECT_EQ(out[0], 1.0f);
  // The float curve keeps the overshoot.
  noise::FloatCurve fc;
  const float pairs[6] = {0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f};
  fc.Set(pairs, 6);
  EXPECT_FLOAT_EQ(fc.Evaluate(0.75f), 1.125f);
  // Keys 0, 1, 0 do not overshoot under this cubic: the peak is the key.
  const float peak[6] = {0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f};
  fc.Set(peak, 6);
  for (float x = 0.0f; x <= 1.0f; x += 0.01f) EXPECT_LE(fc.Evaluate(x), 1.0f);
}

TEST(ColourCurve, IndexedFormReadsTheTableAtEveryEvaluation) {
  float table[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const float pos[2] = {0.0f, 1.0f};
  const uint32_t idx[2] = {0, 1};
  noise::ColourCurve indexed;
  indexed.SetIndexed(pos, idx, 2, table, 2);
  noise::ColourCurve inline_;
  inline_.Set(pos, table, 2);
  float a[4], b[4];
  indexed.Evaluate(0.4f, a);
  inline_.Evaluate(0.4f, b);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(a[c], b[c]);
  table[4] = 0.0f;
  indexed.Evaluate(1.0f, a);
  EXPECT_EQ(a[0], 0.0f);
  // An index beyond the table reads zeros.
  const uint32_t bad[2] = {0, 9};
  indexed.SetIndexed(pos, bad, 2, table, 2);
  indexed.Evaluate(1.0f, a);
  EXPECT_EQ(a[3], 0.0f);
}

TEST(FloatCurve, OddTrailingValueAndSampledRange) {
  noise::FloatCurve fc;
  const float values[5] = {-1.0f, -2.0f, 1.0f, 3.0f, 9.0f};
  fc.Set(values, 5);
  EXPECT_EQ(fc.Count(), 2u);
  float lo = 0, hi = 0;
  fc.SampledRange(&lo, &hi);
  EXPECT_EQ(lo, -2.0f);
  // The samples stop near 0.9 in single precision, never reaching key 1's 3.
  EXPECT_LT(hi, 3.0f);
  EXPECT_GT(hi, 2.0f);
  noise::FloatCurve empty;
  empty.SampledRange(&lo, &hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
}

TEST(TerraceCurve, EndsAndSquaredStep) {
  noise::TerraceCurve t;
  const float points[3] = {-1.0f, 0.0f, 1.0f};
  t.Set(points, 3);
  EXPECT_EQ(t.Evaluate(-4.0f), -1.0f);
  EXPECT_EQ(t.Evaluate(4.0f), 1.0f);
  EXPECT_FLOAT_EQ(t.Evaluate(0.5f), 0.25f);
  EXPECT_FLOAT_EQ(t.Evaluate(-0.5f), -0.75f);
  // The pass's rule and its inverse.
  EXPECT_FLOAT_EQ(noise::TerraceKernel(points, 1, 3, 0.5f, false), 0.25f);
  EXPECT_FLOAT_EQ(noise::TerraceKernel(points, 1, 3, 0.5f, true), 0.75f);
  EXPECT_EQ(noise::TerraceKernel(points, 1, 3, -9.0f, true), -1.0f);
}

class RidgedSimplexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::iota(perm_, perm_ + 256, 0);
    for (int i = 0; i < 256; ++i) {
      perm_[i] = static_cast<uint8_t>((i * 167 + 13) & 255);
      mod12_[i] = static_cast<uint8_t>(perm_[i] % 12);
    }
  }
  uint8_t perm_[256];
  uint8_t mod12_[256];
};

TEST_F(RidgedSimplexTest, OriginAndOctavesZero) {
  noise::RidgedSimplexEvaluator r;
  EXPECT_EQ(r.Evaluate(0.0f, 0.0f, 0.0f, perm_, mod12_), 1.4609375f);
  r.octaveCount = 0;
  EXPECT_EQ(r.Evaluate(0.3f, 0.2f, 0.1f, perm_, mod12_), -1.0f);
}

TEST_F(RidgedSimplexTest, LargeCoordinatesAreFolded) {
  noise::RidgedSimplexEvaluator r;
  r.octaveCount = 1;
  // 2^30 + 0.25·2^30 folds to 2·0.25·2^30 − 2^30 = −0.5·2^30.
  const float big = 1.25f * 1073741824.0f, folded = -0.5f * 1073741824.0f;
  EXPECT_EQ(r.Evaluate(big, 0.5f, 0.25f, perm_, mod12_), r.Evaluate(folded, 0.5f, 0.25f, perm_, mod12_));
  EXPECT_TRUE(std::isfinite(r.Evaluate(-big, 1e38f, 0.0f, perm_, mod12_)));
  for (int i = 0; i < 500; ++i) {
    r.octaveCount = 6;
    const float v = r.Evaluate(i * 0.137f, i * -0.071f, 2.0f, perm_, mod12_);
    EXPECT_GE(v, -1.0f);
    EXPECT_LE(v, 1.4609375f);
  }
}

TEST(VoronoiLines, OneOnTheBisectorAndBounded) {
  noise::VoronoiLinesEvaluator v;
  v.seed = 4;
  float best = -10.0f;
  for (int i = 0; i < 2000; ++i) {
    const float value = v.Evaluate(i * 0.0113f, 0.37f, -0.82f);
    EXPECT_LE(value, 1.0f);
    best = std::max(best, value);
  }
  EXPECT_GT(best, 0.98f);
}

}  // namespace
