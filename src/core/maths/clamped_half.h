// Half floats for vertex streams that are read as plain 16-bit floats: a
// 5-bit exponent and 10-bit mantissa with no infinities (magnitudes clamp to
// 131,008, exponent 31 read as an ordinary exponent) and no denormals
// (magnitudes below 2^-14, and NaN, give a signed 0); rounded to nearest,
// ties to even. Pure; any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

inline uint16_t PackClampedHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  float a = std::fabs(value);
  if (std::isnan(a) || a < 6.103515625e-05f) return sign;  // below 2^-14: zero
  a = std::min(a, 131008.0f);
  std::memcpy(&bits, &a, 4);
  // Round to nearest, ties to even, on the 13 bits dropped.
  bits += 0x0FFFu + ((bits >> 13) & 1u);
  return static_cast<uint16_t>(sign | ((bits - (112u << 23)) >> 13));
}
