#include "src/core/blockcodec/pixel_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace blockcodec {
namespace {

constexpr uint32_t RGBA = kClassR | kClassG | kClassB | kClassA;
constexpr uint32_t RGB = kClassR | kClassG | kClassB;
constexpr uint32_t RG = kClassR | kClassG;
constexpr uint32_t F = kClassFloat, UN = kClassUnorm, U = kClassUint, SN = kClassSnorm, S = kClassSint;

constexpr FormatClass kClasses[] = {
    {2, 32, F | RGBA},
    {3, 32, U | RGBA},
    {4, 32, S | RGBA},
    {6, 32, F | RGB},
    {7, 32, U | RGB},
    {8, 32, S | RGB},
    {10, 16, F | RGBA},
    {11, 16, UN | RGBA},
    {12, 16, U | RGBA},
    {13, 16, SN | RGBA},
    {14, 16, S | RGBA},
    {16, 32, F | RG},
    {17, 32, U | RG},
    {18, 32, S | RG},
    {20, 32, F | kClassDepth | kClassStencil},
    {24, 10, UN | RGBA},
    {25, 10, U | RGBA},
    {26, 11, F | RGB},
    {28, 8, UN | RGBA},
    {29, 8, UN | RGBA},
    {30, 8, U | RGBA},
    {31, 8, SN | RGBA},
    {32, 8, S | RGBA},
    {34, 16, F | RG},
    {35, 16, UN | RG},
    {36, 16, U | RG},
    {37, 16, SN | RG},
    {38, 16, S | RG},
    {40, 32, F | kClassDepth},
    {41, 32, F | kClassR},
    {42, 32, U | kClassR},
    {43, 32, S | kClassR},
    {45, 24, UN | kClassDepth | kClassStencil},
    {49, 8, UN | RG},
    {50, 8, U | RG},
    {51, 8, SN | RG},
    {52, 8, S | RG},
    {54, 16, F | kClassR},
    {55, 16, UN | kClassDepth},
    {56, 16, UN | kClassR},
    {57, 16, U | kClassR},
    {58, 16, SN | kClassR},
    {59, 16, S | kClassR},
    {61, 8, UN | kClassR},
    {62, 8, U | kClassR},
    {63, 8, SN | kClassR},
    {64, 8, S | kClassR},
    {65, 8, UN | kClassA},
    {66, 1, UN | kClassR},
    {67, 14, kClassSharedExponent | RGB},
    {68, 8, UN | kClassPacked | RGB},
    {69, 8, UN | kClassPacked | RGB},
    {71, 8, UN | kClassBlock | RGBA},
    {72, 8, UN | kClassBlock | RGBA},
    {74, 8, UN | kClassBlock | RGBA},
    {75, 8, UN | kClassBlock | RGBA},
    {77, 8, UN | kClassBlock | RGBA},
    {78, 8, UN | kClassBlock | RGBA},
    {80, 8, UN | kClassBlock | kClassR},
    {81, 8, SN | kClassBlock | kClassR},
    {83, 8, UN | kClassBlock | RG},
    {84, 8, SN | kClassBlock | RG},
    {85, 6, UN | RGB},
    {86, 5, UN | RGBA},
    {87, 8, UN | kClassBlueFirst | RGBA},
    {88, 8, UN | kClassBlueFirst | RGB},
    {89, 10, UN | kClassBias | RGBA},
    {91, 8, UN | kClassBlueFirst | RGBA},
    {93, 8, UN | kClassBlueFirst | RGB},
    {95, 16, F | kClassBlock | RGBA},
    {96, 16, F | kClassBlock | RGBA},
    {98, 8, UN | kClassBlock | RGBA},
    {99, 8, UN | kClassBlock | RGBA},
    {100, 8, UN | kClassYuv | RGBA},
    {101, 10, UN | kClassYuv | RGBA},
    {102, 16, UN | kClassYuv | RGBA},
    {107, 8, UN | kClassYuv | kClassPacked | RGB},
    {108, 10, UN | kClassYuv | kClassPacked | RGB},
    {109, 16, UN | kClassYuv | kClassPacked | RGB},
    {115, 4, UN | kClassBlueFirst | RGBA},
    {116, 10, F | RGBA},
    {117, 10, F | RGBA},
};
static_assert(sizeof(kClasses) / sizeof(kClasses[0]) == 82);

constexpr bool Sorted() {
  for (size_t i = 1; i < sizeof(kClasses) / sizeof(kClasses[0]); ++i) {
    if (kClasses[i - 1].format >= kClasses[i].format) return false;
  }
  return true;
}
static_assert(Sorted());

template <typename T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

float Unorm(uint32_t code, uint32_t bits) { return static_cast<float>(code) / static_cast<float>((1u << bits) - 1u); }

float Snorm(int32_t code, uint32_t bits) {
  const float v = static_cast<float>(code) / static_cast<float>((1 << (bits - 1)) - 1);
  return std::max(-1.0f, v);
}

// An unsigned small float: `mbits` mantissa bits, 5-bit exponent, bias 15.
float SmallFloat(uint32_t bits, uint32_t mbits) {
  const uint32_t m = bits & ((1u << mbits) - 1u);
  const uint32_t e = (bits >> mbits) & 31u;
  if (e == 31) return m != 0 ? std::nanf("") : INFINITY;
  if (e == 0) return std::ldexp(static_cast<float>(m), -14 - static_cast<int>(mbits));
  return std::ldexp(1.0f + static_cast<float>(m) / static_cast<float>(1u << mbits), static_cast<int>(e) - 15);
}

// A 10-bit float of the two extended formats.
float TenBitFloat(uint32_t bits, bool sevenBitMantissa) {
  if (sevenBitMantissa) {
    const uint32_t m = bits & 127u, e = (bits >> 7) & 7u;
    return e == 0 ? std::ldexp(static_cast<float>(m), -9)
                  : std::ldexp(1.0f + static_cast<float>(m) / 128.0f, static_cast<int>(e) - 3);
  }
  const uint32_t m = bits & 63u, e = (bits >> 6) & 15u;
  return e == 0 ? std::ldexp(static_cast<float>(m), -12)
                : std::ldexp(1.0f + static_cast<float>(m) / 64.0f, static_cast<int>(e) - 7);
}

int32_t Clamp(int32_t v, int32_t max) { return std::clamp(v, 0, max); }

BlockPixel Yuv8(int32_t y, int32_t u, int32_t v, float a) {
  const int32_t c = 298 * (y - 16), d = u - 128, e = v - 128;
  return {Clamp((c + 409 * e + 128) >> 8, 255) / 255.0f, Clamp((c - 100 * d - 208 * e + 128) >> 8, 255) / 255.0f,
          Clamp((c + 516 * d + 128) >> 8, 255) / 255.0f, a};
}

BlockPixel Yuv10(int64_t y, int64_t u, int64_t v, float a) {
  const int64_t c = 76533 * (y - 64), d = u - 512, e = v - 512;
  auto f = [](int64_t x) { return static_cast<float>(std::clamp<int64_t>(x >> 16, 0, 1023)) / 1023.0f; };
  return {f(c + 104905 * e + 32768), f(c - 25747 * d - 53425 * e + 32768), f(c + 132590 * d + 32768), a};
}

BlockPixel Yuv16(int64_t y, int64_t u, int64_t v, float a) {
  const int64_t c = 76607 * (y - 4096), d = u - 32768, e = v - 32768;
  auto f = [](int64_t x) { return static_cast<float>(std::clamp<int64_t>(x >> 16, 0, 65535)) / 65535.0f; };
  return {f(c + 105006 * e + 32768), f(c - 25772 * d - 53477 * e + 32768), f(c + 132718 * d + 32768), a};
}

// Bytes of one pixel of a plainly laid out format; 0 for the others.
uint32_t PixelBytes(uint32_t format) {
  switch (format) {
    case 2:
    case 3:
    case 4:
      return 16;
    case 6:
    case 7:
    case 8:
      return 12;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 22:
    case 102:
      return 8;
    case 24:
    case 25:
    case 26:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 40:
    case 41:
    case 42:
    case 43:
    case 45:
    case 46:
    case 47:
    case 67:
    case 87:
    case 88:
    case 89:
    case 91:
    case 93:
    case 100:
    case 101:
    case 116:
    case 117:
      return 4;
    case 49:
    case 50:
    case 51:
    case 52:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
    case 85:
    case 86:
    case 115:
      return 2;
    case 61:
    case 62:
    case 63:
    case 64:
    case 65:
      return 1;
    default:
      return 0;
  }
}

BlockPixel LoadOne(uint32_t format, const uint8_t* p) {
  switch (format) {
    case 2:
      return {Read<float>(p), Read<float>(p + 4), Read<float>(p + 8), Read<float>(p + 12)};
    case 3:
      return {float(Read<uint32_t>(p)), float(Read<uint32_t>(p + 4)), float(Read<uint32_t>(p + 8)),
              float(Read<uint32_t>(p + 12))};
    case 4:
      return {float(Read<int32_t>(p)), float(Read<int32_t>(p + 4)), float(Read<int32_t>(p + 8)),
              float(Read<int32_t>(p + 12))};
    case 6:
      return {Read<float>(p), Read<float>(p + 4), Read<float>(p + 8), 1.0f};
    case 7:
      return {float(Read<uint32_t>(p)), float(Read<uint32_t>(p + 4)), float(Read<uint32_t>(p + 8)), 1.0f};
    case 8:
      return {float(Read<int32_t>(p)), float(Read<int32_t>(p + 4)), float(Read<int32_t>(p + 8)), 1.0f};
    case 10:
      return {WidenHalf(Read<uint16_t>(p)), WidenHalf(Read<uint16_t>(p + 2)), WidenHalf(Read<uint16_t>(p + 4)),
              WidenHalf(Read<uint16_t>(p + 6))};
    case 11:
      return {Unorm(Read<uint16_t>(p), 16), Unorm(Read<uint16_t>(p + 2), 16), Unorm(Read<uint16_t>(p + 4), 16),
              Unorm(Read<uint16_t>(p + 6), 16)};
    case 12:
      return {float(Read<uint16_t>(p)), float(Read<uint16_t>(p + 2)), float(Read<uint16_t>(p + 4)),
              float(Read<uint16_t>(p + 6))};
    case 13:
      return {Snorm(Read<int16_t>(p), 16), Snorm(Read<int16_t>(p + 2), 16), Snorm(Read<int16_t>(p + 4), 16),
              Snorm(Read<int16_t>(p + 6), 16)};
    case 14:
      return {float(Read<int16_t>(p)), float(Read<int16_t>(p + 2)), float(Read<int16_t>(p + 4)),
              float(Read<int16_t>(p + 6))};
    case 16:
      return {Read<float>(p), Read<float>(p + 4), 0.0f, 1.0f};
    case 17:
      return {float(Read<uint32_t>(p)), float(Read<uint32_t>(p + 4)), 0.0f, 1.0f};
    case 18:
      return {float(Read<int32_t>(p)), float(Read<int32_t>(p + 4)), 0.0f, 1.0f};
    case 20:
      return {Read<float>(p), float(p[4]), 0.0f, 1.0f};
    case 21:
      return {Read<float>(p), 0.0f, 0.0f, 1.0f};
    case 22:
      return {0.0f, float(p[4]), 0.0f, 1.0f};
    case 24:
    case 25: {
      const uint32_t w = Read<uint32_t>(p);
      if (format == 25) return {float(w & 1023u), float((w >> 10) & 1023u), float((w >> 20) & 1023u), float(w >> 30)};
      return {Unorm(w & 1023u, 10), Unorm((w >> 10) & 1023u, 10), Unorm((w >> 20) & 1023u, 10), Unorm(w >> 30, 2)};
    }
    case 26: {
      const uint32_t w = Read<uint32_t>(p);
      return {SmallFloat(w & 0x7FFu, 6), SmallFloat((w >> 11) & 0x7FFu, 6), SmallFloat(w >> 22, 5), 1.0f};
    }
    case 28:
    case 29:
      return {Unorm(p[0], 8), Unorm(p[1], 8), Unorm(p[2], 8), Unorm(p[3], 8)};
    case 30:
      return {float(p[0]), float(p[1]), float(p[2]), float(p[3])};
    case 31:
      return {Snorm(int8_t(p[0]), 8), Snorm(int8_t(p[1]), 8), Snorm(int8_t(p[2]), 8), Snorm(int8_t(p[3]), 8)};
    case 32:
      return {float(int8_t(p[0])), float(int8_t(p[1])), float(int8_t(p[2])), float(int8_t(p[3]))};
    case 34:
      return {WidenHalf(Read<uint16_t>(p)), WidenHalf(Read<uint16_t>(p + 2)), 0.0f, 1.0f};
    case 35:
      return {Unorm(Read<uint16_t>(p), 16), Unorm(Read<uint16_t>(p + 2), 16), 0.0f, 1.0f};
    case 36:
      return {float(Read<uint16_t>(p)), float(Read<uint16_t>(p + 2)), 0.0f, 1.0f};
    case 37:
      return {Snorm(Read<int16_t>(p), 16), Snorm(Read<int16_t>(p + 2), 16), 0.0f, 1.0f};
    case 38:
      return {float(Read<int16_t>(p)), float(Read<int16_t>(p + 2)), 0.0f, 1.0f};
    case 40:
    case 41:
      return {Read<float>(p), 0.0f, 0.0f, 1.0f};
    case 42:
      return {float(Read<uint32_t>(p)), 0.0f, 0.0f, 1.0f};
    case 43:
      return {float(Read<int32_t>(p)), 0.0f, 0.0f, 1.0f};
    case 45: {
      const uint32_t w = Read<uint32_t>(p);
      return {float(w & 0xFFFFFFu) / 16777215.0f, float(w >> 24), 0.0f, 1.0f};
    }
    case 46:
      return {float(Read<uint32_t>(p) & 0xFFFFFFu) / 16777215.0f, 0.0f, 0.0f, 1.0f};
    case 47:
      return {0.0f, float(Read<uint32_t>(p) >> 24), 0.0f, 1.0f};
    case 49:
      return {Unorm(p[0], 8), Unorm(p[1], 8), 0.0f, 1.0f};
    case 50:
      return {float(p[0]), float(p[1]), 0.0f, 1.0f};
    case 51:
      return {Snorm(int8_t(p[0]), 8), Snorm(int8_t(p[1]), 8), 0.0f, 1.0f};
    case 52:
      return {float(int8_t(p[0])), float(int8_t(p[1])), 0.0f, 1.0f};
    case 54:
      return {WidenHalf(Read<uint16_t>(p)), 0.0f, 0.0f, 1.0f};
    case 55:
    case 56:
      return {Unorm(Read<uint16_t>(p), 16), 0.0f, 0.0f, 1.0f};
    case 57:
      return {float(Read<uint16_t>(p)), 0.0f, 0.0f, 1.0f};
    case 58:
      return {Snorm(Read<int16_t>(p), 16), 0.0f, 0.0f, 1.0f};
    case 59:
      return {float(Read<int16_t>(p)), 0.0f, 0.0f, 1.0f};
    case 61:
      return {Unorm(p[0], 8), 0.0f, 0.0f, 1.0f};
    case 62:
      return {float(p[0]), 0.0f, 0.0f, 1.0f};
    case 63:
      return {Snorm(int8_t(p[0]), 8), 0.0f, 0.0f, 1.0f};
    case 64:
      return {float(int8_t(p[0])), 0.0f, 0.0f, 1.0f};
    case 65:
      return {0.0f, 0.0f, 0.0f, Unorm(p[0], 8)};
    case 67: {
      const uint32_t w = Read<uint32_t>(p);
      const int e = static_cast<int>(w >> 27) - 24;
      return {std::ldexp(float(w & 511u), e), std::ldexp(float((w >> 9) & 511u), e),
              std::ldexp(float((w >> 18) & 511u), e), 1.0f};
    }
    case 85: {
      const uint16_t w = Read<uint16_t>(p);
      return {Unorm(w >> 11, 5), Unorm((w >> 5) & 63u, 6), Unorm(w & 31u, 5), 1.0f};
    }
    case 86: {
      const uint16_t w = Read<uint16_t>(p);
      return {Unorm((w >> 10) & 31u, 5), Unorm((w >> 5) & 31u, 5), Unorm(w & 31u, 5), float(w >> 15)};
    }
    case 87:
    case 91:
      return {Unorm(p[2], 8), Unorm(p[1], 8), Unorm(p[0], 8), Unorm(p[3], 8)};
    case 88:
    case 93:
      return {Unorm(p[2], 8), Unorm(p[1], 8), Unorm(p[0], 8), 1.0f};
    case 89: {
      const uint32_t w = Read<uint32_t>(p);
      auto bias = [](uint32_t c) { return (static_cast<float>(c) - 384.0f) / 510.0f; };
      return {bias(w & 1023u), bias((w >> 10) & 1023u), bias((w >> 20) & 1023u), Unorm(w >> 30, 2)};
    }
    case 100:
      return Yuv8(p[2], p[1], p[0], Unorm(p[3], 8));
    case 101: {
      const uint32_t w = Read<uint32_t>(p);
      return Yuv10((w >> 10) & 1023u, w & 1023u, (w >> 20) & 1023u, Unorm(w >> 30, 2));
    }
    case 102:
      return Yuv16(Read<uint16_t>(p + 2), Read<uint16_t>(p), Read<uint16_t>(p + 4), Unorm(Read<uint16_t>(p + 6), 16));
    case 115: {
      const uint16_t w = Read<uint16_t>(p);
      return {Unorm((w >> 8) & 15u, 4), Unorm((w >> 4) & 15u, 4), Unorm(w & 15u, 4), Unorm(w >> 12, 4)};
    }
    case 116:
    case 117: {
      const uint32_t w = Read<uint32_t>(p);
      const bool seven = format == 116;
      return {TenBitFloat(w & 1023u, seven), TenBitFloat((w >> 10) & 1023u, seven),
              TenBitFloat((w >> 20) & 1023u, seven), Unorm(w >> 30, 2)};
    }
    default:
      return {0.0f, 0.0f, 0.0f, 1.0f};
  }
}

bool IsSrgb(uint32_t format) {
  return format == 29 || format == 72 || format == 75 || format == 78 || format == 91 || format == 93 || format == 99;
}

float ToLinear(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c > 0.04045f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
}

float ToSrgb(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c < 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

const FormatClass* FindFormatClass(uint32_t format) {
  const FormatClass* end = kClasses + sizeof(kClasses) / sizeof(kClasses[0]);
  const FormatClass* it =
      std::lower_bound(kClasses, end, format, [](const FormatClass& c, uint32_t f) { return c.format < f; });
  return it != end && it->format == format ? it : nullptr;
}

size_t FormatClassCount() { return sizeof(kClasses) / sizeof(kClasses[0]); }

float WidenHalf(uint16_t half) {
  const float sign = (half & 0x8000u) != 0 ? -1.0f : 1.0f;
  const uint32_t e = (half >> 10) & 31u, m = half & 1023u;
  if (e == 0) return sign * std::ldexp(static_cast<float>(m), -24);
  return sign * std::ldexp(1.0f + static_cast<float>(m) / 1024.0f, static_cast<int>(e) - 15);
}

bool LoadPixelRow(BlockPixel* destination, size_t capacity, const void* source, size_t byteCount, uint32_t format) {
  if (destination == nullptr || source == nullptr) return false;
  const auto* p = static_cast<const uint8_t*>(source);
  switch (format) {
    case 66: {  // one bit per pixel, most significant first
      if (byteCount < 1) return false;
      const size_t n = std::min(capacity, byteCount * 8);
      for (size_t i = 0; i < n; ++i) destination[i] = {float((p[i / 8] >> (7 - i % 8)) & 1u), 0.0f, 0.0f, 1.0f};
      return true;
    }
    case 68:
    case 69:
    case 107:
    case 108:
    case 109: {  // two pixels per word (or per 64-bit group)
      const size_t unit = format >= 108 ? 8 : 4;
      if (byteCount < unit) return false;
      const size_t words = byteCount / unit;
      for (size_t w = 0, i = 0; w < words && i < capacity; ++w) {
        const uint8_t* q = p + w * unit;
        BlockPixel pair[2];
        switch (format) {
          case 68:
            pair[0] = {Unorm(q[0], 8), Unorm(q[1], 8), Unorm(q[2], 8), 1.0f};
            pair[1] = {Unorm(q[0], 8), Unorm(q[3], 8), Unorm(q[2], 8), 1.0f};
            break;
          case 69:
            pair[0] = {Unorm(q[1], 8), Unorm(q[0], 8), Unorm(q[3], 8), 1.0f};
            pair[1] = {Unorm(q[1], 8), Unorm(q[2], 8), Unorm(q[3], 8), 1.0f};
            break;
          case 107:
            pair[0] = Yuv8(q[0], q[1], q[3], 1.0f);
            pair[1] = Yuv8(q[2], q[1], q[3], 1.0f);
            break;
          case 108: {
            const uint16_t y0 = Read<uint16_t>(q) >> 6, u = Read<uint16_t>(q + 2) >> 6;
            const uint16_t y1 = Read<uint16_t>(q + 4) >> 6, v = Read<uint16_t>(q + 6) >> 6;
            pair[0] = Yuv10(y0, u, v, 1.0f);
            pair[1] = Yuv10(y1, u, v, 1.0f);
            break;
          }
          default: {
            const uint16_t y0 = Read<uint16_t>(q), u = Read<uint16_t>(q + 2);
            const uint16_t y1 = Read<uint16_t>(q + 4), v = Read<uint16_t>(q + 6);
            pair[0] = Yuv16(y0, u, v, 1.0f);
            pair[1] = Yuv16(y1, u, v, 1.0f);
            break;
          }
        }
        destination[i++] = pair[0];
        if (i < capacity) destination[i++] = pair[1];
      }
      return true;
    }
    default: {
      const uint32_t bytes = PixelBytes(format);
      if (bytes == 0 || byteCount < bytes) return false;
      const size_t n = std::min(capacity, byteCount / bytes);
      for (size_t i = 0; i < n; ++i) destination[i] = LoadOne(format, p + i * bytes);
      return true;
    }
  }
}

BlockPixel SrgbToLinear(BlockPixel p) { return {ToLinear(p.r), ToLinear(p.g), ToLinear(p.b), p.a}; }
BlockPixel LinearToSrgb(BlockPixel p) { return {ToSrgb(p.r), ToSrgb(p.g), ToSrgb(p.b), p.a}; }

void ConvertPixelRow(BlockPixel* run, size_t count, uint32_t targetFormat, uint32_t sourceFormat, uint32_t flags) {
  const FormatClass* sourceClass = FindFormatClass(sourceFormat);
  const FormatClass* targetClass = FindFormatClass(targetFormat);
  if (run == nullptr || sourceClass == nullptr || targetClass == nullptr) return;
  const uint32_t s = sourceClass->classWord, t = targetClass->classWord;
  if (IsSrgb(sourceFormat)) flags |= kSrgbInput;
  if (sourceFormat == 65 || sourceFormat == 89) flags &= ~uint32_t{kSrgbInput};
  if (IsSrgb(targetFormat)) flags |= kSrgbOutput;
  if (targetFormat == 65 || targetFormat == 89) flags &= ~uint32_t{kSrgbOutput};
  if ((flags & (kSrgbInput | kSrgbOutput)) == (kSrgbInput | kSrgbOutput)) flags &= ~uint32_t{kSrgbInput | kSrgbOutput};

  auto linearClass = [](uint32_t c) { return (c & (kClassFloat | kClassUnorm)) != 0 && (c & kClassDepth) == 0; };
  if ((flags & kSrgbInput) != 0 && linearClass(s)) {
    for (size_t i = 0; i < count; ++i) run[i] = SrgbToLinear(run[i]);
  }
  if (s != t) {
    for (size_t i = 0; i < count; ++i) {
      BlockPixel& p = run[i];
      float* c = &p.r;
      if ((t & kClassUnorm) && (s & kClassSnorm)) {
        for (int k = 0; k < 4; ++k) c[k] = c[k] * 0.5f + 0.5f;
      } else if ((t & kClassUnorm) && (s & kClassFloat)) {
        for (int k = 0; k < 4; ++k) c[k] = std::clamp(c[k], 0.0f, 1.0f);
      } else if ((t & kClassSnorm) && (s & kClassUnorm)) {
        for (int k = 0; k < 4; ++k) c[k] = c[k] * 2.0f - 1.0f;
      } else if ((t & kClassSnorm) && (s & kClassFloat)) {
        for (int k = 0; k < 4; ++k) c[k] = std::clamp(c[k], -1.0f, 1.0f);
      }
    }
    const uint32_t sc = s & RGBA, tc = t & RGBA;
    const uint32_t take = flags & (kTakeRed | kTakeGreen | kTakeBlue);
    for (size_t i = 0; i < count; ++i) {
      BlockPixel& p = run[i];
      if (tc == kClassA && (sc & kClassA) == 0) {
        p = {p.r, p.r, p.r, p.r};
      } else if (sc == kClassA && (tc & kClassA) == 0) {
        p = {p.a, p.a, p.a, p.a};
      } else if (sc == kClassR) {
        if ((tc & RGB) == RGB) {
          p = {p.r, p.r, p.r, p.a};
        } else if ((tc & RGB) == RG) {
          p = {p.r, p.r, p.b, p.a};
        }
      } else if ((sc & RGB) == RGB) {
        if ((tc & RGB) == kClassR) {
          if (take == kTakeGreen) {
            p = {p.g, p.g, p.g, p.a};
          } else if (take == kTakeBlue) {
            p = {p.b, p.b, p.b, p.a};
          } else if (take != kTakeRed) {
            const float y = 0.2125f * p.r + 0.7154f * p.g + 0.0721f * p.b;
            p = {y, y, y, p.a};
          }
        } else if ((tc & RGB) == RG) {
          if (take == (kTakeRed | kTakeBlue)) {
            p = {p.r, p.b, p.b, p.a};
          } else if (take == (kTakeGreen | kTakeBlue)) {
            p = {p.g, p.b, p.b, p.a};
          }
        }
      }
    }
  }
  if ((flags & kSrgbOutput) != 0 && linearClass(t)) {
    for (size_t i = 0; i < count; ++i) run[i] = LinearToSrgb(run[i]);
  }
}

}  // namespace blockcodec
