#include "src/core/blockcodec/channel_block_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/core/blockcodec/colour_block_encoder.h"

namespace blockcodec {
namespace {

float Code(uint8_t byte, bool isSigned) {
  if (!isSigned) return static_cast<float>(byte) / 255.0f;
  const int8_t c = static_cast<int8_t>(byte);
  return static_cast<float>(std::max<int>(c, -127)) / 127.0f;
}

uint8_t UnsignedByte(float v) { return static_cast<uint8_t>(static_cast<int>(Sanitise(v, 0.0f, 1.0f) * 255.0f)); }

uint8_t SignedByte(float v) {
  const float x = Sanitise(v, -1.0f, 1.0f) * 127.0f;
  const int c = x >= 0.0f ? static_cast<int>(x + 0.5f) : static_cast<int>(x - 0.5f);
  return static_cast<uint8_t>(static_cast<int8_t>(c));
}

void EncodeChannel(uint8_t block[8], const BlockPixel pixels[16], int channel, bool isSigned) {
  std::memset(block, 0, 8);
  float values[16];
  for (int i = 0; i < 16; ++i) values[i] = Sanitise((&pixels[i].r)[channel], isSigned ? -1.0f : 0.0f, 1.0f);
  FitBC4Endpoints(values, isSigned, &block[0], &block[1]);
  AssignBC4Indices(block, values, isSigned);
}

}  // namespace

float DecodeBC4Value(uint8_t endpoint0, uint8_t endpoint1, int k, bool isSigned) {
  const float e0 = Code(endpoint0, isSigned), e1 = Code(endpoint1, isSigned);
  if (k == 0) return e0;
  if (k == 1) return e1;
  const bool eight = isSigned ? static_cast<int8_t>(endpoint0) > static_cast<int8_t>(endpoint1) : endpoint0 > endpoint1;
  if (eight) return (static_cast<float>(8 - k) * e0 + static_cast<float>(k - 1) * e1) / 7.0f;
  if (k <= 5) return (static_cast<float>(6 - k) * e0 + static_cast<float>(k - 1) * e1) / 5.0f;
  return k == 6 ? (isSigned ? -1.0f : 0.0f) : 1.0f;
}

void FitBC4Endpoints(const float values[16], bool isSigned, uint8_t* endpoint0, uint8_t* endpoint1) {
  float minimum = values[0], maximum = values[0];
  for (int i = 1; i < 16; ++i) {
    if (values[i] < minimum) {
      minimum = values[i];
    } else if (values[i] > maximum) {
      maximum = values[i];
    }
  }
  const float low = isSigned ? -1.0f : 0.0f;
  const bool six = minimum == low || maximum == 1.0f;
  float start, end;
  FitAlphaEndpoints(values, six ? 6 : 8, isSigned, &start, &end);
  const float first = six ? start : end, second = six ? end : start;
  *endpoint0 = isSigned ? SignedByte(first) : UnsignedByte(first);
  *endpoint1 = isSigned ? SignedByte(second) : UnsignedByte(second);
}

void AssignBC4Indices(uint8_t block[8], const float values[16], bool isSigned) {
  float palette[8];
  for (int k = 0; k < 8; ++k) palette[k] = DecodeBC4Value(block[0], block[1], k, isSigned);
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    float distance = std::min(std::fabs(values[i] - palette[0]), 100000.0f);
    for (int k = 1; k < 8; ++k) {
      const float d = std::fabs(values[i] - palette[k]);
      if (d < distance) distance = d, best = k;
    }
    bits |= uint64_t(best) << (3 * i);
  }
  for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void EncodeBC4UBlock(uint8_t block[8], const BlockPixel pixels[16]) { EncodeChannel(block, pixels, 0, false); }
void EncodeBC4SBlock(uint8_t block[8], const BlockPixel pixels[16]) { EncodeChannel(block, pixels, 0, true); }

void EncodeBC5UBlock(uint8_t block[16], const BlockPixel pixels[16]) {
  EncodeChannel(block, pixels, 0, false);
  EncodeChannel(block + 8, pixels, 1, false);
}

void EncodeBC5SBlock(uint8_t block[16], const BlockPixel pixels[16]) {
  EncodeChannel(block, pixels, 0, true);
  EncodeChannel(block + 8, pixels, 1, true);
}

}  // namespace blockcodec
