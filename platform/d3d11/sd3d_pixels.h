// Pixel conversion of the recording graphics device: one pixel of a device
// format to and from four floats (red, green, blue, alpha), for clears, the
// screen-pass executor, vertex fetch and mip generation. Formats the stand-in
// does not convert answer 0 bytes. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <cstring>

namespace sd3d {

// The bytes of one pixel of `format` holding `colour` (unsigned-normalised
// channels clamped to [0, 1], NaN as 0); the byte count, 0 when the format is
// not converted.
uint32_t EncodePixel(uint32_t format, const float colour[4], uint8_t out[16]);
// The colour of one pixel: channels the format lacks read 0 (alpha 1); the
// byte count, 0 when the format is not converted.
uint32_t DecodePixel(uint32_t format, const uint8_t* in, float colour[4]);
// `value` in [0, 1] scaled to [0, max], rounded to nearest (NaN as 0).
uint32_t UnormBits(float value, uint32_t max);
uint16_t FloatToHalf(float value);
// The half's exponent and mantissa moved into place and rebased; infinities
// and NaNs keep an all-ones exponent (and their mantissa), subnormals are
// normalised by one exact float subtraction.
inline float HalfToFloat(uint16_t half) {
  constexpr uint32_t kShiftedExponent = 0x7C00u << 13;
  uint32_t bits = (half & 0x7FFFu) << 13;
  const uint32_t exponent = bits & kShiftedExponent;
  bits += (127 - 15) << 23;
  float value;
  if (exponent == kShiftedExponent) {
    bits += (128 - 16) << 23;
    std::memcpy(&value, &bits, 4);
  } else if (exponent == 0) {
    bits += 1 << 23;
    std::memcpy(&value, &bits, 4);
    constexpr uint32_t kMagicBits = 113u << 23;
    float magic;
    std::memcpy(&magic, &kMagicBits, 4);
    value -= magic;
  } else {
    std::memcpy(&value, &bits, 4);
  }
  uint32_t out;
  std::memcpy(&out, &value, 4);
  out |= uint32_t{half & 0x8000u} << 16;
  std::memcpy(&value, &out, 4);
  return value;
}

}  // namespace sd3d
