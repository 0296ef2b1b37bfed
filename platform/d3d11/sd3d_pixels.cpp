/*
 * Converts single pixels between four floats and packed bytes by switching on the numeric format.
 * EncodePixel leans on UnormBits for integer channels and FloatToHalf for 16-bit floats, while
 * DecodePixel divides by the same maxima or calls the header's HalfToFloat. The two switches
 * mirror each other's byte layouts, so a change to one needs the same change in the other, though
 * DecodePixel accepts more formats. No state is kept between calls.
 */
#include "platform/d3d11/sd3d_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sd3d {

uint16_t FloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = bits & 0x7FFFFFu;
  // An infinity keeps a zero mantissa; a NaN becomes 0x7E00 plus sign, its payload dropped.
  if (((bits >> 23) & 0xFF) == 0xFF) return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0u));
  // Magnitudes of 65536 and up have no finite half and become infinity.
  if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
  if (exponent <= 0) {
    if (exponent < -10) return static_cast<uint16_t>(sign);
    // Below the normal half range the implicit leading one must be explicit before shifting. For
    // 2^-15 the rebased exponent is 0, the shift 14, and 0x800000 >> 14 gives 0x200, which is 512
    // steps of 2^-24.
    mantissa |= 0x800000u;
    const uint32_t shift = static_cast<uint32_t>(14 - exponent);
    uint32_t half = mantissa >> shift;
    if ((mantissa >> (shift - 1)) & 1u) ++half;
    return static_cast<uint16_t>(sign | half);
  }
  uint32_t half = sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
  // A carry out of the mantissa runs into the exponent, which is the right next value: 65520
  // starts as 0x7BFF and rounds to 0x7C00, infinity.
  if (mantissa & 0x1000u) ++half;  // round half up
  return static_cast<uint16_t>(half);
}

uint32_t UnormBits(float value, uint32_t max) {
  const float clamped = std::isnan(value) ? 0.0f : std::min(1.0f, std::max(0.0f, value));
  // lround takes halves away from zero, so 0.5 with max 255 is 127.5 and gives 128.
  return static_cast<uint32_t>(std::lround(clamped * static_cast<float>(max)));
}

uint32_t EncodePixel(uint32_t format, const float c[4], uint8_t out[16]) {
  // memcpy lets `out` have any alignment; the values land in the host's byte order.
  auto put32 = [&](int i, uint32_t v) { std::memcpy(out + 4 * i, &v, 4); };
  auto put16 = [&](int i, uint16_t v) { std::memcpy(out + 2 * i, &v, 2); };
  switch (format) {
    case 28:
    case 29:
    case 27:
      for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(UnormBits(c[i], 255));
      return 4;
    case 87:
    case 88:
    case 90:
    case 91:
    case 92:
    case 93:
      // Blue is stored first: opaque red (1, 0, 0, 1) becomes the bytes 0, 0, 255, 255.
      out[0] = static_cast<uint8_t>(UnormBits(c[2], 255));
      out[1] = static_cast<uint8_t>(UnormBits(c[1], 255));
      out[2] = static_cast<uint8_t>(UnormBits(c[0], 255));
      // These three formats ignore the caller's alpha and store 255, matching the fixed 1.0 that
      // DecodePixel answers for them.
      out[3] = format == 88 || format == 92 || format == 93 ? 255 : static_cast<uint8_t>(UnormBits(c[3], 255));
      return 4;
    case 2:
      // Float channels are copied bit for bit, without the clamping the integer formats get, so
      // negatives, values above 1 and NaNs survive.
      std::memcpy(out, c, 16);
      return 16;
    case 6:
      std::memcpy(out, c, 12);
      return 12;
    case 16:
      std::memcpy(out, c, 8);
      return 8;
    case 41:
      std::memcpy(out, c, 4);
      return 4;
    case 10:
      for (int i = 0; i < 4; ++i) put16(i, FloatToHalf(c[i]));
      return 8;
    case 34:
      for (int i = 0; i < 2; ++i) put16(i, FloatToHalf(c[i]));
      return 4;
    case 54:
      put16(0, FloatToHalf(c[0]));
      return 2;
    case 11:
      for (int i = 0; i < 4; ++i) put16(i, static_cast<uint16_t>(UnormBits(c[i], 65535)));
      return 8;
    case 35:
      for (int i = 0; i < 2; ++i) put16(i, static_cast<uint16_t>(UnormBits(c[i], 65535)));
      return 4;
    case 56:
      put16(0, static_cast<uint16_t>(UnormBits(c[0], 65535)));
      return 2;
    case 49:
      out[0] = static_cast<uint8_t>(UnormBits(c[0], 255));
      out[1] = static_cast<uint8_t>(UnormBits(c[1], 255));
      return 2;
    case 61:
      out[0] = static_cast<uint8_t>(UnormBits(c[0], 255));
      return 1;
    case 65:
      out[0] = static_cast<uint8_t>(UnormBits(c[3], 255));
      return 1;
    case 24:
      // Red takes the lowest ten bits and alpha the top two. Alpha has just four levels: 0.5
      // scales to 1.5, is stored as 2 and decodes as 2/3.
      put32(0, UnormBits(c[0], 1023) | (UnormBits(c[1], 1023) << 10) | (UnormBits(c[2], 1023) << 20) |
                   (UnormBits(c[3], 3) << 30));
      return 4;
    default:
      return 0;
  }
}

uint32_t DecodePixel(uint32_t format, const uint8_t* in, float c[4]) {
  // Defaults go in first, so the cases below write just the channels their format holds; an
  // unknown format also leaves opaque black behind.
  c[0] = c[1] = c[2] = 0.0f;
  c[3] = 1.0f;
  auto get16 = [&](int i) {
    uint16_t v;
    std::memcpy(&v, in + 2 * i, 2);
    return v;
  };
  switch (format) {
    case 28:
    case 29:
    case 27:
      for (int i = 0; i < 4; ++i) c[i] = in[i] / 255.0f;
      return 4;
    case 87:
    case 88:
    case 90:
    case 91:
    case 92:
    case 93:
      c[0] = in[2] / 255.0f;
      c[1] = in[1] / 255.0f;
      c[2] = in[0] / 255.0f;
      c[3] = format == 88 || format == 92 || format == 93 ? 1.0f : in[3] / 255.0f;
      return 4;
    case 2:
      std::memcpy(c, in, 16);
      return 16;
    case 6:
      std::memcpy(c, in, 12);
      return 12;
    case 16:
      std::memcpy(c, in, 8);
      return 8;
    case 41:
    // Readable here but not in EncodePixel, as are case 55, the depth layouts and the integer
    // formats below.
    case 40:
      std::memcpy(c, in, 4);
      return 4;
    case 10:
      for (int i = 0; i < 4; ++i) c[i] = HalfToFloat(get16(i));
      return 8;
    case 34:
      for (int i = 0; i < 2; ++i) c[i] = HalfToFloat(get16(i));
      return 4;
    case 54:
      c[0] = HalfToFloat(get16(0));
      return 2;
    case 11:
      for (int i = 0; i < 4; ++i) c[i] = get16(i) / 65535.0f;
      return 8;
    case 35:
      for (int i = 0; i < 2; ++i) c[i] = get16(i) / 65535.0f;
      return 4;
    case 56:
    case 55:
      c[0] = get16(0) / 65535.0f;
      return 2;
    case 49:
      c[0] = in[0] / 255.0f;
      c[1] = in[1] / 255.0f;
      return 2;
    case 61:
      c[0] = in[0] / 255.0f;
      return 1;
    case 65:
      c[3] = in[0] / 255.0f;
      return 1;
    // Integer formats read as their values (vertex fetch and texel loads).
    case 30:
      for (int i = 0; i < 4; ++i) c[i] = in[i];
      return 4;
    case 32:
      // The signed cast comes before the conversion to float, so byte 0xFF reads as -1 rather than
      // 255; the 16-bit cases below do the same.
      for (int i = 0; i < 4; ++i) c[i] = static_cast<int8_t>(in[i]);
      return 4;
    case 14:
      for (int i = 0; i < 4; ++i) c[i] = static_cast<int16_t>(get16(i));
      return 8;
    case 38:
      for (int i = 0; i < 2; ++i) c[i] = static_cast<int16_t>(get16(i));
      return 4;
    case 42: {
      uint32_t v;
      std::memcpy(&v, in, 4);
      // A float holds integers exactly up to 2^24; larger ones round, so 16777217 reads as
      // 16777216.
      c[0] = static_cast<float>(v);
      return 4;
    }
    case 46:
    case 45: {  // depth in the low 24 bits
      uint32_t v;
      std::memcpy(&v, in, 4);
      // The mask drops the top eight bits, which would otherwise push the result past 1; 0xFFFFFF
      // gives exactly 1.0.
      c[0] = static_cast<float>(v & 0xFFFFFFu) / 16777215.0f;
      return 4;
    }
    case 24: {
      uint32_t v;
      std::memcpy(&v, in, 4);
      c[0] = (v & 1023u) / 1023.0f;
      c[1] = ((v >> 10) & 1023u) / 1023.0f;
      c[2] = ((v >> 20) & 1023u) / 1023.0f;
      c[3] = (v >> 30) / 3.0f;
      return 4;
    }
    default:
      return 0;
  }
}

}  // namespace sd3d
