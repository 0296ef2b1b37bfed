// The hybrid environment filter: the GPU lobes and the edge strips against
// the cube's own face frames; on the recording device a constant
// environment filtering to itself in every mip (the sharp mips through the
// window passes, the blurry ones through the projection on the worker
// threads), the GPU steps with one and two GPUs once the tasks are done,
// and a reset while the tasks run leaving nothing mapped.
#include "engine/postfx/sh_envmap_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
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

TEST(SHEnvmapLobes, TheSharpMipsHaveThePublishedPowersAndTerms) {
  const std::array<float, 2> mips[3] = {{512.0f, 81.806f}, {215.27f, 34.580f}, {90.51f, 14.723f}};
  for (uint32_t m = 0; m < 3; ++m) {
    const float p = SHLobePower(m, 8);
    EXPECT_NEAR(p, mips[m][0], 1e-4f * mips[m][0]) << m;
    EXPECT_NEAR(SHNormalisationTerm(p), mips[m][1], 1e-4f * mips[m][1]) << m;
  }
  EXPECT_NEAR(SHMaxCosine(256), 0.9990249f, 1e-7f);
  EXPECT_NEAR(25.0f / 256, 0.09765625f, 0.0f);
}

// Face texture coordinates (u, v) to the unit direction of face `face`.
std::array<double, 3> FaceDirection(uint32_t face, double u, double v) {
  const CubeFaceFrame& f = CubeFace(face);
  std::array<double, 3> d;
  double length = 0;
  for (int i = 0; i < 3; ++i) {
    d[i] = f.base[i] + u * f.u[i] + v * f.v[i];
    length += d[i] * d[i];
  }
  for (double& c : d) c /= std::sqrt(length);
  return d;
}

TEST(SHEnvmapLobes, EachStripLiesAlongItsEdgeAndReachesAcrossIntoTheNeighbour) {
  const float r = 0.125f;
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t j = 0; j < 4; ++j) {
      SCOPED_TRACE(testing::Message() << "face " << face << " edge " << j);
      const SHEdgeStrip s = SHEdgeStripOf(face, j, r);
      EXPECT_NE(s.neighbour, face);
      EXPECT_NE(s.neighbour, OppositeCubeFace(face));
      // The strip is the part of the target within r of its edge.
      const float width = s.quadMax[0] - s.quadMin[0], height = s.quadMax[1] - s.quadMin[1];
      EXPECT_FLOAT_EQ(j % 2 == 0 ? width : height, 2 * r);
      EXPECT_FLOAT_EQ(j % 2 == 0 ? height : width, 2.0f);
      for (const float along : {0.0f, 0.3f, 1.0f}) {
        // Strip coordinates (a, b): a across the quad, b down it; the point
        // on the face's edge, and the target coordinates of the quad point.
        const float a = j == 0 ? 0.0f : j == 2 ? 1.0f : along;
        const float b = j == 1 ? 0.0f : j == 3 ? 1.0f : along;
        const float x = s.quadMin[0] + a * width, y = s.quadMax[1] - b * height;
        const double tu = (x + 1.0) / 2.0, tv = (1.0 - y) / 2.0;
        const double pu = s.baseUV[0] + a * s.uvDirections[0] + b * s.uvDirections[2];
        const double pv = s.baseUV[1] + a * s.uvDirections[1] + b * s.uvDirections[3];
        const std::array<double, 3> target = FaceDirection(face, tu, tv), there = FaceDirection(s.neighbour, pu, pv);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(target[i], there[i], 1e-6) << along;
      }
      // The strip's inner side lies r beyond the neighbour's edge.
      const float a = j == 0 ? 1.0f : j == 2 ? 0.0f : 0.5f, b = j == 1 ? 1.0f : j == 3 ? 0.0f : 0.5f;
      const double pu = s.baseUV[0] + a * s.uvDirections[0] + b * s.uvDirections[2];
      const double pv = s.baseUV[1] + a * s.uvDirections[1] + b * s.uvDirections[3];
      const double beyond = std::max({-pu, pu - 1.0, -pv, pv - 1.0});
      EXPECT_NEAR(beyond, r, 1e-6);
    }
  }
}

class SHEnvmapFilterTest : public postfx_test::DeviceImageTest {
 protected:
  void TearDown() override {
    filter.reset();
    UnregisterSHCubemapKernels();
    DeviceImageTest::TearDown();
  }
  void Make(uint32_t radius) {
    SHFilterConfig config;
    config.sampleRadius = radius;
    filter = std::make_unique<SHEnvmapFilter>(PipelineDrawTools{device, effects, quads.get()}, config);
  }
  // Steps until the worker tasks are done (the GPU mips begin); a hang
  // guard ends the wait.
  bool WaitForGpuMips(GpuProgressMask* progress) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (filter->Core().GetState() == SHFilterCore::kCpuTasks && std::chrono::steady_clock::now() < guard) {
      filter->Step(nullptr, progress);
      if (filter->Core().GetState() == SHFilterCore::kCpuTasks) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return filter->Core().GetState() != SHFilterCore::kCpuTasks;
  }

  std::unique_ptr<SHEnvmapFilter> filter;
};

TEST_F(SHEnvmapFilterTest, AConstantEnvironmentFiltersToItselfInEveryMip) {
  Make(2);
  ASSERT_NE(filter->Core().Effect(), nullptr) << "the effect is built into the program";
  ASSERT_NE(filter->Core().SolidAngleTexture(), nullptr);
  EXPECT_EQ(filter->Core().SolidAngleTexture()->Width(), 128u);
  EXPECT_EQ(filter->Core().SolidAngleTexture()->Format(), uint32_t{o3dFormat_R16f_In16});
  const std::array<float, 4> colour = {0.75f, 2.0f, 5.0f, 1.0f};
  o3dTexture* faces[6];
  for (o3dTexture*& f : faces) f = HalfFace(64, colour);
  filter->BeginFaces(faces);
  EXPECT_EQ(filter->Core().GetState(), SHFilterCore::kCpuTasks);
  ASSERT_TRUE(WaitForGpuMips(nullptr));
  EXPECT_FALSE(filter->Core().Mapped()) << "unmapped once the tasks are done";
  uint32_t steps = 1;  // the one that saw the tasks done drew the first face
  while (!filter->IsFinished() && steps < 100) filter->Step(nullptr, nullptr), ++steps;
  EXPECT_EQ(steps, 18u);
  ASSERT_TRUE(filter->IsFinished());
  LightingRecord* result = filter->GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->textureA, result->textureB);
  EXPECT_EQ(result->modeA, 1);
  EXPECT_EQ(result->modeB, 0);
  o3dTexture* cube = static_cast<o3dTexture*>(result->textureA);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->Width(), 256u);
  EXPECT_EQ(cube->Levels(), 8u);
  EXPECT_EQ(filter->Core().Input(0), nullptr) << "the inputs go when the job finishes";
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t mip = 0; mip < 8; ++mip) {
      SCOPED_TRACE(testing::Message() << "face " << face << " mip " << mip);
      const postfx_test::DeviceImage texels = ReadHalves(cube, face, mip);
      const uint32_t edge = 256u >> mip;
      for (uint32_t y = 0; y < edge; ++y) {
        for (uint32_t x = 0; x < edge; ++x) {
          const std::array<float, 4>& t = texels[size_t{y} * edge + x];
          // The face's own window and its neighbours' strips make one
          // whole: exactly inside, within a few percent near an edge. On the
          // outermost texels of mips 1 and 2 the window's last column lies
          // on the seam itself, where the face's pass and its neighbour's
          // both take it (up to 1.41 at a corner).
          const uint32_t fromEdge = std::min({x, y, edge - 1 - x, edge - 1 - y});
          for (int ch = 0; ch < 3; ++ch) {
            const float ratio = t[ch] / colour[ch];
            const bool corner = std::min(x, edge - 1 - x) < 2 && std::min(y, edge - 1 - y) < 2;
            if (mip == 0 && corner) {
              // A corner's window misses the diagonal face.
              ASSERT_GE(ratio, 0.8f) << x << ", " << y;
              ASSERT_LE(ratio, 1.0f + 3e-3f) << x << ", " << y;
            } else if ((mip == 1 || mip == 2) && fromEdge == 0) {
              ASSERT_GE(ratio, 0.999f) << x << ", " << y;
              ASSERT_LE(ratio, 1.41f) << x << ", " << y;
            } else {
              ASSERT_NEAR(ratio, 1.0f, mip < 3 && fromEdge < 2 ? 0.05f : 3e-3f) << x << ", " << y << " channel " << ch;
            }
          }
        }
      }
    }
  }
}

TEST_F(SHEnvmapFilterTest, TheGpuMipsTakeAFaceAStepOnEveryGpu) {
  for (const uint32_t gpus : {1u, 2u}) {
    SCOPED_TRACE(testing::Message() << gpus << " GPUs");
    Make(0);
    o3dTexture* faces[6];
    for (o3dTexture*& f : faces) f = HalfFace(16, {1, 1, 1, 1});
    const int32_t refs = faces[0]->RefCount();
    filter->BeginFaces(faces);
    EXPECT_EQ(faces[0]->RefCount(), refs + 1);
    GpuProgressMask progress;
    progress.gpuCount = gpus;
    progress.Update(0, gpus, false);
    ASSERT_TRUE(WaitForGpuMips(&progress));
    std::vector<uint32_t> counters = {filter->Core().GpuStep()};
    uint32_t steps = 1;
    while (!filter->IsFinished() && steps < 100) {
      progress.Update(steps % gpus, gpus, false);
      filter->Step(nullptr, &progress);
      counters.push_back(filter->Core().GpuStep());
      ++steps;
    }
    EXPECT_EQ(steps, 18 * gpus);
    // The counter moves only once every GPU has drawn the face.
    for (uint32_t i = 0; i + 1 < counters.size(); ++i) EXPECT_EQ(counters[i], (i + 1) / gpus) << i;
    EXPECT_EQ(faces[0]->RefCount(), refs);
    filter->Step(nullptr, &progress);  // finished: nothing
    EXPECT_TRUE(filter->IsFinished());
    filter->Reset();
    EXPECT_EQ(filter->GetResult(), nullptr);
    EXPECT_EQ(filter->Core().GetState(), SHFilterCore::kIdle);
  }
}

TEST_F(SHEnvmapFilterTest, AResetWhileTheTasksRunWaitsForThemAndUnmapsTheCube) {
  Make(0);
  o3dTexture* faces[6];
  for (o3dTexture*& f : faces) f = HalfFace(256, {0.5f, 0.25f, 1.0f, 1.0f});
  for (int round = 0; round < 3; ++round) {
    filter->BeginFaces(faces);
    ASSERT_TRUE(filter->Core().Mapped());
    o3dTexture* cube = filter->Core().OutputCube();
    ASSERT_NE(cube, nullptr);
    cube->AddRef();
    filter->Reset();
    EXPECT_FALSE(filter->Core().Tasks().Running());
    EXPECT_FALSE(filter->Core().Mapped());
    EXPECT_EQ(filter->GetResult(), nullptr);
    EXPECT_EQ(filter->Core().GetState(), SHFilterCore::kIdle);
    for (uint32_t f = 0; f < 6; ++f) {
      for (uint32_t m = 3; m < 8; ++m) {
        o3dSurface* s = cube->GetSurface(f, m);
        EXPECT_FALSE(s->IsLocked()) << f << " " << m;
        s->Release();
      }
    }
    EXPECT_EQ(cube->RefCount(), 1) << "only the test still holds the cube";
    cube->Release();
  }
}

}  // namespace
