// Pixel conversion of the block codec: LoadPixelRow expands a row of pixels
// stored in a device (DXGI-numbered) format into working pixels of four
// floats; ConvertPixelRow adapts a run of working pixels from the class of
// the source format to the class of the target format (sRGB decoding and
// encoding, unsigned/signed range mapping, the choice or replication of
// channels). The format class table holds 82 formats in value order.
//
// Threads: pure functions over the caller's buffers, any thread.
// Bad input: formats that cannot be expanded, byte counts below one pixel
// and null buffers give false; formats missing from the class table leave a
// run unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace blockcodec {

struct alignas(16) BlockPixel {
  float r, g, b, a;
};

// Conversion flags.
constexpr uint32_t kTakeRed = 0x1000;
constexpr uint32_t kTakeGreen = 0x2000;
constexpr uint32_t kTakeBlue = 0x4000;
constexpr uint32_t kSrgbInput = 0x1000000;
constexpr uint32_t kSrgbOutput = 0x2000000;

// Class word bits of the format class table.
constexpr uint32_t kClassFloat = 0x1;
constexpr uint32_t kClassUnorm = 0x2;
constexpr uint32_t kClassUint = 0x4;
constexpr uint32_t kClassSnorm = 0x8;
constexpr uint32_t kClassSint = 0x10;
constexpr uint32_t kClassDepth = 0x20;
constexpr uint32_t kClassStencil = 0x40;
constexpr uint32_t kClassSharedExponent = 0x80;
constexpr uint32_t kClassBlueFirst = 0x100;
constexpr uint32_t kClassBias = 0x200;
constexpr uint32_t kClassPacked = 0x400;
constexpr uint32_t kClassBlock = 0x800;
constexpr uint32_t kClassYuv = 0x1000;
constexpr uint32_t kClassR = 0x10000;
constexpr uint32_t kClassG = 0x20000;
constexpr uint32_t kClassB = 0x40000;
constexpr uint32_t kClassA = 0x80000;

struct FormatClass {
  uint32_t format;
  uint32_t channelBits;  // bits of the widest channel
  uint32_t classWord;
};

// The table's row of a format, or null (binary search).
const FormatClass* FindFormatClass(uint32_t format);
size_t FormatClassCount();

// Expands as many whole pixels as both `byteCount` and `capacity` allow.
bool LoadPixelRow(BlockPixel* destination, size_t capacity, const void* source, size_t byteCount, uint32_t format);
// Adapts `count` pixels in place from `sourceFormat` to `targetFormat`.
void ConvertPixelRow(BlockPixel* run, size_t count, uint32_t targetFormat, uint32_t sourceFormat, uint32_t flags);

BlockPixel SrgbToLinear(BlockPixel pixel);
BlockPixel LinearToSrgb(BlockPixel pixel);

// A half float widened, denormals kept; exponent 31 read as an ordinary
// exponent (65536 to 131008).
float WidenHalf(uint16_t half);

}  // namespace blockcodec
