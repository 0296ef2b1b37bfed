// The reference environment filter on the recording device: the mip chain
// of each face and the irradiance cube of a cube against references
// computed here, the targets it makes for an edge, the steps it takes with
// one and with two GPUs, and a reset dropping the job.
#include "engine/postfx/reference_envmap_filter.h"

#include "engine/postfx/envmap_filters.h"
#include "engine/postfx/sh_envmap_filter.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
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

// Runs the environment filter step by step to its end and compares the specular chain, the
// irradiance cube, the states and the reference counts with values worked out here. The fixture
// makes a new filter for each test from the base fixture's device, effects and quad renderer. A
// test starts a job with BeginFaces or FilterCube, drives it with RunToEnd and then reads textureB
// (specular) and textureA (irradiance) of the result. The last test leaves the filter alone and
// checks which filter class the factory makes for each kind.
class ReferenceEnvmapFilterTest : public postfx_test::DeviceImageTest {
 protected:
  void SetUp() override {
    DeviceImageTest::SetUp();
    filter = std::make_unique<ReferenceEnvmapFilter>(PipelineDrawTools{device, effects, quads.get()});
  }
  void TearDown() override {
    // The filter was built on the base fixture's device, effects and quads, so it goes before the
    // base class tears those down.
    filter.reset();
    UnregisterDiffuseIrradianceKernels();
    DeviceImageTest::TearDown();
  }
  // Steps until finished; the number of steps (a hang guard stops at 200).
  uint32_t RunToEnd(GpuProgressMask* progress, std::vector<uint32_t>* states = nullptr) {
    uint32_t steps = 0;
    // The bound only ends the loop; it reports nothing. Callers therefore check IsFinished or the
    // step count afterwards.
    while (!filter->IsFinished() && steps < 200) {
      // Names the GPU of this step before the filter runs, so two GPUs take turns as 0, 1, 0, 1.
      // gpuCount must not be zero.
      if (progress != nullptr) progress->Update(steps % progress->gpuCount, progress->gpuCount, false);
      filter->Step(nullptr, progress);
      // Records the state each step leaves behind, so the kTargets state in which a job starts
      // does not show up in the list.
      if (states != nullptr) states->push_back(filter->GetState());
      ++steps;
    }
    return steps;
  }

  std::unique_ptr<ReferenceEnvmapFilter> filter;
};

// Single-colour faces make every mip predictable, since averaging equal texels changes nothing.
// Only face 4 varies, which shows that the reduction really averages. The irradiance is then
// summed again by brute force in double precision.
TEST_F(ReferenceEnvmapFilterTest, EachFaceKeepsItsPictureDownTheMipsAndTheIrradianceIsTheCosineSum) {
  // Faces of one colour each, with a 2 x 2 checker on face 4 so the chain's
  // first reduction averages it.
  const std::array<float, 4> colours[6] = {
      {1.0f, 0.5f, 0.25f, 1.0f}, {2.0f, 0.0f, 1.0f, 1.0f}, {0.25f, 4.0f, 0.5f, 1.0f},
      {0.5f, 0.5f, 3.0f, 1.0f},  {8.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 2.0f, 6.0f, 1.0f},
  };
  constexpr uint32_t kEdge = 32;
  o3dTexture* faces[6];
  for (uint32_t f = 0; f < 6; ++f) {
    faces[f] = HalfFace(kEdge, [&](uint32_t x, uint32_t y) {
      std::array<float, 4> c = colours[f];
      // Texels with odd x + y get the second colour, so each 2 x 2 block holds two of each. The
      // mean of (8, 1, 0) and (0, 3, 2) is (4, 2, 1), the value of checkerMean.
      if (f == 4 && (x + y) % 2 == 1) c = {0.0f, 3.0f, 2.0f, 1.0f};
      return c;
    });
  }
  const std::array<float, 4> checkerMean = {4.0f, 2.0f, 1.0f, 1.0f};
  filter->BeginFaces(faces);
  EXPECT_EQ(filter->MipCount(), 5u) << "32 down to 2";
  RunToEnd(nullptr);
  ASSERT_TRUE(filter->IsFinished());
  LightingRecord* result = filter->GetResult();
  ASSERT_NE(result, nullptr);
  o3dTexture* specular = static_cast<o3dTexture*>(result->textureB);
  o3dTexture* irradiance = static_cast<o3dTexture*>(result->textureA);
  ASSERT_NE(specular, nullptr);
  ASSERT_NE(irradiance, nullptr);

  for (uint32_t f = 0; f < 6; ++f) {
    for (uint32_t level = 0; level < 5; ++level) {
      SCOPED_TRACE(testing::Message() << "face " << f << " mip " << level);
      const postfx_test::DeviceImage texels = ReadHalves(specular, f, level);
      ASSERT_EQ(texels.size(), size_t{kEdge >> level} * (kEdge >> level));
      // The first, second and last texels are enough to meet both checker colours at mip 0: index
      // 1 is (1, 0), an odd sum, while (0, 0) and (31, 31) are even.
      for (size_t i : {size_t{0}, size_t{1}, texels.size() - 1}) {
        std::array<float, 4> expected = colours[f];
        const size_t x = i % (kEdge >> level), y = i / (kEdge >> level);
        if (f == 4) {
          expected = level > 0          ? checkerMean
                     : (x + y) % 2 == 1 ? std::array<float, 4>{0.0f, 3.0f, 2.0f, 1.0f}
                                        : colours[4];
        }
        // The tolerance scales with the expected value, so a channel expected to be 0 must be
        // exactly 0. Alpha is not compared.
        for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(texels[i][c], expected[c], 4e-3f * expected[c]) << i;
      }
    }
  }

  // Irradiance texel of face f: the sum over the five faces f sees of each
  // 16 x 16 input texel (the face's mean colour times the solid angle of
  // its quadrant texel) times the clamped cosine to the texel's direction.
  auto direction = [](uint32_t face, double u, double v, double out[3]) {
    // u and v run from 0 to 1 across the face, starting at the frame's base point. `length` holds
    // the squared length until the square root in the last loop.
    const CubeFaceFrame& fr = CubeFace(face);
    double length = 0;
    for (int i = 0; i < 3; ++i) {
      out[i] = fr.base[i] + u * fr.u[i] + v * fr.v[i];
      length += out[i] * out[i];
    }
    for (int i = 0; i < 3; ++i) out[i] /= std::sqrt(length);
  };
  // The irradiance inputs are 16 texels wide, one halving below the 32-texel faces, so face 4
  // enters as its checker mean and the others as their plain colour.
  const std::array<float, 4> means[6] = {colours[0], colours[1], colours[2], colours[3], checkerMean, colours[5]};
  for (uint32_t f = 0; f < 6; ++f) {
    const postfx_test::DeviceImage texels = ReadHalves(irradiance, f, 0);
    ASSERT_EQ(texels.size(), 256u);
    for (const uint32_t x : {0u, 7u, 15u}) {
      for (const uint32_t y : {0u, 9u, 15u}) {
        double n[3];
        direction(f, (x + 0.5) / 16, (y + 0.5) / 16, n);
        double expected[3] = {};
        for (uint32_t i = 0; i < 6; ++i) {
          // This skip changes the expected sum, because the clamped cosine alone would not remove
          // the whole opposite face. On a cube, a texel near the corner (1, 1, 1) still has a
          // positive product with a direction near (-1, 0.9, 0.9).
          if (i == OppositeCubeFace(f)) continue;
          for (uint32_t a = 0; a < 16; ++a) {
            for (uint32_t b = 0; b < 16; ++b) {
              double l[3];
              direction(i, (a + 0.5) / 16, (b + 0.5) / 16, l);
              const double cosine = std::max(0.0, n[0] * l[0] + n[1] * l[1] + n[2] * l[2]);
              // Folds the face coordinate from -1..1 onto 0..1, as a texel's solid angle depends
              // only on its distance from the face centre along each axis. Columns 0 and 15 both
              // give 0.9375.
              const float qx = std::fabs(2.0f * (a + 0.5f) / 16 - 1.0f), qy = std::fabs(2.0f * (b + 0.5f) / 16 - 1.0f);
              const double w = TexelSolidAngle(qx - 1.0f / 32, qy - 1.0f / 32, qx + 1.0f / 32, qy + 1.0f / 32);
              for (int c = 0; c < 3; ++c) expected[c] += means[i][c] * w * cosine;
            }
          }
        }
        for (int c = 0; c < 3; ++c) {
          // The small absolute part keeps the bound from shrinking to nothing where a channel's
          // expected sum is close to zero.
          EXPECT_NEAR(texels[y * 16 + x][c], expected[c], 5e-3 * expected[c] + 1e-4)
              << "face " << f << " texel " << x << ", " << y << " channel " << c;
        }
      }
    }
  }
}

// One filter runs all the cases in turn, so each round also shows that Reset leaves it ready for a
// job of another edge and GPU count.
TEST_F(ReferenceEnvmapFilterTest, TargetsFollowTheEdgeAndTheStepsAreRepeatedOnEveryGpu) {
  struct Case {
    uint32_t edge;
    uint32_t gpus;
    uint32_t mips;
    uint32_t steps;  // 6 chain faces + 1 + 6 irradiance faces, per-GPU ones once a GPU
  };
  // The mips run from the edge down to 2 texels, so 128 gives 7. Two GPUs double the face steps
  // but not the single input step: 6 * 2 + 1 + 6 * 2 = 25.
  const Case cases[] = {{128, 1, 7, 13}, {256, 1, 8, 13}, {64, 2, 6, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edge << " texels, " << c.gpus << " GPUs");
    o3dTexture* faces[6];
    for (o3dTexture*& f : faces)
      f = HalfFace(c.edge, [](uint32_t, uint32_t) { return std::array<float, 4>{1, 1, 1, 1}; });
    // Taken before the job starts. The filter must add exactly one reference to an input face and
    // give it back on Reset.
    const int32_t refs = faces[0]->RefCount();
    filter->BeginFaces(faces);
    EXPECT_EQ(faces[0]->RefCount(), refs + 1);
    EXPECT_EQ(filter->GetState(), ReferenceEnvmapFilter::kTargets);
    EXPECT_EQ(filter->Edge(), c.edge);
    EXPECT_FALSE(filter->IsFinished());
    GpuProgressMask progress;
    progress.gpuCount = c.gpus;
    std::vector<uint32_t> states;
    EXPECT_EQ(RunToEnd(&progress, &states), c.steps);
    // The chain takes a face a step (each GPU's), the inputs one step.
    std::vector<uint32_t> expected;
    // States are noted after each step, so the sixth chain step of one GPU already shows
    // kDiffuseInputs. That GPU's list is 5 times kMipChain, once kDiffuseInputs and 7 entries of
    // kDiffuseFaces, the last overwritten with kDone: 13 in all.
    for (uint32_t i = 0; i < 6 * c.gpus - 1; ++i) expected.push_back(ReferenceEnvmapFilter::kMipChain);
    expected.push_back(ReferenceEnvmapFilter::kDiffuseInputs);
    for (uint32_t i = 0; i < 6 * c.gpus + 1; ++i) expected.push_back(ReferenceEnvmapFilter::kDiffuseFaces);
    expected.back() = ReferenceEnvmapFilter::kDone;
    EXPECT_EQ(states, expected);

    LightingRecord* result = filter->GetResult();
    ASSERT_NE(result, nullptr);
    o3dTexture* specular = static_cast<o3dTexture*>(result->textureB);
    o3dTexture* irradiance = static_cast<o3dTexture*>(result->textureA);
    ASSERT_NE(specular, nullptr);
    ASSERT_NE(irradiance, nullptr);
    EXPECT_EQ(specular->Kind(), uint32_t{o3dTextureCube});
    EXPECT_EQ(specular->Width(), c.edge);
    EXPECT_EQ(specular->Levels(), c.mips);
    EXPECT_EQ(specular->Format(), uint32_t{o3dFormat_R16G16B16A16f_In16});
    EXPECT_EQ(irradiance->Kind(), uint32_t{o3dTextureCube});
    EXPECT_EQ(irradiance->Width(), 16u);
    EXPECT_EQ(irradiance->Levels(), 1u);
    EXPECT_EQ(result->modeA, 1);
    EXPECT_EQ(result->modeB, 1);
    // The irradiance inputs are let go once the last face is drawn.
    EXPECT_EQ(filter->Diffuse()->PreparedCount(), 0u);
    // Finished: further steps change nothing.
    filter->Step(nullptr, &progress);
    EXPECT_TRUE(filter->IsFinished());
    // The same pointer must come back, so an extra step on a finished job neither rebuilds nor
    // drops the result.
    EXPECT_EQ(filter->GetResult(), result);

    // Reset must undo the whole job: result, state, input references and charged bytes. After this
    // the test no longer touches the result or its textures.
    filter->Reset();
    EXPECT_EQ(filter->GetResult(), nullptr);
    EXPECT_FALSE(filter->IsFinished());
    EXPECT_EQ(filter->GetState(), ReferenceEnvmapFilter::kIdle);
    EXPECT_EQ(faces[0]->RefCount(), refs);
    EXPECT_EQ(filter->ChargedBytes(), 0u);
    filter->Step(nullptr, &progress);  // idle: nothing
    EXPECT_EQ(filter->GetState(), ReferenceEnvmapFilter::kIdle);
  }
}

// Follows a cube from its own faces into the filter's six separate input textures, then checks one
// small mip at the end to show that the copies are what gets filtered.
TEST_F(ReferenceEnvmapFilterTest, AGivenCubeIsCopiedIntoFaceTexturesOfItsOwn) {
  constexpr uint32_t kEdge = 16;
  o3dTexture* cube = Keep(
      device->CreateCubeTexture(o3dFormat_R16G16B16A16f_In16, kEdge, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
  ASSERT_NE(cube, nullptr);
  for (uint32_t f = 0; f < 6; ++f) {
    o3dSurface* s = cube->GetSurface(f, 0);
    const o3dLockedRect r = s->Lock(nullptr, 3);
    ASSERT_NE(r.bits, nullptr);
    // Each face gets its own number, 1 to 6, in all four channels, so a swapped or repeated face
    // would show. These small whole numbers are exact as half floats, which lets the checks below
    // compare for equality.
    const uint16_t value = sd3d::FloatToHalf(static_cast<float>(f + 1));
    for (uint32_t y = 0; y < kEdge; ++y) {
      // A row holds 4 * kEdge halves of 2 bytes each, and rows are placed by the locked pitch
      // rather than by their packed size.
      for (uint32_t i = 0; i < 4 * kEdge; ++i)
        std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch + 2 * i, &value, 2);
    }
    s->Unlock();
    // GetSurface hands out a reference, so it is given back for each face once the lock has ended.
    s->Release();
  }
  filter->FilterCube(cube);
  EXPECT_EQ(filter->GetState(), ReferenceEnvmapFilter::kTargets);
  EXPECT_EQ(filter->Edge(), kEdge);
  EXPECT_EQ(filter->ChargedBytes(), 6 * o3dSurfaceSize(o3dFormat_R16G16B16A16f_In16, kEdge, kEdge));
  for (uint32_t f = 0; f < 6; ++f) {
    o3dTexture* input = filter->Input(f);
    ASSERT_NE(input, nullptr);
    // The input must be a texture apart from the caller's cube, with the cube's edge and format.
    EXPECT_NE(input, cube);
    EXPECT_EQ(input->Width(), kEdge);
    EXPECT_EQ(input->Format(), cube->Format());
    const postfx_test::DeviceImage texels = ReadHalves(input, 0, 0);
    EXPECT_EQ(texels[0][0], static_cast<float>(f + 1));
    EXPECT_EQ(texels.back()[2], static_cast<float>(f + 1));
  }
  RunToEnd(nullptr);
  ASSERT_TRUE(filter->IsFinished());
  o3dTexture* specular = static_cast<o3dTexture*>(filter->GetResult()->textureB);
  // Face 3 was filled with 4, and averaging equal values keeps it exact down to mip 3, which is 16
  // >> 3 = 2 texels wide.
  EXPECT_EQ(ReadHalves(specular, 3, 3)[0][1], 4.0f) << "face 3 at 2 texels";
}

}  // namespace

namespace {

// A plain pointer that owns nothing: the test's Keep holds the texture. The lookup is passed as a
// plain function and can't capture, so its state lives in these globals.
o3dTexture* gLookedUpLut = nullptr;
std::string gLookedUpName;
// Returns a new reference that the caller must release, or null when no table is set. The name is
// stored in either case, so a test can see what was asked for.
o3dTexture* LookUpLut(const char* name) {
  gLookedUpName = name;
  if (gLookedUpLut != nullptr) gLookedUpLut->AddRef();
  return gLookedUpLut;
}

// Kind 0 gives the spherical harmonics filter, 1 and 3 the reference filter, 2 and 4 the
// importance filter, and 5 gives none. Both makers are held to this for every kind.
TEST_F(ReferenceEnvmapFilterTest, EachKindMakesItsFilter) {
  const PipelineDrawTools tools{device, effects, quads.get()};
  gLookedUpLut = Keep(device->CreateTexture(o3dFormat_R16G16B16A16f_In16, 32, 32, 1, kO3dTextureRenderTarget));
  // The count before any filter exists; the check after the loop compares against it.
  const int32_t lutRefs = gLookedUpLut->RefCount();
  for (uint32_t kind = 0; kind < 6; ++kind) {
    SCOPED_TRACE(kind);
    std::unique_ptr<EnvmapFilter> made(MakeEnvmapFilter(kind, EnvmapFilterSize{128, 8}, tools, &LookUpLut));
    // The capture service's maker is this one unless another is registered.
    std::unique_ptr<EnvmapFilter> byService(CreateEnvmapFilter(kind, EnvmapFilterSize{128, 8}, tools));
    // Without a device or an effect system there is nothing to draw with.
    for (const PipelineDrawTools& missing :
         {PipelineDrawTools{nullptr, effects, quads.get()}, PipelineDrawTools{device, nullptr, quads.get()}}) {
      // The missing device or effect system must lead to null for every kind, including those that
      // would otherwise make a filter.
      std::unique_ptr<EnvmapFilter> none(MakeEnvmapFilter(kind, EnvmapFilterSize{128, 8}, missing, &LookUpLut));
      EXPECT_EQ(none, nullptr);
    }
    if (kind > 4) {
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(byService, nullptr);
      continue;
    }
    ASSERT_NE(byService, nullptr);
    EXPECT_EQ(typeid(*byService), typeid(*made));
    ASSERT_NE(made, nullptr);
    if (kind == 0) {
      auto* sh = dynamic_cast<SHEnvmapFilter*>(made.get());
      ASSERT_NE(sh, nullptr);
      EXPECT_EQ(sh->Core().Config().edge, 256u);
      EXPECT_EQ(sh->Core().Config().sampleRadius, 25u);
    } else if (kind % 2 == 1) {
      // The odd kinds left at this point are 1 and 3, since kinds above 4 have already moved on to
      // the next round.
      EXPECT_NE(dynamic_cast<ReferenceEnvmapFilter*>(made.get()), nullptr);
    } else {
      auto* importance = dynamic_cast<ImportanceEnvmapFilter*>(made.get());
      ASSERT_NE(importance, nullptr);
      // The expected edge is 256 although 128 was passed in, while the mip count matches the 8
      // that was given.
      EXPECT_EQ(importance->Edge(), 256u);
      EXPECT_EQ(importance->FilteredMips(), 8u);
      EXPECT_EQ(importance->Lut(), gLookedUpLut) << "held while the filter lives";
      EXPECT_EQ(gLookedUpName, "BlinnPhongFresnelLUT");
    }
  }
  // Every filter died at the end of its round, so an unchanged count shows that each reference
  // handed out by the lookup was given back.
  EXPECT_EQ(gLookedUpLut->RefCount(), lutRefs);
  // Cleared because the kept texture is released with the fixture, and the global would otherwise
  // still point to it.
  gLookedUpLut = nullptr;
  // This fixture's own TearDown removes only the diffuse irradiance kernels, so the kernels of the
  // other two filter classes are removed here.
  UnregisterSHCubemapKernels();
  UnregisterImportanceEnvmapKernels();
}

}  // namespace
