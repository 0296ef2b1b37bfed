// The diffuse irradiance filter on the recording device: the quadrant
// solid-angle texture, the six weighted input faces of a cube, and the
// cosine-weighted sum of the five faces an output face sees, against a
// scalar reference; the cube face frames against the device's own faces.
#include "engine/postfx/diffuse_irradiance_filter.h"

#include "engine/postfx/importance_envmap_filter.h"
#include "engine/postfx/sh_envmap_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "device_images.h"
#include "engine/renderer/quad_renderer.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_pixels.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace {

using namespace HighDynamicRange;

constexpr double kIrradiancePi = 3.14159265358979323846;
constexpr uint32_t kInputEdge = 16;
constexpr uint32_t kSourceEdge = 32;

// The solid angle of the square of edge `edge` centred on (x, y).
float SquareSolidAngle(float x, float y, float edge) {
  return TexelSolidAngle(x - 0.5f * edge, y - 0.5f * edge, x + 0.5f * edge, y + 0.5f * edge);
}

// One colour a face of the source cube.
const std::array<float, 4> kFaceColours[6] = {
    {1.0f, 0.5f, 0.25f, 1.0f}, {2.0f, 0.0f, 1.0f, 1.0f}, {0.25f, 4.0f, 0.5f, 1.0f},
    {0.5f, 0.5f, 3.0f, 1.0f},  {8.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 2.0f, 6.0f, 1.0f},
};

class DiffuseIrradianceFilterTest : public postfx_test::DeviceImageTest {
 protected:
  void SetUp() override {
    DeviceImageTest::SetUp();
    effects->BeginUse();
    filter = std::make_unique<DiffuseIrradianceFilter>(kInputEdge, PipelineDrawTools{device, effects, quads.get()});
    effects->EndUse();
  }
  void TearDown() override {
    filter.reset();
    UnregisterDiffuseIrradianceKernels();
    DeviceImageTest::TearDown();
  }
  // A float cube whose faces have the colours given.
  o3dTexture* Cube(uint32_t edge, const std::array<float, 4>* colours) {
    o3dTexture* cube = Keep(
        device->CreateCubeTexture(o3dFormat_R32G32B32A32f_In32, edge, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
    EXPECT_NE(cube, nullptr);
    for (uint32_t face = 0; cube != nullptr && face < 6; ++face) {
      o3dSurface* s = cube->GetSurface(face, 0);
      const o3dLockedRect r = s->Lock(nullptr, 3);
      EXPECT_NE(r.bits, nullptr);
      for (uint32_t y = 0; r.bits != nullptr && y < edge; ++y) {
        for (uint32_t x = 0; x < edge; ++x) {
          std::memcpy(static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch + 16 * x, colours[face].data(), 16);
        }
      }
      if (r.bits != nullptr) s->Unlock();
      s->Release();
    }
    return cube;
  }
  static void FrameDirection(const CubeFaceFrame& f, double u, double v, double out[3]) {
    double length = 0;
    for (int i = 0; i < 3; ++i) {
      out[i] = f.base[i] + u * f.u[i] + v * f.v[i];
      length += out[i] * out[i];
    }
    for (int i = 0; i < 3; ++i) out[i] /= std::sqrt(length);
  }

  std::unique_ptr<DiffuseIrradianceFilter> filter;
};

TEST_F(DiffuseIrradianceFilterTest, TheSolidAngleTextureHoldsEachQuadrantTexelsSquareAndTheFramesAreTheDevicesFaces) {
  ASSERT_NE(filter->Effect(), nullptr);
  o3dTexture* angles = filter->SolidAngleTexture();
  ASSERT_NE(angles, nullptr);
  EXPECT_EQ(angles->Width(), kInputEdge / 2);
  EXPECT_EQ(angles->Format(), o3dFormat_R16G16B16A16f_In16);
  EXPECT_EQ(filter->SolidAngleCharge().Amount(), o3dSurfaceSize(o3dFormat_R16G16B16A16f_In16, 8, 8));
  const postfx_test::DeviceImage texels = ReadHalves(angles);
  double sum = 0;
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const float expected = SquareSolidAngle((x + 0.5f) / 8, (y + 0.5f) / 8, 1.0f / kInputEdge);
      for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(texels[y * 8 + x][c], expected, 1e-3 * expected) << x << ", " << y << " channel " << c;
      }
      sum += texels[y * 8 + x][0];
    }
  }
  // Squares of a texel's own edge (1/8 here) tile the quadrant, a
  // twenty-fourth of the sphere; the texture's squares, of edge 1/16, hold
  // about a quarter of that.
  double tiled = 0;
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) tiled += SquareSolidAngle((x + 0.5f) / 8, (y + 0.5f) / 8, 1.0f / 8);
  }
  EXPECT_NEAR(tiled, 4 * kIrradiancePi / 24, 1e-5);
  EXPECT_NEAR(sum / tiled, 0.25, 0.005);

  // Each face's frame points, at every texel centre, at that face and texel
  // of the device's cubes.
  for (uint32_t face = 0; face < 6; ++face) {
    for (const float u : {0.03125f, 0.5f, 0.96875f}) {
      for (const float v : {0.03125f, 0.40625f, 0.96875f}) {
        const CubeFaceFrame& f = CubeFace(face);
        const float d[3] = {f.base[0] + u * f.u[0] + v * f.v[0], f.base[1] + u * f.u[1] + v * f.v[1],
                            f.base[2] + u * f.u[2] + v * f.v[2]};
        uint32_t got = 9;
        float gu = -1, gv = -1;
        ASSERT_TRUE(sd3d::SelectCubeFace(d, &got, &gu, &gv));
        EXPECT_EQ(got, face);
        EXPECT_FLOAT_EQ(gu, u);
        EXPECT_FLOAT_EQ(gv, v);
      }
    }
    EXPECT_EQ(OppositeCubeFace(face) / 2, face / 2);
    EXPECT_NE(OppositeCubeFace(face), face);
  }
}

TEST_F(DiffuseIrradianceFilterTest, InputsWeightTheCubeAndEachOutputFaceSumsTheFiveFacesItSees) {
  o3dTexture* cube = Cube(kSourceEdge, kFaceColours);
  ASSERT_NE(cube, nullptr);
  const int32_t refs = cube->RefCount();
  effects->BeginUse();
  filter->SetSource(cube, 0);
  EXPECT_EQ(cube->RefCount(), refs + 1);
  EXPECT_TRUE(filter->PrepareInputs());
  effects->EndUse();
  EXPECT_EQ(filter->PreparedCount(), 6u);
  EXPECT_EQ(filter->Source(), nullptr);

  // Input texel (x, y) of face i: the face's colour times the solid angle of
  // its quadrant texel.
  std::vector<postfx_test::DeviceImage> inputs;
  for (uint32_t i = 0; i < 6; ++i) {
    o3dTexture* input = filter->PreparedInput(i);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->Width(), kInputEdge);
    inputs.push_back(ReadHalves(input));
    for (const uint32_t x : {0u, 5u, 15u}) {
      for (const uint32_t y : {0u, 8u, 15u}) {
        const float qx = std::fabs(2.0f * (x + 0.5f) / kInputEdge - 1.0f);
        const float qy = std::fabs(2.0f * (y + 0.5f) / kInputEdge - 1.0f);
        const float w = SquareSolidAngle(qx, qy, 1.0f / kInputEdge);
        for (uint32_t c = 0; c < 3; ++c) {
          EXPECT_NEAR(inputs[i][y * kInputEdge + x][c], kFaceColours[i][c] * w, 2e-3 * kFaceColours[i][c] * w + 1e-7)
              << "face " << i << " texel " << x << ", " << y << " channel " << c;
        }
        EXPECT_EQ(inputs[i][y * kInputEdge + x][3], 0.0f);
      }
    }
  }
  // A second call without a new source draws nothing.
  o3dTexture* before[6];
  for (uint32_t i = 0; i < 6; ++i) before[i] = filter->PreparedInput(i);
  effects->BeginUse();
  EXPECT_TRUE(filter->PrepareInputs());
  effects->EndUse();
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(filter->PreparedInput(i), before[i]);

  // Each output face, over a target that held something else: the first
  // face drawn replaces it.
  o3dTexture* irradiance = Keep(
      device->CreateCubeTexture(o3dFormat_R16G16B16A16f_In16, 16, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
  ASSERT_NE(irradiance, nullptr);
  for (uint32_t face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    o3dSurface* target = irradiance->GetSurface(face, 0);
    const float junk[4] = {1000, 1000, 1000, 1000};
    o3dDeviceContext::Current()->SetRenderTarget(0, target);
    o3dDeviceContext::Current()->ClearTargets(1, junk, 1.0f, 0);
    o3dDeviceContext::Current()->SetRenderTarget(0, nullptr);
    effects->BeginUse();
    filter->FilterFace(target, face);
    effects->EndUse();
    target->Release();
    const postfx_test::DeviceImage out = ReadHalves(irradiance, face);
    for (const uint32_t x : {0u, 7u, 15u}) {
      for (const uint32_t y : {0u, 9u, 15u}) {
        double n[3];
        FrameDirection(CubeFace(face), (x + 0.5) / 16, (y + 0.5) / 16, n);
        double expected[3] = {};
        for (uint32_t i = 0; i < 6; ++i) {
          if (i == OppositeCubeFace(face)) continue;
          for (uint32_t j = 0; j < kInputEdge; ++j) {
            for (uint32_t k = 0; k < kInputEdge; ++k) {
              double l[3];
              FrameDirection(CubeFace(i), (k + 0.5) / kInputEdge, (j + 0.5) / kInputEdge, l);
              const double cosine = std::clamp(n[0] * l[0] + n[1] * l[1] + n[2] * l[2], 0.0, 1.0);
              for (uint32_t c = 0; c < 3; ++c) expected[c] += inputs[i][j * kInputEdge + k][c] * cosine;
            }
          }
        }
        for (uint32_t c = 0; c < 3; ++c) {
          EXPECT_NEAR(out[y * 16 + x][c], expected[c], 2e-3 * expected[c] + 1e-6)
              << "texel " << x << ", " << y << " channel " << c;
        }
        EXPECT_EQ(out[y * 16 + x][3], 0.0f);
      }
    }
  }
  effects->BeginUse();
  filter->ReleaseInputs();
  effects->EndUse();
  EXPECT_EQ(filter->PreparedCount(), 0u);
  EXPECT_EQ(filter->PreparedInput(0), nullptr);
}

TEST_F(DiffuseIrradianceFilterTest, AUniformCubeGivesAboutAQuarterOfPiAtAFacesCentre) {
  std::array<float, 4> white[6];
  for (auto& c : white) c = {1.0f, 1.0f, 1.0f, 1.0f};
  o3dTexture* cube = Cube(kSourceEdge, white);
  ASSERT_NE(cube, nullptr);
  o3dTexture* irradiance = Keep(
      device->CreateCubeTexture(o3dFormat_R16G16B16A16f_In16, 16, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
  effects->BeginUse();
  filter->SetSource(cube, 0);
  ASSERT_TRUE(filter->PrepareInputs());
  o3dSurface* target = irradiance->GetSurface(4, 0);
  filter->FilterFace(target, 4);
  target->Release();
  effects->EndUse();
  const postfx_test::DeviceImage out = ReadHalves(irradiance, 4);
  // The cosine over the hemisphere is pi; the weights hold about a quarter
  // of each texel's solid angle.
  for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(out[8 * 16 + 8][c], kIrradiancePi / 4, 0.01 * kIrradiancePi / 4);
}

// Inputs the device cannot make (edges past 16 bits): nothing is prepared
// and the source is kept for the next call.
TEST_F(DiffuseIrradianceFilterTest, InputsTheDeviceCannotMakeLeaveTheJobWhereItWas) {
  std::array<float, 4> grey[6];
  for (auto& c : grey) c = {0.5f, 0.5f, 0.5f, 1.0f};
  o3dTexture* cube = Cube(kSourceEdge, grey);
  ASSERT_NE(cube, nullptr);
  effects->BeginUse();
  DiffuseIrradianceFilter huge(0x10000, PipelineDrawTools{device, effects, quads.get()});
  EXPECT_EQ(huge.SolidAngleTexture(), nullptr);
  EXPECT_EQ(huge.SolidAngleCharge().Amount(), 0u);
  huge.SetSource(cube, 0);
  EXPECT_FALSE(huge.PrepareInputs());
  EXPECT_FALSE(huge.PrepareInputs());
  effects->EndUse();
  EXPECT_EQ(huge.PreparedCount(), 0u);
  EXPECT_EQ(huge.PreparedInput(0), nullptr);
  EXPECT_EQ(huge.Source(), cube);
}

}  // namespace

namespace {

// The environment filters choose their techniques by index: each built-in
// effect has every technique and parameter at the place its filter uses.
TEST_F(DiffuseIrradianceFilterTest, TheFiltersEffectsHoldTheirTechniquesAtTheirIndices) {
  struct Case {
    const char* effect;
    std::vector<const char*> techniques;
    const char* const* params;
    uint32_t paramCount;
  };
  const Case cases[] = {
      {kDiffuseIrradianceEffectName,
       {std::begin(DiffuseIrradianceFilter::kTechniqueNames), std::end(DiffuseIrradianceFilter::kTechniqueNames)},
       DiffuseIrradianceFilter::kParamNames,
       DiffuseIrradianceFilter::kParamCount},
      {kImportanceEnvmapEffectName,
       {ImportanceEnvmapFilter::kTechniqueName},
       ImportanceEnvmapFilter::kParamNames,
       ImportanceEnvmapFilter::kParamCount},
      {kSHCubemapEffectName,
       {std::begin(SHFilterCore::kTechniqueNames), std::end(SHFilterCore::kTechniqueNames)},
       SHFilterCore::kParamNames,
       SHFilterCore::kParamCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    std::vector<const o3dxEffectParam*> params(c.paramCount);
    std::vector<int32_t> indices(c.techniques.size());
    o3dxEffect* effect =
        LoadBuiltinEffect(effects, c.effect, c.params, c.paramCount, params.data(), c.techniques.data(),
                          static_cast<uint32_t>(c.techniques.size()), indices.data());
    ASSERT_NE(effect, nullptr);
    for (uint32_t i = 0; i < indices.size(); ++i) EXPECT_EQ(indices[i], static_cast<int32_t>(i)) << c.techniques[i];
    for (uint32_t i = 0; i < c.paramCount; ++i) EXPECT_NE(params[i], nullptr) << c.params[i];
    ReleaseBuiltinEffect(effect, params.data(), c.paramCount);
  }
}

}  // namespace
