// Pixel conversion of the recording graphics device: one pixel of a device
// format to and from four floats (red, green, blue, alpha), for clears, the
// screen-pass executor, vertex fetch and mip generation. Formats the stand-in
// does not convert answer 0 bytes. Pure functions, any thread.
#pragma once

#include <cstdint>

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
float HalfToFloat(uint16_t half);

}  // namespace sd3d
