// Random pixels, formats, sizes and pitches through the block codec's
// CompressImage (serial and parallel), checking that a successful result
// fills the whole destination and that the two loops agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/core/blockcodec/block_compressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  const uint32_t sourceFormat = data[0] % 122;
  static constexpr uint32_t kTargets[] = {70, 71, 72, 74, 75, 77, 78, 80, 81, 83, 84, 95, 96, 98, 99, 28};
  const uint32_t target = kTargets[data[1] % (sizeof(kTargets) / sizeof(kTargets[0]))];
  const uint32_t width = 1 + data[2] % 40, height = 1 + data[3] % 40;
  const uint32_t options = (data[4] & 7u) << 16 | (data[5] & 3u) << 24;
  float threshold;
  std::memcpy(&threshold, data + 6, 4);
  const uint32_t pad = data[10] % 9;
  const uint32_t bits = blockcodec::FormatBitsPerPixel(sourceFormat);
  // The image's pitches describe the bytes given: the pixels repeat the input.
  const uint64_t row = (uint64_t{width} * (bits == 0 ? 8 : bits) + 7) / 8 + pad;
  std::vector<uint8_t> pixels(static_cast<size_t>(row * height));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[11 + i % (size - 11)];
  const blockcodec::o3dImage source{
      width, height, sourceFormat, static_cast<uint32_t>(row), static_cast<uint32_t>(row * height), pixels.data()};
  blockcodec::o3dImageSet serial, parallel;
  const int32_t a = blockcodec::CompressImage(source, target, options, threshold, &serial);
  const int32_t b =
      blockcodec::CompressImage(source, target, options | blockcodec::kCompressParallel, threshold, &parallel);
  if (a != b) abort();
  if (a == blockcodec::kResultOk && (serial.PixelBytes() != parallel.PixelBytes() ||
                                     std::memcmp(serial.Pixels(), parallel.Pixels(), serial.PixelBytes()) != 0)) {
    abort();
  }
  return 0;
}
