// The stand-in documents generated end to end: "DefaultSurface",
// "DefaultClouds" and "StandInPlanet" at 64 x 64 with seed 1 on the
// recording device with the noise kernels; the SHA-256 digest of each of
// the three targets' bytes (Height, Colour, Emissive) must equal its golden
// value in golden/digests.txt. The golden texels beside it
// (golden/<document>_<target>.bin) name the first texel that differs.
//
// The goldens change only by this command, after checking the pictures
// (bodytexdump) show what the change meant:
//
//   NOISE_GOLDEN_UPDATE=1 build/tools_bodytextures_tests --gtest_filter='NoiseGolden.*'
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/o3d/o3d_texture.h"
#include "tools/bodytextures/noise_dump.h"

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

std::string GoldenPath(const std::string& file) { return std::string(NOISE_GOLDEN_FOLDER) + "/" + file; }

std::map<std::string, std::string> ReadDigests() {
  std::map<std::string, std::string> digests;
  std::ifstream in(GoldenPath("digests.txt"));
  std::string key, digest;
  while (in >> key >> digest) digests[key] = digest;
  return digests;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "texel (x, y): expected … got …" for the first texel that differs.
std::string FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& got, uint32_t width,
                            bool floats) {
  if (expected.size() != got.size()) {
    return "size " + std::to_string(got.size()) + " bytes, golden " + std::to_string(expected.size());
  }
  for (size_t i = 0; i + 3 < got.size(); i += 4) {
    if (std::memcmp(&expected[i], &got[i], 4) == 0) continue;
    std::ostringstream s;
    s << "first differing texel (" << (i / 4) % width << ", " << (i / 4) / width << "): ";
    if (floats) {
      float a, b;
      std::memcpy(&a, &expected[i], 4);
      std::memcpy(&b, &got[i], 4);
      s.precision(9);
      s << "golden " << a << ", got " << b;
    } else {
      s << "golden BGRA " << +expected[i] << "," << +expected[i + 1] << "," << +expected[i + 2] << ","
        << +expected[i + 3] << ", got " << +got[i] << "," << +got[i + 1] << "," << +got[i + 2] << "," << +got[i + 3];
    }
    return s.str();
  }
  return "no texel differs from the golden texels (the digest file and the texels disagree)";
}

TEST(NoiseGolden, StandInDocumentsMatchTheirDigests) {
  constexpr uint32_t kSize = 64;
  const bool update = std::getenv("NOISE_GOLDEN_UPDATE") != nullptr;
  const std::map<std::string, std::string> digests = ReadDigests();
  std::ostringstream written;
  bodytexdump::RecordingNoiseDevice device;
  ASSERT_TRUE(device.IsReady());
  const bodytexdump::Options defaults;
  for (const char* document : {"DefaultSurface", "DefaultClouds", "StandInPlanet"}) {
    std::string text, error;
    ASSERT_TRUE(bodytexdump::ReadNoiseDocument(document, NOISE_DOCUMENTS, &text, &error)) << error;
    bodytexdump::NoiseDumpGenerator generator(device, 1);
    std::vector<std::string> report;
    generator.Load(text, &report);
    EXPECT_TRUE(report.empty()) << document << ": " << report.front();
    generator.Generate(defaults.view, kSize);
    const struct {
      const char* name;
      o3dTexture* target;
      bool floats;
    } targets[] = {{"Height", generator.Height(), true},
                   {"Colour", generator.Colour(), false},
                   {"Emissive", generator.Emissive(), false}};
    for (const auto& t : targets) {
      ASSERT_NE(t.target, nullptr) << document << " " << t.name;
      ASSERT_EQ(t.target->Width(), kSize);
      const std::vector<uint8_t> bytes = bodytexdump::TargetBytes(t.target);
      const std::string key = std::string(document) + "_" + t.name;
      const std::string digest = Sha256(bytes);
      if (update) {
        std::ofstream(GoldenPath(key + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        written << key << " " << digest << "\n";
        continue;
      }
      const auto it = digests.find(key);
      ASSERT_NE(it, digests.end()) << "no golden digest for " << key;
      if (digest != it->second) {
        ADD_FAILURE() << key << ": digest " << digest << ", golden " << it->second << "; "
                      << FirstDifference(ReadBytes(GoldenPath(key + ".bin")), bytes, kSize, t.floats);
      }
    }
  }
  if (update) std::ofstream(GoldenPath("digests.txt")) << written.str();
}

// The generation is not flat: each document's height varies over the
// picture, and the planet's colour too (a golden of a blank picture would
// hide a graph that stopped drawing).
TEST(NoiseGolden, TargetsVary) {
  bodytexdump::RecordingNoiseDevice device;
  ASSERT_TRUE(device.IsReady());
  const bodytexdump::Options defaults;
  for (const char* document : {"DefaultSurface", "DefaultClouds", "StandInPlanet"}) {
    std::string text, error;
    ASSERT_TRUE(bodytexdump::ReadNoiseDocument(document, NOISE_DOCUMENTS, &text, &error)) << error;
    bodytexdump::NoiseDumpGenerator generator(device, 1);
    generator.Load(text, nullptr);
    generator.Generate(defaults.view, 32);
    std::vector<uint8_t> targets[2] = {bodytexdump::TargetBytes(generator.Height()),
                                       bodytexdump::TargetBytes(generator.Colour())};
    for (int k = 0; k < (std::strcmp(document, "StandInPlanet") == 0 ? 2 : 1); ++k) {
      ASSERT_FALSE(targets[k].empty()) << document;
      bool varies = false;
      for (size_t i = 4; i < targets[k].size() && !varies; i += 4) {
        varies = std::memcmp(&targets[k][i], &targets[k][0], 4) != 0;
      }
      EXPECT_TRUE(varies) << document << " target " << k;
    }
  }
}

}  // namespace
