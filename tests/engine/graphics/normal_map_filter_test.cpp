// The star texture's normal map filter on the recording device: the output
// follows the input's size and format, the reciprocal sizes reach the
// effect, a flat source gives the flat normal, and a slope tilts it.
#include "engine/graphics/normal_map_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "tests/engine/renderer/view_fixture.h"

namespace {

// A node whose colour target 0 is a texture the test fills.
class SourceNode final : public RenderNode {
 public:
  explicit SourceNode(RenderPipeline* owner) : RenderNode(owner) {}
  void Render(oFragmentPipelineThreadManager*) override {}
};

class NormalMapFilterTest : public view_test::ViewTest {
 protected:
  void Teardown() override {
    filter_.reset();
    if (source_ != nullptr) source_->targets[0].texture = nullptr;
    source_.reset();
    for (o3dTexture* texture : textures_) texture->Release();
    textures_.clear();
    ViewTest::Teardown();
  }
  void Make() {
    filter_ = std::make_unique<NormalMapFilter>(pipeline);
    source_ = std::make_unique<SourceNode>(pipeline);
    filter_->SetInput(NormalMapFilter::kSourceInput, 0, source_.get(), 0, 0);
  }
  // Fills a new B8G8R8A8 source: red of texel (x, y) from `red`.
  o3dTexture* Source(uint32_t width, uint32_t height, uint8_t (*red)(uint32_t x, uint32_t y)) {
    o3dTexture* texture = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, width, height, 1,
                                                kO3dTextureRenderTarget | kO3dTextureCpuRead | kO3dTextureCpuWrite);
    EXPECT_NE(texture, nullptr);
    if (texture == nullptr) return nullptr;
    textures_.push_back(texture);
    o3dSurface* surface = texture->GetSurface(0, 0);
    const o3dLockedRect r = surface->Lock(nullptr, 0);
    EXPECT_NE(r.bits, nullptr);
    for (uint32_t y = 0; r.bits != nullptr && y < height; ++y) {
      uint8_t* row = static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch;
      for (uint32_t x = 0; x < width; ++x) {
        row[4 * x + 0] = 0;          // blue
        row[4 * x + 1] = 0;          // green
        row[4 * x + 2] = red(x, y);  // red
        row[4 * x + 3] = 255;
      }
    }
    if (r.bits != nullptr) surface->Unlock();
    surface->Release();
    source_->targets[0].texture = texture;
    return texture;
  }
  // The output's texels as (b, g, r, a) bytes.
  std::vector<uint8_t> Output() {
    std::vector<uint8_t> bytes;
    o3dTexture* texture = filter_->GetTexture(0);
    if (texture == nullptr) return bytes;
    o3dSurface* surface = texture->GetSurface(0, 0);
    const o3dLockedRect r = surface->Lock(nullptr, 1);
    for (uint32_t y = 0; r.bits != nullptr && y < surface->Height(); ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(r.bits) + size_t{y} * r.pitch;
      bytes.insert(bytes.end(), row, row + 4 * surface->Width());
    }
    if (r.bits != nullptr) surface->Unlock();
    surface->Release();
    return bytes;
  }
  // A float constant of the filter's effect as stored.
  float Constant(const char* name) {
    float value = -1.0f;
    const o3dxEffect* effect = filter_->Effect();
    const o3dxEffectParam* p = effect != nullptr ? effect->FindParameter(name, false) : nullptr;
    if (p == nullptr) return value;
    const int32_t bits = effect->ReadInt(p->handle);
    std::memcpy(&value, &bits, 4);
    return value;
  }

  std::unique_ptr<NormalMapFilter> filter_;
  std::unique_ptr<SourceNode> source_;
  std::vector<o3dTexture*> textures_;
};

TEST_F(NormalMapFilterTest, DisabledOrWithoutAnInputItDrawsNothingAndHasNoOutput) {
  Make();
  ASSERT_TRUE(filter_->HasEffect()) << "\"StarTextureCapture\" is in the program";
  filter_->Render(nullptr);  // no input texture
  EXPECT_EQ(filter_->Draws(), 0u);
  Source(8, 4, [](uint32_t, uint32_t) -> uint8_t { return 100; });
  filter_->Render(nullptr);  // disabled
  EXPECT_EQ(filter_->Draws(), 0u);
  EXPECT_EQ(filter_->GetTexture(0), nullptr);
}

TEST_F(NormalMapFilterTest, AFlatSourceGivesItsHeightInRedAndTheFlatNormal) {
  Make();
  filter_->SetEnabled(true);
  Source(512, 256, [](uint32_t, uint32_t) -> uint8_t { return 153; });
  filter_->Render(nullptr);
  ASSERT_EQ(filter_->Draws(), 1u);
  o3dTexture* output = filter_->GetTexture(0);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(filter_->GetTexture(1), nullptr);
  EXPECT_EQ(output->Width(), 512u);
  EXPECT_EQ(output->Height(), 256u);
  EXPECT_EQ(output->Format(), uint32_t{o3dFormat_B8G8R8A8un_In32});
  EXPECT_EQ(Constant("c_widthRCP"), 0.001953125f);
  EXPECT_EQ(Constant("c_heightRCP"), 0.00390625f);
  EXPECT_EQ(Constant("c_normalStrength"), 0.002f);
  const std::vector<uint8_t> texels = Output();
  ASSERT_EQ(texels.size(), 4u * 512 * 256);
  uint32_t wrong = 0;
  size_t firstWrong = 0;
  for (size_t i = 0; i < texels.size(); i += 4) {
    // 0.5 encodes as 127 or 128.
    const bool flat = texels[i + 2] == 153 && texels[i + 1] >= 127 && texels[i + 1] <= 128 && texels[i] >= 127 &&
                      texels[i] <= 128 && texels[i + 3] == 255;
    if (!flat && wrong++ == 0) firstWrong = i;
  }
  EXPECT_EQ(wrong, 0u) << "texel " << firstWrong / 4 << ": b g r a " << int(texels[firstWrong]) << " "
                       << int(texels[firstWrong + 1]) << " " << int(texels[firstWrong + 2]) << " "
                       << int(texels[firstWrong + 3]);
}

// A step in height tilts the normal against it (0.002 strength shows at
// the star texture's size): at the step the green channel (x) drops well
// below 0.5 while blue (no change down the image) stays; away from the step
// the normal is flat.
TEST_F(NormalMapFilterTest, AStepInHeightTiltsTheNormalAgainstIt) {
  Make();
  filter_->SetEnabled(true);
  Source(512, 256, [](uint32_t x, uint32_t) -> uint8_t { return x < 256 ? 0 : 255; });
  filter_->Render(nullptr);
  const std::vector<uint8_t> texels = Output();
  ASSERT_EQ(texels.size(), 4u * 512 * 256);
  const size_t step = 4 * (100 * 512 + 256), flat = 4 * (100 * 512 + 300);
  EXPECT_EQ(texels[step + 2], 255) << "red keeps the height";
  // B = 0.5 (half a texel left, linear), C - B = 0.5: n = (-1.95e-6, 0,
  // 1.91e-6) normalised, green 0.5 - 0.357.
  EXPECT_NEAR(texels[step + 1], 36, 2);
  EXPECT_GE(texels[step], 127);
  EXPECT_LE(texels[step], 128);
  EXPECT_GE(texels[flat + 1], 127);
  EXPECT_LE(texels[flat + 1], 128);
}

// The star texture resized after the first draw: the output follows (it
// kept the first size before).
TEST_F(NormalMapFilterTest, AResizedInputGetsAnOutputOfItsNewSize) {
  Make();
  filter_->SetEnabled(true);
  Source(512, 256, [](uint32_t, uint32_t) -> uint8_t { return 10; });
  filter_->Render(nullptr);
  ASSERT_NE(filter_->GetTexture(0), nullptr);
  const o3dTexture* first = filter_->GetTexture(0);
  filter_->Render(nullptr);
  EXPECT_EQ(filter_->GetTexture(0), first) << "the same size keeps the output";
  Source(256, 128, [](uint32_t, uint32_t) -> uint8_t { return 10; });
  filter_->Render(nullptr);
  ASSERT_NE(filter_->GetTexture(0), nullptr);
  EXPECT_EQ(filter_->GetTexture(0)->Width(), 256u);
  EXPECT_EQ(filter_->GetTexture(0)->Height(), 128u);
  filter_->SetEnabled(false);
  Source(64, 64, [](uint32_t, uint32_t) -> uint8_t { return 10; });
  filter_->Render(nullptr);
  EXPECT_EQ(filter_->GetTexture(0)->Width(), 256u) << "disabled: the last output stays";
}

}  // namespace
