#include "galaxy/bodytextures/planet_texture_params.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "src/core/o3d/o3d_device_object.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

// Records the registrations in order as "kind:name".
class Collector final : public IMaterialParameterCollector {
 public:
  void RegisterTexture(const TextureParamRecord* r) override { calls.push_back(std::string("t:") + r->name.Text()); }
  void RegisterCameraVector(const VectorParamRecord* r) override {
    calls.push_back(std::string("c:") + r->name.Text());
  }
  void RegisterVector(const VectorParamRecord* r) override { calls.push_back(std::string("v:") + r->name.Text()); }
  std::vector<std::string> calls;
};

class PlanetTextureParamsTest : public o3d_test::DrawTest {};

TEST_F(PlanetTextureParamsTest, ItBindsItsNineParametersInOrderWithTheirStartValues) {
  auto* params = new PlanetTextureParams();
  Collector collector;
  params->Bind(&collector);
  const std::vector<std::string> expected = {"t:pDiffuseTexture",  "t:pHeightTexture", "t:pNormalTexture",
                                             "t:pEmissiveTexture", "c:pCam",           "v:pCamMatrix0",
                                             "v:pCamMatrix1",      "v:pCamMatrix2",    "v:pSphereScale"};
  EXPECT_EQ(collector.calls, expected);
  for (uint32_t row = 0; row < 3; ++row) {
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(params->Basis(row).value[i], i == row ? 1.0f : 0.0f);
    EXPECT_EQ(params->Basis(row).version, 1u);
  }
  EXPECT_EQ(params->SphereScale().value[3], 1.0f);
  EXPECT_EQ(params->Camera().value[0], 0.0f);
  params->AddRef();
  params->Release();  // the first count still holds it
  EXPECT_EQ(params->SphereScale().value[0], 1.0f);
  params->Release();
}

TEST_F(PlanetTextureParamsTest, TexturesMoveTheVersionOnlyWhenTheyChangeAndNullLetsGo) {
  auto* params = new PlanetTextureParams();
  o3dTexture* texture = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 16, 8, 1, kO3dTextureRenderTarget);
  params->SetDiffuseTexture(texture);
  EXPECT_EQ(params->Texture(PlanetTextureParams::kDiffuse).version, 2u);
  EXPECT_EQ(texture->RefCount(), 2);
  EXPECT_EQ(params->Charged(PlanetTextureParams::kDiffuse), 16u * 8u * 4u);
  params->SetDiffuseTexture(texture);  // the same: no version
  EXPECT_EQ(params->Texture(PlanetTextureParams::kDiffuse).version, 2u);
  EXPECT_EQ(texture->RefCount(), 2);
  params->SetDiffuseTexture(nullptr);
  EXPECT_EQ(params->Texture(PlanetTextureParams::kDiffuse).texture, nullptr);
  EXPECT_EQ(params->Held(PlanetTextureParams::kDiffuse), nullptr);
  EXPECT_EQ(params->Texture(PlanetTextureParams::kDiffuse).version, 3u);
  EXPECT_EQ(params->Charged(PlanetTextureParams::kDiffuse), 0u);
  EXPECT_EQ(texture->RefCount(), 1);
  // Each slot is its own.
  params->SetNormalTexture(texture);
  EXPECT_EQ(params->Texture(PlanetTextureParams::kNormal).texture, texture);
  EXPECT_EQ(params->Texture(PlanetTextureParams::kHeight).version, 1u);
  params->Release();  // lets the normal texture go
  EXPECT_EQ(texture->RefCount(), 1);

  // The last reference dropped on another thread waits for the device's
  // drain.
  auto* holder = new PlanetTextureParams();
  holder->SetHeightTexture(texture);
  texture->Release();
  std::thread([&] { holder->SetHeightTexture(nullptr); }).join();
  EXPECT_EQ(o3dDrainDeferredReleases(), 1u);
  holder->Release();
}

TEST_F(PlanetTextureParamsTest, TheViewGivesTheCameraBasisAndStraightUpFallsBackToZ) {
  auto* params = new PlanetTextureParams();
  const float forward[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  params->SetView(forward);
  // right = z x y = (-1, 0, 0); up = z x right = (0, -1, 0).
  const float right[3] = {-1.0f, 0.0f, 0.0f}, up[3] = {0.0f, -1.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(params->Basis(0).value[i], right[i]);
    EXPECT_FLOAT_EQ(params->Basis(1).value[i], up[i]);
    EXPECT_FLOAT_EQ(params->Basis(2).value[i], forward[i]);
  }
  EXPECT_EQ(params->Camera().version, 2u);
  EXPECT_EQ(params->Basis(0).version, 2u);
  EXPECT_EQ(params->Basis(2).version, 1u);  // (0, 0, 1) already
  params->SetView(forward);  // unchanged: no versions move
  EXPECT_EQ(params->Camera().version, 2u);
  EXPECT_EQ(params->Basis(0).version, 2u);

  const float skyward[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  params->SetView(skyward);
  for (uint32_t row = 0; row < 2; ++row) {
    EXPECT_EQ(params->Basis(row).value[0], 0.0f);
    EXPECT_EQ(params->Basis(row).value[1], 0.0f);
    EXPECT_EQ(params->Basis(row).value[2], 1.0f);
  }
  // The w lane alone moves "pCam" but not the basis.
  const float withW[4] = {0.0f, 1.0f, 0.0f, 5.0f};
  const uint32_t basis = params->Basis(2).version;
  params->SetView(withW);
  EXPECT_EQ(params->Camera().version, 4u);
  EXPECT_EQ(params->Basis(2).version, basis);

  const float scale[4] = {1.0f, 1.0f, 1.0f, 9.0f};
  params->SetSphereScale(scale);  // only w differs: unchanged
  EXPECT_EQ(params->SphereScale().version, 1u);
  const float squashed[4] = {1.0f, 0.9f, 1.0f, 1.0f};
  params->SetSphereScale(squashed);
  EXPECT_EQ(params->SphereScale().version, 2u);
  EXPECT_EQ(params->SphereScale().value[1], 0.9f);
  params->Release();
}

}  // namespace
