// The body-class generators end to end on the recording device: the
// colour-curve rows of "MissedNoise" and "Star_F" byte for byte against
// rows computed here from their published keys; the composite tiles of
// four classes at 64 x 64 with seed 7 against the SHA-256 digests in
// golden/bodyclass_digests.txt; "BlackHole" exactly.
//
// The digests change only by this command, after checking the pictures
// (bodytexdump --system) show what the change meant:
//
//   BODYCLASS_GOLDEN_UPDATE=1 build/tools_bodytextures_tests --gtest_filter='BodyClassGolden.*'
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "galaxy/bodytextures/astro_effect_cache.h"
#include "galaxy/bodytextures/body_class_generator.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tools/bodytextures/noise_dump.h"

namespace body_class_golden {
namespace {

std::string Sha256(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

std::string DigestPath() { return std::string(NOISE_GOLDEN_FOLDER) + "/bodyclass_digests.txt"; }

// One curve's row from its keys: for each texel the first key beyond x
// (searched from the start), the cubic of the four keys around it, each
// channel clamped and truncated to a byte.
std::vector<uint8_t> RowFromKeys(const std::vector<float>& positions, const std::vector<std::vector<int>>& bytes) {
  const int32_t last = static_cast<int32_t>(positions.size()) - 1;
  auto colour = [&](int32_t i, int c) { return static_cast<float>(bytes[i][c]) / 255.0f; };
  auto clampKey = [last](int32_t i) { return std::min(std::max(i, 0), last); };
  std::vector<uint8_t> row;
  float x = -1.0f;
  for (int j = 0; j < 256; ++j, x += 2.0f / 256.0f) {
    int32_t k = 0;
    while (k < last && positions[k] <= x) ++k;
    const int32_t i1 = clampKey(k - 1), i2 = clampKey(k), i0 = clampKey(k - 2), i3 = clampKey(k + 1);
    for (int c = 0; c < 4; ++c) {
      float v = colour(i1, c);
      if (i1 != i2) {
        const float t = (x - positions[i1]) / (positions[i2] - positions[i1]);
        const float y0 = colour(i0, c), y1 = colour(i1, c), y2 = colour(i2, c), y3 = colour(i3, c);
        const float p = (y3 - y2) - (y0 - y1), q = (y0 - y1) - p, r = y2 - y0;
        v = p * t * t * t + q * t * t + r * t + y1;
      }
      v = std::min(1.0f, std::max(0.0f, v));
      row.push_back(static_cast<uint8_t>(v * 255.0f));
    }
  }
  return row;
}

class BodyClassGolden : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(device.IsReady()); }
  std::unique_ptr<BodyClassGenerator> Ready(const char* key, const BodyTextureParams& params, uint32_t seed) {
    std::unique_ptr<BodyClassGenerator> g(
        static_cast<BodyClassGenerator*>(AstroTextureGenerator::Create(key, &params, seed)));
    EXPECT_NE(g, nullptr) << key;
    if (g == nullptr) return g;
    g->SetPassDevice(device.Pass());
    g->SetEffectCache(&cache);
    for (int i = 0; i < 8 && !g->IsReady(); ++i) {
      g->Prepare();
      cache.Step(device.Pass());
    }
    EXPECT_TRUE(g->IsReady()) << key;
    return g;
  }
  o3dTexture* Target(uint32_t format) {
    o3dTexture* t =
        device.Pass().device->CreateTexture(format, 64, 64, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead);
    textures.emplace_back(t, [](o3dTexture* p) { p->Release(); });
    return t;
  }
  // The height, colour and emissive bytes of one composite tile over the
  // whole 64 x 64 target.
  std::vector<std::vector<uint8_t>> Composite(BodyClassGenerator& g) {
    o3dTexture* t[3] = {Target(o3dFormat_R32f_In32), Target(o3dFormat_B8G8R8A8un_In8),
                        Target(o3dFormat_B8G8R8A8un_In8)};
    o3dSurface* s[3] = {t[0]->GetSurface(0, 0), t[1]->GetSurface(0, 0), t[2]->GetSurface(0, 0)};
    const float camera[4] = {0.0f, 0.0f, 1.0f, 1.0f}, scale[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    EXPECT_TRUE(g.RenderTileMultiTarget(camera, scale, nullptr, s[0], s[1], s[2], 0, 0, 64, 64, 64, 64, 64.0f, 10, 0));
    for (o3dSurface* surface : s) surface->Release();
    return {bodytexdump::TargetBytes(t[0]), bodytexdump::TargetBytes(t[1]), bodytexdump::TargetBytes(t[2])};
  }
  static BodyTextureParams Params() {
    BodyTextureParams p;
    p.entries[1][0] = p.entries[1][1] = p.entries[1][2] = 1.0f;
    const struct {
      uint32_t entry;
      float value;
    } values[] = {{34, 0.3f}, {35, 6.0f}, {36, 0.5f},  {37, 0.05f}, {38, 0.2f}, {39, 0.5f}, {40, 0.8f}, {41, 0.6f},
                  {42, 0.1f}, {43, 0.5f}, {45, 0.35f}, {46, 0.15f}, {47, 0.5f}, {48, 1.0f}, {51, 0.4f}};
    for (const auto& v : values) p.entries[v.entry][0] = v.value;
    for (uint32_t i = 0; i < 7; ++i) {
      p.entries[2 + i][0] = 0.4f + 0.08f * static_cast<float>(i);
      p.entries[2 + i][1] = 0.3f + 0.05f * static_cast<float>(i);
      p.entries[2 + i][2] = 0.2f;
      p.entries[2 + i][3] = 1.0f;
    }
    return p;
  }

  bodytexdump::RecordingNoiseDevice device;
  AstroEffectCache cache;
  std::vector<std::unique_ptr<o3dTexture, void (*)(o3dTexture*)>> textures;
};

TEST_F(BodyClassGolden, CurveRowsMatchTheirKeys) {
  const struct {
    const char* key;
    std::vector<float> positions;
    std::vector<std::vector<int>> colours;
  } cases[] = {
      {"MissedNoise",
       {-1.0f, -0.5911666f, -0.2079167f, 0.1637501f, 0.5818750f, 1.0f},
       {{230, 0, 206, 255},
        {0, 0, 204, 255},
        {0, 191, 219, 255},
        {0, 255, 32, 255},
        {206, 230, 0, 255},
        {244, 0, 0, 255}}},
      {"Star_F",
       {-1.0f, -0.05328311f, 0.7731858f, 1.0f},
       {{193, 116, 0, 255}, {254, 208, 71, 255}, {253, 230, 138, 255}, {255, 253, 238, 255}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto g = Ready(c.key, Params(), 7);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->ColourCurves(), nullptr);
    EXPECT_EQ(bodytexdump::TargetBytes(g->ColourCurves()), RowFromKeys(c.positions, c.colours));
  }
}

TEST_F(BodyClassGolden, CompositeTilesMatchTheirDigests) {
  const bool update = std::getenv("BODYCLASS_GOLDEN_UPDATE") != nullptr;
  std::map<std::string, std::string> digests;
  {
    std::ifstream in(DigestPath());
    std::string key, digest;
    while (in >> key >> digest) digests[key] = digest;
  }
  std::ostringstream written;
  const char* const targets[3] = {"Height", "Colour", "Emissive"};
  for (const char* key : {"Rocky_None_Master", "Jovian_Master", "Clouds_Thin_Master", "Star_G"}) {
    auto g = Ready(key, Params(), 7);
    ASSERT_NE(g, nullptr);
    const std::vector<std::vector<uint8_t>> bytes = Composite(*g);
    for (uint32_t t = 0; t < 3; ++t) {
      const std::string name = std::string(key) + "_" + targets[t];
      ASSERT_EQ(bytes[t].size(), 64u * 64u * 4u) << name;
      bool varies = false;
      for (size_t i = 4; i < bytes[t].size() && !varies; i += 4)
        varies = std::memcmp(&bytes[t][i], &bytes[t][0], 4) != 0;
      if (t < 2) {
        EXPECT_TRUE(varies) << name << " is flat";
      }
      const std::string digest = Sha256(bytes[t]);
      if (update) {
        written << name << " " << digest << "\n";
        continue;
      }
      const auto it = digests.find(name);
      ASSERT_NE(it, digests.end()) << "no golden digest for " << name;
      EXPECT_EQ(digest, it->second) << name;
    }
  }
  if (update) std::ofstream(DigestPath()) << written.str();
}

TEST_F(BodyClassGolden, TheBlackHoleCompositeIsExact) {
  auto g = Ready("BlackHole", Params(), 7);
  ASSERT_NE(g, nullptr);
  const std::vector<std::vector<uint8_t>> bytes = Composite(*g);
  for (size_t i = 0; i < 64 * 64; ++i) {
    float h;
    std::memcpy(&h, &bytes[0][4 * i], 4);
    ASSERT_EQ(h, 0.0f) << i;
    const uint8_t colour[4] = {0, 0, 0, 128}, emissive[4] = {0, 0, 0, 0};
    ASSERT_EQ(std::memcmp(&bytes[1][4 * i], colour, 4), 0) << i;
    ASSERT_EQ(std::memcmp(&bytes[2][4 * i], emissive, 4), 0) << i;
  }
}

}  // namespace
}  // namespace body_class_golden
