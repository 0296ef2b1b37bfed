// The SMAA node on the recording device with its effect as the program
// holds it: the binding's parameters, techniques and the two tables it
// fills, a lock that fails leaving a table unfilled, the node's defaults and
// internal targets by size, and its four modes through the real kernels on
// small images (an untouched source, the edge image, the weights, a long
// straight edge left alone and a sloped one softened only along its steps).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/postfx/antialiasing_nodes.h"
#include "engine/postfx/smaa_tables.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/engine/postfx/device_images.h"

namespace {

namespace smaa = HighDynamicRange::smaa;
using Image = postfx_test::DeviceImage;
using SmaaNodeTest = postfx_test::DeviceImageTest;

std::vector<uint8_t> Bytes(o3dTexture* t, uint32_t rowBytes) {
  std::vector<uint8_t> out(size_t{rowBytes} * t->Height());
  o3dSurface* s = t->GetSurface(0, 0);
  const o3dLockedRect r = s->Lock(nullptr, 1);
  EXPECT_NE(r.bits, nullptr);
  if (r.bits != nullptr) {
    for (uint32_t y = 0; y < t->Height(); ++y) {
      std::memcpy(out.data() + size_t{y} * rowBytes, static_cast<const uint8_t*>(r.bits) + size_t{y} * r.pitch,
                  rowBytes);
    }
    s->Unlock();
  }
  s->Release();
  return out;
}

TEST_F(SmaaNodeTest, TheBindingFindsItsNamesAndFillsBothTables) {
  SMAAEffectParams binding(device, effects, quads.get());
  ASSERT_NE(binding.Effect(), nullptr) << "the effect is built into the program";
  for (uint32_t i = 0; i < SMAAEffectParams::kParams; ++i) EXPECT_NE(binding.Param(i), nullptr) << i;
  for (uint32_t i = 0; i < SMAAEffectParams::kTechniques; ++i) EXPECT_GE(binding.Technique(i), 0) << i;

  struct Table {
    o3dTexture* texture;
    uint32_t width, height, format, rowBytes;
    const std::vector<uint8_t>& bytes;
  };
  const Table tables[] = {
      {binding.AreaTexture(), 160, 560, o3dFormat_R8G8un_In8, 320, smaa::AreaTable()},
      {binding.SearchTexture(), 64, 16, o3dFormat_R8un_In8, 64, smaa::SearchTable()},
  };
  for (const Table& t : tables) {
    ASSERT_NE(t.texture, nullptr);
    EXPECT_EQ(t.texture->Width(), t.width);
    EXPECT_EQ(t.texture->Height(), t.height);
    EXPECT_EQ(t.texture->Format(), t.format);
    EXPECT_EQ(t.texture->Levels(), 1u);
    EXPECT_EQ(Bytes(t.texture, t.rowBytes), t.bytes) << t.width << " x " << t.height;
  }

  // Without a device there are no tables (and no effect), and nothing
  // breaks.
  SMAAEffectParams bare(nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.Effect(), nullptr);
  EXPECT_EQ(bare.AreaTexture(), nullptr);
  EXPECT_EQ(bare.SearchTexture(), nullptr);
}

TEST_F(SmaaNodeTest, ATableWhoseLockFailsStaysUnfilled) {
  o3dTexture* t = Keep(device->CreateTexture(o3dFormat_R8un_In8, 64, 16, 1, 0, "table"));
  ASSERT_NE(t, nullptr);
  const std::vector<uint8_t> zero(64 * 16, 0);
  ASSERT_TRUE(SMAAEffectParams::FillTexture(t, zero.data(), 64, 16));
  // A surface already locked gives the next lock no pointer.
  o3dSurface* s = t->GetSurface(0, 0);
  ASSERT_NE(s->Lock(nullptr, 3).bits, nullptr);
  EXPECT_FALSE(SMAAEffectParams::FillTexture(t, smaa::SearchTable().data(), 64, 16));
  s->Unlock();
  s->Release();
  EXPECT_EQ(Bytes(t, 64), zero);
  EXPECT_FALSE(SMAAEffectParams::FillTexture(nullptr, zero.data(), 64, 16));
}

TEST_F(SmaaNodeTest, DefaultsAndInternalTargetsBySize) {
  SMAAEffectParams binding(device, effects, quads.get());
  SMAAEffectNode node(nullptr, &binding, 64, 32);
  EXPECT_EQ(node.settings.edgeThreshold, 0.1f);
  EXPECT_EQ(node.settings.contrastAdaptationFactor, 2.0f);
  EXPECT_EQ(node.settings.cornerRounding, 0.25f);
  EXPECT_FALSE(node.settings.gammaEmulation);
  EXPECT_FALSE(node.settings.despeckle);
  EXPECT_EQ(node.settings.mode, 0);
  EXPECT_GE(node.inputPorts.Count(), 3u);
  EXPECT_EQ(node.clearFlags, 0u) << "its clears clear nothing";
  EXPECT_EQ(node.active, 1u);
  EXPECT_EQ(node.hasDepth, 0u) << "no depth-stencil of its own";

  EXPECT_EQ(node.Width(), 64u);
  EXPECT_EQ(node.Height(), 32u);
  o3dTexture* edges = node.EdgeTexture();
  o3dTexture* weights = node.WeightTexture();
  ASSERT_NE(edges, nullptr);
  ASSERT_NE(weights, nullptr);
  EXPECT_EQ(edges->Format(), uint32_t{o3dFormat_R8G8un_In8});
  EXPECT_EQ(weights->Format(), uint32_t{o3dFormat_B8G8R8A8un_In32});
  for (o3dTexture* t : {edges, weights}) {
    EXPECT_EQ(t->Width(), 64u);
    EXPECT_EQ(t->Height(), 32u);
    EXPECT_EQ(t->Levels(), 1u);
  }

  node.SetTargetSize(64, 32, o3dFormat_R8G8B8A8un_In32, 1);
  EXPECT_EQ(node.EdgeTexture(), edges) << "the same size keeps the targets";
  EXPECT_EQ(node.WeightTexture(), weights);
  node.SetTargetSize(32, 16, o3dFormat_R8G8B8A8un_In32, 1);
  ASSERT_NE(node.EdgeTexture(), nullptr);
  EXPECT_EQ(node.EdgeTexture()->Width(), 32u);
  EXPECT_EQ(node.WeightTexture()->Height(), 16u);

  struct Zero {
    uint32_t w, h;
  };
  for (const Zero z : {Zero{0, 16}, Zero{32, 0}}) {
    node.SetTargetSize(z.w, z.h, o3dFormat_R8G8B8A8un_In32, 1);
    EXPECT_EQ(node.EdgeTexture(), nullptr) << z.w << " x " << z.h;
    EXPECT_EQ(node.WeightTexture(), nullptr);
    EXPECT_EQ(node.Width(), 0u);
    EXPECT_EQ(node.Height(), 0u);
    node.SetTargetSize(32, 16, o3dFormat_R8G8B8A8un_In32, 1);
    EXPECT_NE(node.EdgeTexture(), nullptr) << "made again at a size";
    node.SetTargetSize(z.w, z.h, o3dFormat_R8G8B8A8un_In32, 1);
  }
  // Without targets nothing is drawn: the output keeps what it had.
  o3dTexture* source = Uniform(4, 4, {1, 1, 1, 1});
  o3dTexture* output = Uniform(4, 4, {0.5f, 0.5f, 0.5f, 0.5f});
  o3dSurface* target = output->GetSurface(0, 0);
  node.RenderSmaa(source, target, nullptr);
  target->Release();
  for (const auto& px : ReadImage(output)) ASSERT_EQ(px[0], 0.5f);
}

class SmaaModesTest : public SmaaNodeTest {
 protected:
  static constexpr uint32_t kW = 24, kH = 12;

  // Black below the line y = slope * x + offset, white above.
  static Image Slope(float slope, float offset) {
    Image image(size_t{kW} * kH);
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        const float c = static_cast<float>(y) + 0.5f < slope * (static_cast<float>(x) + 0.5f) + offset ? 1.0f : 0.0f;
        image[size_t{y} * kW + x] = {c, c, c, 1.0f};
      }
    }
    return image;
  }

  Image Run(const Image& image, int32_t mode, uint32_t w = kW, uint32_t h = kH) {
    SMAAEffectNode node(nullptr, binding_.get(), w, h);
    node.settings.mode = mode;
    o3dTexture* source = Upload(image, w, h);
    o3dTexture* output = FloatTarget(w, h);
    o3dSurface* target = output->GetSurface(0, 0);
    node.RenderSmaa(source, target, nullptr);
    target->Release();
    return ReadImage(output);
  }

  void SetUp() override {
    SmaaNodeTest::SetUp();
    binding_ = std::make_unique<SMAAEffectParams>(device, effects, quads.get());
  }
  void TearDown() override {
    binding_.reset();
    SmaaNodeTest::TearDown();
  }

  std::unique_ptr<SMAAEffectParams> binding_;
};

TEST_F(SmaaModesTest, ModeOneGivesTheSourceAndModeTwoTheEdges) {
  const Image image = Slope(0.25f, 3.0f);
  const Image one = Run(image, 1);
  for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(one[i], image[i]) << i;

  const Image edges = Run(image, 2);
  uint32_t left = 0, top = 0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const float c = image[size_t{y} * kW + x][0];
      const float l = x > 0 ? image[size_t{y} * kW + x - 1][0] : c;
      const float t = y > 0 ? image[size_t{y - 1} * kW + x][0] : c;
      const auto& e = edges[size_t{y} * kW + x];
      ASSERT_EQ(e[0], l != c ? 1.0f : 0.0f) << x << ", " << y;
      ASSERT_EQ(e[1], t != c ? 1.0f : 0.0f) << x << ", " << y;
      ASSERT_EQ(e[2], 0.0f);
      left += e[0] > 0, top += e[1] > 0;
    }
  }
  EXPECT_GT(left, 0u);
  EXPECT_GT(top, 0u);
}

TEST_F(SmaaModesTest, ModeThreeShowsWeightsOnlyOnEdges) {
  const Image image = Slope(0.25f, 3.0f);
  const Image edges = Run(image, 2);
  const Image weights = Run(image, 3);
  uint32_t weighted = 0;
  for (size_t i = 0; i < image.size(); ++i) {
    const bool top = edges[i][1] > 0, left = edges[i][0] > 0;
    // R, G belong to a top edge, B, A to a left edge.
    if (!top) {
      ASSERT_EQ(weights[i][0] + weights[i][1], 0.0f) << i;
    }
    if (!left) {
      ASSERT_EQ(weights[i][2] + weights[i][3], 0.0f) << i;
    }
    for (float w : weights[i]) ASSERT_LE(w, 1.0f);
    weighted += weights[i][0] + weights[i][1] + weights[i][2] + weights[i][3] > 0;
  }
  EXPECT_GT(weighted, 0u);
}

TEST_F(SmaaModesTest, StraightEdgesStaySharpAndStepsAreSoftened) {
  // A straight line across the whole image has no ends to revectorise.
  for (const Image& image : {Slope(0.0f, 6.0f), Slope(1e6f, -12e6f)}) {
    const Image out = Run(image, 0);
    for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(out[i], image[i]) << i;
  }
  // A shallow slope: its steps are blended, and only pixels next to an edge
  // change, toward the other side's colour.
  const Image image = Slope(0.25f, 3.0f);
  const Image edges = Run(image, 2);
  const Image out = Run(image, 0);
  uint32_t softened = 0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const size_t i = size_t{y} * kW + x;
      const float got = out[i][0], was = image[i][0];
      ASSERT_GE(got, 0.0f);
      ASSERT_LE(got, 1.0f);
      if (got == was) continue;
      ++softened;
      // An edge at this pixel or at its right or lower neighbour.
      const bool nearEdge =
          edges[i][0] + edges[i][1] > 0 || (x + 1 < kW && edges[i + 1][0] > 0) || (y + 1 < kH && edges[i + kW][1] > 0);
      ASSERT_TRUE(nearEdge) << x << ", " << y;
      ASSERT_LT(std::fabs(got - (1.0f - was)), 1.0f) << "moved toward the other colour";
    }
  }
  EXPECT_GT(softened, 0u);
  // Each whole step of the line (rows 4..7, away from the image's sides)
  // becomes a ramp that is point-symmetric about the step's middle, as the
  // straight line through the steps' middles covers the pixels.
  for (uint32_t y = 4; y <= 7; ++y) {
    std::vector<float> ramp;
    for (uint32_t x = 0; x < kW; ++x) {
      const float v = out[size_t{y} * kW + x][0];
      if (v > 0.0f && v < 1.0f) ramp.push_back(v);
    }
    ASSERT_GE(ramp.size(), 4u) << "row " << y;
    for (size_t k = 0; k < ramp.size(); ++k) {
      EXPECT_NEAR(ramp[k] + ramp[ramp.size() - 1 - k], 1.0f, 0.03f) << "row " << y << " at " << k;
      if (k > 0) {
        EXPECT_GT(ramp[k], ramp[k - 1]) << "row " << y << " rises";
      }
    }
  }
}

TEST_F(SmaaModesTest, ALongDiagonalLineIsBlendedAlikeAlongItAndKeepsEachRowsCoverage) {
  // White right of the 45 degree line x = y + 8: one-pixel steps, long
  // enough that from the middle rows neither end is in reach.
  const uint32_t w = 40, h = 24;
  Image image(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const float c = x > y + 7 ? 1.0f : 0.0f;
      image[size_t{y} * w + x] = {c, c, c, 1.0f};
    }
  }
  const Image out = Run(image, 0, w, h);
  for (const auto& px : out) {
    ASSERT_GE(px[0], 0.0f);
    ASSERT_LE(px[0], 1.0f);
  }
  const uint32_t first = 9, last = 14;
  for (uint32_t y = first; y <= last; ++y) {
    float before = 0.0f, after = 0.0f;
    uint32_t changed = 0;
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t{y} * w + x;
      before += image[i][0];
      after += out[i][0];
      changed += out[i][0] != image[i][0];
      // Every step is blended the same: the row is the first one moved
      // along the line.
      const int from = static_cast<int>(x) - static_cast<int>(y - first);
      if (from >= 0 && from < static_cast<int>(w) - 8) {
        ASSERT_NEAR(out[i][0], out[size_t{first} * w + static_cast<size_t>(from)][0], 1e-3f) << x << ", " << y;
      }
    }
    EXPECT_GT(changed, 0u) << "row " << y;
    // The line through the middles of the steps cuts as much off each row
    // as it adds.
    EXPECT_NEAR(after, before, 0.02f) << "row " << y;
  }
}

}  // namespace
