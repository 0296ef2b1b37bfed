// Procedural RGBA8 test images for the block codec tests and benchmarks:
// gradients, noise, alpha edges and smooth waves.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace blockcodec_test {

struct TestImage {
  std::string name;
  uint32_t width, height;
  std::vector<uint8_t> rgba;
};

inline TestImage MakeTestImage(int kind, uint32_t w, uint32_t h) {
  TestImage image{"", w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &image.rgba[(size_t{y} * w + x) * 4];
      seed = seed * 1664525u + 1013904223u;
      const uint8_t noise = static_cast<uint8_t>(seed >> 24);
      switch (kind) {
        case 0:
          image.name = "gradient";
          p[0] = static_cast<uint8_t>(255 * x / (w - 1));
          p[1] = static_cast<uint8_t>(255 * y / (h - 1));
          p[2] = static_cast<uint8_t>(255 - 255 * (x + y) / (w + h - 2));
          p[3] = 255;
          break;
        case 1:
          image.name = "noise";
          p[0] = noise;
          p[1] = static_cast<uint8_t>(noise * 7 + 13);
          p[2] = static_cast<uint8_t>(noise ^ 0x5A);
          p[3] = static_cast<uint8_t>(noise * 3);
          break;
        case 2:
          image.name = "alpha edges";
          p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.2));
          p[1] = static_cast<uint8_t>(128 + 100 * std::cos(y * 0.3));
          p[2] = 64;
          p[3] = (x + y) % 23 < 11 ? 0 : 255;
          break;
        default:
          image.name = "waves";
          p[0] = static_cast<uint8_t>(128 + 127 * std::sin(x * 0.11 + y * 0.05));
          p[1] = static_cast<uint8_t>(128 + 127 * std::sin(x * 0.07 - y * 0.13));
          p[2] = static_cast<uint8_t>(128 + 127 * std::cos(y * 0.09));
          p[3] = static_cast<uint8_t>(128 + 127 * std::sin((x + y) * 0.05));
          break;
      }
    }
  }
  return image;
}

constexpr int kTestImageKinds = 4;

}  // namespace blockcodec_test
