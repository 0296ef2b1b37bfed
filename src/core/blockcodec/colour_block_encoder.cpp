#include "src/core/blockcodec/colour_block_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace blockcodec {
namespace {

constexpr float kFirst4[4] = {1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f};
constexpr float kSecond4[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
constexpr float kFirst3[3] = {1.0f, 0.5f, 0.0f};
constexpr float kSecond3[3] = {0.0f, 0.5f, 1.0f};
constexpr float kFirst8[8] = {7 / 7.0f, 6 / 7.0f, 5 / 7.0f, 4 / 7.0f, 3 / 7.0f, 2 / 7.0f, 1 / 7.0f, 0 / 7.0f};
constexpr float kSecond8[8] = {0 / 7.0f, 1 / 7.0f, 2 / 7.0f, 3 / 7.0f, 4 / 7.0f, 5 / 7.0f, 6 / 7.0f, 7 / 7.0f};
constexpr float kFirst6[6] = {5 / 5.0f, 4 / 5.0f, 3 / 5.0f, 2 / 5.0f, 1 / 5.0f, 0 / 5.0f};
constexpr float kSecond6[6] = {0 / 5.0f, 1 / 5.0f, 2 / 5.0f, 3 / 5.0f, 4 / 5.0f, 5 / 5.0f};
constexpr uint32_t kMap4[4] = {0, 2, 3, 1};
constexpr uint32_t kMap3[3] = {0, 2, 1};
constexpr uint32_t kMap8[8] = {0, 2, 3, 4, 5, 6, 7, 1};
constexpr uint32_t kMap6[6] = {0, 2, 3, 4, 5, 1};

constexpr Vec3 kWeights = {0.2125f / 0.7154f, 1.0f, 0.0721f / 0.7154f};
constexpr Vec3 kInverseWeights = {0.7154f / 0.2125f, 1.0f, 0.7154f / 0.0721f};
constexpr float kSmallestNormal = 1.1754944e-38f;

Vec3 operator+(Vec3 a, Vec3 b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
Vec3 operator*(Vec3 a, Vec3 b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Vec3 operator*(Vec3 a, float s) { return {a.r * s, a.g * s, a.b * s}; }
float Dot(Vec3 a, Vec3 b) { return a.r * b.r + a.g * b.g + a.b * b.b; }

// Floyd-Steinberg inside a 4 x 4 block.
template <typename T>
void Diffuse(T* error, int i, T e) {
  const int column = i & 3;
  if (column != 3) error[i + 1] = error[i + 1] + e * (7.0f / 16.0f);
  if (i < 12) {
    if (column != 0) error[i + 3] = error[i + 3] + e * (3.0f / 16.0f);
    error[i + 4] = error[i + 4] + e * (5.0f / 16.0f);
    if (column != 3) error[i + 5] = error[i + 5] + e * (1.0f / 16.0f);
  }
}

int Quantise(float v, int max) { return static_cast<int>(Sanitise(v, 0.0f, 1.0f) * static_cast<float>(max) + 0.5f); }

uint16_t Pack565(Vec3 c) {
  return static_cast<uint16_t>((Quantise(c.r, 31) << 11) | (Quantise(c.g, 63) << 5) | Quantise(c.b, 31));
}

Vec3 Unpack565(uint16_t w) {
  return {static_cast<float>(w >> 11) / 31.0f, static_cast<float>((w >> 5) & 63) / 63.0f,
          static_cast<float>(w & 31) / 31.0f};
}

Vec3 Colour(const BlockPixel& p) {
  return {Sanitise(p.r, -1e30f, 1e30f), Sanitise(p.g, -1e30f, 1e30f), Sanitise(p.b, -1e30f, 1e30f)};
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

float Sanitise(float value, float low, float high) {
  if (std::isnan(value)) return std::clamp(0.0f, low, high);
  return std::clamp(value, low, high);
}

void FitColourEndpoints(const Vec3 points[16], int steps, uint32_t options, Vec3* first, Vec3* second) {
  const bool uniform = (options & kUniformWeights) != 0;
  Vec3 x = uniform ? Vec3{1.0f, 1.0f, 1.0f} : kWeights;
  Vec3 y = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 16; ++i) {
    x = {std::min(x.r, points[i].r), std::min(x.g, points[i].g), std::min(x.b, points[i].b)};
    y = {std::max(y.r, points[i].r), std::max(y.g, points[i].g), std::max(y.b, points[i].b)};
  }
  const Vec3 ab = y - x;
  const float l = Dot(ab, ab);
  if (l < kSmallestNormal) {
    *first = x, *second = y;
    return;
  }
  const Vec3 d = ab * (1.0f / l);
  const Vec3 m = (x + y) * 0.5f;
  float sums[4] = {};
  for (int i = 0; i < 16; ++i) {
    const Vec3 t = (points[i] - m) * d;
    const float s0 = t.r + t.g + t.b, s1 = t.r + t.g - t.b, s2 = t.r - t.g + t.b, s3 = t.r - t.g - t.b;
    sums[0] += s0 * s0, sums[1] += s1 * s1, sums[2] += s2 * s2, sums[3] += s3 * s3;
  }
  int winner = 0;
  for (int k = 1; k < 4; ++k) {
    if (sums[k] > sums[winner]) winner = k;
  }
  if (winner & 2) std::swap(x.g, y.g);
  if (winner & 1) std::swap(x.b, y.b);
  if (l < 1.0f / 4096.0f) {
    *first = x, *second = y;
    return;
  }
  const float* fw = steps == 3 ? kFirst3 : kFirst4;
  const float* sw = steps == 3 ? kSecond3 : kSecond4;
  for (int iteration = 0; iteration < 8; ++iteration) {
    Vec3 palette[4];
    for (int k = 0; k < steps; ++k) palette[k] = x * fw[k] + y * sw[k];
    Vec3 dir = y - x;
    const float length = Dot(dir, dir);
    if (length < 1.0f / 4096.0f) break;
    dir = dir * (static_cast<float>(steps - 1) / length);
    float cc = 0, dd = 0;
    Vec3 gx = {0, 0, 0}, gy = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
      const float f = Dot(points[i] - x, dir);
      const int k = f <= 0.0f ? 0 : f >= static_cast<float>(steps - 1) ? steps - 1 : static_cast<int>(f + 0.5f);
      const float c = fw[k] / 8.0f, e = sw[k] / 8.0f;
      cc += c * fw[k];
      dd += e * sw[k];
      const Vec3 diff = palette[k] - points[i];
      gx = gx + diff * c;
      gy = gy + diff * e;
    }
    if (cc > 0.0f) x = x - gx * (1.0f / cc);
    if (dd > 0.0f) y = y - gy * (1.0f / dd);
    const float limit = 1.0f / 65536.0f;
    if (gx.r * gx.r < limit && gx.g * gx.g < limit && gx.b * gx.b < limit && gy.r * gy.r < limit &&
        gy.g * gy.g < limit && gy.b * gy.b < limit) {
      break;
    }
  }
  *first = x, *second = y;
}

void EncodeBC1Colour(uint8_t block[8], const BlockPixel pixels[16], float threshold, bool cutOut, uint32_t options) {
  const bool uniform = (options & kUniformWeights) != 0;
  const bool dither = (options & kDitherColour) != 0;
  int steps = 4;
  if (cutOut) {
    int below = 0;
    for (int i = 0; i < 16; ++i) below += pixels[i].a < threshold ? 1 : 0;
    if (below == 16) {
      Put16(block, 0x0000);
      Put16(block + 2, 0xFFFF);
      Put32(block + 4, 0xFFFFFFFFu);
      return;
    }
    steps = below > 0 ? 3 : 4;
  }
  Vec3 points[16];
  Vec3 error[16] = {};
  for (int i = 0; i < 16; ++i) {
    Vec3 c = Colour(pixels[i]);
    if (dither) c = c + error[i];
    const Vec3 rounded = {static_cast<float>(Quantise(c.r, 31)) / 31.0f, static_cast<float>(Quantise(c.g, 63)) / 63.0f,
                          static_cast<float>(Quantise(c.b, 31)) / 31.0f};
    if (dither) Diffuse(error, i, c - rounded);
    points[i] = uniform ? rounded : rounded * kWeights;
  }
  Vec3 a, b;
  FitColourEndpoints(points, steps, options, &a, &b);
  if (!uniform) {
    a = a * kInverseWeights;
    b = b * kInverseWeights;
  }
  const uint16_t wa = Pack565(a), wb = Pack565(b);
  if (steps == 4 && wa == wb) {
    Put16(block, wa);
    Put16(block + 2, wb);
    Put32(block + 4, 0);
    return;
  }
  uint16_t w0 = wb, w1 = wa;
  if ((wb < wa) != (steps == 3)) w0 = wa, w1 = wb;
  Vec3 e0 = Unpack565(w0), e1 = Unpack565(w1);
  if (!uniform) {
    e0 = e0 * kWeights;
    e1 = e1 * kWeights;
  }
  Vec3 palette[4] = {e0, e1, {}, {}};
  if (steps == 4) {
    palette[2] = e0 + (e1 - e0) * (1.0f / 3.0f);
    palette[3] = e0 + (e1 - e0) * (2.0f / 3.0f);
  } else {
    palette[2] = (e0 + e1) * 0.5f;
  }
  Vec3 dir = {0, 0, 0};
  if (wa != wb) {
    const Vec3 d = e1 - e0;
    dir = d * (static_cast<float>(steps - 1) / Dot(d, d));
  }
  const uint32_t* map = steps == 3 ? kMap3 : kMap4;
  Vec3 diffusion[16] = {};
  uint32_t word = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t index;
    if (steps == 3 && pixels[i].a < threshold) {
      index = 3;
    } else {
      Vec3 c = Colour(pixels[i]);
      if (!uniform) c = c * kWeights;
      if (dither) c = c + diffusion[i];
      const float f = Dot(c - e0, dir);
      index = f <= 0.0f ? 0u : f >= static_cast<float>(steps - 1) ? 1u : map[static_cast<int>(f + 0.5f)];
      if (dither) Diffuse(diffusion, i, c - palette[index]);
    }
    word = (index << 30) | (word >> 2);
  }
  Put16(block, w0);
  Put16(block + 2, w1);
  Put32(block + 4, word);
}

void EncodeBC1Block(uint8_t block[8], const BlockPixel pixels[16], float threshold, uint32_t options) {
  if ((options & kDitherAlpha) == 0) return EncodeBC1Colour(block, pixels, threshold, true, options);
  BlockPixel copy[16];
  std::memcpy(copy, pixels, sizeof(copy));
  float error[16] = {};
  for (int i = 0; i < 16; ++i) {
    const float v = Sanitise(copy[i].a, -1e30f, 1e30f) + error[i];
    const float rounded = static_cast<float>(static_cast<int>(Sanitise(v + 0.5f, -2e9f, 2e9f)));
    Diffuse(error, i, v - rounded);
    copy[i].a = rounded;
  }
  EncodeBC1Colour(block, copy, threshold, true, options);
}

void EncodeBC2Block(uint8_t block[16], const BlockPixel pixels[16], uint32_t options) {
  const bool dither = (options & kDitherAlpha) != 0;
  float error[16] = {};
  uint64_t field = 0;
  for (int i = 0; i < 16; ++i) {
    float v = Sanitise(pixels[i].a, -1e30f, 1e30f);
    if (dither) v += error[i];
    const int level = std::clamp(static_cast<int>(Sanitise(v, -1.0f, 2.0f) * 15.0f + 0.5f), 0, 15);
    field |= uint64_t(level) << (4 * i);
    if (dither) Diffuse(error, i, v - static_cast<float>(level) / 15.0f);
  }
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(field >> (8 * i));
  EncodeBC1Colour(block + 8, pixels, 0.0f, false, options);
}

void FitAlphaEndpoints(const float values[16], int steps, bool isSigned, float* start, float* end) {
  const float low = isSigned ? -1.0f : 0.0f;
  float x = 1.0f, y = low;
  for (int i = 0; i < 16; ++i) {
    const float v = values[i];
    if (steps == 6 && (v <= low || v >= 1.0f)) continue;
    x = std::min(x, v);
    y = std::max(y, v);
  }
  if (steps == 6 && x == y) y = 1.0f;
  const float* fw = steps == 6 ? kFirst6 : kFirst8;
  const float* sw = steps == 6 ? kSecond6 : kSecond8;
  for (int iteration = 0; iteration < 8 && y - x >= 1.0f / 256.0f; ++iteration) {
    float palette[8];
    for (int k = 0; k < steps; ++k) palette[k] = x * fw[k] + y * sw[k];
    if (steps == 6) palette[6] = low, palette[7] = 1.0f;
    const float scale = static_cast<float>(steps - 1) / (y - x);
    float cc = 0, dd = 0, gx = 0, gy = 0;
    for (int i = 0; i < 16; ++i) {
      const float v = values[i];
      const float f = (v - x) * scale;
      int k;
      if (f <= 0.0f) {
        if (steps == 6 && v <= (x + low) / 2.0f) continue;
        k = 0;
      } else if (f >= static_cast<float>(steps - 1)) {
        if (steps == 6 && v >= (y + 1.0f) / 2.0f) continue;
        k = steps - 1;
      } else {
        k = static_cast<int>(f + 0.5f);
      }
      cc += fw[k] * fw[k];
      dd += sw[k] * sw[k];
      gx += fw[k] * (palette[k] - v);
      gy += sw[k] * (palette[k] - v);
    }
    if (cc > 0.0f) x -= gx / cc;
    if (dd > 0.0f) y -= gy / dd;
    if (x > y) std::swap(x, y);
    if (gx * gx < 1.0f / 64.0f && gy * gy < 1.0f / 64.0f) break;
  }
  *start = Sanitise(x, low, 1.0f);
  *end = Sanitise(y, low, 1.0f);
}

void EncodeBC3Block(uint8_t block[16], const BlockPixel pixels[16], uint32_t options) {
  const bool dither = (options & kDitherAlpha) != 0;
  float q[16];
  float error[16] = {};
  float minimum = Sanitise(pixels[0].a, -1e30f, 1e30f), maximum = minimum;
  for (int i = 0; i < 16; ++i) {
    float v = Sanitise(pixels[i].a, -1e30f, 1e30f);
    if (dither) v += error[i];
    q[i] = static_cast<float>(static_cast<int>(Sanitise(v, -1.0f, 2.0f) * 255.0f + 0.5f)) / 255.0f;
    if (dither) Diffuse(error, i, v - q[i]);
    if (q[i] < minimum) {
      minimum = q[i];
    } else if (q[i] > maximum) {
      maximum = q[i];
    }
  }
  EncodeBC1Colour(block + 8, pixels, 0.0f, false, options);
  std::memset(block, 0, 8);
  if (minimum == 1.0f) {
    block[0] = block[1] = 255;
    return;
  }
  const int steps = minimum == 0.0f || maximum == 1.0f ? 6 : 8;
  float start, end;
  FitAlphaEndpoints(q, steps, false, &start, &end);
  const int s = Quantise(start, 255), e = Quantise(end, 255);
  const float fs = static_cast<float>(s) / 255.0f, fe = static_cast<float>(e) / 255.0f;
  if (steps == 8 && s == e) {
    block[0] = static_cast<uint8_t>(s);
    block[1] = static_cast<uint8_t>(e);
    return;
  }
  float palette[8];
  const uint32_t* map;
  if (steps == 6) {
    block[0] = static_cast<uint8_t>(s), block[1] = static_cast<uint8_t>(e);
    palette[0] = fs, palette[1] = fe;
    for (int k = 1; k <= 4; ++k) palette[1 + k] = ((5 - k) * fs + k * fe) / 5.0f;
    palette[6] = 0.0f, palette[7] = 1.0f;
    map = kMap6;
  } else {
    block[0] = static_cast<uint8_t>(e), block[1] = static_cast<uint8_t>(s);
    palette[0] = fe, palette[1] = fs;
    for (int k = 1; k <= 6; ++k) palette[1 + k] = ((7 - k) * fe + k * fs) / 7.0f;
    map = kMap8;
  }
  const float scale = palette[0] == palette[1] ? 0.0f : static_cast<float>(steps - 1) / (palette[1] - palette[0]);
  float diffusion[16] = {};
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    float v = Sanitise(pixels[i].a, -1e30f, 1e30f);
    if (dither) v += diffusion[i];
    const float f = (v - palette[0]) * scale;
    uint32_t index;
    if (f <= 0.0f) {
      index = steps == 6 && v <= palette[0] / 2.0f ? 6u : 0u;
    } else if (f >= static_cast<float>(steps - 1)) {
      index = steps == 6 && v >= (palette[1] + 1.0f) / 2.0f ? 7u : 1u;
    } else {
      index = map[static_cast<int>(f + 0.5f)];
    }
    if (dither) Diffuse(diffusion, i, v - palette[index]);
    bits |= uint64_t(index) << (3 * i);
  }
  for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace blockcodec
