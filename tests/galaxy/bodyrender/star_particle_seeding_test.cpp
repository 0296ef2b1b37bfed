#include "galaxy/bodyrender/star_particle_seeding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

// A 4-byte-texel image with padded rows, every texel the same.
struct FlowImage {
  FlowImage(uint32_t w, uint32_t h, uint32_t padding, const uint8_t texel[4]) : bytes((w * 4 + padding) * h, 0xEE) {
    view = PixelView{bytes.data(), w * 4 + padding, w, h, 4};
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        for (int i = 0; i < 4; ++i) bytes[y * view.pitch + x * 4 + i] = texel[i];
      }
    }
  }
  uint8_t* At(uint32_t x, uint32_t y) { return &bytes[y * view.pitch + x * 4]; }
  std::vector<uint8_t> bytes;
  PixelView view;
};

// An 8-bit mask.
struct Mask {
  Mask(uint32_t w, uint32_t h, uint8_t fill) : bytes(w * h, fill) { view = PixelView{bytes.data(), w, w, h, 1}; }
  std::vector<uint8_t> bytes;
  PixelView view;
};

TEST(FlowMapTest, TexelsBecomeUnitDirectionsStoredBottomUpThroughThePitch) {
  const uint8_t east[4] = {0, 255, 128, 128};
  FlowImage flow(4, 2, 12, east);
  const uint8_t down[4] = {0, 128, 0, 128};
  for (int i = 0; i < 4; ++i) flow.At(2, 0)[i] = down[i];
  const uint8_t weightTexel[4] = {0, 51, 0, 0};
  FlowImage weight(4, 2, 0, weightTexel);
  const FlowMap map(flow.view, &weight.view);
  ASSERT_TRUE(map.HasColumns());
  EXPECT_NEAR(map.At(0, 0).x, 1.0f, 1e-4f);
  EXPECT_NEAR(map.At(0, 0).weight, 0.2f, 1e-6f);
  // Image row 0 is entry 1 of its column.
  EXPECT_NEAR(map.At(2, 1).y, -1.0f, 1e-4f);
  EXPECT_NEAR(map.At(2, 0).x, 1.0f, 1e-4f);
  // The padding bytes (0xEE) were never read as texels.
  for (uint32_t x = 0; x < 4; ++x) EXPECT_NEAR(map.At(x, 0).x, 1.0f, 1e-4f) << x;

  // A weight view of another size counts as none; a short pitch or no
  // buffer gives no columns.
  FlowImage small(2, 2, 0, weightTexel);
  EXPECT_EQ(FlowMap(flow.view, &small.view).At(0, 0).weight, 1.0f);
  PixelView shortPitch = flow.view;
  shortPitch.pitch = 8;
  EXPECT_FALSE(FlowMap(shortPitch, nullptr).HasColumns());
  EXPECT_FALSE(FlowMap(PixelView{}, nullptr).HasColumns());
  PixelView oneByte = flow.view;
  oneByte.bytesPerTexel = 1;
  EXPECT_FALSE(FlowMap(oneByte, nullptr).HasColumns());

  // Sampling clamps at the poles and the seam.
  // Columns and rows scale by width - 1 and height - 1.
  EXPECT_EQ(&map.Sample(0.0f, 1.0f, 0.0f), &map.At(1, 0));   // u = 0.5, t = 0
  EXPECT_EQ(&map.Sample(0.0f, -1.0f, 0.0f), &map.At(1, 1));  // t = 1: the last entry
  EXPECT_EQ(&map.Sample(-1.0f, 0.0f, 0.0f), &map.At(3, 0));  // u = 1 at the seam
  EXPECT_EQ(&map.Sample(1.0f, 0.0f, 0.0f), &map.At(1, 0));
}

TEST(StarSeedingTest, SampleCellsStayInsideTheMaskAtTheFarEdges) {
  const struct {
    float f;
    uint32_t size, cell;
  } cases[] = {{0.0f, 64, 0},  {0.5f, 64, 32}, {0.999f, 64, 63}, {1.0f, 64, 63},
               {1.5f, 64, 63}, {-0.1f, 64, 0}, {NAN, 64, 0},     {1.0f, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    EXPECT_EQ(star_seeding::SampleCell(c.f, c.size), c.cell);
  }
}

TEST(StarSeedingTest, RandomSamplesKeepWhatTheMaskAllows) {
  std::vector<ParticleSeed> seeds;
  Mask bright(8, 4, 255);
  star_seeding::SeedFromMask(bright.view, 100, &seeds);
  ASSERT_EQ(seeds.size(), 100u);
  for (const ParticleSeed& s : seeds) {
    EXPECT_NEAR(s.position[0] * s.position[0] + s.position[1] * s.position[1] + s.position[2] * s.position[2], 1.0f,
                1e-5f);
    EXPECT_EQ(s.second[0], 3.4028235e38f);
  }
  Mask dark(8, 4, 0);
  star_seeding::SeedFromMask(dark.view, 100, &seeds);
  EXPECT_EQ(seeds.size(), 100u);
  Mask half(8, 4, 128);
  star_seeding::SeedFromMask(half.view, 1000, &seeds);
  EXPECT_GT(seeds.size(), 100u + 350u);
  EXPECT_LT(seeds.size(), 100u + 650u);
}

TEST(StarSeedingTest, RidgesOfTheMaskGiveOneSeedPerRowAtOneAzimuth) {
  // One bright column of a 128 x 64 mask: every row seeds once, at that
  // column's azimuth.
  Mask line(128, 64, 0);
  for (uint32_t y = 0; y < 64; ++y) line.bytes[y * 128 + 32] = 255;
  std::vector<ParticleSeed> seeds;
  star_seeding::SeedFromMask(line.view, 0, &seeds);
  ASSERT_EQ(seeds.size(), 64u);
  for (size_t i = 1; i < seeds.size(); ++i) {
    const ParticleSeed& s = seeds[i];
    EXPECT_NEAR(std::atan2(s.position[2], s.position[0]), 32.0f * 2.0f * 3.14159265f / 128.0f, 1e-4f) << i;
  }
  // A stripe three columns wide: the distance field is 1, 2, 1 across it
  // and only the middle column is a ridge; its seeds span two columns.
  Mask stripe(16, 8, 0);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 4; x <= 6; ++x) stripe.bytes[y * 16 + x] = 200;
  }
  std::vector<int32_t> field = star_seeding::SignedDistanceField(stripe.view);
  EXPECT_EQ(field[3 * 16 + 4], 1);
  EXPECT_EQ(field[3 * 16 + 5], 2);
  EXPECT_EQ(field[3 * 16 + 6], 1);
  EXPECT_EQ(field[3 * 16 + 3], -1);
  // Leftwards a step costs 2, rightwards 1: column 0 is 4 from the edge
  // at column 3.
  EXPECT_EQ(field[3 * 16 + 0], -4);
  star_seeding::ThinToRidges(16, 8, &field);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(field[y * 16 + x] > 0, x == 5) << x << "," << y;
  }
  seeds.clear();
  star_seeding::SeedParticlesOnSphere(16, 8, field, &seeds);
  ASSERT_EQ(seeds.size(), 8u);
  EXPECT_NEAR(seeds[4].second[0], std::cos(2.0f * 2.0f * 3.14159265f / 16.0f), 1e-5f);  // on the equator
  EXPECT_NEAR(seeds[4].position[3], 1.0f, 1e-6f);
}

}  // namespace

namespace {

class FlowTextureTest : public o3d_test::DrawTest {
 protected:
  o3dTexture* Filled(uint32_t w, uint32_t h, const uint8_t texel[4]) {
    o3dTexture* t =
        Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, w, h, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
    o3dSurface* s = t->GetSurface(0, 0);
    const o3dLockedRect r = s->Lock(nullptr, 2);
    EXPECT_NE(r.bits, nullptr);
    if (r.bits != nullptr) {
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, texel, 4);
      }
      s->Unlock();
    }
    s->Release();
    return t;
  }
};

TEST_F(FlowTextureTest, TexturesAreReadThroughTheirLocksAndAMismatchedWeightCountsAsNone) {
  const uint8_t north[4] = {0, 128, 255, 128};
  const uint8_t weight[4] = {0, 102, 0, 0};
  o3dTexture* flow = Filled(8, 4, north);
  const FlowMap map = FlowMap::FromTextures(flow, Filled(8, 4, weight));
  ASSERT_TRUE(map.HasColumns());
  EXPECT_EQ(map.Width(), 8u);
  EXPECT_NEAR(map.At(7, 3).y, 1.0f, 1e-4f);
  EXPECT_NEAR(map.At(7, 3).weight, 0.4f, 1e-6f);
  EXPECT_EQ(FlowMap::FromTextures(flow, Filled(4, 4, weight)).At(0, 0).weight, 1.0f);
  EXPECT_EQ(FlowMap::FromTextures(flow, nullptr).At(0, 0).weight, 1.0f);
  EXPECT_FALSE(FlowMap::FromTextures(nullptr, nullptr).HasColumns());
}

}  // namespace
