#include "src/core/blockcodec/block_compressor.h"

#include <algorithm>
#include <atomic>

#include "src/core/blockcodec/bc6h_encoder.h"
#include "src/core/blockcodec/bc7_encoder.h"
#include "src/core/blockcodec/channel_block_encoder.h"
#include "src/core/blockcodec/colour_block_encoder.h"

namespace blockcodec {
namespace {

struct Job {
  const o3dImage& source;
  BlockEncoderEntry entry;
  uint32_t bytesPerPixel;
  uint32_t targetFormat;
  uint32_t encoderOptions;
  uint32_t convertFlags;
  float alphaThreshold;
};

int32_t Prepare(const o3dImage& source, const o3dImage& destination, BlockEncoderEntry* entry,
                uint32_t* bytesPerPixel) {
  if (source.pixels == nullptr || destination.pixels == nullptr) return kResultPointer;
  const uint32_t bits = FormatBitsPerPixel(source.format);
  if (bits == 0) return kResultFail;
  if (bits < 8) return kResultNotSupported;
  if (!SelectBlockEncoder(destination.format, entry)) return kResultNotSupported;
  *bytesPerPixel = (bits + 7) / 8;
  return kResultOk;
}

// One block with its top-left pixel at (x, y); false when a row cannot be
// expanded.
bool CompressBlock(const Job& job, uint32_t x, uint32_t y, uint8_t* out) {
  BlockPixel pixels[16];
  const uint32_t pw = std::min(4u, job.source.width - x), ph = std::min(4u, job.source.height - y);
  static constexpr uint32_t kMap[4] = {0, 0, 0, 1};
  for (uint32_t r = 0; r < ph; ++r) {
    const uint8_t* row = job.source.pixels + uint64_t{y + r} * job.source.rowPitch + uint64_t{x} * job.bytesPerPixel;
    if (!LoadPixelRow(pixels + 4 * r, pw, row, uint64_t{pw} * job.bytesPerPixel, job.source.format)) return false;
    for (uint32_t c = pw; c < 4; ++c) pixels[4 * r + c] = pixels[4 * r + kMap[c]];
  }
  for (uint32_t r = ph; r < 4; ++r) {
    for (uint32_t c = 0; c < 4; ++c) pixels[4 * r + c] = pixels[4 * kMap[r] + c];
  }
  ConvertPixelRow(pixels, 16, job.targetFormat, job.source.format, job.convertFlags);
  switch (job.entry.encoder) {
    case BlockEncoder::BC1:
      EncodeBC1Block(out, pixels, job.alphaThreshold, job.encoderOptions);
      break;
    case BlockEncoder::BC2:
      EncodeBC2Block(out, pixels, job.encoderOptions);
      break;
    case BlockEncoder::BC3:
      EncodeBC3Block(out, pixels, job.encoderOptions);
      break;
    case BlockEncoder::BC4U:
      EncodeBC4UBlock(out, pixels);
      break;
    case BlockEncoder::BC4S:
      EncodeBC4SBlock(out, pixels);
      break;
    case BlockEncoder::BC5U:
      EncodeBC5UBlock(out, pixels);
      break;
    case BlockEncoder::BC5S:
      EncodeBC5SBlock(out, pixels);
      break;
    case BlockEncoder::BC6HU:
      EncodeBC6HBlock(out, false, pixels);
      break;
    case BlockEncoder::BC6HS:
      EncodeBC6HBlock(out, true, pixels);
      break;
    case BlockEncoder::BC7:
      EncodeBC7Block(out, pixels);
      break;
  }
  return true;
}

}  // namespace

bool SelectBlockEncoder(uint32_t target, BlockEncoderEntry* out) {
  switch (target) {
    case 71:
    case 72:
      *out = {BlockEncoder::BC1, 8, 0};
      return true;
    case 74:
    case 75:
      *out = {BlockEncoder::BC2, 16, 0};
      return true;
    case 77:
    case 78:
      *out = {BlockEncoder::BC3, 16, 0};
      return true;
    case 80:
      *out = {BlockEncoder::BC4U, 8, kTakeRed};
      return true;
    case 81:
      *out = {BlockEncoder::BC4S, 8, kTakeRed};
      return true;
    case 83:
      *out = {BlockEncoder::BC5U, 16, kTakeRed | kTakeGreen};
      return true;
    case 84:
      *out = {BlockEncoder::BC5S, 16, kTakeRed | kTakeGreen};
      return true;
    case 95:
      *out = {BlockEncoder::BC6HU, 16, 0};
      return true;
    case 96:
      *out = {BlockEncoder::BC6HS, 16, 0};
      return true;
    case 98:
    case 99:
      *out = {BlockEncoder::BC7, 16, 0};
      return true;
    default:
      return false;
  }
}

int32_t CompressBlocksSerial(const o3dImage& source, const o3dImage& destination, uint32_t encoderOptions,
                             uint32_t srgbOptions, float alphaThreshold) {
  BlockEncoderEntry entry{};
  uint32_t bytesPerPixel = 0;
  if (const int32_t r = Prepare(source, destination, &entry, &bytesPerPixel); r != kResultOk) return r;
  const Job job{source,        entry, bytesPerPixel, destination.format, encoderOptions, srgbOptions | entry.takeFlags,
                alphaThreshold};
  uint8_t* band = destination.pixels;
  for (uint32_t y = 0; y < source.height; y += 4, band += destination.rowPitch) {
    uint8_t* out = band;
    for (uint32_t x = 0; x < source.width; x += 4, out += entry.blockBytes) {
      if (!CompressBlock(job, x, y, out)) return kResultFail;
    }
  }
  return kResultOk;
}

int32_t CompressBlocksParallel(const o3dImage& source, const o3dImage& destination, uint32_t encoderOptions,
                               uint32_t srgbOptions, float alphaThreshold) {
  BlockEncoderEntry entry{};
  uint32_t bytesPerPixel = 0;
  if (const int32_t r = Prepare(source, destination, &entry, &bytesPerPixel); r != kResultOk) return r;
  const Job job{source,        entry, bytesPerPixel, destination.format, encoderOptions, srgbOptions | entry.takeFlags,
                alphaThreshold};
  const int64_t across = std::max<int64_t>(1, (int64_t{source.width} + 3) / 4);
  const int64_t count = std::max<int64_t>(1, (int64_t{source.height} + 3) / 4) * across;
  std::atomic<bool> failed{false};
#pragma omp parallel for schedule(static)
  for (int64_t nb = 0; nb < count; ++nb) {
    const uint32_t x = static_cast<uint32_t>(4 * (nb % across)), y = static_cast<uint32_t>(4 * (nb / across));
    if (!CompressBlock(job, x, y, destination.pixels + uint64_t(nb) * entry.blockBytes)) {
      failed.store(true, std::memory_order_relaxed);
    }
  }
  return failed.load() ? kResultFail : kResultOk;
}

bool CompressOneBlock(const o3dImage& source, uint32_t targetFormat, uint32_t x, uint32_t y, uint8_t* out) {
  o3dImage destination{};
  destination.format = targetFormat;
  destination.pixels = out;
  BlockEncoderEntry entry{};
  uint32_t bytesPerPixel = 0;
  if (Prepare(source, destination, &entry, &bytesPerPixel) != kResultOk || x >= source.width || y >= source.height) {
    return false;
  }
  const Job job{source, entry, bytesPerPixel, targetFormat, 0, entry.takeFlags, 0.5f};
  return CompressBlock(job, x, y, out);
}

int32_t CompressImage(const o3dImage& source, uint32_t targetFormat, uint32_t options, float alphaThreshold,
                      o3dImageSet* out) {
  if (out == nullptr) return kResultPointer;
  if (IsBlockFormat(source.format) || !IsBlockFormat(targetFormat)) return kResultInvalidArg;
  if (IsTypelessFormat(targetFormat) || IsTypelessFormat(source.format) || IsPlanarFormat(source.format) ||
      IsPalettisedFormat(source.format)) {
    return kResultNotSupported;
  }
  if (const int32_t r = out->Allocate2D(targetFormat, source.width, source.height, 1, 1, 0); r != kResultOk) return r;
  const o3dImage* image = out->FindImage(0, 0, 0);
  if (image == nullptr) {
    out->Release();
    return kResultPointer;
  }
  const uint32_t encoderOptions = options & 0x70000u, srgbOptions = options & 0x3000000u;
  const int32_t result = (options & kCompressParallel) != 0
                             ? CompressBlocksParallel(source, *image, encoderOptions, srgbOptions, alphaThreshold)
                             : CompressBlocksSerial(source, *image, encoderOptions, srgbOptions, alphaThreshold);
  if (result < 0) out->Release();
  return result;
}

}  // namespace blockcodec
