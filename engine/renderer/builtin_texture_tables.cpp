/*
 * Generates the constant bytes and angles behind the built-in lighting textures. One Tables object
 * computes all of them in its constructor, and the accessors hand out pointers into it, so the
 * pointers stay valid until the program's statics are destroyed.
 */
#include "engine/renderer/builtin_texture_tables.h"

#include <cmath>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A small integer hash for the generated noise.
uint32_t Mix(uint32_t x) {
  // Each step can be undone, so distinct inputs give distinct results; 0 maps to 0.
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

struct Tables {
  std::vector<uint8_t> normal[BuiltinTextureTables::kNormalEncodingLevels];
  float angles[BuiltinTextureTables::kAngleCount];
  uint8_t noise[BuiltinTextureTables::kNoiseBytes];
  uint8_t coefficients[BuiltinTextureTables::kCoefficientBytes];

  Tables() {
    // The length scale that brings a normal quantised to (j, k) on an n-step
    // grid closest to unit length, as a byte.
    for (uint32_t level = 0; level < BuiltinTextureTables::kNormalEncodingLevels; ++level) {
      const uint32_t n = 512u >> level;
      std::vector<uint8_t>& table = normal[level];
      table.reserve(n * (n + 1) / 2);
      for (uint32_t lo = 0; lo < n; ++lo) {
        for (uint32_t hi = lo; hi < n; ++hi) {
          const double a = (lo + 0.5) / n, b = (hi + 0.5) / n;
          const double length = std::sqrt(a * a + b * b + 1.0);
          // With n = 8, (0, 0) gives 255 / 1.0039, stored as 254, and (7, 7) gives 255 / 1.6607,
          // stored as 154.
          table.push_back(static_cast<uint8_t>(std::lround(255.0 * (1.0 / length))));
        }
      }
    }
    // Angles: a golden-ratio sequence over the circle after the two fixed
    // first entries.
    angles[0] = 0.7854f;
    angles[1] = 6.185f;
    for (uint32_t i = 2; i < BuiltinTextureTables::kAngleCount; ++i) {
      const double t = std::fmod(i * 0.6180339887498949, 1.0);
      angles[i] = static_cast<float>(t * kTwoPi);
      // A product just below the full circle can round up to it as a float; wrapping to 0 keeps
      // the range half open.
      if (angles[i] >= static_cast<float>(kTwoPi)) angles[i] = 0.0f;
    }
    // Hashing i + 1 avoids the input 0, whose hash is 0.
    for (uint32_t i = 0; i < BuiltinTextureTables::kNoiseBytes; ++i) noise[i] = static_cast<uint8_t>(Mix(i + 1) >> 24);
    static constexpr uint8_t kFirst[16] = {0, 27, 26, 57, 27, 48, 56, 84, 28, 58, 48, 84, 49, 80, 78, 115};
    for (uint32_t i = 0; i < BuiltinTextureTables::kCoefficientBytes; ++i) {
      // The first 16 entries are fixed; the rest are hashed, with the product wrapping modulo
      // 2^32.
      coefficients[i] = i < 16 ? kFirst[i] : static_cast<uint8_t>(Mix(i * 2654435761u) >> 24);
    }
  }
};

const Tables& Get() {
  // The language runs this initialisation once, even when several threads arrive together.
  static const Tables tables;
  return tables;
}

}  // namespace

const uint8_t* BuiltinTextureTables::NormalEncoding(uint32_t level, uint32_t* byteCount) {
  if (level >= kNormalEncodingLevels) {
    if (byteCount != nullptr) *byteCount = 0;
    return nullptr;
  }
  const std::vector<uint8_t>& table = Get().normal[level];
  if (byteCount != nullptr) *byteCount = static_cast<uint32_t>(table.size());
  return table.data();
}

const float* BuiltinTextureTables::Angles() { return Get().angles; }
const uint8_t* BuiltinTextureTables::HighEnergyNoise() { return Get().noise; }
const uint8_t* BuiltinTextureTables::NoiseCoefficients() { return Get().coefficients; }
