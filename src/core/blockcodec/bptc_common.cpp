#include "src/core/blockcodec/bptc_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/core/blockcodec/colour_block_encoder.h"
#include "src/core/platform/engine_assert.h"

namespace blockcodec {
namespace {

// Subset of each pixel (2 bits per pixel, pixel 0 lowest) of the 64
// two-subset and 64 three-subset partitions.
const uint32_t kPartitions2[64] = {
    0x50505050u, 0x40404040u, 0x54545454u, 0x54505040u, 0x50404000u, 0x55545450u, 0x55545040u, 0x54504000u,
    0x50400000u, 0x55555450u, 0x55544000u, 0x54400000u, 0x55555440u, 0x55550000u, 0x55555500u, 0x55000000u,
    0x55150100u, 0x00004054u, 0x15010000u, 0x00405054u, 0x00004050u, 0x15050100u, 0x05010000u, 0x40505054u,
    0x00404050u, 0x05010100u, 0x14141414u, 0x05141450u, 0x01155440u, 0x00555500u, 0x15014054u, 0x05414150u,
    0x44444444u, 0x55005500u, 0x11441144u, 0x05055050u, 0x05500550u, 0x11114444u, 0x41144114u, 0x44111144u,
    0x15055054u, 0x01055040u, 0x05041050u, 0x05455150u, 0x14414114u, 0x50050550u, 0x41411414u, 0x00141400u,
    0x00041504u, 0x00105410u, 0x10541000u, 0x04150400u, 0x50410514u, 0x41051450u, 0x05415014u, 0x14054150u,
    0x41050514u, 0x41505014u, 0x40011554u, 0x54150140u, 0x50505500u, 0x00555050u, 0x15151010u, 0x54540404u,
};
const uint32_t kPartitions3[64] = {
    0xAA685050u, 0x6A5A5040u, 0x5A5A4200u, 0x5450A0A8u, 0xA5A50000u, 0xA0A05050u, 0x5555A0A0u, 0x5A5A5050u,
    0xAA550000u, 0xAA555500u, 0xAAAA5500u, 0x90909090u, 0x94949494u, 0xA4A4A4A4u, 0xA9A59450u, 0x2A0A4250u,
    0xA5945040u, 0x0A425054u, 0xA5A5A500u, 0x55A0A0A0u, 0xA8A85454u, 0x6A6A4040u, 0xA4A45000u, 0x1A1A0500u,
    0x0050A4A4u, 0xAAA59090u, 0x14696914u, 0x69691400u, 0xA08585A0u, 0xAA821414u, 0x50A4A450u, 0x6A5A0200u,
    0xA9A58000u, 0x5090A0A8u, 0xA8A09050u, 0x24242424u, 0x00AA5500u, 0x24924924u, 0x24499224u, 0x50A50A50u,
    0x500AA550u, 0xAAAA4444u, 0x66660000u, 0xA5A0A5A0u, 0x50A050A0u, 0x69286928u, 0x44AAAA44u, 0x66666600u,
    0xAA444444u, 0x54A854A8u, 0x95809580u, 0x96969600u, 0xA85454A8u, 0x80959580u, 0xAA141414u, 0x96960000u,
    0xAAAA1414u, 0xA05050A0u, 0xA0A5A5A0u, 0x96000000u, 0x40804080u, 0xA9A8A9A8u, 0xAAAAAA44u, 0x2A4A5254u,
};

// Anchor pixel of the second subset of the two-subset shapes, and of the
// second and third subsets of the three-subset shapes.
constexpr uint8_t kAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8,  2, 2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15,
};
constexpr uint8_t kAnchor3Second[64] = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8, 6,  6, 6,  5,  3,  3,  3, 3,  8, 15, 3, 3, 6, 10, 5, 8,  8, 6,  8,  5,  15, 15,
    8, 15, 3,  5,  6, 10, 8,  15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5,  5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3,  3,
};
constexpr uint8_t kAnchor3Third[64] = {
    15, 8, 8, 3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8, 3, 15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6, 6, 8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

constexpr float kFitFirst4[4] = {1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f};
constexpr float kFitSecond4[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
constexpr float kFitSmallestNormal = 1.1754944e-38f;

float Channel(const BlockPixel& p, int c) { return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a; }

// The colour fit of the BC1 encoder over N channels: the bounding box, the
// diagonal with the largest spread, then Newton steps on the four-step
// palette.
template <int N>
void FitSubset(const BlockPixel pixels[16], const uint8_t* subset, uint32_t count, float* outX, float* outY) {
  float points[16][N];
  for (uint32_t i = 0; i < count; ++i) {
    ENGINE_ASSERT(subset[i] < 16);
    for (int c = 0; c < N; ++c) points[i][c] = Sanitise(Channel(pixels[subset[i]], c), -65504.0f, 65504.0f);
  }
  float x[N], y[N];
  for (int c = 0; c < N; ++c) x[c] = 1.0f, y[c] = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    for (int c = 0; c < N; ++c) x[c] = std::min(x[c], points[i][c]), y[c] = std::max(y[c], points[i][c]);
  }
  auto done = [&] { std::memcpy(outX, x, sizeof(x)), std::memcpy(outY, y, sizeof(y)); };
  float l = 0.0f;
  for (int c = 0; c < N; ++c) l += (y[c] - x[c]) * (y[c] - x[c]);
  if (l < kFitSmallestNormal) return done();
  float d[N], m[N];
  for (int c = 0; c < N; ++c) d[c] = (y[c] - x[c]) * (1.0f / l), m[c] = (x[c] + y[c]) * 0.5f;
  constexpr int kPatterns = 1 << (N - 1);
  float sums[kPatterns] = {};
  for (uint32_t i = 0; i < count; ++i) {
    float t[N];
    for (int c = 0; c < N; ++c) t[c] = (points[i][c] - m[c]) * d[c];
    for (int k = 0; k < kPatterns; ++k) {
      // Bit (N - 2 - j) of k negates channel j + 1.
      float s = t[0];
      for (int j = 0; j < N - 1; ++j) s += ((k >> (N - 2 - j)) & 1) != 0 ? -t[j + 1] : t[j + 1];
      sums[k] += s * s;
    }
  }
  int winner = 0;
  for (int k = 1; k < kPatterns; ++k) {
    if (sums[k] > sums[winner]) winner = k;
  }
  for (int j = 0; j < N - 1; ++j) {
    if (((winner >> (N - 2 - j)) & 1) != 0) std::swap(x[j + 1], y[j + 1]);
  }
  if (l < 1.0f / 4096.0f) return done();
  for (int iteration = 0; iteration < 8; ++iteration) {
    float dir[N], length = 0.0f;
    for (int c = 0; c < N; ++c) dir[c] = y[c] - x[c], length += dir[c] * dir[c];
    if (length < 1.0f / 4096.0f) break;
    for (int c = 0; c < N; ++c) dir[c] *= 3.0f / length;
    float cc = 0.0f, dd = 0.0f, gx[N] = {}, gy[N] = {};
    for (uint32_t i = 0; i < count; ++i) {
      float f = 0.0f;
      for (int c = 0; c < N; ++c) f += (points[i][c] - x[c]) * dir[c];
      const int k = f <= 0.0f ? 0 : f >= 3.0f ? 3 : static_cast<int>(f + 0.5f);
      const float a = kFitFirst4[k] / 8.0f, e = kFitSecond4[k] / 8.0f;
      cc += a * kFitFirst4[k];
      dd += e * kFitSecond4[k];
      for (int c = 0; c < N; ++c) {
        const float diff = x[c] * kFitFirst4[k] + y[c] * kFitSecond4[k] - points[i][c];
        gx[c] += diff * a;
        gy[c] += diff * e;
      }
    }
    for (int c = 0; c < N; ++c) {
      if (cc > 0.0f) x[c] -= gx[c] * (1.0f / cc);
      if (dd > 0.0f) y[c] -= gy[c] * (1.0f / dd);
    }
    bool small = true;
    for (int c = 0; c < N; ++c) small = small && gx[c] * gx[c] < 1.0f / 65536.0f && gy[c] * gy[c] < 1.0f / 65536.0f;
    if (small) break;
  }
  done();
}

}  // namespace

uint32_t PartitionSubset(uint32_t subsets, uint32_t shape, uint32_t pixel) {
  if (subsets <= 1) return 0;
  const uint32_t word = subsets == 2 ? kPartitions2[shape & 63] : kPartitions3[shape & 63];
  return (word >> (2 * (pixel & 15))) & 3u;
}

uint32_t AnchorPixel(uint32_t subsets, uint32_t shape, uint32_t subset) {
  if (subset == 0 || subsets <= 1) return 0;
  if (subsets == 2) return kAnchor2[shape & 63];
  return subset == 1 ? kAnchor3Second[shape & 63] : kAnchor3Third[shape & 63];
}

const uint8_t* InterpolationWeights(uint32_t indexBits) {
  return indexBits == 2 ? kWeights2 : indexBits == 3 ? kWeights3 : kWeights4;
}

void WriteBits(uint8_t* buffer, uint32_t* position, uint32_t count, uint32_t value) {
  ENGINE_ASSERT(count <= 8);
  if (count == 0) return;
  const uint32_t bits = value & ((1u << count) - 1u);
  const uint32_t at = *position;
  const uint32_t shifted = bits << (at & 7);
  buffer[at >> 3] |= static_cast<uint8_t>(shifted);
  if ((at & 7) + count > 8) buffer[(at >> 3) + 1] |= static_cast<uint8_t>(shifted >> 8);
  *position = at + count;
}

uint16_t FloatToHalf(float x) {
  x = Sanitise(x, -3.0e38f, 3.0e38f);
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  uint32_t v = bits & 0x7FFFFFFFu;
  if (v > 0x47FFEFFFu) return static_cast<uint16_t>(sign | 0x7FFFu);
  if (v < 0x38800000u) {
    const uint32_t exponent = v >> 23;
    if (exponent < 113 - 24) return static_cast<uint16_t>(sign);
    v = ((v & 0x7FFFFFu) | 0x800000u) >> (113 - exponent);
  } else {
    v -= 0x38000000u;
  }
  return static_cast<uint16_t>(sign | ((v + 4095u + ((v >> 13) & 1u)) >> 13));
}

void FitSubsetEndpointsRGB(const BlockPixel pixels[16], const uint8_t* subset, uint32_t count, float x[3], float y[3]) {
  FitSubset<3>(pixels, subset, count, x, y);
}

void FitSubsetEndpointsRGBA(const BlockPixel pixels[16], const uint8_t* subset, uint32_t count, float x[4],
                            float y[4]) {
  FitSubset<4>(pixels, subset, count, x, y);
}

}  // namespace blockcodec
