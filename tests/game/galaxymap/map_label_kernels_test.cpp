// The map's label kernels under the stand-in label effect on the recording
// device: a label quad drawn through the world matrix the render context
// writes lands where its world, view and projection put it and shows the
// cell of the label movie's texture that its scale and offset pick,
// upright, both set under the names the labels' parameter sources use;
// texels of alpha 0 leave the target as it was.
#include "game/galaxymap/map_label_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "engine/modelparts/uv_scale_offset_binding.h"
#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/ui/ui_movie_binding.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/engine/renderer/view_fixture.h"

namespace map_label_kernels_test {
namespace {

constexpr uint32_t kSize = 32;
// The label texture: 16 x 16 texels, four cells of 8 x 8 (red, green
// above, blue, clear below), the green cell's upper half brighter than its
// lower.
constexpr uint32_t kTexels = 16;

// The parameters the labels' sources set: their cell and the label movie's
// texture.
const char* const kParams[] = {UVScaleOffsetBinding::kParameterName, UIMovieMaterial::kTextureName};

std::array<float, 4> TexelOf(uint32_t x, uint32_t y) {
  if (y < 8) return x < 8 ? std::array<float, 4>{1, 0, 0, 1} : std::array<float, 4>{0, y < 4 ? 1.0f : 0.5f, 0, 1};
  return x < 8 ? std::array<float, 4>{0, 0, 1, 1} : std::array<float, 4>{0, 0, 0, 0};
}

class MapLabelKernelsTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    RegisterMapLabelKernels();
    recorder.SetPixelWork(true);
    scene = std::make_unique<FragmentScene>(manager.get(), pipeline, &camera);
    manager->activeViewScene = scene.get();
    camera.viewProjection = oMatrix44::Identity();
    camera.dirty &= ~static_cast<uint32_t>(RenderCamera::kDirtyViewProjection);
    effect = LoadBuiltinEffect(effects, "Materials/StandInMapLabel.fx", kParams, 2, params, kTechniques, 1, &technique);
    ASSERT_NE(effect, nullptr);
    ASSERT_GE(technique, 0);
    ASSERT_NE(params[0], nullptr);
    ASSERT_NE(params[1], nullptr);
    target = device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 1, kSize, kSize, kO3dUsageRenderTarget);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->EnsureResource());
    texture = device->CreateTexture(o3dFormat_R32G32B32A32f_In32, kTexels, kTexels, 1,
                                    kO3dTextureRenderTarget | kO3dTextureCpuRead);
    ASSERT_NE(texture, nullptr);
    o3dSurface* surface = texture->GetSurface(0, 0);
    const o3dLockedRect r = surface->Lock(nullptr, 3);
    ASSERT_NE(r.bits, nullptr);
    for (uint32_t y = 0; y < kTexels; ++y) {
      for (uint32_t x = 0; x < kTexels; ++x) {
        const std::array<float, 4> c = TexelOf(x, y);
        std::memcpy(static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch + 16 * x, c.data(), 16);
      }
    }
    surface->Unlock();
    surface->Release();
    const o3dVertexElement elements[] = {{o3dFormat_R32G32B32f_In32, "position", 0},
                                         {o3dFormat_R32G32f_In32, "texcoord", 0}};
    layout = device->GetVertexDeclaration(elements, 2, 1, 20);
    ASSERT_NE(layout, nullptr);
  }
  void Teardown() override {
    UnregisterMapLabelKernels();
    ReleaseBuiltinEffect(effect, params, 2);
    o3dDeviceContext* immediate = manager->GetRenderContext(true)->DeviceContext();
    immediate->SetRenderTarget(0, nullptr);
    if (layout != nullptr) layout->Release();
    if (texture != nullptr) texture->Release();
    if (target != nullptr) target->Release();
    manager->activeViewScene = nullptr;
    scene.reset();
    ViewTest::Teardown();
  }
  // The quad of the label model (0.5 by 0.25 about the origin, (0, 0) at
  // its top left) drawn with `world` sampling `cell`.
  void Draw(const oMatrix44& world, const float cell[4]) {
    RenderContext* rc = manager->GetRenderContext(true);
    o3dDeviceContext* dc = rc->DeviceContext();
    sd3d::Resource* r = target->Gpu()->resource;
    std::memset(r->SubresourceBytes(0), 0, size_t{r->Layout(0).rowPitch} * kSize);
    dc->SetRenderTarget(0, target);
    dc->SetDepthStencil(nullptr);
    const o3dViewport viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
    dc->SetViewport(&viewport);
    effect->SetBytes(params[0], cell, 16);
    effect->SetTexture(params[1], texture);
    effect->SetTechnique(technique);
    ASSERT_TRUE(effect->Apply());
    rc->SetWorldMatrix(world);
    // Two triangles, as the label model winds them (counter-clockwise, y up).
    const float corners[6][5] = {{-0.25f, 0.125f, 0, 0, 0}, {-0.25f, -0.125f, 0, 0, 1}, {0.25f, -0.125f, 0, 1, 1},
                                 {-0.25f, 0.125f, 0, 0, 0}, {0.25f, -0.125f, 0, 1, 1},  {0.25f, 0.125f, 0, 1, 0}};
    void* out = dc->LockTransientVertices(0, layout, 6);
    ASSERT_NE(out, nullptr);
    std::memcpy(out, corners, sizeof corners);
    dc->UnlockTransientVertices(0);
    dc->DrawPrimitive(4, 2, 0);
    dc->SetStreamSource(0, nullptr, 0, nullptr);
  }
  const uint8_t* Pixel(uint32_t x, uint32_t y) const {
    sd3d::Resource* r = target->Gpu()->resource;
    return r->SubresourceBytes(0) + size_t{y} * r->Layout(0).rowPitch + 4 * size_t{x};
  }
  // The box of the pixels drawn: {left, top, right, bottom}, all -1 when none.
  std::array<int, 4> Drawn() const {
    std::array<int, 4> box = {-1, -1, -1, -1};
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        const uint8_t* p = Pixel(x, y);
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
        if (box[0] < 0 || int(x) < box[0]) box[0] = int(x);
        if (box[1] < 0 || int(y) < box[1]) box[1] = int(y);
        if (int(x) > box[2]) box[2] = int(x);
        if (int(y) > box[3]) box[3] = int(y);
      }
    }
    return box;
  }

  static constexpr const char* kTechniques[1] = {"Main"};
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  o3dxEffect* effect = nullptr;
  const o3dxEffectParam* params[2] = {};
  int32_t technique = -1;
  o3dSurface* target = nullptr;
  o3dTexture* texture = nullptr;
  o3dVertexDeclaration* layout = nullptr;
};

TEST_F(MapLabelKernelsTest, AQuadShowsTheCellItsScaleAndOffsetPickWhereItsWorldPutsIt) {
  // Twice the size, moved right by a quarter of the screen.
  oMatrix44 world = oMatrix44::Identity();
  world.rows[0] = oVector4(2.0f, 0.0f, 0.0f, 0.0f);
  world.rows[1] = oVector4(0.0f, 2.0f, 0.0f, 0.0f);
  world.translation = oVector4(0.5f, 0.0f, 0.0f, 1.0f);
  struct Case {
    const char* name;
    float cell[4];
    uint8_t top[3], bottom[3];  // the colour near the label's top and bottom
  } const cases[] = {
      {"the red cell", {0.5f, 0.5f, 0.0f, 0.0f}, {255, 0, 0}, {255, 0, 0}},
      {"the green cell, bright row on top", {0.5f, 0.5f, 0.5f, 0.0f}, {0, 255, 0}, {0, 128, 0}},
      {"the blue cell", {0.5f, 0.5f, 0.0f, 0.5f}, {0, 0, 255}, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Draw(world, c.cell));
    // x from 0 to 1 in clip space (pixels 16 to 31), y from -0.25 to 0.25
    // (rows 12 to 19).
    const std::array<int, 4> box = Drawn();
    EXPECT_EQ(box, (std::array<int, 4>{16, 12, 31, 19}));
    // Inside the cell, clear of the half texel a bilinear sample takes
    // from the cell beside it.
    const uint8_t* top = Pixel(24, 13);
    const uint8_t* bottom = Pixel(24, 18);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(top[k], c.top[k], 2) << k;
      EXPECT_NEAR(bottom[k], c.bottom[k], 2) << k;
    }
  }
  // The clear cell leaves the target as it was, but for the half texel
  // its edges take from the cells beside it.
  const float clear[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  ASSERT_NO_FATAL_FAILURE(Draw(world, clear));
  for (uint32_t y = 13; y <= 18; ++y) {
    for (uint32_t x = 17; x <= 30; ++x)
      EXPECT_EQ(Pixel(x, y)[0] | Pixel(x, y)[1] | Pixel(x, y)[2] | Pixel(x, y)[3], 0) << x << ", " << y;
  }
}

}  // namespace
}  // namespace map_label_kernels_test
