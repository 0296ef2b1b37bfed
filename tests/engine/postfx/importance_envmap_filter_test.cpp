// The importance-sampled environment filter: the lobe of each filtered
// level and the fixed sample set against the published values; on the
// recording device a constant environment filtering to itself in every mip
// (negatives clamped, overflow kept finite), a face-coloured environment
// keeping each face's colour under a sharp lobe, and the targets and steps
// with one and two GPUs.
#include "engine/postfx/importance_envmap_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "device_images.h"
#include "engine/renderer/lighting_record.h"
#include "platform/d3d11/sd3d_pixels.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

using namespace HighDynamicRange;

TEST(ImportanceLobe, LevelsFollowTheExponentTable) {
  struct Case {
    uint32_t level;
    double n;
    float specularExp;
    float normalisation;
  };
  // The exponents fall by a factor of 2^1.25 a level, n = 2^(11 - 1.25 level): level 0 is 2048,
  // level 4 is 2^6 = 64, level 7 is 2^2.25 = 4.7568. The specular exponent is a fifth of n, so 64
  // gives 12.8.
  const Case cases[] = {
      {0, 2048, 409.6f, 81.726f},     {1, 861.08, 172.22f, 34.500f},   {2, 362.04, 72.408f, 14.644f},
      {3, 152.22, 30.444f, 6.2953f},  {4, 64, 12.8f, 2.7852f},         {5, 26.909, 5.3817f, 1.3094f},
      {6, 11.314, 2.2627f, 0.68890f}, {7, 4.7568, 0.95137f, 0.42798f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const ImportanceLobe lobe = ImportanceLobeOf(c.level, 8);
    // The tolerances are relative because the table is written to about five significant digits
    // while its values span from 0.4 to 2048.
    EXPECT_NEAR(lobe.exponent, c.n, 5e-5 * c.n);
    EXPECT_NEAR(lobe.specularExp, c.specularExp, 5e-5f * c.specularExp);
    EXPECT_NEAR(lobe.normalisationFactor, c.normalisation, 5e-5f * c.normalisation);
  }
  // Both values are log2 of the edge less 2.5: 8 - 2.5 for 256 and 5 - 2.5 for 32. Half the log2
  // of the 32 samples is that 2.5.
  EXPECT_FLOAT_EQ(ImportanceSelMip(256), 5.5f);
  EXPECT_FLOAT_EQ(ImportanceSelMip(32), 2.5f);
  // The pairs follow k + 1: x is (k + 1) / 32 and y mirrors the binary digits of k + 1 about the
  // point. For k = 2, binary 11 becomes 0.11, which is 0.75; for k = 3, binary 100 becomes 0.001,
  // which is 0.125.
  const std::array<float, 2> pairs[] = {{1.0f / 32, 0.5f}, {2.0f / 32, 0.25f}, {3.0f / 32, 0.75f}, {4.0f / 32, 0.125f}};
  for (uint32_t k = 0; k < 4; ++k) {
    float x = 0, y = 0;
    ImportanceSamplePair(k, &x, &y);
    EXPECT_FLOAT_EQ(x, pairs[k][0]) << k;
    EXPECT_FLOAT_EQ(y, pairs[k][1]) << k;
  }
  float x = 0, y = 0;
  // The last index: k + 1 = 32 is binary 100000, mirrored to 1/64 = 0.015625.
  ImportanceSamplePair(31, &x, &y);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, 0.015625f);
  // Every sample lies in [0, 1) x (0, 1], each y once.
  std::vector<float> ys;
  for (uint32_t k = 0; k < 32; ++k) {
    ImportanceSamplePair(k, &x, &y);
    EXPECT_GT(y, 0.0f);
    EXPECT_LT(y, 1.0f);
    ys.push_back(y);
  }
  // std::unique compares neighbours, so the values must be sorted first. Exact comparison is
  // enough since the y values are binary fractions.
  std::sort(ys.begin(), ys.end());
  EXPECT_EQ(std::unique(ys.begin(), ys.end()), ys.end());
}

class ImportanceEnvmapFilterTest : public postfx_test::DeviceImageTest {
 protected:
  void TearDown() override {
    // The filter goes first, while the device, effects and quads it was built with still exist;
    // the base class teardown comes last.
    filter.reset();
    UnregisterImportanceEnvmapKernels();
    UnregisterDiffuseIrradianceKernels();
    DeviceImageTest::TearDown();
  }
  void Make(uint32_t edge, uint32_t mips) {
    // Replaces the filter of an earlier case. The new one is built before the old one is
    // destroyed, so both exist for a moment.
    filter = std::make_unique<ImportanceEnvmapFilter>(PipelineDrawTools{device, effects, quads.get()}, edge, mips);
  }
  // Steps the filter until it finishes and returns the number of steps. The limit of 200 ends a
  // filter that makes no progress, and the callers then fail on IsFinished or on the count. With a
  // progress mask the GPU index goes round: 0, 1, 0, 1 for two.
  uint32_t RunToEnd(GpuProgressMask* progress, std::vector<uint32_t>* states = nullptr) {
    uint32_t steps = 0;
    while (!filter->IsFinished() && steps < 200) {
      if (progress != nullptr) progress->Update(steps % progress->gpuCount, progress->gpuCount, false);
      filter->Step(nullptr, progress);
      // Recorded after the step, so the list shows the state each step leaves behind and the
      // initial state is not in it.
      if (states != nullptr) states->push_back(filter->GetState());
      ++steps;
    }
    return steps;
  }
  // Reads through the result record, which is null after Reset, so it may be used only while the
  // filter holds a result.
  o3dTexture* Specular() { return static_cast<o3dTexture*>(filter->GetResult()->textureB); }

  std::unique_ptr<ImportanceEnvmapFilter> filter;
};

TEST_F(ImportanceEnvmapFilterTest, AConstantEnvironmentFiltersToItselfInEveryMip) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::array<float, 4> colour;
    std::array<float, 3> expected;
  };
  const Case cases[] = {
      {{0.75f, 2.0f, 5.0f, 1.0f}, {0.75f, 2.0f, 5.0f}},
      {{-1.0f, 0.0f, 3.0f, 1.0f}, {0.0f, 0.0f, 3.0f}},    // clamped at 0
      {{inf, 1.0f, 0.5f, 1.0f}, {65504.0f, 1.0f, 0.5f}},  // the largest half below the overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colour[0] << ", " << c.colour[1] << ", " << c.colour[2]);
    Make(32, 4);
    ASSERT_NE(filter->Effect(), nullptr) << "the effect is built into the program";
    o3dTexture* faces[6];
    for (o3dTexture*& f : faces) f = HalfFace(32, c.colour);
    filter->BeginFaces(faces);
    RunToEnd(nullptr);
    ASSERT_TRUE(filter->IsFinished());
    o3dTexture* specular = Specular();
    ASSERT_EQ(specular->Levels(), 5u);
    for (uint32_t face = 0; face < 6; ++face) {
      for (uint32_t level = 0; level < 5; ++level) {
        const postfx_test::DeviceImage texels = ReadHalves(specular, face, level);
        // Checks the first texel, one just past the middle and the last. The middle index needs
        // more than two texels; the smallest mip here is 2 x 2, where it gives index 3. A 1 x 1
        // mip would be overrun.
        for (size_t i : {size_t{0}, texels.size() / 2 + 1, texels.size() - 1}) {
          for (int ch = 0; ch < 3; ++ch) {
            // Mip 0 is the environment itself; the filtered mips are clamped.
            const float want = level == 0 ? c.colour[ch] : c.expected[ch];
            // For an infinite value the relative tolerance below would be infinite as well and
            // would accept a finite texel, so this case asks for equality.
            if (std::isinf(want)) {
              EXPECT_EQ(texels[i][ch], want);
            } else {
              // Where the expected value is 0 the tolerance is 0 too, so a clamped negative must
              // come out as exactly zero.
              EXPECT_NEAR(texels[i][ch], want, 2e-3f * std::fabs(want))
                  << "face " << face << " mip " << level << " texel " << i << " channel " << ch;
            }
          }
          if (level > 0) {
            EXPECT_EQ(texels[i][3], 0.0f);
          }
        }
      }
    }
  }
}

TEST_F(ImportanceEnvmapFilterTest, ASharpLobeKeepsEachFacesColourAtItsCentre) {
  const std::array<float, 4> colours[6] = {
      {1.0f, 0.5f, 0.25f, 1.0f}, {2.0f, 0.0f, 1.0f, 1.0f}, {0.25f, 4.0f, 0.5f, 1.0f},
      {0.5f, 0.5f, 3.0f, 1.0f},  {8.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 2.0f, 6.0f, 1.0f},
  };
  Make(64, 8);
  // Eight filtered mips below mip 0 need an edge of 2^8 for the last one to be 1 x 1, so the
  // 64-texel faces end up in a 256-texel cube.
  EXPECT_EQ(filter->Edge(), 256u) << "the larger of 64 and 2^8";
  o3dTexture* faces[6];
  for (uint32_t f = 0; f < 6; ++f) faces[f] = HalfFace(64, colours[f]);
  filter->BeginFaces(faces);
  RunToEnd(nullptr);
  ASSERT_TRUE(filter->IsFinished());
  o3dTexture* specular = Specular();
  ASSERT_EQ(specular->Width(), 256u);
  for (uint32_t f = 0; f < 6; ++f) {
    // Mip 1 (exponent 2048) at the face's centre sees only its own face.
    const postfx_test::DeviceImage texels = ReadHalves(specular, f, 1);
    // Mip 1 of the 256 edge is 128 x 128, so this is row 64, column 64, next to the face's centre.
    const std::array<float, 4>& centre = texels[64 * 128 + 64];
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(centre[ch], colours[f][ch], 3e-3f * colours[f][ch]) << f;
    // The broadest lobe mixes in the neighbours, also at the centres of the
    // X and Y faces, which lie along the auxiliary axes: never above the
    // brightest face nor below the dimmest, and no longer the face's own
    // colour.
    const postfx_test::DeviceImage broad = ReadHalves(specular, f, 8);
    ASSERT_EQ(broad.size(), 1u);
    // Zero works as the starting maximum because the colours are non-negative. The bounds are kept
    // per channel, since a weighted average cannot leave the range of its inputs: red 0 to 8,
    // green 0 to 4, blue 0 to 6.
    float lowest[3] = {1e9f, 1e9f, 1e9f}, highest[3] = {};
    for (const auto& c : colours) {
      for (int ch = 0; ch < 3; ++ch)
        lowest[ch] = std::min(lowest[ch], c[ch]), highest[ch] = std::max(highest[ch], c[ch]);
    }
    float difference = 0;
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_GE(broad[0][ch], lowest[ch] - 1e-3f);
      EXPECT_LE(broad[0][ch], highest[ch] + 1e-3f);
      difference += std::fabs(broad[0][ch] - colours[f][ch]);
    }
    EXPECT_GT(difference, 0.1f) << f;
  }
}

TEST_F(ImportanceEnvmapFilterTest, TargetsAndStepsWithOneAndTwoGpus) {
  struct Case {
    uint32_t gpus;
    uint32_t steps;  // targets and copies, 7 filtered, inputs, 6 faces; per-GPU ones once a GPU
  };
  for (const Case& c : {Case{1, 15}, Case{2, 30}}) {
    SCOPED_TRACE(testing::Message() << c.gpus << " GPUs");
    Make(128, 8);
    o3dTexture* cube = Keep(
        device->CreateCubeTexture(o3dFormat_R16G16B16A16f_In16, 128, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
    const int32_t refs = cube->RefCount();
    filter->FilterCube(cube);
    // The filter holds a reference to the cube while it works and afterwards; the last check of
    // the loop expects Reset to give it back.
    EXPECT_EQ(cube->RefCount(), refs + 1);
    EXPECT_EQ(filter->GetState(), ImportanceEnvmapFilter::kTargets);
    GpuProgressMask progress;
    // Must be set before RunToEnd, which takes the step number modulo this count.
    progress.gpuCount = c.gpus;
    std::vector<uint32_t> states;
    EXPECT_EQ(RunToEnd(&progress, &states), c.steps);
    std::vector<uint32_t> expected;
    auto add = [&](uint32_t state, uint32_t times) { expected.insert(expected.end(), times, state); };
    const uint32_t g = c.gpus;
    // Expected states, with the last entry of a group replaced by the state that follows it. One
    // GPU: 7 filtered, 1 diffuse source, 6 faces, done, which is 15. Two GPUs: 1 copy, 14
    // filtered, 1 source, 1 input, 12 faces, done, which is 30.
    add(ImportanceEnvmapFilter::kCopies, g - 1);
    add(ImportanceEnvmapFilter::kFilteredMips, 7 * g + 1);
    expected.back() = ImportanceEnvmapFilter::kDiffuseSource;
    add(ImportanceEnvmapFilter::kDiffuseInputs, g - 1);
    add(ImportanceEnvmapFilter::kDiffuseFaces, 6 * g + 1);
    expected.back() = ImportanceEnvmapFilter::kDone;
    EXPECT_EQ(states, expected);

    LightingRecord* result = filter->GetResult();
    o3dTexture* specular = Specular();
    o3dTexture* irradiance = static_cast<o3dTexture*>(result->textureA);
    ASSERT_NE(irradiance, nullptr);
    EXPECT_EQ(specular->Width(), 256u) << "an edge of 128 with 8 filtered mips";
    // Mip 0 plus the 8 filtered mips; the mipped source cube below has 8 levels.
    EXPECT_EQ(specular->Levels(), 9u);
    EXPECT_EQ(irradiance->Width(), 16u);
    EXPECT_EQ(result->modeA, 1);
    EXPECT_EQ(result->modeB, 1);
    ASSERT_NE(filter->MippedCube(), nullptr);
    EXPECT_EQ(filter->MippedCube()->Width(), 256u);
    EXPECT_EQ(filter->MippedCube()->Levels(), 8u);
    EXPECT_EQ(filter->Diffuse()->PreparedCount(), 0u);
    // Reset must drop the result and the mipped cube, bring the charged bytes back to 0 and
    // release the input cube. The pointers fetched above are not used after it.
    filter->Reset();
    EXPECT_EQ(filter->GetResult(), nullptr);
    EXPECT_EQ(filter->MippedCube(), nullptr);
    EXPECT_EQ(filter->ChargedBytes(), 0u);
    EXPECT_EQ(cube->RefCount(), refs);
  }
}

}  // namespace
