// The generator techniques on the recording device: the noise sums against
// a plain loop over the shared simplex code, their edge values, the warp
// choice, capped loop counts and the crater collision list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "galaxy/bodytextures/noise_maths.h"
#include "galaxy/bodytextures/noise_report.h"
#include "tests/galaxy/bodytextures/noise_pass_fixture.h"

namespace {

class Lines : public NoiseReportSink {
 public:
  virtual ~Lines() = default;
  void Report(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

class GeneratorPassTest : public noise_test::NoisePassTest {
 protected:
  // Draws `technique` with constant inputs in slots 0.. and returns the texels.
  std::vector<float> Draw(int32_t technique, std::vector<float> inputs, int32_t octaves, uint32_t seed = 0,
                          bool invert = false, o3dTexture* const* warp = nullptr) {
    // Slots beyond the given inputs stay null.
    o3dTexture* in[NoisePass::kGeneratorInputs] = {};
    for (size_t i = 0; i < inputs.size(); ++i) in[i] = ConstantFloat(inputs[i]);
    o3dTexture* none[3] = {};
    NoiseGeneratorSettings s;
    s.octaves = octaves;
    s.seed = static_cast<int32_t>(seed);
    s.invert = invert ? 1 : 0;
    o3dTexture* out = Float();
    // Passing warp textures does not switch the technique: a caller that binds them must also ask
    // for the warped one.
    EXPECT_TRUE(NoisePass::Generator(kCam, pass, out, in, warp != nullptr ? warp : none, s, technique));
    return ReadFloat(out);
  }
  // The sphere point at the centre of a texel. v runs against the rows, so row 0 lies next to v =
  // 1. It uses the same kCam as Draw; with another one the expected values would belong to other
  // points.
  static noise::Float3 PointOf(uint32_t x, uint32_t y) {
    return noise::SpherePoint((x + 0.5f) / kSize, 1.0f - (y + 0.5f) / kSize, kCam);
  }
  static constexpr float kCam[4] = {0.6f, 0.0f, 0.8f, 1.0f};
};

// The comparison is exact, so the loop must keep the pass's order of float operations. Regrouping
// 32 * noise * a, or computing the frequency with a power, could change the last bit and fail the
// test.
TEST_F(GeneratorPassTest, PerlinMatchesAPlainLoopBitForBit) {
  const std::vector<float> texels = Draw(noise_technique::kPerlin, {3.0f, 2.0f, 0.5f}, 6, 11);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      noise::Float3 p = PointOf(x, y) * 3.0f;
      float v = 0.0f, a = 1.0f;
      for (uint32_t i = 0; i < 6; ++i) {
        // Octave i has its own seed, 11 + i. The frequencies run 3, 6, 12 and so on, and the
        // weights 1, 0.5, 0.25.
        v += 32.0f * noise::Simplex(p, 11 + i) * a;
        p = p * 2.0f;
        a *= 0.5f;
      }
      ASSERT_EQ(texels[y * kSize + x], v) << x << "," << y;
    }
  }
}

TEST_F(GeneratorPassTest, EdgeValues) {
  struct Case {
    int32_t technique;
    std::vector<float> inputs;
    int32_t octaves;
    bool invert;
    float expected;
  };
  // With 0 octaves no noise is added, so the constant part of each formula is left: 0 for Perlin,
  // 0.5 for Billow, −1 for the ridged sum. Inverting negates that, so the ridged −1 becomes 1.
  const Case cases[] = {
      {noise_technique::kPerlin, {2.0f, 2.0f, 0.5f}, 0, false, 0.0f},
      {noise_technique::kPerlin, {2.0f, 2.0f, 0.5f}, 0, true, -0.0f},
      {noise_technique::kBillow, {2.0f, 2.0f, 0.5f}, 0, false, 0.5f},
      {noise_technique::kRidgedMultiFractal, {2.0f, 2.0f}, 0, false, -1.0f},
      {noise_technique::kRidgedMultiFractal, {2.0f, 2.0f}, 0, true, 1.0f},
      {noise_technique::kDots, {0.0f, 0.1f, 0.2f}, 0, false, -1.0f},
      {noise_technique::kSwirlX, {4.0f, 0.0f, 3.0f}, 0, false, 0.0f},
  };
  for (const Case& c : cases) {
    const std::vector<float> texels = Draw(c.technique, c.inputs, c.octaves, 0, c.invert);
    // The inputs are constant and no noise enters, so every texel must hold the same value. 0.0f
    // and −0.0f compare equal here.
    for (float v : texels) ASSERT_EQ(v, c.expected) << c.technique;
  }
  // VoronoiDistance lies in [−1, √3·… ); RandomNumber is r11 of the hash of its inputs.
  for (float v : Draw(noise_technique::kVoronoiDistance, {4.0f}, 0, 3)) EXPECT_GE(v, -1.0f);
  // The result depends on the three inputs and the seed, not on the position, so checking the
  // first texel is enough.
  const std::vector<float> random = Draw(noise_technique::kRandomNumber, {1.5f, -2.25f, 7.0f}, 0, 5);
  EXPECT_EQ(random[0], noise::R11(noise::HashAt(1.5f, -2.25f, 7.0f, 5)));
  // Stripes with spacing 0 stay in [0, 1].
  for (float v : Draw(noise_technique::kStripe, {0.0f, 3.0f, 0.0f, 0.0f}, 0)) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST_F(GeneratorPassTest, WarpInputsChooseTheWarpedTechnique) {
  // One bound slot out of three is enough to count as warped; the two null slots add an offset of
  // 0 on their axes.
  o3dTexture* warp[3] = {nullptr, nullptr, ConstantFloat(0.75f)};
  EXPECT_TRUE(NoisePass::IsWarped(warp));
  // The warped variant of a technique is the next number after the plain one.
  const std::vector<float> warped = Draw(noise_technique::kPerlin + 1, {3.0f, 2.0f, 0.5f}, 2, 1, false, warp);
  // The warp is added before the frequency is applied: 0.75 on z moves the sample by 2.25 after
  // scaling by 3. Swapping the two steps would sample another point.
  noise::Float3 p = (PointOf(2, 5) + noise::Float3{0.0f, 0.0f, 0.75f}) * 3.0f;
  // Two octaves written out: seeds 1 and 2, frequencies 3 and 6, weights 1 and 0.5. The texel is
  // column 2 of row 5.
  const float expected = 32.0f * noise::Simplex(p, 1) + 32.0f * noise::Simplex(p * 2.0f, 2) * 0.5f;
  EXPECT_EQ(warped[5 * kSize + 2], expected);
  o3dTexture* none[3] = {};
  EXPECT_FALSE(NoisePass::IsWarped(none));
}

TEST_F(GeneratorPassTest, LoopCountsAreCappedAndReportedOncePerPass) {
  Lines lines;
  ScopedNoiseReportSink sink(&lines);
  // A count of 2^30 must neither hang the pass nor change its picture: the result equals the draw
  // with 32 octaves.
  const std::vector<float> capped = Draw(noise_technique::kPerlin, {1.0f, 2.0f, 0.5f}, 1 << 30);
  const std::vector<float> at32 = Draw(noise_technique::kPerlin, {1.0f, 2.0f, 0.5f}, 32);
  EXPECT_EQ(capped, at32);
  // One line for the whole capped draw, not one for each texel. The draw with exactly 32 is within
  // the limit and adds none.
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_EQ(lines.lines[0], "noise pass 'Perlin_Composite_Composite': octaves capped at 32");
  // The first input of Dots is a loop count that arrives as a texture value, so it needs a cap of
  // its own, here 4096.
  Draw(noise_technique::kDots, {1e9f, 0.1f, 0.2f}, 0);
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_EQ(lines.lines[1], "noise pass 'Dots_Composite_Composite': counts capped at 4096");
}

TEST_F(GeneratorPassTest, CratersWithoutACraterAndTheSkipList) {
  // Draw has no parameter for the skip list, so this sets it in the settings itself. The fourth
  // input is the number of craters to try.
  auto draw = [&](int32_t technique, float iterations, const uint32_t* skip) {
    o3dTexture* in[NoisePass::kGeneratorInputs] = {ConstantFloat(4.0f), ConstantFloat(8.0f), ConstantFloat(0.5f),
                                                   ConstantFloat(iterations)};
    o3dTexture* none[3] = {};
    NoiseGeneratorSettings s;
    s.seed = 4;
    s.collisions = skip;
    o3dTexture* out = Float();
    EXPECT_TRUE(NoisePass::Generator(kCam, pass, out, in, none, s, technique));
    return ReadFloat(out);
  };
  // The list holds the indices of craters to leave out. Unused places are filled with 0xffffffff,
  // which matches no crater index drawn here.
  uint32_t none[64];
  for (uint32_t& v : none) v = 0xffffffffu;
  uint32_t skipFirst[64];
  for (uint32_t& v : skipFirst) v = 0xffffffffu;
  skipFirst[0] = 0;
  // No crater (count 0, or the only crater skipped): height 0, mask −1, ejecta 0.
  for (const uint32_t* skip : {static_cast<const uint32_t*>(none), static_cast<const uint32_t*>(skipFirst)}) {
    // Two ways to end up with no crater: a count of 0 with nothing skipped, or a count of 1 where
    // the single crater, index 0, is on the list.
    const float count = skip == none ? 0.0f : 1.0f;
    // The three outputs are consecutive techniques: height, then mask at +1 and ejecta at +2.
    for (float v : draw(noise_technique::kLargeCraters, count, skip)) ASSERT_EQ(v, 0.0f);
    for (float v : draw(noise_technique::kLargeCraters + 1, count, skip)) ASSERT_EQ(v, -1.0f);
    for (float v : draw(noise_technique::kLargeCraters + 2, count, skip)) ASSERT_EQ(v, 0.0f);
  }
  // With craters the height varies and the mask stays in [−1, 1].
  const std::vector<float> height = draw(noise_technique::kLargeCraters, 100.0f, none);
  // Same seed, count and skip list as the height, so both describe the same craters.
  const std::vector<float> mask = draw(noise_technique::kLargeCraters + 1, 100.0f, none);
  for (size_t i = 0; i < mask.size(); ++i) {
    EXPECT_TRUE(std::isfinite(height[i]));
    EXPECT_GE(mask[i], -1.0f);
    EXPECT_LE(mask[i], 1.0f);
  }
  // Skipping crater 0 changes what a one-crater list shades.
  EXPECT_NE(draw(noise_technique::kLargeCraters, 2.0f, none), draw(noise_technique::kLargeCraters, 2.0f, skipFirst));
}

TEST_F(GeneratorPassTest, CellCratersWithProbabilityZeroAndClouds) {
  for (int32_t technique : {noise_technique::kSimpleCraters, noise_technique::kComplexCraters}) {
    // The second input is the probability. At 0 no cell holds a crater, which must leave height 0
    // and mask −1 everywhere.
    const std::vector<float> height = Draw(technique, {4.0f, 0.0f, 1000.0f}, 0, 2);
    const std::vector<float> mask = Draw(technique + 1, {4.0f, 0.0f, 1000.0f}, 0, 2);
    for (size_t i = 0; i < height.size(); ++i) {
      ASSERT_EQ(height[i], 0.0f) << technique;
      ASSERT_EQ(mask[i], -1.0f) << technique;
    }
    // At probability 1 the craters are present, and the mask still has to stay inside its range.
    for (float v : Draw(technique + 1, {4.0f, 1.0f, 1000.0f}, 0, 2)) {
      EXPECT_GE(v, -1.0f);
      EXPECT_LE(v, 1.0f);
    }
  }
  // A single input is enough for the clouds; the other slots are null.
  for (float v : Draw(noise_technique::kClouds, {1.0f}, 0, 3)) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(v, -1.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST_F(GeneratorPassTest, GasGiantWithoutStormsAndItsGrids) {
  // The row count grows about with the square of the argument: (100 / 30)² is 11.1, and so is
  // 12733 / 1146. A small rise in frequency therefore makes a much larger grid.
  EXPECT_EQ(noise::VortexGridRows(100.0f), 12733);
  EXPECT_EQ(noise::VortexGridRows(30.0f), 1146);
  // inputs: frequency, coherence, windSpeed, stormSizeMin, stormSizeMax,
  // stormSizeBias, stormStrength, turbulenceStrength, bandDepthScale, bandDepthPoleBias
  const std::vector<float> calm =
      Draw(noise_technique::kGasGiant, {0.2f, 0.1f, 0.3f, -0.5f, -1.0f, 0.0f, 0.5f, 0.2f, 0.6f, 0.1f}, 0, 6);
  // With stormSizeMax ≤ −1 no storm layer runs: stormSizeMin changes nothing.
  EXPECT_EQ(calm,
            Draw(noise_technique::kGasGiant, {0.2f, 0.1f, 0.3f, 0.5f, -3.0f, 0.0f, 0.5f, 0.2f, 0.6f, 0.1f}, 0, 6));
  // Differs from the calm draw in stormSizeMax alone, 1 instead of −1, so the storm layers do run.
  const std::vector<float> stormy =
      Draw(noise_technique::kGasGiant, {0.2f, 0.1f, 0.3f, -0.5f, 1.0f, 0.0f, 0.5f, 0.2f, 0.6f, 0.1f}, 0, 6);
  // The range has to hold with and without storms.
  for (const std::vector<float>* texels : {&calm, &stormy}) {
    for (float v : *texels) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_GE(v, -1.0f);
      EXPECT_LE(v, 1.0f);
    }
  }
  // A stormSizeMin below −1 leaves layers without size: they are skipped.
  for (float v :
       Draw(noise_technique::kGasGiant, {0.2f, 0.1f, 0.3f, -3.0f, 0.5f, -1.0f, 0.5f, 0.2f, 0.6f, 0.1f}, 0, 6)) {
    EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(CraterCollisions, ListIsStableBoundedAndNeverRejectsTheFirst) {
  // The seeds include both ends of the unsigned range.
  for (uint32_t seed : {0u, 1u, 77u, 0xffffffffu}) {
    uint32_t a[64], b[64];
    const uint32_t n = NoisePass::FindCraterCollisions(seed, 64, a);
    // The same seed must give the same list, since the list is matched against crater indices and
    // a changed one would leave out other craters.
    EXPECT_EQ(NoisePass::FindCraterCollisions(seed, 64, b), n);
    EXPECT_LE(n, 64u);
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(a[i], b[i]);
      // Crater 0 is never on the list: there is no earlier crater for it to collide with.
      EXPECT_GT(a[i], 0u);
      EXPECT_LT(a[i], 100u);
      // The first entry has no predecessor, and i − 1 would wrap round at 0. Strictly rising
      // values also rule out duplicates.
      if (i > 0) {
        EXPECT_GT(a[i], a[i - 1]);
      }
    }
  }
  // The second argument is the capacity of the array, which the returned count may not exceed.
  uint32_t small[3];
  EXPECT_LE(NoisePass::FindCraterCollisions(5, 3, small), 3u);
}

// Curl flow: the point of the quad coordinate itself, octave weights
// f^(-2/3), packed 0.5 + 0.5 x; no octave gives the zero flow (grey).
TEST_F(GeneratorPassTest, CurlFlowMatchesAPlainLoopAndPacksItsRange) {
  auto draw = [&](int32_t octaves, bool invert) {
    // This pass writes four float channels, so it gets a target of its own instead of the one used
    // by Draw.
    o3dTexture* out = Keep(device->CreateTexture(o3dFormat_R32G32B32A32f_In32, kSize, kSize, 1,
                                                 kO3dTextureRenderTarget | kO3dTextureCpuRead));
    EXPECT_TRUE(NoisePass::CurlFlow(pass, out, 0.5f, 2.0f, octaves, 7, invert));
    std::vector<float> texels;
    o3dSurface* s = out->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 1);
    // Rows are copied one at a time because the pitch, counted in bytes, may be larger than the
    // texels of a row. If the lock fails the loop is skipped and the result stays empty.
    for (uint32_t y = 0; r.bits != nullptr && y < kSize; ++y) {
      const float* row = reinterpret_cast<const float*>(static_cast<const uint8_t*>(r.bits) + y * r.pitch);
      texels.insert(texels.end(), row, row + 4 * kSize);
    }
    if (r.bits != nullptr) s->Unlock();
    // The surface is released whether or not the lock worked; the unlock belongs to a successful
    // lock alone.
    s->Release();
    return texels;
  };
  const std::vector<float> flow = draw(2, false);
  const std::vector<float> inverted = draw(2, true);
  const std::vector<float> none = draw(0, false);
  // Must stop the test on failure, because the loops below index into the vector.
  ASSERT_EQ(flow.size(), 4u * kSize * kSize);
  bool varies = false;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const float u = (x + 0.5f) / kSize, v = 1.0f - (y + 0.5f) / kSize;
      // u goes once round the y axis and v from pole to pole, with v = 0.5 on the equator. No
      // camera vector is involved, unlike in PointOf.
      const float lambda = 2.0f * noise::kPi * u, theta = noise::kPi * v;
      const noise::Float3 P =
          noise::Float3{std::sin(theta) * std::cos(lambda), std::cos(theta), std::sin(theta) * std::sin(lambda)} * 0.5f;
      noise::Float3 c{0.0f, 0.0f, 0.0f};
      float f = 1.0f, total = 0.0f;
      for (int o = 0; o < 2; ++o) {
        // The weights are 1 for f = 1 and about 0.63 for f = 2, so total ends near 1.63.
        const float a = std::pow(f, -2.0f / 3.0f);
        noise::Float3 g[3];
        // Three separate potentials with seeds 7, 8 and 9. The seed moves with the component k and
        // not with the octave, unlike in the Perlin sum.
        for (uint32_t k = 0; k < 3; ++k) {
          const noise::Float3 q = P * f;
          g[k] = (noise::SimplexGradient(q, 7 + k) + noise::SimplexGradient(q * 2.0f, 7 + k) +
                  noise::SimplexGradient(q * 4.0f, 7 + k)) *
                 32.0f;
        }
        // The curl of the three potentials: x is the y slope of the third minus the z slope of the
        // second, and so on round the axes.
        c = c + noise::Float3{g[2].y - g[1].z, g[0].z - g[2].x, g[1].x - g[0].y} * a;
        total += a;
        f *= 2.0f;
      }
      // Dividing by the summed weights keeps the size of the flow from growing with the number of
      // octaves.
      const noise::Float3 n = c * (0.0942857116f / total);
      const float expected[4] = {0.5f + 0.5f * n.x, 0.5f + 0.5f * n.y, 0.5f + 0.5f * n.z, 1.0f};
      for (uint32_t ch = 0; ch < 4; ++ch) {
        const size_t i = 4 * (y * kSize + x) + ch;
        ASSERT_EQ(flow[i], expected[ch]) << x << "," << y << " channel " << ch;
        // Inverting negates the packed value and not the flow before packing, so the fourth
        // channel turns from 1 to −1 as well.
        ASSERT_EQ(inverted[i], -expected[ch]);
        // With no octave the summed weight is 0 and the formula above would be 0 / 0, so the pass
        // must return the zero flow directly: 0.5 in three channels and 1 in the fourth.
        ASSERT_EQ(none[i], ch < 3 ? 0.5f : 1.0f);
      }
      // Guards against a constant picture by comparing the first channel of each texel with that
      // of the first texel.
      varies = varies || flow[4 * (y * kSize + x)] != flow[0];
    }
  }
  EXPECT_TRUE(varies);
}

}  // namespace
