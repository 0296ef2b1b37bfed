/*
 * Drives the tiled light pass on the recording device and checks what reaches its compute program.
 * A kernel registered under "tiled_lighting" stands in for the shader: when the pass dispatches,
 * it copies the group counts, constant block and bound slots into a list on the fixture. The tests
 * set the target and the light provider's contents, call Render, then compare that list with the
 * pass's own counters, the provider's call log and the recorded draws. A target has to be set
 * before Render, since SetUp leaves the target and its size alone.
 */
#include "engine/renderer/tiled_light_pass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/tiled_light_buffers.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_shader_code.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"

namespace {

using lighting_test::RecordingLightProvider;
using R = DeferredLightingRenderer;

// What the compute program saw of each dispatch.
struct Dispatch {
  uint32_t groups[3];
  std::vector<uint8_t> constants;
  std::vector<bool> views;  // slots 0-12 bound
  bool output;
};

class TiledLightPassTest : public lighting_test::DeferredLightingTest {
 protected:
  void SetUp() override {
    DeferredLightingTest::SetUp();
    // The kernel captures the fixture, so TearDown must replace it before the fixture goes away.
    // The constants are copied out here because the tests read them after Render has returned.
    sd3d::RegisterComputeKernel("tiled_lighting", [this](const sd3d::ComputeDispatch& d) {
      Dispatch seen{{d.groups[0], d.groups[1], d.groups[2]}, {}, {}, d.unorderedAccess[0] != nullptr};
      uint32_t size = 0;
      const uint8_t* bytes = d.inputs.Constants(0, &size);
      if (bytes != nullptr) seen.constants.assign(bytes, bytes + size);
      for (uint32_t slot = 0; slot <= 12; ++slot) seen.views.push_back(d.inputs.View(slot) != nullptr);
      dispatches.push_back(seen);
    });
    renderer = std::make_unique<R>(manager.get(), nullptr);
    settings = new DeferredLightingSettings();
    settings->lightProvider = &provider;
    pass = std::make_unique<TiledLightPass>(manager.get(), renderer.get(), settings);
    in.context = device->GetImmediateContext();
    in.camera = &camera;
    // The four inputs stay 64 by 64 whatever size SetTarget gives, so the expected tile counts
    // come from the target alone.
    for (o3dTexture** t : {&in.depth, &in.normalGloss, &in.albedoFlags, &in.specColourAO}) {
      *t = Texture(64, 64);
      (*t)->EnsureResource();
    }
  }
  // The pass was built from raw pointers to the renderer and settings, so it goes first. The null
  // check covers a SetUp that stopped before the settings were made.
  void TearDown() override {
    sd3d::RegisterComputeKernel("tiled_lighting", nullptr);
    pass.reset();
    for (o3dSurface* s : targets) s->Release();
    if (settings != nullptr) settings->Release();
    renderer.reset();
    DeferredLightingTest::TearDown();
  }
  // May be called again within a test to change the size; earlier surfaces stay in the list and
  // are released in TearDown.
  void SetTarget(uint32_t w, uint32_t h) {
    targets.push_back(device->CreateSurface(o3dFormat_R8G8B8A8un_In32, 0, w, h, kO3dUsageRenderTarget));
    in.target = targets.back();
    in.width = w;
    in.height = h;
  }
  // Reads from the latest dispatch, so at least one must have been recorded and offset + sizeof(T)
  // must lie within its constants. The memcpy allows a read at any byte offset.
  template <typename T>
  T At(size_t offset) const {
    T value;
    std::memcpy(&value, dispatches.back().constants.data() + offset, sizeof(T));
    return value;
  }

  std::unique_ptr<R> renderer;
  DeferredLightingSettings* settings = nullptr;
  RecordingLightProvider provider;
  std::unique_ptr<TiledLightPass> pass;
  LightPassInputs in;
  std::vector<o3dSurface*> targets;
  std::vector<Dispatch> dispatches;
};

TEST_F(TiledLightPassTest, TheProgramsAreComputeDescriptionsWithTheLightBindings) {
  for (uint32_t i = 0; i < 2; ++i) {
    uint32_t size = 0;
    const uint8_t* code = TiledLightPass::ProgramCode(i, &size);
    sd3d::ShaderCode parsed;
    std::string error;
    ASSERT_TRUE(sd3d::ParseShaderCode(code, size, &parsed, &error)) << error;
    EXPECT_EQ(parsed.stage, sd3d::kStageCompute);
    // One constant block, thirteen views and one output make 15; the assertion also guards the
    // indexing up to 14 below.
    ASSERT_EQ(parsed.bindings.size(), 15u);
    EXPECT_EQ(parsed.bindings[0].kind, 0);  // the constant block at slot 0
    for (uint8_t slot = 0; slot <= 12; ++slot) {
      EXPECT_EQ(parsed.bindings[1 + slot].kind, 1);
      EXPECT_EQ(parsed.bindings[1 + slot].slot, slot);
    }
    EXPECT_EQ(parsed.bindings[14].kind, 3);  // the output at view 0
    EXPECT_EQ(parsed.bindings[14].slot, 0);
  }
}

TEST_F(TiledLightPassTest, OneDispatchOverSixteenPixelTilesReadsTheFramesConstantBlock) {
  SetTarget(1920, 1080);
  const DepthPartition partitions[2] = {{0.0f, 0.5f, 0.1f, 27.0f, 0.75f, 128}, {0.5f, 1.0f, -1.0f, -1.0f, 1.0f, 0}};
  ASSERT_TRUE(settings->SetPartitions(partitions, 2));
  settings->diffuseAOControl = 0.5f;
  settings->specularAOControl = 0.25f;
  settings->iblModel = 2;
  settings->gammaSpaceShadowFilter = 1;
  settings->directionalShadowFilterMode = 4;
  settings->spotShadowFilterMode = 6;
  settings->normalsEncoding = 1;
  // Eight floats a point light and fifteen a spot light, so this frame has three points and two
  // spots.
  provider.points.assign(8 * 3, 1.0f);
  provider.spots.assign(15 * 2, 1.0f);
  provider.shadowedSpots.push_back(nullptr);
  const uint64_t before = pass->uploadedBytes;
  pass->Render(in);
  ASSERT_EQ(dispatches.size(), 1u);
  // This refers into the vector, so it must not be used after the second Render below, which
  // appends another entry and may move the storage.
  const Dispatch& d = dispatches[0];
  // 1920 / 16 = 120 exactly; 1080 / 16 = 67.5, so the partly covered last row still gets a group:
  // 68.
  EXPECT_EQ(std::vector<uint32_t>(d.groups, d.groups + 3), (std::vector<uint32_t>{120, 68, 1}));
  ASSERT_EQ(d.constants.size(), 432u);
  EXPECT_TRUE(d.output);
  // Inputs 0-3, no SSAO or shadow texture; the point and spot buffers, no
  // tube buffer (none was ever added), the single black directional entry.
  EXPECT_EQ(d.views,
            (std::vector<bool>{true, true, true, true, false, false, true, true, true, true, false, false, true}));
  struct U32 {
    size_t offset;
    uint32_t value;
  };
  for (const U32& c : {U32{0, 1920}, U32{4, 1080}, U32{8, 120}, U32{12, 68}, U32{380, 2}, U32{384, 1}, U32{388, 4},
                       U32{392, 1}, U32{396, 1}, U32{400, 3}, U32{404, 2}, U32{408, 0}, U32{412, 1}, U32{416, 0}}) {
    EXPECT_EQ(At<uint32_t>(c.offset), c.value) << c.offset;
  }
  struct F32 {
    size_t offset;
    float value;
  };
  camera.UpdateViewProjection();
  const oMatrix44 uvToLighting = R::UvToLightingMatrix(camera);
  // Matrix offsets are the matrix's start plus the element's place in rows of 16 bytes: row 2, z
  // is 2 * 16 + 8 = 40, and the translation is the fourth row, so its w is 48 + 12 = 60.
  for (const F32& c : {F32{336, 10.0f}, F32{340, 20.0f}, F32{344, 30.0f}, F32{360, 1.0f}, F32{368, 0.5f},
                       F32{372, 0.25f}, F32{376, 0.75f}, F32{16 + 40, camera.viewProjection.rows[2].z()},
                       F32{80 + 60, camera.projection.translation.w()}, F32{208 + 48, uvToLighting.translation.x()},
                       F32{272 + 56, camera.view.translation.z()}}) {
    EXPECT_EQ(At<float>(c.offset), c.value) << c.offset;
  }
  // 96 bytes of points, 112 of spots, 36 for the directional entry and 432 of constants: 676. A
  // spot light takes 56 bytes in the buffer although the provider supplies 15 floats, or 60 bytes.
  EXPECT_EQ(pass->uploadedBytes - before, 3u * 32 + 2u * 56 + 36 + 432);
  // The shadowed spot lights were never asked for.
  EXPECT_EQ(provider.calls, (std::vector<std::string>{"points", "spots", "tubes", "directional"}));
  // A frame in which the provider adds no point lights has none (not the
  // last frame's three).
  provider.points.clear();
  pass->Render(in);
  EXPECT_EQ(At<uint32_t>(400), 0u);
  EXPECT_EQ(At<uint32_t>(404), 2u);
}

TEST_F(TiledLightPassTest, TheOutputTextureFollowsTheTargetSize) {
  SetTarget(320, 200);
  pass->Render(in);
  ASSERT_NE(pass->OutputTexture(), nullptr);
  EXPECT_EQ(pass->OutputTexture()->Width(), 320u);
  EXPECT_EQ(pass->outputRecreated, 1);
  const uint64_t bytes = pass->gpuBytes;
  // Clearing the counter makes each later check cover the frames since this point: none recreated
  // at the same size, then one after the resize.
  pass->outputRecreated = 0;
  pass->Render(in);
  EXPECT_EQ(pass->outputRecreated, 0);
  EXPECT_EQ(pass->gpuBytes, bytes);
  SetTarget(640, 360);
  pass->Render(in);
  EXPECT_EQ(pass->outputRecreated, 1);
  EXPECT_EQ(pass->OutputTexture()->Height(), 360u);
  EXPECT_GT(pass->gpuBytes, bytes);
  EXPECT_EQ(dispatches.size(), 3u);
  EXPECT_EQ(dispatches.back().groups[0], 40u);
  // 360 / 16 = 22.5, rounded up to 23.
  EXPECT_EQ(dispatches.back().groups[1], 23u);
}

TEST_F(TiledLightPassTest, ImageBasedLightingFollowsTheDispatchAndAMissingComputeContextSkipsTheFrame) {
  SetTarget(64, 64);
  EnvmapTextureSet* set = new EnvmapTextureSet(Texture(), Texture(), nullptr);
  ASSERT_TRUE(settings->SetIBLBox(0, oVector4::Zero(), oVector4(1, 1, 1, 0), set));
  // Drops the test's own reference; the render below still draws with the set through the
  // settings.
  set->Release();
  size_t mark = DrawMark();
  pass->Render(in);
  ASSERT_EQ(dispatches.size(), 1u);
  std::vector<std::string> techniques = Techniques(DrawsSince(mark, renderer->Effect()));
  // The blit of the lit image, then the IBL quad.
  EXPECT_EQ(techniques, (std::vector<std::string>{"other", "RenderIBL"}));
  // Makes the next deferred context creation fail. The pass must then give up before it asks the
  // provider for lights, so the dispatch count stays at 1 and neither the blit nor the IBL quad is
  // drawn.
  recorder.FailNext(sd3d::Call::CreateDeferredContext, 1, sd3d::kErrorInvalidCall);
  mark = DrawMark();
  // The first frame filled this log, so it is emptied to show only the failed frame's calls.
  provider.calls.clear();
  pass->Render(in);
  EXPECT_EQ(dispatches.size(), 1u);
  EXPECT_TRUE(DrawsSince(mark, renderer->Effect()).empty());
  EXPECT_TRUE(provider.calls.empty());
}

}  // namespace
