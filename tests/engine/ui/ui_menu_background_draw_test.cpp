// The menu background draw: its picture from the named resources, the two
// scrolled layers and their wrap, drawn by the UI render node's pass on
// the recording device with the renderer's screen quads.
#include "engine/ui/ui_menu_background_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/ui/ui_named_resources.h"
#include "engine/ui/ui_render_node.h"
#include "platform/d3d11/sd3d_renderer_kernels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

TEST(UIMenuBackgroundLayerTest, AScrolledLayerSplitsWhereThePictureWraps) {
  using Quad = UIMenuBackgroundDraw::Quad;
  const struct {
    const char* name;
    float u, v;
    uint32_t count;
    Quad first, last;
  } cases[] = {
      {"no scroll: one quad over the target", 0, 0, 1, {-1, 1, 1, -1, 0, 0, 1, 1}, {-1, 1, 1, -1, 0, 0, 1, 1}},
      {"across only: two columns", 0.25f, 0, 2, {-1, 1, 0.5f, -1, 0.25f, 0, 1, 1}, {0.5f, 1, 1, -1, 0, 0, 0.25f, 1}},
      {"down only: two rows", 0, 0.75f, 2, {-1, 1, 1, 0.5f, 0, 0.75f, 1, 1}, {-1, 0.5f, 1, -1, 0, 0, 1, 0.75f}},
      {"both: four quads", 0.5f, 0.25f, 4, {-1, 1, 0, -0.5f, 0.5f, 0.25f, 1, 1}, {0, -0.5f, 1, -1, 0, 0, 0.5f, 0.25f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Quad q[UIMenuBackgroundDraw::kMaxQuadsPerLayer];
    ASSERT_EQ(UIMenuBackgroundDraw::LayerQuads(c.u, c.v, q), c.count);
    for (const auto& [got, want] : {std::pair{q[0], c.first}, std::pair{q[c.count - 1], c.last}}) {
      const float g[8] = {got.left, got.top, got.right, got.bottom, got.u0, got.v0, got.u1, got.v1};
      const float w[8] = {want.left, want.top, want.right, want.bottom, want.u0, want.v0, want.u1, want.v1};
      for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(g[i], w[i]) << "value " << i;
    }
    // The quads tile the target: their areas add up to the whole.
    float area = 0;
    for (uint32_t i = 0; i < c.count; ++i) area += (q[i].right - q[i].left) * (q[i].top - q[i].bottom);
    EXPECT_FLOAT_EQ(area, 4.0f);
  }
}

TEST(UIMenuBackgroundLayerTest, OffsetsAreWrappedIntoTheUnitRange) {
  UIMenuBackgroundDraw draw(nullptr);
  const float in[4] = {1.25f, -0.25f, std::numeric_limits<float>::quiet_NaN(), 3.0f};
  draw.SetOffsets(in);
  EXPECT_FLOAT_EQ(draw.Offsets()[0], 0.25f);
  EXPECT_FLOAT_EQ(draw.Offsets()[1], 0.75f);
  EXPECT_FLOAT_EQ(draw.Offsets()[2], 0.0f);
  EXPECT_FLOAT_EQ(draw.Offsets()[3], 0.0f);
  EXPECT_EQ(draw.AcquirePicture(), nullptr) << "no registry: no picture";
}

// A 4 x 4 picture whose texels name their own place, a 4 x 4 target, the
// renderer's screen quads with the built-in utility effect (its blit runs
// on the CPU), and the UI render node of a pipeline on the device.
class UIMenuBackgroundDrawTest : public o3d_test::DeviceTest {
 protected:
  static constexpr uint32_t kSide = 4;
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    sd3d::RegisterRendererKernels();
    effects = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects, nullptr);
    const o3dxEffectParam* none = nullptr;
    quads = std::make_unique<QuadRenderer>(device, effects,
                                           LoadBuiltinEffect(effects, "oFragmentUtils", nullptr, 0, &none));
    ASSERT_NE(quads->Effect(), nullptr);
    picture = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, kSide, kSide, 1, 0, "Picture");
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->EnsureResource());
    target = device->CreateTexture(UIRenderNode::kTargetFormat, kSide, kSide, 1, 0x006, "Target");
    ASSERT_NE(target, nullptr);
    surface = target->GetSurface(0, 0);
    ASSERT_NE(surface, nullptr);
    pipeline = std::make_unique<RenderPipeline>(nullptr, device);
  }
  void TearDown() override {
    pipeline.reset();
    o3dDeviceContext* context = device->GetImmediateContext();
    context->SetRenderTarget(0, nullptr);
    if (surface != nullptr) surface->Release();
    if (target != nullptr) target->Release();
    if (picture != nullptr) picture->Release();
    quads.reset();
    if (effects != nullptr) effects->Release();
    oSymbolTable::ReleaseGlobal();
    DeviceTest::TearDown();
  }
  // Texel (x, y) as the UI's targets hold it (premultiplied): blue 0x10 +
  // 0x20 x, green 0x18 + 0x30 y, red 0x80, each times alpha / 255, and
  // alpha `alpha(x, y)`.
  template <class Alpha>
  void FillPicture(Alpha alpha) {
    sd3d::Resource* r = picture->Gpu()->resource;
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const uint32_t a = alpha(x, y);
        const uint32_t straight[3] = {0x10 + 0x20 * x, 0x18 + 0x30 * y, 0x80};
        uint8_t bgra[4];
        for (int i = 0; i < 3; ++i) bgra[i] = static_cast<uint8_t>((straight[i] * a + 127) / 255);
        bgra[3] = static_cast<uint8_t>(a);
        std::memcpy(r->SubresourceBytes(0) + y * r->Layout(0).rowPitch + 4 * x, bgra, 4);
        texels[y][x] = {bgra[0], bgra[1], bgra[2], bgra[3]};
      }
    }
  }
  // The target's pixel as B, G, R, A bytes.
  std::array<uint8_t, 4> Pixel(uint32_t x, uint32_t y) const {
    sd3d::Resource* r = target->Gpu()->resource;
    std::array<uint8_t, 4> v;
    std::memcpy(v.data(), r->SubresourceBytes(0) + uint64_t{y} * r->Layout(0).rowPitch + 4 * uint64_t{x}, 4);
    return v;
  }
  void BindTarget() {
    o3dDeviceContext* context = device->GetImmediateContext();
    context->SetRenderTarget(0, surface);
    context->SetViewport(nullptr);
    context->Clear(1, 0, 1.0f, 0);
  }

  o3dxEffectSystem* effects = nullptr;
  std::unique_ptr<QuadRenderer> quads;
  o3dTexture* picture = nullptr;
  o3dTexture* target = nullptr;
  o3dSurface* surface = nullptr;
  std::unique_ptr<RenderPipeline> pipeline;
  UINamedResourceRegistry registry;
  std::array<std::array<std::array<int, 4>, kSide>, kSide> texels{};  // [y][x], B, G, R, A
};

TEST_F(UIMenuBackgroundDrawTest, ThePictureComesAndGoesWithTheMenuBackgroundsPublishedTexture) {
  UIMenuBackgroundDraw draw(&registry);
  const oSymbol name(UIMenuBackgroundDraw::kPictureName);
  EXPECT_NE(registry.Find(name), nullptr) << "the draw listens under the movie's name";
  EXPECT_EQ(draw.AcquirePicture(), nullptr);
  BindTarget();
  EXPECT_EQ(draw.Draw(device, quads.get()), 0u) << "nothing published: nothing drawn";
  registry.Publish(name, picture);
  o3dTexture* held = draw.AcquirePicture();
  EXPECT_EQ(held, picture);
  if (held != nullptr) held->Release();
  registry.Withdraw(name);
  EXPECT_EQ(draw.AcquirePicture(), nullptr) << "withdrawn: the blank texture, no picture";
  registry.Publish(name, picture);
  {
    UIMenuBackgroundDraw second(&registry);
    o3dTexture* also = second.AcquirePicture();
    EXPECT_EQ(also, picture) << "a draw made after the publication is handed it at once";
    if (also != nullptr) also->Release();
  }
  registry.Withdraw(name);
}

TEST_F(UIMenuBackgroundDrawTest, TheNodesPassDrawsBothLayersAtTheirOffsetsWrappingAtThePicturesEdges) {
  // The second layer's texels in column 0 are clear: there the first layer
  // shows through; in column 2 they are half clear: the first layer shows
  // through by half.
  FillPicture([](uint32_t x, uint32_t) { return static_cast<uint8_t>(x == 0 ? 0 : x == 2 ? 0x80 : 255); });
  UIMenuBackgroundDraw draw(&registry);
  registry.Publish(oSymbol(UIMenuBackgroundDraw::kPictureName), picture);
  UIRenderNode node(pipeline.get(), 1024);
  node.SetQuadRenderer(quads.get());
  const float offsets[4] = {0.5f, 0.25f, 0.25f, 0.0f};
  draw.SetOffsets(offsets);
  BindTarget();
  node.SubmitBackground(&draw);
  EXPECT_EQ(node.DrawBackground(), 4u + 2u) << "four quads of the first layer, two of the second";
  // Each layer puts picture texel ((x + u W) mod W, (y + v H) mod H) at
  // target pixel (x, y); the second is laid over the first as premultiplied
  // colour: second + first x (1 - second's alpha), alpha alike.
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      const std::array<int, 4>& second = texels[y][(x + 1) % kSide];
      const std::array<int, 4>& first = texels[(y + 1) % kSide][(x + 2) % kSide];
      const std::array<uint8_t, 4> p = Pixel(x, y);
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[i], second[i] + first[i] * (255 - second[3]) / 255.0, 1.0) << "channel " << i;
      }
    }
  }
  EXPECT_EQ(node.SubmittedBackground(), nullptr) << "a submission serves one draw step";
  EXPECT_EQ(node.DrawBackground(), 0u);

  // Hidden, or withdrawn by its owner: nothing is drawn.
  node.SubmitBackground(&draw);
  node.SetHidden(true);
  EXPECT_EQ(node.DrawBackground(), 0u);
  node.SetHidden(false);
  node.SubmitBackground(&draw);
  node.WithdrawBackground(&draw);
  EXPECT_EQ(node.SubmittedBackground(), nullptr);
  // Without the renderer's quads nothing is drawn either.
  node.SetQuadRenderer(nullptr);
  node.SubmitBackground(&draw);
  EXPECT_EQ(node.DrawBackground(), 0u);
  registry.Withdraw(oSymbol(UIMenuBackgroundDraw::kPictureName));
}

TEST_F(UIMenuBackgroundDrawTest, TheRenderSizeKeepsTheNodesTargetAndFormat) {
  UIRenderNode node(pipeline.get(), 1024);
  EXPECT_EQ(node.configured.width, 1024u);
  EXPECT_EQ(node.configured.height, 1024u);
  pipeline->dirty = 0;
  node.SetRenderSize(1281, 720);
  EXPECT_EQ(node.configured.width, 1281u);
  EXPECT_EQ(node.configured.height, 720u);
  EXPECT_EQ(node.configured.count, 1u) << "still one colour target";
  EXPECT_EQ(node.configured.formats[0], UIRenderNode::kTargetFormat);
  EXPECT_EQ(node.configured.sampleCount, 1u);
  EXPECT_TRUE(pipeline->IsDirty()) << "the pipeline makes the target again at the new size";
}

}  // namespace
